// Shared by the browser tests and benchmarks: the built site served on a free local port, and
// Debian's Chromium, headless, with a profile of its own, driven by playwright-core.
'use strict';

const fs = require('fs');
const http = require('http');
const os = require('os');
const path = require('path');

const ROOT = path.resolve(__dirname, '../..');
const SITE = process.env.VELMO_SITE || path.join(ROOT, 'build-web/site');
const CHROMIUM = process.env.CHROMIUM || '/usr/bin/chromium';
const SKIP = 77; // ctest: the machine lacks what the test needs

function skip(reason) {
  console.log(`SKIP: ${reason}`);
  process.exit(SKIP);
}

function fail(reason) {
  console.error(`FAIL: ${reason}`);
  process.exit(1);
}

// What a test needs that a machine may lack; anything else missing is a failure.
function requireBrowser() {
  if (!fs.existsSync(CHROMIUM)) skip(`no Chromium at ${CHROMIUM} (Debian's chromium package)`);
  try {
    return require('playwright-core');
  } catch (error) {
    skip(`playwright-core is not installed in tests/web/node_modules (tools/setup runs npm ci there): ${error.message}`);
  }
}

const TYPES = { '.html': 'text/html', '.js': 'text/javascript', '.wasm': 'application/wasm', '.json': 'application/json',
  '.mp3': 'audio/mpeg', '.bmp': 'image/bmp' };

// Serves SITE on 127.0.0.1. `missing` names files (relative to the site) answered with 404,
// `replace` maps names to the bytes served instead of the file's.
function serve({ missing = [], replace = {} } = {}) {
  if (!fs.existsSync(path.join(SITE, 'index.html'))) fail(`no site at ${SITE}: tools/web builds it`);
  const server = http.createServer((request, response) => {
    const name = decodeURIComponent(new URL(request.url, 'http://x').pathname).replace(/^\/+/, '') || 'index.html';
    const file = path.join(SITE, name);
    if (name in replace) {
      response.writeHead(200, { 'Content-Type': TYPES[path.extname(file)] || 'application/octet-stream' });
      response.end(replace[name]);
      return;
    }
    if (missing.includes(name) || !file.startsWith(SITE) || !fs.existsSync(file) || fs.statSync(file).isDirectory()) {
      response.writeHead(404, { 'Content-Type': 'text/plain' });
      response.end('not found');
      return;
    }
    response.writeHead(200, { 'Content-Type': TYPES[path.extname(file)] || 'application/octet-stream' });
    fs.createReadStream(file).pipe(response);
  });
  return new Promise((resolve) => server.listen(0, '127.0.0.1', () => {
    server.url = `http://127.0.0.1:${server.address().port}/`;
    resolve(server);
  }));
}

// Headless Chromium drawing WebGL 2 through SwiftShader. `extraArgs`: more switches, e.g. the
// autoplay policy; `options`: more of the context's, e.g. a phone's screen and touch.
async function launch(extraArgs = [], options = {}) {
  const { chromium } = requireBrowser();
  const profile = fs.mkdtempSync(path.join(os.tmpdir(), 'velmo-chromium-'));
  const context = await chromium.launchPersistentContext(profile, {
    executablePath: CHROMIUM,
    headless: true,
    viewport: { width: 1000, height: 500 },
    args: ['--no-sandbox', '--disable-gpu', '--disable-quic', '--no-first-run', '--disable-background-networking',
      '--disable-component-update', '--disable-sync', '--use-angle=swiftshader', '--enable-unsafe-swiftshader',
      ...extraArgs],
    ...options,
  });
  const close = async () => {
    await context.close();
    fs.rmSync(profile, { recursive: true, force: true });
  };
  return { context, close };
}

// A page with its console kept, for the failure message.
async function open(context, url) {
  const page = context.pages()[0] || (await context.newPage());
  page.log = [];
  page.on('console', (m) => page.log.push(`${m.type()}: ${m.text()}`));
  page.on('pageerror', (e) => page.log.push(`error: ${e.message}`));
  await page.goto(url);
  return page;
}

// Waits until the page's status (page.js, window.velmoPage) is in one of `states`.
async function waitForState(page, states, timeout) {
  await page.waitForFunction((s) => window.velmoPage && s.includes(window.velmoPage.state), states, { timeout, polling: 100 });
  return page.evaluate(() => window.velmoPage);
}

// Waits until `condition` (a JavaScript expression) holds in the page, and returns the page's
// status then, without giving the page a user gesture: Playwright's own evaluations count as
// one, and a page that has had one may play sound, so a test of the start overlay cannot use them.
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

module.exports = { ROOT, SITE, skip, fail, serve, launch, open, waitForState, waitWithoutGesture };
