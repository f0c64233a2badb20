'use strict';
// The S3CEV40 board in a page. One WebSocket to the simulator brings the panel's
// picture, UART0's text, the loudspeaker's sound and the board's status (the messages
// are described in sim/web/board_messages.h); the page sends the presses of its keys
// and buttons, UART0 input and the controls (sim/web/page_messages.h).
//
// window.board is the page's BoardPage. It dispatches an event for each message that
// arrives: "hello", "status", "screen", "uart", "audio", "refused", "microphone",
// "reset", "input-log", "input-log-ended", "snapshot-loaded", "rewound"; "microphone-refused" and "snapshot-refused" when an
// upload is refused; "disconnected" when the
// connection to the simulator ends (the page tries again each second, and a "hello"
// says it is back); "sound" when the loudspeaker starts or stops playing.

const WIDTH = 320, HEIGHT = 240;
const KIND_SCREEN = 1, KIND_AUDIO = 2, KIND_UART = 3;
// The digit's latch: a segment is lit while its bit is 0.
const SEGMENT_BITS = { a: 0x80, b: 0x40, c: 0x20, p: 0x10, d: 0x08, e: 0x04, g: 0x02, f: 0x01 };
const UART_KEPT = 200000;  // characters of UART0's text the console keeps
const SOUND_LATELY_MS = 300;  // the loudspeaker plays while sound came this lately

// The board's part a typed key stands for, as in the simulator's terminal view.
function partOfTypedKey(e) {
  if (e.ctrlKey || e.metaKey || e.altKey) return null;
  const k = e.key;
  if (/^[0-9a-fA-F]$/.test(k)) return { kind: 'key', id: parseInt(k, 16) };
  if (k === 'z' || k === 'Z' || k === 'ArrowLeft') return { kind: 'button', id: 'left' };
  if (k === 'x' || k === 'X' || k === 'ArrowRight') return { kind: 'button', id: 'right' };
  return null;
}

const partName = part => `${part.kind} ${part.id}`;

class BoardPage extends EventTarget {
  constructor(doc) {
    super();
    this.doc = doc;
    this.el = id => doc.getElementById(id);
    this.canvas = this.el('panel');
    this.context = this.canvas.getContext('2d');
    this.image = this.context.createImageData(WIDTH, HEIGHT);
    this.levels = new Uint8Array(WIDTH * HEIGHT);  // the levels drawn, 0 white to 15 black
    this.status = null;
    this.holders = new Map();  // part name -> the pointers and keyboard holding it down
    this.parts = new Map();    // part name -> its element
    this.sound = { context: null, gain: null, offset: null, frames: 0, scheduled: 0 };
    this.lastAudio = null;  // the latest sound message: frames, rate, start, peak, whether it was played
    this.muted = false;
    this.playing = false;  // the loudspeaker, as the sound lately arrived
    this.playingUntil = 0;
    this.playingTimer = null;
    this.connected = false;
    this.decoder = new TextDecoder('windows-1252');
    this.consoleLength = 0;  // characters in the console
    this.socket = null;
    this.registersDevice = 'UART0';  // whose registers the panel shows
    this.build();
    this.setConnected(false);
    this.connect();
  }

