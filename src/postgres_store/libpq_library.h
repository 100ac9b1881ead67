// The client library of the shared store, libpq, loaded when the shared
// store is first used rather than linked into the programs: a run on local
// files never pays for loading it and the libraries it needs. Every libpq
// function the store calls is taken through one table of the library's
// own signatures (the declarations still come from libpq-fe.h).
#pragma once

#include <libpq-fe.h>

#include "status/status.h"

namespace arpk {

// The system's libpq, by its soname.
constexpr const char* kLibPqName = "libpq.so.5";

// Every libpq function the shared store calls.
// One a line; the formatter would fold them.
// clang-format off
#define ARPK_LIBPQ_FUNCTIONS(X) \
  X(PQbackendPID)               \
  X(PQclear)                    \
  X(PQcmdTuples)                \
  X(PQconnectPoll)              \
  X(PQconnectStartParams)       \
  X(PQconninfo)                 \
  X(PQconninfoFree)             \
  X(PQconninfoParse)            \
  X(PQconsumeInput)             \
  X(PQerrorMessage)             \
  X(PQfinish)                   \
  X(PQflush)                    \
  X(PQfreemem)                  \
  X(PQgetResult)                \
  X(PQgetisnull)                \
  X(PQgetlength)                \
  X(PQgetvalue)                 \
  X(PQisBusy)                   \
  X(PQntuples)                  \
  X(PQpass)                     \
  X(PQputCopyData)              \
  X(PQputCopyEnd)               \
  X(PQresultErrorField)         \
  X(PQresultErrorMessage)       \
  X(PQresultStatus)             \
  X(PQsendPrepare)              \
  X(PQsendQuery)                \
  X(PQsendQueryParams)          \
  X(PQsendQueryPrepared)        \
  X(PQsetNoticeReceiver)        \
  X(PQsetnonblocking)           \
  X(PQsocket)                   \
  X(PQstatus)                   \
  X(PQtransactionStatus)
// clang-format on

struct LibPq {
#define ARPK_LIBPQ_MEMBER(name) decltype(&::name) name = nullptr;
  ARPK_LIBPQ_FUNCTIONS(ARPK_LIBPQ_MEMBER)
#undef ARPK_LIBPQ_MEMBER
};

// Loads the library (once for the process) and answers its table, or
// which library could not be loaded and why.
StatusOr<const LibPq*> LoadLibPq();

// Loads the library named `soname` into a table of its own: for the tests
// of a library that is missing or broken. The table stays valid for the
// process.
StatusOr<const LibPq*> LoadLibPqFrom(const char* soname);

// The table LoadLibPq loaded; only for code that runs after LoadLibPq has
// succeeded (on a connection or a result it made).
const LibPq& Pq();

}  // namespace arpk
