// Benchmarks of the page, run by hand under tools/headless (not a test):
//   node tests/web/bench.js [FROM TO] [ENGINE...]
// For each engine (all three by default) that this machine has:
// - the page opened over a phone's link (1.6 Mbit/s, 150 ms round trips, the site gzipped as
//   static hosts serve it), the start overlay clicked the moment the page shows, three times: the bytes
//   on the wire before the first frame, the time from opening the link to the first frame, and
//   the main thread's tasks over 50 ms while loading and during the first 20 s of play;
// - in Chromium, Lighthouse's mobile Performance score for the site served gzipped, three runs;
// - the time from the click on the start overlay to the first presented frame, five times;
// - frames a second of the page over the stretch FROM..TO at 800 x 340 at the engine's refresh
//   (in Chromium, also with the refresh unlimited), one run each, against the native build in a
//   window on llvmpipe over the same stretch;
// - the time from opening ?from=160 to the page playing there, and to its first frame, three times;
// - seeks while playing to 10, 80 and 160 s and back to 5 s, right after the start (from the
//   page's own snapshot at 0 s) and again once the scout has its snapshots every 10 s, and how
//   long the scout took; the page's fast-forward in frames a second against the native one's.
// Then the site's size, as stored and compressed with gzip and with brotli.
'use strict';

const { execFile, execFileSync } = require('child_process');
const { promisify } = require('util');
const fs = require('fs');
const http = require('http');
const path = require('path');
const zlib = require('zlib');
const { ROOT, SITE, ENGINES, fail, problem, report, engineProblem, serve, open, withBrowser } = require('./browser.js');

const LINK = { bitsPerSecond: 1.6e6, roundTripMs: 150 }; // Lighthouse's mobile link
const PLAY_SECONDS = 20; // of play watched for long tasks
const LIGHTHOUSE_RUNS = 3;

const numbers = process.argv.slice(2).filter((a) => /^[0-9.]+$/.test(a)).map(Number);
const [FROM, TO] = numbers.length === 2 ? numbers : [24, 44];
const chosen = process.argv.slice(2).filter((a) => !/^[0-9.]+$/.test(a));
const NATIVE = path.join(ROOT, 'build/velmo');
const SEEK = 160;
const SEEKS = [10, 80, 160, 5]; // s
const NATIVE_FAST_FORWARD = path.join(ROOT, 'build/fastforward_bench');

// Counts the main thread's tasks over 50 ms, as 'loading' until the page first plays and
// 'playing' after: from the browser's own long-task entries where it has them (Chromium), else
// from how late a 10 ms timer runs (a task of 50 ms or more holds it back that long).
const LONG_TASKS = `
window.longTasks = { loading: [], playing: [] };
(() => {
  const phase = () => (window.velmoPage && window.velmoPage.firstFrameTime ? 'playing' : 'loading');
  if (PerformanceObserver.supportedEntryTypes && PerformanceObserver.supportedEntryTypes.includes('longtask')) {
    new PerformanceObserver((list) => list.getEntries().forEach((e) => window.longTasks[phase()].push(e.duration)))
      .observe({ type: 'longtask', buffered: true });
    return;
  }
  let last = performance.now();
  setInterval(() => {
    const now = performance.now();
    if (now - last > 60) window.longTasks[phase()].push(now - last - 10);
    last = now;
  }, 10);
})();
`;

