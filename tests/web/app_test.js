// The phone version as an app, in a real browser, served by our own server.
//
//   node app_test.js MODE SOURCE BUILD_WEB OUT
//
// serve:   only the page's files, with their compressed copies; no build
//          tree, no listings, nothing through the build's links; a busy port
//          is named without a traceback.
// install: Chromium finds the page installable; the manifest, title, icon
//          and the tags a phone reads are the game's; files of two builds
//          never start together.
// offline: a first visit keeps the game for offline play; offline, a reload
//          reaches the menu and a level with the coins earned; a rebuilt
//          page replaces the old build's files at the next start, and the old
//          cache goes.
// screens: the loading screen (its bar fed by the bytes received), the
//          splash, the exit's goodbye and the shipped pages at phone sizes,
//          each filling the screen; screenshots in OUT.
// phone:   the HUD clear of a notch, the screen kept awake while a level is
//          played, touch-only hints.
'use strict';
const fs = require('fs');
const http = require('http');
const os = require('os');
const path = require('path');
const zlib = require('zlib');
const { spawnSync } = require('child_process');
const kit = require('./page_kit');
const { check, sleep, Game } = kit;

const [mode, sourceDir, webDir, outDir] = process.argv.slice(2);
const site = () => fs.readFileSync(path.join(webDir, 'site.txt'), 'utf8').trim().split('\n');

function get(base, p, headers = {}) {
  return new Promise((resolve, reject) => {
    http.get(base + p, { headers }, (res) => {
      const chunks = [];
      res.on('data', (c) => chunks.push(c));
      res.on('end', () => resolve({ status: res.statusCode, headers: res.headers, body: Buffer.concat(chunks) }));
    }).on('error', reject);
  });
}

