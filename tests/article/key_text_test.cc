// KeyText is made when it is read, from the article number as it stood
// when the access layer last handed it over: a record changed after the
// call, or a text the caller wrote, must not show through.
#include "article/key_text.h"

#include <gtest/gtest.h>

#include <array>

#include "field_codec/field_codec.h"

namespace arpk {
namespace {

std::array<uint8_t, 6> Real(double value) { return *DoubleToReal(value); }

TEST(KeyTextFieldTest, TextOfTheNumberHandedOverNotOfWhatFollows) {
  KeyTextField text;
  std::array<uint8_t, 6> number = Real(1234);
  text.Follow(number.data());
  number = Real(99);  // the record changes after the call
  EXPECT_EQ(text, "  1234  ");
  text = "own text";
  EXPECT_EQ(text, "own text");
  text.Follow(number.data());
  EXPECT_EQ(text, "    99  ");
  number = Real(-123456789);
  text.Follow(number.data());
  text.Follow(Real(7).data());  // only the last number handed over counts
  EXPECT_EQ(text, "     7  ");
}

}  // namespace
}  // namespace arpk
