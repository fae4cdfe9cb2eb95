// The simulation's own thread: the engine (zelvo.js and zelvo.wasm) runs here on the
// desktop app's schedule, a tick every 1/120 s, so the page stays responsive whatever
// the speed. The page sends its input and requests; this worker answers with frames
// of both views (RGBA, transferred), the status, population samples and messages.
'use strict';

importScripts('zelvo.js');

const TICK_MS = 1000 / 120;
const FASTEST_SHARE = 0.75;  // of a tick, spent on cycles at the fastest speed
const FRAME_LONGEST = 100;   // ms without a frame after which one is drawn whatever it costs
const FRAME_PAUSED = 1000 / 30;  // ms between frames while paused: a turning brain view costs little
const TERRAIN = 0;
const MAP = 1;

let world = null;        // the engine's World
let paused = false;
let weather = 1;
let speed = 1;           // cycles a tick; 0 as fast as possible
let owed = 0;            // cycles a fixed speed could not fit into the last tick
let stepWanted = false;
let frameWanted = false; // the page is ready for the next frame
let lastFrameAt = 0;
let clockStart = 0;      // performance.now() of tick 0 of the schedule
let ticksDone = 0;
let timer = 0;
let halted = false;      // the test mode's world stands still after its report
let scriptWasLoaded = false;
let errorsSeen = 0;
// Input held or pressed since the last tick, per view, as the desktop app keeps it.
const held = [
  { key: 0, keyDown: false, keyPressed: false, x: 0, y: 0, option: false, mouseDown: false, mousePressed: false },
  { key: 0, keyDown: false, keyPressed: false, x: 0, y: 0, option: false, mouseDown: false, mousePressed: false },
];
// The figures of the last second: cycles run, ticks and the time they took.
const rate = { since: 0, cycles: 0, ticks: 0, spent: 0, worst: 0, perSecond: 0, tickMs: 0, worstMs: 0 };
let samples = [];        // population samples [cycle, females, males] not yet sent

const wake = new MessageChannel();
wake.port1.onmessage = () => loop();

function post(message, transfer) { self.postMessage(message, transfer || []); }

function log(lines, kind) {
  if (lines.length) post({ type: 'log', kind: kind || 'info', lines: Array.from(lines) });
}

function start(seed, capacity) {
  const had = world.start(seed >>> 0, capacity >>> 0);
  if (had === 0) {
    const valid = capacity === 0 || (capacity >= 8 && capacity <= 20000);
    log([valid ? `No world: the memory for ${capacity || 151} beings was refused`
      : `No new world: a capacity is 8 to 20000 slots, not ${capacity}`], 'error');
    return false;
  }
  if (capacity && had !== capacity) log([`Memory for ${capacity} beings was refused; the world holds ${had}`], 'warning');
  scriptWasLoaded = false;
  errorsSeen = world.status().errors;
  samples = [];
  post({ type: 'world', seed: seed >>> 0, capacity: had });
  return true;
}

// The errors the engine listed since the last look go to the log.
function newErrors() {
  const count = world.status().errors;
  if (count < errorsSeen) errorsSeen = 0;  // a start emptied the list
  if (count > errorsSeen) log(world.errors(errorsSeen), 'error');
  errorsSeen = count;
}

// A script that stopped loading itself (a run failed) is told of once, with where.
function watchScript() {
  const loaded = world.scriptLoaded();
  if (scriptWasLoaded && !loaded) {
    const f = world.scriptFailure();
    if (f.failed) {
      log([`The script failed in cycle ${f.cycle} for the being in slot ${f.being}` +
           (f.line ? `, line ${f.line}` : '') + '; the built-in behaviour drives every being from then on'], 'error');
    }
    post({ type: 'scriptStopped', line: f.line });
  }
  scriptWasLoaded = loaded;
}

function applyInput() {
  for (const view of [TERRAIN, MAP]) {
    const h = held[view];
    if (h.mouseDown || h.mousePressed) world.mouse(view, h.x, h.y, h.option);
    if (h.keyDown || h.keyPressed) world.key(view, h.key);
    h.mousePressed = false;
    h.keyPressed = false;
  }
}

