// The last four seconds (?from=164) with sound allowed, in the engine named by the first argument:
// the page starts by itself, the script's clock follows what Web Audio plays, the page reaches its
// end screen by itself once the music has played to 168 s, and "Play again" plays once more;
// in Firefox it never asks the audio output where it stands, which froze the page there;
// meanwhile the snapshots that seeks start from are made through to the demo's end. The address
// at the end opens on the last moment.
'use strict';

const { engineArgument, requireEngine, problem, report, serve, withBrowser, open } = require('./browser.js');

const ENGINE = engineArgument();
const FROM = 164;
const END = 168;
// The script reads the music's position every 100 ms of demo time, and the page reads the
// script once per refresh.
const MAX_SCRIPT_LAG = 0.2; // s

async function main() {
  requireEngine(ENGINE);
  const server = await serve();
  try {
    await withBrowser(ENGINE, { sound: 'allowed' }, async (browser) => {
      console.log(browser.version);
      const page = await open(browser, `${server.url}?from=${FROM}`);
      const playing = await page.waitForState(['playing', 'failed'], 120000);
      if (playing.state !== 'playing') throw problem(`the page did not start playing: ${await page.explain()}`);
      if (!playing.withSound) throw problem(`the page plays without sound although the browser allows it: ${await page.explain()}`);

      // Firefox asks its audio output for the latency behind these two, and that froze its page
      // now and then (README, Firefox): there the page never asks; elsewhere it goes by them.
      await page.evaluate(() => {
        const asks = (window.outputAsks = { stamps: 0, latencies: 0 });
        const proto = AudioContext.prototype;
        const stamp = proto.getOutputTimestamp;
        if (stamp) proto.getOutputTimestamp = function () {
          ++asks.stamps;
          return stamp.call(this);
        };
        const latency = Object.getOwnPropertyDescriptor(proto, 'outputLatency');
        if (latency) Object.defineProperty(proto, 'outputLatency', { ...latency, get() {
          ++asks.latencies;
          return latency.get.call(this);
        } });
      });

      // While it plays, at every refresh: each script reading within MAX_SCRIPT_LAG of the music
      // heard then. A page whose refreshes stop is found by the timer.
      const timeout = (END - FROM + 60) * 1000;
      const run = await page.evaluate(({ from, timeout }) => new Promise((resolve) => {
        let worst = 0;
        let samples = 0;
        let earliest = Infinity;
        setTimeout(() => resolve({ worst, samples, earliest, last: { ...window.velmoPage } }), timeout);
        const step = () => {
          const s = window.velmoPage;
          if (s.state !== 'playing') return resolve({ worst, samples, earliest, last: { ...s } });
          if (s.soundSeconds > from + 0.3) {
            worst = Math.max(worst, Math.abs(s.scriptSeconds - s.soundSeconds));
            earliest = Math.min(earliest, s.scriptSeconds);
            ++samples;
          }
          requestAnimationFrame(step);
        };
        step();
      }), { from: FROM, timeout }, timeout + 30000);
      const last = run.last;
      if (last.state !== 'ended') throw problem(`the page did not reach its end: ${await page.explain()}`);
      if (run.samples < 10) throw problem(`only ${run.samples} readings of the clocks while the page played`);
      if (run.earliest < FROM) throw problem(`the script's clock read ${run.earliest} s, before the stretch's start ${FROM} s`);
      if (run.worst > MAX_SCRIPT_LAG)
        throw problem(`the script's clock was ${run.worst.toFixed(3)} s away from the music heard (at most ${MAX_SCRIPT_LAG} s)`);
      const asks = await page.evaluate(() => window.outputAsks);
      if (ENGINE === 'firefox' ? asks.stamps + asks.latencies > 0 : asks.stamps + asks.latencies === 0)
        throw problem(`while it played the page asked the output for its timestamp ${asks.stamps} times and its latency ` +
          `${asks.latencies} times (${ENGINE === 'firefox' ? 'never, in Firefox' : 'at least once'})`);
      console.log(`while it played the page asked the output for its timestamp ${asks.stamps} times, its latency ${asks.latencies} times`);
      if (last.soundSeconds < END - 0.1) throw problem(`the page ended with the music at ${last.soundSeconds.toFixed(2)} s, before ${END} s`);
      if (!(await page.isVisible('#end')) || !(await page.isVisible('#again')))
        throw problem(`the end screen with its "Play again" button is not shown: ${await page.explain()}`);
      console.log(`played ${FROM} to ${END} s with sound, ${run.samples} readings, the script at most ` +
        `${(run.worst * 1000).toFixed(0)} ms from the music; the end screen shows`);
      const endAddress = await page.evaluate(() => location.href);

      await page.click('#again');
      await page.waitFor(() => window.velmoPage.state === 'playing' && window.velmoPage.framesPresented > 5, null, 120000,
        '"Play again" did not play again');
      if (await page.isVisible('#end')) throw problem('the end screen stays over the new play');
      console.log('"Play again" plays again');

      // Seeks start from the scout's snapshots, made in the time the page spares, whatever the
      // engine offers of it (Safari has no idle callbacks).
      await page.waitFor(() => window.velmoPage.snapshotFrames >= 4000, null, 180000,
        'the snapshots for seeking did not reach 160 s');
      console.log('the snapshots for seeking reach 160 s');

      const reopened = await open(browser, endAddress);
      const atEnd = await reopened.waitForState(['playing', 'ended', 'failed'], 120000);
      if (atEnd.state === 'failed') throw problem(`the address at the end, ${endAddress}, opens on "${atEnd.message}"`);
      console.log(`the address at the end, ${endAddress}, opens on the last moment`);
    });
  } finally {
    server.close();
  }
}

main().catch(report);
