// The page's side of Valcor: the canvas, the touch and keys, storage, fetch, sound, the phone's
// share sheet and photo picker, the wake lock and the driver. The game calls in through
// valcor-library.js; the page's events go to the game through the valcor_* exports.
var ValcorPage = (function () {
  'use strict';

  // The family as the page's faces are named, and as a font shorthand names it.
  var FAMILY = 'Valcor DejaVu Sans', FONT = '"' + FAMILY + '"';
  var STORE_KEY = 'valcor-settings';
  // DejaVu Sans: ascent and descent as shares of the size.
  var ASCENT = 0.928, DESCENT = 0.236, LINE_SKIP = 1.164;
  // Pictures drawn at a size are kept, up to this many pixels in all.
  var SIZED_PIXELS_LIMIT = 24 * 1024 * 1024;
  var HTTP_TIMEOUT_MS = 30000;

  var canvas = null, context = null, measurer = null;
  var frameRequest = null, frameTimer = null;
  var pictures = new Map();
  var sized = new Map(), sizedPixels = 0;
  var backgroundCache = null;
  var decoder = new TextDecoder();
  var audio = { context: null, clips: new Map() };
  var textField = null, fileField = null;
  var wakeLock = null, wantAwake = false;
  var pointerId = null;
  var historyArmed = false;
  var driverQueue = Promise.resolve(), driverResolve = null;
  var stopped = false;
  var framesDrawn = 0, framesRun = 0, clipsPlayed = 0;
  var readyResolve = null;
  var ready = new Promise(function (resolve) { readyResolve = resolve; });

  function running() { return !stopped && Module['calledRun']; }

  function withString(text, use) {
    var size = lengthBytesUTF8(text) + 1;
    var pointer = _malloc(size);
    stringToUTF8(text, pointer, size);
    try { return use(pointer); } finally { _free(pointer); }
  }

  function withBytes(bytes, use) {
    var pointer = _malloc(Math.max(1, bytes.length));
    HEAPU8.set(bytes, pointer);
    try { return use(pointer); } finally { _free(pointer); }
  }

  function writeText(text, out, capacity) { return stringToUTF8(text, out, capacity); }

  function colour(r, g, b, a) { return 'rgba(' + r + ',' + g + ',' + b + ',' + (a / 255) + ')'; }
  function font(bold, pixels) { return (bold ? 'bold ' : '') + pixels + 'px ' + FONT; }

  // --- frames ------------------------------------------------------------------------------

  function runFrame() {
    frameRequest = null;
    if (frameTimer !== null) { clearTimeout(frameTimer); frameTimer = null; }
    if (!running()) return;
    framesRun++;
    Module['_valcor_frame']();
  }

  function requestFrame(ms) {
    if (ms < 0) {
      if (frameTimer !== null) { clearTimeout(frameTimer); frameTimer = null; }
      if (frameRequest !== null) { cancelAnimationFrame(frameRequest); frameRequest = null; }
      return;
    }
    if (ms === 0) {
      if (frameRequest === null) frameRequest = requestAnimationFrame(runFrame);
      return;
    }
    if (frameTimer !== null) clearTimeout(frameTimer);
    frameTimer = setTimeout(function () { frameTimer = null; requestFrame(0); }, ms);
  }

  // --- drawing -----------------------------------------------------------------------------

  function roundedPath(x, y, w, h, r) {
    r = Math.max(0, Math.min(r, w / 2, h / 2));
    context.beginPath();
    context.moveTo(x + r, y);
    context.arcTo(x + w, y, x + w, y + h, r);
    context.arcTo(x + w, y + h, x, y + h, r);
    context.arcTo(x, y + h, x, y, r);
    context.arcTo(x, y, x + w, y, r);
    context.closePath();
  }

  // The felt, darker toward the edges: made once per size and colour.
  function background(r, g, b, vignette) {
    var w = canvas.width, h = canvas.height;
    var key = [w, h, r, g, b, vignette].join(',');
    if (!backgroundCache || backgroundCache.key !== key) {
      var made = document.createElement('canvas');
      made.width = w;
      made.height = h;
      var paint = made.getContext('2d');
      paint.translate(w / 2, h / 2);
      paint.scale(w / 2 * Math.SQRT2, h / 2 * Math.SQRT2);
      var gradient = paint.createRadialGradient(0, 0, 0, 0, 0, 1);
      for (var step = 0; step <= 20; step++) {
        var distance = 0.3 + 0.7 * step / 20;
        var t = (distance - 0.3) / 0.7;
        var keep = 1 - vignette * t * t * (3 - 2 * t);
        gradient.addColorStop(distance, 'rgb(' + Math.round(r * keep) + ',' + Math.round(g * keep) + ',' + Math.round(b * keep) + ')');
      }
      gradient.addColorStop(0, 'rgb(' + r + ',' + g + ',' + b + ')');
      paint.fillStyle = gradient;
      paint.fillRect(-1, -1, 2, 2);
      backgroundCache = { key: key, canvas: made };
    }
    context.globalAlpha = 1;
    context.drawImage(backgroundCache.canvas, 0, 0);
  }

  // Keeps a drawing of the picture made by `paint`, least recently used first out.
  function keptPicture(key, picture, w, h, paint) {
    var hit = sized.get(key);
    if (hit) {
      sized.delete(key);
      sized.set(key, hit);
      return hit;
    }
    var made = document.createElement('canvas');
    made.width = w;
    made.height = h;
    paint(made.getContext('2d'));
    sized.set(key, made);
    picture.sizes.push(key);
    sizedPixels += w * h;
    for (var oldest of sized.keys()) {
      if (sizedPixels <= SIZED_PIXELS_LIMIT) break;
      var old = sized.get(oldest);
      sizedPixels -= old.width * old.height;
      sized.delete(oldest);
    }
    return made;
  }

  // The browser draws an SVG itself, once per size it is shown at.
  function sizedPicture(serial, picture, w, h) {
    return keptPicture(serial + ':' + w + 'x' + h, picture, w, h, function (paint) {
      paint.drawImage(picture.image, 0, 0, w, h);
    });
  }

  // The picture at its size with its colour multiplied by the tint; its alpha stays its own.
  function tintedPicture(serial, picture, w, h, r, g, b) {
    var source = picture.kind === 0 ? sizedPicture(serial, picture, w, h) : picture.image;
    return keptPicture(serial + ':' + w + 'x' + h + ':' + r + ',' + g + ',' + b, picture, w, h, function (paint) {
      paint.imageSmoothingQuality = 'high';
      paint.drawImage(source, 0, 0, w, h);
      paint.globalCompositeOperation = 'multiply';
      paint.fillStyle = 'rgb(' + r + ',' + g + ',' + b + ')';
      paint.fillRect(0, 0, w, h);
      // Multiply paints the clear parts too: cut back to the picture's own shape.
      paint.globalCompositeOperation = 'destination-in';
      paint.drawImage(source, 0, 0, w, h);
    });
  }

  function image(serial, x, y, w, h, r, g, b, a) {
    var picture = pictures.get(serial);
    if (!picture || !picture.image) return;
    context.globalAlpha = a / 255;
    if (r !== 255 || g !== 255 || b !== 255) {
      context.drawImage(tintedPicture(serial, picture, w, h, r, g, b), x, y);
    } else if (picture.kind === 0) {
      context.drawImage(sizedPicture(serial, picture, w, h), x, y);
    } else {
      context.imageSmoothingQuality = 'high';
      context.drawImage(picture.image, x, y, w, h);
    }
  }

  // Lines of the text as the game's fonts break them: at '\n', and at spaces to fit `width`.
  function lines(text, width) {
    var paragraphs = text.split('\n');
    if (!(width > 0)) return paragraphs;
    var out = [];
    paragraphs.forEach(function (paragraph) {
      var words = paragraph.split(' ');
      var line = '';
      words.forEach(function (word) {
        var tried = line === '' ? word : line + ' ' + word;
        if (line !== '' && context.measureText(tried).width > width) {
          out.push(line);
          line = word;
        } else {
          line = tried;
        }
      });
      out.push(line);
    });
    return out;
  }

  function text(x, y, w, h, align, bold, pixels, wrap, fill, content) {
    context.font = font(bold, pixels);
    context.fillStyle = fill;
    context.globalAlpha = 1;
    var broken = lines(content, wrap ? Math.max(1, Math.floor(w)) : 0);
    var widths = broken.map(function (line) { return context.measureText(line).width; });
    var blockWidth = Math.ceil(Math.max.apply(null, widths));
    var ascent = Math.ceil(ASCENT * pixels), height = ascent + Math.ceil(DESCENT * pixels);
    var skip = Math.ceil(LINE_SKIP * pixels);
    var blockHeight = (broken.length - 1) * skip + height;
    var left = align === 0 ? x : align === 2 ? x + w - blockWidth : x + (w - blockWidth) / 2;
    left = Math.round(left);
    var top = Math.round(y + (h - blockHeight) / 2);
    broken.forEach(function (line, index) {
      var shift = align === 0 ? 0 : align === 2 ? blockWidth - widths[index] : (blockWidth - widths[index]) / 2;
      context.fillText(line, left + shift, top + index * skip + ascent);
    });
  }

  function draw(ops, count, texts, textsLength) {
    if (!context) return;
    var list = HEAPF64.subarray(ops >> 3, (ops >> 3) + count);
    var bytes = HEAPU8.subarray(texts, texts + textsLength);
    var textAt = function (offset, length) { return decoder.decode(bytes.subarray(offset, offset + length)); };
    context.setTransform(1, 0, 0, 1, 0, 0);
    context.globalAlpha = 1;
    var i = 0;
    while (i < count) {
      var v = list;
      switch (v[i]) {
        case 1: background(v[i + 1], v[i + 2], v[i + 3], v[i + 5]); i += 6; break;
        case 2:
          context.globalAlpha = 1;
          context.fillStyle = colour(v[i + 6], v[i + 7], v[i + 8], v[i + 9]);
          roundedPath(v[i + 1], v[i + 2], v[i + 3], v[i + 4], v[i + 5]);
          context.fill();
          i += 10;
          break;
        case 3: {
          var gap = v[i + 6], thickness = v[i + 7], offset = gap + thickness / 2;
          context.globalAlpha = 1;
          context.strokeStyle = colour(v[i + 8], v[i + 9], v[i + 10], v[i + 11]);
          context.lineWidth = thickness;
          roundedPath(v[i + 1] - offset, v[i + 2] - offset, v[i + 3] + 2 * offset, v[i + 4] + 2 * offset, v[i + 5] + offset);
          context.stroke();
          i += 12;
          break;
        }
        case 4: image(v[i + 1], v[i + 2], v[i + 3], v[i + 4], v[i + 5], v[i + 6], v[i + 7], v[i + 8], v[i + 9]); i += 10; break;
        case 5:
          text(v[i + 1], v[i + 2], v[i + 3], v[i + 4], v[i + 5], v[i + 6], v[i + 7], v[i + 8],
               colour(v[i + 9], v[i + 10], v[i + 11], v[i + 12]), textAt(v[i + 13], v[i + 14]));
          i += 15;
          break;
        case 6:
          context.globalAlpha = 1;
          context.font = font(v[i + 4], v[i + 3]);
          context.fillStyle = colour(v[i + 5], v[i + 6], v[i + 7], v[i + 8]);
          context.fillText(textAt(v[i + 9], v[i + 10]), v[i + 1], v[i + 2] + Math.ceil(ASCENT * v[i + 3]));
          i += 11;
          break;
        case 7:
          context.save();
          context.beginPath();
          context.rect(v[i + 1], v[i + 2], v[i + 3], v[i + 4]);
          context.clip();
          i += 5;
          break;
        case 8: context.restore(); i += 1; break;
        default: console.error('valcor: unknown drawing operation ' + v[i]); return;
      }
    }
    framesDrawn++;
  }

  function addPicture(serial, kind, data, length, width, height) {
    var bytes = HEAPU8.slice(data, data + length);
    var picture = { kind: kind, image: null, url: null, sizes: [] };
    pictures.set(serial, picture);
    var loaded = function (made) {
      if (pictures.get(serial) !== picture) return;
      picture.image = made;
      if (running()) Module['_valcor_redraw']();
    };
    if (kind === 2) {
      var made = document.createElement('canvas');
      made.width = width;
      made.height = height;
      made.getContext('2d').putImageData(new ImageData(new Uint8ClampedArray(bytes.buffer), width, height), 0, 0);
      picture.image = made;
    } else if (kind === 0) {
      picture.url = URL.createObjectURL(new Blob([bytes], { type: 'image/svg+xml' }));
      var svg = new Image();
      svg.onload = function () { loaded(svg); };
      svg.onerror = function () { console.error('valcor: a picture does not load'); };
      svg.src = picture.url;
    } else {
      createImageBitmap(new Blob([bytes])).then(loaded, function () { console.error('valcor: a picture does not decode'); });
    }
  }

  function dropPicture(serial) {
    var picture = pictures.get(serial);
    if (!picture) return;
    pictures.delete(serial);
    if (picture.url) URL.revokeObjectURL(picture.url);
    picture.sizes.forEach(function (key) {
      var old = sized.get(key);
      if (old) { sizedPixels -= old.width * old.height; sized.delete(key); }
    });
  }

  function measureText(textPointer, length, bold, pixels) {
    measurer.font = font(bold, pixels);
    return measurer.measureText(decoder.decode(HEAPU8.subarray(textPointer, textPointer + length))).width;
  }

  function readCanvas(out, width, height) {
    if (!context || canvas.width !== width || canvas.height !== height) return 0;
    HEAPU8.set(context.getImageData(0, 0, width, height).data, out);
    return 1;
  }

  function canvasSize(widthOut, heightOut) {
    HEAP32[widthOut >> 2] = canvas.width;
    HEAP32[heightOut >> 2] = canvas.height;
  }

  // --- the canvas, touch and keys ----------------------------------------------------------

  function fit() {
    var ratio = window.devicePixelRatio || 1;
    var width = Math.max(1, Math.round(canvas.clientWidth * ratio));
    var height = Math.max(1, Math.round(canvas.clientHeight * ratio));
    if (width === canvas.width && height === canvas.height) return;
    canvas.width = width;
    canvas.height = height;
    if (running()) Module['_valcor_resize'](width, height);
  }

  function point(event) {
    var box = canvas.getBoundingClientRect();
    return [(event.clientX - box.left) * canvas.width / box.width, (event.clientY - box.top) * canvas.height / box.height];
  }

  // Browsers let sound start only inside a user's gesture (for a touch, its release): each gesture
  // starts it until it runs.
  function startAudio() {
    if (!window.AudioContext) return;
    if (!audio.context) audio.context = new AudioContext();
    if (audio.context.state === 'suspended') audio.context.resume().catch(function () {});
  }

  function armHistory() {
    // The back key of the phone comes as a step back in the page's history: keep one step to take.
    // Chrome skips entries made before the user touched the page, so the step is made at the touch.
    if (historyArmed) return;
    historyArmed = true;
    history.pushState({ valcor: 'game' }, '');
  }

  function listen() {
    canvas.addEventListener('pointerdown', function (event) {
      event.preventDefault();
      if (pointerId !== null || !running()) return;
      pointerId = event.pointerId;
      canvas.setPointerCapture(event.pointerId);
      var at = point(event);
      Module['_valcor_pointer'](0, at[0], at[1]);
    });
    canvas.addEventListener('pointermove', function (event) {
      if (!running()) return;
      var at = point(event);
      // A mouse with no button held shows what it is over; a touch only moves while it is down.
      if (event.pointerId === pointerId) Module['_valcor_pointer'](1, at[0], at[1]);
      else if (pointerId === null && event.pointerType === 'mouse') Module['_valcor_pointer'](4, at[0], at[1]);
    });
    canvas.addEventListener('pointerleave', function (event) {
      if (pointerId === null && event.pointerType === 'mouse' && running()) Module['_valcor_pointer'](5, 0, 0);
    });
    canvas.addEventListener('pointerup', function (event) {
      startAudio();
      if (event.pointerId !== pointerId) return;
      pointerId = null;
      armHistory();
      if (!running()) return;
      var at = point(event);
      Module['_valcor_pointer'](2, at[0], at[1]);
    });
    canvas.addEventListener('pointercancel', function (event) {
      if (event.pointerId !== pointerId) return;
      pointerId = null;
      if (running()) Module['_valcor_pointer'](3, 0, 0);
    });
    canvas.addEventListener('wheel', function (event) {
      event.preventDefault();
      if (!running()) return;
      var at = point(event);
      var ratio = canvas.height / canvas.getBoundingClientRect().height;
      Module['_valcor_wheel'](at[0], at[1], event.deltaY * ratio);
    }, { passive: false });
    canvas.addEventListener('contextmenu', function (event) { event.preventDefault(); });
    window.addEventListener('popstate', function () {
      if (!running()) return;
      history.pushState({ valcor: 'game' }, '');
      Module['_valcor_back']();
    });
    document.addEventListener('keydown', function (event) {
      startAudio();
      if (document.activeElement === textField || !running() || event.repeat) return;
      if (event.key === 'Escape') {
        event.preventDefault();
        Module['_valcor_back']();
      } else if (event.key === 'Enter') {
        event.preventDefault();
        Module['_valcor_enter']();
      }
    });
    textField.addEventListener('input', function () {
      if (running()) withString(textField.value, function (text) { Module['_valcor_text_edited'](text); });
    });
    textField.addEventListener('keydown', function (event) {
      // Enter presses the field's own button (Join, OK, Save...); Escape only ends the editing.
      if (event.key === 'Enter' || event.key === 'Escape') {
        event.preventDefault();
        // The key is the field's alone, also once the field has lost the focus to a new screen.
        event.stopPropagation();
        if (running() && !event.repeat) Module[event.key === 'Enter' ? '_valcor_enter' : '_valcor_text_done']();
      }
    });
    new ResizeObserver(fit).observe(canvas);
    window.addEventListener('resize', fit);
    document.addEventListener('visibilitychange', function () {
      if (document.visibilityState !== 'visible') return;
      if (wantAwake) requestWakeLock();
      if (running()) Module['_valcor_redraw']();
    });
  }

  function textInput(active, value) {
    if (active) {
      textField.value = value;
      textField.focus({ preventScroll: true });
    } else if (document.activeElement === textField) {
      textField.blur();
    }
  }

  function requestWakeLock() {
    if (!navigator.wakeLock || wakeLock) return;
    navigator.wakeLock.request('screen').then(function (lock) {
      wakeLock = lock;
      lock.addEventListener('release', function () { if (wakeLock === lock) wakeLock = null; });
      if (!wantAwake) lock.release();
    }, function () {});
  }

  function keepAwake(on) {
    wantAwake = !!on;
    if (wantAwake) {
      requestWakeLock();
    } else if (wakeLock) {
      var lock = wakeLock;
      wakeLock = null;
      lock.release();
    }
  }

  // --- storage, network, sound ---------------------------------------------------------------

  // The store is bytes; each is kept as one character so any text survives as it was.
  function storageRead(lengthOut) {
    var stored = null;
    try { stored = localStorage.getItem(STORE_KEY); } catch (error) { stored = null; }
    if (stored === null) return 0;
    var pointer = _malloc(Math.max(1, stored.length));
    for (var i = 0; i < stored.length; i++) HEAPU8[pointer + i] = stored.charCodeAt(i) & 255;
    HEAP32[lengthOut >> 2] = stored.length;
    return pointer;
  }

  function storageWrite(data, length) {
    var bytes = HEAPU8.subarray(data, data + length);
    var pieces = [];
    for (var at = 0; at < length; at += 8192) pieces.push(String.fromCharCode.apply(null, bytes.subarray(at, at + 8192)));
    try {
      localStorage.setItem(STORE_KEY, pieces.join(''));
      return 1;
    } catch (error) {
      console.error('valcor: cannot store the settings: ' + error);
      return 0;
    }
  }

  function readFields(bytes) {
    var fields = [], at = 0;
    while (at < bytes.length) {
      var colon = bytes.indexOf(58, at);
      var length = parseInt(decoder.decode(bytes.subarray(at, colon)), 10);
      fields.push(bytes.slice(colon + 1, colon + 1 + length));
      at = colon + 1 + length;
    }
    return fields;
  }

  function fetchCall(id, url, parts, partsLength) {
    var init = { credentials: 'same-origin', cache: 'no-store' };
    if (parts) {
      var fields = readFields(HEAPU8.slice(parts, parts + partsLength));
      var form = new FormData();
      for (var i = 0; i + 3 < fields.length; i += 4) {
        var name = decoder.decode(fields[i]), filename = decoder.decode(fields[i + 2]);
        if (filename) {
          form.append(name, new Blob([fields[i + 1]], { type: decoder.decode(fields[i + 3]) }), filename);
        } else {
          form.append(name, decoder.decode(fields[i + 1]));
        }
      }
      init.method = 'POST';
      init.body = form;
    }
    var abort = new AbortController();
    init.signal = abort.signal;
    var timer = setTimeout(function () { abort.abort(); }, HTTP_TIMEOUT_MS);
    var done = function (status, body, error) {
      clearTimeout(timer);
      if (stopped) return;
      withBytes(body, function (pointer) {
        withString(error, function (why) { Module['_valcor_http_done'](id, status, pointer, body.length, why); });
      });
    };
    fetch(url, init).then(function (response) {
      return response.arrayBuffer().then(function (buffer) { done(response.status, new Uint8Array(buffer), ''); });
    }).catch(function (error) { done(0, new Uint8Array(0), String(error && error.message || error)); });
  }

  function audioAdd(name, samples, count, rate) {
    audio.clips.set(name, { samples: HEAPF32.slice(samples >> 2, (samples >> 2) + count), rate: rate, buffer: null });
  }

  function audioPlay(name) {
    var clip = audio.clips.get(name);
    if (!clip || !audio.context) return;
    if (!clip.buffer) {
      clip.buffer = audio.context.createBuffer(1, Math.max(1, clip.samples.length), clip.rate);
      clip.buffer.getChannelData(0).set(clip.samples);
    }
    var source = audio.context.createBufferSource();
    source.buffer = clip.buffer;
    source.connect(audio.context.destination);
    source.start();
    clipsPlayed++;
  }

  // --- the system and the phone's services ---------------------------------------------------

  function openUrl(url) { window.open(url, '_blank', 'noopener'); }

  function quit() {
    stopped = true;
    requestFrame(-1);
    keepAwake(false);
    document.getElementById('valcor-goodbye').hidden = false;
  }

  function setClipboard(value) {
    if (!navigator.clipboard) return 0;
    navigator.clipboard.writeText(value).catch(function () {});
    return 1;
  }

  function canShareFiles() {
    try {
      var probe = new File([new Uint8Array(1)], 'invitation.png', { type: 'image/png' });
      return navigator.canShare && navigator.canShare({ files: [probe] }) ? 1 : 0;
    } catch (error) {
      return 0;
    }
  }

  function share(title, body, url, file, fileLength, fileName) {
    var data = { title: title, text: body, url: url };
    if (fileLength > 0) {
      data.files = [new File([HEAPU8.slice(file, file + fileLength)], fileName || 'invitation.png', { type: 'image/png' })];
      if (!navigator.canShare(data)) delete data.files;
    }
    var answer = function (outcome) { if (running()) Module['_valcor_share_done'](outcome); };
    navigator.share(data).then(function () { answer(0); }, function (error) {
      answer(error && error.name === 'AbortError' ? 1 : 2);
    });
  }

  function pickImage(maxSide) {
    var field = fileField;
    var answered = false;
    var notPicked = function (error) {
      if (answered) return;
      answered = true;
      if (running()) withString(error, function (why) { Module['_valcor_image_not_picked'](why); });
    };
    field.value = '';
    field.oncancel = function () { notPicked(''); };
    field.onchange = function () {
      var chosen = field.files && field.files[0];
      if (!chosen) return notPicked('');
      // Decoded upright (as the photo's orientation says) and no larger than the crop needs.
      createImageBitmap(chosen).then(function (bitmap) {
        var shrink = Math.min(1, maxSide / Math.max(bitmap.width, bitmap.height));
        var w = Math.max(1, Math.round(bitmap.width * shrink)), h = Math.max(1, Math.round(bitmap.height * shrink));
        var made = document.createElement('canvas');
        made.width = w;
        made.height = h;
        var paint = made.getContext('2d');
        paint.drawImage(bitmap, 0, 0, w, h);
        var pixels = paint.getImageData(0, 0, w, h).data;
        if (answered || !running()) return;
        answered = true;
        withBytes(pixels, function (pointer) {
          withString(chosen.name, function (name) { Module['_valcor_image_picked'](name, pointer, w, h); });
        });
      }, function () { notPicked('Cannot read the picture ' + chosen.name); });
    };
    field.click();
  }

  // --- the driver ----------------------------------------------------------------------------

  function driverRun(line) {
    var answer = driverQueue.then(function () {
      return new Promise(function (resolve) {
        driverResolve = resolve;
        withString(String(line), function (text) { Module['_valcor_driver_run'](text); });
      });
    });
    driverQueue = answer;
    return answer;
  }

  function driverAnswer(answer) {
    var resolve = driverResolve;
    driverResolve = null;
    if (resolve) resolve(answer);
  }

  // --- start -----------------------------------------------------------------------------------

  function fontsLoaded() {
    var faces = [new FontFace(FAMILY, 'url(fonts/DejaVuSans.ttf)'),
                 new FontFace(FAMILY, 'url(fonts/DejaVuSans-Bold.ttf)', { weight: 'bold' })];
    return Promise.all(faces.map(function (face) {
      return face.load().then(function (loaded) { document.fonts.add(loaded); });
    })).catch(function (error) { console.error('valcor: the font does not load: ' + error); });
  }

  function setUp() {
    canvas = document.getElementById('valcor-canvas');
    context = canvas.getContext('2d');
    measurer = document.createElement('canvas').getContext('2d');
    textField = document.getElementById('valcor-text');
    fileField = document.getElementById('valcor-file');
    document.getElementById('valcor-again').addEventListener('click', function () { location.reload(); });
    history.replaceState({ valcor: 'root' }, '');
    canvas.width = Math.max(1, Math.round(canvas.clientWidth * (window.devicePixelRatio || 1)));
    canvas.height = Math.max(1, Math.round(canvas.clientHeight * (window.devicePixelRatio || 1)));
    listen();
    if (new URLSearchParams(location.search).get('driver') === '1') {
      window.valcor = {
        run: driverRun,
        ready: ready,
        // For tests and measurements: how many frames ran and how many of them drew, the sound clips
        // started and whether the browser lets sound out.
        counts: function () {
          return { frames: framesRun, drawn: framesDrawn, played: clipsPlayed,
                   audio: audio.context ? audio.context.state : 'none' };
        },
      };
    }
  }

  Module['preRun'] = (Module['preRun'] || []).concat([function () {
    setUp();
    addRunDependency('valcor-fonts');
    fontsLoaded().then(function () { removeRunDependency('valcor-fonts'); });
  }]);
  Module['postRun'] = (Module['postRun'] || []).concat([function () { readyResolve(); }]);

  return {
    requestFrame: requestFrame, draw: draw, addPicture: addPicture, dropPicture: dropPicture,
    measureText: measureText, readCanvas: readCanvas, canvasSize: canvasSize, textInput: textInput,
    keepAwake: keepAwake, storageRead: storageRead, storageWrite: storageWrite, fetch: fetchCall,
    audioAdd: audioAdd, audioPlay: audioPlay, openUrl: openUrl, quit: quit, setClipboard: setClipboard,
    writeText: writeText, canShareFiles: canShareFiles, share: share, pickImage: pickImage,
    driverAnswer: driverAnswer,
  };
})();
