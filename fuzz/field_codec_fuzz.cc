// Fuzzes the field codec on whole records: the bytes of a stored article
// record (cut or padded with zeros to 111) go to the working form and back,
// as the access layer converts every record it reads and writes. Checks:
// - the decode answers a number too large exactly when a stored number is
//   an infinity, a NaN or too large for the 6-byte real;
// - otherwise every stored number comes back rounded to 39 fraction bits,
//   a second round trip changes no number, the bytes the codec does not
//   own pass unchanged, and dates of the ordinary range come back as they
//   were.
#include <algorithm>
#include <bit>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <cstring>

#include "article/article_record.h"
#include "field_codec/field_codec.h"

namespace {

using arpk::ArticleRecord;

constexpr int kNumberOffsets[] = {4, 12, 36, 44, 52, 60, 75, 101};
constexpr int kDateOffsets[] = {20, 30};

double NumberAt(const ArticleRecord& r, int offset) {
  double v;
  std::memcpy(&v, r.data() + offset, sizeof v);
  return v;
}

// True when the 6-byte real cannot hold the value: 2^127 or more after
// rounding to 40 significant bits (the largest real is 2^127 - 2^87), an
// infinity or a NaN.
bool TooLarge(double v) { return !std::isfinite(v) || std::fabs(v) >= 0x1p127 - 0x1p86; }

bool OwnedByCodec(int offset) {
  for (int n : kNumberOffsets)
    if (offset >= n && offset < n + 8) return true;
  for (int d : kDateOffsets)
    if (offset >= d && offset < d + 6) return true;
  return false;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  ArticleRecord stored{};
  std::copy_n(data, std::min(size, stored.size()), stored.begin());

  bool expect_overflow = false;
  for (int offset : kNumberOffsets) expect_overflow |= TooLarge(NumberAt(stored, offset));

  ArticleRecord work = stored;
  bool overflow = !arpk::RecordToWorkingForm(work).ok();
  if (overflow != expect_overflow) std::abort();
  if (overflow) return 0;

  ArticleRecord again = work;
  arpk::RecordToStoredForm(again);
  for (int offset : kNumberOffsets) {
    double before = NumberAt(stored, offset), after = NumberAt(again, offset);
    double a = std::fabs(before);
    if (a < 0x1p-128) {
      if (after != 0) std::abort();
    } else if (std::signbit(before) != std::signbit(after) ||
               std::fabs(after - before) > a * 0x1p-40) {
      std::abort();  // not the nearest 40-bit value
    }
  }
  for (int i = 0; i < arpk::kArticleRecordLength; ++i) {
    if (!OwnedByCodec(i) && again[i] != stored[i]) std::abort();
  }
  // Day and month in two digits, the year in four (from 1900 in style S):
  // the date number's text holds them as they were.
  for (int offset : kDateOffsets) {
    int year = stored[offset + 2] | stored[offset + 3] << 8;
    bool style_s = offset == arpk::kDate20Offset;
    bool ordinary = stored[offset] < 100 && stored[offset + 1] < 100 && year < 10000 &&
                    (!style_s || year >= 1900);
    if (ordinary &&
        !std::equal(stored.begin() + offset, stored.begin() + offset + 4, again.begin() + offset))
      std::abort();
  }

  // A stored record the codec wrote round-trips its numbers exactly.
  ArticleRecord work2 = again;
  if (!arpk::RecordToWorkingForm(work2).ok()) std::abort();
  ArticleRecord again2 = work2;
  arpk::RecordToStoredForm(again2);
  for (int offset : kNumberOffsets) {
    if (std::memcmp(again.data() + offset, again2.data() + offset, 8) != 0) std::abort();
  }
  arpk::SixColumnText(arpk::RealToDouble(std::span<const uint8_t, 6>(work.data() + 4, 6)));
  return 0;
}