// The cycles of one tick, as the desktop app runs them: one at 1x, more at the higher
// speeds within the tick's budget (the rest owed to the next tick), as many as fit in
// three quarters of a tick at the fastest. The frame after the last cycle is drawn
// when the page is ready for one and the next tick is not yet due (or none was drawn
// for FRAME_LONGEST ms): the cycles keep their rate, the frames take what is left.
function runTick() {
  const began = performance.now();
  applyInput();
  let cycles = 0;
  if (paused) {
    owed = 0;
    if (stepWanted) {
      stepWanted = false;
      world.advance(1);
      cycles = 1;
    }
  } else if (speed === 0) {
    do {
      world.advance(1);
      cycles++;
    } while (performance.now() - began < FASTEST_SHARE * TICK_MS);
  } else {
    const wanted = speed + owed;
    while (cycles < wanted) {
      world.advance(1);
      cycles++;
      if (cycles < wanted && performance.now() - began >= TICK_MS) break;
    }
    owed = Math.min(wanted - cycles, speed);
  }
  watchScript();
  newErrors();
  const status = world.status();
  if (cycles > 0) samples.push([status.cycles, status.females, status.males]);
  const now = performance.now();
  const behind = Math.floor((now - clockStart) / TICK_MS) > ticksDone;
  const due = paused ? now - lastFrameAt >= FRAME_PAUSED : !behind || now - lastFrameAt >= FRAME_LONGEST;
  if (frameWanted && due) {
    world.draw(weather);
    sendFrame(status);
    lastFrameAt = now;
  }
  const spent = performance.now() - began;
  rate.cycles += cycles;
  rate.ticks++;
  rate.spent += spent;
  rate.worst = Math.max(rate.worst, spent);
  if (began - rate.since >= 1000) {
    const span = began - rate.since;
    rate.perSecond = rate.since ? rate.cycles * 1000 / span : 0;
    rate.tickMs = rate.spent / rate.ticks;
    rate.worstMs = rate.worst;
    rate.since = began;
    rate.cycles = rate.ticks = rate.spent = rate.worst = 0;
  }
}

function sendFrame(status) {
  status.limits = [world.limit(0), world.limit(1)];
  frameWanted = false;
  const terrain = world.pixels(TERRAIN).slice().buffer;
  const map = world.pixels(MAP).slice().buffer;
  post({
    type: 'frame', terrain, map, status, samples,
    rate: { perSecond: rate.perSecond, tickMs: rate.tickMs, worstMs: rate.worstMs, paused, speed },
  }, [terrain, map]);
  samples = [];
}

// The schedule: ticks fall due every 1/120 s from the start; one that is due runs at
// once, and a worker that fell more than two ticks behind drops the missed ones.
function loop() {
  timer = 0;
  if (halted) return;
  const now = performance.now();
  const due = Math.floor((now - clockStart) / TICK_MS);
  if (due > ticksDone) {
    ticksDone = due - ticksDone > 2 ? due : ticksDone + 1;
    try {
      runTick();
    } catch (error) {
      halted = true;
      post({ type: 'log', kind: 'error', lines: [`The simulation stopped: ${error.message || error}`] });
      throw error;
    }
  }
  schedule();
}

function schedule() {
  if (timer || halted) return;
  const next = clockStart + (ticksDone + 1) * TICK_MS - performance.now();
  if (next <= 0) {
    timer = -1;
    wake.port2.postMessage(0);
  } else {
    timer = setTimeout(loop, next);
  }
}

function bytesOf(data) { return data instanceof Uint8Array ? data : new Uint8Array(data); }

// Bytes as text, one character a byte, so that the page shows the file as written.
function textOf(bytes) {
  let text = '';
  for (let i = 0; i < bytes.length; i += 8192) text += String.fromCharCode.apply(null, bytes.subarray(i, i + 8192));
  return text;
}

