// The board's page (s3cev40-sim --web) in headless Chromium, as a person uses it: one
// simulator running the device with its default media, one browser. The steps follow
// one another on the same board: each starts where the one before left the device.
// Every wait is on the page's own events (a status, a screen, UART0 text, sound) or on
// the simulator's output; the only clock is a limit per step, after which the step fails
// and leaves the page's picture and the panel's in OUT_DIR.
import { test, before, after } from 'node:test';
import assert from 'node:assert/strict';
import { execFileSync, spawn } from 'node:child_process';
import crypto from 'node:crypto';
import fs from 'node:fs';
import { once } from 'node:events';
import http from 'node:http';
import net from 'node:net';
import os from 'node:os';
import path from 'node:path';
import readline from 'node:readline';
import puppeteer from 'puppeteer-core';

const setting = name => {
  const v = process.env[name];
  if (!v) throw new Error(`${name} is not set (ctest sets it: run the test with ctest)`);
  return v;
};
const SCREENS = setting('SCREENS_DIR');
const OUT = setting('OUT_DIR');
const STEP_LIMIT_MS = 90_000;

let simulator, simulatorErrors = '', url, browser, page;
let savedAt;  // the instant of the snapshot the page saved, in OUT_DIR/page.snap
const consoleErrors = [];

// In the page: waits that end on the page's events, and the panel compared pixel for pixel.
function pageHelpers() {
  // The first status the page is sent, caught as the page's board is made.
  let board;
  Object.defineProperty(window, 'board', {
    configurable: true,
    get: () => board,
    set: b => {
      board = b;
      b.addEventListener('status', e => { window.__firstStatus ??= e.detail; });
    },
  });
  // Resolves with check()'s value once it is true, looking again at each of `events`.
  window.__when = (events, check) => new Promise((resolve, reject) => {
    const look = () => {
      let value;
      try { value = check(); } catch (e) { done(); reject(e); return; }
      if (value) { done(); resolve(value); }
    };
    const done = () => events.forEach(e => window.board.removeEventListener(e, look));
    events.forEach(e => window.board.addEventListener(e, look));
    look();
  });
  // The first `event` from now on: arm, do what causes it, then take what it carried.
  window.__armed = {};
  window.__arm = event => {
    window.__armed[event] = new Promise(r => window.board.addEventListener(event, e => r(e.detail ?? true), { once: true }));
  };
  window.__greysOfPng = async base64 => {
    const bytes = Uint8Array.from(atob(base64), c => c.charCodeAt(0));
    const bitmap = await createImageBitmap(new Blob([bytes], { type: 'image/png' }),
                                           { colorSpaceConversion: 'none', premultiplyAlpha: 'none' });
    const canvas = new OffscreenCanvas(bitmap.width, bitmap.height);
    const context = canvas.getContext('2d');
    context.drawImage(bitmap, 0, 0);
    const rgba = context.getImageData(0, 0, bitmap.width, bitmap.height).data;
    return Uint8Array.from({ length: rgba.length / 4 }, (_, i) => rgba[4 * i]);
  };
  // How many of the canvas's pixels differ from `want` (greys), or -1 if one is not grey.
  window.__panelDiffers = want => {
    const canvas = document.getElementById('panel');
    const rgba = canvas.getContext('2d').getImageData(0, 0, canvas.width, canvas.height).data;
    if (want.length !== rgba.length / 4) return want.length;
    let differ = 0;
    for (let i = 0; i < want.length; ++i) {
      if (rgba[4 * i] !== rgba[4 * i + 1] || rgba[4 * i] !== rgba[4 * i + 2]) return -1;
      if (rgba[4 * i] !== want[i]) ++differ;
    }
    window.__lastDifference = differ;
    return differ;
  };
}

const base64 = file => fs.readFileSync(file).toString('base64');

// Until the page's canvas shows the PNG exactly.
async function shows(p, png) {
  await p.evaluate(async b64 => {
    const want = await window.__greysOfPng(b64);
    return window.__when(['screen'], () => window.__panelDiffers(want) === 0);
  }, base64(png));
}
const screen = name => path.join(SCREENS, `${name}.png`);
// How many pixels of the canvas differ from the PNG now.
const differs = (p, png) => p.evaluate(async b64 => window.__panelDiffers(await window.__greysOfPng(b64)), base64(png));

const arm = (p, event) => p.evaluate(e => window.__arm(e), event);
const armed = (p, event) => p.evaluate(e => window.__armed[e], event);

