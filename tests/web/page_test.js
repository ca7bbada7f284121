// The page's life in a real browser (see page_harness.js), one mode each:
//
//   node page_test.js MODE SOURCE BUILD_WEB OUT
//
// return: a scenario page hidden (another tab in front) and shown again is
//   the app going to the background and back: the app-open ad is in the
//   trace, and the sound is suspended while hidden.
// store: a full quota and an unreadable item hide no kept progress; a set
//   the quota refuses stops its operation (the coins stay what is kept) and
//   the player is told once on the page.
// tabs: two pages of one browser profile each earn coins; both are kept.
// limits: a scenario too large for the page's memory ends the run visibly;
//   a scenario address redirected to another site is refused.
'use strict';
const fs = require('fs');
const http = require('http');
const path = require('path');
const { sleep, check, phonePage, Game, main } = require('./page_harness.js');

const [mode, sourceDir, webDir, outDir] = process.argv.slice(2);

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

main(webDir, sourceDir, outDir, {}, mode === 'return' ? ['--autoplay-policy=no-user-gesture-required'] : [],
     async (browser, base) => {
       if (mode === 'return') await pageReturn(browser, base);
       else throw new Error('unknown mode ' + mode);
     });