// The site as a static host serves it, gzipped where that shrinks it, over a link of LINK's
// rate and round trip (or as fast as it goes, for Lighthouse, which simulates its own): every
// answer starts a round trip after its request, and all answers share the rate. `bytes()`
// counts what went over the wire; index.html has `script` first.
async function serveOverLink(script, { throttled = true } = {}) {
  const gzipped = new Map();
  const gzip = (name, bytes) => {
    if (!gzipped.has(name)) gzipped.set(name, zlib.gzipSync(bytes, { level: 9 }));
    return gzipped.get(name);
  };
  const types = { '.html': 'text/html', '.js': 'text/javascript', '.wasm': 'application/wasm', '.css': 'text/css' };
  const queue = []; // answers being sent: { response, bytes, at }
  let sent = 0;
  const sliceMs = 10;
  const pump = setInterval(() => {
    let budget = throttled ? (LINK.bitsPerSecond / 8) * (sliceMs / 1000) : Infinity;
    while (budget > 0 && queue.length) {
      const answer = queue[0];
      const piece = answer.bytes.subarray(answer.at, answer.at + Math.min(budget, 65536));
      answer.response.write(piece);
      answer.at += piece.length;
      budget -= piece.length;
      sent += piece.length;
      queue.shift();
      if (answer.at < answer.bytes.length) queue.push(answer); // round-robin between answers
      else answer.response.end();
    }
  }, sliceMs);
  const server = http.createServer((request, response) => {
    const name = decodeURIComponent(new URL(request.url, 'http://x').pathname).replace(/^\/+/, '') || 'index.html';
    const file = path.join(SITE, name);
    setTimeout(() => {
      if (name === 'longtasks.js') {
        response.writeHead(200, { 'Content-Type': 'text/javascript' });
        response.end(script);
        return;
      }
      if (!file.startsWith(SITE) || !fs.existsSync(file) || fs.statSync(file).isDirectory()) {
        response.writeHead(404);
        response.end();
        return;
      }
      let bytes = fs.readFileSync(file);
      if (name === 'index.html') bytes = Buffer.from(bytes.toString().replace('<script', '<script src="longtasks.js"></script>\n<script'));
      const type = types[path.extname(name)] || 'application/octet-stream';
      const body = type === 'application/octet-stream' ? bytes : gzip(name, bytes);
      response.writeHead(200, { 'Content-Type': type, 'Content-Length': body.length, 'Cache-Control': 'no-cache',
        ...(body === bytes ? {} : { 'Content-Encoding': 'gzip' }) });
      queue.push({ response, bytes: body, at: 0 });
    }, throttled ? LINK.roundTripMs : 0);
  });
  await new Promise((resolve) => server.listen(0, '127.0.0.1', resolve));
  return { url: `http://127.0.0.1:${server.address().port}/`, bytes: () => sent,
    close: () => { clearInterval(pump); server.close(); } };
}

// Opening the link over LINK, the start overlay clicked as soon as the page is there, three times.
async function overTheLink(engine) {
  const runs = [];
  for (let run = 0; run < 3; ++run) {
    const link = await serveOverLink(LONG_TASKS);
    try {
      await withBrowser(engine, { sound: 'gesture' }, async (browser) => {
        const page = await open(browser, link.url);
        await page.click('#start'); // the page shows it from the first paint, and takes the click while it loads
        const first = await page.waitFor(() => window.velmoPage.firstFrameTime > 0 && window.velmoPage.firstFrameTime, null, 60000,
          'no frame after the click');
        const bytes = link.bytes();
        await page.waitFor((s) => window.velmoPage.scriptSeconds > s, PLAY_SECONDS, (PLAY_SECONDS + 60) * 1000, 'the page does not play');
        const tasks = await page.evaluate(() => window.longTasks);
        runs.push({ first, bytes, tasks });
      });
    } finally {
      link.close();
    }
  }
  return runs;
}

// Lighthouse's mobile Performance score (and its metrics) for the site served gzipped.
async function lighthouse() {
  const link = await serveOverLink('', { throttled: false });
  const scores = [];
  try {
    for (let run = 0; run < LIGHTHOUSE_RUNS; ++run) {
      const cli = path.join(__dirname, 'node_modules/lighthouse/cli/index.js');
      const flags = '--headless=new --no-sandbox --disable-gpu --use-angle=swiftshader --enable-unsafe-swiftshader';
      let output;
      try {
        // Not a synchronous child: the site is served from this process.
        ({ stdout: output } = await promisify(execFile)('node', [cli, link.url, '--only-categories=performance', '--output=json',
          '--quiet', '--max-wait-for-load=30000', `--chrome-flags=${flags}`],
        { env: { ...process.env, CHROME_PATH: '/usr/bin/chromium' }, encoding: 'utf8', maxBuffer: 1 << 28, timeout: 300000 }));
      } catch (error) {
        console.log(`  Lighthouse run ${run + 1} failed: ${error.message.split('\n')[0]}`);
        continue;
      }
      const result = JSON.parse(output);
      const metric = (id) => result.audits[id].displayValue;
      scores.push({ score: Math.round(result.categories.performance.score * 100), fcp: metric('first-contentful-paint'),
        lcp: metric('largest-contentful-paint'), tbt: metric('total-blocking-time'), cls: metric('cumulative-layout-shift'),
        si: metric('speed-index') });
    }
  } finally {
    link.close();
  }
  return scores;
}

