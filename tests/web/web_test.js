// The phone version in a real browser: serves build-web/ on 127.0.0.1 and
// drives the system's Chromium (headless, software WebGL) through
// puppeteer-core as a phone held in landscape, with real touch events at the
// controls' on-screen positions (which the page reports).
//
//   node web_test.js play     SOURCE BUILD_WEB OUT
//   node web_test.js scenario SOURCE BUILD_WEB OUT FARM FILE
//   node web_test.js density  SOURCE BUILD_WEB OUT
//
// play: the menu appears; taps through the garage and level selection reach
// level 0; throttle held by one finger for 3 s while another steers moves the
// tractor; the pause button pauses; coins earned survive a reload; upright,
// the "turn your phone" notice covers the paused game. Screenshots of the
// menu and the level are written to OUT and must not be one flat colour.
// scenario: FILE (relative to SOURCE) runs in the page (?scenario=) and ends
// with the same "N passed, M failed" line and exit code as headless FARM.
// record: a session played by touch in ?record is downloaded from the page's
// control and replays, headless on the desktop (FARM) and in the page, to the
// same scene, store, analytics and ad records as the recorded page wrote.
// density: the pixel ratio changes while the menu runs; the canvas follows.
'use strict';
const fs = require('fs');
const http = require('http');
const os = require('os');
const path = require('path');
const { spawnSync } = require('child_process');
// The phone, checks, browser and the page's report of the game: page_kit.js.
const kit = require('./page_kit');
const { PHONE, USER_AGENT, sleep, check, asPhone, inPicture, Game } = kit;

const [mode, sourceDir, webDir, outDir, farmExe, scenarioFile] = process.argv.slice(2);
const UPRIGHT = { ...PHONE, width: 390, height: 844, isLandscape: false };

