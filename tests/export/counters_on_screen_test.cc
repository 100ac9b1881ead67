// The counters kept back by the walk against the same counters written for
// every record: under any mix of other screen operations in between (writes
// elsewhere and over the counters, clearing, colours, scrolling, copies,
// reads), both buffers hold the same cells, cursor, attribute, bells and
// generation whenever one is looked at.
#include "export/counters_on_screen.h"

#include <gtest/gtest.h>

#include <optional>
#include <random>
#include <string>

namespace arpk {
namespace {

TEST(CountersOnScreenTest, SameScreenAsWritingThemForEveryRecord) {
  std::mt19937 random(5);
  for (int run = 0; run < 200; ++run) {
    ScreenBuffer kept, written;
    CountText total_kept, pack_kept, total_written, pack_written;
    std::optional<CountersOnScreen> counters(std::in_place, kept, total_kept, pack_kept);
    std::string trace;  // the operations so far, for the failure message
    // Both buffers, the same operation.
    auto both = [&](auto op) {
      op(kept);
      op(written);
    };
    for (int step = 0; step < 300; ++step) {
      int what = random() % 40;
      if (what < 30) {  // a record; a few flagged; as many as 999999 + 1 to widen the text
        bool flagged = random() % 4 == 0;
        int records = what == 0 ? 1000 : 1;
        for (int i = 0; i < records; ++i) {
          if (flagged) pack_kept.AddOne(), pack_written.AddOne();
          total_kept.AddOne();
          total_written.AddOne();
          counters->Show();
          written.GotoXY(22, 20);
          written.Write(total_written.text());
          written.GotoXY(22, 21);
          written.Write(pack_written.text());
        }
        trace += flagged ? "R" : "r";
        continue;
      }
      int column = 1 + random() % 80, row = 1 + random() % 25;
      switch (what) {
        case 30:
          both([&](ScreenBuffer& s) { s.GotoXY(column, row); });
          trace += " goto";
          break;
        case 31: {
          std::string text = "x\r\ny\a" + std::string(random() % 90, 'z');
          both([&](ScreenBuffer& s) { s.Write(text); });
          trace += " write";
          break;
        }
        case 32:
          both([&](ScreenBuffer& s) { s.ClrEol(); });
          trace += " clreol";
          break;
        case 33:
          both([&](ScreenBuffer& s) { s.ClrScr(); });
          trace += " clrscr";
          break;
        case 34:
          both([&](ScreenBuffer& s) { s.TextColor(column % 32); });
          trace += " color";
          break;
        case 35:
          both([&](ScreenBuffer& s) {
            s.GotoXY(1, 25);
            s.WriteLineEnd();  // scrolls the counters up a row
          });
          trace += " scroll";
          break;
        case 36: {
          ScreenBuffer copy = kept;  // a snapshot, as a wait takes one
          ASSERT_EQ(copy, written) << trace;
          trace += " copy";
          break;
        }
        case 37:
          ASSERT_EQ(kept.RowText(20), written.RowText(20)) << trace;
          ASSERT_EQ(kept.cursor_column(), written.cursor_column()) << trace;
          trace += " read";
          break;
        default:
          ASSERT_EQ(kept, written) << trace;
          trace += " compare";
      }
    }
    counters.reset();  // the walk ends
    ASSERT_EQ(kept, written) << trace;
  }
}

}  // namespace
}  // namespace arpk
