// Shared by the browser tests and benchmarks: the built site served on a free local port, and
// one driver over three engines, each from Debian, so that a test is written once and run in
// each (its first argument names the engine):
// - chromium: Debian's Chromium, headless, WebGL 2 through SwiftShader, driven by playwright-core;
// - firefox: Firefox ESR driven by puppeteer-core over WebDriver BiDi, in a window on the X
//   display (tools/headless gives one), since headless Firefox has no WebGL here;
// - webkit: WebKitGTK's MiniBrowser driven by WebKitWebDriver (W3C WebDriver) through
//   selenium-webdriver, in a window on the X display.
// Evaluations in the page never count as the viewer's gesture in any engine: a page that has had
// one may play sound, so only click() and the keys give one, as a viewer's would.
'use strict';

const { spawn, spawnSync } = require('child_process');
const fs = require('fs');
const http = require('http');
const os = require('os');
const path = require('path');
const { PNG } = require('pngjs');

const ROOT = path.resolve(__dirname, '../..');
const SITE = process.env.VELMO_SITE || path.join(ROOT, 'build-web/site');
const SKIP = 77; // ctest: the machine lacks what the test needs
const ENGINES = ['chromium', 'firefox', 'webkit'];
const PROGRAMS = {
  chromium: process.env.CHROMIUM || '/usr/bin/chromium',
  firefox: process.env.FIREFOX || '/usr/bin/firefox-esr',
  webkit: process.env.WEBKIT_DRIVER || '/usr/bin/WebKitWebDriver',
};
const MINIBROWSER = process.env.MINIBROWSER || '/usr/lib/x86_64-linux-gnu/webkit2gtk-4.1/MiniBrowser';
const VIEWPORT = { width: 1000, height: 500 };

function skip(reason) {
  console.log(`SKIP: ${reason}`);
  process.exit(SKIP);
}

function fail(reason) {
  console.error(`FAIL: ${reason}`);
  process.exit(1);
}

// An error that is the test's finding, reported by its message alone; other errors are the
// test's own faults and keep their stack.
function problem(message) {
  const error = new Error(message);
  error.finding = true;
  return error;
}

// Ends a test's main() with its error as a failure; a browser left open is closed first by the
// `finally` that threw through.
function report(error) {
  fail(error.finding ? error.message : error.stack || error.message);
}

// The engine a test runs in: its first argument.
function engineArgument() {
  const engine = process.argv[2];
  if (!ENGINES.includes(engine)) fail(`usage: node ${path.basename(process.argv[1])} ${ENGINES.join('|')}`);
  return engine;
}

const MODULES = { chromium: 'playwright-core', firefox: 'puppeteer-core', webkit: 'selenium-webdriver' };

// What `engine` needs that a machine may lack, as a reason; null when it has it all.
function engineProblem(engine) {
  const packages = { chromium: 'chromium', firefox: 'firefox-esr', webkit: 'webkit2gtk-driver' };
  if (!fs.existsSync(PROGRAMS[engine])) return `no ${PROGRAMS[engine]} (Debian's ${packages[engine]} package)`;
  if (engine === 'webkit' && !fs.existsSync(MINIBROWSER)) return `no ${MINIBROWSER} (Debian's webkit2gtk-driver package)`;
  if (engine !== 'chromium' && !process.env.DISPLAY)
    return `${engine} draws WebGL here only in a window: run under tools/headless, which gives an X display`;
  if (engine === 'firefox' && spawnSync('xdotool', ['version']).status !== 0)
    return "no xdotool (Debian's xdotool package), which gives Firefox's window the focus";
  try {
    require.resolve(MODULES[engine]);
  } catch (error) {
    return `${MODULES[engine]} is not installed in tests/web/node_modules (tools/setup runs npm ci there)`;
  }
  return null;
}