async function serve(browser, cleanup) {
  const server = await kit.startServer(sourceDir, webDir);
  cleanup(server.stop);
  const refused = ['/CMakeCache.txt', '/compile_commands.json', '/CMakeFiles/', '/include/', '/include/nlohmann/json.hpp',
                   '/include/CLI/CLI.hpp', '/icons/', '/pages/', '/site.txt', '/farm.wasm.br', '/../CMakeCache.txt',
                   '/%2e%2e/CMakeCache.txt', '/index.html/', '//etc/passwd'];
  const got = await Promise.all(refused.map((p) => get(server.base, p)));
  const leaked = refused.filter((p, i) => got[i].status !== 404);
  check(leaked.length === 0, `nothing but the page's files is served (${leaked.join(', ') || 'all refused'})`);
  check(got.every((r) => !/Directory listing|<a href/.test(r.body.toString())), 'no listing of a folder');

  for (const file of site()) {
    const raw = fs.readFileSync(path.join(webDir, file));
    const r = await get(server.base, '/' + file);
    if (!check(r.status === 200 && r.body.equals(raw), `${file} is served as it is built`)) continue;
  }
  const index = await get(server.base, '/');
  check(index.status === 200 && index.body.equals(fs.readFileSync(path.join(webDir, 'index.html'))) &&
        /^text\/html/.test(index.headers['content-type']), '/ is the page');
  // Precompressed copies, each as its encoding allows, the same bytes once unpacked.
  const wasm = fs.readFileSync(path.join(webDir, 'farm.wasm'));
  const cases = [
    { accept: 'gzip, deflate, br', encoding: 'br', unpack: zlib.brotliDecompressSync },
    { accept: 'gzip', encoding: 'gzip', unpack: zlib.gunzipSync },
    { accept: 'br;q=0, gzip', encoding: 'gzip', unpack: zlib.gunzipSync },
    { accept: '', encoding: undefined, unpack: (b) => b },
  ];
  for (const c of cases) {
    const r = await get(server.base, '/farm.wasm', { 'Accept-Encoding': c.accept });
    check(r.headers['content-encoding'] === c.encoding && r.headers['content-type'] === 'application/wasm' &&
          /Accept-Encoding/.test(r.headers.vary || '') && c.unpack(r.body).equals(wasm) &&
          +r.headers['content-length'] === r.body.length,
          `farm.wasm for "${c.accept}": ${c.encoding || 'identity'}, ${r.body.length} bytes`);
  }
  const types = { 'manifest.webmanifest': 'application/manifest+json', 'sw.js': 'text/javascript', 'icons/icon-192.png': 'image/png' };
  for (const [f, t] of Object.entries(types)) {
    const r = await get(server.base, '/' + f);
    check((r.headers['content-type'] || '').startsWith(t), `${f} is sent as ${r.headers['content-type']}`);
  }

  // A second server on the same port: the port is named, no traceback.
  const busy = spawnSync('python3', [path.join(sourceDir, 'scripts/serve_web.py'), webDir, '--port', String(server.port)],
                         { encoding: 'utf8', timeout: 20000 });
  check(busy.status !== 0 && busy.stderr.includes(`port ${server.port} is taken`) && !/Traceback/.test(busy.stderr),
        `a busy port is named (${busy.stderr.trim()})`);
  // --dist: a clean folder of exactly the page's files; never into a folder holding others.
  const out = fs.mkdtempSync(path.join(os.tmpdir(), 'farm-dist-'));
  cleanup(async () => fs.rmSync(out, { recursive: true, force: true }));
  const serveWeb = path.join(sourceDir, 'scripts/serve_web.py');
  const made = spawnSync('python3', [serveWeb, webDir, '--dist', path.join(out, 'site')], { encoding: 'utf8' });
  const listed = (dir) => fs.readdirSync(dir, { recursive: true, withFileTypes: true }).filter((e) => e.isFile())
    .map((e) => path.relative(dir, path.join(e.parentPath || e.path, e.name))).sort();
  const copied = made.status === 0 ? listed(path.join(out, 'site')) : [];
  check(JSON.stringify(copied) === JSON.stringify([...site(), 'site.txt'].sort()),
        `--dist copies exactly the page's files (${copied.length}: ${made.stdout.trim()}${made.stderr.trim()})`);
  fs.writeFileSync(path.join(out, 'notes.txt'), 'mine');
  const again = spawnSync('python3', [serveWeb, webDir, '--dist', out], { encoding: 'utf8' });
  check(again.status !== 0 && /not a new or empty folder/.test(again.stderr) &&
        fs.readFileSync(path.join(out, 'notes.txt'), 'utf8') === 'mine', `--dist refuses a folder with files (${again.stderr.trim()})`);

  // The default binds the loopback only: another address of this machine is refused.
  const other = Object.values(os.networkInterfaces()).flat().find((i) => i.family === 'IPv4' && !i.internal);
  if (other) {
    const r = await new Promise((resolve) => {
      const req = http.get(`http://${other.address}:${server.port}/`, (res) => { res.resume(); resolve(res.statusCode); });
      req.on('error', (e) => resolve(e.code));
      req.setTimeout(5000, () => { req.destroy(); resolve('timeout'); });
    });
    check(r !== 200, `not served on ${other.address} without --lan (${r})`);
  } else {
    console.log('(no other address on this machine: the loopback-only check is not made)');
  }
}

