// Figures of the phone version (not a test: nothing here passes or fails):
// the build's size raw and gzip-compressed, the time from opening the page
// to the first menu frame in headless Chromium on loopback, and the median
// frame time of a level played by its solution in the page at a phone's
// viewport, beside the same run in a desktop window under Xvfb.
//
// The frame figures of the two are the same measure: from the frame's
// first drawing work to the GPU having drawn it (the desktop waits with
// glFinish, the page by reading a pixel back, since WebGL's finish waits
// for nothing), without the present. The desktop runs at the page's sizes
// in CSS pixels and at the pixel count of its canvas at DPR 3. Free play in
// the page adds the pace a player sees: the browser's frame intervals, its
// compositing and headless Chromium's read-back of each shown frame
// included, held to the display's 60 Hz.
//
// First, the opening figures of the app (app_measure.js): bytes over the
// wire on a first visit, the first frame on a 1.6 Mbit/s link, and the menu
// on an offline second visit, each beside its target.
// Then the phone's frame at a 120 Hz display, each figure beside its target
// (met, or missed by how much): the drawn level frame at DPR 3 with the 3D
// scale following the GPU (and the scale it settled at), at DPR 1 and DPR 3
// at full scale, all budgeted for 120 Hz (&hz=120); and free play at
// &hz=120: the median interval between the page's own frames, the share of
// them over 8.3 ms, and the page's CPU side of a frame.
//
//   NODE_PATH=$(scripts/web --node) node tests/web/web_measure.js SOURCE BUILD_WEB FARM [LEVEL]
'use strict';
const fs = require('fs');
const http = require('http');
const os = require('os');
const path = require('path');
const zlib = require('zlib');
const { spawnSync } = require('child_process');
const puppeteer = require('puppeteer-core');
const names = require('../../src/web/store_names.js');

const [sourceDir, webDir, farmExe, levelArg] = process.argv.slice(2);
const level = Number(levelArg || 9);
const { PHONE } = require('./page_kit');

function sizes() {
  let raw = 0, gz = 0;
  for (const f of ['farm.wasm', 'farm.js', 'farm.data', 'index.html']) {
    const b = fs.readFileSync(path.join(webDir, f));
    const z = zlib.gzipSync(b, { level: 9 }).length;
    raw += b.length;
    gz += z;
    console.log(`${f.padEnd(11)} ${(b.length / 1e6).toFixed(2).padStart(6)} MB raw  ${(z / 1e6).toFixed(2).padStart(6)} MB gzip`);
  }
  console.log(`${'all'.padEnd(11)} ${(raw / 1e6).toFixed(2).padStart(6)} MB raw  ${(gz / 1e6).toFixed(2).padStart(6)} MB gzip (target <= 8 MB)`);
}

// The level reached at once from the splash, then played by its solution (as scripts/bench does).
function levelScenario(dir) {
  const solution = fs.readFileSync(path.join(sourceDir, `content/solutions/level${level}.scn`), 'utf8');
  const rest = solution.slice(solution.search(/^mark /m));
  const text = [`set LevelNumberCottonMode ${level}`, 'ads app-open nofill', 'call @SplashScreenScript.LoadMainMenu',
                'wait 0.02', 'call @MainMenuManager.LoadGamePlay', 'waitfor scene GamePlay 5', rest].join('\n');
  const file = path.join(dir, `level${level}_frames.scn`);
  fs.writeFileSync(file, text);
  return file;
}

function serve(extraDir) {
  const server = http.createServer((req, res) => {
    let p = decodeURIComponent(new URL(req.url, 'http://x').pathname);
    const root = p.startsWith('/extra/') ? extraDir : webDir;
    if (p.startsWith('/extra/')) p = p.slice('/extra'.length);
    if (p === '/') p = '/index.html';
    const file = path.join(root, path.normalize(p));
    if (!file.startsWith(root + path.sep) || !fs.existsSync(file)) { res.writeHead(404); res.end(); return; }
    const type = { '.wasm': 'application/wasm', '.js': 'text/javascript', '.html': 'text/html' }[path.extname(file)];
    res.writeHead(200, { 'Content-Type': type || 'application/octet-stream' });
    fs.createReadStream(file).pipe(res);
  });
  return new Promise((r) => server.listen(0, '127.0.0.1', () => r(server)));
}

const load = () => os.loadavg().map((l) => l.toFixed(1)).join(' ');

