// The page's life in a real browser, one mode each:
//
//   node page_test.js MODE SOURCE BUILD_WEB OUT
//
// return: a scenario page hidden (another tab in front, or pagehide alone)
//   and shown again is the app going to the background and back: the
//   app-open ad is in the trace, and the sound is suspended meanwhile.
// store: storage turned off is told on the page; a full quota and an
//   unreadable item hide no kept progress; a set the quota refuses stops its
//   operation (the coins stay what is kept) and the player is told once.
// tabs: two pages of one browser profile each earn coins; both are kept.
// limits: a scenario too large for the page's memory ends the run visibly,
//   as does an uncaught error in the game's code; a scenario address
//   redirected to another site is refused.
'use strict';
const http = require('http');
const path = require('path');
const { PHONE, USER_AGENT, sleep, check, Game } = require('./page_kit');
// The same server as web_test.js (whose arguments these are too).
const { run } = require('./web_test.js');
// Where the page keeps the game's progress.
const names = require('../../src/web/store_names.js');
const gameItem = (key) => names.item(names.game, key);

const [mode, , , outDir] = process.argv.slice(2);

// A phone-sized page whose console lines are kept (its warnings shown).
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

// The trace records a scenario page printed, parsed.
function records(page) {
  return page.consoleLines.filter((l) => l.startsWith('{"')).map((l) => JSON.parse(l));
}

async function ended(page, timeout = 180000) {
  await page.waitForFunction(() => window.farmPage && farmPage.exitCode !== null, { timeout });
  return { code: await page.evaluate(() => farmPage.exitCode), title: await page.title() };
}

const soundState = (page) => page.evaluate(() => Module.SDL2 && Module.SDL2.audioContext &&
                                                 Module.SDL2.audioContext.state);

// Two ways a page leaves and comes back: another tab in front (the page's
// visibility), and a phone that sends only pagehide and pageshow.
const RETURNS = [
  {
    how: 'another tab in front',
    async leave(browser) {
      const other = await browser.newPage();
      await other.bringToFront();
      return other;
    },
    async back(page, other) {
      await page.bringToFront();
      await other.close();
    },
  },
  {
    how: 'pagehide and pageshow alone',
    async leave(browser, page) {
      await page.evaluate(() => window.dispatchEvent(new PageTransitionEvent('pagehide', { persisted: true })));
    },
    async back(page) {
      await page.evaluate(() => window.dispatchEvent(new PageTransitionEvent('pageshow', { persisted: true })));
    },
  },
];

async function pageReturn(browser, base) {
  for (const way of RETURNS) {
    const page = await phonePage(browser);
    await page.goto(`${base}/index.html?scenario=/source/tests/web/page_return.scn`);
    const until = Date.now() + 120000;
    while (!records(page).some((r) => r.kind === 'mark' && r.text === 'ready')) {
      if (Date.now() > until) throw new Error('the scenario never reached its mark "ready"');
      await sleep(100);
    }
    const before = await soundState(page);
    await page.evaluate(() => {
      const sound = Module.SDL2.audioContext;
      window.soundStates = [];
      sound.addEventListener('statechange', () => soundStates.push(sound.state));
    });
    const other = await way.leave(browser, page);
    await sleep(1500);
    const whileHidden = await soundState(page);
    await way.back(page, other);
    const { code, title } = await ended(page);
    const states = await page.evaluate(() => soundStates.join(' -> '));
    const trace = records(page);
    const mark = trace.findIndex((r) => r.kind === 'mark' && r.text === 'ready');
    const since = trace.slice(mark).map((r) => `${r.kind} ${r.text}`);
    const at = (t) => since.indexOf(t);
    console.log(`${way.how}, since the mark:`,
                since.filter((t) => /^(ad app-open|log App State)/.test(t)).join(' | '));
    check(code === 0 && /^\d+ passed, 0 failed$/.test(title),
          `${way.how}: the app-open ad shows on the return (exit ${code}, "${title}")`);
    check(at('log App State is Background') >= 0 && at('log App State is Background') < at('log App State is Foreground') &&
          at('log App State is Foreground') < at('ad app-open show'),
          `${way.how}: the trace has the background, the foreground and then the ad`);
    check(before === 'running' && whileHidden === 'suspended' && /^suspended -> running\b/.test(states),
          `${way.how}: the sound is suspended while away and resumed on the return ` +
          `(${before}, away ${whileHidden}; ${states})`);
    await page.close();
  }
}

// ---- store

const noticeShown = (page) => page.evaluate(() => getComputedStyle(document.getElementById('saveNotice')).display !== 'none');
const errorsNaming = (page, text) => page.consoleLines.filter((l) => l.includes('Store:') && l.includes(text));

