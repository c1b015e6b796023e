/*
 * Lets a unit test run platform code inside the process and look afterwards at what it did.
 * Settings go into maps, opened urls and clipboard text are kept for inspection, every request
 * fails at once and no picture is ever produced. TestPlatform owns one of each and ties them into
 * the Platform that the code under test receives. Time moves when the test advances the clock.
 */
#pragma once
// A platform for unit tests: virtual clock, recorded sounds, an in-memory store and no network.
#include <map>
#include <string>

#include "platform/platform.h"

namespace valcor {

// A key lives in one map at a time: storing a number erases the text under that key and the
// reverse. A missing key reads as 0 or an empty string, so only has() tells it from a stored 0.
class MemoryStore final : public SettingsStore {
public:
    int get_int(const std::string& key) const override {
        auto it = ints.find(key);
        return it == ints.end() ? 0 : it->second;
    }
    std::string get_text(const std::string& key) const override {
        auto it = texts.find(key);
        return it == texts.end() ? std::string() : it->second;
    }
    void set_int(const std::string& key, int value) override { texts.erase(key), ints[key] = value; }
    void set_text(const std::string& key, const std::string& value) override {
        ints.erase(key), texts[key] = value;
        ++text_writes;
    }
    bool has(const std::string& key) const override { return ints.count(key) || texts.count(key); }
    void remove(const std::string& key) override { ints.erase(key), texts.erase(key); }
    void flush() override { ++flushes; }
    std::map<std::string, int> ints;
    std::map<std::string, std::string> texts;
    int flushes = 0;
    // Counts set_text calls, even when the value is unchanged; numbers and removals are not
    // counted.
    int text_writes = 0;
};

class NoHttp final : public HttpClient {
public:
    HttpCallPtr get(const std::string&) override { return failed(); }
    HttpCallPtr post_multipart(const std::string&, const std::vector<FormPart>&) override { return failed(); }
    void poll() override {}
    bool busy() const override { return false; }

private:
    // The call is already done when it is returned, so callers need no poll and busy() can stay
    // false.
    static HttpCallPtr failed() {
        auto call = std::make_shared<HttpCall>();
        call->done = true;
        call->response.error = "no network in this test";
        return call;
    }
};

// Every method answers with null, no size or an empty string, so code under test has to cope with
// having no picture.
class NoPictures final : public PictureCodec {
public:
    PicturePtr render(const Picture&, int, int) override { return nullptr; }
    std::optional<std::pair<int, int>> natural_size(const Picture&) override { return std::nullopt; }
    std::string encode_png(const Picture&) override { return {}; }
    std::string encode_jpeg(const Picture&, int) override { return {}; }
    std::string write_temp_file(const std::string&, const std::string&) override { return {}; }
    PicturePtr read_screen() override { return nullptr; }
};

class TestSystem final : public System {
public:
    void open_url(const std::string& url) override { opened.push_back(url); }
    // Only raises the flag that quitting() reports; the test process goes on.
    void quit() override { quit_ = true; }
    bool quitting() const override { return quit_; }
    bool set_clipboard(const std::string& text) override {
        clipboard = text;
        return true;
    }
    std::vector<std::string> opened;
    std::string clipboard;

private:
    bool quit_ = false;
};

struct TestPlatform {
    Log log{"/dev/null", true};
    MemoryStore store;
    RecordingAudio audio;
    NoPictures pictures;
    Screen screen;
    NoHttp http;
    TestSystem system;
    VirtualClock clock;
    // Declared last because members are initialised in order and this one is built from those
    // above; it is also destroyed before them.
    Platform platform{log, store, audio, pictures, screen, http, system, clock, "http://127.0.0.1:1", 1, nullptr,
                      nullptr, nullptr};
};

}  // namespace valcor
