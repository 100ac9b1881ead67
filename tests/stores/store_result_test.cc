// A store step's result: a value, or a failure whose status is never
// success and whose reason and passing flag travel with it.
#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "record_manager/store_status.h"

namespace arpk {
namespace {

TEST(StoreResult, ValueOrFailure) {
  struct Case {
    const char* name;
    StoreResult<bool> result;
    bool ok;
    StoreStatus status;
    std::string why;
    bool passing;
  };
  // A false value is a value: it is not taken for a status.
  Case cases[] = {
      {"true", true, true, kStatusOk, "", false},
      {"false", false, true, kStatusOk, "", false},
      {"status alone", kStatusRecordLocked, false, kStatusRecordLocked, "", false},
      {"failure", StoreFailure{kStatusIoError, "the server went away", true}, false, kStatusIoError,
       "the server went away", true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(c.result.ok(), c.ok);
    EXPECT_EQ(c.result.status(), c.status);
    if (c.ok) {
      EXPECT_EQ(*c.result, std::string(c.name) == "true");
    } else {
      EXPECT_EQ(c.result.failure().why, c.why);
      EXPECT_EQ(c.result.failure().passing, c.passing);
    }
  }
}

TEST(StoreResult, MovesItsValueAndItsFailureOut) {
  StoreResult<std::unique_ptr<int>> made = std::make_unique<int>(7);
  ASSERT_TRUE(made.ok());
  std::unique_ptr<int> taken = std::move(made).value();
  EXPECT_EQ(*taken, 7);

  StoreResult<std::unique_ptr<int>> failed = StoreFailure{kStatusFileNotFound, "no such file"};
  StoreFailure failure = std::move(failed).TakeFailure();
  EXPECT_EQ(failure.status, kStatusFileNotFound);
  EXPECT_EQ(failure.why, "no such file");
}

TEST(StoreResult, VoidIsDoneOrFailed) {
  StoreResult<void> done;
  EXPECT_TRUE(done.ok());
  StoreResult<void> also_done = kStatusOk;
  EXPECT_TRUE(also_done.ok());
  StoreResult<void> failed = StoreFailure{kStatusAccessDenied, "-wal is a symbolic link"};
  EXPECT_FALSE(failed.ok());
  EXPECT_EQ(failed.status(), kStatusAccessDenied);
  EXPECT_EQ(failed.failure().why, "-wal is a symbolic link");
}

}  // namespace
}  // namespace arpk