// Until UART0's console holds `text` (`times` times).
const uartHas = (p, text, times = 1) => p.evaluate((text, times) =>
  window.__when(['uart'], () => window.board.uartText().split(text).length > times), text, times);

// Until the board's status satisfies a test of the page's making; returns the status.
const status = (p, check, arg) => p.evaluate(
  (source, arg) => window.__when(['status'], () => {
    const s = window.board.status;
    return s && window.__checks[source](s, arg) ? s : false;
  }), check, arg);

// Named checks of a status, installed with the helpers (the page's policy allows no eval).
function statusChecks() {
  const held = (b, part) => part.kind === 'key' ? b.keys_down.includes(part.id) : b.buttons_down[part.id];
  window.__checks = {
    any: () => true,
    paused: s => s.paused,
    running: (s, after) => !s.paused && s.board.seconds > after,
    realtime: (s, on) => s.realtime === on,
    held: (s, part) => held(s.board, part),
    free: (s, part) => !held(s.board, part),
    heldFor: (s, { part, seconds }) => {
      if (!held(s.board, part)) return false;
      window.__heldSince ??= s.board.seconds;
      return s.board.seconds >= window.__heldSince + seconds;
    },
    digit: (s, shows) => s.board.seven_segment.shows === shows,
    // The `n`th status from when window.__seen was set to 0 (the one there was counts).
    historyReaches: (s, back) => s.history !== null && s.board.seconds - s.history.from >= back,
    pausedAt: (s, seconds) => s.paused && s.board.seconds === seconds,
    pausedNear: (s, seconds) => s.paused && Math.abs(s.board.seconds - seconds) < 2e-6,
    nth: (s, n) => (window.__seen = (window.__seen ?? 0) + 1) >= n,
  };
}

const selectorOf = part => part.kind === 'key' ? `.key[data-key="${part.id}"]` : `.push[data-button="${part.id}"]`;

// A press of the mouse on a part of the board, held until the board has had it down
// for `seconds` of emulated time; returns once the board has it up again.
async function press(p, part, seconds = 0.2) {
  const box = await (await p.$(selectorOf(part))).boundingBox();
  await p.mouse.move(box.x + box.width / 2, box.y + box.height / 2);
  await p.evaluate(() => { window.__heldSince = undefined; });
  await p.mouse.down();
  await status(p, 'heldFor', { part, seconds });
  await p.mouse.up();
  await status(p, 'free', part);
}
const key = id => ({ kind: 'key', id });
// Until the page's sound indicator shows the loudspeaker `state` ('playing' or 'silent').
const soundShows = (p, state) => p.evaluate(state => window.__when(['sound'],
  () => document.getElementById('sound').dataset.state === state), state);
const button = id => ({ kind: 'button', id });

// The board run in real time or as fast as it can, from the page's own control.
async function runAt(p, realtime) {
  await p.click(`input[name=speed][value=${realtime ? 'realtime' : 'fast'}]`);
  await status(p, 'realtime', realtime);
}

async function openPage() {
  const p = await browser.newPage();
  await p.setViewport({ width: 1150, height: 1040 });
  await p.evaluateOnNewDocument(pageHelpers);
  await p.evaluateOnNewDocument(statusChecks);
  return p;
}

// A test step with its limit; a step that fails leaves the evidence in OUT.
function step(name, body) {
  test(name, async () => {
    let timer;
    const limit = new Promise((_, reject) => {
      timer = setTimeout(() => reject(new Error(`${name}: not done in ${STEP_LIMIT_MS / 1000} s`)), STEP_LIMIT_MS);
    });
    try {
      await Promise.race([body(), limit]);
    } catch (e) {
      const stem = path.join(OUT, `failed-${name.replace(/\W+/g, '-').slice(0, 60)}`);
      await page.screenshot({ path: `${stem}.png` }).catch(() => {});
      const seen = await page.evaluate(() => JSON.stringify({
        differed: window.__lastDifference, status: window.board.status, uart: window.board.uartText().slice(-2000),
      }, null, 1)).catch(() => 'the page could not be asked');
      fs.writeFileSync(`${stem}.txt`, `${e.stack}\nthe page at the end: ${seen}\n` +
                       `the simulator's standard error:\n${simulatorErrors}`);
      throw e;
    } finally {
      clearTimeout(timer);
    }
  });
}

// Until the simulator's standard error holds `text`.
function simulatorSays(text) {
  return new Promise(resolve => {
    const look = () => {
      if (!simulatorErrors.includes(text)) return;
      simulator.stderr.off('data', look);
      resolve();
    };
    simulator.stderr.on('data', look);
    look();
  });
}

