// Loading a new shared article file; see shared_article_load.h.
#include "tools/artfile/shared_article_load.h"

#include <chrono>
#include <cstdlib>
#include <vector>

#include "store_loader/record_manager_loader.h"
#include "tools/artfile/write_turn.h"

namespace arpk {

template <typename Try>
StoreStatus SharedArticleLoad::TakeTurn(const ArticleLocation& location, Try begin) {
  // The command line has checked the settings already.
  StatusOr<std::chrono::milliseconds> limit =
      CheckSharedSettings(location.shared_store, std::getenv(kSharedTimeoutVariable));
  if (!limit.ok()) {
    failure_.why = limit.status().message();
    return kStatusIoError;
  }
  std::vector<uint8_t> key(location.dos_name.begin(), location.dos_name.end());
  key.push_back(0);
  // Each try waits a while at most (the server's lock_timeout) for the
  // other writer's end.
  return TakeWriteTurn([&] {
    load_.reset();
    failure_ = StoreFailure{};
    StoreResult<std::unique_ptr<SharedBulkLoad>> begun = begin(*limit, key);
    if (begun.ok()) {
      load_ = std::move(begun).value();
      return kStatusOk;
    }
    failure_ = std::move(begun).TakeFailure();
    return failure_.status;
  });
}

StoreStatus SharedArticleLoad::Begin(const ArticleLocation& location) {
  FileDefinition definition = MakeFileDefinition();
  return TakeTurn(location, [&](std::chrono::milliseconds limit, const std::vector<uint8_t>& key) {
    return SharedBulkLoad::Begin(location.shared_store, "artfile", limit, key, definition);
  });
}

StoreStatus SharedArticleLoad::BeginInto(const ArticleLocation& location) {
  StoreStatus status =
      TakeTurn(location, [&](std::chrono::milliseconds limit, const std::vector<uint8_t>& key) {
        return SharedBulkLoad::BeginInto(location.shared_store, "artfile", limit, key);
      });
  // Records are added in their stored form: the file must take that length.
  if (status == kStatusOk && load_->record_length() != kArticleRecordLength) {
    load_.reset();
    return kStatusNotARecordFile;
  }
  return status;
}

}  // namespace arpk
