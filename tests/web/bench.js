// Benchmarks of the page, run by hand (not a test): node tests/web/bench.js [FROM TO]
// - frames a second of the page in headless Chromium (SwiftShader) over the stretch FROM..TO at
//   800 x 340, at Chromium's 60 Hz refresh and with the refresh unlimited, and of the native build
//   in a window on llvmpipe (under tools/headless) over the same stretch, one run each;
// - the time from the click on the start overlay to the first presented frame, five times;
// - the site's size, as stored and compressed with gzip and with brotli.
'use strict';

const { execFileSync } = require('child_process');
const fs = require('fs');
const path = require('path');
const zlib = require('zlib');
const { ROOT, SITE, fail, serve, launch, open, waitForState, waitWithoutGesture } = require('./browser.js');

const [FROM, TO] = process.argv.length > 3 ? [Number(process.argv[2]), Number(process.argv[3])] : [24, 44];
const NATIVE = path.join(ROOT, 'build/velmo');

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

async function pageFps(server, extraArgs) {
  const { context, close } = await launch(['--autoplay-policy=no-user-gesture-required', ...extraArgs]);
  try {
    const page = await open(context, `${server.url}?from=${FROM}&to=${TO}`);
    await page.setViewportSize({ width: 800, height: 341 });   // the letterbox of 800 x 340
    await waitForState(page, ['playing', 'failed'], 300000);
    const end = await waitForState(page, ['ended', 'failed'], (TO - FROM + 60) * 1000);
    if (end.state !== 'ended') fail(`the page did not play to its end: ${JSON.stringify(end)}`);
    const size = await page.evaluate(() => [document.getElementById('canvas').width, document.getElementById('canvas').height]);
    return { fps: end.framesPresented / (TO - FROM), size, refreshMs: end.refreshTime / end.framesPresented };
  } finally {
    await close();
  }
}

function nativeFps() {
  const output = execFileSync(path.join(ROOT, 'tools/headless'), [NATIVE, '--windowed', '--from', String(FROM), '--to', String(TO)],
    { cwd: path.dirname(NATIVE), encoding: 'utf8', stdio: ['ignore', 'pipe', 'inherit'] });
  const found = /Final fps: ([0-9.]+)/.exec(output);
  if (!found) fail(`no "Final fps" from the native run:\n${output}`);
  return Number(found[1]);
}

async function clickToFirstFrame(server) {
  const times = [];
  for (let run = 0; run < 5; ++run) {
    const { context, close } = await launch(['--autoplay-policy=document-user-activation-required']);
    try {
      const page = await open(context, server.url);
      await waitWithoutGesture(page, "window.velmoPage && !document.getElementById('start').hidden", 120000);
      await page.click('#start');
      await page.waitForFunction(() => window.velmoPage.firstFrameTime > 0, null, { timeout: 30000, polling: 'raf' });
      const s = await page.evaluate(() => window.velmoPage);
      times.push(s.firstFrameTime - s.clickTime);
    } finally {
      await close();
    }
  }
  return times;
}

async function main() {
  console.log('Site size:');
  siteSizes();
  const server = await serve();
  try {
    const times = await clickToFirstFrame(server);
    const sorted = [...times].sort((a, b) => a - b);
    console.log(`Click to first frame: median ${sorted[2].toFixed(0)} ms (${times.map((t) => t.toFixed(0)).join(', ')} ms)`);
    const at60 = await pageFps(server, []);
    console.log(`Page, ${FROM}-${TO} s at ${at60.size.join(' x ')}, 60 Hz refresh: ${at60.fps.toFixed(2)} frames a second, ${at60.refreshMs.toFixed(1)} ms of the page's thread a frame`);
    const free = await pageFps(server, ['--disable-gpu-vsync', '--disable-frame-rate-limit']);
    console.log(`Page, ${FROM}-${TO} s at ${free.size.join(' x ')}, refresh unlimited: ${free.fps.toFixed(2)} frames a second, ${free.refreshMs.toFixed(1)} ms of the page's thread a frame`);
    const native = nativeFps();
    console.log(`Native window on llvmpipe, ${FROM}-${TO} s at 800 x 340: ${native.toFixed(2)} frames a second`);
    console.log(`Page against native: ${(at60.fps / native).toFixed(2)} at 60 Hz, ${(free.fps / native).toFixed(2)} unlimited`);
  } finally {
    server.close();
  }
}

main().catch((error) => fail(error.stack || error.message));
