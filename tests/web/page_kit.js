// What the browser tests share: the phone they emulate, their checks and
// report, our own server (scripts/serve_web.py) on 127.0.0.1, the system's
// Chromium, the page's report of the game and a player's finger on it.
'use strict';
const { spawn } = require('child_process');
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

// The outcome of every check so far, printed; the process exits 1 when one failed.
function finish() {
  console.log(failures ? `${failures} check(s) failed` : 'all checks passed');
  process.exit(failures ? 1 : 0);
}

// The page's own server on DIR; port 0 takes a free one. Resolves once it listens.
function startServer(sourceDir, dir, port = 0, extra = []) {
  return new Promise((resolve, reject) => {
    const proc = spawn('python3', [path.join(sourceDir, 'scripts/serve_web.py'), dir, '--port', String(port), ...extra],
                       { env: { ...process.env, FARM_SERVE_QUIET: '1' }, stdio: ['ignore', 'pipe', 'pipe'] });
    let out = '', err = '';
    const timer = setTimeout(() => { proc.kill(); reject(new Error('the server did not start: ' + out + err)); }, 20000);
    proc.stdout.on('data', (d) => {
      out += d;
      const m = /serving on (\d+)/.exec(out);
      if (m) {
        clearTimeout(timer);
        resolve({ port: +m[1], base: `http://127.0.0.1:${m[1]}`, output: () => out,
                  stop: () => new Promise((done) => { proc.once('exit', done); proc.kill(); }) });
      }
    });
    proc.stderr.on('data', (d) => { err += d; });
    proc.on('exit', (code) => { clearTimeout(timer); reject(Object.assign(new Error(`the server exited ${code}: ${err}`), { stderr: err, code })); });
  });
}

function openBrowser(extraArgs = []) {
  return puppeteer.launch({
    executablePath: '/usr/bin/chromium',
    headless: true,
    args: ['--no-sandbox', '--use-angle=swiftshader', '--enable-unsafe-swiftshader', '--mute-audio', ...extraArgs],
  });
}

// `page` as a phone held in landscape; an uncaught error in it fails a check.
async function asPhone(page, viewport = PHONE) {
  page.on('pageerror', (e) => check(false, 'no uncaught error in the page: ' + e.message));
  await page.emulate({ viewport, userAgent: USER_AGENT });
  return page;
}

async function phonePage(browser, viewport = PHONE) {
  const page = await browser.newPage();
  page.on('console', (m) => { if (m.type() === 'error') console.log('page:', m.text()); });
  return asPhone(page, viewport);
}

// A picture (a URL, or a PNG's bytes) drawn into a 2D canvas of `page`: the
// handle of its drawing context, for page.evaluate. In the game's own page,
// a second tab in front would send the game to the background.
function pictureIn(page, picture) {
  const src = typeof picture === 'string' ? picture : 'data:image/png;base64,' + Buffer.from(picture).toString('base64');
  return page.evaluateHandle(async (s) => {
    const img = new Image();
    img.src = s;
    await img.decode();
    const c = document.createElement('canvas');
    c.width = img.naturalWidth;
    c.height = img.naturalHeight;
    const g = c.getContext('2d');
    g.drawImage(img, 0, 0);
    return g;
  }, src);
}

// `look(context, ...args)` run in `page` on the picture drawn there.
async function inPicture(page, picture, look, ...args) {
  const g = await pictureIn(page, picture);
  try {
    return await page.evaluate(look, g, ...args);
  } finally {
    await g.dispose();
  }
}

// The page's report of what is on screen, and a player's finger.
class Game {
  constructor(page) { this.page = page; }
  call(name, type = 'number', argTypes = [], args = []) {
    return this.page.evaluate((n, t, at, a) => Module.ccall(n, t, at, a), name, type, argTypes, args);
  }
  stored(key) { return this.call('farm_stored', 'number', ['string'], [key]); }
  frames() { return this.call('farm_frames'); }
  async vehicle() {
    const p = await this.call('farm_vehicle_position', 'string');
    return p ? p.split(' ').map(Number) : null;
  }
  async controls() {
    const out = {};
    for (const line of (await this.call('farm_controls', 'string')).trim().split('\n')) {
      const [name, x, y] = line.split(' ');
      if (name) out[name] = { x: +x, y: +y };
    }
    return out;
  }
  // A full-screen test ad is closed by its close button, as a player would.
  async closeAd() {
    for (let i = 0; i < 3 && (await this.call('farm_ad_showing')); i++) {
      const c = await this.controls();
      await this.page.touchscreen.tap(c['ad-close'].x, c['ad-close'].y);
      await sleep(300);
    }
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
  // Tapped where the page says it is; its position.
  async tap(suffix, timeoutMs = 15000) {
    const at = await this.control(suffix, timeoutMs);
    await this.page.touchscreen.tap(at.x, at.y);
    await sleep(300);
    return at;
  }
  async scene(name, timeoutMs = 60000) {
    await this.page.waitForFunction((n) => window.farmPage && farmPage.scene === n, { timeout: timeoutMs }, name);
  }
  // `url` opened to its main menu, the app-open ad that follows it closed.
  async toMenu(url) {
    await this.page.goto(url);
    await this.scene('MainMenu');
    await sleep(1000);
    await this.closeAd();
  }
  // Through the garage and the level selection to level 0.
  async toLevel0() {
    await sleep(1500);  // the app-open ad comes up just after the menu
    await this.closeAd();
    await this.tap('play_button');
    await this.tap('garage_play');
    await this.tap('mode_cotton');
    await this.tap('level0');
    await this.scene('GamePlay');
  }
  // The menu's free-coins offer, watched to its reward: the coins then stored.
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

// Runs `body(browser, cleanup)` with a browser (`browserArgs` on its command
// line), stops what it started, prints the outcome and exits.
async function run(body, browserArgs = []) {
  let browser = null;
  const cleanups = [];
  const stopAll = async () => {
    if (browser) await browser.close().catch(() => {});
    for (const c of cleanups.reverse()) await c().catch(() => {});
  };
  process.on('SIGTERM', () => { stopAll().then(() => process.exit(1)); });
  try {
    browser = await openBrowser(browserArgs);
    await body(browser, (f) => cleanups.push(f));
  } catch (e) {
    check(false, e.stack || String(e));
  }
  await stopAll();
  finish();
}

module.exports = { PHONE, USER_AGENT, sleep, check, finish, startServer, openBrowser, asPhone, phonePage, pictureIn,
                   inPicture, Game, run };