// Fills the origin's storage until the browser refuses one more character:
// blocks while they fit, then one last item grown to the brim.
function fillQuota(page) {
  return page.evaluate(() => {
    let n = 0;
    const put = (k, v) => {
      try {
        localStorage.setItem(k, v);
        return true;
      } catch (e) {
        return false;
      }
    };
    const block = 'x'.repeat(1 << 20);
    while (put('filler/' + n, block)) n++;
    let top = '';
    put('filler/top', top);
    for (let size = 1 << 19; size >= 1; size >>= 1)
      while (put('filler/top', top + 'x'.repeat(size))) top += 'x'.repeat(size);
    return n * block.length + top.length;
  });
}

async function store(browser, base) {
  // Storage turned off altogether: the game plays from memory and the
  // player is told so on the page.
  const off = await phonePage(browser);
  await off.evaluateOnNewDocument(() => Object.defineProperty(window, 'localStorage', {
    get() { throw new DOMException('storage is turned off', 'SecurityError'); },
  }));
  await off.goto(`${base}/index.html`);
  await new Game(off).scene('MainMenu');
  check(errorsNaming(off, 'refuses local storage').length === 1 && (await noticeShown(off)),
        'storage turned off: one error line, and the page tells the player');
  await off.close();

  const page = await phonePage(browser);
  const game = new Game(page);
  await page.goto(`${base}/index.html`);
  await game.scene('MainMenu');

  // One item the page cannot read, and one whose name it cannot read: the
  // rest of the progress still reads, each odd item said once.
  await page.evaluate((coins, odd, x) => {
    localStorage.setItem(coins, '9000');
    localStorage.setItem(odd, 'a' + String.fromCharCode(0xd800));
    localStorage.setItem(x + String.fromCharCode(0xdc00), '5');
  }, gameItem('Coins'), gameItem('odd'), gameItem('x'));
  await page.reload();
  await game.scene('MainMenu');
  check((await game.stored('Coins')) === 9000, `an unreadable item hides no kept progress (Coins ${await game.stored('Coins')})`);
  check(errorsNaming(page, "'odd'").length === 1 && errorsNaming(page, `'${gameItem('x')}\\udc00'`).length === 1,
        `one error line names each unreadable item (${errorsNaming(page, 'odd').concat(errorsNaming(page, gameItem('x'))).join(' / ')})`);
  await page.evaluate((x) => localStorage.removeItem(x + String.fromCharCode(0xdc00)), gameItem('x'));

  // A full quota at start: what is kept still reads.
  const fillers = await fillQuota(page);
  await page.reload();
  await game.scene('MainMenu');
  await sleep(1000);
  await game.closeAd();
  check((await game.stored('Coins')) === 9000,
        `a full quota (${fillers} characters of filler) hides no kept progress (Coins ${await game.stored('Coins')})`);
  check(!(await noticeShown(page)), 'reading alone tells the player nothing');

  // A set the quota refuses: the reward stops there, the coins stay what is
  // kept, and the player is told once.
  await game.tap('free_coins_button');
  await page.waitForFunction(() => getComputedStyle(document.getElementById('saveNotice')).display !== 'none',
                             { timeout: 30000 }).catch(() => {});
  await sleep(500);
  const refused = errorsNaming(page, 'cannot keep Coins=');
  check(await noticeShown(page), 'a refused set shows the notice on the page');
  check(refused.length === 1 && (await game.stored('Coins')) === 9000,
        `the refused set stops the reward: Coins stay 9000 (${await game.stored('Coins')}; ${refused.join(' / ')})`);
  await game.closeAd();
  await page.screenshot({ path: path.join(outDir, 'web_cannot_save_844x390.png') });
  await page.setViewport({ ...PHONE, width: 667, height: 375 });
  await sleep(500);
  await page.screenshot({ path: path.join(outDir, 'web_cannot_save_667x375.png') });
  const box = await (await page.$('#saveNotice')).boundingBox();
  await page.touchscreen.tap(box.x + box.width / 2, box.y + box.height / 2);
  await sleep(300);
  check(!(await noticeShown(page)), 'a tap closes the notice');
  await game.tap('free_coins_button');
  const until = Date.now() + 30000;
  while (errorsNaming(page, 'cannot keep Coins=').length < 2 && Date.now() < until) await sleep(200);
  await game.closeAd();
  check(errorsNaming(page, 'cannot keep Coins=').length === 2 && !(await noticeShown(page)),
        'a second refused set is not told again');

  // Room again: the next reward is kept and survives a reload.
  await page.evaluate(() => {
    for (let i = localStorage.length - 1; i >= 0; i--)
      if (localStorage.key(i).startsWith('filler/')) localStorage.removeItem(localStorage.key(i));
  });
  const coins = await game.freeCoins(9000);
  await page.reload();
  await game.scene('MainMenu');
  check(coins > 9000 && (await game.stored('Coins')) === coins, `with room again a reward is kept (${coins})`);
  await page.close();
}

// ---- tabs

