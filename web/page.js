// The page: the two views on canvases scaled by whole device pixels, the controls, the
// keys and clicks of the desktop app, files in and out, the population chart, the
// message log and the script with its messages at their lines. The world itself runs
// in worker.js; this thread only shows what it sends and hands it the input.
//
// Test mode: ?seed=S&cycles=N&report=1 (with &load=URL, &script=URL, &capacity=C) runs
// N cycles at once, draws one frame as the runner draws its pictures and writes the
// runner's summary JSON into <pre id="report"> and the native file into <pre id="save">.
// Without report=1, ?seed=S&cycles=N starts that world, runs N cycles at once and goes
// on (paused with &paused=1).
'use strict';

const TERRAIN = 0;
const MAP = 1;
const SIZES = [512, 256];
const KEY_LEFT = 28;  // the arrows are 28 .. 31: left, right, up, down
const KEY_OPTION = 2048;
const KEY_NEXT = KEY_OPTION + 30;
const KEY_PREVIOUS = KEY_OPTION + 31;
const BEHIND_SHARE = 0.97;
const CHART_MOST = 2048;  // samples kept; beyond, every other one goes
const VIEW_CSS = 512;     // CSS pixels each view would like to take, the map's twice its size

const $ = (id) => document.getElementById(id);
const params = new URLSearchParams(location.search);
const worker = new Worker('worker.js');

const views = [$('terrain'), $('map')].map((canvas, view) => {
  const source = document.createElement('canvas');
  source.width = source.height = SIZES[view];
  return { canvas, view, size: SIZES[view], source, sourceContext: source.getContext('2d'), scale: 1 };
});

const state = {
  paused: false, speed: 1, weather: true, seed: 0, capacity: 151,
  awaiting: false, lastFrame: 0, frameMs: 0, status: null, rate: null, lastText: 0,
  chart: [], chartEvery: 1, chartSkip: 0, script: null, reportMode: params.get('report') === '1',
};

// ---- Canvases: each view pixel takes a whole number of device pixels, so the views
// stay sharp at any device pixel ratio; the canvas's own pixels are the device pixels.

function layout() {
  const ratio = window.devicePixelRatio || 1;
  for (const v of views) {
    v.scale = Math.max(1, Math.round(VIEW_CSS * ratio / v.size));
    const device = v.size * v.scale;
    v.canvas.width = v.canvas.height = device;
    v.canvas.style.width = v.canvas.style.height = `${device / ratio}px`;
    paint(v);
  }
  const chart = $('chart');
  const width = chart.clientWidth || 480;
  chart.width = Math.round(width * ratio);
  chart.height = Math.round(160 * ratio);
  drawChart();
}

function paint(v) {
  const context = v.canvas.getContext('2d');
  context.imageSmoothingEnabled = false;
  context.drawImage(v.source, 0, 0, v.canvas.width, v.canvas.height);
}

function showFrame(m) {
  for (const [v, buffer] of [[views[TERRAIN], m.terrain], [views[MAP], m.map]]) {
    if (buffer.byteLength !== v.size * v.size * 4) continue;
    v.sourceContext.putImageData(new ImageData(new Uint8ClampedArray(buffer), v.size, v.size), 0, 0);
    paint(v);
  }
  const now = performance.now();
  if (state.lastFrame) state.frameMs = 0.9 * state.frameMs + 0.1 * (now - state.lastFrame);
  state.lastFrame = now;
  state.status = m.status;
  state.rate = m.rate;
  addSamples(m.samples);
  if (now - state.lastText > 250) {
    state.lastText = now;
    showStatus();
    drawChart();
  }
}

function frameLoop() {
  if (!state.awaiting && !state.reportMode) {
    state.awaiting = true;
    worker.postMessage({ type: 'frame' });
  }
  requestAnimationFrame(frameLoop);
}

// ---- Status, chart, log and script.

function two(n) { return String(n).padStart(2, '0'); }

