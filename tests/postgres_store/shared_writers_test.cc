// Two imports into one shared file take turns, as on a local file: the
// second waits while the first's transaction holds the file (even where
// both write the same article), then imports everything.
#include <chrono>
#include <thread>

#include "support/artfile_run.h"
#include "support/store_fixture.h"

namespace arpk::testing {
namespace {

class SharedWritersTest : public StoreTest {
 protected:
  SharedWritersTest() : StoreTest(Backend::kShared) {}
};

TEST_F(SharedWritersTest, AnImportWaitsWhileAnotherHoldsTheFile) {
  PositionBlock first{};
  CreateAndOpen(first, "DATA\\D36_AART.XTR");
  ASSERT_EQ(Simple(kOpBeginTransaction, first), kStatusOk);
  ASSERT_EQ(Insert(first, 5), kStatusOk);
  // The first import ends after longer than a row lock is waited for.
  constexpr auto kHeld = std::chrono::milliseconds(3000);
  std::thread ends([&] {
    std::this_thread::sleep_for(kHeld);
    // Only frees the lock the other waits on.
    (void)Simple(kOpAbortTransaction, first);
  });
  const auto start = std::chrono::steady_clock::now();
  ArtfileRun run =
      RunArtfileIn(dir_.path(), {"import", "-"}, "article_number\n5\n6\n", database_.conninfo());
  const auto waited = std::chrono::steady_clock::now() - start;
  ends.join();
  EXPECT_EQ(run.code, 0) << run.err;
  EXPECT_GE(waited, kHeld - std::chrono::milliseconds(100));
  EXPECT_EQ(Keys(first), (std::vector<double>{5, 6}));
}

}  // namespace
}  // namespace arpk::testing