// build-web/ at the root; scenario files of the source tree under /source/;
// `routes` (path -> handler(req, res, url)) of a test's own answer first.
function serve(routes = {}) {
  const types = { '.html': 'text/html', '.js': 'text/javascript', '.wasm': 'application/wasm',
                  '.data': 'application/octet-stream', '.scn': 'text/plain' };
  const server = http.createServer((req, res) => {
    const url = new URL(req.url, 'http://127.0.0.1');
    if (routes[url.pathname]) return routes[url.pathname](req, res, url);
    let p = decodeURIComponent(url.pathname);
    let root = webDir;
    for (const [prefix, dir] of [['/source/', sourceDir], ['/out/', outDir]]) {
      if (!p.startsWith(prefix)) continue;
      root = dir;
      p = p.slice(prefix.length - 1);
      if (!p.endsWith('.scn')) p = '/';  // only scenarios leave the source tree and the test's folder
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

// Not one flat colour: the screenshot, drawn into a 2D canvas, has many
// colours. Decoded in the game's own page: a second tab in front would send
// the game to the background (and bring the app-open ad on its return).
function colours(page, png) {
  return inPicture(page, png, (g) => {
    const { width, height } = g.canvas;
    const d = g.getImageData(0, 0, width, height).data;
    const seen = new Set();
    for (let i = 0; i < d.length; i += 4 * 97) seen.add((d[i] << 16) | (d[i + 1] << 8) | d[i + 2]);
    return { width, height, colours: seen.size };
  });
}

async function screenshot(browser, page, name, ratio = 3) {
  const file = path.join(outDir, name);
  const png = await page.screenshot({ path: file });
  const c = await colours(page, Buffer.from(png));
  check(c.width === Math.round(PHONE.width * ratio) && c.height === Math.round(PHONE.height * ratio) && c.colours > 50,
        `${name}: ${c.width}x${c.height}, ${c.colours} colours sampled (written to ${file})`);
}

async function play(browser, base) {
  const page = await browser.newPage();
  page.on('console', (m) => { if (m.type() === 'warn' || m.type() === 'error') console.log('page:', m.text()); });
  await asPhone(page);
  const game = new Game(page);
  await page.goto(base + '/index.html');
  await game.scene('MainMenu');
  const menuMs = await page.evaluate(() => farmPage.scenes.MainMenu);
  console.log(`first menu frame ${menuMs.toFixed(0)} ms after the page opened`);
  check(true, 'the menu appears');
  await sleep(1000);
  await game.closeAd();
  await screenshot(browser, page, 'web_menu.png');

  // Coins earned from the menu's free-coins offer, to be found after a reload.
  const coinsBefore = await game.stored('Coins');
  const coins = await game.freeCoins(coinsBefore);
  check(coins > coinsBefore, `the free-coins offer pays by touch (${coinsBefore} -> ${coins} coins)`);

  // Through the garage, the mode and the level selection to level 0.
  await game.tap('play_button');
  await game.tap('garage_play');
  await game.tap('mode_cotton');
  await game.tap('level0');
  await game.scene('GamePlay');
  check(true, 'taps through the garage and level selection reach level 0');
  const gas = await game.control('drive:gas', 30000);
  const steer = await game.control('drive:right', 5000).catch(() => game.control('drive:wheel', 1000));
  await game.closeAd();
  await sleep(500);

  // One finger holds the throttle for 3 s while a second one steers.
  const p0 = await game.vehicle();
  const throttle = await page.touchscreen.touchStart(gas.x, gas.y);
  await sleep(300);
  const wheel = await page.touchscreen.touchStart(steer.x, steer.y);
  await sleep(2700);
  const p1 = await game.vehicle();
  await screenshot(browser, page, 'web_level.png');
  await wheel.end();
  await throttle.end();
  const moved = p0 && p1 ? Math.hypot(p1[0] - p0[0], p1[2] - p0[2]) : 0;
  check(moved > 2, `throttle held by touch 3 s while steering moves the tractor ${moved.toFixed(1)} m ` +
                   `(${p0 && p0.join(',')} -> ${p1 && p1.join(',')})`);

  // The pause button pauses: the pause panel comes up and the tractor stands
  // hidden (the game's own pause); resume brings it back.
  await sleep(1000);
  await game.tap('pause_button');
  await game.control('resume_button');
  const paused = await game.controls();
  const hidden = await game.vehicle();
  await page.screenshot({ path: path.join(outDir, 'web_paused.png') });
  check(Object.keys(paused).some((k) => k.endsWith('/resume_button')) && hidden === null,
        `the pause button pauses (on screen: ${Object.keys(paused).join(', ')}; tractor ${hidden})`);
  await game.tap('resume_button');
  await sleep(500);
  check((await game.vehicle()) !== null, 'resume brings the tractor back');

  // Upright: the notice covers the game, which waits.
  await page.setViewport(UPRIGHT);
  await sleep(500);
  const f0 = await game.frames();
  await sleep(1000);
  const f1 = await game.frames();
  const notice = await page.evaluate(() => getComputedStyle(document.getElementById('notice')).display);
  check(notice !== 'none' && f1 === f0, `upright, the rotate notice shows (${notice}) over the paused game ` +
                                        `(frames ${f0} -> ${f1})`);
  // Opaque, so that on an upright first visit "Loading..." does not show through it.
  const noticeBack = await page.evaluate(() => getComputedStyle(document.getElementById('notice')).backgroundColor);
  check(/^rgb\(/.test(noticeBack), `the rotate notice is opaque (${noticeBack})`);
  await page.screenshot({ path: path.join(outDir, 'web_upright.png') });
  await page.setViewport(PHONE);
  await sleep(1000);
  check((await game.frames()) > f1, 'turned back, the game goes on');

  // A reload keeps the coins.
  await page.reload();
  await game.scene('MainMenu');
  const reloaded = await game.call('farm_stored', 'number', ['string'], ['Coins']);
  check(reloaded === coins, `a reload keeps the coins (${reloaded})`);
  await page.close();
}

// The records a replay must give back: scene, store, analytics and ad, less
// the stored values a replay's set-up lines write at frame 0, up to a frame.
function replayed(lines, lastFrame) {
  return lines.filter((l) => /"kind":"(scene|store|analytics|ad)"/.test(l))
    .filter((l) => !/"frame":0,"kind":"store"/.test(l))
    .filter((l) => JSON.parse(l).frame <= lastFrame);
}

async function record(browser, base) {
  const downloads = fs.mkdtempSync(path.join(os.tmpdir(), 'farm-rec-'));
  const context = await browser.createBrowserContext({ downloadBehavior: { policy: 'allow', downloadPath: downloads } });
  const page = await context.newPage();
  const trace = [];
  page.on('console', (m) => {
    const t = m.text();
    if (t.startsWith('{"')) trace.push(t);
    else if (m.type() === 'warn' || m.type() === 'error') console.log('page:', t);
  });
  await asPhone(page);
  const game = new Game(page);
  await game.toMenu(base + '/index.html?record&trace');

  // A rewarded video from the menu, then through the garage to level 0.
  await game.freeCoins(await game.call('farm_stored', 'number', ['string'], ['Coins']));
  await game.tap('play_button');
  await game.tap('garage_next');  // a look at the next tractor, and back to the owned one
  await game.tap('garage_previous');
  await game.tap('garage_play');
  await game.tap('mode_cotton');
  await game.tap('level0');
  await game.scene('GamePlay');
  const gas = await game.control('drive:gas', 30000);
  const steer = await game.control('drive:right', 5000).catch(() => game.control('drive:wheel', 1000));
  await game.closeAd();
  await sleep(500);
  // Both fingers: one holds the throttle while the other steers.
  const throttle = await page.touchscreen.touchStart(gas.x, gas.y);
  await sleep(1200);
  const wheel = await page.touchscreen.touchStart(steer.x, steer.y);
  await sleep(1500);
  await wheel.end();
  await sleep(500);
  await throttle.end();
  await sleep(500);
  await game.tap('pause_button');
  await game.tap('resume_button');
  await sleep(500);
  // The page hidden behind another tab and shown again: the app's return,
  // with its app-open ad, closed by the player.
  const other = await context.newPage();
  await other.bringToFront();
  await sleep(800);
  await page.bringToFront();
  await sleep(1500);
  await game.closeAd();
  await other.close();
  await sleep(500);

  // Handed over from the page's own control.
  await page.screenshot({ path: path.join(outDir, 'web_recording.png') });
  await page.touchscreen.tap(...(await centre(page, '#rec-open')));
  await sleep(300);
  await page.screenshot({ path: path.join(outDir, 'web_recording_open.png') });
  await page.touchscreen.tap(...(await centre(page, '#rec-save')));
  let file = null;
  for (let i = 0; i < 100 && !file; i++) {
    await sleep(100);
    file = fs.readdirSync(downloads).find((f) => /^farm-recording-[0-9-]+\.scn$/.test(f)) || null;
  }
  if (!check(file !== null, `the page's control downloads the recording (${file})`)) return;
  const scn = fs.readFileSync(path.join(downloads, file), 'utf8');
  fs.writeFileSync(path.join(outDir, 'rec.scn'), scn);
  const frames = [...scn.matchAll(/# frame (\d+)/g)].map((m) => +m[1]);
  const lastFrame = frames.length ? frames[frames.length - 1] : 0;
  for (const line of [/^seed \d+$/m, /^press path:/m, /^down path:|^controls path:/m, /^ads close$/m,
                      /^app background$/m, /^app foreground$/m, /^expect scene GamePlay$/m, /^expect store Coins /m])
    check(line.test(scn), `the recording holds a line matching ${line}`);
  const session = replayed(trace, lastFrame);
  await context.close();

  // Headless on the desktop, from an empty data folder.
  const data = fs.mkdtempSync(path.join(os.tmpdir(), 'farm-replay-'));
  const out = path.join(outDir, 'replay.jsonl');
  const desk = spawnSync(farmExe, ['--scenario', path.join(outDir, 'rec.scn'), '--data-dir', data, '--trace', out],
                         { encoding: 'utf8' });
  fs.rmSync(data, { recursive: true, force: true });
  check(desk.status === 0 && / passed, 0 failed$/.test(lastLine(desk.stdout || '')),
        `the desktop replays it: exit ${desk.status}, "${lastLine(desk.stdout || '')}"`);
  const deskRecords = replayed(fs.readFileSync(out, 'utf8').trim().split('\n'), lastFrame);
  check(session.length > 0 && deskRecords.join('\n') === session.join('\n'),
        `the desktop's replay writes the session's ${session.length} records (it wrote ${deskRecords.length})`);
  if (deskRecords.join('\n') !== session.join('\n')) {
    fs.writeFileSync(path.join(outDir, 'session.kinds'), session.join('\n') + '\n');
    fs.writeFileSync(path.join(outDir, 'replay.kinds'), deskRecords.join('\n') + '\n');
  }

  // And in the page, on a store of its own.
  const again = await browser.newPage();
  const pageTrace = [];
  again.on('console', (m) => { if (m.text().startsWith('{"')) pageTrace.push(m.text()); });
  await again.emulate({ viewport: PHONE, userAgent: USER_AGENT });
  await again.goto(`${base}/index.html?scenario=/out/rec.scn&headless`);
  await again.waitForFunction(() => window.farmPage && farmPage.exitCode !== null, { timeout: 900000 });
  const title = await again.title();
  const code = await again.evaluate(() => farmPage.exitCode);
  check(code === 0 && / passed, 0 failed$/.test(title), `the page replays it: exit ${code}, "${title}"`);
  const pageRecords = replayed(pageTrace, lastFrame);
  check(pageRecords.join('\n') === session.join('\n'),
        `the page's replay writes the session's ${session.length} records (it wrote ${pageRecords.length})`);
  await again.close();
  fs.rmSync(downloads, { recursive: true, force: true });
}

// The centre of a page element, in CSS pixels.
async function centre(page, selector) {
  const box = await (await page.waitForSelector(selector, { visible: true })).boundingBox();
  return [box.x + box.width / 2, box.y + box.height / 2];
}

// The pixel ratio changes while the page runs (DevTools' device metrics, as
// a page moved to another screen or zoomed): the canvas follows at the new
// ratio as it does a rotation, the controls stay where a finger finds them
// (CSS pixels) and still answer.
async function density(browser, base) {
  const page = await browser.newPage();
  await asPhone(page);
  const game = new Game(page);
  await game.toMenu(base + '/index.html');
  const canvas = () => page.evaluate(() => {
    const c = document.getElementById('canvas');
    return { w: c.width, h: c.height, ratio: window.devicePixelRatio };
  });
  const first = await canvas();
  check(first.w === PHONE.width * 3 && first.h === PHONE.height * 3, `at ratio 3 the canvas is ${first.w}x${first.h}`);
  const spots = await game.controls();
  const play = Object.keys(spots).find((k) => k.endsWith('/play_button'));
  const cdp = await page.target().createCDPSession();
  for (const ratio of [2, 1, 1.5, 3]) {
    await cdp.send('Emulation.setDeviceMetricsOverride', {
      width: PHONE.width, height: PHONE.height, deviceScaleFactor: ratio, mobile: true,
      screenOrientation: { angle: 90, type: 'landscapePrimary' } });
    const want = { w: Math.round(PHONE.width * ratio), h: Math.round(PHONE.height * ratio) };
    let now = await canvas();
    for (let i = 0; i < 50 && (now.w !== want.w || now.h !== want.h); i++) {
      await sleep(100);
      now = await canvas();
    }
    check(now.ratio === ratio && now.w === want.w && now.h === want.h,
          `pixel ratio ${ratio} while running (the page says ${now.ratio}): the canvas is ${now.w}x${now.h} (want ${want.w}x${want.h})`);
    await sleep(300);
    const moved = await game.controls();
    check(play && moved[play] && moved[play].x === spots[play].x && moved[play].y === spots[play].y,
          `at ratio ${ratio} the play button stays at ${spots[play] && spots[play].x},${spots[play] && spots[play].y} ` +
          `(now ${moved[play] && moved[play].x},${moved[play] && moved[play].y})`);
    // The picture is taken at the size puppeteer set out with (ratio 3), the canvas scaled to it.
    await screenshot(browser, page, `web_ratio_${ratio}.png`);
  }
  await game.tap('play_button');
  await game.control('garage_play');
  check(true, 'after the changes a tap on the play button still opens the garage');
  await page.close();
}

function lastLine(text) {
  const lines = text.trim().split('\n');
  return lines[lines.length - 1];
}

async function scenario(browser, base) {
  const data = fs.mkdtempSync(path.join(os.tmpdir(), 'farm-web-'));
  const file = path.join(sourceDir, scenarioFile);
  const headless = spawnSync(farmExe, ['--scenario', file, '--data-dir', data], { encoding: 'utf8' });
  fs.rmSync(data, { recursive: true, force: true });
  const expected = lastLine(headless.stdout || '');
  console.log(`headless: exit ${headless.status}, "${expected}"`);

  const page = await browser.newPage();
  const log = [];
  page.on('console', (m) => log.push(m.text()));
  await page.emulate({ viewport: PHONE, userAgent: USER_AGENT });
  await page.goto(`${base}/index.html?scenario=/source/${scenarioFile}&headless`);
  await page.waitForFunction(() => window.farmPage && farmPage.exitCode !== null, { timeout: 900000 });
  const title = await page.title();
  const code = await page.evaluate(() => farmPage.exitCode);
  const records = log.filter((l) => l.startsWith('{"')).length;
  console.log(`page: exit ${code}, title "${title}", ${records} trace records on the console`);
  check(/^\d+ passed, \d+ failed$/.test(title) && title === expected && code === headless.status,
        'the page ends with the same line and exit code as headless');
  check(records > 0, 'the trace is printed on the console');
  check(log.includes(expected), 'the last line is printed on the console');
  await page.close();

  // Only this page's site: another origin's scenario is refused.
  const other = await browser.newPage();
  await other.goto(`${base}/index.html?scenario=http://example.invalid/x.scn`);
  await sleep(500);
  check((await other.title()) === 'scenario refused', 'a scenario from another site is refused');
  await other.close();
}

// Runs `body(browser, base)` against a fresh server and browser; exits 1 when a check failed.
function run(body, routes = {}, browserArgs = []) {
  kit.run(async (browser, cleanup) => {
    fs.mkdirSync(outDir, { recursive: true });
    const server = await serve(routes);
    cleanup(async () => { server.close(); server.closeAllConnections && server.closeAllConnections(); });
    await body(browser, `http://127.0.0.1:${server.address().port}`);
  }, browserArgs);
}

// page_test.js drives the page on the same server.
module.exports = { run };

if (require.main === module)
  run(async (browser, base) => {
    if (mode === 'play') await play(browser, base);
    else if (mode === 'scenario') await scenario(browser, base);
    else if (mode === 'record') await record(browser, base);
    else if (mode === 'density') await density(browser, base);
    else throw new Error('unknown mode ' + mode);
  });