async function install(browser, cleanup) {
  const server = await kit.startServer(sourceDir, webDir);
  cleanup(server.stop);
  const page = await kit.phonePage(browser);
  await page.goto(server.base + '/');
  await new Game(page).scene('MainMenu');
  const cdp = await page.target().createCDPSession();
  let errors = null;
  for (let i = 0; i < 20; i++) {  // the manifest and the worker come in after the page
    errors = (await cdp.send('Page.getInstallabilityErrors')).installabilityErrors;
    if (errors.length === 0) break;
    await sleep(500);
  }
  check(errors.length === 0, `Chromium finds the page installable (${JSON.stringify(errors)})`);
  const m = await cdp.send('Page.getAppManifest');
  const manifest = JSON.parse(m.data);
  check(m.errors.length === 0, `the manifest parses without errors (${JSON.stringify(m.errors)})`);
  check(manifest.name === 'Ten Fields' && manifest.short_name && manifest.short_name.length <= 12,
        `name "${manifest.name}", short name "${manifest.short_name}"`);
  check(manifest.display === 'fullscreen' && (manifest.display_override || []).join() === 'fullscreen,standalone',
        `display ${manifest.display}, then ${manifest.display_override}`);
  check(manifest.orientation === 'landscape', `orientation ${manifest.orientation}`);
  check(/^#[0-9a-f]{6}$/i.test(manifest.theme_color) && /^#[0-9a-f]{6}$/i.test(manifest.background_color),
        `theme ${manifest.theme_color}, background ${manifest.background_color}`);
  // The icons: real pictures of the sizes they say, many colours, not a blank.
  const want = [['192x192', 'any'], ['512x512', 'any'], ['512x512', 'maskable']];
  for (const [sizes, purpose] of want) {
    const icon = manifest.icons.find((i) => i.sizes === sizes && (i.purpose || 'any') === purpose);
    if (!check(icon, `an icon ${sizes} for ${purpose}`)) continue;
    const seen = await kit.inPicture(page, new URL(icon.src, server.base + '/').href, (g) => {
      const { width, height } = g.canvas;
      const d = g.getImageData(0, 0, width, height).data;
      const colours = new Set();
      let opaqueCorner = d[3] === 255;
      for (let i = 0; i < d.length; i += 4 * 7) colours.add((d[i] << 16) | (d[i + 1] << 8) | d[i + 2]);
      return { w: width, h: height, colours: colours.size, opaqueCorner };
    });
    const [w, h] = sizes.split('x').map(Number);
    // A maskable icon is full bleed (the phone cuts it); the others have rounded corners.
    check(seen.w === w && seen.h === h && seen.colours >= 6 && seen.opaqueCorner === (purpose === 'maskable'),
          `${icon.src}: ${seen.w}x${seen.h}, ${seen.colours} colours, corner ${seen.opaqueCorner ? 'filled' : 'clear'}`);
  }
  const head = await page.evaluate(() => ({
    title: document.title,
    icon: document.querySelector('link[rel=icon]') && document.querySelector('link[rel=icon]').href,
    meta: Object.fromEntries([...document.querySelectorAll('meta[name]')].map((e) => [e.name, e.content])),
  }));
  check(head.title === 'Ten Fields', `the page's title "${head.title}"`);
  const fav = head.icon ? await get(server.base, new URL(head.icon).pathname) : { status: 0 };
  check(fav.status === 200 && fav.headers['content-type'] === 'image/png', `a favicon (${head.icon})`);
  check(/viewport-fit=cover/.test(head.meta.viewport) && head.meta['theme-color'] === manifest.theme_color &&
        head.meta['mobile-web-app-capable'] === 'yes' && head.meta['apple-mobile-web-app-capable'] === 'yes',
        `the tags a phone reads: ${JSON.stringify(head.meta)}`);
}

// The game's files of two builds never run together: a page whose data is
// not of its build is fetched again once, then says so and does not start.
async function mixed(browser, cleanup) {
  const dir = fs.mkdtempSync(path.join(os.tmpdir(), 'farm-mixed-'));
  cleanup(async () => fs.rmSync(dir, { recursive: true, force: true }));
  copySite(webDir, dir);
  fs.appendFileSync(path.join(dir, 'farm.data'), Buffer.from([0]));  // another build's data, as far as the page can tell
  const server = await kit.startServer(sourceDir, dir);
  cleanup(server.stop);
  const page = await kit.phonePage(browser);
  let loads = 0;
  page.on('load', () => loads++);
  await page.goto(server.base + '/');
  await page.waitForFunction(() => /not of this version/.test(document.getElementById('status').textContent),
                             { timeout: 60000 });
  await sleep(1000);
  const started = await page.evaluate(() => window.farmPage.scene || null);
  check(loads === 2 && started === null, `a page with another build's data is fetched again once, then stops ` +
                                        `(${loads} loads, scene ${started})`);
  await page.close();
}

// A copy of the page's files, as a host would have them.
function copySite(from, to) {
  for (const f of fs.readFileSync(path.join(from, 'site.txt'), 'utf8').trim().split('\n')) {
    fs.mkdirSync(path.dirname(path.join(to, f)), { recursive: true });
    fs.copyFileSync(path.join(from, f), path.join(to, f));
  }
  fs.copyFileSync(path.join(from, 'site.txt'), path.join(to, 'site.txt'));
}

async function cacheNames(page) {
  return page.evaluate(async () => (await caches.keys()).filter((n) => n.startsWith('ten-fields-')).sort());
}

