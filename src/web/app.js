// The page as an app: the game's files fetched with a real progress bar, the
// offline worker, the "Thanks for playing" screen after the exit, and what a
// phone needs of an app (screen kept awake while a level is played, the
// notch's insets, touch-only hints). The build writes `farmBuild` (its name
// and the sizes of the game's files) and store_names.js above this text.
'use strict';
(function () {
  var query = new URLSearchParams(location.search);
  var scripted = query.has('scenario');
  var app = window.farmApp = { build: farmBuild.id, wakeLock: null, wakeLocks: 0 };

  // ---- the offline worker ----------------------------------------------
  // Browsers run it on https and on localhost only; elsewhere (a phone on
  // the LAN over plain http) the game plays without it, quietly.
  // Registered once the game's files are in, so that its install finds them
  // in the browser's cache rather than downloading them a second time.
  function keepForOffline() {
    if (!('serviceWorker' in navigator) || !window.isSecureContext) return;
    navigator.serviceWorker.register('sw.js').catch(function (e) {
      console.log('offline play is not available here: ' + e.message);
    });
  }

  // ---- loading -------------------------------------------------------------
  // The three files are fetched here, so that the bar shows their bytes as
  // they come; the game's script then takes them from memory.
  var received = {};
  function fetchCounted(name, onBytes) {
    var count = onBytes;
    onBytes = function (n) { received[name] = (received[name] || 0) + n; count(n); };
    return fetch(name).then(function (r) {
      if (!r.ok) throw new Error(name + ': HTTP ' + r.status);
      if (!r.body || !window.ReadableStream) {
        return r.arrayBuffer().then(function (b) { onBytes(b.byteLength); return b; });
      }
      var reader = r.body.getReader();
      var counted = new ReadableStream({
        pull: function (c) {
          return reader.read().then(function (step) {
            if (step.done) { c.close(); return; }
            onBytes(step.value.byteLength);
            c.enqueue(step.value);
          });
        }
      });
      return new Response(counted, { headers: { 'Content-Type': r.headers.get('Content-Type') || '' } });
    });
  }
  function asBuffer(x) { return x instanceof ArrayBuffer ? Promise.resolve(x) : x.arrayBuffer(); }

  function cannotLoad(e) {
    var status = document.getElementById('status');
    status.textContent = 'The farm could not load: ' + e.message + '. Check the connection and reload.';
    status.style.display = 'flex';
    console.error('loading: ' + e.message);
  }

  app.start = function (Module) {
    var fill = document.getElementById('loading-fill');
    var total = 0, got = 0;
    for (var k in farmBuild.sizes) total += farmBuild.sizes[k];
    var onBytes = function (n) {
      got += n;
      app.loaded = got;
      if (fill) fill.style.width = (100 * Math.min(1, got / total)).toFixed(1) + '%';
    };
    app.total = total;
    // Kept for offline play, the game's files come from the worker's cache at
    // once: the wasm is then compiled straight from its response, which lets
    // the browser keep the compiled code for the next start.
    var kept = navigator.serviceWorker && navigator.serviceWorker.controller && WebAssembly.compileStreaming;
    var wasm = kept ? WebAssembly.compileStreaming(fetch('farm.wasm')).then(function (m) {
      onBytes(farmBuild.sizes['farm.wasm']);
      return m;
    }) : fetchCounted('farm.wasm', onBytes).then(function (x) {
      if (!(x instanceof ArrayBuffer) && WebAssembly.compileStreaming)
        return WebAssembly.compileStreaming(x).catch(function () {
          throw new Error('farm.wasm cannot be compiled');
        });
      return asBuffer(x).then(function (b) { return WebAssembly.compile(b); });
    });
    var data = fetchCounted('farm.data', onBytes).then(asBuffer);
    var code = fetchCounted('farm.js', onBytes).then(asBuffer);
    app.timing = { start: performance.now() };
    Promise.all([wasm, data, code]).then(function (parts) {
      app.timing.files = performance.now();  // what the opening figures break down
      // Files of another build than this page's (the site was updated while
      // they came in) would not run together: the page is fetched again, once.
      for (var f in received) {
        if (received[f] === farmBuild.sizes[f]) continue;
        var again = false;
        try { again = !sessionStorage.getItem('ten-fields-refetched'); sessionStorage.setItem('ten-fields-refetched', '1'); } catch (e) {}
        if (again) { location.reload(); return; }
        throw new Error(f + ' is not of this version of the page');
      }
      try { sessionStorage.removeItem('ten-fields-refetched'); } catch (e) {}
      var module = parts[0], pack = parts[1];
      var ready = Module.onRuntimeInitialized;
      Module.onRuntimeInitialized = function () {
        app.timing.runtime = performance.now();  // the game's code is in, its main starts
        if (ready) ready();
      };
      Module.instantiateWasm = function (imports, done) {
        WebAssembly.instantiate(module, imports).then(function (instance) { done(instance, module); }, cannotLoad);
        return {};
      };
      Module.getPreloadedPackage = function (name) {
        var p = pack;
        pack = null;  // handed over once: the game's file system keeps it
        return /farm\.data$/.test(name) ? p : null;
      };
      var s = document.createElement('script');
      s.src = app.codeUrl = URL.createObjectURL(new Blob([parts[2]], { type: 'text/javascript' }));
      document.body.appendChild(s);
      keepForOffline();
    }).catch(cannotLoad);
  };

  // ---- the exit ------------------------------------------------------------
  // "Yes" on the exit panel ends the game. A page opened by the player
  // cannot close itself; then a quiet screen says goodbye, and a tap plays
  // again.
  app.ended = function () {
    if (scripted) return;
    app.releaseWake();
    try { window.close(); } catch (e) {}
    var thanks = document.getElementById('thanks');
    if (!thanks) return;
    thanks.style.display = 'flex';
    thanks.addEventListener('click', function () { location.reload(); }, { once: true });
  };

  // ---- what a phone needs of an app -------------------------------------
  // The screen stays awake while a level is played (a player steering by
  // tilt touches nothing); menus, the pause and a hidden page let it sleep.
  app.releaseWake = function () {
    if (app.wakeLock) {
      app.wakeLock.release().catch(function () {});
      app.wakeLock = null;
    }
  };
  function playing() {
    if (!window.farmPage || farmPage.scene !== 'GamePlay' || document.visibilityState !== 'visible') return false;
    try { return window.Module && Module.ccall && Module.ccall('farm_vehicle_position', 'string', [], []) !== ''; }
    catch (e) { return false; }
  }
  app.keepAwake = function () {
    var want = playing();
    if (want && !app.wakeLock && !app.asking && navigator.wakeLock) {
      app.asking = true;
      navigator.wakeLock.request('screen').then(function (lock) {
        app.asking = false;
        app.wakeLock = lock;
        app.wakeLocks++;
        lock.addEventListener('release', function () { if (app.wakeLock === lock) app.wakeLock = null; });
      }).catch(function () { app.asking = false; });  // not allowed here: the screen may dim, nothing more
    } else if (!want && app.wakeLock) {
      app.releaseWake();
    }
  };
  if (!scripted) {
    setInterval(app.keepAwake, 1000);
    document.addEventListener('visibilitychange', app.keepAwake);
  }

  // The notch and rounded corners: the page's safe-area insets in CSS
  // pixels, read from a probe element (?insets=T,R,B,L stands in for a
  // phone's, for tests and for trying a notch on a desktop browser).
  app.insets = function () {
    var given = query.get('insets');
    if (given !== null && /^\d+(\.\d+)?(,\d+(\.\d+)?){3}$/.test(given)) return given.split(',').map(Number);
    var probe = document.getElementById('safe-area');
    if (!probe) return [0, 0, 0, 0];
    var s = getComputedStyle(probe);
    return [s.paddingTop, s.paddingRight, s.paddingBottom, s.paddingLeft].map(function (v) { return parseFloat(v) || 0; });
  };

  app.insetsNow = [0, 0, 0, 0];
  var readInsets = function () { app.insetsNow = app.insets(); };
  window.addEventListener('resize', readInsets);
  window.addEventListener('orientationchange', readInsets);
  document.addEventListener('DOMContentLoaded', readInsets);

  // A phone without keys or a mouse: the hints name the on-screen controls only.
  app.touchOnly = function () {
    var fine = window.matchMedia && matchMedia('(any-pointer: fine)').matches;
    return navigator.maxTouchPoints > 0 && !fine;
  };
})();
