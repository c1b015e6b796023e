/*
 * Starts the server binary as a child process, which lets a test kill it abruptly and start it
 * again on the same database. start() forks, reads the child's standard error until the port
 * appears, and leaves a thread to read the rest; kill() ends the child, reaps it and joins that
 * thread. Call start() before any request, and kill() before another start().
 */
#pragma once
// The real server binary in a child process, on a port it picks and reports.
#include <signal.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include "tests/server/server_harness.h"

namespace valcor::test {

// The real binary, asked for port 0; it reports the port it bound on its standard error.
class ServerProcess {
public:
    // Only stores its arguments. With descriptors at 0 the child keeps the limit it inherits.
    explicit ServerProcess(std::string db, std::vector<std::string> options = {}, rlim_t descriptors = 0)
        : db_(std::move(db)), options_(std::move(options)), descriptors_(descriptors) {}
    ~ServerProcess() { kill(); }

    void start() {
        int report[2];
        if (::pipe(report) != 0) throw std::runtime_error("no pipe");
        // The child writes its standard error into the pipe. The parent must close its own copy of
        // the write end, or the reader would never see the end of the output.
        pid_ = ::fork();
        if (pid_ == 0) {
            ::dup2(report[1], STDERR_FILENO);
            ::close(report[0]);
            ::close(report[1]);
            // Soft and hard limit are set alike, so an unprivileged server cannot raise its own
            // limit again.
            if (descriptors_ > 0) {
                rlimit limit{descriptors_, descriptors_};
                ::setrlimit(RLIMIT_NOFILE, &limit);
            }
            ::setenv("VALCOR_CHECK_PREFIX", test_prefix, 1);
            std::vector<std::string> args = {VALCOR_SERVER_BINARY, "--listen", "127.0.0.1:0", "--db", db_,
                                             "--log", "none", "--threads", "2"};
            args.insert(args.end(), options_.begin(), options_.end());
            std::vector<char*> argv;
            // The pointers lead into the strings of args, which must not change from here until
            // execv.
            for (std::string& arg : args) argv.push_back(arg.data());
            argv.push_back(nullptr);
            ::execv(VALCOR_SERVER_BINARY, argv.data());
            ::_exit(127);
        }
        ::close(report[1]);
        // The first line names the port; the rest of the output is read and let go by a thread.
        FILE* lines = ::fdopen(report[0], "r");
        char line[512];
        port_ = 0;
        // Ends at the port or at the end of the output, as when the binary could not be run; port_
        // then stays 0.
        while (port_ == 0 && std::fgets(line, sizeof line, lines)) {
            const char* at = std::strstr(line, "listening on 127.0.0.1:");
            if (at) port_ = std::atoi(at + std::strlen("listening on 127.0.0.1:"));
        }
        // Without a reader the pipe would fill up and the server would block while writing. The
        // thread also closes the stream.
        drain_ = std::thread([lines] {
            char rest[512];
            while (std::fgets(rest, sizeof rest, lines)) {}
            std::fclose(lines);
        });
        // Thrown only after pid_ and drain_ are set, so kill() can still clean up.
        if (port_ <= 0) throw std::runtime_error("the server reported no port");
    }
    void kill() {
        // Makes a second call harmless, and keeps -1 from reaching ::kill, where it would mean
        // every process we may signal.
        if (pid_ <= 0) return;
        ::kill(pid_, SIGKILL);
        ::waitpid(pid_, nullptr, 0);
        pid_ = -1;
        // The child's death closes its end of the pipe, which ends the thread's loop, so the join
        // comes after the kill.
        if (drain_.joinable()) drain_.join();
    }
    pid_t pid() const { return pid_; }
    int port() const { return port_; }
    std::string base() const { return "http://127.0.0.1:" + std::to_string(port_); }
    valcor::HttpResponse call(const std::string& endpoint, const std::string& text) {
        return valcor::http_get_blocking(Common::request_url(base(), endpoint, text, test_prefix));
    }
    std::string ask(const std::string& endpoint, const std::string& text) {
        return valcor::http_get_blocking(Common::request_url(base(), endpoint, text, test_prefix)).body;
    }

private:
    std::string db_;
    std::vector<std::string> options_;
    rlim_t descriptors_;
    int port_ = 0;
    pid_t pid_ = -1;
    std::thread drain_;
};

}  // namespace valcor::test
