// The page as a desktop browser shows it, in the engine named by the first argument, which lets
// a page play sound only after the viewer's first click or key (each engine's desktop default,
// named here): the start overlay waits for a click, which starts the demo with its music; N skips
// the script a second ahead of the music as in the window; F toggles full screen; a new window
// size letterboxes the canvas anew at the address's aspect, multisampled as it asks.
'use strict';

const { engineArgument, requireEngine, problem, report, serve, withBrowser, open } = require('./browser.js');

const ENGINE = engineArgument();
const FROM = 150;
const ASPECT = 2;

async function main() {
  requireEngine(ENGINE);
  const server = await serve();
  try {
    await withBrowser(ENGINE, { sound: 'gesture' }, async (browser) => {
      console.log(browser.version);
      const page = await open(browser, `${server.url}?from=${FROM}&aspect=${ASPECT}&antialias=4`);
      const waiting = await page.waitFor(() => window.velmoPage && window.velmoPage.state !== 'loading' &&
        !document.getElementById('start').hidden && window.velmoPage, null, 120000, 'no start overlay');
      if (waiting.state !== 'ready' || waiting.framesPresented !== 0) throw problem(`the demo did not wait for the click: ${await page.explain()}`);

      await page.click('#start');
      const started = await page.waitForState(['playing', 'failed'], 30000);
      if (!started.withSound) throw problem(`the click did not start the sound: ${await page.explain()}`);
      await page.waitFor(() => window.velmoPage.soundSeconds > 150.5, null, 60000, 'the music does not play');
      console.log('the start overlay waited for the click, which started the demo with sound');

      await page.press('n');
      const ahead = await page.waitFor(() => {
        const s = window.velmoPage;
        return s.scriptSeconds - s.soundSeconds > 0.8 && s.scriptSeconds - s.soundSeconds;
      }, null, 60000, 'N did not skip the script ahead');
      if (ahead > 1.25) throw problem(`N put the script ${ahead.toFixed(2)} s ahead of the music, not one second`);
      console.log(`N: the script runs ${ahead.toFixed(2)} s ahead of the music`);

      await page.press('f');
      await page.waitFor(() => document.fullscreenElement && document.fullscreenElement.id === 'stage', null, 60000, 'F did not go full screen');
      await page.press('f');
      await page.waitFor(() => !document.fullscreenElement, null, 60000, 'F did not leave full screen');
      console.log('F: full screen and back');

      await page.setViewport(600, 600);
      const frames = (await page.status()).framesPresented;
      await page.waitFor(([aspect, n]) => {
        const c = document.getElementById('canvas');
        const box = c.getBoundingClientRect();
        return c.width === 600 && Math.abs(c.height - 600 / aspect) <= 1 && Math.abs(box.top - (600 - box.height) / 2) <= 1 &&
          window.velmoPage.framesPresented > n + 5;
      }, [ASPECT, frames], 60000, `the canvas was not letterboxed into a 600 x 600 window at aspect ${ASPECT}, or stopped`);
      console.log(`a 600 x 600 window: the canvas is 600 pixels wide at aspect ${ASPECT}, centred, and plays on (4x multisampled)`);
    });
  } finally {
    server.close();
  }
}

main().catch(report);
