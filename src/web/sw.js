// The page's offline worker. The build writes BUILD (a name derived from the
// content of the page's files) and FILES (each file of the page with its
// SHA-256) above this text.
//
// One build's files live in one cache, named after the build, and are
// checked against their digests as they come in: a player never runs the
// wasm of one build with the data of another. A new build installs beside
// the old one and waits; it takes over when no page of the old one is open
// (the next start of the app), never under a running game. Then the old
// cache goes.
'use strict';
const PREFIX = 'ten-fields-';
const CACHE = PREFIX + BUILD;
const scope = () => self.registration.scope;

function hex(buffer) {
  return Array.from(new Uint8Array(buffer), (b) => b.toString(16).padStart(2, '0')).join('');
}

async function fetchChecked(cache, name) {
  const url = new URL(name, scope()).href;
  // Asked again of the server, which answers "not modified" for what the
  // page has just downloaded; the digest below says whether it is this build's.
  const response = await fetch(new Request(url, { cache: 'no-cache' }));
  if (!response.ok) throw new Error(`${name}: HTTP ${response.status}`);
  const body = await response.clone().arrayBuffer();
  const got = hex(await crypto.subtle.digest('SHA-256', body));
  // A file of another build (the server changed under the install): this
  // build is not installed; the next visit tries again.
  if (got !== FILES[name]) throw new Error(`${name} is not of build ${BUILD}`);
  await cache.put(url, response);
}

self.addEventListener('install', (event) => {
  event.waitUntil((async () => {
    const cache = await caches.open(CACHE);
    try {
      await Promise.all(Object.keys(FILES).map((name) => fetchChecked(cache, name)));
    } catch (e) {
      await caches.delete(CACHE);
      throw e;
    }
  })());
});

self.addEventListener('activate', (event) => {
  event.waitUntil((async () => {
    for (const name of await caches.keys())
      if (name.startsWith(PREFIX) && name !== CACHE) await caches.delete(name);
  })());
});

self.addEventListener('fetch', (event) => {
  const request = event.request;
  if (request.method !== 'GET') return;
  const url = new URL(request.url);
  const base = new URL(scope());
  if (url.origin !== base.origin || !url.pathname.startsWith(base.pathname)) return;
  let name = url.pathname.slice(base.pathname.length);
  if (name === '') name = 'index.html';
  if (!(name in FILES)) return;  // not the page's own (a scenario file): the network, as without a worker
  event.respondWith((async () => {
    const cache = await caches.open(CACHE);
    const kept = await cache.match(new URL(name, scope()).href);
    return kept || fetch(request);
  })());
});

// The page asks which build serves it.
self.addEventListener('message', (event) => {
  if (event.data === 'build' && event.source) event.source.postMessage({ build: BUILD });
});