// The driver module of `engine`; a test without what the engine needs is skipped, saying why.
// Anything else missing is a failure.
function requireEngine(engine) {
  const reason = engineProblem(engine);
  if (reason) skip(reason);
  return require(MODULES[engine]);
}

const TYPES = { '.html': 'text/html', '.css': 'text/css', '.js': 'text/javascript', '.wasm': 'application/wasm',
  '.json': 'application/json', '.svg': 'image/svg+xml', '.wav': 'audio/wav' };
// The strict policy of many hosts, which the page must play under: its own scripts, workers and
// WebAssembly, nothing inline, nothing from elsewhere.
const STRICT_POLICY = "default-src 'self'; script-src 'self' 'wasm-unsafe-eval'";

// Serves SITE on 127.0.0.1. `missing` names files (relative to the site) answered with 404,
// `replace` maps names to the bytes served instead of the file's (or beside the site's files),
// `headers` are sent with every answer.
function serve({ missing = [], replace = {}, headers = {} } = {}) {
  if (!fs.existsSync(path.join(SITE, 'index.html'))) fail(`no site at ${SITE}: tools/web builds it`);
  const server = http.createServer((request, response) => {
    const name = decodeURIComponent(new URL(request.url, 'http://x').pathname).replace(/^\/+/, '') || 'index.html';
    const file = path.join(SITE, name);
    if (name in replace) {
      response.writeHead(200, { 'Content-Type': TYPES[path.extname(file)] || 'application/octet-stream', ...headers });
      response.end(replace[name]);
      return;
    }
    if (missing.includes(name) || !file.startsWith(SITE) || !fs.existsSync(file) || fs.statSync(file).isDirectory()) {
      response.writeHead(404, { ...headers, 'Content-Type': 'text/plain' });
      response.end('not found');
      return;
    }
    response.writeHead(200, { 'Content-Type': TYPES[path.extname(file)] || 'application/octet-stream', ...headers });
    fs.createReadStream(file).pipe(response);
  });
  return new Promise((resolve) => server.listen(0, '127.0.0.1', () => {
    server.url = `http://127.0.0.1:${server.address().port}/`;
    resolve(server);
  }));
}

// Runs `body(url)` with SITE served as `serve(options)` serves it at `url`, closed afterwards.
async function withServer(options, body) {
  const server = await serve(options);
  try {
    await body(server.url);
  } finally {
    server.close();
  }
}

// `source`, a JavaScript expression (a promise is awaited), as the text of an async expression
// giving its value as JSON, which every engine's protocol returns as it is.
const asJson = (source) => `(async () => { const v = await (${source}); return JSON.stringify(v === undefined ? null : v); })()`;

// A call of the page function `fn` with `arg`, as an expression.
const callSource = (fn, arg) => `(${fn})(${JSON.stringify(arg === undefined ? null : arg)})`;

// Named keys as selenium-webdriver's Key spells them: ArrowLeft is ARROW_LEFT.
const seleniumKey = (Key, key) => (key.length === 1 ? key : Key[key.replace(/(.)([A-Z])/g, '$1_$2').toUpperCase()]);

// Crops a PNG to `clip` ({ x, y, width, height } in pixels).
function crop(png, clip) {
  const image = PNG.sync.read(png);
  if (clip.x + clip.width > image.width || clip.y + clip.height > image.height)
    throw new Error(`a screenshot of ${image.width} x ${image.height} holds no ${clip.width} x ${clip.height} at ${clip.x}, ${clip.y}`);
  const out = new PNG({ width: clip.width, height: clip.height });
  PNG.bitblt(image, out, clip.x, clip.y, clip.width, clip.height, 0, 0);
  return PNG.sync.write(out);
}

// Peak signal-to-noise ratio of two decoded PNGs of one size, over red, green and blue, in dB.
function psnr(a, b) {
  let sum = 0;
  let n = 0;
  for (let i = 0; i < a.data.length; i += 4)
    for (let c = 0; c < 3; ++c, ++n) sum += (a.data[i + c] - b.data[i + c]) ** 2;
  return sum === 0 ? Infinity : 10 * Math.log10((255 * 255) / (sum / n));
}

