// The last four seconds (?from=164) with sound allowed by Chromium's autoplay switch: the page
// starts by itself, the script's clock follows what Web Audio plays, the page reaches its end
// screen by itself once the music has played to 168 s, and "Play again" plays once more.
'use strict';

const { fail, serve, launch, open, waitForState } = require('./browser.js');

const FROM = 164;
const END = 168;
// The script reads the music's position every 100 ms of demo time, and the page reads the
// script once per refresh.
const MAX_SCRIPT_LAG = 0.2; // s

async function main() {
  const server = await serve();
  const { context, close } = await launch(['--autoplay-policy=no-user-gesture-required']);
  try {
    const page = await open(context, `${server.url}?from=${FROM}`);
    const explain = async () => `status ${JSON.stringify(await page.evaluate(() => window.velmoPage))}; console:\n${page.log.join('\n')}`;

    const playing = await waitForState(page, ['playing', 'failed'], 120000);
    if (playing.state !== 'playing') fail(`the page did not start playing: ${await explain()}`);
    if (!playing.withSound) fail(`the page plays without sound although Chromium allows it: ${await explain()}`);

    // While it plays: every script reading within MAX_SCRIPT_LAG of the music heard then.
    let worst = 0;
    let samples = 0;
    let last = null;
    for (;;) {
      const s = await page.evaluate(() => ({ ...window.velmoPage }));
      if (s.state !== 'playing') {
        last = s;
        break;
      }
      if (s.soundSeconds > FROM + 0.3) {
        worst = Math.max(worst, Math.abs(s.scriptSeconds - s.soundSeconds));
        if (s.scriptSeconds < FROM) fail(`the script's clock reads ${s.scriptSeconds} s, before the stretch's start ${FROM} s`);
        ++samples;
      }
      await page.waitForFunction((n) => window.velmoPage.framesPresented > n || window.velmoPage.state !== 'playing',
        s.framesPresented, { timeout: 30000, polling: 'raf' });
    }
    if (last.state !== 'ended') fail(`the page did not reach its end: ${await explain()}`);
    if (samples < 10) fail(`only ${samples} readings of the clocks while the page played`);
    if (worst > MAX_SCRIPT_LAG) fail(`the script's clock was ${worst.toFixed(3)} s away from the music heard (at most ${MAX_SCRIPT_LAG} s)`);
    if (last.soundSeconds < END - 0.1) fail(`the page ended with the music at ${last.soundSeconds.toFixed(2)} s, before ${END} s`);
    if (!(await page.isVisible('#end')) || !(await page.isVisible('#again')))
      fail(`the end screen with its "Play again" button is not shown: ${await explain()}`);
    console.log(`played ${FROM} to ${END} s with sound, ${samples} readings, the script at most ` +
      `${(worst * 1000).toFixed(0)} ms from the music; the end screen shows`);

    await page.click('#again');
    await page.waitForFunction(() => window.velmoPage.state === 'playing' && window.velmoPage.framesPresented > 5, null,
      { timeout: 120000, polling: 100 }).catch(async () => fail(`"Play again" did not play again: ${await explain()}`));
    if (await page.isVisible('#end')) fail('the end screen stays over the new play');
    console.log('"Play again" plays again');
  } finally {
    await close();
    server.close();
  }
}

main().catch((error) => fail(error.stack || error.message));
