// The date and time texts of the header, made once from the system clock.
#pragma once

#include <string>

namespace arpk {

struct Program;

struct Stamps {
  std::string DateOrder = "EUR";  // "EUR" day-month-year, "USA" month-day-year, else y-m-d
  std::string DateText;           // 8 characters: dd-mm-yy in the EUR order
  std::string TimeText;           // 8 characters: hh:mm:ss
};

void MakeDateStamp(Program& p);
void MakeTimeStamp(Program& p);

}  // namespace arpk
