// The functions the game calls (declared in platform/web/page_bridge.h), each handing over to the
// page's own object in valcor-page.js.
mergeInto(LibraryManager.library, {
  valcor_js_request_frame: function (ms) { ValcorPage.requestFrame(ms); },
  valcor_js_draw: function (ops, count, texts, textsLength) { ValcorPage.draw(ops, count, texts, textsLength); },
  valcor_js_add_picture: function (serial, kind, data, length, width, height) {
    ValcorPage.addPicture(serial, kind, data, length, width, height);
  },
  valcor_js_drop_picture: function (serial) { ValcorPage.dropPicture(serial); },
  valcor_js_measure_text: function (text, length, bold, pixels) { return ValcorPage.measureText(text, length, bold, pixels); },
  valcor_js_text_input: function (active, text) { ValcorPage.textInput(active, UTF8ToString(text)); },
  valcor_js_keep_awake: function (on) { ValcorPage.keepAwake(on); },
  valcor_js_read_canvas: function (out, width, height) { return ValcorPage.readCanvas(out, width, height); },
  valcor_js_fetch: function (id, url, parts, partsLength) { ValcorPage.fetch(id, UTF8ToString(url), parts, partsLength); },
  valcor_js_storage_read: function (lengthOut) { return ValcorPage.storageRead(lengthOut); },
  valcor_js_storage_write: function (data, length) { return ValcorPage.storageWrite(data, length); },
  valcor_js_audio_add: function (name, samples, count, rate) { ValcorPage.audioAdd(UTF8ToString(name), samples, count, rate); },
  valcor_js_audio_play: function (name) { ValcorPage.audioPlay(UTF8ToString(name)); },
  valcor_js_open_url: function (url) { ValcorPage.openUrl(UTF8ToString(url)); },
  valcor_js_quit: function () { ValcorPage.quit(); },
  valcor_js_set_clipboard: function (text) { return ValcorPage.setClipboard(UTF8ToString(text)); },
  valcor_js_origin: function (out, capacity) { return ValcorPage.writeText(location.origin, out, capacity); },
  valcor_js_parameter: function (name, out, capacity) {
    return ValcorPage.writeText(new URLSearchParams(location.search).get(UTF8ToString(name)) || '', out, capacity);
  },
  valcor_js_canvas_size: function (width, height) { ValcorPage.canvasSize(width, height); },
  valcor_js_can_share_files: function () { return ValcorPage.canShareFiles(); },
  valcor_js_share: function (title, text, url, file, fileLength, fileName) {
    ValcorPage.share(UTF8ToString(title), UTF8ToString(text), UTF8ToString(url), file, fileLength, UTF8ToString(fileName));
  },
  valcor_js_pick_image: function (maxSide) { ValcorPage.pickImage(maxSide); },
  valcor_js_driver_answer: function (text) { ValcorPage.driverAnswer(UTF8ToString(text)); },
});