  // The keypad, the push buttons and the controls.
  build() {
    const keypad = this.el('keypad');
    for (let k = 0; k < 16; ++k) {  // key k: row k / 4, column k % 4
      const key = this.doc.createElement('button');
      key.type = 'button';
      key.className = 'key';
      key.dataset.key = k;
      key.append(String(k));
      const hint = this.doc.createElement('kbd');
      hint.textContent = k.toString(16);
      key.append(hint);
      keypad.append(key);
      this.pressable(key, { kind: 'key', id: k });
    }
    for (const button of this.doc.querySelectorAll('.push'))
      this.pressable(button, { kind: 'button', id: button.dataset.button });

    this.doc.addEventListener('keydown', e => this.typed(e, true));
    this.doc.addEventListener('keyup', e => this.typed(e, false));
    window.addEventListener('blur', () => this.letGo('keyboard'));
    // Sound may start only after a gesture on the page.
    for (const gesture of ['pointerdown', 'keydown'])
      this.doc.addEventListener(gesture, () => this.wakeSound(), { capture: true });

    this.el('pause').addEventListener('click', () =>
      this.send({ type: this.status && this.status.paused ? 'resume' : 'pause' }));
    this.el('reset').addEventListener('click', () => this.send({ type: 'reset' }));
    this.el('input-log').addEventListener('click', () => this.send({ type: 'input-log' }));
    this.el('back').addEventListener('click', () => this.send({ type: 'back', seconds: 1 }));
    this.el('go-to').addEventListener('click', () => {
      const seconds = Number(this.el('go-to-seconds').value);
      if (this.el('go-to-seconds').value !== '' && seconds >= 0) this.send({ type: 'go-to', seconds });
    });
    for (const radio of this.doc.querySelectorAll('input[name=speed]'))
      radio.addEventListener('change', () => this.send({ type: 'speed', mode: radio.value }));
    this.el('mute').addEventListener('change', e => this.mute(e.target.checked));
    this.el('snapshot-file').addEventListener('change', e => {
      if (e.target.files.length) this.loadSnapshot(e.target.files[0]);
      e.target.value = '';
    });
    this.el('microphone-file').addEventListener('change', e => {
      if (e.target.files.length) this.chooseMicrophone(e.target.files[0]);
    });
    this.el('uart-form').addEventListener('submit', e => {
      e.preventDefault();
      const input = this.el('uart-input');
      if (this.sendUart(input.value + '\r')) input.value = '';
    });
    this.el('registers-device').addEventListener('change', e => {
      this.registersDevice = e.target.value;
      this.send({ type: 'registers', device: this.registersDevice });
    });
    for (const button of this.doc.querySelectorAll('[data-zoom]'))
      button.addEventListener('click', () => this.zoom(Number(button.dataset.zoom)));
    this.zoom(2);
  }

  // Pointer down on the element presses the part, pointer up lets it go.
  pressable(element, part) {
    this.parts.set(partName(part), element);
    element.addEventListener('pointerdown', e => {
      if (e.button !== 0) return;
      e.preventDefault();
      element.setPointerCapture(e.pointerId);
      this.hold(part, `pointer ${e.pointerId}`, true);
    });
    const up = e => this.hold(part, `pointer ${e.pointerId}`, false);
    element.addEventListener('pointerup', up);
    element.addEventListener('pointercancel', up);
    element.addEventListener('lostpointercapture', up);
  }

  typed(e, down) {
    if (e.target.matches && e.target.matches('input[type=text], textarea')) return;
    if (!this.connected) return;
    const part = partOfTypedKey(e);
    if (!part) return;
    e.preventDefault();
    if (down && e.repeat) return;
    this.hold(part, 'keyboard', down);
  }

  // A part is down while anything on this page holds it.
  hold(part, holder, down) {
    if (down && !this.connected) return;
    const name = partName(part);
    const holders = this.holders.get(name) || new Set();
    this.holders.set(name, holders);
    const before = holders.size > 0;
    if (down) holders.add(holder); else holders.delete(holder);
    const after = holders.size > 0;
    this.parts.get(name).classList.toggle('held', after);
    if (before === after) return;
    if (part.kind === 'key') this.send({ type: 'key', key: part.id, down: after });
    else this.send({ type: 'button', button: part.id, down: after });
  }

  letGo(holder) {
    for (const [name, holders] of this.holders)
      if (holders.has(holder)) {
        const [kind, id] = name.split(' ');
        this.hold({ kind, id: kind === 'key' ? Number(id) : id }, holder, false);
      }
  }

