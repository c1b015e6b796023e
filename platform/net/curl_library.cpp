/*
 * Loads libcurl at run time and hands out its functions as a table behind a shared pointer. While
 * anyone holds the table, further callers get the same one; when the last holder lets go, its
 * deleter cleans libcurl up and unloads it. One mutex covers loading, unloading and the record of
 * what is loaded.
 */
#include "platform/net/curl_library.h"

#include <dlfcn.h>

#include <mutex>
#include <type_traits>

namespace valcor {

namespace {

std::mutex& library_mutex() {
    static std::mutex mutex;
    return mutex;
}

// What is loaded now, while anyone holds it; guarded by library_mutex().
std::weak_ptr<const CurlLibrary>& current() {
    // Weak, so that this record alone does not keep libcurl loaded.
    static std::weak_ptr<const CurlLibrary> library;
    return library;
}

// Called with library_mutex() held. Returns null with problem filled in, after closing whatever it
// had opened.
CurlLibraryPtr load(std::string& problem) {
    // RTLD_NOW makes unresolved symbols fail here and not in the middle of a transfer; RTLD_LOCAL
    // keeps libcurl's symbols from serving libraries loaded later.
    void* handle = dlopen("libcurl.so.4", RTLD_NOW | RTLD_LOCAL);
    if (!handle) {
        const char* error = dlerror();
        problem = std::string("cannot load libcurl: ") + (error ? error : "unknown error");
        return nullptr;
    }
    CurlLibrary f{};
    const auto bind = [&](const char* name, auto& function) {
        // The cast takes its type from the table's field, and only the first missing name is
        // reported.
        function = reinterpret_cast<std::remove_reference_t<decltype(function)>>(dlsym(handle, name));
        if (!function && problem.empty()) problem = std::string("libcurl lacks ") + name;
    };
    bind("curl_global_init", f.global_init);
    bind("curl_global_cleanup", f.global_cleanup);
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
    if (problem.empty()) {
        if (const CURLcode code = f.global_init(CURL_GLOBAL_DEFAULT); code != CURLE_OK)
            problem = "libcurl failed to initialise (code " + std::to_string(static_cast<int>(code)) + ")";
    }
    if (!problem.empty()) {
        dlclose(handle);
        return nullptr;
    }
    // libcurl counts its initialisations, and the loader its opens: a load that overlaps the end
    // of the one before it only takes one more of each.
    return CurlLibraryPtr(new CurlLibrary(f), [handle](const CurlLibrary* library) {
        // The mutex is not recursive, so the last holder must never let go while it is locked.
        std::lock_guard lock(library_mutex());
        // Must come before dlclose, which may unmap the code it runs; the table itself is this
        // program's memory and can be deleted afterwards.
        library->global_cleanup();
        dlclose(handle);
        delete library;
    });
}

}  // namespace

CurlLibraryPtr curl_library(std::string* why) {
    std::lock_guard lock(library_mutex());
    if (CurlLibraryPtr held = current().lock()) return held;
    std::string problem;
    CurlLibraryPtr library = load(problem);
    if (!library && why) *why = problem;
    // After a failure this stores null, so the next call tries to load again.
    current() = library;
    return library;
}

void keep_curl_library_loaded() {
    // Never destroyed, so that not even the process's exit unloads it under such a thread.
    static auto* kept = new CurlLibraryPtr;
    std::lock_guard lock(library_mutex());
    // Does nothing when no library is loaded at the moment; a later call can still take hold of
    // one.
    if (!*kept) *kept = current().lock();
}

}  // namespace valcor
