#pragma once
// The server's tables in PostgreSQL, made (or brought up to date) once by the first process that
// opens the database; the others wait for it on an advisory lock.
namespace valcor::server {

class PgConnection;

void create_pg_schema(PgConnection& connection);

}  // namespace valcor::server
