// A profile of the device (s3cev40-sim --profile) opened in speedscope, from its npm
// package, in headless Chromium: served from 127.0.0.1 with the profile passed by the
// page's #profileURL=, speedscope reads the collapsed stacks and lists main among the
// functions of its sandwich view.
import { test } from 'node:test';
import assert from 'node:assert/strict';
import { execFileSync } from 'node:child_process';
import fs from 'node:fs';
import http from 'node:http';
import os from 'node:os';
import path from 'node:path';
import { fileURLToPath } from 'node:url';
import puppeteer from 'puppeteer-core';

const setting = name => {
  const v = process.env[name];
  if (!v) throw new Error(`${name} is not set (ctest sets it: run the test with ctest)`);
  return v;
};

function chromium() {
  if (process.env.CHROMIUM) return process.env.CHROMIUM;
  return execFileSync('sh', ['-c', 'command -v chromium'], { encoding: 'utf8' }).trim();
}

test('speedscope opens the profile and shows main', async () => {
  const dir = fs.mkdtempSync(path.join(os.tmpdir(), 's3cev40-speedscope-'));
  const profile = path.join(dir, 'profile.txt');
  execFileSync(setting('SIMULATOR'), ['--for', '2', '--uart', '/dev/null', '--media', setting('MEDIA_DIR'),
                                      '--profile', profile, setting('FIRMWARE_ELF')], { stdio: 'ignore' });
  assert.match(fs.readFileSync(profile, 'utf8'), /^main/m);

  const release = path.join(path.dirname(fileURLToPath(import.meta.url)), 'node_modules/speedscope/dist/release');
  assert.ok(fs.existsSync(path.join(release, 'index.html')),
            `no speedscope in ${release}: scripts/install-deps test installs tests/web's npm packages`);
  const types = { '.html': 'text/html', '.js': 'text/javascript', '.css': 'text/css', '.wasm': 'application/wasm' };
  const server = http.createServer((req, res) => {
    const name = decodeURIComponent(new URL(req.url, 'http://x').pathname);
    const file = name === '/profile.txt' ? profile : path.join(release, path.normalize(name));
    if (!file.startsWith(release) && file !== profile) return res.writeHead(403).end();
    fs.readFile(file, (err, data) => {
      if (err) return res.writeHead(404).end();
      res.writeHead(200, { 'Content-Type': types[path.extname(file)] ?? 'application/octet-stream' }).end(data);
    });
  });
  await new Promise(r => server.listen(0, '127.0.0.1', r));
  const root = process.getuid && process.getuid() === 0;
  const browser = await puppeteer.launch({
    executablePath: chromium(),
    headless: true,
    args: [...(root ? ['--no-sandbox'] : []), '--disable-gpu', '--disable-background-networking',
           '--disable-component-update', '--disable-sync', '--no-first-run'],
  });
  try {
    const page = await browser.newPage();
    const errors = [];
    page.on('pageerror', e => errors.push(e.message));
    const { port } = server.address();
    await page.goto(`http://127.0.0.1:${port}/index.html#profileURL=${encodeURIComponent(`http://127.0.0.1:${port}/profile.txt`)}`);
    // The toolbar's view buttons appear once the profile is read; the sandwich view lists the functions.
    const sandwich = await page.waitForFunction(
      () => [...document.querySelectorAll('div')].find(d => d.textContent.trim().endsWith('Sandwich') && d.children.length <= 1),
      { timeout: 60_000 });
    await sandwich.click();
    await page.waitForFunction(() => /\bmain\b/.test(document.body.innerText) && /waiting in/.test(document.body.innerText),
                               { timeout: 60_000 });
    assert.deepEqual(errors, []);
  } finally {
    await browser.close();
    server.close();
    fs.rmSync(dir, { recursive: true, force: true });
  }
});