function chromium() {
  if (process.env.CHROMIUM) return process.env.CHROMIUM;
  try {
    return execFileSync('sh', ['-c', 'command -v chromium'], { encoding: 'utf8' }).trim();
  } catch {
    throw new Error('no chromium on PATH (scripts/install-deps installs Debian\'s); or set CHROMIUM');
  }
}

// One second of a 440 Hz tone, 16-bit mono at 16 kHz, as a WAV file.
function toneWav(file) {
  const rate = 16000, n = rate;
  const b = Buffer.alloc(44 + 2 * n);
  b.write('RIFF', 0); b.writeUInt32LE(36 + 2 * n, 4); b.write('WAVEfmt ', 8);
  b.writeUInt32LE(16, 16); b.writeUInt16LE(1, 20); b.writeUInt16LE(1, 22);
  b.writeUInt32LE(rate, 24); b.writeUInt32LE(2 * rate, 28); b.writeUInt16LE(2, 32); b.writeUInt16LE(16, 34);
  b.write('data', 36); b.writeUInt32LE(2 * n, 40);
  for (let i = 0; i < n; ++i) b.writeInt16LE(Math.round(12000 * Math.sin(2 * Math.PI * 440 * i / rate)), 44 + 2 * i);
  fs.writeFileSync(file, b);
}

// An HTTP request for a WebSocket upgrade with the given headers: the status answered.
function upgradeStatus(headers) {
  return new Promise((resolve, reject) => {
    const request = http.request(`${url}ws`, {
      headers: { Connection: 'Upgrade', Upgrade: 'websocket', 'Sec-WebSocket-Version': '13',
                 'Sec-WebSocket-Key': 'dGhlIHNhbXBsZSBub25jZQ==', ...headers },
    });
    request.on('response', r => { r.resume(); resolve(r.statusCode); });
    request.on('upgrade', (r, socket) => { socket.destroy(); resolve(r.statusCode); });
    request.on('error', reject);
    request.end();
  });
}

// A simulator serving the device's page with `options`: the process, the line that gives
// the page's address and the address; its standard error goes to `errors`.
async function serve(options, errors) {
  const process = spawn(setting('SIMULATOR'), [...options, '--media', setting('MEDIA_DIR'), setting('FIRMWARE_ELF')],
                        { stdio: ['ignore', 'pipe', 'pipe'] });
  process.stderr.setEncoding('utf8');
  process.stderr.on('data', errors);
  for await (const line of readline.createInterface({ input: process.stdout })) {
    const m = /the board's page is at (\S+)/.exec(line);
    if (m) return { process, line, url: m[1] };
  }
  return { process };
}

before(async () => {
  fs.mkdirSync(OUT, { recursive: true });
  // In real time, to see the 3 s of the logo; the steps run it as fast as it can from then on.
  const served = await serve(['--web=0'], d => { simulatorErrors += d; });
  simulator = served.process;
  url = served.url;
  assert.ok(url, `the simulator served no page:\n${simulatorErrors}`);
  assert.match(served.line, /the board waits at power-on until a page connects/);
  const root = process.getuid && process.getuid() === 0;
  browser = await puppeteer.launch({
    executablePath: chromium(),
    headless: true,
    args: [...(root ? ['--no-sandbox'] : []), '--disable-gpu', '--disable-background-networking',
           '--disable-component-update', '--disable-sync', '--no-first-run', '--force-color-profile=srgb',
           '--autoplay-policy=no-user-gesture-required'],
  });
  page = await openPage();
  page.on('console', m => { if (m.type() === 'error') consoleErrors.push(`${m.text()} (${m.location().url})`); });
  page.on('pageerror', e => consoleErrors.push(e.message));
});

after(async () => {
  if (browser) await browser.close();
  if (simulator) simulator.kill('SIGTERM');
});

step('the board waits at power-on for the page, which sees it from 0 s: the logo, then the banner', async () => {
  await page.goto(url);
  await shows(page, screen('logo'));
  const first = await page.evaluate(() => window.__firstStatus);
  assert.equal(first.board.seconds, 0);
  assert.equal(first.board.display.on, false);
  await uartHas(page, 'Nork Firmware 0.01');
  await uartHas(page, '- Reloj .............. 64 MHz');
  await runAt(page, false);
});

step('the canvas shows the main menu pixel for pixel', async () => {
  await shows(page, screen('main_menu'));
});

