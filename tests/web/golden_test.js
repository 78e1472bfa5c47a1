// The golden frames drawn by the page (?frame=N&seed=7, WebGL 2 through the GL layer) in the
// engine named by the first argument, against the native references in tests/golden/, which
// whole --writeimages runs drew with Mesa's OpenGL. Chromium draws them all; Firefox and WebKit,
// slower to start and to step, a spread of them. Each must reach MIN_PSNR; every frame's figure
// is printed. A frame that falls short is written as rendered | reference | difference x8 to
// build-web/golden-failures/ENGINE/NAME.png.
//
// GOLDEN_WEB_OUT=DIR also keeps every rendered frame as DIR/NAME.png.
'use strict';

const fs = require('fs');
const path = require('path');
const { PNG } = require('pngjs');
const { ROOT, fail, problem, report, engineArgument, requireEngine, serve, withBrowser, open, psnr } = require('./browser.js');

const SEED = 7;
const MIN_PSNR = 30; // dB
const DIFFERENCE_GAIN = 8;
const GOLDEN = path.join(ROOT, 'tests/golden');
// tests/gl/golden_test.cpp's frames; the loading bar at 50 % is a capture's velmo13.tga, the
// page's frame -11.
const FRAMES = [100, 375, 450, 550, 720, 775, 875, 1100, 1700, 1900, 2100, 2350, 2550, 2700, 2900, 3075, 3200,
  3375, 3500, 3675, 4150];
// From the opening to the closing flight, the lowest-scoring frame (1900) among them.
const SPREAD = [100, 875, 1900, 2900, 4150];
const ENGINE = engineArgument();
const FAILURES = path.join(ROOT, 'build-web/golden-failures', ENGINE);
const PICTURES = [{ frame: -11, name: 'loading' },
  ...(ENGINE === 'chromium' ? FRAMES : SPREAD).map((n) => ({ frame: n, name: `frame${String(n).padStart(4, '0')}` }))];

function writeSheet(file, rendered, reference, width, height) {
  const sheet = new PNG({ width: 3 * width, height });
  for (let y = 0; y < height; ++y)
    for (let x = 0; x < width; ++x)
      for (let c = 0; c < 4; ++c) {
        const from = (y * width + x) * 4 + c;
        const a = rendered.data[from];
        const b = reference.data[from];
        const row = y * 3 * width * 4;
        sheet.data[row + x * 4 + c] = a;
        sheet.data[row + (width + x) * 4 + c] = b;
        sheet.data[row + (2 * width + x) * 4 + c] = c === 3 ? 255 : Math.min(255, Math.abs(a - b) * DIFFERENCE_GAIN);
      }
  fs.mkdirSync(path.dirname(file), { recursive: true });
  fs.writeFileSync(file, PNG.sync.write(sheet));
}

async function main() {
  requireEngine(ENGINE);
  const server = await serve();
  const shortfalls = [];
  try {
    await withBrowser(ENGINE, {}, async (browser) => {
      console.log(browser.version);
      for (const { frame, name } of PICTURES) {
        const reference = PNG.sync.read(fs.readFileSync(path.join(GOLDEN, `${name}.png`)));
        const page = await open(browser, `${server.url}?frame=${frame}&seed=${SEED}`);
        await page.waitFor((t) => document.title === t, `frame ${frame} ready`, 180000, `${name}: the page did not say "frame ${frame} ready"`);
        const shot = PNG.sync.read(await page.screenshot({ x: 0, y: 0, width: reference.width, height: reference.height }));
        if (process.env.GOLDEN_WEB_OUT) {
          fs.mkdirSync(process.env.GOLDEN_WEB_OUT, { recursive: true });
          fs.writeFileSync(path.join(process.env.GOLDEN_WEB_OUT, `${name}.png`), PNG.sync.write(shot));
        }
        const db = psnr(shot, reference);
        console.log(`${name} (page frame ${frame}): PSNR ${db.toFixed(1)} dB`);
        if (db < MIN_PSNR) {
          const sheet = path.join(FAILURES, `${name}.png`);
          writeSheet(sheet, shot, reference, reference.width, reference.height);
          shortfalls.push(`${name}: PSNR ${db.toFixed(1)} dB < ${MIN_PSNR} dB; rendered | reference | difference x${DIFFERENCE_GAIN}: ${sheet}`);
        }
      }
      // w=W: the picture at W pixels wide, the window's height for it, at the page's corner.
      const page = await open(browser, `${server.url}?frame=-24&w=400`);
      await page.waitFor(() => document.title === 'frame -24 ready', null, 60000, 'the page did not say "frame -24 ready"');
      const box = await page.evaluate(() => {
        const c = document.getElementById('canvas');
        const r = c.getBoundingClientRect();
        return [c.width, c.height, r.left, r.top, r.width, r.height];
      });
      if (box.join() !== [400, 170, 0, 0, 400, 170].join()) throw problem(`?frame=-24&w=400 gives a canvas ${box.join(', ')}, not 400 x 170 at 0, 0`);
    });
  } finally {
    server.close();
  }
  if (shortfalls.length) fail(`frames below ${MIN_PSNR} dB:\n${shortfalls.join('\n')}`);
}

main().catch(report);
