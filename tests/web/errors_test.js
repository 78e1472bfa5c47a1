// What the page says when something is wrong: a bad or unknown parameter and a browser without
// WebGL 2 stop it with a message naming the cause; a picture or the music that cannot be loaded,
// and music the browser cannot decode, are named while the demo plays on (silently without its
// music), as the window goes on without them.
'use strict';

const { fail, serve, launch, open, waitForState } = require('./browser.js');

const AUTOPLAY = '--autoplay-policy=no-user-gesture-required';

async function expectMessage(context, url, parts) {
  const page = await open(context, url);
  const status = await waitForState(page, ['failed', 'ready', 'playing'], 60000);
  const shown = (await page.isVisible('#message')) ? await page.textContent('#message') : '';
  if (status.state !== 'failed' || !parts.every((p) => shown.includes(p)))
    fail(`${url}: expected a message with ${JSON.stringify(parts)}, the page is ${status.state} and shows ` +
      `"${shown}"; console:\n${page.log.join('\n')}`);
  console.log(`${url.replace(/^http:\/\/[^/]*\//, '')}: "${shown}"`);
}

// The page plays on and says, at the bottom, what it goes without.
async function expectNotice(context, url, parts, withSound) {
  const page = await open(context, url);
  const status = await waitForState(page, ['failed', 'playing'], 120000);
  const shown = (await page.isVisible('#notice')) ? await page.textContent('#notice') : '';
  if (status.state !== 'playing' || !parts.every((p) => shown.includes(p)) || status.withSound !== withSound)
    fail(`${url}: expected to play ${withSound ? 'with' : 'without'} sound saying ${JSON.stringify(parts)}; the page ` +
      `is ${status.state} (sound: ${status.withSound}) and says "${shown}" ${status.message}; console:\n${page.log.join('\n')}`);
  console.log(`plays on, ${withSound ? 'with' : 'without'} sound: "${shown}"`);
}

async function withServer(options, body) {
  const server = await serve(options);
  try {
    await body(server.url);
  } finally {
    server.close();
  }
}

async function withBrowser(args, body) {
  const { context, close } = await launch(args);
  try {
    await body(context);
  } finally {
    await close();
  }
}

async function main() {
  await withServer({}, (url) =>
    withBrowser([], async (context) => {
      await expectMessage(context, `${url}?seed=abc`, ['seed', '"abc"']);
      await expectMessage(context, `${url}?from=170`, ['from=170', 'not within the demo']);
      await expectMessage(context, `${url}?frame=100&speed=2`, ['Unknown parameter speed']);
      // SwiftShader's WebGL multisamples 4 times at most.
      await expectMessage(context, `${url}?frame=100&antialias=8`, ['antialias=8', '4 samples per pixel at most']);
    }));

  await withServer({}, (url) =>
    withBrowser(['--disable-webgl2'], (context) => expectMessage(context, `${url}?frame=100`, ['no WebGL 2'])));

  await withServer({ missing: ['data/roska.bmp'] }, (url) =>
    withBrowser([AUTOPLAY], (context) => expectNotice(context, `${url}?from=160`, ['data/roska.bmp', '404'], true)));

  await withServer({ missing: ['data/music.mp3'] }, (url) =>
    withBrowser([AUTOPLAY], (context) => expectNotice(context, `${url}?from=160`, ['data/music.mp3', 'plays silently'], false)));

  await withServer({ replace: { 'data/music.mp3': Buffer.alloc(4096, 0x5a) } }, (url) =>
    withBrowser([AUTOPLAY], (context) => expectNotice(context, `${url}?from=160`, ['cannot be decoded', 'plays silently'], false)));
}

main().catch((error) => fail(error.stack || error.message));
