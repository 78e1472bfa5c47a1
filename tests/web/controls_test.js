// The page's controls as viewers use them, in the engine named by the first argument: Space
// pauses on the seek bar too; paused, the address names the frame shown; clicked, the controls
// fade 2 s after the last input all the same, and come back on a key with the focus shown; a
// click on a mark seeks to its second, and a click on the bar under it to that second; a seek to
// the very end is the end, and the end screen leaves the bar usable.
'use strict';

const { PNG } = require('pngjs');
const { engineArgument, requireEngine, problem, report, withServer, withBrowser, open, psnr } = require('./browser.js');

const ENGINE = engineArgument();
const FROM = 104;
const PAUSE_AT = 106; // a stretch whose motion tells one frame from the next

const box = (page, selector) => page.evaluate((s) => {
  const r = document.querySelector(s).getBoundingClientRect();
  return { x: r.x, y: r.y, width: r.width, height: r.height, cx: r.x + r.width / 2, cy: r.y + r.height / 2 };
}, selector);

// Seeks as a drag on the bar ends, and waits for the frame.
async function seekTo(page, seconds) {
  await page.evaluate((s) => {
    const slider = document.getElementById('seek');
    slider.value = String(s);
    slider.dispatchEvent(new Event('input'));
  }, seconds);
  await page.waitFor((s) => !window.velmoPage.seeking && Math.abs(window.velmoPage.seconds - s) < 1e-6, seconds, 60000,
    `no seek to ${seconds} s`);
}