// The test mode: N cycles of seed S (after the file and the script, as the runner
// applies them), one frame drawn as the runner draws its pictures, and the results.
function report(m) {
  if (!start(m.seed, m.capacity || 0)) {
    post({ type: 'report', summary: JSON.stringify({ error: `no world of capacity ${m.capacity}` }), save: '' });
    return;
  }
  const messages = [];
  if (m.load) {
    const r = world.open(m.load.name, bytesOf(m.load.bytes), m.load.bytes.byteLength);
    messages.push(...r.messages);
  }
  if (m.script) {
    const r = world.script(m.script.name, bytesOf(m.script.bytes), m.script.bytes.byteLength);
    messages.push(...r.messages);
    post({ type: 'script', name: m.script.name, ok: r.ok, messages: r.messages, marks: r.marks });
    scriptWasLoaded = world.scriptLoaded();
  }
  log(messages);
  const began = performance.now();
  world.advance(m.cycles);
  const took = performance.now() - began;
  world.draw(weather);
  watchScript();
  newErrors();
  const saved = world.save(0);
  sendFrame(world.status());
  post({
    type: 'report',
    summary: world.summary(m.cycles),
    save: saved.ok ? textOf(saved.bytes) : '',
    ms: took,
  });
}

self.onmessage = (event) => {
  if (!world || halted) return;
  try {
    handle(event.data);
  } catch (error) {
    halted = true;
    post({ type: 'log', kind: 'error', lines: [`The simulation stopped: ${error.message || error}`] });
    throw error;
  }
  schedule();
};

function handle(m) {
  switch (m.type) {
    case 'new':  // with the test pages' first cycles, run at once with no frame between
      if (start(m.seed, m.capacity) && m.cycles) world.advance(m.cycles);
      if (m.paused !== undefined) paused = m.paused;
      break;
    case 'report':
      halted = true;
      report(m);
      break;
    case 'open': {
      const r = world.open(m.name, bytesOf(m.bytes), m.size);
      log(r.messages, r.ok ? 'info' : 'error');
      if (r.ok) {
        log([`Opened ${m.name}: ${world.status().beings} apes`]);
        errorsSeen = world.status().errors;
        samples = [];
        post({ type: 'opened', name: m.name });
      }
      break;
    }
    case 'script': {
      const r = world.script(m.name, bytesOf(m.bytes), m.size);
      log(r.messages, r.ok ? 'warning' : 'error');
      if (r.ok) log([`Script ${m.name} loaded: it drives every awake ape`]);
      errorsSeen = world.status().errors;
      scriptWasLoaded = world.scriptLoaded();
      post({ type: 'script', name: m.name, ok: r.ok, messages: r.messages, marks: r.marks });
      break;
    }
    case 'stopScript':
      world.scriptStop();
      scriptWasLoaded = false;
      log(['Script stopped: every ape takes its own behaviour again']);
      post({ type: 'scriptStopped', line: 0 });
      break;
    case 'save': {
      const r = world.save(m.format);
      if (r.ok) post({ type: 'saved', format: m.format, bytes: r.bytes.buffer }, [r.bytes.buffer]);
      else log([`Not saved: ${r.message}`], 'error');
      break;
    }
    case 'pause':
      paused = m.paused;
      break;
    case 'step':
      if (paused) stepWanted = true;
      break;
    case 'speed':
      speed = m.cycles;
      owed = 0;
      break;
    case 'weather':
      weather = m.on ? 1 : 0;
      break;
    case 'brain':
      world.brainMode(m.mode);
      break;
    case 'select':
      world.select(m.index);
      break;
    case 'key': {  // a release keeps the key pressed, so that a quick tap still acts once
      const h = held[m.view];
      if (m.down) {
        h.key = m.code;
        h.keyPressed = true;
      }
      h.keyDown = m.down;
      break;
    }
    case 'mouse': {
      const h = held[m.view];
      h.x = m.x;
      h.y = m.y;
      h.option = m.option;
      h.mouseDown = m.down;
      if (m.pressed) h.mousePressed = true;
      break;
    }
    case 'frame':
      frameWanted = true;
      break;
    default:
      break;
  }
}

zelvo_module().then((module) => {
  world = new module.World();
  clockStart = performance.now();
  post({ type: 'ready' });
});