  connect() {
    const socket = new WebSocket(`ws://${location.host}/ws`);
    socket.binaryType = 'arraybuffer';
    socket.addEventListener('message', e => this.received(e.data));
    socket.addEventListener('close', () => {
      if (this.socket !== socket) return;
      this.socket = null;
      this.setConnected(false);
      this.el('status-line').textContent = 'disconnected from the simulator; reconnecting…';
      this.dispatchEvent(new CustomEvent('disconnected'));
      setTimeout(() => this.connect(), 1000);
    });
    this.socket = socket;
  }

  send(message) {
    if (!this.socket || this.socket.readyState !== WebSocket.OPEN) return false;
    this.socket.send(JSON.stringify(message));
    return true;
  }

  // UART0 carries bytes: the page sends the characters U+0000 to U+00FF as those bytes.
  sendUart(text) {
    if (/[^\u0000-\u00ff]/.test(text)) {
      this.note('only characters up to U+00FF can go to UART0');
      return false;
    }
    return this.send({ type: 'uart', text });
  }

  received(data) {
    if (typeof data === 'string') {
      const m = JSON.parse(data);
      if (m.type === 'hello') this.hello();
      else if (m.type === 'status') this.show(m);
      else if (m.type === 'refused') this.note(`the board refused a message: ${m.reason}`);
      else if (m.type === 'microphone') this.microphoneChosen(m.name);
      else if (m.type === 'reset') this.note('the board was reset');
      else if (m.type === 'input-log') this.saveInputLog(m);
      else if (m.type === 'input-log-ended') this.note(`the input log ends here: ${m.why}`);
      else if (m.type === 'snapshot-loaded') this.snapshotLoaded(m);
      else if (m.type === 'registers') this.showRegisters(m);
      else if (m.type === 'rewound') this.note(`the board went back to ${m.seconds.toFixed(3)} s`);
      this.dispatchEvent(new CustomEvent(m.type, { detail: m }));
      return;
    }
    const bytes = new Uint8Array(data);
    if (bytes[0] === KIND_SCREEN) this.draw(bytes);
    else if (bytes[0] === KIND_AUDIO) this.play(data);
    else if (bytes[0] === KIND_UART) this.console(this.decoder.decode(bytes.subarray(1), { stream: true }));
  }

  // The input log the board sent, saved as a file the browser downloads.
  saveInputLog(m) {
    const link = this.doc.createElement('a');
    link.href = URL.createObjectURL(new Blob([m.text], { type: 'text/plain' }));
    link.download = 's3cev40-input.log';
    link.click();
    setTimeout(() => URL.revokeObjectURL(link.href));
    if (!m.whole) this.note('the input log ended before now (see the note above)');
  }

  // A new connection: the board forgot what this page held, and sends its text again.
  hello() {
    this.setConnected(true);
    this.el('uart-output').replaceChildren();
    this.consoleLength = 0;
    this.send({ type: 'registers', device: this.registersDevice });
  }

  // The registers of the device the panel shows (every page is sent those any page watches).
  showRegisters(m) {
    const picker = this.el('registers-device');
    if (picker.options.length !== m.devices.length) {
      picker.replaceChildren(...m.devices.map(name => new Option(name, name)));
      picker.value = this.registersDevice;
    }
    if (m.device !== this.registersDevice) return;
    const rows = m.registers.map(r => {
      const row = this.doc.createElement('tr');
      row.dataset.register = r.name;
      const fields = this.doc.createElement('td');
      for (const f of r.fields) {
        const span = this.doc.createElement('span');
        span.className = 'field';
        span.title = f.bits === 1 ? `bit ${f.low}` : `bits ${f.low + f.bits - 1}..${f.low}`;
        span.textContent = `${f.name}=${f.bits <= 4 ? f.value : `0x${f.value.toString(16)}`}`;
        fields.append(span);
      }
      if (r.access === 'write-only') fields.textContent = '(write-only: reads 0)';
      const cells = [r.name, r.address, r.value].map(text => {
        const cell = this.doc.createElement('td');
        cell.textContent = text;
        return cell;
      });
      row.append(...cells, fields);
      return row;
    });
    this.el('registers').tBodies[0].replaceChildren(...rows);
  }

