// The page's files from the real server on loopback, through raw HTTP so that every byte of the
// request target reaches the server as written (a client library would tidy "..").
#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>
#include <zlib.h>

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>
#include <thread>

#include "server/web_files.h"
#include "server_harness.h"

namespace fs = std::filesystem;
namespace server = valcor::server;
using valcor::test::ServerHarness;
using valcor::test::TestDatabase;

namespace {

// Runs a server on a temporary web folder and compares its raw replies with the files on disk.
// raw_request sends one request on a connection of its own and splits the reply into status,
// headers and body; the fixture writes the folder, starts the server on it and offers get() and
// read() to the tests. These cover types and headers, compression, revalidation by tag, paths that
// must be refused, methods, and a large reply read slowly. Several tests change the folder while
// the server runs and expect the next reply to show it.
struct RawResponse {
    // Stays 0 when no complete head arrived, so a check for a real status fails.
    int status = 0;
    std::map<std::string, std::string> headers;  // names in lower case
    std::string body;
    // A missing header reads as an empty string, which lets tests assert absence by comparing with
    // "". The name must be given in lower case, as the map's keys are.
    std::string header(const std::string& name) const {
        auto found = headers.find(name);
        return found == headers.end() ? "" : found->second;
    }
};

// Sends the target exactly as given and reads until the server closes. Each line in extra_headers
// must bring its own CRLF, because the blank line that ends the head is added right after it.
RawResponse raw_request(int port, const std::string& method, const std::string& target,
                        const std::string& extra_headers = "") {
    const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_port = htons(static_cast<uint16_t>(port));
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    EXPECT_EQ(::connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
    // Connection: close is what ends the read loop below: recv returns 0 once the server has
    // closed its side.
    const std::string request = method + " " + target + " HTTP/1.1\r\nHost: 127.0.0.1\r\nConnection: close\r\n" +
                                extra_headers + "\r\n";
    EXPECT_EQ(::send(fd, request.data(), request.size(), 0), static_cast<ssize_t>(request.size()));
    std::string raw;
    char buffer[65536];
    for (ssize_t got; (got = ::recv(fd, buffer, sizeof buffer, 0)) > 0;) raw.append(buffer, static_cast<size_t>(got));
    ::close(fd);

    RawResponse response;
    const size_t end = raw.find("\r\n\r\n");
    if (end == std::string::npos) return response;
    response.body = raw.substr(end + 4);
    std::istringstream head(raw.substr(0, end));
    std::string line;
    std::getline(head, line);
    // In "HTTP/1.1 200 OK" nine characters come before the code, so three characters from index 9
    // give "200".
    response.status = std::stoi(line.substr(9, 3));
    while (std::getline(head, line)) {
        // getline stops at the newline and leaves the carriage return. The last header has none,
        // because the head was cut just before the blank line, hence the test.
        if (!line.empty() && line.back() == '\r') line.pop_back();
        const size_t colon = line.find(':');
        std::string name = line.substr(0, colon);
        for (char& c : name) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
        // Skips the colon and the one space after it: for "ETag: x" the colon is at 4 and the
        // value starts at 6. A repeated header keeps its last value.
        response.headers[name] = line.substr(colon + 2);
    }
    return response;
}

std::string gunzip(const std::string& data) {
    z_stream stream{};
    // 15 is zlib's largest window, and adding 16 makes it expect a gzip wrapper, so a bare zlib
    // stream fails here.
    EXPECT_EQ(inflateInit2(&stream, 15 + 16), Z_OK);
    // The output must fit in this 1 MiB, because inflate is called once with Z_FINISH. A larger
    // file would not reach Z_STREAM_END.
    std::string out(1 << 20, '\0');
    stream.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(data.data()));
    stream.avail_in = static_cast<uInt>(data.size());
    stream.next_out = reinterpret_cast<Bytef*>(out.data());
    stream.avail_out = static_cast<uInt>(out.size());
    EXPECT_EQ(inflate(&stream, Z_FINISH), Z_STREAM_END);
    out.resize(stream.total_out);
    inflateEnd(&stream);
    return out;
}

// Replaces whatever the file held. The temporary stream is closed at the end of the statement, so
// the content is written out before the next request.
void write_file(const fs::path& file, const std::string& content) {
    fs::create_directories(file.parent_path());
    std::ofstream(file, std::ios::binary) << content;
}

std::string repeated(const std::string& piece, int times) {
    std::string out;
    for (int i = 0; i < times; ++i) out += piece;
    return out;
}

// A web folder beside a secret that must never leave the machine, with links out of the folder.
class WebFilesTest : public ::testing::Test {
protected:
    // The folder is complete before the server starts. The secret lies beside it, in a
    // neighbouring folder, and inside it under a hidden name, so each way of reaching it can be
    // tried.
    void SetUp() override {
        root_ = database_.dir() / "site";
        web_ = root_ / "web";
        write_file(root_ / "secret.txt", secret_);
        write_file(root_ / "outside" / "secret.txt", secret_);
        write_file(web_ / "index.html", repeated("<p>Valcor</p>\n", 50));
        write_file(web_ / "valcor.js", repeated("console.log(1);\n", 50));
        // The length of 8 is needed because the literal starts with a NUL; without it the string
        // would be empty.
        write_file(web_ / "valcor.wasm", std::string("\0asm\1\0\0\0", 8) + repeated("wasm", 100));
        write_file(web_ / "style.css", repeated("body{margin:0}\n", 20));
        write_file(web_ / "art" / "card.svg", repeated("<svg/>", 30));
        write_file(web_ / "icon-192.png", repeated("\x89PNG", 40));
        write_file(web_ / "fonts" / "DejaVuSans.ttf", repeated("font", 40));
        write_file(web_ / "fonts" / "DejaVuSans.woff2", repeated("woff", 40));
        write_file(web_ / "manifest.webmanifest", R"({"name":"Valcor"})");
        // These are 15 bytes, while a gzip header and trailer alone take 18, so compressing could
        // only make the file longer.
        write_file(web_ / "build.json", R"({"build":"abc"})");
        write_file(web_ / ".env", secret_);
        fs::create_directories(web_ / "empty");
        fs::create_symlink(root_ / "secret.txt", web_ / "leak.txt");
        fs::create_symlink(root_ / "outside", web_ / "outdir");
        // This link's target is inside the folder, so it must be served, unlike the two links
        // above.
        fs::create_symlink(web_ / "index.html", web_ / "home.html");
        server::Settings settings = ServerHarness::default_settings();
        settings.web_dir = web_.string();
        server_ = std::make_unique<ServerHarness>(database_.db(), settings);
        // Takes the digits after the last colon, since a colon after the scheme would come
        // earlier.
        port_ = std::stoi(server_->base().substr(server_->base().rfind(':') + 1));
    }

