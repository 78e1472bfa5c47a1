// The page audited by axe-core in every state a viewer meets, in headless Chromium: the start
// overlay with a notice, playing with its controls, paused, seeking, the end, a lost context and
// a message; and its layout never shifts while it loads, since the canvas has its place from the
// first layout.
'use strict';

const { fail, serve, launchPlaywright: launch, openPage: open, waitWithoutGesture } = require('./browser.js');

const AXE = require.resolve('axe-core/axe.min.js');

// Axe's violations in the page as it stands, one line each.
async function violations(page) {
  if (!(await page.evaluate(() => !!window.axe))) await page.addScriptTag({ path: AXE });
  return page.evaluate(async () => (await window.axe.run(document)).violations.map((v) =>
    `${v.id} (${v.impact}): ${v.help}: ${v.nodes.map((n) => n.target.join(' ')).join(', ')}`));
}

async function main() {
  const server = await serve();
  const { context, close } = await launch(['--autoplay-policy=document-user-activation-required']);
  await context.addInitScript(() => {
    window.layoutShift = 0;
    new PerformanceObserver((list) => list.getEntries().forEach((e) => (window.layoutShift += e.value)))
      .observe({ type: 'layout-shift', buffered: true });
  });
  const found = [];
  try {
    // A mistyped switch gives a notice.
    const page = await open(context, `${server.url}?seed=7&from=160&sed=3`);
    const explain = async () => `status ${JSON.stringify(await page.evaluate(() => window.velmoPage))}; console:\n${page.log.join('\n')}`;
    const until = (predicate, arg, what) =>
      page.waitForFunction(predicate, arg, { timeout: 60000, polling: 50 }).catch(async () => fail(`${what}: ${await explain()}`));
    const audit = async (state) => {
      const seen = await violations(page);
      found.push(...seen.map((line) => `${state}: ${line}`));
      console.log(`${state}: ${seen.length} violations`);
    };

    await waitWithoutGesture(page, "window.velmoPage && window.velmoPage.state === 'ready' && !document.getElementById('start').hidden", 120000)
      .catch(async (error) => fail(`no start overlay (${error.message}): ${await explain()}`));
    const shift = await page.evaluate(() => window.layoutShift);
    if (shift > 0) found.push(`loading: the layout shifted by ${shift.toFixed(3)}`);
    console.log(`loading: the layout shifted by ${shift}`);
    await audit('the start overlay with a notice');

    await page.click('#start');
    await until(() => window.velmoPage.state === 'playing', null, 'the click did not start the page');
    await page.mouse.move(500, 300);
    await until(() => getComputedStyle(document.getElementById('controls')).opacity === '1', null, 'no controls');
    await audit('playing, with the controls');

    // As a viewer clicks, the pointer's move bringing the controls back however long axe took.
    const play = await page.locator('#play').boundingBox();
    await page.mouse.click(play.x + play.width / 2, play.y + play.height / 2);
    await until(() => window.velmoPage.state === 'paused', null, 'the button did not pause');
    await audit('paused');

    // A seek held on its way, for as long as axe takes.
    await page.evaluate(() => {
      window.fastForward = page.velmo._velmo_fast_forward;
      page.velmo._velmo_fast_forward = () => 1;
    });
    await page.fill('#seek', '100');
    await until(() => window.velmoPage.seeking && !document.getElementById('seeking').hidden, null, 'no seek under way');
    await audit('seeking');
    await page.evaluate(() => (page.velmo._velmo_fast_forward = window.fastForward));
    await until(() => !window.velmoPage.seeking, null, 'the seek did not end');

    await page.focus('#seek');
    await page.keyboard.press('End');
    await until(() => window.velmoPage.state === 'ended' && !document.getElementById('end').hidden, null, 'End did not end');
    await audit('the end');

    await page.evaluate(() => document.getElementById('canvas').getContext('webgl2').getExtension('WEBGL_lose_context').loseContext());
    await until(() => !document.getElementById('lost').hidden, null, 'the lost context is not said');
    await audit('a lost context');

    await page.goto(`${server.url}?seed=abc`);
    await until(() => window.velmoPage && window.velmoPage.state === 'failed', null, 'a bad seed did not stop the page');
    await audit('a message');
  } finally {
    await close();
    server.close();
  }
  if (found.length) fail(`axe-core ${require('axe-core/package.json').version}:\n${found.join('\n')}`);
  console.log(`axe-core ${require('axe-core/package.json').version}: no violations in any state; no layout shift`);
}

main().catch((error) => fail(error.stack || error.message));
