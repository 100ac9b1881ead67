// A new article file on the shared store made with all its records in one
// load (postgres_store/shared_bulk_load.h): what copy-to-shared and an import
// that creates the shared file write with. No other workstation sees the
// file before Commit has succeeded; a load that fails or is cut off
// leaves nothing behind.
#pragma once

#include <chrono>
#include <cstdint>
#include <memory>
#include <string>

#include "article/article_record.h"
#include "postgres_store/shared_bulk_load.h"
#include "tools/artfile/article_location.h"

namespace arpk {

class SharedArticleLoad {
 public:
  // Begins the load of the file `location` names (its shared_store set):
  // 59 when the file exists. While another load of it is under way, waits
  // for its end, as long as an import waits its turn to write (then 85).
  int16_t Begin(const ArticleLocation& location);

  static constexpr std::chrono::seconds kTurnWait{60};
  // Adds `record`, given in its stored form.
  int16_t Add(const ArticleRecord& record) { return load_->Add(record.data()); }
  // Ends the load: the file appears with every record added.
  int16_t Commit() { return load_->Commit(); }
  // Drops the load: the server rolls it back, and nothing of it stays.
  void Drop() { load_.reset(); }

  // Why the server refused or the connection failed; empty for none.
  std::string FailureReason() const { return load_ ? load_->fault() : failure_.why; }

 private:
  std::unique_ptr<SharedBulkLoad> load_;
  PgFailure failure_;
};

}  // namespace arpk