  // Without a connection nothing on the page can act on the board: its keys, buttons and
  // controls are disabled, and what this page held is let go of.
  setConnected(connected) {
    this.connected = connected;
    this.doc.body.classList.toggle('disconnected', !connected);
    for (const [name, holders] of this.holders) {
      holders.clear();
      this.parts.get(name).classList.remove('held');
    }
    const actors = this.doc.querySelectorAll(
      '.key, .push, #pause, #reset, #input-log, #registers-device, input[name=speed], #snapshot-file, #microphone-file, #uart-form input, ' +
      '#uart-form button');
    for (const element of actors) element.disabled = !connected;
    this.showHistory();
    for (const link of [this.el('screenshot'), this.el('save')]) {
      link.classList.toggle('disabled', !connected);
      if (connected) link.removeAttribute('aria-disabled'); else link.setAttribute('aria-disabled', 'true');
    }
    if (!connected) this.soundStopped();
  }

  draw(bytes) {
    const pixels = this.image.data;
    for (let i = 0; i < WIDTH * HEIGHT / 2; ++i) {
      this.levels[2 * i] = bytes[4 + i] >> 4;
      this.levels[2 * i + 1] = bytes[4 + i] & 15;
    }
    for (let i = 0; i < WIDTH * HEIGHT; ++i) {
      const grey = 255 - 17 * this.levels[i];
      pixels[4 * i] = pixels[4 * i + 1] = pixels[4 * i + 2] = grey;
      pixels[4 * i + 3] = 255;
    }
    this.context.putImageData(this.image, 0, 0);
    const on = bytes[1] !== 0;
    this.el('display-state').textContent = on ? 'display on' : 'display off';
    this.dispatchEvent(new CustomEvent('screen', { detail: { on } }));
  }

  zoom(factor) {
    const scale = factor / (window.devicePixelRatio || 1);
    this.canvas.style.width = `${WIDTH * scale}px`;
    this.canvas.style.height = `${HEIGHT * scale}px`;
    for (const button of this.doc.querySelectorAll('[data-zoom]'))
      button.classList.toggle('chosen', Number(button.dataset.zoom) === factor);
  }

  console(text) {
    this.append(text.replace(/\r/g, ''), null);
    this.dispatchEvent(new CustomEvent('uart', { detail: { text } }));
  }

  note(text) { this.append(`[${text}]\n`, 'note'); }

  append(text, className) {
    const out = this.el('uart-output');
    const atEnd = out.scrollTop + out.clientHeight >= out.scrollHeight - 4;
    const last = out.lastChild;
    if (!className && last && last.nodeType === Node.TEXT_NODE) {
      last.appendData(text);
    } else if (className) {
      if (last && last.nodeType === Node.TEXT_NODE && !last.data.endsWith('\n')) text = `\n${text}`;
      const span = this.doc.createElement('span');
      span.className = className;
      span.textContent = text;
      out.append(span);
    } else {
      out.append(text);
    }
    this.consoleLength += text.length;
    this.trimConsole(out);
    if (atEnd) out.scrollTop = out.scrollHeight;
  }

  // The oldest text goes once the console holds more than UART_KEPT characters.
  trimConsole(out) {
    while (this.consoleLength > UART_KEPT && out.firstChild) {
      const first = out.firstChild;
      const excess = this.consoleLength - UART_KEPT;
      if (first.nodeType === Node.TEXT_NODE && first.length > excess) {
        first.deleteData(0, excess);
        this.consoleLength -= excess;
      } else {
        this.consoleLength -= first.textContent.length;
        first.remove();
      }
    }
  }