async function offline(browser, cleanup) {
  const dir = fs.mkdtempSync(path.join(os.tmpdir(), 'farm-site-'));
  cleanup(async () => fs.rmSync(dir, { recursive: true, force: true }));
  copySite(webDir, dir);
  let server = await kit.startServer(sourceDir, dir);
  const port = server.port;
  cleanup(() => server.stop());

  // First visit: the game plays, the worker keeps this build.
  let page = await kit.phonePage(browser);
  let game = new Game(page);
  await page.goto(server.base + '/');
  await game.scene('MainMenu');
  const build = await page.evaluate(() => farmApp.build);
  await page.waitForFunction((b) => caches.has('ten-fields-' + b), { timeout: 60000 }, build);
  await page.waitForFunction(() => navigator.serviceWorker.ready.then((r) => !!r.active), { timeout: 30000 });
  check(true, `the first visit keeps build ${build} for offline play`);
  const kept = await page.evaluate(async (b) => (await (await caches.open('ten-fields-' + b)).keys()).length, build);
  // All but the worker's own script, which the browser keeps itself.
  check(kept === site().length - 1, `the cache holds the page's ${site().length - 1} files besides the worker (${kept})`);

  // Coins earned online, by the menu's free-coins offer.
  const before = await game.stored('Coins');
  await sleep(1000);
  await game.closeAd();
  await game.tap('free_coins_button');
  for (let i = 0; i < 100 && (await game.stored('Coins')) === before; i++) {
    await sleep(200);
    if (i > 40) await game.closeAd();
  }
  await game.closeAd();
  const coins = await game.stored('Coins');
  check(coins > before, `coins earned online (${before} -> ${coins})`);

  // Offline: a reload reaches the menu, then a level, with the coins.
  await page.setOfflineMode(true);
  await page.reload();
  await game.scene('MainMenu');
  check(await page.evaluate(() => !!navigator.serviceWorker.controller), 'offline, the page comes from the worker');
  check((await game.stored('Coins')) === coins, `offline, the menu has the coins (${await game.stored('Coins')})`);
  await game.toLevel0();
  check((await game.stored('Coins')) === coins, 'offline, level 0 plays with the stored coins');
  await page.screenshot({ path: path.join(outDir, 'offline_level.png') });
  await page.setOfflineMode(false);
  await page.close();

  // A rebuilt page on the same site: the running build stays until the next start.
  await server.stop();
  fs.appendFileSync(path.join(dir, 'index.html'), '<!-- rebuilt -->\n');
  const made = spawnSync('python3', [path.join(sourceDir, 'src/web/make_site.py'), path.join(sourceDir, 'src/web'),
                                     path.join(sourceDir, 'content'), dir], { encoding: 'utf8' });
  check(made.status === 0, `the page rebuilt: ${made.stdout.trim()} ${made.stderr.trim()}`);
  server = await kit.startServer(sourceDir, dir, port);
  const rebuilt = /build (\w+)/.exec(made.stdout)[1];
  check(rebuilt !== build, `a rebuilt page has a build name of its own (${build} -> ${rebuilt})`);

  page = await kit.phonePage(browser);
  game = new Game(page);
  await page.goto(server.base + '/');
  await game.scene('MainMenu');
  check((await page.evaluate(() => farmApp.build)) === build, 'the visit after the rebuild still runs the build it started with');
  await page.waitForFunction((b) => caches.has('ten-fields-' + b), { timeout: 60000 }, rebuilt);
  check((await cacheNames(page)).includes('ten-fields-' + build), 'the old build is kept while its page runs');
  await page.close();

  // The next start: the new build, and the old cache gone.
  let seen = null, names = [];
  for (let i = 0; i < 10; i++) {
    page = await kit.phonePage(browser);
    await page.goto(server.base + '/');
    await page.waitForFunction(() => window.farmApp, { timeout: 30000 });
    seen = await page.evaluate(() => farmApp.build);
    await sleep(500);
    names = await cacheNames(page);
    if (seen === rebuilt && names.length === 1) break;
    await page.close();
    page = null;
    await sleep(1000);
  }
  check(seen === rebuilt, `the next start runs the rebuilt page (${seen})`);
  check(names.length === 1 && names[0] === 'ten-fields-' + rebuilt, `the old cache is gone (${names.join(', ')})`);
  const html = await page.evaluate(() => fetch('index.html').then((r) => r.text()));
  check(html.includes('<!-- rebuilt -->'), "the rebuilt page's files are served");
  await page.close();
}

