// The one out-of-line piece of the dispatch: which get operation asks for
// which read (request_dispatch.h).
#include "record_manager/request_dispatch.h"

namespace arpk {

bool AsReadKind(uint16_t operation, ReadKind& kind) {
  switch (operation) {
    case kOpGetEqual:
      kind = ReadKind::kEqual;
      return true;
    case kOpGetNext:
      kind = ReadKind::kNext;
      return true;
    case kOpGetPrevious:
      kind = ReadKind::kPrevious;
      return true;
    case kOpGetLessThan:
      kind = ReadKind::kLessThan;
      return true;
    case kOpGetFirst:
      kind = ReadKind::kFirst;
      return true;
    case kOpGetLast:
      kind = ReadKind::kLast;
      return true;
    default:
      return false;
  }
}

}  // namespace arpk