  uartText() {
    let text = '';
    for (const node of this.el('uart-output').childNodes) if (node.nodeType === Node.TEXT_NODE) text += node.data;
    return text;
  }

  show(m) {
    this.status = m;
    const b = m.board;
    const latch = parseInt(b.seven_segment.latch, 16);
    for (const [segment, bit] of Object.entries(SEGMENT_BITS))
      this.el(`seg-${segment}`).classList.toggle('lit', (latch & bit) === 0);
    const digit = this.el('digit');
    digit.dataset.shows = b.seven_segment.shows;
    digit.setAttribute('aria-label', `seven-segment digit: ${b.seven_segment.shows || 'dark'}`);
    this.el('led-left').classList.toggle('on', b.leds.left);
    this.el('led-right').classList.toggle('on', b.leds.right);
    for (let k = 0; k < 16; ++k) this.parts.get(`key ${k}`).classList.toggle('down', b.keys_down.includes(k));
    this.parts.get('button left').classList.toggle('down', b.buttons_down.left);
    this.parts.get('button right').classList.toggle('down', b.buttons_down.right);
    this.showHistory();
    this.el('pause').textContent = m.paused ? `resume (paused at ${b.seconds.toFixed(3)} s)` : 'pause';
    for (const radio of this.doc.querySelectorAll('input[name=speed]'))
      radio.checked = radio.value === (m.realtime ? 'realtime' : 'fast');
    const volume = b.codec.volume_db === null ? 'silent' : `${b.codec.volume_db} dB`;
    this.el('status-line').textContent = [
      `${b.seconds.toFixed(3)} s`,
      m.paused ? 'paused' : `${m.factor.toFixed(2)}× real time`,
      `digit ${b.seven_segment.shows || 'dark'}`,
      `volume ${volume}${b.codec.mute ? ', muted' : ''}`,
    ].join(' · ');
    this.showSound();
  }

  // Going back is possible only while the board keeps a history, and as far as it reaches.
  showHistory() {
    const history = this.connected && this.status ? this.status.history : null;
    for (const id of ['back', 'go-to', 'go-to-seconds']) this.el(id).disabled = !history;
    if (!history) {
      this.el('history-state').textContent = this.connected && this.status ? 'no history (--history SECONDS)' : '';
      return;
    }
    const now = this.status.board.seconds;
    const input = this.el('go-to-seconds');
    input.min = history.from.toFixed(3);
    input.max = now.toFixed(3);
    this.el('history-state').textContent = `history from ${history.from.toFixed(3)} s to ${now.toFixed(3)} s`;
  }

  // Sound: the loudspeaker's frames, played at their emulated instants while the board
  // runs in real time (a page that falls behind, or a pause, starts a new schedule).
  wakeSound() {
    const s = this.sound;
    if (!s.context) {
      s.context = new AudioContext();
      s.gain = s.context.createGain();
      s.gain.gain.value = this.muted ? 0 : 1;
      s.gain.connect(s.context.destination);
    }
    if (s.context.state === 'suspended') s.context.resume();
  }

  mute(muted) {
    this.muted = muted;
    if (this.sound.gain) this.sound.gain.gain.value = muted ? 0 : 1;
    this.showSound();
  }

  // The loudspeaker plays while sound that is not silence arrives; it stops
  // SOUND_LATELY_MS after the last of it.
  soundHeard(peak) {
    if (peak === 0) return;
    this.playingUntil = performance.now() + SOUND_LATELY_MS;
    if (!this.playing) {
      this.playing = true;
      this.showSound();
    }
    if (this.playingTimer === null) this.playingTimer = setTimeout(() => this.soundLooked(), SOUND_LATELY_MS);
  }

  soundLooked() {
    this.playingTimer = null;
    const left = this.playingUntil - performance.now();
    if (left > 0) this.playingTimer = setTimeout(() => this.soundLooked(), left);
    else this.soundStopped();
  }

