// Loading libpq at run time; see libpq_library.h.
#include "sharedstore/libpq_library.h"

#include <dlfcn.h>

namespace arpk {
namespace {

// Holds no functions until LoadLibPq has succeeded; calls through Pq() before that have nothing to
// call.
LibPq loaded_table;

}  // namespace

const LibPq* LoadLibPqFrom(const char* soname, std::string& error) {
  // RTLD_NOW makes an unresolvable symbol fail here rather than at a later call; RTLD_LOCAL keeps
  // the library's symbols from serving other libraries' lookups.
  void* library = dlopen(soname, RTLD_NOW | RTLD_LOCAL);
  if (library == nullptr) {
    const char* why = dlerror();
    error = std::string("the shared store's client library ") + soname +
            " could not be loaded: " + (why ? why : "unknown reason");
    return nullptr;
  }
  auto* table = new LibPq;  // kept for the process, as the library is
  bool complete = true;
// Fills one member per listed function, typed from the libpq header. After the first missing name
// the rest are skipped, so the error names that one.
#define ARPK_LIBPQ_LOOKUP(name)                                                                 \
  if (complete) {                                                                               \
    table->name = reinterpret_cast<decltype(&::name)>(dlsym(library, #name));                   \
    if (table->name == nullptr) {                                                               \
      error = std::string("the shared store's client library ") + soname + " has no " + #name + \
              ": it is not the libpq the programs were built for";                              \
      complete = false;                                                                         \
    }                                                                                           \
  }
  ARPK_LIBPQ_FUNCTIONS(ARPK_LIBPQ_LOOKUP)
#undef ARPK_LIBPQ_LOOKUP
  if (!complete) {
    delete table;
    dlclose(library);
    return nullptr;
  }
  return table;
}

const LibPq* LoadLibPq(std::string& error) {
  struct Once {
    const LibPq* table;
    std::string error;
  };
  // Runs once, even with several threads calling. A failure is kept too: later calls do not try
  // again but get the same error text.
  static const Once once = [] {
    Once o;
    o.table = LoadLibPqFrom(kLibPqName, o.error);
    // Copied only when complete, so Pq() can hand it out without a check.
    if (o.table != nullptr) loaded_table = *o.table;
    return o;
  }();
  if (once.table == nullptr) error = once.error;
  return once.table;
}

const LibPq& Pq() { return loaded_table; }

}  // namespace arpk
