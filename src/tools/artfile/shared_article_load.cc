// Loading a new shared article file; see shared_article_load.h.
#include "tools/artfile/shared_article_load.h"

#include <cstdlib>
#include <thread>
#include <vector>

#include "store_loader/record_manager_loader.h"

namespace arpk {

int16_t SharedArticleLoad::Begin(const ArticleLocation& location) {
  const auto deadline = std::chrono::steady_clock::now() + kTurnWait;
  // The command line has checked the settings already.
  StatusOr<std::chrono::milliseconds> limit =
      CheckSharedSettings(location.shared_store, std::getenv(kSharedTimeoutVariable));
  if (!limit.ok()) {
    failure_.why = limit.status().message();
    return kStatusIoError;
  }
  std::vector<uint8_t> key(location.dos_name.begin(), location.dos_name.end());
  key.push_back(0);
  FileDefinition definition = MakeFileDefinition();
  for (;;) {
    load_.reset();
    // Each try waits a while (the server's lock_timeout) for the other
    // load's end; a signal ends artfile at once.
    int16_t status = SharedBulkLoad::Begin(location.shared_store, "artfile", *limit, key,
                                           definition, load_, failure_);
    if (status != kStatusFileLocked || std::chrono::steady_clock::now() >= deadline) return status;
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
}

}  // namespace arpk