// Headless, WebGL 2 through SwiftShader, and nothing that would reach for the network.
const CHROMIUM_ARGS = ['--no-sandbox', '--disable-gpu', '--disable-quic', '--no-first-run', '--disable-background-networking',
  '--disable-component-update', '--disable-sync', '--use-angle=swiftshader', '--enable-unsafe-swiftshader'];

async function launchChromium(options) {
  const { chromium } = requireEngine('chromium');
  const args = [...CHROMIUM_ARGS];
  if (options.sound === 'allowed') args.push('--autoplay-policy=no-user-gesture-required');
  if (options.sound === 'gesture') args.push('--autoplay-policy=document-user-activation-required');
  if (options.webgl2 === false) args.push('--disable-webgl2');
  if (options.unlimited) args.push('--disable-gpu-vsync', '--disable-frame-rate-limit');
  const profile = fs.mkdtempSync(path.join(os.tmpdir(), 'velmo-chromium-'));
  const context = await chromium.launchPersistentContext(profile, {
    executablePath: PROGRAMS.chromium, headless: true, viewport: VIEWPORT, args,
  });
  const page = context.pages()[0] || (await context.newPage());
  const log = [];
  page.on('console', (m) => log.push(`${m.type()}: ${m.text()}`));
  page.on('pageerror', (e) => log.push(`error: ${e.message}`));
  // Playwright's own evaluations count as a gesture; the protocol's, asked not to, do not.
  const cdp = await context.newCDPSession(page);
  return {
    version: `Chromium ${(await cdp.send('Browser.getVersion')).product.replace(/^[^/]*\//, '')}`,
    log,
    goto: (url) => page.goto(url),
    async run(source) {
      const result = await cdp.send('Runtime.evaluate', { expression: asJson(source), awaitPromise: true, returnByValue: true, userGesture: false });
      if (result.exceptionDetails) throw new Error(result.exceptionDetails.exception ? result.exceptionDetails.exception.description : result.exceptionDetails.text);
      return result.result.value;
    },
    click: (selector) => page.click(selector),
    clickAt: (x, y) => page.mouse.click(x, y),
    keyDown: (key) => page.keyboard.down(key),
    keyUp: (key) => page.keyboard.up(key),
    screenshot: (clip) => page.screenshot({ clip }),
    setViewport: (width, height) => page.setViewportSize({ width, height }),
    async close() {
      await context.close();
      fs.rmSync(profile, { recursive: true, force: true });
    },
  };
}

// Without a window manager no window is given the focus, and Firefox denies full screen to a page
// that does not have it; the protocol's input does not give it either. A real click into the
// window on its blank first page does, before any test page could take it as a gesture.
async function focusFirefox(pid, page) {
  const xdotool = (...args) => {
    const result = spawnSync('xdotool', args, { encoding: 'utf8', timeout: 60000 });
    if (result.status !== 0) throw new Error(`xdotool ${args.join(' ')} failed: ${result.error || result.stderr}`);
    return result.stdout.trim();
  };
  const window = xdotool('search', '--sync', '--onlyvisible', '--pid', String(pid)).split('\n')[0];
  xdotool('mousemove', '--window', window, String(VIEWPORT.width / 2), String(VIEWPORT.height), 'click', '1');
  const focused = await page.waitForFunction(() => document.hasFocus(), { timeout: 60000, polling: 10 }).then(() => true, () => false);
  if (!focused) throw new Error(`Firefox's window ${window} (pid ${pid}) did not take the focus from a click`);
}