function showStatus() {
  const s = state.status;
  if (!s) return;
  $('clock').textContent = `Day ${s.day} of century ${s.century}, ${two(Math.floor(s.time / 60))}:${two(s.time % 60)}` +
    ` (seed ${state.seed}, ${s.cycles} cycles)`;
  $('population').textContent = `${s.beings} apes (${s.females} female, ${s.males} male) of ${s.capacity} slots`;
  const r = state.rate;
  const rateBox = $('rate');
  if (r) {
    const tick = `tick ${r.tickMs.toFixed(2)} ms (worst ${r.worstMs.toFixed(2)}), frame ${state.frameMs.toFixed(1)} ms`;
    const behind = !r.paused && r.speed > 0 && r.perSecond > 0 && r.perSecond < BEHIND_SHARE * 120 * r.speed;
    rateBox.textContent = r.paused ? `Paused, ${tick}` : `${r.perSecond.toFixed(0)} cycles/s${behind ? ' behind' : ''}, ${tick}`;
    rateBox.classList.toggle('behind', behind);
    // The figures as numbers, for whoever measures the page.
    Object.assign(rateBox.dataset, { cyclesPerSecond: r.perSecond, tickMs: r.tickMs, worstMs: r.worstMs,
      frameMs: state.frameMs });
  }
  $('selection').textContent = s.selected >= 0 && s.beings > 0 ? `Selected: the ape in slot ${s.selected}` : 'No ape selected';
  $('selection').dataset.slot = String(s.selected);
  $('stop-script').disabled = !s.script;
}

function addSamples(samples) {
  for (const sample of samples || []) {
    if (state.chartSkip++ % state.chartEvery !== 0) continue;
    state.chart.push(sample);
    if (state.chart.length > CHART_MOST) {
      state.chart = state.chart.filter((_, i) => i % 2 === 0);
      state.chartEvery *= 2;
    }
  }
}

function drawChart() {
  const canvas = $('chart');
  const c = canvas.getContext('2d');
  const w = canvas.width, h = canvas.height;
  c.fillStyle = '#fbfbf8';
  c.fillRect(0, 0, w, h);
  const data = state.chart;
  if (data.length < 2) return;
  const first = data[0][0], last = data[data.length - 1][0];
  let top = 1;
  for (const [, f, m] of data) top = Math.max(top, f, m);
  const ratio = window.devicePixelRatio || 1;
  const x = (cycle) => (last > first ? (cycle - first) / (last - first) : 0) * (w - 2 * ratio) + ratio;
  const y = (count) => h - ratio - (count / top) * (h - 14 * ratio);
  c.lineWidth = 1.5 * ratio;
  for (const [index, colour] of [[1, '#c0392b'], [2, '#2e5fa8']]) {
    c.strokeStyle = colour;
    c.beginPath();
    data.forEach((sample, i) => (i ? c.lineTo(x(sample[0]), y(sample[index])) : c.moveTo(x(sample[0]), y(sample[index]))));
    c.stroke();
  }
  c.fillStyle = '#444';
  c.font = `${11 * ratio}px sans-serif`;
  c.fillText(`${top}`, 3 * ratio, 11 * ratio);
  c.textAlign = 'right';
  c.fillText(`cycle ${last}`, w - 3 * ratio, 11 * ratio);
  c.textAlign = 'left';
}

function log(lines, kind) {
  const list = $('log');
  const stamp = new Date().toLocaleTimeString();
  for (const line of lines) {
    const item = document.createElement('li');
    item.className = kind || 'info';
    item.textContent = `${stamp}  ${line}`;
    list.appendChild(item);
  }
  list.scrollTop = list.scrollHeight;
}

// The script as text with numbered lines; each message shows under its line.
function showScript(name, text, marks, ok) {
  const box = $('script-view');
  box.textContent = '';
  box.classList.remove('empty');
  $('script-title').textContent = `Script ${name}${ok ? '' : ' (does not compile)'}`;
  const byLine = new Map();
  for (const mark of marks) {
    if (!byLine.has(mark.line)) byLine.set(mark.line, []);
    byLine.get(mark.line).push(mark);
  }
  const lines = text.split('\n');
  lines.forEach((line, i) => {
    const row = document.createElement('div');
    row.className = 'line';
    row.dataset.line = String(i + 1);
    const number = document.createElement('span');
    number.className = 'number';
    number.textContent = String(i + 1);
    const code = document.createElement('span');
    code.className = 'code';
    code.textContent = line || ' ';
    row.append(number, code);
    box.appendChild(row);
    for (const mark of byLine.get(i + 1) || []) {
      row.classList.add(ok ? 'warned' : 'stopped');
      const note = document.createElement('div');
      note.className = `note ${ok ? 'warning' : 'error'}`;
      note.dataset.line = String(mark.line);
      note.textContent = `${' '.repeat(Math.max(0, mark.column - 1))}^ ${mark.text}`;
      box.appendChild(note);
    }
  });
  const first = box.querySelector('.note');
  if (first) first.scrollIntoView({ block: 'nearest' });
}

// ---- Files: the picker, drag and drop, downloads.

