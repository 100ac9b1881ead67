// The walk's counts keep the text SixColumnText makes of them, step by
// step, through every carry and every widening.
#include "export/count_text.h"

#include <gtest/gtest.h>

#include "field_codec/field_codec.h"

namespace arpk {
namespace {

TEST(CountTextTest, EveryStepIsTheSixColumnTextOfTheCount) {
  // From 0, and across the carries into seven to sixteen digits.
  for (double start :
       {0.0, 99990.0, 999990.0, 9999990.0, 99999999990.0, 999999999999990.0, 8999999999999990.0}) {
    CountText count(start);
    ASSERT_EQ(count.text(), SixColumnText(start));
    int steps = start == 0 ? 2'000'000 : 30;
    for (int i = 0; i < steps; ++i) {
      count.AddOne();
      ASSERT_EQ(count.value(), start + i + 1);
      ASSERT_EQ(count.text(), SixColumnText(count.value())) << std::fixed << count.value();
    }
  }
}

}  // namespace
}  // namespace arpk