async function launchFirefox(options) {
  const puppeteer = requireEngine('firefox');
  const prefs = {
    // 0 lets a page sound without a gesture; 1, Firefox's default, blocks it until one.
    'media.autoplay.default': options.sound === 'allowed' ? 0 : 1,
    'media.autoplay.blocking_policy': 0,
    // Drawn out of process (the default), WebGL froze the page here in about one start in ten,
    // its thread waiting for good inside Firefox; in process, less often (see withBrowser).
    'webgl.out-of-process': false,
  };
  if (options.webgl2 === false) prefs['webgl.enable-webgl2'] = false;
  const browser = await puppeteer.launch({
    browser: 'firefox', executablePath: PROGRAMS.firefox, headless: false, defaultViewport: VIEWPORT, extraPrefsFirefox: prefs,
    protocolTimeout: 0, // the waits have timeouts of their own, in the page
  });
  const page = (await browser.pages())[0] || (await browser.newPage());
  try {
    await focusFirefox(browser.process().pid, page);
  } catch (error) {
    await browser.close();
    throw error;
  }
  const log = [];
  page.on('console', (m) => log.push(`${m.type()}: ${m.text()}`));
  page.on('pageerror', (e) => log.push(`error: ${e.message}`));
  let other = null;
  return {
    version: `Firefox ${(await browser.version()).replace(/^firefox\//, '')}`,
    log,
    goto: (url) => page.goto(url),
    // puppeteer's evaluate asks for a user activation; the realm's own call can be asked not to.
    async run(source) {
      const result = await page.mainFrame().mainRealm().realm.evaluate(asJson(source), true,
        { userActivation: false, resultOwnership: 'none' });
      if (result.type === 'exception') throw new Error(result.exceptionDetails.text);
      return result.result.value;
    },
    click: (selector) => page.click(selector),
    clickAt: (x, y) => page.mouse.click(x, y),
    keyDown: (key) => page.keyboard.down(key),
    keyUp: (key) => page.keyboard.up(key),
    screenshot: async (clip) => Buffer.from(await page.screenshot({ clip })),
    setViewport: (width, height) => page.setViewport({ width, height }),
    // Another tab in front of the page, which the page then sees hidden, and the page back.
    async hide() {
      other = await browser.newPage();
    },
    async show() {
      await other.close();
      other = null;
      await page.bringToFront();
    },
    // A frozen page can hold Firefox's own closing.
    close: () => within(browser.close(), 30000, 'Firefox closing').catch(() => browser.process().kill('SIGKILL')),
  };
}

// WebKitWebDriver on a port of its own, ready once it answers its status.
async function startWebKitDriver() {
  const port = await new Promise((resolve) => {
    const probe = http.createServer().listen(0, '127.0.0.1', () => {
      const { port: free } = probe.address();
      probe.close(() => resolve(free));
    });
  });
  const driver = spawn(PROGRAMS.webkit, [`--port=${port}`, '--host=127.0.0.1'], { stdio: ['ignore', 'ignore', 'pipe'] });
  let errors = '';
  driver.stderr.on('data', (d) => (errors += d));
  const exited = new Promise((resolve) => driver.on('exit', (code) => resolve(code)));
  const url = `http://127.0.0.1:${port}`;
  for (;;) {
    const answered = await Promise.race([
      exited.then((code) => { throw new Error(`${PROGRAMS.webkit} --port=${port} exited with ${code}: ${errors}`); }),
      new Promise((resolve) => {
        http.get(`${url}/status`, (r) => { r.resume(); resolve(r.statusCode === 200); }).on('error', () => resolve(false));
      }),
    ]);
    if (answered) return { url, driver };
    await new Promise((resolve) => setTimeout(resolve, 20)); // between two asks
  }
}

