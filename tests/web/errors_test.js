// What the page says when something is wrong, in the engine named by the first argument: a bad
// parameter, more samples than the browser offers, and a browser without WebGL 2 stop it
// with a message naming the cause; pictures or music that cannot be made (their WebAssembly or
// worker missing, or no WebAssembly at all) are named while the demo plays on (silently without
// its music), as the window goes on without a picture or its music.
'use strict';

const { engineArgument, requireEngine, problem, report, withServer, withBrowser, open } = require('./browser.js');

const ENGINE = engineArgument();

async function expectMessage(browser, url, parts) {
  const page = await open(browser, url);
  const status = await page.waitForState(['failed', 'ready', 'playing'], 60000);
  const shown = (await page.isVisible('#message')) ? await page.text('#message') : '';
  if (status.state !== 'failed' || !parts.every((p) => shown.includes(p)))
    throw problem(`${url}: expected a message with ${JSON.stringify(parts)}, the page is ${status.state} and shows ` +
      `"${shown}"; ${await page.explain()}`);
  console.log(`${url.replace(/^http:\/\/[^/]*\//, '')}: "${shown}"`);
}

// The page plays on and says, over the picture, what it goes without.
async function expectNotice(browser, url, parts, withSound) {
  const page = await open(browser, url);
  const status = await page.waitForState(['failed', 'playing'], 120000);
  const shown = (await page.isVisible('#notice')) ? await page.text('#notice') : '';
  if (status.state !== 'playing' || !parts.every((p) => shown.includes(p)) || status.withSound !== withSound)
    throw problem(`${url}: expected to play ${withSound ? 'with' : 'without'} sound saying ${JSON.stringify(parts)}; the page ` +
      `is ${status.state} (sound: ${status.withSound}) and says "${shown}" ${status.message}; ${await page.explain()}`);
  console.log(`plays on, ${withSound ? 'with' : 'without'} sound: "${shown}"`);
}

async function main() {
  requireEngine(ENGINE);
  await withServer({}, (url) =>
    withBrowser(ENGINE, {}, async (browser) => {
      console.log(browser.version);
      await expectMessage(browser, `${url}?seed=abc`, ['seed', '"abc"']);
      await expectMessage(browser, `${url}?from=170`, ['from=170', 'not within the demo']);
      // A NUL in the value does not cut the message short.
      await expectMessage(browser, `${url}?seed=%00abc`, ['Bad value for seed: "\\x00abc" is not']);
      // One more than the engine's most samples, where 8 is more: SwiftShader and llvmpipe offer 4.
      const page = await open(browser, `${url}?frame=-24`);
      const most = await page.evaluate(() => document.createElement('canvas').getContext('webgl2').getParameter(WebGL2RenderingContext.MAX_SAMPLES));
      if (most < 8) await expectMessage(browser, `${url}?frame=100&antialias=8`, ['antialias=8', `${most} samples per pixel at most`]);
      else console.log(`antialias=8 not refused: this ${browser.version} multisamples ${most} times`);
    }));

  // WebKitGTK can turn WebGL off only as a whole.
  await withServer({}, (url) =>
    withBrowser(ENGINE, { webgl2: false }, (browser) => expectMessage(browser, `${url}?frame=100`, ['no WebGL 2'])));

  await withServer({ missing: ['pictures.wasm'] }, (url) =>
    withBrowser(ENGINE, { sound: 'allowed' }, (browser) =>
      expectNotice(browser, `${url}?from=160`, ['pictures cannot be made', 'pictures.wasm', '404', 'goes on without them'], true)));

  await withServer({ missing: ['music.js'] }, (url) =>
    withBrowser(ENGINE, { sound: 'allowed' }, (browser) => expectNotice(browser, `${url}?from=160`, ['music cannot be made', 'music.js', 'plays silently'], false)));

  await withServer({ replace: { 'music.wasm': Buffer.alloc(4096, 0x5a) } }, (url) =>
    withBrowser(ENGINE, { sound: 'allowed' }, (browser) => expectNotice(browser, `${url}?from=160`, ['music cannot be made', 'music.wasm', 'plays silently'], false)));
}

main().catch(report);
