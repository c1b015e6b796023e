// Keeps the whole app (page, module, art, fonts) in one cache per build, so the game against the
// computer opens and plays without a network. The build writes sw-build.js with its version and file
// list; a new build changes that file, the browser installs the new worker beside the old one, and the
// old cache goes once the new one is complete. The game server's requests (/Valcor/) are never
// answered from the cache: online play needs the network and says so when it is not there.
importScripts('sw-build.js');

const build = self.valcorBuild;
const cacheName = 'valcor-' + build.version;
const scope = new URL(self.registration.scope);

function inScope(file) { return new URL(file, scope).href; }

self.addEventListener('install', (event) => {
  event.waitUntil((async () => {
    const cache = await caches.open(cacheName);
    // Straight from the server, not from the browser's HTTP cache, so one build's files stay together.
    await cache.addAll(build.files.map((file) => new Request(inScope(file), { cache: 'no-cache' })));
    await self.skipWaiting();
  })());
});

self.addEventListener('activate', (event) => {
  event.waitUntil((async () => {
    for (const name of await caches.keys())
      if (name.startsWith('valcor-') && name !== cacheName) await caches.delete(name);
    await self.clients.claim();
  })());
});

self.addEventListener('fetch', (event) => {
  const request = event.request;
  if (request.method !== 'GET') return;
  const url = new URL(request.url);
  if (url.origin !== scope.origin || !url.pathname.startsWith(scope.pathname)) return;
  if (url.pathname.startsWith(scope.pathname + 'Valcor/')) return;
  event.respondWith((async () => {
    const cache = await caches.open(cacheName);
    // The page under any query (?driver=1 and the like) is the one page.
    const page = url.pathname === scope.pathname || url.pathname === scope.pathname + 'index.html';
    const key = page ? inScope('index.html') : url.origin + url.pathname;
    const cached = await cache.match(key);
    return cached || fetch(request);
  })());
});