async function launchWebKit(options) {
  const { Builder, By, Key } = requireEngine('webkit');
  const args = ['--automation'];
  // MiniBrowser's default asks for a gesture before sound.
  if (options.sound === 'allowed') args.push('--autoplay-policy=allow');
  if (options.webgl2 === false) args.push('--enable-webgl=false');
  const { url, driver: service } = await startWebKitDriver();
  let driver;
  try {
    driver = await new Builder().usingServer(url).withCapabilities({
      browserName: 'MiniBrowser', 'webkitgtk:browserOptions': { binary: MINIBROWSER, args },
    }).build();
    // The waits have timeouts of their own, in the page.
    await driver.manage().setTimeouts({ script: 3600000, pageLoad: 300000 });
  } catch (error) {
    service.kill();
    throw error;
  }
  const run = async (source) => driver.executeScript(`return ${asJson(source)};`);
  // The window's size for a viewport of width x height: the window's frame and bars added. Its
  // size may still be changing (leaving full screen), so it is set until the page has that size.
  const setViewport = async (width, height) => {
    for (let attempt = 0; attempt < 5; ++attempt) {
      const [inner, rect] = await Promise.all([run('[innerWidth, innerHeight]').then(JSON.parse), driver.manage().window().getRect()]);
      if (inner[0] === width && inner[1] === height) return;
      await driver.manage().window().setRect({ width: width + rect.width - inner[0], height: height + rect.height - inner[1] });
      await run(`new Promise((resolve) => {
        const until = performance.now() + 5000;
        const check = () => (innerWidth === ${width} && innerHeight === ${height}) || performance.now() > until ? resolve() : setTimeout(check, 10);
        check();
      })`);
    }
    throw new Error(`WebKit's page did not become ${width} x ${height}: it is ${await run('[innerWidth, innerHeight]')}`);
  };
  await setViewport(VIEWPORT.width, VIEWPORT.height);
  const keys = (key, down) => {
    const actions = driver.actions();
    return (down ? actions.keyDown(seleniumKey(Key, key)) : actions.keyUp(seleniumKey(Key, key))).perform();
  };
  const capabilities = await driver.getCapabilities();
  return {
    version: `WebKitGTK ${capabilities.get('browserVersion')} (MiniBrowser)`,
    log: ["(WebKit's WebDriver does not pass on the console)"],
    goto: (address) => driver.get(address),
    run,
    click: async (selector) => (await driver.findElement(By.css(selector))).click(),
    clickAt: (x, y) => driver.actions().move({ x: Math.round(x), y: Math.round(y), origin: 'viewport' }).click().perform(),
    keyDown: (key) => keys(key, true),
    keyUp: (key) => keys(key, false),
    screenshot: async (clip) => crop(Buffer.from(await driver.takeScreenshot(), 'base64'), clip),
    setViewport,
    async close() {
      try {
        await driver.quit();
      } finally {
        service.kill();
      }
    },
  };
}

// A browser of `engine`, with its own profile and one page. `options`:
// - sound: 'allowed' (a page may sound at once), 'gesture' (only after a click or key: the
//   desktop default), or unset (the engine's default for automation);
// - webgl2: false for a browser without WebGL 2 (WebKit: without WebGL at all);
// - unlimited: Chromium only, frames as fast as it draws them (benchmarks).
async function launch(engine, options = {}) {
  const browser = await { chromium: launchChromium, firefox: launchFirefox, webkit: launchWebKit }[engine](options);
  browser.engine = engine;
  return browser;
}

// `promise`, or an error saying `what` did not answer within `timeout` ms.
function within(promise, timeout, what) {
  let timer;
  const late = new Promise((resolve, reject) => {
    timer = setTimeout(() => reject(Object.assign(new Error(`${what} did not answer within ${timeout} ms`), { late: true })), timeout);
  });
  return Promise.race([promise, late]).finally(() => clearTimeout(timer));
}

// Longest a driver's action on the page (a navigation, a click, a key, a screenshot) takes.
const ACTION_MS = 60000;

