// Pause, seek and a link to the moment, through the page's controls in headless Chromium: a
// paused page holds its picture and its music still; a seek, forwards or backwards, draws the
// frame a whole run shows then (the golden frames, as ?frame=N draws them); a drag ends on its
// last position; the address of a paused page plays from that moment when opened.
'use strict';

const fs = require('fs');
const path = require('path');
const { PNG } = require('pngjs');
const { ROOT, fail, serve, launchPlaywright: launch, openPage: open, waitForState, psnr } = require('./browser.js');

const MIN_PSNR = 30; // dB, as the golden frames drawn with ?frame=N
const SEEKS = [1100, 4150, 100, 775]; // forwards, then backwards

async function main() {
  const server = await serve();
  const { context, close } = await launch(['--autoplay-policy=no-user-gesture-required']);
  await context.grantPermissions(['clipboard-read', 'clipboard-write']);
  try {
    const page = await open(context, `${server.url}?seed=7&from=20`);
    const explain = async () => `status ${JSON.stringify(await page.evaluate(() => window.velmoPage))}; console:\n${page.log.join('\n')}`;
    const until = (predicate, arg, what, timeout = 60000) =>
      page.waitForFunction(predicate, arg, { timeout, polling: 50 }).catch(async () => fail(`${what}: ${await explain()}`));
    // The letterbox of 800 x 340 pixels at the page's corner: the golden frames' size.
    await page.setViewportSize({ width: 800, height: 341 });
    await waitForState(page, ['playing', 'failed'], 120000);
    await until(() => window.velmoPage.framesPresented > 10, null, 'the page does not play');

    // Pause: the picture and the music's position stand still.
    await page.mouse.move(400, 170);
    await page.click('#play');
    await until(() => window.velmoPage.state === 'paused', null, 'the play button did not pause');
    const still = () => page.evaluate(() => ({ frames: window.velmoPage.framesPresented, music: page.sound.position(),
      canvas: document.getElementById('canvas').toDataURL().length }));
    const before = await still();
    const shotBefore = await page.locator('#canvas').screenshot();
    await page.evaluate(() => new Promise((resolve) => setTimeout(resolve, 2000)));
    const after = await still();
    const shotAfter = await page.locator('#canvas').screenshot();
    if (JSON.stringify(before) !== JSON.stringify(after) || !shotBefore.equals(shotAfter))
      fail(`a paused page moved in 2 s: ${JSON.stringify(before)} then ${JSON.stringify(after)}`);
    const link = await page.evaluate(() => location.href);
    const moment = Number(new URL(link).searchParams.get('from'));
    if (!(moment > 20 && moment < 30) || new URL(link).searchParams.get('seed') !== '7')
      fail(`the paused page's address is ${link}, not a link to its moment with its seed`);
    console.log(`paused 2 s: the picture, ${before.frames} frames and the music at ${before.music.toFixed(3)} s held still; address ${link}`);

    // Seeks through the slider, paused: each draws the frame a whole run has there.
    for (const frame of SEEKS) {
      await page.fill('#seek', String(frame * 0.04));
      await until((f) => !window.velmoPage.seeking && Math.abs(window.velmoPage.seconds - f * 0.04) < 1e-6, frame, `no seek to frame ${frame}`);
      await page.evaluate(() => ['controls', 'fullscreen'].forEach((id) => (document.getElementById(id).style.visibility = 'hidden')));
      const shot = PNG.sync.read(await page.screenshot({ clip: { x: 0, y: 0, width: 800, height: 340 } }));
      await page.evaluate(() => ['controls', 'fullscreen'].forEach((id) => (document.getElementById(id).style.visibility = '')));
      const name = `frame${String(frame).padStart(4, '0')}`;
      const db = psnr(shot, PNG.sync.read(fs.readFileSync(path.join(ROOT, 'tests/golden', `${name}.png`))));
      const ms = await page.evaluate(() => window.velmoPage.seekMs);
      if (db < MIN_PSNR) fail(`a seek to ${frame * 0.04} s draws ${name} at ${db.toFixed(1)} dB, below ${MIN_PSNR} dB`);
      console.log(`seek to ${(frame * 0.04).toFixed(2)} s (${name}): ${db.toFixed(1)} dB, ${ms.toFixed(0)} ms`);
    }

    // A drag of many steps: the last position wins.
    const bar = await page.locator('#seek').boundingBox();
    const y = bar.y + bar.height / 2;
    await page.mouse.move(bar.x + bar.width * 0.2, y);
    await page.mouse.down();
    for (let step = 1; step <= 40; ++step) await page.mouse.move(bar.x + bar.width * (0.2 + step * 0.015), y);
    await page.mouse.up();
    const dragged = await page.evaluate(() => Number(document.getElementById('seek').value));
    await until((s) => !window.velmoPage.seeking && Math.abs(window.velmoPage.seconds - s) < 0.04, dragged, 'the drag did not end where it was let go');
    console.log(`a drag of 40 steps ends at ${dragged.toFixed(2)} s, where it was let go`);

    // The address and the copy button give the moment; opened, it plays from there.
    await page.click('#link');
    const copied = await page.evaluate(() => navigator.clipboard.readText());
    const shown = await page.evaluate(() => location.href);
    const from = Number(new URL(copied).searchParams.get('from'));
    if (copied !== shown || Math.abs(from - Math.floor(dragged / 0.04 + 1e-6) * 0.04) > 1e-6)
      fail(`the copied link ${copied} is not the address ${shown} of the moment ${dragged} s`);
    const other = await context.newPage();
    await other.goto(copied);
    await other.waitForFunction(() => window.velmoPage && window.velmoPage.state === 'playing' && window.velmoPage.scriptSeconds > 0,
      null, { timeout: 120000, polling: 50 });
    const opened = await other.evaluate(() => window.velmoPage.scriptSeconds);
    if (opened < from || opened > from + 1) fail(`the link to ${from} s plays from ${opened} s`);
    console.log(`the copied link ${copied} plays from ${opened.toFixed(2)} s`);
  } finally {
    await close();
    server.close();
  }
}

main().catch((error) => fail(error.stack || error.message));