async function tabs(browser, base) {
  const a = await phonePage(browser);
  const b = await phonePage(browser);
  const games = [new Game(a), new Game(b)];
  for (const g of games) {
    await g.page.bringToFront();
    await g.page.goto(`${base}/index.html`);
    await g.scene('MainMenu');
    await sleep(1000);
    await g.closeAd();
  }
  const start = await games[0].stored('Coins');
  const earned = [];
  let last = start;
  for (const g of games) {
    await g.page.bringToFront();
    await sleep(500);
    last = await g.freeCoins(await g.stored('Coins'));
    earned.push(last);
  }
  const reward = earned[0] - start;
  await a.bringToFront();
  await a.reload();
  await games[0].scene('MainMenu');
  const kept = await games[0].stored('Coins');
  check(reward > 0 && earned[1] === start + 2 * reward && kept === earned[1],
        `two tabs each earn ${reward} coins and both are kept (${start} -> ${earned.join(' -> ')}; after a reload ${kept})`);
  await a.close();
  await b.close();
}

// ---- limits

async function limits(browser, base, routes) {
  // 3,000,000 lines: more than the page's memory holds.
  routes['/huge.scn'] = (req, res) => {
    res.writeHead(200, { 'Content-Type': 'text/plain' });
    const block = 'mark a-line-of-a-scenario-far-too-long-for-the-page\n'.repeat(10000);
    let n = 0;
    const more = () => {
      while (n < 300) {
        n++;
        if (!res.write(block)) return res.once('drain', more);
      }
      res.end();
    };
    more();
  };
  const page = await phonePage(browser);
  await page.goto(`${base}/index.html?scenario=/huge.scn&headless`);
  const { code, title } = await ended(page, 300000);
  const status = await page.evaluate(() => {
    const s = document.getElementById('status');
    return getComputedStyle(s).display !== 'none' ? s.textContent : '';
  });
  const named = page.consoleLines.filter((l) => l.includes('/huge.scn') && /out of memory/.test(l));
  check(code === 2 && title === 'scenario stopped: out of memory while loading /huge.scn' && /out of memory/.test(status) &&
        named.length > 0,
        `a scenario too large for the page ends the run visibly (exit ${code}, "${title}", page: "${status}", ` +
        `console: "${named.join(' / ')}")`);
  await page.screenshot({ path: path.join(outDir, 'web_out_of_memory.png') });
  await page.close();

  // Any other error the game's code does not catch (here a bad read in the
  // wasm, from a timer as a frame would meet it) ends the game visibly too.
  const broken = await phonePage(browser);
  await broken.goto(`${base}/index.html`);
  await new Game(broken).scene('MainMenu');
  await broken.evaluate(() => setTimeout(() => Module._farm_stored(0x7ffffff0)));
  await broken.waitForFunction(() => farmPage.exitCode !== null, { timeout: 10000 }).catch(() => {});
  const said = await broken.evaluate(() => `${farmPage.exitCode} ${document.getElementById('status').textContent}`);
  check(/^134 The farm stopped: .*memory access out of bounds/.test(said), `an uncaught error ends the game visibly (${said})`);
  await broken.close();

  // A redirect: to another site refused, on this site followed.
  const asked = [];
  const other = http.createServer((req, res) => {
    asked.push(req.url);
    res.writeHead(200, { 'Content-Type': 'text/plain', 'Access-Control-Allow-Origin': '*' });
    res.end('waitfor scene MainMenu 30\n');
  });
  await new Promise((r) => other.listen(0, '127.0.0.1', r));
  const elsewhere = `http://127.0.0.1:${other.address().port}/x.scn`;
  routes['/elsewhere.scn'] = (req, res) => { res.writeHead(302, { Location: elsewhere }); res.end(); };
  routes['/moved.scn'] = (req, res) => { res.writeHead(302, { Location: '/tiny.scn' }); res.end(); };
  routes['/tiny.scn'] = (req, res) => { res.writeHead(200, { 'Content-Type': 'text/plain' }); res.end('waitfor scene MainMenu 30\n'); };
  try {
    const away = await phonePage(browser);
    await away.goto(`${base}/index.html?scenario=/elsewhere.scn&headless`);
    await away.waitForFunction(() => /refused|passed|not found/.test(document.title), { timeout: 20000 }).catch(() => {});
    await sleep(1000);
    const ran = records(away).length;
    check((await away.title()) === 'scenario refused' && ran === 0,
          `a scenario redirected to another site is refused ("${await away.title()}", ${ran} trace records; ` +
          `the other site was asked ${asked.length} time(s))`);
    await away.close();
    const moved = await phonePage(browser);
    await moved.goto(`${base}/index.html?scenario=/moved.scn&headless`);
    const r = await ended(moved, 120000);
    check(r.code === 0 && r.title === '1 passed, 0 failed', `a redirect within the site is followed ("${r.title}")`);
    await moved.close();
  } finally {
    other.close();
    if (other.closeAllConnections) other.closeAllConnections();
  }
}

const routes = {};
const modes = { return: pageReturn, store, tabs, limits };
run(async (browser, base) => {
  if (!modes[mode]) throw new Error('unknown mode ' + mode);
  await modes[mode](browser, base, routes);
}, routes, mode === 'return' ? ['--autoplay-policy=no-user-gesture-required'] : []);