async function main() {
  requireEngine(ENGINE);
  await withServer({}, (url) => withBrowser(ENGINE, { sound: 'allowed' }, async (browser) => {
    console.log(browser.version);
    const page = await open(browser, `${url}?seed=7&from=${FROM}`);
    const playing = await page.waitForState(['playing', 'failed'], 120000);
    if (playing.state !== 'playing') throw problem(`the page did not start playing: ${await page.explain()}`);
    const clickOn = async (selector) => {
      const { cx, cy } = await box(page, selector);
      await page.clickAt(cx, cy);
    };
    const pressUntil = async (key, state) => {
      await page.press(key);
      await page.waitFor((s) => window.velmoPage.state === s, state, 30000, `${key} did not make the page ${state}`);
    };

    // Space on the seek bar pauses, as in video players; paused, the address names the frame shown.
    await page.waitFor((t) => window.velmoPage.soundSeconds >= t, PAUSE_AT, 30000, `the music did not reach ${PAUSE_AT} s`);
    await page.evaluate(() => document.getElementById('seek').focus());
    await pressUntil(' ', 'paused');
    const named = Number(new URL(await page.evaluate(() => location.href)).searchParams.get('from'));
    const clip = await page.evaluate(() => {
      for (const id of ['controls', 'fullscreen']) document.getElementById(id).style.visibility = 'hidden';
      const r = document.getElementById('canvas').getBoundingClientRect();
      return { x: Math.ceil(r.x), y: Math.ceil(r.y), width: Math.floor(r.width) - 2, height: Math.floor(r.height) - 2 };
    });
    const shown = PNG.sync.read(await page.screenshot(clip));
    const likeness = {};
    for (const frames of [-3, 3, 0]) {
      await seekTo(page, Number((named + frames * 0.04).toFixed(2)));
      likeness[frames] = psnr(shown, PNG.sync.read(await page.screenshot(clip)));
    }
    await page.evaluate(() => ['controls', 'fullscreen'].forEach((id) => (document.getElementById(id).style.visibility = '')));
    const dB = (frames) => `${likeness[frames].toFixed(1)} dB`;
    if (!(likeness[0] > likeness[-3] && likeness[0] > likeness[3]))
      throw problem(`paused, the address names ${named} s, yet the picture is more like the frame 3 before (${dB(-3)}) or ` +
        `after (${dB(3)}) than that one (${dB(0)})`);
    console.log(`Space on the seek bar paused; the address names ${named} s, the frame shown (${dB(0)}; 3 frames ` +
      `before ${dB(-3)}, after ${dB(3)})`);
    await pressUntil(' ', 'playing');

    // The clicked button keeps the focus; the controls and the pointer go all the same.
    await clickOn('#play');
    await page.waitFor(() => window.velmoPage.state === 'paused', null, 30000, 'a click on the button did not pause');
    await clickOn('#play');
    const played = await page.waitFor(() => window.velmoPage.state === 'playing' && performance.now(), null, 30000,
      'a click on the button did not play');
    const faded = await page.waitFor(() => getComputedStyle(document.getElementById('controls')).opacity === '0' &&
      getComputedStyle(document.getElementById('stage')).cursor === 'none' && performance.now(), null, 10000,
    'the controls and the pointer did not go after a click on the play button');
    await page.press('Tab');
    const focused = await page.waitFor(() => {
      const controls = document.getElementById('controls');
      const focus = document.activeElement;
      return getComputedStyle(controls).opacity === '1' && controls.contains(focus) && focus.matches(':focus-visible') &&
        getComputedStyle(focus).outlineStyle !== 'none' && focus.id;
    }, null, 10000, 'Tab did not bring the controls back with the focus shown');
    console.log(`clicked, the controls went ${((faded - played) / 1000).toFixed(1)} s after playing; Tab brought them back, #${focused} outlined`);
    await clickOn('#play');
    await page.waitFor(() => window.velmoPage.state === 'paused', null, 30000, 'a click on the button did not pause');

    // The first and last marks: a click on one seeks to its second, one on the bar under it near it.
    const marks = await page.evaluate(() => [...document.querySelectorAll('#marks span')].map((mark) => {
      const r = mark.getBoundingClientRect();
      return { seconds: parseFloat(mark.title), x: r.x + r.width / 2, y: r.y + r.height / 2 };
    }));
    const bar = await box(page, '#seek');
    const pixel = 168 / bar.width; // s
    for (const mark of [marks[0], marks[marks.length - 1]]) {
      const before = (await page.status()).seconds;
      await page.clickAt(mark.x, bar.cy);
      const under = await page.waitFor((s) => !window.velmoPage.seeking && window.velmoPage.seconds !== s &&
        window.velmoPage.seconds, before, 60000, 'a click on the bar did not seek');
      if (Math.abs(under - mark.seconds) > 2 * pixel)
        throw problem(`a click on the bar under the mark of ${mark.seconds} s seeks to ${under} s`);
      await page.clickAt(mark.x, mark.y);
      await page.waitFor((s) => !window.velmoPage.seeking && window.velmoPage.seconds === s, mark.seconds, 60000,
        `a click on the mark of ${mark.seconds} s did not seek there`);
      console.log(`the mark of ${mark.seconds} s: a click on it seeks there, one on the bar under it to ${under} s`);
    }

    // Playing, End on the seek bar: the end, its time and thumb, and an address in the demo.
    await page.evaluate(() => document.getElementById('seek').focus());
    await pressUntil(' ', 'playing');
    await page.press('End');
    const end = await page.waitFor(() => window.velmoPage.state === 'ended' && !window.velmoPage.seeking && {
      time: document.getElementById('time').textContent, thumb: document.getElementById('seek').value, href: location.href,
    }, null, 60000, 'End on the seek bar did not end the demo');
    const from = new URL(end.href).searchParams.get('from');
    if (end.time !== '2:48 / 2:48' || end.thumb !== '168' || from !== '167.96')
      throw problem(`at the end after End: "${end.time}", the thumb at ${end.thumb}, the address ${end.href}`);
    console.log(`End: "${end.time}", the thumb at the end, the address ${end.href}`);

    // The end screen leaves the bar to the mouse.
    await page.clickAt(bar.x + bar.width / 4, bar.cy);
    await page.waitFor(() => window.velmoPage.state === 'playing' && window.velmoPage.seconds < 84 &&
      document.getElementById('end').hidden, null, 60000, 'a click on the bar at the end screen did not seek');
    console.log('at the end screen a click on the bar plays from there');
  }));
}

main().catch(report);