  soundStopped() {
    clearTimeout(this.playingTimer);
    this.playingTimer = null;
    if (!this.playing) return;
    this.playing = false;
    this.showSound();
  }

  showSound() {
    const codecMuted = Boolean(this.status && this.status.board.codec.mute);
    const muted = [this.muted ? 'muted on this page' : null, codecMuted ? 'muted by the codec' : null]
      .filter(Boolean).join(', ');
    const indicator = this.el('sound');
    const state = this.playing ? 'playing' : 'silent';
    const changed = indicator.dataset.state !== state;
    indicator.dataset.state = state;
    indicator.classList.toggle('muted', muted !== '');
    this.el('sound-text').textContent = `loudspeaker ${state}${muted ? ` (${muted})` : ''}`;
    if (changed) this.dispatchEvent(new CustomEvent('sound', { detail: { playing: this.playing, muted } }));
  }

  play(buffer) {
    const header = new DataView(buffer, 0, 20);
    const rate = header.getFloat64(4, true), start = header.getFloat64(12, true);
    const samples = new Int16Array(buffer, 20);
    const frames = samples.length / 2;
    let peak = 0;
    for (const v of samples) peak = Math.max(peak, Math.abs(v));
    const s = this.sound;
    s.frames += frames;
    const live = this.status && this.status.realtime && !this.status.paused;
    const scheduled = Boolean(live && !this.muted && s.context && s.context.state === 'running');
    if (scheduled) {
      const now = s.context.currentTime;
      let when = s.offset === null ? -1 : start + s.offset;
      if (when < now + 0.01 || when > now + 0.5) {
        s.offset = now + 0.1 - start;
        when = start + s.offset;
      }
      const sound = s.context.createBuffer(2, frames, rate);
      const left = sound.getChannelData(0), right = sound.getChannelData(1);
      for (let i = 0; i < frames; ++i) {
        left[i] = samples[2 * i] / 32768;
        right[i] = samples[2 * i + 1] / 32768;
      }
      const source = s.context.createBufferSource();
      source.buffer = sound;
      source.connect(s.gain);
      source.start(when);
      s.scheduled += 1;
    }
    this.soundHeard(peak);
    this.lastAudio = { frames, rate, start, peak, scheduled };
    this.dispatchEvent(new CustomEvent('audio', { detail: this.lastAudio }));
  }

  // Sends a file to `route`; a refusal is shown in `stateId` and dispatched as `refusedEvent`.
  // Accepted, every page hears of it in a message of the board's.
  async upload(route, file, stateId, refusedEvent) {
    const state = this.el(stateId);
    state.classList.remove('refused');
    state.textContent = `sending ${file.name}…`;
    let answer;
    try {
      answer = await fetch(route, {
        method: 'POST',
        headers: { 'Content-Type': 'application/octet-stream', 'X-File-Name': encodeURIComponent(file.name) },
        body: file,
      });
    } catch (e) {
      answer = { ok: false, text: async () => `${file.name} could not be sent: ${e.message}` };
    }
    if (answer.ok) return;
    const reason = await answer.text();
    state.classList.add('refused');
    state.textContent = reason;
    this.dispatchEvent(new CustomEvent(refusedEvent, { detail: { reason } }));
  }

  chooseMicrophone(file) { return this.upload('/microphone', file, 'microphone-state', 'microphone-refused'); }
  loadSnapshot(file) { return this.upload('/snapshot', file, 'snapshot-state', 'snapshot-refused'); }

  snapshotLoaded(m) {
    const state = this.el('snapshot-state');
    state.classList.remove('refused');
    state.textContent = `back at ${m.seconds.toFixed(3)} s, from ${m.name}`;
  }

  microphoneChosen(name) {
    const state = this.el('microphone-state');
    state.classList.remove('refused');
    state.textContent = `hears ${name}, over and over`;
  }
}

window.board = new BoardPage(document);
