// The page as hosts serve it, in the engine named by the first argument: under a strict
// Content-Security-Policy it is styled and shows its icons, refused nothing; a policy without
// 'wasm-unsafe-eval', and a page opened from a file where the browser refuses it its files, say
// what they need; in a frame without the permission for full screen, the button is gone and F
// says nothing.
'use strict';

const { SITE, STRICT_POLICY, engineArgument, requireEngine, problem, report, withServer, withBrowser, open } = require('./browser.js');

const ENGINE = engineArgument();
const EMBED = '<!DOCTYPE html><html lang="en"><title>A page with the demo</title>' +
  '<iframe allow="fullscreen \'none\'" src="/?from=160" width="800" height="400"></iframe></html>';

// The page's message once it has given up, or null while it plays.
async function outcome(page) {
  const status = await page.waitForState(['failed', 'playing'], 120000);
  return status.state === 'failed' ? (await page.isVisible('#message')) && (await page.text('#message')) : null;
}

async function main() {
  requireEngine(ENGINE);
  await withBrowser(ENGINE, { sound: 'allowed' }, async (browser) => {
    console.log(browser.version);
    await withServer({ headers: { 'Content-Security-Policy': STRICT_POLICY } }, async (url) => {
      const page = await open(browser, `${url}?from=160`);
      const message = await outcome(page);
      const look = await page.evaluate(() => ({
        background: getComputedStyle(document.body).backgroundColor,
        icons: [...document.querySelectorAll('#play path')].filter((icon) => getComputedStyle(icon).display !== 'none').length,
      }));
      const refused = browser.log.filter((line) => /Content[- ]Security[- ]Policy/i.test(line));
      if (message !== null || look.background !== 'rgb(0, 0, 0)' || look.icons !== 1 || refused.length)
        throw problem(`under "${STRICT_POLICY}" the page ${message === null ? 'plays' : `says "${message}"`} on ` +
          `${look.background}, its play button with ${look.icons} icons; refused: ${refused.join(' | ')}`);
      console.log(`under "${STRICT_POLICY}": the page plays, styled, one icon on its play button, nothing refused`);
    });

    await withServer({ headers: { 'Content-Security-Policy': "default-src 'self'" } }, async (url) => {
      const message = await outcome(await open(browser, `${url}?from=160`));
      if (!message || !message.includes("Content-Security-Policy") || !message.includes("'wasm-unsafe-eval'"))
        throw problem(`under "default-src 'self'" the page says "${message}", not that it needs 'wasm-unsafe-eval'`);
      console.log(`under "default-src 'self'": "${message}"`);
    });

    // Firefox lets a page opened from a file load the files beside it, and its driver lost such a
    // page here now and then: the others refuse the page its files.
    if (ENGINE !== 'firefox') {
      const message = await outcome(await open(browser, `file://${SITE}/index.html?from=160`));
      if (message === null || !message.includes('needs a web server') || !message.includes('python3 -m http.server'))
        throw problem(`opened from a file the page ${message === null ? 'plays' : `says "${message}"`}, not that it needs a web server`);
      console.log(`opened from a file: "${message}"`);
    }

    await withServer({ replace: { 'embed.html': EMBED } }, async (url) => {
      const page = await open(browser, `${url}embed.html`);
      await page.waitFor(() => {
        const status = document.querySelector('iframe').contentWindow.velmoPage;
        return status && ['playing', 'failed'].includes(status.state);
      }, null, 120000, 'the framed page did not play');
      // F, then W, which the demo counts: once W is counted, F has been handled.
      await page.evaluate(() => document.querySelector('iframe').contentWindow.focus());
      for (const key of ['f', 'f', 'w']) await page.press(key);
      const framed = await page.waitFor(() => {
        const inner = document.querySelector('iframe').contentDocument;
        const status = inner.defaultView.velmoPage;
        return status.keys.includes('w up') && { button: !inner.getElementById('fullscreen').hidden,
          full: !!(document.fullscreenElement || inner.fullscreenElement), notices: status.notices, state: status.state };
      }, null, 30000, 'the framed page did not take the keys');
      if (framed.state !== 'playing' || framed.button || framed.full || framed.notices.length)
        throw problem(`in a frame without full screen: ${JSON.stringify(framed)}`);
      console.log('in a frame without full screen the page plays without the button, and F says nothing');
    });
  });
}

main().catch(report);
