// The page as people meet it, in headless Chromium: a link passed on by other sites, a window
// resized, a page stalled for seconds, a WebGL context lost and given back (or not), and keys
// with the browser's modifiers. Each check looks at what the viewer would see: the page playing or its message, the frames on the canvas, the
// draws of a frame against the same scene drawn by ?frame=N.
'use strict';

const { fail, serve, launchPlaywright: launch, openPage: open, waitForState, waitWithoutGesture } = require('./browser.js');
const { watchWebGL } = require('./webglwatch.js');

const AUTOPLAY = '--autoplay-policy=no-user-gesture-required';
const SMALL = { width: 320, height: 200 };

async function withPage(server, context, query, body) {
  const page = await open(context, `${server.url}${query}`);
  const explain = async () =>
    `status ${JSON.stringify(await page.evaluate(() => window.velmoPage).catch(() => null))}; console:\n${page.log.join('\n')}`;
  const until = (predicate, arg, what, timeout = 60000) =>
    page.waitForFunction(predicate, arg, { timeout, polling: 50 }).catch(async () => fail(`${query}: ${what}: ${await explain()}`));
  try {
    await body(page, until, explain);
  } finally {
    await page.close();
  }
}

// Sites add their own parameters to the links they pass on; a switch of the page's own,
// mistyped, is pointed out while the demo plays.
async function sharedLink(server, context) {
  await withPage(server, context, '?seed=7&from=164&fbclid=IwAR3xQ&utm_source=news&gclid=Cj0K&ref=hn&sed=3',
    async (page, until, explain) => {
      const status = await waitForState(page, ['playing', 'failed'], 120000);
      const notice = (await page.isVisible('#notice')) ? await page.textContent('#notice') : '';
      if (status.state !== 'playing' || !/sed.*did you mean seed/.test(notice) || /fbclid|utm_|gclid|ref\b/.test(notice))
        fail(`a shared link with sites' parameters: ${await explain()}; notice "${notice}"`);
      console.log(`a link with fbclid, utm_source, gclid and ref plays; the notice: "${notice}"`);
    });
}

// Resizes and full screen: every frame the canvas shows is a whole picture, never a cleared
// canvas, and nothing is drawn onto the canvas itself.
async function resizes(server, context) {
  await withPage(server, context, '?seed=7&from=30', async (page, until, explain) => {
    await waitForState(page, ['playing', 'failed'], 120000);
    for (const [width, height] of [[700, 500], [1000, 300], [640, 480], [1000, 500]]) {
      await page.setViewportSize({ width, height });
      await until(([w, h, n]) => {
        const c = document.getElementById('canvas');
        return c.width === Math.round(Math.min(w, h * 2.35)) && window.webglWatch.frameDraws.length > n + 3;
      }, [width, height, await page.evaluate(() => window.webglWatch.frameDraws.length)], `no frames at ${width} x ${height}`);
    }
    const seen = await page.evaluate(() => window.webglWatch);
    if (seen.clearedShown || seen.canvasDraws || seen.resizes < 4)
      fail(`resizing: ${seen.clearedShown} cleared canvases shown, ${seen.canvasDraws} draws onto the canvas ` +
        `(${seen.resizes} resizes): ${await explain()}`);
    console.log(`${seen.resizes} resizes of the canvas, each covered by its frame in the same task; no draw onto the canvas`);
  });
}

// The draws of the scene in frames the page presents with the script's clock in [from, to) s:
// the most frequent count of twelve frames, as the grain adds a few random specks to some.
async function sceneDrawsBetween(page, from, to) {
  const counts = await page.evaluate(([from, to]) => new Promise((resolve, reject) => {
    let entered = null;
    const check = () => {
      const s = window.velmoPage.scriptSeconds;
      const draws = window.webglWatch.frameDraws;
      if (s >= to) return reject(new Error(`the script's clock passed ${to} s before twelve frames were seen`));
      if (s >= from && entered === null) entered = draws.length + 1; // the frame under way may have begun before
      if (entered !== null && draws.length >= entered + 12) return resolve(draws.slice(entered, entered + 12));
      requestAnimationFrame(check);
    };
    check();
  }), [from, to]);
  const often = (n) => counts.filter((c) => c === n).length;
  return counts.reduce((best, n) => (often(n) > often(best) ? n : best));
}

// A stall the page cannot see coming: its thread busy for 2.8 s from 27.5 s while the music
// plays on. The events of 28 s and 29 s fire on return, so the scene has its fifth flying button,
// as a play started at 30 s (every event before it fired by the fast-forward) has it.
async function stall(server, context) {
  let expected;
  await withPage(server, context, '?seed=7&from=30', async (page) => {
    await page.setViewportSize(SMALL); // frames quick to shade, however busy the machine
    await waitForState(page, ['playing', 'failed'], 120000);
    expected = await sceneDrawsBetween(page, 30.1, 32);
  });
  await withPage(server, context, '?seed=7&from=27', async (page, until, explain) => {
    await page.setViewportSize(SMALL);
    await waitForState(page, ['playing', 'failed'], 120000);
    const stalledAt = await page.evaluate(() => new Promise((resolve) => {
      const check = () => {
        const at = window.velmoPage.scriptSeconds;
        if (at < 27.5) return requestAnimationFrame(check);
        const until = performance.now() + 2800;
        while (performance.now() < until);
        resolve(at);
      };
      check();
    }));
    if (stalledAt >= 28) fail(`the stall began at ${stalledAt} s, after the first event it was to pass over`);
    const draws = await sceneDrawsBetween(page, 29.05, 32);
    if (draws !== expected)
      fail(`after a stall over 28 s and 29 s a frame has ${draws} draws; a play from 30 s has ${expected}: ${await explain()}`);
    console.log(`after a 2.8 s stall over two events: ${draws} draws a frame, as a play from 30 s has`);
  });
}

