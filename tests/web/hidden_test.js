// A tab put behind another while the demo plays, in Firefox ESR (headless Chromium and WebKit's
// MiniBrowser keep every page visible): the demo pauses, music and clock together, and goes on
// from the same moment when the tab is in front again.
'use strict';

const { problem, report, serve, withBrowser, open } = require('./browser.js');

const HIDDEN_MS = 2600; // over the events of 26 s and 27 s, had the music played on

async function main() {
  const server = await serve();
  try {
    await withBrowser('firefox', { sound: 'allowed' }, async (browser) => {
      console.log(browser.version);
      const page = await open(browser, `${server.url}?seed=7&from=25`);
      const playing = await page.waitForState(['playing', 'failed'], 120000);
      if (!playing.withSound) throw problem(`the page plays without sound: ${await page.explain()}`);
      await page.waitFor(() => window.velmoPage.soundSeconds > 25.3, null, 30000, 'the music does not play');

      await page.hide();
      const held = await page.waitFor(() => document.hidden && window.velmoPage.state === 'paused' &&
        { music: page.sound.position(), frames: window.velmoPage.framesPresented },
      null, 30000, 'the page did not pause when its tab went behind another');
      const after = await page.waitFor((ms) => new Promise((resolve) => setTimeout(() => resolve({ music: page.sound.position(),
        frames: window.velmoPage.framesPresented }), ms)), HIDDEN_MS, HIDDEN_MS + 30000);
      if (JSON.stringify(after) !== JSON.stringify(held))
        throw problem(`hidden for ${HIDDEN_MS} ms the page moved on: ${JSON.stringify(held)}, then ${JSON.stringify(after)}`);
      console.log(`hidden ${HIDDEN_MS} ms: the music held at ${held.music.toFixed(3)} s, and the frames`);

      await page.show();
      const back = await page.waitFor((n) => !document.hidden && window.velmoPage.state === 'playing' &&
        window.velmoPage.framesPresented > n + 3 && { music: window.velmoPage.soundSeconds, script: window.velmoPage.scriptSeconds },
      held.frames, 30000, 'the page did not play again in front');
      if (back.music < held.music || back.music > held.music + 1.5 || Math.abs(back.script - back.music) > 0.2)
        throw problem(`in front again the music is at ${back.music} s and the script at ${back.script} s, ` +
          `not going on from ${held.music.toFixed(3)} s`);
      console.log(`in front again: the music and the script go on from there (${back.music.toFixed(2)} s, ${back.script.toFixed(2)} s)`);
    });
  } finally {
    server.close();
  }
}

main().catch(report);
