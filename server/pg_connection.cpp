/*
 * Wraps a libpq connection so that a failed call becomes an exception carrying the server's
 * message. Statements are prepared once under a name and then run by that name with text or binary
 * values, through one shared helper that leaves judging the result to its callers. Results are
 * owned by a smart pointer, so they are cleared on the throwing paths as well.
 */
#include "server/pg_connection.h"

#include <stdexcept>

namespace valcor::server {

namespace {
bool succeeded(const PgResult& result) {
    const ExecStatusType status = PQresultStatus(result.get());
    return status == PGRES_COMMAND_OK || status == PGRES_TUPLES_OK;
}
}  // namespace

PgConnection::PgConnection(const std::string& url) : connection_(PQconnectdb(url.c_str())) {
    if (PQstatus(connection_) != CONNECTION_OK) {
        std::string error = PQerrorMessage(connection_);
        // The message is copied out first because it lives inside the connection. A failed
        // connection still has to be finished, and the destructor does not run for a constructor
        // that throws.
        PQfinish(connection_);
        throw std::runtime_error("cannot connect to PostgreSQL: " + error);
    }
    exec("SET client_min_messages TO warning");
}

PgConnection::~PgConnection() { PQfinish(connection_); }

void PgConnection::exec(const char* sql) {
    PgResult result(PQexec(connection_, sql));
    if (!succeeded(result)) throw std::runtime_error(std::string("PostgreSQL: ") + PQerrorMessage(connection_));
}

void PgConnection::exec_ignoring_errors(const char* sql) { PgResult(PQexec(connection_, sql)); }

void PgConnection::prepare(const char* name, const char* sql) {
    // No parameter types are given, so the server infers them from the statement. The name is
    // known to this connection only.
    PgResult result(PQprepare(connection_, name, sql, 0, nullptr));
    if (PQresultStatus(result.get()) != PGRES_COMMAND_OK)
        throw std::runtime_error(std::string("PostgreSQL prepare: ") + PQerrorMessage(connection_));
}

PgResult PgConnection::execute(const char* name, const std::vector<std::string>& values,
                               const std::vector<int>& binary, int result_format) {
    // These point into `values` and serve for this call only. A non-empty `binary` needs one entry
    // per value, since libpq reads as many as there are values.
    std::vector<const char*> pointers;
    std::vector<int> lengths;
    for (const std::string& value : values) {
        pointers.push_back(value.c_str());
        lengths.push_back(static_cast<int>(value.size()));
    }
    // Lengths only matter for binary parameters; text ones end at their terminator.
    return PgResult(PQexecPrepared(connection_, name, static_cast<int>(values.size()), pointers.data(),
                                   binary.empty() ? nullptr : lengths.data(), binary.empty() ? nullptr : binary.data(),
                                   result_format));
}

PgResult PgConnection::run(const char* name, const std::vector<std::string>& values, const std::vector<int>& binary,
                           int result_format) {
    PgResult result = execute(name, values, binary, result_format);
    if (!succeeded(result))
        throw std::runtime_error(std::string("PostgreSQL ") + name + ": " + PQerrorMessage(connection_));
    return result;
}

PgResult PgConnection::run_unless_taken(const char* name, const std::vector<std::string>& values) {
    PgResult result = execute(name, values, {}, 0);
    if (succeeded(result)) return result;
    const char* state = PQresultErrorField(result.get(), PG_DIAG_SQLSTATE);
    // 23505 is PostgreSQL's code for a unique violation. `state` is null when the failure did not
    // come from the server, such as a lost connection, and that throws like other errors. Inside
    // an open transaction the conflict still aborts it, so the caller has to roll back.
    if (state && std::string(state) == "23505") return nullptr;
    throw std::runtime_error(std::string("PostgreSQL ") + name + ": " + PQerrorMessage(connection_));
}

}  // namespace valcor::server
