// The record buffer of the access layer as its callers see it: always in
// the working form. After a read the layer turns only the article number
// to the working form and leaves the nine other number and date fields in
// their stored form, pending; the first access through any member of this
// type turns them, so a walk that reads only the article number and the
// flags never pays for them. Only the layer itself reaches the bytes
// without settling them. A reference or pointer this type hands out is
// good until the next call of the layer, as the layer may change the
// record then.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>

#include "article/article_record.h"

namespace arpk {

struct ArticleFile;
void ArticleFileAccess(ArticleFile& a);

class WorkingRecord {
 public:
  WorkingRecord() = default;
  WorkingRecord& operator=(const ArticleRecord& record) {
    bytes_ = record;
    pending_ = false;
    return *this;
  }

  // The whole record in the working form.
  ArticleRecord& bytes() {
    Settle();
    return bytes_;
  }
  const ArticleRecord& bytes() const {
    Settle();
    return bytes_;
  }
  operator ArticleRecord&() { return bytes(); }
  operator const ArticleRecord&() const { return bytes(); }

  uint8_t& operator[](size_t i) { return bytes()[i]; }
  uint8_t operator[](size_t i) const { return bytes()[i]; }
  uint8_t* data() { return bytes().data(); }
  const uint8_t* data() const { return bytes().data(); }
  uint8_t* begin() { return data(); }
  uint8_t* end() { return data() + size(); }
  const uint8_t* begin() const { return data(); }
  const uint8_t* end() const { return data() + size(); }
  static constexpr size_t size() { return kArticleRecordLength; }
  void fill(uint8_t value) {
    bytes_.fill(value);
    pending_ = false;
  }

  // Reads that settle nothing: the article number, always in the working
  // form, and the flags, which no conversion touches.
  std::span<const uint8_t, 6> ArticleNumber() const {
    return std::span<const uint8_t, 6>(bytes_.data() + kArticleNumberOffset, 6);
  }
  bool PackAndMarkAreJ() const {
    return FlagIsJ(bytes_, kPackFlagOffset) && FlagIsJ(bytes_, kMarkFlagOffset);
  }

 private:
  friend void ArticleFileAccess(ArticleFile& a);

  void Settle() const {
    if (pending_) [[unlikely]] {
      RestToWorkingForm(bytes_);
      pending_ = false;
    }
  }

  mutable ArticleRecord bytes_{};
  // The nine fields other than the article number are in the stored form.
  mutable bool pending_ = false;
};

}  // namespace arpk