step('a tap is held for 60 ms of emulated time: paused, the key stays down until 60 ms after resuming', async () => {
  assert.match(await page.$eval('#key-hint', e => e.textContent), /a tap is held for 60 ms/);
  await page.click('#pause');
  const t = (await status(page, 'paused')).board.seconds;
  await page.click(selectorOf(key(0)));  // down and up again at once
  assert.equal((await status(page, 'held', key(0))).board.seconds, t);
  assert.equal(await page.$eval(selectorOf(key(0)), k => k.classList.contains('held')), false);
  assert.equal(await differs(page, screen('main_menu')), 0);
  await page.click('#pause');
  const up = (await status(page, 'free', key(0))).board.seconds;
  assert.ok(Math.abs(up - (t + 0.06)) < 2e-6, `key 0 went up at ${up} s, pressed at ${t} s`);
  await shows(page, screen('track_list'));
  // Running in real time, a click lasts a few milliseconds of emulated time too.
  await runAt(page, true);
  await page.click(selectorOf(key(15)));
  await shows(page, screen('main_menu'));
  await runAt(page, false);
  assert.equal(await page.evaluate(() => window.board.uartText().includes('KEYPAD FAILURE')), false);
});

step('a click on key 0 shows the track list', async () => {
  await press(page, key(0));
  await shows(page, screen('track_list'));
});

step('a track plays: its cover, and its sound arrives and is played in real time', async () => {
  await runAt(page, true);
  await press(page, key(1));
  await shows(page, screen('item_02'));
  const heard = await page.evaluate(() => window.__when(['audio'], () => {
    const a = window.board.lastAudio;
    return a && a.peak > 0 && a.scheduled ? a : false;
  }));
  assert.equal(heard.rate, 15625);
  await soundShows(page, 'playing');
  assert.equal(await page.$eval('#sound-text', e => e.textContent), 'loudspeaker playing');
  await page.click('#mute');
  assert.equal(await page.$eval('#sound-text', e => e.textContent), 'loudspeaker playing (muted on this page)');
  await page.click('#mute');
  await page.screenshot({ path: path.join(OUT, 'board-page.png'), fullPage: true });
  await runAt(page, false);
  await shows(page, screen('track_list'));
  await soundShows(page, 'silent');
});

step('a second tab, opened by localhost, shows the same board; closing it lets go of the key it held', async () => {
  const second = await openPage();
  await second.goto(`http://localhost:${new URL(url).port}/`);
  await shows(second, screen('track_list'));
  await uartHas(second, 'Nork Firmware 0.01');
  const box = await (await second.$(selectorOf(key(15)))).boundingBox();
  await second.mouse.move(box.x + box.width / 2, box.y + box.height / 2);
  await second.mouse.down();
  await status(page, 'held', key(15));
  await second.close();
  await status(page, 'free', key(15));
  await shows(page, screen('main_menu'));  // key 15 in the list: back to the menu, once let go
});

step('the page\'s input log, replayed on the command line, gives UART0 the same text', async () => {
  await page.click('#pause');
  const t = (await status(page, 'paused')).board.seconds;
  await page.click(selectorOf(key(5)));
  await arm(page, 'input-log');
  await page.click('#input-log');
  const log = await armed(page, 'input-log');
  assert.equal(log.whole, true);
  assert.match(log.text, /^s3cev40-input-log 1 image [0-9a-f]{64} media [0-9a-f]{64}\n0 power-on\n/);
  assert.match(log.text, /\n\d+ key 0 down\n\d+ key 0 up\n/);
  assert.match(log.text, /\n\d+ key 5 down\n$/);  // held while paused: its release comes once the board runs
  const file = path.join(OUT, 'page-input.log'), uart = path.join(OUT, 'page-replayed-uart.txt');
  fs.writeFileSync(file, log.text);
  // Up to the instant the page paused at (its status gives microseconds).
  execFileSync(setting('SIMULATOR'), ['--replay', file, '--for', (t + 1e-6).toFixed(6), '--uart', uart,
                                      '--media', setting('MEDIA_DIR'), setting('FIRMWARE_ELF')]);
  const replayed = new TextDecoder('windows-1252').decode(fs.readFileSync(uart)).replace(/\r/g, '');
  assert.equal(replayed, await page.evaluate(() => window.board.uartText()));
  await page.click('#pause');
  await status(page, 'free', key(5));
});