// The page of `browser` opened at `url`, with what the tests do to it. Every wait is on a
// condition in the page, checked until it holds. Whatever does not come back in time, or fails,
// while the page no longer answers is thrown as a frozen page (see withBrowser).
async function open(browser, url) {
  const page = {
    engine: browser.engine,
    log: browser.log,
    // `action()` on the page, which `what` names; it failing or not answering within `timeout` ms
    // is the finding, with the page's status.
    async act(what, action, timeout = ACTION_MS) {
      try {
        return await within(action(), timeout, what);
      } catch (error) {
        throw error.finding ? error : await page.stuck(`${what}: ${error.message.split('\n')[0]}`);
      }
    },
    // The value of `fn(arg)` run in the page (a promise is awaited), as JSON gives it back;
    // throws if it has not come within `timeout` ms.
    async evaluate(fn, arg, timeout = 60000) {
      try {
        return JSON.parse(await within(browser.run(callSource(fn, arg)), timeout, 'the page'));
      } catch (error) {
        if (!error.late) throw error;
        throw await page.stuck(`evaluating ${String(fn).split('\n')[0]}…: ${error.message}`);
      }
    },
    // Waits until `fn(arg)` is truthy in the page and returns that value; throws, saying `what`
    // and the page's status, after `timeout` ms.
    async waitFor(fn, arg, timeout, what = String(fn)) {
      const source = `new Promise((resolve, reject) => {
        const until = performance.now() + ${timeout};
        const check = () => {
          const value = ${callSource(fn, arg)};
          if (value) resolve(value);
          else if (performance.now() > until) reject(new Error('timed out after ${timeout} ms'));
          else setTimeout(check, 10);
        };
        check();
      })`;
      try {
        // The page's own deadline comes first; the driver's is for a page that no longer runs.
        return JSON.parse(await within(browser.run(source), timeout + 30000, 'the page'));
      } catch (error) {
        throw await page.stuck(`${what}: ${error.message.split('\n')[0]}`);
      }
    },
    status: () => page.evaluate(() => window.velmoPage),
    // Waits until the page's status (page.js, window.velmoPage) is in one of `states`.
    waitForState: (states, timeout) =>
      page.waitFor((s) => window.velmoPage && s.includes(window.velmoPage.state) && window.velmoPage, states, timeout,
        `the page did not reach ${states.join(' or ')}`),
    isVisible: (selector) => page.evaluate((s) => {
      const e = document.querySelector(s);
      return !!e && !e.hidden && e.getClientRects().length > 0 && getComputedStyle(e).visibility !== 'hidden';
    }, selector),
    text: (selector) => page.evaluate((s) => document.querySelector(s).textContent, selector),
    click: (selector) => page.act(`clicking ${selector}`, () => browser.click(selector)),
    // A click at (x, y) in the viewport, the mouse moved there first, as a viewer's.
    clickAt: (x, y) => page.act(`clicking at ${x}, ${y}`, () => browser.clickAt(x, y)),
    keyDown: (key) => page.act(`pressing ${key}`, () => browser.keyDown(key)),
    keyUp: (key) => page.act(`letting go of ${key}`, () => browser.keyUp(key)),
    async press(key) {
      await page.keyDown(key);
      await page.keyUp(key);
    },
    // A PNG of the viewport's pixels in `clip` ({ x, y, width, height }).
    screenshot: (clip) => page.act('a screenshot', () => browser.screenshot(clip)),
    setViewport: (width, height) => page.act(`a viewport of ${width} x ${height}`, () => browser.setViewport(width, height)),
    // Firefox only: another tab in front of the page, then the page in front again.
    hide: () => page.act('another tab in front', () => browser.hide()),
    show: () => page.act('the page in front again', () => browser.show()),
    // A finding that says `what` with the page's status; `frozen` when the page no longer answers.
    async stuck(what) {
      const error = problem(`${what}; ${await page.explain()}`);
      error.frozen = error.message.includes('status "unreadable');
      return error;
    },
    // The page's status and console, for a failure's message.
    async explain() {
      const status = await within(browser.run('window.velmoPage'), 30000, 'the page').then(JSON.parse)
        .catch((error) => `unreadable (${error.message.split('\n')[0]})`);
      return `status ${JSON.stringify(status)}; console:\n${browser.log.join('\n')}`;
    },
  };
  // The page before, frozen, holds the navigation away from it.
  await page.act(`opening ${url}`, () => browser.goto(url));
  return page;
}

