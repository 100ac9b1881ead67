// The pack-list export; see pack_list.h. The walk starts at article number
// 0 and reads on until a read fails. End of file ends it as finished; any
// other failure closes the pack list with what it holds and ends the
// program with the status on row 22, so a short list never looks complete.
#include "export/pack_list.h"

#include <span>
#include <string>
#include <string_view>

#include "article/article_file.h"
#include "driver/program.h"
#include "export/count_text.h"
#include "export/counters_on_screen.h"
#include "input/abort_check.h"
#include "platform/dos_path.h"
#include "platform/program_end.h"
#include "platform/text_file.h"
#include "recman/field_codec.h"
#include "recman/number_text.h"
#include "recordstore/store_status.h"

namespace arpk {
namespace {

void Access(Program& p, int16_t action) {
  p.article.ActionCode = action;
  p.article.KeyNumber = 1;
  ArticleFileAccess(p);
}

// The six-column text of a number in a buffer of the caller's.
std::string_view SixColumns(double value, std::span<char, kWholeTextMax> text) {
  return std::string_view(text.data(), FormatWhole(value, 6, text));
}

}  // namespace

void ExportPackList(Program& p) {
  ScreenBuffer& s = p.console.screen();
  ArticleRecord& record = p.article.Record;
  CountText TotalCount;
  CountText PackCount;
  char text[kWholeTextMax];  // the article number's text

  s.GotoXY(1, 20);
  s.Write("Total records   -->");
  s.WriteLineEnd();
  s.GotoXY(1, 21);
  s.Write("PACK=J + MARK=J -->");
  s.WriteLineEnd();

  // The labels show while the pack list waits for another run to let go.
  p.console.Present();
  TextFile PackListFile(p.platform.files);
  PackListFile.Create(MapDosPath(kPackListFileName, p.platform.current_dir), "D36PACK.TXT")
      .RaiseIfFailed();

  record.fill(0);
  Access(p, ActStartAtKey);
  Access(p, ActReadNext);
  {
    CountersOnScreen counters(s, TotalCount, PackCount);
    while (p.article.LastOk) {
      CheckAbort(p);
      // The record is counted once its line is written: a write that fails
      // leaves both counters on the screen as the record before left them.
      if (FlagIsJ(record, kPackFlagOffset) && FlagIsJ(record, kMarkFlagOffset)) {
        double number =
            RealToDouble(std::span<const uint8_t, 6>(record.data() + kArticleNumberOffset, 6));
        PackListFile.WriteLine(SixColumns(number, text)).RaiseIfFailed();
        PackCount.AddOne();
      }
      TotalCount.AddOne();
      counters.Show();
      Access(p, ActReadNext);
    }
  }
  PackListFile.Close().RaiseIfFailed();
  // Only the end of the file finishes the walk: after any other failed read
  // the list is short, and the operator is told so.
  if (p.article.FileStatus != kStatusEndOfFile) {
    ReportFileFailure(p, "Error reading D36 file. Status = ");
  }

  s.GotoXY(10, 10);
  s.Write("*** FINISHED ***");
  s.GotoXY(10, 15);
  s.Write("< press a key >");
  p.console.ReadLine();
}

}  // namespace arpk
