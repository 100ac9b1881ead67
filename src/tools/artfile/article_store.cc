// Requests on the article file through the record manager call; see
// article_store.h.
#include "tools/artfile/article_store.h"

#include <algorithm>

#include "record_manager/operations.h"
#include "store_loader/record_manager_loader.h"

namespace arpk {
namespace {

// The least size of the name buffer. The 17 characters of "DATA\D36_AART.XTR" get 30 bytes, while
// a name of 40 gets 41, so at least one zero byte follows the name in either case.
constexpr size_t kMinFileNameBuffer = 30;

}  // namespace

ArticleStore::ArticleStore(const std::string& store_dir, std::string_view dos_name,
                           const std::string& shared_store)
    : file_name_(std::max(kMinFileNameBuffer, dos_name.size() + 1), 0) {
  std::copy(dos_name.begin(), dos_name.end(), file_name_.begin());
  // The command line has checked the setting already; a refused one leaves
  // no store, and every request answers 20.
  StatusOr<std::unique_ptr<RecordRequests>> loaded =
      LoadRecordManager(shared_store.empty() ? std::nullopt : std::optional(shared_store),
                        store_dir, interrupts_, "artfile");
  // store_ is declared after interrupts_, the table it was loaded with, and so is destroyed before
  // it; keep that order of the members.
  if (loaded.ok()) store_ = std::move(*loaded);
}

// The one way to the store for every request. The same position block goes with each of them and
// ties them to the file this object opened, so Open or CreateUnplaced comes before any request on
// records.
StoreStatus ArticleStore::Send(int16_t operation, std::span<uint8_t> data, int16_t& data_length,
                               std::span<uint8_t> key, int16_t key_number) {
  return RecordManagerCall(recman_, operation, position_block_, data, data_length, key, key_number);
}

// The key is the article number's 8 stored bytes, taken from the record passed in, which must
// therefore be in stored form already. This holds for GetFirst and GetNext too: they refill key_
// from whatever the caller's record holds. The same record is the data buffer in which a read
// leaves its answer.
StoreStatus ArticleStore::SendRecord(int16_t operation, ArticleRecord& record) {
  int16_t length = kArticleRecordLength;
  std::copy_n(record.begin() + kArticleNumberOffset, key_.size(), key_.begin());
  return Send(operation, record, length, key_, 0);
}

// scratch_ only serves as a valid buffer here; the length of 0 says that it carries no data.
StoreStatus ArticleStore::SendNoData(int16_t operation) {
  int16_t length = 0;
  return Send(operation, scratch_, length, key_, 0);
}

StoreStatus ArticleStore::Open(bool read_only) {
  int16_t length = 0;
  // For an open the key buffer carries the file name and the key number the open mode.
  return Send(kOpOpen, scratch_, length, file_name_, read_only ? kOpenReadOnly : kOpenNormal);
}

StoreStatus ArticleStore::Create() {
  FileDefinition definition = MakeFileDefinition();
  int16_t length = kFileDefinitionLength;
  return Send(kOpCreate, definition, length, file_name_, kOpenNormal);
}

StoreStatus ArticleStore::Close() { return SendNoData(kOpClose); }

// Names the file again as Open and Create do, since it is called when the file is closed.
StoreStatus ArticleStore::RemoveCreated() {
  int16_t length = 0;
  return Send(kOpRemoveCreatedFile, scratch_, length, file_name_, 0);
}
StoreStatus ArticleStore::CreateUnplaced() {
  FileDefinition definition = MakeFileDefinition();
  int16_t length = kFileDefinitionLength;
  return Send(kOpCreateUnplaced, definition, length, file_name_, kOpenNormal);
}

// Sends no name, so it must be called on the same object that called CreateUnplaced.
StoreStatus ArticleStore::PlaceCreated() { return SendNoData(kOpPlaceCreatedFile); }

StoreStatus ArticleStore::BeginTransaction() { return SendNoData(kOpBeginTransaction); }
StoreStatus ArticleStore::EndTransaction() { return SendNoData(kOpEndTransaction); }
StoreStatus ArticleStore::AbortTransaction() { return SendNoData(kOpAbortTransaction); }

StoreStatus ArticleStore::Insert(ArticleRecord& record) { return SendRecord(kOpInsert, record); }
StoreStatus ArticleStore::GetEqual(ArticleRecord& record) {
  return SendRecord(kOpGetEqual, record);
}
StoreStatus ArticleStore::GetFirst(ArticleRecord& record) {
  return SendRecord(kOpGetFirst, record);
}
StoreStatus ArticleStore::GetNext(ArticleRecord& record) { return SendRecord(kOpGetNext, record); }

StoreStatus ArticleStore::Stat(FileFigures& figures) {
  FileDefinition buffer{};
  int16_t length = kFileDefinitionLength;
  StoreStatus status = Send(kOpStat, buffer, length, key_, 0);
  // On failure figures is left as it was, so the caller must look at the status before reading it.
  if (status != kStatusOk) return status;
  figures.creation = ReadFileDefinition(buffer);
  figures.record_count = RecordCountOf(buffer);
  return kStatusOk;
}

}  // namespace arpk
