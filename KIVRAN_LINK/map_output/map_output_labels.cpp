#include "map_output/map_output_labels.h"

#include <array>
#include <string_view>

namespace kivran::map_output {
namespace {

// Short labels of types 1..30. Type 6 (Manning n2) is "n2": a label made of question marks
// would give a file name that Windows refuses.
constexpr std::array<std::string_view, 30> kShort = {
    "h",   "d",    "V",    "q",   "n",   "n2", "t",   "R",   "E",  "Fr",  "RFR", "ZH", "S1",  "RFC", "SS",
    "Wind", "Pres", "FLC", "CWF", "Cr",  "RC", "Time", "BSS", "SP", "MB1", "MB2", "CI", "IR", "dGW", "dt"};
constexpr std::array<std::string_view, 6> kDerived = {"V", "q", "Wind", "VAng", "cml", "tau"};  // 51..56

}  // namespace

std::string map_output_type_label(int type, int /*variant*/, const std::string& hazard_label) {
  if (type >= 1 && type <= 30) return std::string(kShort[static_cast<std::size_t>(type - 1)]);
  if (type >= 31 && type <= 40) return std::string("UD") + std::to_string(type - 30);
  if (type >= 41 && type <= 50) return hazard_label;
  if (type >= 51 && type <= 56) return std::string(kDerived[static_cast<std::size_t>(type - 51)]);
  if (type >= 61 && type <= 80) return std::string("AD") + std::to_string(type - 60);
  return {};
}

}  // namespace kivran::map_output