// On a phone: the HUD clear of the notch (insets injected as a phone's), the
// screen kept awake while a level is played and let sleep in the pause, and
// hints naming the on-screen controls only.
async function phone(browser, cleanup) {
  const server = await kit.startServer(sourceDir, webDir);
  cleanup(server.stop);
  const cdp = await browser.target().createCDPSession();
  await cdp.send('Browser.grantPermissions', { origin: server.base, permissions: ['wakeLockScreen'] });
  const notch = { top: 0, right: 47, bottom: 21, left: 47 };
  const inside = (c) => c.x >= notch.left && c.x <= kit.PHONE.width - notch.right && c.y <= kit.PHONE.height - notch.bottom;
  const outside = {};
  for (const insets of [null, notch]) {
    const page = await kit.phonePage(browser);
    const game = new Game(page);
    const q = insets ? `?insets=${insets.top},${insets.right},${insets.bottom},${insets.left}` : '';
    await page.goto(server.base + '/' + q);
    await game.scene('MainMenu');
    await sleep(1500);
    await game.closeAd();
    const menu = await game.controls();
    delete menu['ad-close'];
    const awakeInMenu = await page.evaluate(() => farmApp.wakeLock !== null);
    await game.toLevel0();
    await game.tap('drive:gas', 30000).catch(() => {});
    await sleep(2500);
    await game.closeAd();
    const level = await game.controls();
    delete level['ad-close'];
    const all = { ...menu, ...level };
    const off = Object.entries(all).filter(([, c]) => !inside(c)).map(([k]) => k);
    if (!insets) {
      outside.names = off;
      check(off.length > 0, `without insets some controls reach into the notch's place (${off.join(', ')})`);
      const texts = await game.call('farm_shown_texts', 'string');
      check(/pedals|arrows/.test(texts) && !/WASD|keys:/.test(texts),
            `on a touch-only phone the hint names the on-screen controls only (${texts.split('\n').filter((t) => /arrow|pedal|key/i.test(t)).join(' | ')})`);
      continue;
    }
    check(off.length === 0 && outside.names.length > 0,
          `with a notch's insets every control keeps clear (${outside.names.join(', ')} moved in)`);
    await page.screenshot({ path: path.join(outDir, 'level_with_notch.png') });

    // The wake lock: held while driving, let go in the menu and the pause.
    check(!awakeInMenu, 'the menu lets the screen sleep');
    await page.waitForFunction(() => farmApp.wakeLock && !farmApp.wakeLock.released, { timeout: 10000 })
      .then(() => check(true, 'while a level is played the screen is kept awake'))
      .catch(() => check(false, 'while a level is played the screen is kept awake'));
    await game.tap('pause_button');
    await page.waitForFunction(() => farmApp.wakeLock === null, { timeout: 10000 })
      .then(() => check(true, 'the pause lets the screen sleep'))
      .catch(() => check(false, 'the pause lets the screen sleep'));
    await game.tap('resume_button');
    await page.waitForFunction(() => farmApp.wakeLock !== null && farmApp.wakeLocks >= 2, { timeout: 10000 })
      .then(() => check(true, 'back in the level, the screen is kept awake again'))
      .catch(() => check(false, 'back in the level, the screen is kept awake again'));
    await page.close();
  }

  // With keys (a desktop browser, no touch), the hint names them too.
  const desk = await browser.newPage();
  await desk.setViewport({ width: 1280, height: 720 });
  const game = new Game(desk);
  await desk.goto(server.base + '/');
  await game.scene('MainMenu');
  await game.toLevel0();
  let texts = '';
  for (let i = 0; i < 60 && !/arrows/.test(texts); i++) {  // the hint comes with the driving controls
    await sleep(500);
    texts = await game.call('farm_shown_texts', 'string');
  }
  check(/keys: arrows or WASD/.test(texts), `with a keyboard, the hint names the keys (${texts.split('\n').filter((t) => /arrow|pedal|key/i.test(t)).join(' | ')})`);
  await desk.close();
}

async function main(browser, cleanup) {
  fs.mkdirSync(outDir, { recursive: true });
  if (mode === 'serve') await serve(browser, cleanup);
  else if (mode === 'install') { await install(browser, cleanup); await mixed(browser, cleanup); }
  else if (mode === 'offline') await offline(browser, cleanup);
  else if (mode === 'phone') await phone(browser, cleanup);
  else if (mode === 'screens') await require('./app_screens').screens(browser, cleanup, { sourceDir, webDir, outDir });
  else throw new Error('unknown mode ' + mode);
}

kit.run(main);