function siteSizes() {
  const rows = [];
  const walk = (dir) => {
    for (const entry of fs.readdirSync(dir, { withFileTypes: true })) {
      const file = path.join(dir, entry.name);
      if (entry.isDirectory()) walk(file);
      else {
        const bytes = fs.readFileSync(file);
        rows.push({ name: path.relative(SITE, file), raw: bytes.length, gzip: zlib.gzipSync(bytes, { level: 9 }).length,
          brotli: zlib.brotliCompressSync(bytes, { params: { [zlib.constants.BROTLI_PARAM_QUALITY]: 11 } }).length });
      }
    }
  };
  walk(SITE);
  const total = rows.reduce((t, r) => ({ raw: t.raw + r.raw, gzip: t.gzip + r.gzip, brotli: t.brotli + r.brotli }), { raw: 0, gzip: 0, brotli: 0 });
  const mb = (n) => (n / 1e6).toFixed(2).padStart(6);
  for (const r of rows) console.log(`  ${r.name.padEnd(20)} ${mb(r.raw)} MB, gzip ${mb(r.gzip)} MB, brotli ${mb(r.brotli)} MB`);
  console.log(`  ${'site'.padEnd(20)} ${mb(total.raw)} MB, gzip ${mb(total.gzip)} MB, brotli ${mb(total.brotli)} MB`);
}

const median = (values) => [...values].sort((a, b) => a - b)[Math.floor(values.length / 2)];
const listed = (values) => `median ${median(values).toFixed(0)} ms (${values.map((t) => t.toFixed(0)).join(', ')} ms)`;

async function pageFps(engine, server, options = {}) {
  return withBrowser(engine, { sound: 'allowed', ...options }, async (browser) => {
    const page = await open(browser, `${server.url}?from=${FROM}&to=${TO}`);
    await page.setViewport(800, 341); // the letterbox of 800 x 340
    await page.waitForState(['playing', 'failed'], 300000);
    const end = await page.waitForState(['ended', 'failed'], (TO - FROM + 60) * 1000);
    if (end.state !== 'ended') throw problem(`the page did not play to its end in ${engine}: ${JSON.stringify(end)}`);
    const size = await page.evaluate(() => [document.getElementById('canvas').width, document.getElementById('canvas').height]);
    return { fps: end.framesPresented / (TO - FROM), size, refreshMs: end.refreshTime / end.framesPresented };
  });
}

function nativeFps() {
  const output = execFileSync(path.join(ROOT, 'tools/headless'), [NATIVE, '--windowed', '--from', String(FROM), '--to', String(TO)],
    { cwd: path.dirname(NATIVE), encoding: 'utf8', stdio: ['ignore', 'pipe', 'inherit'] });
  const found = /Final fps: ([0-9.]+)/.exec(output);
  if (!found) fail(`no "Final fps" from the native run:\n${output}`);
  return Number(found[1]);
}

async function clickToFirstFrame(engine, server) {
  const times = [];
  for (let run = 0; run < 5; ++run)
    await withBrowser(engine, { sound: 'gesture' }, async (browser) => {
      const page = await open(browser, server.url);
      await page.waitFor(() => window.velmoPage && window.velmoPage.state === 'ready' && !document.getElementById('start').hidden, null,
        120000, 'no start overlay');
      await page.click('#start');
      const s = await page.waitFor(() => window.velmoPage.firstFrameTime > 0 && window.velmoPage, null, 30000, 'no frame after the click');
      times.push(s.firstFrameTime - s.clickTime);
    });
  return times;
}

// From opening the address (the page's time origin) to playing at SEEK, three times.
async function timeToSeek(engine, server) {
  const ready = [];
  const first = [];
  await withBrowser(engine, { sound: 'allowed' }, async (browser) => {
    for (let run = 0; run < 3; ++run) {
      const page = await open(browser, `${server.url}?from=${SEEK}`);
      ready.push(await page.waitFor(() => window.velmoPage && window.velmoPage.state === 'playing' && performance.now(), null, 120000,
        `the page did not play at ${SEEK} s`));
      first.push((await page.waitFor(() => window.velmoPage.firstFrameTime > 0 && window.velmoPage, null, 30000, 'no first frame')).firstFrameTime);
    }
  });
  return { ready, first };
}

// The milliseconds of each seek in SEEKS, from the request to its frame drawn, as the page counts.
async function seekTimes(page) {
  const times = [];
  for (const seconds of SEEKS) {
    await page.evaluate((s) => seek(s), seconds);
    times.push(await page.waitFor((s) => !window.velmoPage.seeking && window.velmoPage.seekTo === s && window.velmoPage.seekMs, seconds,
      60000, `no seek to ${seconds} s`));
  }
  return SEEKS.map((seconds, i) => `${seconds} s ${times[i].toFixed(0)} ms`).join(', ');
}

