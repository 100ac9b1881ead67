// The pack-list export; see pack_list.h. The walk starts at article number
// 0 and reads on until a read fails. End of file ends it as finished; any
// other failure closes the pack list with what it holds and ends the
// program with the status on row 22, so a short list never looks complete.
#include "export/pack_list.h"

#include <span>
#include <string>
#include <string_view>

#include "export/count_text.h"
#include "export/counters_on_screen.h"
#include "field_codec/field_codec.h"
#include "field_codec/number_text.h"
#include "platform/dos/dos_path.h"
#include "platform/dos/program_end.h"
#include "platform/host/text_file.h"
#include "record_manager/store_status.h"

namespace arpk {
namespace {

void Access(ArticleFile& a, int16_t action) {
  a.ActionCode = action;
  a.KeyNumber = 1;
  ArticleFileAccess(a);
}

// The six-column text of a number in a buffer of the caller's.
std::string_view SixColumns(double value, std::span<char, kWholeTextMax> text) {
  return std::string_view(text.data(), FormatWhole(value, 6, text));
}

}  // namespace

void ExportPackList(const PackListExport& e) {
  ScreenBuffer& s = e.console.screen();
  ArticleFile& a = e.article;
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
  e.console.Present();
  TextFile PackListFile(e.files);
  PackListFile.Create(MapDosPath(kPackListFileName, e.current_dir), "D36PACK.TXT").RaiseIfFailed();

  a.Record.fill(0);
  Access(a, ActStartAtKey);
  Access(a, ActReadNext);
  {
    CountersOnScreen counters(s, TotalCount, PackCount);
    while (a.LastOk) {
      CheckAbort(e.abort_check);
      // The record is counted once its line is written: a write that fails
      // leaves both counters on the screen as the record before left them.
      // The two flags and the article number: reads that leave the rest of
      // the record in the form the read left it.
      if (a.Record.PackAndMarkAreJ()) {
        double number = RealToDouble(a.Record.ArticleNumber());
        PackListFile.WriteLine(SixColumns(number, text)).RaiseIfFailed();
        PackCount.AddOne();
      }
      TotalCount.AddOne();
      counters.Show();
      Access(a, ActReadNext);
    }
  }
  PackListFile.Close().RaiseIfFailed();
  // Only the end of the file finishes the walk: after any other failed read
  // the list is short, and the operator is told so.
  if (a.FileStatus != kStatusEndOfFile) {
    ReportFileFailure(a, "Error reading D36 file. Status = ");
  }

  s.GotoXY(10, 10);
  s.Write("*** FINISHED ***");
  s.GotoXY(10, 15);
  s.Write("< press a key >");
  e.console.ReadLine();
}

}  // namespace arpk
