#pragma once
// The browser game's files from one folder: GET / and the files under it, with their types, gzip for
// clients that take it, validators that let a browser keep a copy but never use a stale one, and the
// page's security headers. Nothing outside the folder is ever served.
#include <filesystem>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>
#include <unordered_map>

#include "server/game_service.h"

namespace valcor::server {

struct WebRequest {
    std::string_view method;
    std::string_view target;
    std::string_view accept_encoding;
    std::string_view if_none_match;
};

class WebFiles {
public:
    explicit WebFiles(std::filesystem::path folder);
    ~WebFiles();

    // The protocol keeps /Valcor/; every other target is a file of the page.
    static bool serves(std::string_view target);
    // Thread-safe; a file changed on disk is read again.
    Reply serve(const WebRequest& request) const;

    // The page's policy: scripts, styles, fonts, pictures and requests from this origin only; the wasm
    // module may be compiled; no plug-ins, frames or foreign form targets.
    static constexpr std::string_view content_security_policy =
        "default-src 'self'; script-src 'self' 'wasm-unsafe-eval'; style-src 'self'; img-src 'self' blob: data:; "
        "font-src 'self'; connect-src 'self'; media-src 'self' blob:; worker-src 'self'; manifest-src 'self'; "
        "object-src 'none'; base-uri 'none'; form-action 'none'; frame-ancestors 'none'";

private:
    struct Loaded;
    std::shared_ptr<const Loaded> load(const std::filesystem::path& file) const;

    std::filesystem::path folder_;
    mutable std::mutex mutex_;
    mutable std::unordered_map<std::string, std::shared_ptr<const Loaded>> cache_;
};

// The folder-relative path a target names, or nullopt for anything that could leave the folder or
// name a hidden file: bad percent escapes, NUL, backslashes, empty, "." and ".." segments.
std::optional<std::string> web_relative_path(std::string_view target);

}  // namespace valcor::server