step('a recording from a sound file chosen on the page shows 8 on the digit, and plays back', async () => {
  const dir = fs.mkdtempSync(path.join(os.tmpdir(), 's3cev40-page-'));
  const notSound = path.join(dir, 'notes.wav');
  fs.writeFileSync(notSound, 'not a sound');
  const input = await page.$('#microphone-file');
  await arm(page, 'microphone-refused');
  await input.uploadFile(notSound);
  assert.match((await armed(page, 'microphone-refused')).reason, /^refused a sound for the microphone: notes\.wav: /);
  assert.match(await page.$eval('#microphone-state', e => e.textContent), /notes\.wav/);
  const tone = path.join(dir, 'tone.wav');
  toneWav(tone);
  await arm(page, 'microphone');
  await input.uploadFile(tone);
  assert.equal((await armed(page, 'microphone')).name, 'tone.wav');
  fs.rmSync(dir, { recursive: true });

  await press(page, key(4));
  await shows(page, screen('recorder'));
  // The recording and its playing back watched in real time: as fast as it can, the board
  // records for a few milliseconds of wall time, and a busy page may be sent neither the
  // status with the 8 nor the recording's cover (newer ones replace them) nor its sound.
  await runAt(page, true);
  await press(page, button('right'));
  await status(page, 'digit', '8');
  assert.equal(await page.$eval('#digit', d => d.dataset.shows), '8');
  assert.deepEqual(await page.$$eval('#digit .lit', lit => lit.map(s => s.id).sort()),
                   ['seg-a', 'seg-b', 'seg-c', 'seg-d', 'seg-e', 'seg-f', 'seg-g']);
  await runAt(page, false);
  await status(page, 'digit', '');
  await shows(page, screen('main_menu'));

  await press(page, key(0));
  await shows(page, screen('track_list'));
  await page.evaluate(() => {
    window.__peak = 0;
    window.board.addEventListener('audio', e => { window.__peak = Math.max(window.__peak, e.detail.peak); });
  });
  await runAt(page, true);
  await press(page, key(10));
  // The tone, recorded: without it the microphone is silent.
  await Promise.all([page.evaluate(() => window.__when(['audio'], () => window.__peak > 4000)),
                     shows(page, screen('own_recording'))]);
  await runAt(page, false);
  await shows(page, screen('track_list'));
  await press(page, key(15));
  await shows(page, screen('main_menu'));
});

step('the screenshot link gives the panel as the canvas shows it', async () => {
  assert.equal(await page.$eval('#screenshot', a => a.getAttribute('href')), '/screenshot.png');
  const png = Buffer.from(await (await fetch(`${url}screenshot.png`)).arrayBuffer());
  assert.equal(await page.evaluate(async b64 => window.__panelDiffers(await window.__greysOfPng(b64)), png.toString('base64')), 0);
});

step('malformed messages are refused, logged and change nothing', async () => {
  const cases = [
    ['{"type":"key","key":16,"down":true}', /no key of the keypad/],
    ['{"type":"key","key":"0","down":true}', /no key of the keypad/],
    ['{"type":"key","key":1.5,"down":true}', /no key of the keypad/],
    ['{"type":"key","key":0}', /has no "down"/],
    ['{"type":"key","key":0,"down":1}', /not true or false/],
    ['{"type":"key","key":0,"down":true,"more":1}', /field "more"/],
    ['{"type":"button","button":"middle","down":true}', /no push button/],
    ['{"type":"uart","text":"€"}', /past U\+00FF/],
    [JSON.stringify({ type: 'uart', text: 'x'.repeat(300) }), /more than 256/],
    ['{"type":"speed","mode":"slow"}', /neither "realtime" nor "fast"/],
    ['{"type":"jump","to":0}', /type "jump"/],
    ['[1,2]', /not a JSON object/],
    ['{"type":"key",', /not JSON/],
  ];
  const refusal = async send => {
    await arm(page, 'refused');
    await send();
    return (await armed(page, 'refused')).reason;
  };
  for (const [message, reason] of cases) {
    const said = await refusal(() => page.evaluate(m => window.board.socket.send(m), message));
    assert.match(said, reason, message);
    await simulatorSays(`refused a message: ${said}`);
  }
  assert.match(await refusal(() => page.evaluate(() => window.board.socket.send(new Uint8Array([0, 1, 2])))), /binary/);
  // Too long to read at all: the connection is closed, and the page connects again.
  await arm(page, 'hello');
  await page.evaluate(() => window.board.socket.send('x'.repeat(5000)));
  await armed(page, 'hello');
  await simulatorSays('refused a message of more than 4096 bytes');
  const s = await status(page, 'any');
  assert.deepEqual(s.board.keys_down, []);
  assert.equal(s.board.buttons_down.left || s.board.buttons_down.right, false);
  assert.equal(await differs(page, screen('main_menu')), 0);
});

