// An article file on the shared store loaded with all its records at once
// (postgres_store/shared_bulk_load.h): what copy-to-shared and an import on
// the shared store write with, into a new file or one that exists. No
// other workstation sees the records before Commit has succeeded; a load
// that fails or is cut off leaves the file as it was, or none.
#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "article/article_record.h"
#include "postgres_store/shared_bulk_load.h"
#include "record_manager/store_status.h"
#include "tools/artfile/article_location.h"

namespace arpk {

class SharedArticleLoad {
 public:
  // Begins the load of the file `location` names (its shared_store set):
  // 59 when the file exists. While another load of it is under way, waits
  // for its end, as long as any writer waits its turn (write_turn.h; then
  // 85).
  StoreStatus Begin(const ArticleLocation& location);

  // Begins the load of records into the existing file `location` names,
  // holding its writer lock: 12 when there is no file, 30 when its records
  // are not article records. While another writer holds the file, waits
  // its turn as Begin does (then 85).
  StoreStatus BeginInto(const ArticleLocation& location);

  // Whether the existing file held the number of `record` (BeginInto;
  // asked in ascending order of number, before the record is added).
  StoreStatus Holds(const ArticleRecord& record, bool& held) {
    return load_->Holds(record.data(), held);
  }
  // Adds `record`, given in its stored form.
  StoreStatus Add(const ArticleRecord& record) { return load_->Add(record.data()); }
  // Ends the load: the file appears with every record added.
  StoreStatus Commit() { return load_->Commit(); }
  // Drops the load: the server rolls it back, and nothing of it stays.
  void Drop() { load_.reset(); }

  // Why the server refused or the connection failed; empty for none.
  std::string FailureReason() const { return load_ ? load_->fault() : failure_.why; }

 private:
  // Begins with `begin` (one try, answering the load or why not) until it
  // answers other than 85, or the writer's wait has passed.
  template <typename Try>
  StoreStatus TakeTurn(const ArticleLocation& location, Try begin);

  std::unique_ptr<SharedBulkLoad> load_;
  StoreFailure failure_;  // of the last try, when it failed
};

}  // namespace arpk
