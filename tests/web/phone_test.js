// The page on a phone, in Chromium's mobile emulation (touch, a 390 x 844 screen at device scale
// 3): a tap starts it with sound, the full-screen button works by touch, and the picture is
// letterboxed at the screen's own pixels in portrait and in landscape, as the window letterboxes.
'use strict';

const { fail, serve, launchPlaywright: launch, openPage: open, waitWithoutGesture } = require('./browser.js');

const PHONE = { viewport: { width: 390, height: 844 }, deviceScaleFactor: 3, isMobile: true, hasTouch: true };

async function main() {
  const server = await serve();
  const { context, close } = await launch(['--autoplay-policy=document-user-activation-required'], PHONE);
  try {
    const page = await open(context, `${server.url}?seed=7&from=100`);
    const explain = async () => `status ${JSON.stringify(await page.evaluate(() => window.velmoPage))}; console:\n${page.log.join('\n')}`;
    const until = (predicate, arg, what) =>
      page.waitForFunction(predicate, arg, { timeout: 60000, polling: 100 }).catch(async () => fail(`${what}: ${await explain()}`));

    await waitWithoutGesture(page, "window.velmoPage && window.velmoPage.state === 'ready' && !document.getElementById('start').hidden", 120000)
      .catch(async (error) => fail(`no start overlay (${error.message}): ${await explain()}`));
    await page.tap('#start');
    await until(() => window.velmoPage.state === 'playing' && window.velmoPage.withSound && window.velmoPage.framesPresented > 5, null,
      'a tap did not start the demo with sound');
    console.log('a tap starts the demo with sound');

    // Letterboxed on whole device pixels: the canvas has the pixels it covers on the screen.
    for (const [width, height] of [[390, 844], [844, 390]]) {
      await page.setViewportSize({ width, height });
      const expected = (() => {
        const w = Math.min(width, height * 2.35);
        return [Math.round(w * 3), Math.round((w / 2.35) * 3)];
      })();
      await until(([w, h, n]) => {
        const c = document.getElementById('canvas');
        const box = c.getBoundingClientRect();
        return c.width === w && c.height === h && box.width * 3 === w && box.height * 3 === h &&
          Math.abs(box.top + box.height / 2 - innerHeight / 2) <= 1 && window.velmoPage.framesPresented > n + 5;
      }, [...expected, await page.evaluate(() => window.velmoPage.framesPresented)],
      `the picture is not letterboxed at ${expected.join(' x ')} pixels on a ${width} x ${height} screen, or stopped`);
      console.log(`${width > height ? 'landscape' : 'portrait'} ${width} x ${height}: the picture is ${expected.join(' x ')} pixels, centred, and plays`);
    }

    await page.tap('#fullscreen');
    await until(() => document.fullscreenElement && document.fullscreenElement.id === 'stage', null, 'a tap on the button did not go full screen');
    await page.tap('#fullscreen');
    await until(() => !document.fullscreenElement, null, 'a second tap did not leave full screen');
    console.log('the full-screen button works by touch, both ways');
  } finally {
    await close();
    server.close();
  }
}

main().catch((error) => fail(error.stack || error.message));
