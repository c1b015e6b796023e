// The app works offline once its service worker holds the build (browsers allow one only on https://
// and on localhost).
if ('serviceWorker' in navigator && window.isSecureContext) {
  window.addEventListener('load', function () {
    navigator.serviceWorker.register('sw.js').catch(function (error) {
      console.warn('Valcor: no offline copy: ' + error);
    });
  });
}
