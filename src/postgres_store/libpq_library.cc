// Loading libpq at run time; see libpq_library.h.
#include "postgres_store/libpq_library.h"

#include <dlfcn.h>

namespace arpk {
namespace {

// Its pointers stay null until LoadLibPq succeeds, so a call through Pq() before then would go
// through a null pointer.
LibPq loaded_table;

}  // namespace

StatusOr<const LibPq*> LoadLibPqFrom(const char* soname) {
  // RTLD_NOW resolves the library's undefined functions here, so an unmet dependency fails the
  // load instead of a later call.
  void* library = dlopen(soname, RTLD_NOW | RTLD_LOCAL);
  if (library == nullptr) {
    const char* why = dlerror();
    return Status::Error(std::string("the shared store's client library ") + soname +
                         " could not be loaded: " + (why ? why : "unknown reason"));
  }
  auto* table = new LibPq;  // kept for the process, as the library is
  const char* missing = nullptr;
// Once a name is missing the remaining lookups are skipped, so the error names the first one
// absent in list order.
#define ARPK_LIBPQ_LOOKUP(name)                                               \
  if (missing == nullptr) {                                                   \
    table->name = reinterpret_cast<decltype(&::name)>(dlsym(library, #name)); \
    if (table->name == nullptr) missing = #name;                              \
  }
  ARPK_LIBPQ_FUNCTIONS(ARPK_LIBPQ_LOOKUP)
#undef ARPK_LIBPQ_LOOKUP
  if (missing != nullptr) {
    delete table;
    dlclose(library);
    return Status::Error(std::string("the shared store's client library ") + soname + " has no " +
                         missing + ": it is not the libpq the programs were built for");
  }
  return table;
}

StatusOr<const LibPq*> LoadLibPq() {
  // The static's initializer runs once even with concurrent callers, and a failure is kept too:
  // later calls get the same error without another try.
  static const StatusOr<const LibPq*> once = [] {
    StatusOr<const LibPq*> loaded = LoadLibPqFrom(kLibPqName);
    if (loaded.ok()) loaded_table = **loaded;
    return loaded;
  }();
  return once;
}

const LibPq& Pq() { return loaded_table; }

}  // namespace arpk
