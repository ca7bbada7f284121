// The app's own screens at phone sizes (app_test.js screens): the loading
// screen with its bar fed by the bytes received, the splash filling the
// screen at any shape, the goodbye after the exit and the three shipped
// pages. Screenshots go to OUT.
'use strict';
const path = require('path');
const kit = require('./page_kit');
const { check, sleep, Game } = kit;

const SIZES = [[844, 390, 3], [667, 375, 2], [932, 430, 3]];
const SLOW = { download: 1.6e6 / 8, upload: 750e3 / 8, latency: 150 };  // a phone's 1.6 Mbit/s link

// Colours of a screenshot at points given as fractions of its size.
async function pixels(browser, png, points) {
  const page = await browser.newPage();
  try {
    return await kit.inPicture(page, png, (g, pts) => {
      const { width, height } = g.canvas;
      return pts.map(([fx, fy]) => {
        const x = Math.min(width - 1, Math.round(fx * (width - 1)));
        const y = Math.min(height - 1, Math.round(fy * (height - 1)));
        return Array.from(g.getImageData(x, y, 1, 1).data.slice(0, 3));
      });
    }, points);
  } finally {
    await page.close();
  }
}
const near = (a, b) => a.every((v, i) => Math.abs(v - b[i]) <= 6);

// The element covers the whole viewport.
function covers(page, selector) {
  return page.evaluate((sel) => {
    const r = document.querySelector(sel).getBoundingClientRect();
    return r.left <= 0 && r.top <= 0 && r.right >= innerWidth && r.bottom >= innerHeight;
  }, selector);
}

