// The article file as artfile reaches it: through the program's record
// manager call, with the record store installed as the record manager in an
// interrupt table of its own, and nothing shown after a request. One object
// stands for one file and its position block; every method sends one
// request and answers the store's status (record_manager/store_status.h).
#pragma once

#include <array>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "article/article_record.h"
#include "platform/dos/interrupts.h"
#include "recman/record_manager_call.h"
#include "record_manager/block_layout.h"
#include "record_manager/file_definition.h"
#include "record_manager/record_requests.h"
#include "record_manager/store_status.h"

namespace arpk {

// The creation values of an open file and its record count, as the store's
// Stat operation reports them in the layout of the creation buffer.
struct FileFigures {
  FileSpec creation;
  uint32_t record_count = 0;
};

class ArticleStore {
 public:
  // `store_dir` is the folder the store takes names relative to; `dos_name`
  // the file's name there. With `shared_store` (a connection string) the
  // file lies on the shared store instead, reached through its multi-user
  // entry as the program reaches it.
  ArticleStore(const std::string& store_dir, std::string_view dos_name,
               const std::string& shared_store = "");
  ArticleStore(const ArticleStore&) = delete;
  ArticleStore& operator=(const ArticleStore&) = delete;

  // Opens the file, for reading alone when `read_only`.
  StoreStatus Open(bool read_only);
  // Creates the file with the article file's definition; it stays closed.
  StoreStatus Create();
  StoreStatus Close();
  // Removes the file when this object created it and it holds no records
  // (it must be closed): the undoing of a failed creation.
  StoreStatus RemoveCreated();
  // Creates the file under a hidden temporary name and opens it, to be
  // filled before anyone may see it; closing it removes it again, and
  // PlaceCreated, outside a transaction, closes it and gives it its real
  // name (59 when another program made that file meanwhile). The local
  // store only.
  StoreStatus CreateUnplaced();
  StoreStatus PlaceCreated();

  StoreStatus BeginTransaction();
  StoreStatus EndTransaction();
  StoreStatus AbortTransaction();

  // Inserts `record`, given in its stored form.
  StoreStatus Insert(ArticleRecord& record);
  // The record whose key is that of `record` (stored form); 4 when there
  // is none.
  StoreStatus GetEqual(ArticleRecord& record);
  // The first and the following records in key order, in their stored form.
  StoreStatus GetFirst(ArticleRecord& record);
  StoreStatus GetNext(ArticleRecord& record);

  StoreStatus Stat(FileFigures& figures);
  // Why the store's connection failed, for messages; empty for none.
  std::string FailureReason() const { return store_ ? store_->FailureReason() : ""; }

 private:
  StoreStatus Send(int16_t operation, std::span<uint8_t> data, int16_t& data_length,
                   std::span<uint8_t> key, int16_t key_number);
  StoreStatus SendRecord(int16_t operation, ArticleRecord& record);
  StoreStatus SendNoData(int16_t operation);

  Interrupts interrupts_;
  std::unique_ptr<RecordRequests> store_;  // null when the setting was refused: status 20
  RecordManagerState recman_{interrupts_};
  PositionBlock position_block_{};
  std::vector<uint8_t> file_name_;  // zero-filled key buffer of Open and Create
  std::array<uint8_t, 8> key_{};
  ArticleRecord scratch_{};
};

}  // namespace arpk
