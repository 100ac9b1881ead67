// Storing the records of one open article file into another, in key order,
// inside the transaction the caller holds on the second: what an import
// does with the file it filled when another program has made the file it
// meant to put in place.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "tools/artfile/article_store.h"

namespace arpk {

struct TransferOutcome {
  // 0 when every record was read and each either stored or a duplicate;
  // else the failed status, of the read (`read_failed`) or of an insert.
  StoreStatus status = kStatusOk;
  bool read_failed = false;
  // The records whose article number the target holds already: how many,
  // and the numbers of the first `shown_limit`.
  uint64_t duplicates = 0;
  std::vector<std::string> shown;
};

TransferOutcome TransferRecords(ArticleStore& from, ArticleStore& into, size_t shown_limit);

}  // namespace arpk
