// What the page tests share: a server for build-web/ on 127.0.0.1 (with
// routes of a test's own), the system's Chromium through puppeteer-core at
// a phone's landscape size, and the page's own report of the running game.
'use strict';
const fs = require('fs');
const http = require('http');
const path = require('path');
const puppeteer = require('puppeteer-core');

const PHONE = { width: 844, height: 390, deviceScaleFactor: 3, isMobile: true, hasTouch: true, isLandscape: true };
const USER_AGENT = 'Mozilla/5.0 (Linux; Android 14; Phone) AppleWebKit/537.36 (KHTML, like Gecko) Mobile Safari/537.36';
const sleep = (ms) => new Promise((r) => setTimeout(r, ms));

let failures = 0;
function check(ok, what) {
  console.log(`${ok ? 'ok  ' : 'FAIL'} ${what}`);
  if (!ok) failures++;
  return ok;
}

// build-web/ at the root, scenario files of the source tree under /source/;
// `routes` (path -> handler(req, res, url)) answer first.
function serve(webDir, sourceDir, routes = {}) {
  const types = { '.html': 'text/html', '.js': 'text/javascript', '.wasm': 'application/wasm',
                  '.data': 'application/octet-stream', '.scn': 'text/plain' };
  const server = http.createServer((req, res) => {
    const url = new URL(req.url, 'http://127.0.0.1');
    if (routes[url.pathname]) return routes[url.pathname](req, res, url);
    let p = decodeURIComponent(url.pathname);
    let root = webDir;
    if (p.startsWith('/source/')) {
      root = sourceDir;
      p = p.slice('/source'.length);
      if (!p.endsWith('.scn')) p = '/';  // only scenarios leave the source tree
    }
    if (p === '/') p = '/index.html';
    const file = path.join(root, path.normalize(p));
    if (!file.startsWith(root + path.sep) || !fs.existsSync(file) || !fs.statSync(file).isFile()) {
      res.writeHead(404);
      res.end();
      return;
    }
    res.writeHead(200, { 'Content-Type': types[path.extname(file)] || 'application/octet-stream' });
    fs.createReadStream(file).pipe(res);
  });
  return new Promise((resolve) => server.listen(0, '127.0.0.1', () => resolve(server)));
}

function stopServer(server) {
  server.close();
  if (server.closeAllConnections) server.closeAllConnections();
}

function openBrowser(extraArgs = []) {
  return puppeteer.launch({
    executablePath: '/usr/bin/chromium',
    headless: true,
    args: ['--no-sandbox', '--use-angle=swiftshader', '--enable-unsafe-swiftshader', '--mute-audio', ...extraArgs],
  });
}

// A phone-sized page whose console lines are kept (and its warnings shown).
async function phonePage(browser) {
  const page = await browser.newPage();
  page.consoleLines = [];
  page.on('console', (m) => {
    page.consoleLines.push(m.text());
    if ((m.type() === 'warn' || m.type() === 'error') && !m.text().startsWith('{"')) console.log('page:', m.text());
  });
  await page.emulate({ viewport: PHONE, userAgent: USER_AGENT });
  return page;
}

// The page's own report of what is on screen.
class Game {
  constructor(page) { this.page = page; }
  call(name, type = 'number', argTypes = [], args = []) {
    return this.page.evaluate((n, t, at, a) => Module.ccall(n, t, at, a), name, type, argTypes, args);
  }
  stored(key) { return this.call('farm_stored', 'number', ['string'], [key]); }
  async controls() {
    const text = await this.call('farm_controls', 'string');
    const out = {};
    for (const line of text.trim().split('\n')) {
      const [name, x, y] = line.split(' ');
      if (name) out[name] = { x: +x, y: +y };
    }
    return out;
  }
  // The control whose path ends with `suffix`, waited for.
  async control(suffix, timeoutMs = 15000) {
    const until = Date.now() + timeoutMs;
    for (;;) {
      await this.closeAd();
      const c = await this.controls();
      const key = Object.keys(c).find((k) => k === suffix || k.endsWith('/' + suffix));
      if (key) return c[key];
      if (Date.now() > until) throw new Error(`no control '${suffix}' on screen; there are: ${Object.keys(c).join(', ')}`);
      await sleep(200);
    }
  }
  async tap(suffix) {
    const at = await this.control(suffix);
    await this.page.touchscreen.tap(at.x, at.y);
    await sleep(300);
  }
  // A full-screen test ad is closed by its close button, as a player would.
  async closeAd() {
    for (let i = 0; i < 3 && (await this.call('farm_ad_showing')); i++) {
      const c = await this.controls();
      await this.page.touchscreen.tap(c['ad-close'].x, c['ad-close'].y);
      await sleep(300);
    }
  }
  async scene(name, timeoutMs = 60000) {
    await this.page.waitForFunction((n) => window.farmPage && farmPage.scene === n, { timeout: timeoutMs }, name);
  }
  // The menu's free-coins offer, watched to its reward; the coins then stored.
  async freeCoins(before) {
    await this.tap('free_coins_button');
    for (let i = 0; i < 100 && (await this.stored('Coins')) === before; i++) {
      await sleep(200);
      if (i > 40) await this.closeAd();  // the rewarded ad's time has run out
    }
    await this.closeAd();
    return this.stored('Coins');
  }
}

// Runs `body(browser, base)` against a fresh server and browser; exits 1 when a check failed.
function main(webDir, sourceDir, outDir, routes, browserArgs, body) {
  (async () => {
    fs.mkdirSync(outDir, { recursive: true });
    const server = await serve(webDir, sourceDir, routes);
    let browser = null;
    process.on('SIGTERM', () => { stopServer(server); process.exit(1); });
    try {
      browser = await openBrowser(browserArgs);
      await body(browser, `http://127.0.0.1:${server.address().port}`);
    } catch (e) {
      check(false, e.stack || String(e));
    } finally {
      if (browser) await browser.close().catch(() => {});
      stopServer(server);
    }
    console.log(failures ? `${failures} check(s) failed` : 'all checks passed');
    process.exit(failures ? 1 : 0);
  })();
}

module.exports = { PHONE, USER_AGENT, sleep, check, serve, stopServer, openBrowser, phonePage, Game, main };