// A simulation file holds a sim{ record; a checkpoint opens with its magic word.
const CHECKPOINT_MAGIC = [0x5a, 0x45, 0x4c, 0x56, 0x4f, 0x43, 0x4b, 0x1a];
function isSimulation(bytes) {
  if (CHECKPOINT_MAGIC.every((b, i) => bytes[i] === b)) return true;
  return new TextDecoder('latin1').decode(bytes.subarray(0, 65536)).includes('sim{');
}

// Reads at most one byte more than the largest input of either kind (the world's
// limits, as the last frame told them), so that a huge file is refused by its size
// unread; the worker says why.
async function openFiles(files, kind) {
  const limits = state.status?.limits || [4 << 20, 4 << 20];
  for (const file of files) {
    const most = Math.max(limits[0], limits[1]) + 1;
    const bytes = new Uint8Array(await file.slice(0, most).arrayBuffer());
    const asScript = kind === 'script' || (kind === 'any' && !isSimulation(bytes));
    if (asScript) {
      state.script = { name: file.name, text: new TextDecoder().decode(bytes) };
      worker.postMessage({ type: 'script', name: file.name, bytes, size: file.size }, [bytes.buffer]);
    } else {
      worker.postMessage({ type: 'open', name: file.name, bytes, size: file.size }, [bytes.buffer]);
    }
  }
}

function download(bytes, name, type) {
  const url = URL.createObjectURL(new Blob([bytes], { type }));
  const a = document.createElement('a');
  a.href = url;
  a.download = name;
  document.body.appendChild(a);
  a.click();
  a.remove();
  setTimeout(() => URL.revokeObjectURL(url), 10000);
}

// ---- Controls.

// A new world; `first` carries the test pages' cycles to run at once and pause flag.
function newWorld(seed, capacity, first) {
  state.seed = seed >>> 0;
  state.capacity = capacity;
  state.chart = [];
  state.chartEvery = 1;
  state.chartSkip = 0;
  worker.postMessage({ type: 'new', seed: state.seed, capacity, ...first });
}

function clockSeed() { return Math.floor(Date.now() / 1000) >>> 0; }

function setPaused(paused) {
  state.paused = paused;
  $('pause').setAttribute('aria-pressed', String(paused));
  $('pause').textContent = paused ? 'Run' : 'Pause';
  $('step').disabled = !paused;
  worker.postMessage({ type: 'pause', paused });
}

function setSpeed(cycles) {
  state.speed = cycles;
  $('speed').value = String(cycles);
  worker.postMessage({ type: 'speed', cycles });
}

function setWeather(on) {
  state.weather = on;
  $('weather').checked = on;
  worker.postMessage({ type: 'weather', on });
}

function setBrain(mode) {
  $('brain').value = String(mode);
  worker.postMessage({ type: 'brain', mode });
}

// A key press that acts once, on the next tick (Page Down / Up, the menu's next ape).
function keyOnce(view, code) {
  worker.postMessage({ type: 'key', view, code, down: true });
  worker.postMessage({ type: 'key', view, code, down: false });
}

function focusedView() { return document.activeElement === views[MAP].canvas ? MAP : TERRAIN; }

function inForm(target) {
  return target instanceof HTMLInputElement || target instanceof HTMLSelectElement ||
    target instanceof HTMLTextAreaElement || target.closest?.('dialog');
}

const ARROWS = { ArrowLeft: 0, ArrowRight: 1, ArrowUp: 2, ArrowDown: 3 };
const SPEED_KEYS = { Digit1: 1, Digit2: 2, Digit3: 4, Digit4: 16, Digit5: 0 };
let heldArrow = null;

