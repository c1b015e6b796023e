#pragma once
// What the C++ side asks of the page's script (page/valcor-page.js), one call each. Texts are
// UTF-8 and NUL-terminated unless a length is given; byte buffers stay ours.
#include <cstdint>

extern "C" {

// Frames: asks for one after `milliseconds` (0: the next animation frame); a negative value
// cancels any that was asked for.
void valcor_js_request_frame(int milliseconds);
// Draws one frame's list of operations on the canvas (see canvas_renderer.cpp for the layout).
void valcor_js_draw(const double* operations, int count, const char* texts, int texts_length);
// Pictures the canvas may draw, by serial: 0 SVG text, 1 PNG/JPEG bytes, 2 RGBA pixels.
void valcor_js_add_picture(double serial, int kind, const void* data, int length, int width, int height);
void valcor_js_drop_picture(double serial);
// Width in pixels of one line of text in the game's font.
double valcor_js_measure_text(const char* text, int length, int bold, int pixel_size);
// The phone's keyboard: shown for a focused field holding `text`, hidden when `active` is 0.
void valcor_js_text_input(int active, const char* text);
void valcor_js_keep_awake(int on);
// The canvas as RGBA into `out` (width x height x 4 bytes); false when it has another size.
int valcor_js_read_canvas(std::uint8_t* out, int width, int height);

// HTTP: a fetch to the page's own origin; the answer comes back through valcor_http_done.
// `parts` (null for a GET) is the multipart form, see fetch_http_client.cpp.
void valcor_js_fetch(int id, const char* url, const char* parts, int parts_length);

// Persistent storage: the whole store as one blob. Read returns a malloc'd copy (null when
// there is none) and its length; write replaces the blob in one step and returns 1 when it did.
std::uint8_t* valcor_js_storage_read(int* length);
int valcor_js_storage_write(const std::uint8_t* data, int length);

// Sound: clips as mono samples, played by name.
void valcor_js_audio_add(const char* name, const float* samples, int count, int rate);
void valcor_js_audio_play(const char* name);

// The system: a link in a new tab, leaving the game, the clipboard, the page's origin.
void valcor_js_open_url(const char* url);
void valcor_js_quit();
int valcor_js_set_clipboard(const char* text);
// Writes the page's origin ("https://host:port") into `out`; returns its length.
int valcor_js_origin(char* out, int capacity);
// Writes a parameter of the page's address into `out`; returns its length (0 when absent).
int valcor_js_parameter(const char* name, char* out, int capacity);
// The canvas in device pixels.
void valcor_js_canvas_size(int* width, int* height);

// The phone's share sheet: whether it takes files, and sharing (the answer through valcor_share_done).
int valcor_js_can_share_files();
void valcor_js_share(const char* title, const char* text, const char* url, const void* file, int file_length,
                     const char* file_name);
// The photo picker; the answer comes through valcor_image_picked or valcor_image_not_picked.
void valcor_js_pick_image(int max_side);

// The driver in the page: the answer to the command it is waiting for.
void valcor_js_driver_answer(const char* text);
}
