// Fuzzes the record store on a file of any content: the input becomes the
// article file, which is opened for writing as the program opens it,
// walked forwards to its end and back from its last record, searched, and
// written to inside a transaction that is then abandoned; every record
// read goes through the codec as the access layer converts it. Whatever
// the file holds, every request answers a status and none crashes or
// hangs; a record read is always the record length long.
#include <stdlib.h>
#include <unistd.h>

#include <array>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>

#include "article/article_record.h"
#include "record_manager/store_status.h"
#include "sqlite_store/record_store.h"

namespace {

using arpk::RecordStore;

// Far more records than a seed holds; a walk stops here.
constexpr int kMaxSteps = 2000;

// A folder of this process's own, on a memory file system where there is one.
class Folder {
 public:
  Folder() {
    std::string base = access("/dev/shm", W_OK) == 0 ? "/dev/shm" : "/tmp";
    std::string pattern = base + "/arpk-store-fuzz.XXXXXX";
    if (mkdtemp(pattern.data()) == nullptr) std::abort();
    path_ = pattern;
  }
  ~Folder() {
    std::error_code ec;
    std::filesystem::remove_all(path_, ec);
  }
  const std::string& path() const { return path_; }

 private:
  std::string path_;
};

const Folder& TheFolder() {
  static const Folder folder;
  return folder;
}

void WriteFile(const std::string& path, const uint8_t* data, size_t size) {
  for (const char* suffix : {"", "-wal", "-shm"}) unlink((path + suffix).c_str());
  FILE* f = std::fopen(path.c_str(), "wb");
  if (f == nullptr) std::abort();
  if (size > 0 && std::fwrite(data, 1, size, f) != size) std::abort();
  std::fclose(f);
}

struct Handle {
  RecordStore& store;
  std::array<uint8_t, 128> position{};
  arpk::ArticleRecord record{};
  std::array<uint8_t, 8> key{};
  uint16_t length = 0;

  int16_t Request(uint16_t operation, int8_t key_number = 0) {
    length = arpk::kArticleRecordLength;
    int16_t status = store.Request(operation, position, record, length, key, key_number);
    if (status == arpk::kStatusOk && operation % arpk::kLockBias >= arpk::kOpGetEqual &&
        operation % arpk::kLockBias <= arpk::kOpGetLast && length != arpk::kArticleRecordLength)
      std::abort();  // a read that succeeded returns a whole record
    return status;
  }

  // The record read to the working form and back, as the access layer does.
  void Convert() {
    arpk::ArticleRecord r = record;
    if (arpk::RecordToWorkingForm(r).ok()) arpk::RecordToStoredForm(r);
  }

  void Walk(uint16_t first, uint16_t next) {
    int16_t status = Request(first);
    for (int steps = 0; status == arpk::kStatusOk && steps < kMaxSteps; ++steps) {
      Convert();
      status = Request(next);
    }
  }
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string& dir = TheFolder().path();
  WriteFile(dir + "/FUZZ.XTR", data, size);

  RecordStore store(dir);
  Handle h{store};
  std::array<uint8_t, 30> name{};
  std::memcpy(name.data(), "FUZZ.XTR", 8);
  uint16_t no_data = 0;
  int16_t status = store.Request(arpk::kOpOpen, h.position, {}, no_data, name, 0);
  if (status != arpk::kStatusOk) {
    // Refused: nothing may stay open.
    if (h.Request(arpk::kOpGetFirst) != arpk::kStatusFileNotOpen) std::abort();
    return 0;
  }
  h.Walk(arpk::kOpGetFirst, arpk::kOpGetNext);
  h.Walk(arpk::kOpGetLast, arpk::kOpGetPrevious);
  double zero = 0;
  std::memcpy(h.key.data(), &zero, 8);
  h.Request(arpk::kOpGetLessThan);
  h.Request(arpk::kOpGetNext);
  h.Request(arpk::kOpGetEqual);
  h.Request(arpk::kOpGetFirst + arpk::kLockBias);
  h.Request(arpk::kOpUnlock);

  if (h.Request(arpk::kOpBeginTransaction) == arpk::kStatusOk) {
    arpk::ArticleRecord fresh{};
    double k = 424242;
    std::memcpy(fresh.data() + arpk::kArticleNumberOffset, &k, 8);
    h.record = fresh;
    h.Request(arpk::kOpInsert);
    h.Request(arpk::kOpGetFirst);
    h.Request(arpk::kOpDelete);
    h.Request(arpk::kOpAbortTransaction);
  }
  if (h.Request(arpk::kOpClose) != arpk::kStatusOk) std::abort();
  return 0;
}