document.addEventListener('keydown', (e) => {
  if (inForm(e.target)) return;
  const option = e.ctrlKey || e.altKey;
  if (e.code in ARROWS) {
    e.preventDefault();
    if (e.repeat) return;
    heldArrow = { code: e.code, view: focusedView() };
    worker.postMessage({ type: 'key', view: heldArrow.view, code: KEY_LEFT + ARROWS[e.code] + (option ? KEY_OPTION : 0), down: true });
    return;
  }
  const shortcut = (handler) => { e.preventDefault(); handler(); };
  if (e.ctrlKey && !e.shiftKey && e.code in SPEED_KEYS) return shortcut(() => setSpeed(SPEED_KEYS[e.code]));
  if (e.ctrlKey && e.shiftKey) {
    switch (e.code) {
      case 'KeyW': return shortcut(() => setWeather(!state.weather));
      case 'KeyF': return shortcut(() => setBrain(1));
      case 'KeyD': return shortcut(() => setBrain(2));
      case 'KeyB': return shortcut(() => setBrain(3));
      case 'KeyO': return shortcut(() => $('open-script-file').click());
      case 'KeyS': return shortcut(() => worker.postMessage({ type: 'save', format: 0 }));
      case 'KeyX': return shortcut(() => worker.postMessage({ type: 'save', format: 1 }));
      case 'KeyN': return shortcut(() => showNewWorld());
      default: return;
    }
  }
  if (e.altKey && e.shiftKey && e.code === 'KeyN') return shortcut(() => showNewWorld());
  if ((e.ctrlKey || e.altKey) && !e.shiftKey && e.code === 'KeyN') return shortcut(() => newWorld(clockSeed(), state.capacity));
  if (e.ctrlKey && !e.shiftKey && e.code === 'KeyO') return shortcut(() => $('open-file').click());
  if (e.ctrlKey && !e.shiftKey && e.code === 'KeyS') return shortcut(() => worker.postMessage({ type: 'save', format: 0 }));
  if (e.ctrlKey || e.altKey || e.metaKey) return;
  if (e.code === 'Space') return shortcut(() => setPaused(!state.paused));
  if (e.key === '.') return shortcut(() => { if (state.paused) worker.postMessage({ type: 'step' }); });
  if (e.code === 'PageDown') return shortcut(() => keyOnce(focusedView(), KEY_NEXT));
  if (e.code === 'PageUp') return shortcut(() => keyOnce(focusedView(), KEY_PREVIOUS));
});

document.addEventListener('keyup', (e) => {
  if (heldArrow && e.code === heldArrow.code) {
    worker.postMessage({ type: 'key', view: heldArrow.view, code: 0, down: false });
    heldArrow = null;
  }
});
window.addEventListener('blur', () => {
  if (heldArrow) worker.postMessage({ type: 'key', view: heldArrow.view, code: 0, down: false });
  heldArrow = null;
});

// The view pixel under a pointer: scaled from the canvas's shown size to the view's
// and floored, so a drag past the left or top edge gives negative values.
function pixelOf(v, e) {
  const box = v.canvas.getBoundingClientRect();
  return [Math.floor((e.clientX - box.left) * v.size / box.width), Math.floor((e.clientY - box.top) * v.size / box.height)];
}

for (const v of views) {
  let down = false;
  const send = (e, pressed) => {
    const [x, y] = pixelOf(v, e);
    // The right and middle buttons always set the option flag, the left one with Control or Alt.
    const option = (e.buttons & 6) !== 0 || e.button === 1 || e.button === 2 || e.ctrlKey || e.altKey;
    worker.postMessage({ type: 'mouse', view: v.view, x, y, option, down, pressed });
  };
  v.canvas.addEventListener('pointerdown', (e) => {
    v.canvas.focus();
    v.canvas.setPointerCapture(e.pointerId);
    down = true;
    send(e, true);
    e.preventDefault();
  });
  v.canvas.addEventListener('pointermove', (e) => { if (down) send(e, false); });
  const release = (e) => {
    if (!down) return;
    down = false;
    send(e, false);
  };
  v.canvas.addEventListener('pointerup', release);
  v.canvas.addEventListener('pointercancel', release);
  v.canvas.addEventListener('contextmenu', (e) => e.preventDefault());
}

function showNewWorld() {
  $('new-seed').value = String(clockSeed());
  $('new-capacity').value = String(state.capacity);
  $('new-world-dialog').showModal();
}

$('new').addEventListener('click', () => newWorld(clockSeed(), state.capacity));
$('new-world').addEventListener('click', showNewWorld);
$('new-world-dialog').addEventListener('close', () => {
  const dialog = $('new-world-dialog');
  if (dialog.returnValue !== 'ok') return;
  const seed = Number($('new-seed').value), capacity = Number($('new-capacity').value);
  if (!Number.isInteger(seed) || seed < 0 || seed > 4294967295) return log([`Seed ${$('new-seed').value} is not a whole number from 0 to 4294967295`], 'error');
  if (!Number.isInteger(capacity) || capacity < 8 || capacity > 20000) return log([`Capacity ${$('new-capacity').value} is not a whole number from 8 to 20000`], 'error');
  newWorld(seed, capacity);
});
$('open').addEventListener('click', () => $('open-file').click());
$('open-script').addEventListener('click', () => $('open-script-file').click());
$('open-file').addEventListener('change', (e) => { openFiles(Array.from(e.target.files), 'simulation'); e.target.value = ''; });
$('open-script-file').addEventListener('change', (e) => { openFiles(Array.from(e.target.files), 'script'); e.target.value = ''; });
$('save-native').addEventListener('click', () => worker.postMessage({ type: 'save', format: 0 }));
$('save-xml').addEventListener('click', () => worker.postMessage({ type: 'save', format: 1 }));
$('pause').addEventListener('click', () => setPaused(!state.paused));
$('step').addEventListener('click', () => worker.postMessage({ type: 'step' }));
$('speed').addEventListener('change', (e) => setSpeed(Number(e.target.value)));
$('weather').addEventListener('change', (e) => setWeather(e.target.checked));
$('brain').addEventListener('change', (e) => setBrain(Number(e.target.value)));
$('stop-script').addEventListener('click', () => worker.postMessage({ type: 'stopScript' }));