// Free play in the page's own frame loop at `url`: the level reached through
// the menu by touch with the level already current in the store, the
// throttle held down by a finger. The page, its calls and the held finger.
async function levelDriven(browser, url, dpr) {
  const page = await browser.newPage();
  await page.emulate({ viewport: { ...PHONE, deviceScaleFactor: dpr }, userAgent: 'Mozilla/5.0 (Linux; Android 14) Mobile' });
  await page.evaluateOnNewDocument((l, number, unlocked) => {
    localStorage.setItem(number, String(l));
    localStorage.setItem(unlocked, String(l));
  }, level, names.item(names.game, 'LevelNumberCottonMode'), names.item(names.game, 'LevelsUnlockedCottonMode'));
  await page.goto(url);
  await page.waitForFunction(() => window.farmPage && farmPage.scenes.MainMenu, { timeout: 60000 });
  const call = (n, t = 'number', at = [], a = []) => page.evaluate((n2, t2, at2, a2) => Module.ccall(n2, t2, at2, a2), n, t, at, a);
  const controls = async () => Object.fromEntries((await call('farm_controls', 'string')).trim().split('\n')
    .map((l) => l.split(' ')).map(([k, x, y]) => [k, { x: +x, y: +y }]));
  const tap = async (suffix) => {
    for (let i = 0; i < 100; i++) {
      const c = await controls();
      if (await call('farm_ad_showing')) await page.touchscreen.tap(c['ad-close'].x, c['ad-close'].y);
      const k = Object.keys(c).find((n) => n.endsWith('/' + suffix) || n === suffix);
      if (k) { await page.touchscreen.tap(c[k].x, c[k].y); return c[k]; }
      await new Promise((r) => setTimeout(r, 200));
    }
    throw new Error('no ' + suffix + ' among ' + Object.keys(await controls()).join(' '));
  };
  for (const c of ['play_button', 'garage_play', 'mode_cotton', `level${level}`]) await tap(c);
  await page.waitForFunction(() => farmPage.scene === 'GamePlay', { timeout: 60000 });
  const gas = await tap('drive:gas');
  const held = await page.touchscreen.touchStart(gas.x, gas.y);
  return { page, call, held };
}

// ---- the phone's frame at a 120 Hz display: figures beside their targets
// One line each: the figure, its target, met or MISSED (by how much).
function target(what, value, unit, limit) {
  const met = value <= limit;
  const by = met ? '' : ` by ${(value - limit).toFixed(2)} ${unit} (${((value / limit - 1) * 100).toFixed(0)}%)`;
  console.log(`${what}: ${value.toFixed(2)} ${unit}  target <= ${limit} ${unit}  ${met ? 'met' : 'MISSED' + by}`);
}

// The drawn level frame (its drawing work and the GPU waited for, by a pixel
// read back) at DPR 3 with the 3D scale following the GPU and at DPR 1 at
// full scale; then free play at &hz=120: the intervals between the page's
// own frames over 10 s, with the throttle held, and its CPU side.
async function phoneFrameTargets(browser, base, scn) {
  const budget = 1000 / 120;
  for (const [dpr, scale] of [[3, 'auto'], [1, '1'], [3, '1']]) {
    const page = await browser.newPage();
    const lines = [];
    page.on('console', (m) => lines.push(m.text()));
    await page.emulate({ viewport: { ...PHONE, deviceScaleFactor: dpr }, userAgent: 'Mozilla/5.0 (Linux; Android 14) Mobile' });
    // The budget the scale follows is the display's 120 Hz interval.
    await page.goto(`${base}/index.html?scenario=/extra/${path.basename(scn)}&frames=602&scale=${scale}&hz=120`);
    await page.waitForFunction(() => window.farmPage && farmPage.exitCode !== null, { timeout: 900000 });
    const m = (lines.find((l) => l.startsWith('median frame')) || '').match(/median frame ([0-9.]+) ms over (\d+)/);
    const settled = (lines.find((l) => l.startsWith('scene scale')) || '').match(/scene scale ([0-9.]+).*median ([0-9.]+) ms/);
    const label = scale === 'auto' ? `3D scale following the GPU, settled at ${settled ? (+settled[1]).toFixed(4) : '?'}` +
                                     ` (the frames it followed: median ${settled ? settled[2] : '?'} ms)`
                                   : 'full scale';
    if (m) target(`drawn level ${level} frame, 844x390 at DPR ${dpr}, ${label} (${m[2]} frames)`, +m[1], 'ms', 8.3);
    else console.log(`drawn level ${level} frame at DPR ${dpr}: no frame figure`);
    await page.close();
  }

  const { page, call, held } = await levelDriven(browser, `${base}/index.html?hz=120`, 3);
  await new Promise((r) => setTimeout(r, 2000));  // under way, the scale settled
  await call('farm_frame_intervals', 'string');
  await new Promise((r) => setTimeout(r, 10000));
  const d = (await call('farm_frame_intervals', 'string')).trim().split('\n').map(Number).sort((a, b) => a - b);
  const scale = await call('farm_scene_scale');
  await held.end();
  const over = d.filter((v) => v > budget).length / d.length;
  target(`free play at &hz=120, level ${level}, 844x390 at DPR 3 (3D scale ${scale.toFixed(4)}): median frame interval ` +
         `over ${d.length} frames`, d[d.length >> 1], 'ms', 8.3);
  const mean = d.reduce((a, b) => a + b, 0) / d.length;
  console.log(`  share of those frames over 8.3 ms: ${(over * 100).toFixed(1)}%; mean interval ${mean.toFixed(2)} ms, ` +
              `90th percentile ${d[Math.floor(d.length * 0.9)].toFixed(2)} ms`);
  target('the page\'s CPU side of a frame (free play at &hz=120, menus included)', await call('farm_median_frame_ms'), 'ms', 1);
  await page.close();
}
// ---- end of the phone's frame

