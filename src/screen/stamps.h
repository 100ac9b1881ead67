// The date and time texts of the header, made once from the system clock.
#pragma once

#include <string>

#include "platform/host/clock.h"

namespace arpk {

struct Stamps {
  explicit Stamps(Clock& clock) : clock(clock) {}

  Clock& clock;                   // the system clock the stamps are read from
  std::string DateOrder = "EUR";  // "EUR" day-month-year, "USA" month-day-year, else y-m-d
  std::string DateText;           // 8 characters: dd-mm-yy in the EUR order
  std::string TimeText;           // 8 characters: hh:mm:ss
};

void MakeDateStamp(Stamps& s);
void MakeTimeStamp(Stamps& s);

}  // namespace arpk