async function screens(browser, cleanup, { sourceDir, webDir, outDir }) {
  const server = await kit.startServer(sourceDir, webDir);
  cleanup(server.stop);
  for (const [w, h, dpr] of SIZES) {
    const size = `${w}x${h}`;
    // A first visit each: a context of its own, with no worker or cache of the last.
    const context = await browser.createBrowserContext();
    const page = await kit.phonePage(context, { ...kit.PHONE, width: w, height: h, deviceScaleFactor: dpr });
    const cdp = await page.target().createCDPSession();
    await cdp.send('Network.enable');
    await cdp.send('Network.emulateNetworkConditions', { offline: false, downloadThroughput: SLOW.download,
                                                         uploadThroughput: SLOW.upload, latency: SLOW.latency });
    await page.goto(server.base + '/', { waitUntil: 'domcontentloaded' });
    // Mid-way through the download: the bar shows the share of bytes received.
    await page.waitForFunction(() => window.farmApp && farmApp.loaded > 0.25 * farmApp.total, { timeout: 120000, polling: 100 });
    const bar = await page.evaluate(async () => {
      await new Promise((r) => requestAnimationFrame(() => requestAnimationFrame(r)));
      const fill = document.getElementById('loading-fill').getBoundingClientRect().width;
      const whole = document.querySelector('#loading .bar').getBoundingClientRect().width - 6;  // less its border
      return { shown: fill / whole, got: farmApp.loaded / farmApp.total,
               title: document.querySelector('#loading .title').textContent };
    });
    const png = await page.screenshot({ path: path.join(outDir, `loading_${size}.png`) });
    check(bar.got < 0.95 && Math.abs(bar.shown - bar.got) < 0.08 && bar.title === 'Ten Fields',
          `${size}: the loading screen's bar shows ${(100 * bar.shown).toFixed(0)}% with ${(100 * bar.got).toFixed(0)}% ` +
          `of the bytes in, under "${bar.title}"`);
    const edge = await pixels(browser, png, [[0, 0.05], [1, 0.05], [0, 0.97], [1, 0.97], [0.5, 0.05]]);
    check((await covers(page, '#loading')) && near(edge[0], edge[1]) && near(edge[2], edge[3]) && near(edge[0], edge[4]),
          `${size}: the loading screen fills the screen (corners ${JSON.stringify(edge)})`);
    await cdp.send('Network.emulateNetworkConditions', { offline: false, downloadThroughput: -1, uploadThroughput: -1, latency: 0 });

    // The splash: sky and field reach every edge, whatever the shape.
    await page.waitForFunction(() => window.farmPage && farmPage.scene === 'Splash', { timeout: 120000 });
    await sleep(800);
    const splash = await page.screenshot({ path: path.join(outDir, `splash_${size}.png`) });
    const s = await pixels(browser, splash, [[0, 0.03], [0.02, 0.03], [1, 0.03], [0.98, 0.03], [0, 0.98], [1, 0.98], [0.1, 0.98]]);
    check(near(s[0], s[2]) && near(s[1], s[3]) && near(s[4], s[5]) && near(s[4], s[6]) && !near(s[0], s[4]),
          `${size}: the splash covers the screen edge to edge (sky ${s[0]} | ${s[2]}, field ${s[4]} | ${s[5]})`);
    await context.close();
  }

  // The exit: "Yes" ends the game; the page, which cannot close itself, says goodbye.
  const page = await kit.phonePage(browser);
  const game = new Game(page);
  await page.goto(server.base + '/');
  await game.scene('MainMenu');
  await sleep(1500);
  await game.closeAd();
  await game.tap('exit_button');
  await game.tap('exit_yes');
  await page.waitForFunction(() => farmPage.exitCode !== null, { timeout: 20000 });
  await sleep(300);
  const thanks = await page.evaluate(() => ({
    shown: getComputedStyle(document.getElementById('thanks')).display !== 'none',
    text: document.getElementById('thanks').innerText,
    frames: window.farmPage.exitCode,
  }));
  await page.screenshot({ path: path.join(outDir, 'thanks.png') });
  check(thanks.shown && /Thanks for playing/.test(thanks.text) && (await covers(page, '#thanks')),
        `after "Yes", the page says "${thanks.text.replace(/\n/g, ' / ')}" over the whole screen (exit ${thanks.frames})`);
  const running = await page.evaluate(() => { try { return Module.ccall('farm_frames', 'number', [], []); } catch (e) { return -1; } });
  await sleep(500);
  const later = await page.evaluate(() => { try { return Module.ccall('farm_frames', 'number', [], []); } catch (e) { return -1; } });
  check(later === running, `the game has stopped (frames ${running} -> ${later})`);
  await page.touchscreen.tap(400, 200);
  await game.scene('MainMenu');
  check(true, 'a tap on the goodbye plays again: the menu is back');

  // The menu's three addresses open the pages shipped with the game (the
  // privacy policy from the settings panel).
  const pages = [[['rate_button'], 'rate.html', /Rate Ten Fields/], [['more_games_button'], 'more-games.html', /More games/],
                 [['settings_button', 'privacy_button'], 'privacy.html', /Privacy policy/]];
  await sleep(1500);
  await game.closeAd();
  for (const [buttons, file, heading] of pages) {
    for (const b of buttons.slice(0, -1)) await game.tap(b);
    const opened = new Promise((resolve) => page.browser().once('targetcreated', resolve));
    await game.tap(buttons[buttons.length - 1]);
    const target = await Promise.race([opened, sleep(10000).then(() => null)]);
    const tab = target && (await target.page());
    const button = buttons.join(' then ');
    if (!check(tab, `${button} opens a tab`)) continue;
    await tab.waitForFunction(() => document.readyState === 'complete', { timeout: 20000 });
    check(tab.url() === `${server.base}/pages/${file}` && heading.test(await tab.title()),
          `${button} opens the shipped page ${tab.url()} ("${await tab.title()}")`);
    await tab.setViewport({ ...kit.PHONE });
    await tab.screenshot({ path: path.join(outDir, `page_${file.replace('.html', '')}.png`) });
    if (file === 'privacy.html') {
      // It says what the game keeps: progress on the device, a local log, test ads.
      const text = await tab.evaluate(() => document.body.innerText);
      check(/on your own device/.test(text) && /local analytics log/i.test(text) && /test ads only/.test(text),
            'the privacy policy names the progress on the device, the local analytics log and the test ads');
    }
    await tab.close();
  }
  await page.close();
}

module.exports = { screens };