step('WebSocket upgrades from another origin or naming another host, and what is not HTTP, are refused', async () => {
  const here = new URL(url);
  const cases = [
    [{ Origin: here.origin }, 101],
    [{}, 403],
    [{ Origin: 'http://example.invalid' }, 403],
    [{ Origin: `http://localhost:${here.port}` }, 403],
    [{ Host: `example.invalid:${here.port}`, Origin: `http://example.invalid:${here.port}` }, 403],
  ];
  for (const [headers, answer] of cases) assert.equal(await upgradeStatus(headers), answer, JSON.stringify(headers));
  // A page of another site, in the same browser.
  const site = http.createServer((_, r) => r.end('<!doctype html><title>another site</title>'));
  site.listen(0, '127.0.0.1');
  await once(site, 'listening');
  const other = await openPage();
  await other.goto(`http://127.0.0.1:${site.address().port}/`);
  const opened = await other.evaluate(target => new Promise(resolve => {
    const ws = new WebSocket(target);
    ws.onopen = () => resolve(true);
    ws.onclose = () => resolve(false);
  }), `ws://${here.host}/ws`);
  assert.equal(opened, false);
  await other.close();
  const sitePort = site.address().port;
  site.close();
  await simulatorSays(`the request comes from a page of another site (http://127.0.0.1:${sitePort})`);
  // Bytes that are no HTTP request: answered 400, and the connection closed.
  const socket = net.connect(Number(here.port), here.hostname);
  socket.end('GARBAGE\r\n\r\n');
  let answer = '';
  for await (const chunk of socket) answer += chunk;
  assert.match(answer, /^HTTP\/1\.1 400 /);
  await simulatorSays('refused a request that is not HTTP');
});

step('disconnected, the page\'s keys and controls are disabled; connected again, enabled', async () => {
  const actors = '.key, .push, #pause, #reset, input[name=speed], #microphone-file, #uart-input, #uart-form button';
  const disabled = () => page.$$eval(actors, all => all.map(e => e.disabled));
  assert.ok((await disabled()).every(d => !d));
  await arm(page, 'disconnected');
  await arm(page, 'hello');
  await page.evaluate(() => window.board.socket.close());
  await armed(page, 'disconnected');
  assert.ok((await disabled()).every(d => d));
  assert.equal(await page.$eval('#screenshot', a => a.classList.contains('disabled')), true);
  assert.match(await page.$eval('#status-line', e => e.textContent), /disconnected from the simulator; reconnecting/);
  await page.keyboard.down('3');
  assert.equal(await page.$eval(selectorOf(key(3)), k => k.classList.contains('held')), false);
  await page.keyboard.up('3');
  await armed(page, 'hello');
  assert.ok((await disabled()).every(d => !d));
  assert.equal(await page.$eval('#screenshot', a => a.classList.contains('disabled')), false);
  assert.deepEqual((await status(page, 'any')).board.keys_down, []);
});

step('reset starts the board again from power-on', async () => {
  // In real time: running as fast as it can, the board shows its logo for a few
  // milliseconds of wall time, too short to be sure a picture of it is sent.
  await runAt(page, true);
  await arm(page, 'reset');
  await page.click('#reset');
  await armed(page, 'reset');
  await shows(page, screen('logo'));
  await runAt(page, false);
  await shows(page, screen('main_menu'));
  await uartHas(page, 'Nork Firmware 0.01', 2);
});

step('paused, the registers panel shows UCON0\'s fields as the firmware wrote them, and a device chosen', async () => {
  await page.click('#pause');
  await status(page, 'paused');
  // The fields of `register`'s row once the panel shows it.
  const row = register => page.evaluate(name => window.__when(['registers'], () => {
    const tr = document.querySelector(`#registers tr[data-register="${name}"]`);
    return tr && [tr.cells[1].textContent, Array.from(tr.cells[3].children, f => f.textContent).join(' ')];
  }), register);
  const [address, fields] = await row('UCON0');
  assert.equal(address, '0x01d00004');
  assert.match(fields, /^RX_MODE=1 TX_MODE=1 SEND_BREAK=0 LOOPBACK=0 /);
  await page.select('#registers-device', 'IIS');
  assert.equal((await row('IISCON'))[0], '0x01d18000');
  await page.select('#registers-device', 'UART0');
  await row('UCON0');
  await page.click('#pause');
  await status(page, 'running', 0);
});