let dragDepth = 0;
document.addEventListener('dragenter', (e) => { e.preventDefault(); dragDepth++; $('drop').hidden = false; });
document.addEventListener('dragleave', () => { if (--dragDepth <= 0) { dragDepth = 0; $('drop').hidden = true; } });
document.addEventListener('dragover', (e) => e.preventDefault());
document.addEventListener('drop', (e) => {
  e.preventDefault();
  dragDepth = 0;
  $('drop').hidden = true;
  openFiles(Array.from(e.dataTransfer.files), 'any');
});

// A new zoom or screen density: lay out again, and watch for the next change.
function watchDensity() {
  matchMedia(`(resolution: ${window.devicePixelRatio}dppx)`).addEventListener('change', () => {
    layout();
    watchDensity();
  }, { once: true });
}
window.addEventListener('resize', layout);
watchDensity();

// ---- The worker's messages.

worker.onmessage = (event) => {
  const m = event.data;
  switch (m.type) {
    case 'ready':
      start();
      break;
    case 'world':
      state.seed = m.seed;
      state.capacity = m.capacity;
      log([`New world: seed ${m.seed}, ${m.capacity} slots`]);
      break;
    case 'frame':
      state.awaiting = false;
      showFrame(m);
      break;
    case 'log':
      log(m.lines, m.kind);
      break;
    case 'script': {
      const text = state.script && state.script.name === m.name ? state.script.text : '';
      showScript(m.name, text, m.marks, m.ok);
      break;
    }
    case 'scriptStopped':
      $('script-title').textContent += ' (stopped)';
      break;
    case 'opened':
      state.chart = [];
      break;
    case 'saved':
      download(new Uint8Array(m.bytes), m.format === 1 ? 'zelvo-world.xml' : 'zelvo-world.txt',
        m.format === 1 ? 'application/xml' : 'text/plain');
      log([m.format === 1 ? 'Exported the world as XML' : 'Saved the simulation file']);
      break;
    case 'report':
      $('save').textContent = m.save;
      $('report').textContent = m.summary;
      document.body.dataset.report = 'done';
      break;
    default:
      break;
  }
};

worker.onerror = (e) => log([`The simulation stopped: ${e.message}`], 'error');

async function fetchInput(url) {
  const response = await fetch(url);
  if (!response.ok) throw new Error(`${url}: ${response.status} ${response.statusText}`);
  const name = decodeURIComponent(new URL(url, location.href).pathname.split('/').pop() || url);
  return { name, bytes: new Uint8Array(await response.arrayBuffer()) };
}

// The first world: the test mode's, or the one the address names, or one from the clock.
async function start() {
  layout();
  const seed = params.has('seed') ? Number(params.get('seed')) >>> 0 : clockSeed();
  const capacity = params.has('capacity') ? Number(params.get('capacity')) : 0;
  const cycles = params.has('cycles') ? Number(params.get('cycles')) : 0;
  state.seed = seed;
  if (state.reportMode) {
    try {
      const load = params.has('load') ? await fetchInput(params.get('load')) : null;
      const script = params.has('script') ? await fetchInput(params.get('script')) : null;
      if (script) state.script = { name: script.name, text: new TextDecoder().decode(script.bytes) };
      worker.postMessage({ type: 'report', seed, capacity, cycles, load, script });
    } catch (error) {
      log([`Test input not read: ${error.message}`], 'error');
      $('report').textContent = JSON.stringify({ error: error.message });
      document.body.dataset.report = 'done';
    }
    return;
  }
  const paused = params.get('paused') === '1';
  newWorld(seed, capacity, { cycles, paused });
  if (paused) setPaused(true);
  requestAnimationFrame(frameLoop);
}