// Runs `body(browser)` with a browser launched as `launch` does, closed afterwards. Firefox ESR
// here now and then freezes a page for good, its thread waiting inside Firefox and answering
// nothing (the README says more): then `body` runs once more in a new Firefox, saying so. A page
// that freezes twice fails.
async function withBrowser(engine, options, body) {
  for (let attempt = 1; ; ++attempt) {
    const browser = await launch(engine, options);
    try {
      return await body(browser);
    } catch (error) {
      if (!(error.frozen && engine === 'firefox' && attempt === 1)) throw error;
      console.log(`Firefox froze the page, once more in a new Firefox: ${error.message.split('\n')[0]}`);
    } finally {
      await browser.close().catch((error) => console.log(`closing ${engine}: ${error.message}`));
    }
  }
}

// Chromium alone, through Playwright itself, for what only it can do here: a phone's screen and
// touch, WebGL watched by a script run before the page's, the mouse dragging, the clipboard.
// `extraArgs`: more switches (the autoplay policy); `options`: more of the context's.
async function launchPlaywright(extraArgs = [], options = {}) {
  const { chromium } = requireEngine('chromium');
  const profile = fs.mkdtempSync(path.join(os.tmpdir(), 'velmo-chromium-'));
  const context = await chromium.launchPersistentContext(profile, {
    executablePath: PROGRAMS.chromium, headless: true, viewport: VIEWPORT, args: [...CHROMIUM_ARGS, ...extraArgs], ...options,
  });
  const close = async () => {
    await context.close();
    fs.rmSync(profile, { recursive: true, force: true });
  };
  return { context, close };
}

// A Playwright page of `context` at `url`, its console kept (page.log) for a failure's message.
async function openPage(context, url) {
  const page = context.pages()[0] || (await context.newPage());
  page.log = [];
  page.on('console', (m) => page.log.push(`${m.type()}: ${m.text()}`));
  page.on('pageerror', (e) => page.log.push(`error: ${e.message}`));
  await page.goto(url);
  return page;
}

// Waits until the status of a Playwright page (page.js, window.velmoPage) is in one of `states`.
async function waitForState(page, states, timeout) {
  await page.waitForFunction((s) => window.velmoPage && s.includes(window.velmoPage.state), states, { timeout, polling: 100 });
  return page.evaluate(() => window.velmoPage);
}

// Waits until `condition` (a JavaScript expression) holds in a Playwright page, without giving it
// a gesture (Playwright's own evaluations count as one), and returns the page's status then.
async function waitWithoutGesture(page, condition, timeout) {
  const cdp = await page.context().newCDPSession(page);
  const expression = `new Promise((resolve, reject) => {
    const until = performance.now() + ${timeout};
    const check = () => (${condition}) ? resolve(JSON.stringify(window.velmoPage))
      : performance.now() > until ? reject(new Error('timed out')) : requestAnimationFrame(check);
    check();
  })`;
  const result = await cdp.send('Runtime.evaluate', { expression, awaitPromise: true, returnByValue: true, userGesture: false });
  await cdp.detach();
  if (result.exceptionDetails) throw new Error(`${condition}: ${result.exceptionDetails.exception.description}`);
  return JSON.parse(result.result.value);
}

module.exports = { ROOT, SITE, ENGINES, STRICT_POLICY, skip, fail, problem, report, engineArgument, engineProblem, requireEngine, serve,
  withServer, launch, open, psnr,
  withBrowser, launchPlaywright, openPage, waitForState, waitWithoutGesture };
