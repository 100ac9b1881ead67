// Requests on the article file through the record manager call; see
// article_store.h.
#include "tools/artfile/article_store.h"

#include <algorithm>

#include "record_manager/operations.h"
#include "store_loader/record_manager_loader.h"

namespace arpk {
namespace {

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
  if (loaded.ok()) store_ = std::move(*loaded);
}

int16_t ArticleStore::Send(int16_t operation, std::span<uint8_t> data, int16_t& data_length,
                           std::span<uint8_t> key, int16_t key_number) {
  return RecordManagerCall(recman_, operation, position_block_, data, data_length, key, key_number);
}

int16_t ArticleStore::SendRecord(int16_t operation, ArticleRecord& record) {
  int16_t length = kArticleRecordLength;
  std::copy_n(record.begin() + kArticleNumberOffset, key_.size(), key_.begin());
  return Send(operation, record, length, key_, 0);
}

int16_t ArticleStore::SendNoData(int16_t operation) {
  int16_t length = 0;
  return Send(operation, scratch_, length, key_, 0);
}

int16_t ArticleStore::Open(bool read_only) {
  int16_t length = 0;
  return Send(kOpOpen, scratch_, length, file_name_, read_only ? kOpenReadOnly : kOpenNormal);
}

int16_t ArticleStore::Create() {
  FileDefinition definition = MakeFileDefinition();
  int16_t length = kFileDefinitionLength;
  return Send(kOpCreate, definition, length, file_name_, kOpenNormal);
}

int16_t ArticleStore::Close() { return SendNoData(kOpClose); }

int16_t ArticleStore::RemoveCreated() {
  int16_t length = 0;
  return Send(kOpRemoveCreatedFile, scratch_, length, file_name_, 0);
}
int16_t ArticleStore::CreateUnplaced() {
  FileDefinition definition = MakeFileDefinition();
  int16_t length = kFileDefinitionLength;
  return Send(kOpCreateUnplaced, definition, length, file_name_, kOpenNormal);
}

int16_t ArticleStore::PlaceCreated() { return SendNoData(kOpPlaceCreatedFile); }

int16_t ArticleStore::BeginTransaction() { return SendNoData(kOpBeginTransaction); }
int16_t ArticleStore::EndTransaction() { return SendNoData(kOpEndTransaction); }
int16_t ArticleStore::AbortTransaction() { return SendNoData(kOpAbortTransaction); }

int16_t ArticleStore::Insert(ArticleRecord& record) { return SendRecord(kOpInsert, record); }
int16_t ArticleStore::GetEqual(ArticleRecord& record) { return SendRecord(kOpGetEqual, record); }
int16_t ArticleStore::GetFirst(ArticleRecord& record) { return SendRecord(kOpGetFirst, record); }
int16_t ArticleStore::GetNext(ArticleRecord& record) { return SendRecord(kOpGetNext, record); }

int16_t ArticleStore::Stat(FileFigures& figures) {
  FileDefinition buffer{};
  int16_t length = kFileDefinitionLength;
  int16_t status = Send(kOpStat, buffer, length, key_, 0);
  if (status != 0) return status;
  figures.spec = ReadFileDefinition(buffer);
  figures.record_count = RecordCountOf(buffer);
  return 0;
}

}  // namespace arpk
