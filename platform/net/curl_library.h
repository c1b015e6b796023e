#pragma once
// libcurl, loaded when the first transfer starts rather than by the dynamic linker at exec: the
// window's start needs none of it, nor the thirty-odd libraries (TLS, Kerberos, LDAP, ...) it
// brings in, which cost start-up time and several MiB of resident memory. For the same reason
// it is unloaded again when no one holds it any more.
#include <curl/curl.h>

#include <memory>
#include <string>

namespace valcor {

struct CurlLibrary {
    decltype(&::curl_global_init) global_init;
    decltype(&::curl_global_cleanup) global_cleanup;
    decltype(&::curl_easy_init) easy_init;
    decltype(&::curl_easy_setopt) easy_setopt;
    decltype(&::curl_easy_getinfo) easy_getinfo;
    decltype(&::curl_easy_cleanup) easy_cleanup;
    decltype(&::curl_easy_strerror) easy_strerror;
    decltype(&::curl_mime_init) mime_init;
    decltype(&::curl_mime_addpart) mime_addpart;
    decltype(&::curl_mime_name) mime_name;
    decltype(&::curl_mime_data) mime_data;
    decltype(&::curl_mime_filename) mime_filename;
    decltype(&::curl_mime_type) mime_type;
    decltype(&::curl_mime_free) mime_free;
    decltype(&::curl_multi_init) multi_init;
    decltype(&::curl_multi_add_handle) multi_add_handle;
    decltype(&::curl_multi_remove_handle) multi_remove_handle;
    decltype(&::curl_multi_perform) multi_perform;
    decltype(&::curl_multi_info_read) multi_info_read;
    decltype(&::curl_multi_poll) multi_poll;
    decltype(&::curl_multi_cleanup) multi_cleanup;
};

using CurlLibraryPtr = std::shared_ptr<const CurlLibrary>;

// libcurl, loaded and globally initialised while anyone holds what this returns; nullptr when it
// cannot be, and `why` (when given) says why. When the last holder lets go it is cleaned up and
// unloaded with what it brought in, except OpenSSL's libraries, which never unload.
CurlLibraryPtr curl_library(std::string* why = nullptr);

// Keeps libcurl loaded until the process ends, when it may still be running code of its own
// with no transfer left (a name lookup given up on goes on in a thread of its own).
void keep_curl_library_loaded();

}  // namespace valcor