(async () => {
  console.log(`load average ${load()} (${os.cpus().length} cores)`);
  sizes();
  const work = fs.mkdtempSync(path.join(os.tmpdir(), 'farm-measure-'));
  const scn = levelScenario(work);
  const server = await serve(work);
  const base = `http://127.0.0.1:${server.address().port}`;
  const browser = await puppeteer.launch({ executablePath: '/usr/bin/chromium', headless: true,
    args: ['--no-sandbox', '--use-angle=swiftshader', '--enable-unsafe-swiftshader', '--mute-audio'] });
  try {
    // ---- the app's opening figures: begin ----
    await require('./app_measure').appFigures(browser, sourceDir, webDir);
    // ---- the app's opening figures: end ----
    const menu = [];
    for (let i = 0; i < 3; i++) {
      const page = await browser.newPage();
      await page.emulate({ viewport: PHONE, userAgent: 'Mozilla/5.0 (Linux; Android 14) Mobile' });
      await page.goto(base + '/index.html');
      await page.waitForFunction(() => window.farmPage && farmPage.scenes.MainMenu, { timeout: 60000 });
      const t = await page.evaluate(() => ({ first: farmPage.scenes.Splash, menu: farmPage.scenes.MainMenu }));
      menu.push(t);
      await page.close();
    }
    for (const t of menu) console.log(`first frame (splash) ${t.first.toFixed(0)} ms, first menu frame ${t.menu.toFixed(0)} ms after the page opened`);

    // Free play in the page's own frame loop: the level reached through the
    // menu by touch with the level already current in the store, the
    // throttle held, and the browser's frame intervals (requestAnimationFrame)
    // over 10 s: what a player sees, GPU and compositing included.
    for (const dpr of [3, 1]) {
      const { page, call, held } = await levelDriven(browser, base + '/index.html', dpr);
      const ms = await page.evaluate(() => new Promise((done) => {
        const t = [];
        const tick = (now) => { t.push(now); if (t.length < 600 && now - t[0] < 10000) requestAnimationFrame(tick); else done(t); };
        requestAnimationFrame(tick);
      }));
      await held.end();
      const d = ms.slice(1).map((v, i) => v - ms[i]).sort((a, b) => a - b);
      console.log(`browser free play, level ${level}, 844x390 at DPR ${dpr}: median frame interval ` +
                  `${d[d.length >> 1].toFixed(2)} ms over ${d.length} frames (the display's pace is 16.7 ms); ` +
                  `the page's CPU side of a frame ${(await call('farm_median_frame_ms')).toFixed(2)} ms (menus included)`);
      await page.close();
    }

    for (const dpr of [3, 1]) {
      const page = await browser.newPage();
      const lines = [];
      page.on('console', (m) => lines.push(m.text()));
      await page.emulate({ viewport: { ...PHONE, deviceScaleFactor: dpr }, userAgent: 'Mozilla/5.0 (Linux; Android 14) Mobile' });
      await page.goto(`${base}/index.html?scenario=/extra/${path.basename(scn)}&frames=602`);
      await page.waitForFunction(() => window.farmPage && farmPage.exitCode !== null, { timeout: 900000 });
      const median = lines.find((l) => l.startsWith('median frame'));
      console.log(`browser scenario drawn, level ${level}, 844x390 at DPR ${dpr} ` +
                  `(${844 * dpr}x${390 * dpr} pixels): ${median || 'no frame figure'}`);
      await page.close();
    }

    await phoneFrameTargets(browser, base, scn);
  } finally {
    await browser.close();
    server.close();
  }
  if (farmExe) {
    for (const size of ['1280x720', '844x390', '2532x1170']) {
      const [w, h] = size.split('x');
      const data = fs.mkdtempSync(path.join(work, 'data-'));
      const r = spawnSync('xvfb-run', ['-a', '-s', `-screen 0 ${w}x${h}x24`, farmExe, '--window', '--size', size,
                                       '--scenario', scn, '--frames', '602', '--data-dir', data], { encoding: 'utf8' });
      const median = (r.stderr || '').split('\n').filter((l) => l.startsWith('median frame')).pop();
      console.log(`desktop under Xvfb, level ${level}, ${size}: ${median || 'no frame figure: ' + (r.stderr || '').slice(-300)}`);
    }
  }
  fs.rmSync(work, { recursive: true, force: true });
  console.log(`load average ${load()}`);
})();
