// One handle, many requests: the shared store answers a long random string
// of requests exactly as the local store does, the walk's steps mixed with
// every other request (stats, unlocks, locking reads, writes, transactions)
// so that they come while the shared store has a batch on its way, at
// every point of its batches. Each reply's status, key, record and length
// must match.
#include <random>
#include <sstream>

#include "support/store_fixture.h"

namespace arpk::testing {
namespace {

constexpr int kRecords = 700;  // past several batches
constexpr int kSteps = 2'500;

class SameAnswersTest : public StoreTest {
 protected:
  SameAnswersTest() : StoreTest(Backend::kShared) {}

  struct Reply {
    int16_t status;
    double key;
    Record record;
    uint16_t length;
    bool operator==(const Reply&) const = default;
  };

  enum class Form { kGet, kGetKey, kStat, kSimple, kInsert, kUpdate };
  struct RequestKind {
    const char* name;
    int weight;
    uint16_t op;
    Form form;
  };

  // The request of `kind` on one store; `key` is the key a get seeks or an
  // insert writes, `tag` marks the record written.
  Reply Send(RecordRequests& s, PositionBlock& b, const RequestKind& kind, double key,
             uint8_t tag) {
    switch (kind.form) {
      case Form::kGet:
        key = 0;
        [[fallthrough]];
      case Form::kGetKey: {
        Read r = Get(kind.op, b, key, &s);
        return {r.status, r.key, r.record, r.length};
      }
      case Form::kStat: {
        std::vector<uint8_t> buffer(400);
        uint16_t length = 400;
        std::array<uint8_t, 8> k{};
        Reply r{s.Request(kind.op, b, buffer, length, k, 0), 0, Record{}, length};
        std::memcpy(r.record.data(), buffer.data(), 32);
        return r;
      }
      case Form::kSimple:
        return {Simple(kind.op, b, 0, &s), 0, Record{}, 0};
      case Form::kInsert:
        return {Write(kind.op, b, MakeRecord(key, tag), &s), 0, Record{}, 0};
      case Form::kUpdate:
        return {Write(kind.op, b, MakeRecord(current_, tag), &s), 0, Record{}, 0};
    }
    return {};
  }

  // The same request on both stores: the same reply.
  void Both(const RequestKind& kind, double key, uint8_t tag, const std::string& what) {
    Reply shared = Send(store_, shared_block_, kind, key, tag);
    Reply local = Send(local_, local_block_, kind, key, tag);
    ASSERT_EQ(shared.status, local.status) << what;
    ASSERT_EQ(shared.key, local.key) << what;
    ASSERT_EQ(shared.length, local.length) << what;
    ASSERT_TRUE(shared.record == local.record) << what;
    if (local.status == kStatusOk && local.length == kRecordLength) current_ = local.key;
  }

  RecordStore local_{dir_.path()};
  PositionBlock shared_block_{}, local_block_{};
  double current_ = 0;  // the key of the record last read
};

TEST_F(SameAnswersTest, ARandomStringOfRequestsGetsTheLocalStoresAnswers) {
  for (RecordRequests* s :
       {static_cast<RecordRequests*>(&store_), static_cast<RecordRequests*>(&local_)}) {
    PositionBlock& block = s == &store_ ? shared_block_ : local_block_;
    ASSERT_EQ(Create("FILE.XTR", ArticleDefinition(), s), kStatusOk);
    ASSERT_EQ(Open(block, "FILE.XTR", 0, s), kStatusOk);
    ASSERT_EQ(Simple(kOpBeginTransaction, block, 0, s), kStatusOk);
    for (int k = 1; k <= kRecords; ++k)
      ASSERT_EQ(Write(kOpInsert, block, MakeRecord(k, uint8_t(k)), s), kStatusOk);
    ASSERT_EQ(Simple(kOpEndTransaction, block, 0, s), kStatusOk);
  }

  // The requests besides the walk's Get Next, by weight.
  const RequestKind kinds[] = {
      {"get previous", 3, kOpGetPrevious, Form::kGet},
      {"get first", 1, kOpGetFirst, Form::kGet},
      {"get last", 1, kOpGetLast, Form::kGet},
      {"get equal", 2, kOpGetEqual, Form::kGetKey},
      {"get less than", 2, kOpGetLessThan, Form::kGetKey},
      {"stat", 9, kOpStat, Form::kStat},
      {"unlock", 9, kOpUnlock, Form::kSimple},
      {"locking get next", 2, kOpGetNext + kLockBias, Form::kGet},
      {"locking get equal", 2, kOpGetEqual + kLockBias, Form::kGetKey},
      {"insert", 4, kOpInsert, Form::kInsert},
      // Of the current record (its key unchanged), or of the record last
      // read once it has gone.
      {"update", 3, kOpUpdate, Form::kUpdate},
      {"delete", 3, kOpDelete, Form::kSimple},
      {"begin transaction", 2, kOpBeginTransaction, Form::kSimple},
      {"end transaction", 1, kOpEndTransaction, Form::kSimple},
      {"abort transaction", 1, kOpAbortTransaction, Form::kSimple},
  };
  std::vector<int> weights;
  for (const RequestKind& k : kinds) weights.push_back(k.weight);
  const RequestKind next{"get next", 0, kOpGetNext, Form::kGet};
  const RequestKind first{"get first", 0, kOpGetFirst, Form::kGet};

  // Each string its own share of walk steps: short walks broken often, or
  // long ones through the larger batches.
  struct String {
    unsigned seed;
    int walk_percent;
  } strings[] = {{1, 55}, {2, 90}, {3, 98}};
  for (const String& string : strings) {
    std::mt19937 random(string.seed);
    std::discrete_distribution<size_t> which(weights.begin(), weights.end());
    std::uniform_int_distribution<int> percent(0, 99), record(-20, kRecords + 20), byte(0, 255);
    Both(first, 0, 0, "start");
    for (int step = 0; step < kSteps; ++step) {
      const RequestKind& kind = percent(random) < string.walk_percent ? next : kinds[which(random)];
      const double key = record(random) + (percent(random) < 25 ? 0.5 : 0.0);
      const uint8_t tag = static_cast<uint8_t>(byte(random));
      std::ostringstream what;
      what << "seed " << string.seed << ", step " << step << ": " << kind.name << " (key " << key
           << ", last read " << current_ << ")";
      Both(kind, key, tag, what.str());
      if (HasFatalFailure()) return;
    }
  }
}

}  // namespace
}  // namespace arpk::testing
