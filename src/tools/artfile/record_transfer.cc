// Storing one file's records into another; see record_transfer.h.
#include "tools/artfile/record_transfer.h"

#include <cstdio>
#include <cstring>

#include "record_manager/store_status.h"

namespace arpk {
namespace {

// The article number of a record in its stored form (the key, a double).
std::string StoredNumberText(const ArticleRecord& record) {
  double key;
  std::memcpy(&key, record.data() + kArticleNumberOffset, sizeof key);
  char text[32];
  std::snprintf(text, sizeof text, "%.15g", key);
  return text;
}

}  // namespace

TransferOutcome TransferRecords(ArticleStore& from, ArticleStore& into, size_t shown_limit) {
  TransferOutcome outcome;
  ArticleRecord record{};
  StoreStatus status = from.GetFirst(record);
  for (; status == kStatusOk; status = from.GetNext(record)) {
    const StoreStatus inserted = into.Insert(record);
    if (inserted == kStatusDuplicateKey) {
      if (outcome.duplicates++ < shown_limit) outcome.shown.push_back(StoredNumberText(record));
    } else if (inserted != kStatusOk) {
      outcome.status = inserted;
      return outcome;
    }
  }
  if (status != kStatusEndOfFile) {
    outcome.status = status;
    outcome.read_failed = true;
  }
  return outcome;
}

}  // namespace arpk
