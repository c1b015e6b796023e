/*
 * Answers GET and HEAD requests with files from one folder. serve turns the target into a relative
 * path with web_relative_path, follows symbolic links, checks the result with inside, and gets the
 * bytes from load. load keeps each file with its gzip form and tags in a cache until the file's
 * identity on disk changes. The request's Accept-Encoding and If-None-Match then decide which form
 * is sent, or whether a 304 is enough. The mutex covers only the cache lookup and insertion, so
 * slow reading and compressing do not hold up other threads.
 */
#include "server/web_files.h"

#include <sys/stat.h>
#include <zlib.h>

#include <array>
#include <fstream>
#include <iterator>
#include <optional>
#include <sstream>
#include <system_error>
#include <utility>
#include <vector>

#include "online/common/md5.h"

namespace valcor::server {

namespace fs = std::filesystem;

namespace {

struct FileType {
    std::string_view extension;
    std::string_view content_type;
    bool compressible;
};

constexpr std::array<FileType, 17> file_types = {{
    {".html", "text/html; charset=utf-8", true},
    {".js", "text/javascript; charset=utf-8", true},
    {".mjs", "text/javascript; charset=utf-8", true},
    {".wasm", "application/wasm", true},
    {".css", "text/css; charset=utf-8", true},
    {".svg", "image/svg+xml", true},
    {".png", "image/png", false},
    {".jpg", "image/jpeg", false},
    {".ico", "image/x-icon", true},
    {".ttf", "font/ttf", true},
    {".otf", "font/otf", true},
    {".woff", "font/woff", false},
    {".woff2", "font/woff2", false},
    {".webmanifest", "application/manifest+json", true},
    {".json", "application/json", true},
    {".txt", "text/plain; charset=utf-8", true},
    {".data", "application/octet-stream", true},
}};

const FileType& type_of(std::string_view name) {
    static constexpr FileType unknown{"", "application/octet-stream", false};
    for (const FileType& type : file_types) {
        // The name must be longer than the extension, so a file called just ".js" has no type. The
        // dot keeps similar endings apart: "a.mjs" ends in "mjs", which is not ".js". Case counts.
        if (name.size() > type.extension.size() &&
            name.substr(name.size() - type.extension.size()) == type.extension)
            return type;
    }
    return unknown;
}

int hex_value(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

std::optional<std::string> gzip(const std::string& plain) {
    z_stream stream{};
    // 15 window bits plus 16: a gzip wrapper rather than zlib's own.
    if (deflateInit2(&stream, 9, Z_DEFLATED, 15 + 16, 9, Z_DEFAULT_STRATEGY) != Z_OK) return std::nullopt;
    // deflateBound gives the most the output can need, so a single call with Z_FINISH reaches the
    // end of the stream; total_out then cuts the string to the bytes written.
    std::string out(deflateBound(&stream, plain.size()), '\0');
    stream.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(plain.data()));
    stream.avail_in = static_cast<uInt>(plain.size());
    stream.next_out = reinterpret_cast<Bytef*>(out.data());
    stream.avail_out = static_cast<uInt>(out.size());
    const int result = deflate(&stream, Z_FINISH);
    out.resize(stream.total_out);
    deflateEnd(&stream);
    if (result != Z_STREAM_END) return std::nullopt;
    return out;
}

std::string_view trim(std::string_view text) {
    while (!text.empty() && (text.front() == ' ' || text.front() == '\t')) text.remove_prefix(1);
    while (!text.empty() && (text.back() == ' ' || text.back() == '\t')) text.remove_suffix(1);
    return text;
}

template <typename Each>
void for_each_item(std::string_view list, Each each) {
    while (!list.empty()) {
        // Without a comma, find gives npos, substr takes the rest and the loop ends: "gzip, br"
        // yields "gzip", then "br". Empty items between two commas are passed on too.
        const size_t comma = list.find(',');
        each(trim(list.substr(0, comma)));
        if (comma == std::string_view::npos) break;
        list.remove_prefix(comma + 1);
    }
}

// Whether Accept-Encoding takes gzip: named (or "*") with a quality other than 0.
bool accepts_gzip(std::string_view header) {
    // A named gzip outweighs "*" wherever it stands: "gzip;q=0, *" sets named to false and any to
    // true, and the answer is false. An empty header leaves both unset, which means no.
    std::optional<bool> named, any;
    for_each_item(header, [&](std::string_view item) {
        const size_t semicolon = item.find(';');
        const std::string_view coding = trim(item.substr(0, semicolon));
        bool allowed = true;
        if (semicolon != std::string_view::npos) {
            std::string_view parameter = trim(item.substr(semicolon + 1));
            if (parameter.substr(0, 2) == "q=" || parameter.substr(0, 2) == "Q=") {
                parameter.remove_prefix(2);
                // A quality made only of zeros and a point is 0: "0.000" finds no other character,
                // "0.5" finds the 5.
                allowed = parameter.find_first_not_of("0.") != std::string_view::npos;
            }
        }
        if (coding == "gzip" || coding == "x-gzip") named = allowed;
        if (coding == "*") any = allowed;
    });
    return named.value_or(any.value_or(false));
}

// If-None-Match compares entity tags weakly: a "W/" prefix does not matter.
bool matches_tag(std::string_view header, std::string_view tag) {
    bool found = false;
    for_each_item(header, [&](std::string_view item) {
        if (item.substr(0, 2) == "W/") item.remove_prefix(2);
        if (item == "*" || item == tag) found = true;
    });
    return found;
}

// What tells a changed file from the one that was read.
struct FileIdentity {
    // Device and inode catch another file put in place under the same name; size and time catch
    // one rewritten in place.
    dev_t device = 0;
    ino_t inode = 0;
    off_t size = 0;
    long long modified_ns = 0;
    bool operator==(const FileIdentity&) const = default;
};

std::optional<FileIdentity> identity_of(const fs::path& file) {
    // stat follows links, and a directory or other special file counts as absent, which serve
    // answers with 404.
    struct stat info;
    if (::stat(file.c_str(), &info) != 0 || !S_ISREG(info.st_mode)) return std::nullopt;
    return FileIdentity{info.st_dev, info.st_ino, info.st_size,
                        static_cast<long long>(info.st_mtim.tv_sec) * 1000000000LL + info.st_mtim.tv_nsec};
}

// A path is inside the folder when, after every symbolic link is followed, it still starts with it.
bool inside(const fs::path& folder, const fs::path& file) {
    auto f = folder.begin();
    auto p = file.begin();
    // Whole path components are compared, so the folder /srv/web does not hold /srv/web2/a,
    // although the text begins the same. Both paths must already be canonical.
    for (; f != folder.end(); ++f, ++p) {
        if (p == file.end() || *f != *p) return false;
    }
    return true;
}

}  // namespace

// Filled by load and constant from then on. Callers share ownership, so a reply being built keeps
// its entry even when the cache replaces it.
struct WebFiles::Loaded {
    FileIdentity identity;
    std::string plain;
    std::optional<std::string> compressed;  // only when smaller
    std::string tag;  // of the plain bytes; the compressed form adds "-gz"
    std::string compressed_tag;
    std::string_view content_type;
};

// Decoding comes before the segment check, so "/%2e%2e/x" becomes "/../x" and is refused. It is
// done once only: "%2541" yields "%41", not "A".
std::optional<std::string> web_relative_path(std::string_view target) {
    std::string_view path = target.substr(0, target.find('?'));
    if (path.empty() || path.front() != '/') return std::nullopt;
    std::string decoded;
    for (size_t i = 0; i < path.size(); ++i) {
        char c = path[i];
        if (c == '%') {
            // Both digits must be there: in "/%4" the sign is at 1, and 1 + 2 reaches the size 3,
            // so the target is refused.
            if (i + 2 >= path.size()) return std::nullopt;
            const int high = hex_value(path[i + 1]), low = hex_value(path[i + 2]);
            if (high < 0 || low < 0) return std::nullopt;
            c = static_cast<char>(high * 16 + low);
            i += 2;
        }
        if (c == '\0' || c == '\\') return std::nullopt;
        decoded.push_back(c);
    }
    // The first character is a slash, so decoded is not empty here and back() is valid; "/"
    // becomes "/index.html".
    if (decoded.back() == '/') decoded += "index.html";
    // Every segment must be a plain name: no empty, ".", ".." or hidden segment.
    size_t start = 1;
    while (start <= decoded.size()) {
        size_t slash = decoded.find('/', start);
        if (slash == std::string::npos) slash = decoded.size();
        // slash == start is an empty segment, as in "/a//b"; the leading dot covers ".", ".." and
        // hidden names in one test.
        if (slash == start || decoded[start] == '.') return std::nullopt;
        start = slash + 1;
    }
    // The leading slash must go: serve joins the result with operator/, which drops the folder
    // when the right side is absolute.
    return decoded.substr(1);
}

WebFiles::WebFiles(fs::path folder) : folder_(std::move(folder)) {}
WebFiles::~WebFiles() = default;

bool WebFiles::serves(std::string_view target) {
    constexpr std::string_view protocol = "/Valcor/";
    return target.substr(0, protocol.size()) != protocol;
}

std::shared_ptr<const WebFiles::Loaded> WebFiles::load(const fs::path& file) const {
    // Taken before the bytes are read and compared again afterwards, so bytes from before a change
    // are not cached under the identity from after it.
    const std::optional<FileIdentity> before = identity_of(file);
    if (!before) return nullptr;
    {
        std::lock_guard lock(mutex_);
        auto cached = cache_.find(file.string());
        if (cached != cache_.end() && cached->second->identity == *before) return cached->second;
    }
    std::ifstream in(file, std::ios::binary);
    if (!in) return nullptr;
    auto loaded = std::make_shared<Loaded>();
    loaded->plain.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    loaded->identity = *before;
    const FileType& type = type_of(file.filename().string());
    loaded->content_type = type.content_type;
    static constexpr char hex[] = "0123456789abcdef";
    std::string digest;
    for (std::uint8_t byte : md5_digest(loaded->plain)) {
        digest.push_back(hex[byte >> 4]);
        digest.push_back(hex[byte & 15]);
    }
    loaded->tag = "\"" + digest + "\"";
    loaded->compressed_tag = "\"" + digest + "-gz\"";
    if (type.compressible) {
        std::optional<std::string> compressed = gzip(loaded->plain);
        // The gzip header and trailer can make a small file larger; then compressed stays empty
        // and serve sends the plain bytes.
        if (compressed && compressed->size() < loaded->plain.size()) loaded->compressed = std::move(compressed);
    }
    // A file rewritten while it was read is served this once but read again next time.
    if (identity_of(file) == before) {
        std::lock_guard lock(mutex_);
        // Two threads that miss together both read the file, and the later one replaces the
        // earlier entry, which lives on while its reader holds it.
        cache_[file.string()] = loaded;
    }
    return loaded;
}

Reply WebFiles::serve(const WebRequest& request) const {
    Reply reply;
    // Without a query, find gives npos and min settles on 60, so the endpoint is at most 60
    // characters and leaves the query out.
    reply.endpoint = std::string(request.target.substr(0, std::min<size_t>(request.target.find('?'), 60)));
    reply.headers = {
        {"Content-Security-Policy", std::string(content_security_policy)},
        {"Referrer-Policy", "no-referrer"},
        {"Cross-Origin-Opener-Policy", "same-origin"},
    };
    const auto fail = [&](int status, std::string why) {
        // The headers gathered so far stay in the reply, so an error carries the security headers
        // too.
        reply.status = status;
        reply.body = why + "\n";
        reply.outcome = std::move(why);
        return reply;
    };
    if (request.method != "GET" && request.method != "HEAD") {
        reply.headers.emplace_back("Allow", "GET, HEAD");
        return fail(405, "method not allowed");
    }
    const std::optional<std::string> relative = web_relative_path(request.target);
    if (!relative) return fail(404, "not found");
    std::error_code error;
    // Resolved anew for each request, so a folder that is a link can be pointed at another build
    // while the server runs.
    const fs::path folder = fs::canonical(folder_, error);
    if (error) return fail(404, "no web build");
    const fs::path file = fs::canonical(folder / *relative, error);
    // canonical fails for a path that does not exist; a link that leads out of the folder resolves
    // to its real target, and inside refuses it.
    if (error || !inside(folder, file)) return fail(404, "not found");
    const std::shared_ptr<const Loaded> loaded = load(file);
    if (!loaded) return fail(404, "not found");

    const bool compressed = loaded->compressed && accepts_gzip(request.accept_encoding);
    // The tag belongs to the form this client would get now, so a kept gzip copy is not confirmed
    // to a client that now gets the plain bytes.
    const std::string& tag = compressed ? loaded->compressed_tag : loaded->tag;
    reply.content_type = loaded->content_type;
    // Kept, but asked about again on every use: a new build is never hidden behind a cached one.
    reply.headers.emplace_back("Cache-Control", "no-cache");
    // Added before the 304 branch, so that a "not modified" reply carries these headers as well.
    reply.headers.emplace_back("ETag", tag);
    reply.headers.emplace_back("Vary", "Accept-Encoding");
    if (!request.if_none_match.empty() && matches_tag(request.if_none_match, tag)) {
        reply.status = 304;
        reply.outcome = "not modified";
        return reply;
    }
    if (compressed) reply.headers.emplace_back("Content-Encoding", "gzip");
    reply.body = compressed ? *loaded->compressed : loaded->plain;
    return reply;
}

}  // namespace valcor::server
