#pragma once
// One libpq connection used through prepared statements; a failure throws with the server's message.
#include <libpq-fe.h>

#include <memory>
#include <string>
#include <vector>

namespace valcor::server {

struct PgResultDeleter {
    void operator()(PGresult* result) const { PQclear(result); }
};
using PgResult = std::unique_ptr<PGresult, PgResultDeleter>;

class PgConnection {
public:
    explicit PgConnection(const std::string& url);
    ~PgConnection();
    PgConnection(const PgConnection&) = delete;
    PgConnection& operator=(const PgConnection&) = delete;

    void exec(const char* sql);
    // For clean-up after a failure: whatever goes wrong here is already being reported.
    void exec_ignoring_errors(const char* sql);
    void prepare(const char* name, const char* sql);
    // Parameters are text unless `binary` marks them as bytes; result_format 1 returns bytes.
    PgResult run(const char* name, const std::vector<std::string>& values, const std::vector<int>& binary = {},
                 int result_format = 0);
    // Like run, but a unique-key conflict is an answer (nullptr) rather than an error.
    PgResult run_unless_taken(const char* name, const std::vector<std::string>& values);

private:
    PgResult execute(const char* name, const std::vector<std::string>& values, const std::vector<int>& binary,
                     int result_format);
    PGconn* connection_;
};

}  // namespace valcor::server
