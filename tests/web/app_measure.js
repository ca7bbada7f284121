// The opening figures of the phone version (web_measure.js prints them
// beside their targets; nothing here passes or fails), with the page served
// by our own server as a player gets it:
//   - bytes over the wire on a first visit (bodies the server sent, the
//     offline worker's install included, till the menu and the worker
//     are in), and which files they were;
//   - the first drawn frame of the game on DevTools' "Fast 3G" (1.6 Mbit/s),
//     from the navigation's start;
//   - on a second visit, offline, the first menu frame beside the splash's
//     own loading time.
'use strict';
const fs = require('fs');
const path = require('path');
const { spawn } = require('child_process');
const { PredefinedNetworkConditions } = require('puppeteer-core');

const { PHONE } = require('./page_kit');
const TARGETS = { bytes: 1.6e6, firstFrameMs: 9000, overSplashMs: 500 };

// Our server, its request log read for the bytes sent.
function server(sourceDir, webDir) {
  return new Promise((resolve, reject) => {
    const proc = spawn('python3', [path.join(sourceDir, 'scripts/serve_web.py'), webDir, '--port', '0'],
                       { stdio: ['ignore', 'pipe', 'pipe'] });
    const log = [];
    let err = '';
    proc.stderr.on('data', (d) => {
      err += d;
      for (;;) {
        const i = err.indexOf('\n');
        if (i < 0) break;
        const m = /"GET (\S+) [^"]*" (\d+) (\d+)/.exec(err.slice(0, i));
        if (m) log.push({ path: m[1], status: +m[2], bytes: +m[3] });
        err = err.slice(i + 1);
      }
    });
    proc.stdout.on('data', (d) => {
      const m = /serving on (\d+)/.exec(String(d));
      if (m) resolve({ base: `http://127.0.0.1:${m[1]}`, log, stop: () => proc.kill() });
    });
    proc.on('exit', (code) => reject(new Error('the server exited ' + code)));
  });
}

function splashSeconds(sourceDir) {
  const splash = JSON.parse(fs.readFileSync(path.join(sourceDir, 'content/scenes/splash.json'), 'utf8'));
  for (const o of splash.objects)
    for (const c of o.components || []) if (c.type === 'SplashScreenScript') return c.fields.loadingTime;
  return null;
}

async function appFigures(browser, sourceDir, webDir) {
  const srv = await server(sourceDir, webDir);
  const loadingS = splashSeconds(sourceDir);
  const ctx = await browser.createBrowserContext();
  try {
    // First visit, full speed: the bytes.
    let page = await ctx.newPage();
    await page.emulate({ viewport: PHONE, userAgent: 'Mozilla/5.0 (Linux; Android 14) Mobile' });
    await page.goto(srv.base + '/');
    await page.waitForFunction(() => window.farmPage && farmPage.scenes.MainMenu, { timeout: 120000 });
    await page.waitForFunction((id) => caches.has('ten-fields-' + id), { timeout: 120000 },
                               await page.evaluate(() => farmApp.build));
    const byFile = {};
    for (const r of srv.log) byFile[r.path] = (byFile[r.path] || 0) + r.bytes;
    const total = Object.values(byFile).reduce((a, b) => a + b, 0);
    const biggest = Object.entries(byFile).sort((a, b) => b[1] - a[1]).slice(0, 4)
      .map(([p, b]) => `${p} ${(b / 1e6).toFixed(2)} MB`).join(', ');
    if (process.env.FARM_MEASURE_LOG) console.log(srv.log);
    console.log(`first visit over the wire: ${(total / 1e6).toFixed(2)} MB in ${srv.log.length} requests ` +
                `(target <= ${TARGETS.bytes / 1e6} MB); most: ${biggest}`);

    // Second visit, offline: the menu beside the splash's own time.
    await page.close();
    page = await ctx.newPage();
    await page.emulate({ viewport: PHONE, userAgent: 'Mozilla/5.0 (Linux; Android 14) Mobile' });
    await page.setOfflineMode(true);
    await page.goto(srv.base + '/');
    await page.waitForFunction(() => window.farmPage && farmPage.scenes.MainMenu, { timeout: 120000 });
    const t = await page.evaluate(() => ({ splash: farmPage.scenes.Splash, menu: farmPage.scenes.MainMenu,
                                           start: farmApp.timing.start, files: farmApp.timing.files,
                                           runtime: farmApp.timing.runtime }));
    console.log(`second visit, offline: first menu frame ${(t.menu / 1000).toFixed(2)} s after the navigation ` +
                `(the page's script at ${(t.start / 1000).toFixed(2)} s, the game's files in at ${(t.files / 1000).toFixed(2)} s, ` +
                `its code running at ${(t.runtime / 1000).toFixed(2)} s, ` +
                `splash from ${(t.splash / 1000).toFixed(2)} s; target <= splash time ${loadingS} s + 0.5 s = ` +
                `${(loadingS + TARGETS.overSplashMs / 1000).toFixed(1)} s)`);
    await page.close();
  } finally {
    await ctx.close();
  }

  // A first visit on a phone's slow link: the game's first drawn frame.
  const slow = await browser.createBrowserContext();
  try {
    const page = await slow.newPage();
    await page.emulate({ viewport: PHONE, userAgent: 'Mozilla/5.0 (Linux; Android 14) Mobile' });
    const link = PredefinedNetworkConditions['Fast 3G'];
    await page.emulateNetworkConditions(link);
    await page.goto(srv.base + '/', { waitUntil: 'domcontentloaded' });
    await page.waitForFunction(() => window.farmPage && farmPage.scenes.Splash, { timeout: 180000 });
    const first = await page.evaluate(() => farmPage.scenes.Splash);
    const barMs = await page.evaluate(() => performance.getEntriesByType('paint').map((p) => p.startTime)[0] || 0);
    console.log(`first visit on ${(link.download * 8 / 1e6).toFixed(2)} Mbit/s, ${link.latency} ms latency: ` +
                `loading screen drawn at ${(barMs / 1000).toFixed(2)} s, first game frame ${(first / 1000).toFixed(2)} s ` +
                `after the navigation (target <= ${TARGETS.firstFrameMs / 1000} s)`);
    await page.close();
  } finally {
    await slow.close();
    srv.stop();
  }
}

module.exports = { appFigures };
