// The pack-list export: the walk over the article file in article-number
// order that counts the records, writes the number of every record flagged
// PACK=J and MARK=J to "C:D36PACK.TXT" and shows both counts.
#pragma once

namespace arpk {

struct Program;

constexpr const char* kPackListFileName = "C:D36PACK.TXT";

void ExportPackList(Program& p);

}  // namespace arpk
