// The page's service worker (site/sw.js, made by web/make_page.py): keeps
// the site's own files, so that the page, once loaded from a host, opens
// and converts without the network. Nothing else is asked for: every file
// comes from the cache, and only a file not yet kept from the host.
'use strict';

const kCache = /*@CACHE@*/;
const kFiles = /*@FILES@*/;

self.addEventListener('install', (event) => {
  event.waitUntil(caches.open(kCache).then((cache) => cache.addAll(kFiles)).then(() => self.skipWaiting()));
});

self.addEventListener('activate', (event) => {
  // The files of an earlier build go.
  event.waitUntil(caches.keys()
      .then((names) => Promise.all(names.filter((n) => n !== kCache).map((n) => caches.delete(n))))
      .then(() => self.clients.claim()));
});

self.addEventListener('fetch', (event) => {
  const request = event.request;
  if (request.method !== 'GET' || new URL(request.url).origin !== self.location.origin) return;
  // The page's address may carry a memory limit (?memory=256): the same page.
  event.respondWith(caches.match(request, {ignoreSearch: true})
      .then((kept) => kept || fetch(request)));
});
