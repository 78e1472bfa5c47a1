// The page as a desktop browser shows it, which lets a page play sound only after the viewer's
// first click or key (Chromium's default policy, named here as headless runs lack it): the start
// overlay waits for a click, which starts the demo with its music; N skips the script a second
// ahead of the music as in the window; F toggles full screen; a new window size letterboxes the
// canvas anew at the address's aspect, multisampled as it asks.
'use strict';

const { fail, serve, launch, open, waitForState, waitWithoutGesture } = require('./browser.js');

const FROM = 150;
const ASPECT = 2;

async function main() {
  const server = await serve();
  const { context, close } = await launch(['--autoplay-policy=document-user-activation-required']);
  try {
    const page = await open(context, `${server.url}?from=${FROM}&aspect=${ASPECT}&antialias=4`);
    const explain = async () => `status ${JSON.stringify(await page.evaluate(() => window.velmoPage))}; console:\n${page.log.join('\n')}`;
    const until = (predicate, arg, what) =>
      page.waitForFunction(predicate, arg, { timeout: 60000, polling: 100 }).catch(async () => fail(`${what}: ${await explain()}`));

    const waiting = await waitWithoutGesture(page,
      "window.velmoPage && window.velmoPage.state !== 'loading' && !document.getElementById('start').hidden", 120000)
      .catch(async (error) => fail(`no start overlay (${error.message}): ${await explain()}`));
    if (waiting.state !== 'ready' || waiting.framesPresented !== 0) fail(`the demo did not wait for the click: ${await explain()}`);

    await page.click('#start');
    const started = await waitForState(page, ['playing', 'failed'], 30000);
    if (!started.withSound) fail(`the click did not start the sound: ${await explain()}`);
    await until(() => window.velmoPage.soundSeconds > 150.5, null, 'the music does not play');
    console.log('the start overlay waited for the click, which started the demo with sound');

    await page.keyboard.press('n');
    await until(() => window.velmoPage.scriptSeconds - window.velmoPage.soundSeconds > 0.8, null, 'N did not skip the script ahead');
    const ahead = await page.evaluate(() => window.velmoPage.scriptSeconds - window.velmoPage.soundSeconds);
    if (ahead > 1.25) fail(`N put the script ${ahead.toFixed(2)} s ahead of the music, not one second`);
    console.log(`N: the script runs ${ahead.toFixed(2)} s ahead of the music`);

    await page.keyboard.press('f');
    await until(() => document.fullscreenElement && document.fullscreenElement.id === 'stage', null, 'F did not go full screen');
    await page.keyboard.press('f');
    await until(() => !document.fullscreenElement, null, 'F did not leave full screen');
    console.log('F: full screen and back');

    // Headless, full screen keeps the window's size: a smaller window shows the letterboxing.
    await page.setViewportSize({ width: 600, height: 600 });
    const frames = await page.evaluate(() => window.velmoPage.framesPresented);
    await until(([aspect, n]) => {
      const c = document.getElementById('canvas');
      const box = c.getBoundingClientRect();
      return c.width === 600 && Math.abs(c.height - 600 / aspect) <= 1 && Math.abs(box.top - (600 - box.height) / 2) <= 1 &&
        window.velmoPage.framesPresented > n + 5;
    }, [ASPECT, frames], `the canvas was not letterboxed into a 600 x 600 window at aspect ${ASPECT}, or stopped`);
    console.log(`a 600 x 600 window: the canvas is 600 pixels wide at aspect ${ASPECT}, centred, and plays on (4x multisampled)`);
  } finally {
    await close();
    server.close();
  }
}

main().catch((error) => fail(error.stack || error.message));