step('paused, the time holds; saved and loaded, the board is back at the snapshot\'s instant and screen, and a ' +
     'reset goes back there; a bad file is refused with the reader\'s line', async () => {
  await shows(page, screen('main_menu'));
  await page.click('#pause');
  const t = (await status(page, 'paused')).board.seconds;
  await page.evaluate(() => { window.__seen = 0; });
  assert.equal((await status(page, 'nth', 3)).board.seconds, t);
  assert.equal(await page.$eval('#pause', b => b.textContent), `resume (paused at ${t.toFixed(3)} s)`);

  assert.equal(await page.$eval('#save', a => a.getAttribute('href')), '/snapshot');
  const asked = performance.now();
  const saved = await fetch(`${url}snapshot`);
  assert.equal(saved.status, 200);
  assert.equal(saved.headers.get('content-disposition'), `attachment; filename="s3cev40-${t.toFixed(3)}s.snap"`);
  const bytes = Buffer.from(await saved.arrayBuffer());
  console.log(`a snapshot saved on the page: ${bytes.length} bytes in ${(performance.now() - asked).toFixed(0)} ms`);
  const dir = fs.mkdtempSync(path.join(os.tmpdir(), 's3cev40-page-'));
  const good = path.join(dir, 'board.snap'), cut = path.join(dir, 'cut.snap');
  fs.writeFileSync(path.join(OUT, 'page.snap'), bytes);
  savedAt = t;
  fs.writeFileSync(good, bytes);
  const half = Math.floor(bytes.length / 2);
  fs.writeFileSync(cut, bytes.subarray(0, half));

  await page.click('#pause');
  await press(page, key(0));
  await shows(page, screen('track_list'));
  const input = await page.$('#snapshot-file');
  await arm(page, 'snapshot-refused');
  await input.uploadFile(cut);
  assert.equal((await armed(page, 'snapshot-refused')).reason,
               `refused a snapshot: cut.snap: truncated: ${half} of its ${bytes.length} bytes`);
  assert.match(await page.$eval('#snapshot-state', e => e.textContent), /cut\.snap: truncated/);
  await page.click('#pause');
  const before = (await status(page, 'paused')).board.seconds;
  assert.ok(before > t);
  assert.equal(await differs(page, screen('track_list')), 0);

  await arm(page, 'snapshot-loaded');
  await input.uploadFile(good);
  const loaded = await armed(page, 'snapshot-loaded');
  assert.equal(loaded.name, 'board.snap');
  assert.ok(Math.abs(loaded.seconds - t) < 1e-6, `loaded at ${loaded.seconds} s, saved at ${t} s`);
  await shows(page, screen('main_menu'));
  await status(page, 'pausedAt', t);

  await page.click('#pause');
  await press(page, key(0));
  await shows(page, screen('track_list'));
  await page.click('#pause');
  await status(page, 'paused');
  await arm(page, 'reset');
  await page.click('#reset');
  await armed(page, 'reset');
  await shows(page, screen('main_menu'));
  await status(page, 'pausedAt', t);
  await page.click('#pause');
  fs.rmSync(dir, { recursive: true });
});

step('the history on, the board goes back one second, and to an instant it reaches', async () => {
  await status(page, 'historyReaches', 2);
  assert.equal(await page.$eval('#back', b => b.disabled), false);
  await page.click('#pause');
  const t = (await status(page, 'paused')).board.seconds;
  await arm(page, 'rewound');
  await page.click('#back');
  const back = (await armed(page, 'rewound')).seconds;
  assert.ok(Math.abs(back - (t - 1)) < 1e-6, `back at ${back} s from ${t} s`);
  // The status from before the rewind may still be the page's when the notice comes (they
  // travel on channels of their own): wait for the one at the instant gone back to.
  const shown = (await status(page, 'pausedNear', back)).board.seconds;
  assert.ok(Math.abs(shown - (t - 1)) < 2e-6, `the page shows ${shown} s, paused at ${t} s`);
  assert.match(await page.$eval('#status-line', e => e.textContent), new RegExp(`^${shown.toFixed(3)} s · paused`));

  const to = (t - 1.5).toFixed(3);
  await page.$eval('#go-to-seconds', (e, v) => { e.value = v; }, to);
  await arm(page, 'rewound');
  await page.click('#go-to');
  assert.ok(Math.abs((await armed(page, 'rewound')).seconds - Number(to)) < 1e-6);
  // Past the history's reach, the board goes as far back as it reaches.
  await page.$eval('#go-to-seconds', e => { e.value = '0'; });
  await arm(page, 'rewound');
  await page.click('#go-to');
  const first = (await armed(page, 'rewound')).seconds;
  assert.ok(first > 0 && first <= Number(to), `back at ${first} s`);
  await page.click('#pause');
  await shows(page, screen('main_menu'));
});

