// A record manager on interrupt 7Bh that answers every request from a
// script: the status to give, and on success how many bytes of the data
// buffer to fill from a stored record (answered as the length). It keeps
// what each request handed it (parameter block, data buffer, key), so tests
// can compare what two programs sent.
#pragma once

#include <algorithm>
#include <array>
#include <cstdint>
#include <span>
#include <vector>

#include "article/article_record.h"
#include "platform/platform.h"
#include "record_manager/block_layout.h"

namespace arpk::testing {

class ScriptedRecordManager {
 public:
  struct Request {
    std::array<uint8_t, kParameterBlockLength> block{};
    ArticleRecord data{};
    std::array<uint8_t, 8> key{};
    friend bool operator==(const Request&, const Request&) = default;
  };

  explicit ScriptedRecordManager(Interrupts& ints) {
    ints.Install(
        0x7B,
        [this, &ints](Registers& regs) {
          std::span<uint8_t> block =
              ints.memory().Resolve(FarPointer{regs.dx, regs.ds}, kParameterBlockLength);
          auto address = [&](int at) {
            return FarPointer{static_cast<uint16_t>(block[at] | block[at + 1] << 8),
                              static_cast<uint16_t>(block[at + 2] | block[at + 3] << 8)};
          };
          std::span<uint8_t> data =
              ints.memory().Resolve(address(kBlockDataAddressAt), kArticleRecordLength);
          std::span<uint8_t> key = ints.memory().Resolve(address(kBlockKeyAt), 8);
          std::span<uint8_t> status = ints.memory().Resolve(address(kBlockStatusAddressAt), 2);
          Request& seen = requests.emplace_back();
          std::copy(block.begin(), block.end(), seen.block.begin());
          std::copy(data.begin(), data.end(), seen.data.begin());
          std::copy(key.begin(), key.end(), seen.key.begin());
          if (status_ == 0) {
            std::copy_n(stored_.begin(), fill_, data.begin());
            block[kBlockDataLengthAt] = static_cast<uint8_t>(fill_);
            block[kBlockDataLengthAt + 1] = 0;
          }
          status[0] = static_cast<uint8_t>(status_);
          status[1] = 0;
        },
        FarPointer{0x0033, 0xC800});
  }

  // The answer to the requests from now on.
  void Answer(int16_t status, size_t fill, const ArticleRecord& stored) {
    status_ = status;
    fill_ = fill;
    stored_ = stored;
  }

  std::vector<Request> requests;

 private:
  int16_t status_ = 0;
  size_t fill_ = 0;
  ArticleRecord stored_{};
};

}  // namespace arpk::testing