    RawResponse get(const std::string& target, const std::string& headers = "") {
        return raw_request(port_, "GET", target, headers);
    }
    // Follows links as the server is expected to, and gives an empty string for a file that cannot
    // be opened.
    std::string read(const fs::path& file) {
        std::ifstream in(file, std::ios::binary);
        return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    }

    const std::string secret_ = "TOP-SECRET-CONTENT";
    // Members are destroyed in reverse order, so the server goes before the database and the
    // folder under its directory.
    TestDatabase database_{"sqlite"};
    fs::path root_, web_;
    // Held by pointer because it can be built only once SetUp has written the folder and filled in
    // the settings.
    std::unique_ptr<ServerHarness> server_;
    int port_ = 0;
};

TEST_F(WebFilesTest, EachFileWithItsTypeAndThePageHeaders) {
    const std::pair<const char*, const char*> cases[] = {
        {"/index.html", "text/html; charset=utf-8"},
        {"/valcor.js", "text/javascript; charset=utf-8"},
        {"/valcor.wasm", "application/wasm"},
        {"/style.css", "text/css; charset=utf-8"},
        {"/art/card.svg", "image/svg+xml"},
        {"/icon-192.png", "image/png"},
        {"/fonts/DejaVuSans.ttf", "font/ttf"},
        {"/fonts/DejaVuSans.woff2", "font/woff2"},
        {"/manifest.webmanifest", "application/manifest+json"},
        {"/build.json", "application/json"},
        {"/home.html", "text/html; charset=utf-8"},  // a link that stays inside the folder
    };
    for (const auto& [target, type] : cases) {
        RawResponse response = get(target);
        ASSERT_EQ(response.status, 200) << target;
        EXPECT_EQ(response.header("content-type"), type) << target;
        // The leading slash must go: joining a path with "/index.html" would discard web_ and name
        // a file at the root of the disk.
        EXPECT_EQ(response.body, read(web_ / std::string(target).substr(1))) << target;
        EXPECT_EQ(response.header("content-encoding"), "") << target;  // not asked for
        // no-cache lets a browser keep its copy but makes it ask again before each use, which is
        // where the etag comes in.
        EXPECT_EQ(response.header("cache-control"), "no-cache") << target;
        EXPECT_EQ(response.header("x-content-type-options"), "nosniff") << target;
        EXPECT_EQ(response.header("referrer-policy"), "no-referrer") << target;
        EXPECT_EQ(response.header("content-security-policy"), server::WebFiles::content_security_policy) << target;
        EXPECT_EQ(response.header("etag").size(), 34u) << target;
    }
}

TEST_F(WebFilesTest, TheRootAndAnyQueryGiveThePage) {
    // A query is no part of the file name: "/index.html?v=2" must give the same bytes as "/".
    for (const char* target : {"/", "/?driver=1", "/index.html?v=2"}) {
        RawResponse response = get(target);
        EXPECT_EQ(response.status, 200) << target;
        EXPECT_EQ(response.body, read(web_ / "index.html")) << target;
    }
}

TEST_F(WebFilesTest, GzipOnlyWhenAcceptedAndWorthIt) {
    struct Case {
        const char* target;
        const char* accept;
        bool compressed;
    };
    // The accept lists are weighed, not searched for the word gzip: q=0 refuses it, and that
    // refusal holds even beside a "*" that would otherwise allow it.
    const Case cases[] = {
        {"/valcor.wasm", "gzip, deflate, br", true},
        {"/index.html", "br;q=1.0, gzip;q=0.8", true},
        {"/fonts/DejaVuSans.ttf", "*", true},
        {"/valcor.js", "gzip;q=0", false},
        {"/valcor.js", "*, gzip;q=0", false},
        {"/valcor.js", "br", false},
        {"/valcor.js", "", false},
        {"/icon-192.png", "gzip", false},  // already compressed formats go as they are
        {"/fonts/DejaVuSans.woff2", "gzip", false},
        {"/build.json", "gzip", false},  // too small to shrink
    };
    for (const Case& c : cases) {
        RawResponse response = get(c.target, std::string("Accept-Encoding: ") + c.accept + "\r\n");
        ASSERT_EQ(response.status, 200) << c.target << " " << c.accept;
        const std::string file = read(web_ / std::string(c.target).substr(1));
        // Expected on uncompressed replies too, so that a shared cache does not hand one client's
        // form to a client that accepts something else.
        EXPECT_EQ(response.header("vary"), "Accept-Encoding");
        if (c.compressed) {
            EXPECT_EQ(response.header("content-encoding"), "gzip") << c.target << " " << c.accept;
            EXPECT_LT(response.body.size(), file.size());
            EXPECT_EQ(gunzip(response.body), file) << c.target;
        } else {
            EXPECT_EQ(response.header("content-encoding"), "") << c.target << " " << c.accept;
            EXPECT_EQ(response.body, file) << c.target;
        }
    }
    // The two forms are different representations and carry different tags.
    EXPECT_NE(get("/valcor.wasm", "Accept-Encoding: gzip\r\n").header("etag"), get("/valcor.wasm").header("etag"));
}

TEST_F(WebFilesTest, ACachedCopyIsConfirmedUntilTheFileChanges) {
    const RawResponse first = get("/valcor.js", "Accept-Encoding: gzip\r\n");
    const std::string tag = first.header("etag");
    // The tag as sent, its weak form, a list that contains it, and the star that matches whatever
    // exists. If-None-Match compares weakly, so the W/ prefix makes no difference.
    for (const std::string& condition : {tag, "W/" + tag, "\"other\", " + tag, std::string("*")}) {
        RawResponse again = get("/valcor.js", "Accept-Encoding: gzip\r\nIf-None-Match: " + condition + "\r\n");
        EXPECT_EQ(again.status, 304) << condition;
        EXPECT_EQ(again.body, "") << condition;
        EXPECT_EQ(again.header("etag"), tag);
    }
    // The plain form's tag does not confirm the compressed form.
    const std::string plain_tag = get("/valcor.js").header("etag");
    EXPECT_EQ(get("/valcor.js", "Accept-Encoding: gzip\r\nIf-None-Match: " + plain_tag + "\r\n").status, 200);

    // A new build, even of the same size, is served at once to a browser that holds the old one.
    std::string changed = read(web_ / "valcor.js");
    // Changes one letter and keeps the length, so the file's size cannot reveal the change.
    changed[0] = 'C';
    write_file(web_ / "valcor.js", changed);
    RawResponse updated = get("/valcor.js", "Accept-Encoding: gzip\r\nIf-None-Match: " + tag + "\r\n");
    EXPECT_EQ(updated.status, 200);
    EXPECT_NE(updated.header("etag"), tag);
    // The body is checked as well, because a new tag sent with an old compressed copy would pass
    // the two checks above.
    EXPECT_EQ(gunzip(updated.body), changed);
}

TEST_F(WebFilesTest, NothingOutsideTheFolderIsEverServed) {
    // The escapes spell the same paths in other ways: %2e is a dot, %2f a slash and %5c a
    // backslash, so "/%2e%2e/secret.txt" means "/../secret.txt". Dot segments and doubled slashes
    // are refused, not tidied: "/./index.html" and "/art//card.svg" would otherwise reach real
    // files.
    const char* targets[] = {
        "/../secret.txt",
        "/%2e%2e/secret.txt",
        "/%2E%2E%2Fsecret.txt",
        "/..%2fsecret.txt",
        "/art/../../secret.txt",
        "/art/%2e%2e/%2e%2e/secret.txt",
        "/./index.html",
        "/leak.txt",             // a link out of the folder
        "/outdir/secret.txt",    // a linked folder outside
        "/.env",                 // hidden files
        "/%2eenv",
        "/index.html%00.png",    // NUL
        "/%00",
        "/art\\..\\..\\secret.txt",
        "/%5c..%5csecret.txt",
        "//secret.txt",
        "/art//card.svg",
        "/bad%zz",
        "/bad%2",
        "/%",
        "/empty",                // folders are not files
        "/empty/",
        "/missing.js",
        "secret.txt",
        "http://127.0.0.1/../secret.txt",
    };
    for (const char* target : targets) {
        RawResponse response = get(target);
        // The exact status is left open, since the targets fail for different reasons. What counts
        // is that none succeeds and that no error text carries the secret.
        EXPECT_NE(response.status, 200) << target;
        EXPECT_EQ(response.body.find(secret_), std::string::npos) << target;
        EXPECT_EQ(response.header("content-security-policy"), server::WebFiles::content_security_policy) << target;
    }
}

TEST_F(WebFilesTest, OnlyReadingMethodsAndTheProtocolStaysApart) {
    EXPECT_EQ(raw_request(port_, "POST", "/index.html").status, 405);
    EXPECT_EQ(raw_request(port_, "DELETE", "/index.html").status, 405);
    RawResponse head = raw_request(port_, "HEAD", "/index.html");
    EXPECT_EQ(head.status, 200);
    EXPECT_EQ(head.body, "");
    // The game's endpoints are the protocol's, not files.
    RawResponse endpoint = get("/Valcor/index.html");
    EXPECT_EQ(endpoint.status, 404);
    // The error element shows that the protocol answered here, not the file lookup.
    EXPECT_NE(endpoint.body.find("<error>1</error>"), std::string::npos);
    // A file placed at an endpoint's own path must not shadow the endpoint.
    write_file(web_ / "Valcor" / "new_game.php", secret_);
    EXPECT_EQ(get("/Valcor/new_game.php").body.find(secret_), std::string::npos);
}

// A reply far larger than the socket takes at once, twice on one connection, to a client that
// reads late: the rest is written as the client reads, and the second reply follows the first whole.
TEST_F(WebFilesTest, ALargeFileReachesAClientThatReadsLate) {
    // 3 << 20 is 3,145,728 bytes, many times the receive buffer requested below.
    std::string big(3 << 20, '\0');
    uint32_t noise = 12345;  // not compressible, and every byte placed
    // Takes the top byte of each step, because the low bits of such a generator repeat quickly.
    // The unsigned product wraps, so the bytes are the same on each run.
    for (char& byte : big) byte = static_cast<char>((noise = noise * 1103515245u + 12345u) >> 24);
    write_file(web_ / "valcor.wasm", big);
    const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
    int small = 16 * 1024;  // a small window, so that the server's socket cannot take the file at once
    ::setsockopt(fd, SOL_SOCKET, SO_RCVBUF, &small, sizeof small);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_port = htons(static_cast<uint16_t>(port_));
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    // The receive buffer is set before this call because TCP agrees on window scaling during the
    // handshake.
    ASSERT_EQ(::connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
    // Without Connection: close the server keeps the connection open, so the end of the replies
    // has to be found by counting bytes, not by waiting for a close.
    const std::string request = "GET /valcor.wasm HTTP/1.1\r\nHost: 127.0.0.1\r\n\r\n";
    const std::string both = request + request;
    ASSERT_EQ(::send(fd, both.data(), both.size(), 0), static_cast<ssize_t>(both.size()));
    // Gives the server time to fill the socket and be left with unsent data before the first read.
    std::this_thread::sleep_for(std::chrono::milliseconds(200));
    std::string raw;
    char buffer[65536];
    // Steps from head to head: after each blank line it skips 4 bytes plus the body's length, so a
    // blank line that happens to occur inside the noise is not taken for a head. It is false while
    // a body is incomplete and true once exactly two replies are held.
    auto whole = [&] {
        size_t count = 0;
        for (size_t at = 0; (at = raw.find("\r\n\r\n", at)) != std::string::npos; at += 4 + big.size()) {
            if (raw.size() < at + 4 + big.size()) return false;
            ++count;
        }
        return count == 2;
    };
    // whole() is asked before recv; the other way round, a read after the last byte would block on
    // the open connection.
    for (ssize_t got; !whole() && (got = ::recv(fd, buffer, sizeof buffer, 0)) > 0;) raw.append(buffer, static_cast<size_t>(got));
    ::close(fd);
    size_t first = raw.find("\r\n\r\n");
    ASSERT_NE(first, std::string::npos);
    EXPECT_EQ(raw.compare(0, 15, "HTTP/1.1 200 OK"), 0);
    // Compared inside EXPECT_TRUE so that a failure does not print megabytes of noise.
    EXPECT_TRUE(raw.compare(first + 4, big.size(), big) == 0);
    size_t second = raw.find("\r\n\r\n", first + 4 + big.size());
    ASSERT_NE(second, std::string::npos);
    // The second status line must start right after the last byte of the first body; a lost or
    // extra byte would shift it.
    EXPECT_EQ(raw.compare(first + 4 + big.size(), 15, "HTTP/1.1 200 OK"), 0);
    EXPECT_EQ(raw.size(), second + 4 + big.size());
    EXPECT_TRUE(raw.compare(second + 4, big.size(), big) == 0);
}

TEST_F(WebFilesTest, WithoutAWebBuildThePageIsMissingButTheGameServerWorks) {
    // The server keeps running with its configured path, which now names nothing.
    fs::rename(web_, root_ / "moved");
    EXPECT_EQ(get("/").status, 404);
    EXPECT_EQ(get("/index.html").status, 404);
    EXPECT_EQ(get("/Valcor/nothing.php").status, 404);
    // Built again: served at once, with no restart.
    fs::rename(root_ / "moved", web_);
    // The folder has to be looked up again; a remembered miss from the requests above would still
    // give 404.
    EXPECT_EQ(get("/").status, 200);
}

TEST(WebSettings, WebDirOptionAndTheBuildsFolderByDefault) {
    std::string message;
    int exit_code = 0;
    auto defaults = server::parse_settings({}, message, exit_code);
    ASSERT_TRUE(defaults);
    // Only the last part of the path is checked, leaving the folders before it open.
    EXPECT_EQ(fs::path(defaults->web_dir).filename(), "web");
    auto chosen = server::parse_settings({"--web-dir", "/srv/valcor"}, message, exit_code);
    ASSERT_TRUE(chosen);
    EXPECT_EQ(chosen->web_dir, "/srv/valcor");
}

}  // namespace