step('a board started with --restore is reset back to the snapshot, not to power-on', async () => {
  let errors = '';
  const served = await serve(['--web=0', '--fast', '--restore', path.join(OUT, 'page.snap')], d => { errors += d; });
  const p = await openPage();
  try {
    assert.ok(served.url, errors);
    await p.goto(served.url);
    await shows(p, screen('main_menu'));
    await press(p, key(0));
    await shows(p, screen('track_list'));
    await p.click('#pause');
    await status(p, 'paused');
    await arm(p, 'reset');
    await p.click('#reset');
    await armed(p, 'reset');
    await shows(p, screen('main_menu'));
    await status(p, 'pausedAt', savedAt);
    // The input log from the reset on starts at the snapshot.
    await arm(p, 'input-log');
    await p.click('#input-log');
    const log = await armed(p, 'input-log');
    const hash = crypto.createHash('sha256').update(fs.readFileSync(path.join(OUT, 'page.snap'))).digest('hex');
    assert.match(log.text, new RegExp(`^s3cev40-input-log 1 image [0-9a-f]{64} media [0-9a-f]{64}\n\\d+ snapshot ${hash}\n$`));
    assert.equal(log.whole, true);
  } finally {
    await p.close();
    served.process.kill('SIGTERM');
  }
});

step('a simulator listening on ::1 serves the page at [::1], which connects without a complaint; without a ' +
     'history it cannot go back', async () => {
  let errors = '';
  const served = await serve(['--web=0', '--web-listen', '::1', '--fast', '--web-no-wait', '--history', '0'],
                             d => { errors += d; });
  try {
    assert.match(served.url ?? '', /^http:\/\/\[::1\]:\d+\/$/, errors);
    assert.doesNotMatch(served.line, /waits/);
    const v6 = await openPage();
    const complaints = [];
    v6.on('console', m => { if (m.type() === 'error') complaints.push(m.text()); });
    await v6.goto(served.url);
    await uartHas(v6, 'Nork Firmware 0.01');
    await status(v6, 'any');
    assert.deepEqual(await v6.$$eval('#back, #go-to, #go-to-seconds', all => all.map(e => e.disabled)), [true, true, true]);
    // Without a sound of the page's for the microphone, a snapshot loaded starts a new input log at it.
    const bytes = Buffer.from(await (await fetch(`${served.url}snapshot`)).arrayBuffer());
    const file = path.join(OUT, 'page-v6.snap');
    fs.writeFileSync(file, bytes);
    await arm(v6, 'snapshot-loaded');
    await (await v6.$('#snapshot-file')).uploadFile(file);
    const at = (await armed(v6, 'snapshot-loaded')).seconds;
    await arm(v6, 'input-log');
    await v6.click('#input-log');
    const hash = crypto.createHash('sha256').update(bytes).digest('hex');
    const log = await armed(v6, 'input-log');
    assert.equal(log.whole, true);
    const start = new RegExp(`^s3cev40-input-log 1 image [0-9a-f]{64} media [0-9a-f]{64}\n(\\d+) snapshot ${hash}\n`);
    assert.match(log.text, start);
    assert.ok(Math.abs(Number(start.exec(log.text)[1]) / 1e12 - at) < 1e-9, log.text);
    await v6.close();
    assert.deepEqual(complaints, []);
  } finally {
    served.process.kill('SIGTERM');
  }
});

step('the console keeps the newest 200000 characters of UART0', async () => {
  const kept = await page.evaluate(() => {
    window.board.console('the end of the banner\n');
    window.board.console('x'.repeat(199970) + 'the newest');
    const text = window.board.uartText();
    return { length: text.length, start: text.slice(0, 12), end: text.slice(-10) };
  });
  assert.deepEqual(kept, { length: 200000, start: 'e end of the', end: 'the newest' });
});

step('nothing went wrong in the page', async () => {
  // The refused uploads are answered 400, which the browser reports; nothing else may be.
  const unexpected = consoleErrors.filter(e => !/status of 400 .*\/(microphone|snapshot)\)$/.test(e));
  assert.deepEqual(unexpected, []);
});