// A lost context is said at once; given back, the page plays on with a picture (the white scene
// of 98 s); not given back, the page offers a reload.
async function lostContext(server, context) {
  await withPage(server, context, '?seed=7&from=100', async (page, until, explain) => {
    await page.setViewportSize(SMALL);
    await waitForState(page, ['playing', 'failed'], 120000);
    await page.evaluate(() => {
      window.loseContext = document.getElementById('canvas').getContext('webgl2').getExtension('WEBGL_lose_context');
      window.loseContext.loseContext();
    });
    await until(() => !document.getElementById('lost').hidden && window.velmoPage.state === 'paused', null, 'the loss is not said');
    const frames = await page.evaluate(() => window.velmoPage.framesPresented);
    await page.evaluate(() => window.loseContext.restoreContext());
    await until((n) => document.getElementById('lost').hidden && window.velmoPage.state === 'playing' &&
      window.velmoPage.framesPresented > n + 10, frames, 'the page does not play on once the context is back');
    const shot = await page.locator('#canvas').screenshot();
    const { PNG } = require('pngjs');
    const png = PNG.sync.read(shot);
    let sum = 0;
    for (let i = 0; i < png.data.length; i += 4) sum += png.data[i] + png.data[i + 1] + png.data[i + 2];
    const mean = sum / (png.data.length / 4) / 3;
    if (mean < 100) fail(`after the context came back the canvas is dark (mean ${mean.toFixed(1)}), not the white scene: ${await explain()}`);
    console.log(`a lost context is said at once; given back, the demo plays on (mean brightness ${mean.toFixed(0)})`);

    await page.evaluate(() => window.loseContext.loseContext());
    await until(() => !document.getElementById('reload').hidden, null, 'no reload offered for a context not given back', 30000);
    console.log('a context not given back: the page offers a reload');
  });
}

// Keys with Ctrl, Alt or Meta are the browser's; the key that starts the page does nothing else.
async function keys(server) {
  const { context, close } = await launch(['--autoplay-policy=document-user-activation-required']);
  await context.addInitScript(() => {
    window.keysSeen = [];
    window.addEventListener('keydown', (e) => window.keysSeen.push(`${e.key}${e.defaultPrevented ? ' taken' : ''}`));
  });
  try {
    await withPage(server, context, '?seed=7&from=150', async (page, until, explain) => {
      // Without a gesture of the test's own: the L below must be what starts the page.
      await waitWithoutGesture(page, "window.velmoPage && window.velmoPage.state === 'ready' && !document.getElementById('start').hidden",
        120000).catch(async (error) => fail(`no start overlay (${error.message}): ${await explain()}`));
      await page.keyboard.down('l');
      await until(() => window.velmoPage.state === 'playing', null, 'L did not start the page');
      await page.keyboard.up('l');
      for (const combination of ['Control+l', 'Control+d', 'Control+s', 'Alt+ArrowLeft', 'Meta+l']) await page.keyboard.press(combination);
      await page.keyboard.press('w');
      // A key held while the window loses the focus is let go then; its release elsewhere never comes.
      await page.keyboard.down('ArrowUp');
      await page.evaluate(() => window.dispatchEvent(new Event('blur')));
      await until(() => window.velmoPage.keys.includes('ArrowUp up'), null, 'losing the focus did not let go of the arrow');
      await page.keyboard.up('ArrowUp');
      await until(() => window.velmoPage.keys.length >= 4, null, 'the keys did not reach the demo');
      const seen = await page.evaluate(() => ({ taken: window.keysSeen.filter((k) => k.endsWith(' taken')), demo: window.velmoPage.keys }));
      if (seen.taken.join() !== 'w taken,ArrowUp taken' || seen.demo.join() !== 'w down,w up,ArrowUp down,ArrowUp up')
        fail(`the page took ${seen.taken.join(', ')} (W and the arrow alone are the demo's) and gave the demo ` +
          `${seen.demo.join(', ')}: ${await explain()}`);
      console.log("L starts the page and does nothing else; Ctrl+L, Ctrl+D, Ctrl+S, Alt+Left and Meta+L stay the browser's; " +
        'a key held when the focus goes is let go');
    });
  } finally {
    await close();
  }
}

// A parameter given twice: the page draws and names the same frame, the last one given.
async function repeatedFrame(server, context) {
  await withPage(server, context, '?seed=7&frame=10&frame=20', async (page, until) => {
    await until(() => /^frame -?\d+ ready$/.test(document.title), null, 'the frame is not drawn', 120000);
    const title = await page.title();
    if (title !== 'frame 20 ready') fail(`?frame=10&frame=20 is titled "${title}", not "frame 20 ready" as drawn`);
    console.log('?frame=10&frame=20 draws and names frame 20');
  });
}

async function main() {
  const server = await serve();
  const { context, close } = await launch([AUTOPLAY]);
  await context.addInitScript(watchWebGL);
  try {
    await sharedLink(server, context);
    await repeatedFrame(server, context);
    await resizes(server, context);
    await stall(server, context);
    await lostContext(server, context);
    await keys(server);
  } finally {
    await close();
    server.close();
  }
}

main().catch((error) => fail(error.stack || error.message));