async function seeks(engine, server) {
  return withBrowser(engine, { sound: 'allowed' }, async (browser) => {
    const page = await open(browser, `${server.url}?seed=7`);
    await page.setViewport(800, 341);
    await page.waitForState(['playing', 'failed'], 300000);
    const started = await page.evaluate(() => performance.now());
    const cold = await seekTimes(page);
    const scouted = await page.waitFor(() => window.velmoPage.snapshotFrames >= 4000 && performance.now(), null, 600000,
      'the scout did not reach 160 s');
    const warm = await seekTimes(page);
    // The page's own fast-forward from frame 0 to 160 s, as a seek beyond every snapshot runs it.
    const fps = await page.evaluate(() => {
      restore(page.velmo, page.base);
      const began = performance.now();
      while (page.velmo._velmo_fast_forward(4000, 1000) > 0);
      return 4000 / ((performance.now() - began) / 1000);
    });
    return { cold, warm, scout: (scouted - started) / 1000, fps };
  });
}

function nativeFastForward() {
  const output = execFileSync(path.join(ROOT, 'tools/headless'), [NATIVE_FAST_FORWARD, '4000'],
    { cwd: path.dirname(NATIVE_FAST_FORWARD), encoding: 'utf8', stdio: ['ignore', 'pipe', 'inherit'] });
  const found = /: ([0-9.]+) frames\/s/.exec(output);
  if (!found) fail(`no frames a second from ${NATIVE_FAST_FORWARD}:\n${output}`);
  return Number(found[1]);
}

async function main() {
  for (const engine of chosen) if (!ENGINES.includes(engine)) fail(`unknown engine ${engine}: ${ENGINES.join(', ')}`);
  const engines = chosen.length ? chosen : ENGINES;
  const server = await serve();
  try {
    const native = nativeFps();
    console.log(`Native window on llvmpipe, ${FROM}-${TO} s at 800 x 340: ${native.toFixed(2)} frames a second`);
    const nativeForward = nativeFastForward();
    console.log(`Native fast-forward to 160 s: ${nativeForward.toFixed(0)} frames a second`);
    for (const engine of engines) {
      const reason = engineProblem(engine);
      if (reason) {
        console.log(`${engine}: not run: ${reason}`);
        continue;
      }
      console.log(`${await withBrowser(engine, {}, (browser) => browser.version)}:`);
      for (const r of await overTheLink(engine)) {
        const tasks = (list) => `${list.length}${list.length ? ` (longest ${Math.max(...list).toFixed(0)} ms)` : ''}`;
        console.log(`  over ${LINK.bitsPerSecond / 1e6} Mbit/s, ${LINK.roundTripMs} ms: first frame ${(r.first / 1000).toFixed(2)} s after ` +
          `opening, ${(r.bytes / 1000).toFixed(0)} KB on the wire before it; tasks over 50 ms: ${tasks(r.tasks.loading)} loading, ` +
          `${tasks(r.tasks.playing)} in ${PLAY_SECONDS} s of play`);
      }
      if (engine === 'chromium')
        for (const l of await lighthouse().catch((error) => (console.log(`  Lighthouse failed: ${error.message.split('\n')[0]}`), [])))
          console.log(`  Lighthouse mobile: Performance ${l.score} (first paint ${l.fcp}, largest ${l.lcp}, blocking ${l.tbt}, ` +
            `shift ${l.cls}, speed index ${l.si})`);
      console.log(`  click to first frame: ${listed(await clickToFirstFrame(engine, server))}`);
      const runs = [['refresh', await pageFps(engine, server)]];
      if (engine === 'chromium') runs.push(['refresh unlimited', await pageFps(engine, server, { unlimited: true })]);
      for (const [how, r] of runs)
        console.log(`  ${FROM}-${TO} s at ${r.size.join(' x ')}, ${how}: ${r.fps.toFixed(2)} frames a second, ` +
          `${(r.fps / native).toFixed(2)} of native; ${r.refreshMs.toFixed(1)} ms of the page's thread a frame`);
      const seek = await timeToSeek(engine, server);
      console.log(`  ?from=${SEEK}: playing after ${listed(seek.ready)}, first frame after ${listed(seek.first)}`);
      const s = await seeks(engine, server);
      console.log(`  seeks while playing, right after the start: ${s.cold}`);
      console.log(`  seeks once the scout had its snapshots (after ${s.scout.toFixed(1)} s of play): ${s.warm}`);
      console.log(`  fast-forward from 0 to 160 s: ${s.fps.toFixed(0)} frames a second, ${(s.fps / nativeForward).toFixed(2)} of native`);
    }
  } finally {
    server.close();
  }
  console.log('Site size:');
  siteSizes();
}

main().catch(report);
