// The walk's two counters on the screen: TotalCount from column 22 of row
// 20, PackCount from column 22 of row 21, each in its six-column text. The
// walk counts a record and hands the writes to the screen buffer, which
// makes them before anything reads or changes it (ScreenBuffer::Defer): the
// screen shows the counters at every redraw, wait, question and report, as
// if they had been written for every record, and a run of records that
// nothing looks at in between writes them once. The writes for one count
// cover those for the count before: the texts start in the same columns
// and never get shorter.
#pragma once

#include "export/count_text.h"
#include "platform/screen_buffer.h"

namespace arpk {

class CountersOnScreen final : public ScreenBuffer::Deferred {
 public:
  static constexpr int kColumn = 22;
  static constexpr int kTotalRow = 20;
  static constexpr int kPackRow = 21;

  CountersOnScreen(ScreenBuffer& screen, const CountText& total, const CountText& pack)
      : screen_(screen), total_(total), pack_(pack) {}
  // The counters stand on the screen when the walk ends, whichever way.
  ~CountersOnScreen() { screen_.Settle(); }
  CountersOnScreen(const CountersOnScreen&) = delete;
  CountersOnScreen& operator=(const CountersOnScreen&) = delete;

  // The counters as they stand now are to be on the screen. Each write
  // changes the buffer once per cursor move and once per character.
  void Show() { screen_.Defer(*this, 2 + total_.text().size() + pack_.text().size()); }

  void Write(ScreenBuffer& screen) override {
    screen.GotoXY(kColumn, kTotalRow);
    screen.Write(total_.text());
    screen.GotoXY(kColumn, kPackRow);
    screen.Write(pack_.text());
  }

 private:
  ScreenBuffer& screen_;
  const CountText& total_;
  const CountText& pack_;
};

}  // namespace arpk
