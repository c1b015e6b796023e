#include "platform/net/curl_library.h"

#include <dlfcn.h>

#include <mutex>
#include <type_traits>

namespace valcor {

namespace {

struct Loaded {
    CurlLibrary functions{};
    bool ok = false;
    std::string problem;
};

Loaded load() {
    Loaded loaded;
    // Never closed: transfers and curl's global state live until the process ends.
    void* handle = dlopen("libcurl.so.4", RTLD_NOW | RTLD_LOCAL);
    if (!handle) {
        const char* error = dlerror();
        loaded.problem = std::string("cannot load libcurl: ") + (error ? error : "unknown error");
        return loaded;
    }
    const auto bind = [&](const char* name, auto& function) {
        function = reinterpret_cast<std::remove_reference_t<decltype(function)>>(dlsym(handle, name));
        if (!function && loaded.problem.empty()) loaded.problem = std::string("libcurl lacks ") + name;
    };
    CurlLibrary& f = loaded.functions;
    bind("curl_global_init", f.global_init);
    bind("curl_easy_init", f.easy_init);
    bind("curl_easy_setopt", f.easy_setopt);
    bind("curl_easy_getinfo", f.easy_getinfo);
    bind("curl_easy_cleanup", f.easy_cleanup);
    bind("curl_easy_strerror", f.easy_strerror);
    bind("curl_mime_init", f.mime_init);
    bind("curl_mime_addpart", f.mime_addpart);
    bind("curl_mime_name", f.mime_name);
    bind("curl_mime_data", f.mime_data);
    bind("curl_mime_filename", f.mime_filename);
    bind("curl_mime_type", f.mime_type);
    bind("curl_mime_free", f.mime_free);
    bind("curl_multi_init", f.multi_init);
    bind("curl_multi_add_handle", f.multi_add_handle);
    bind("curl_multi_remove_handle", f.multi_remove_handle);
    bind("curl_multi_perform", f.multi_perform);
    bind("curl_multi_info_read", f.multi_info_read);
    bind("curl_multi_poll", f.multi_poll);
    bind("curl_multi_cleanup", f.multi_cleanup);
    if (!loaded.problem.empty()) return loaded;
    if (const CURLcode code = f.global_init(CURL_GLOBAL_DEFAULT); code != CURLE_OK) {
        loaded.problem = "libcurl failed to initialise (code " + std::to_string(static_cast<int>(code)) + ")";
        return loaded;
    }
    loaded.ok = true;
    return loaded;
}

}  // namespace

const CurlLibrary* curl_library(std::string* why) {
    static std::once_flag once;
    static Loaded loaded;
    std::call_once(once, [] { loaded = load(); });
    if (!loaded.ok && why) *why = loaded.problem;
    return loaded.ok ? &loaded.functions : nullptr;
}

}  // namespace valcor
