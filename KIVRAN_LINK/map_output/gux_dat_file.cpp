/*
 * Turns a map output type number into the short code and fixed-length name that identify its
 * dataset. The functions are lookups without shared state: a code, or a label in its place, goes
 * with the simulation name into dat_dataset_name.
 */
#include "map_output/gux_dat_file.h"

#include <array>

namespace kivran::map_output {
namespace {

constexpr std::array<std::string_view, 30> kCodes = {
    "h",   "Dep",  "Vel",  "q",   "n",   "n2", "eVis", "R",   "E",   "Fr",  "RFR", "ZH", "S1", "RFC", "SS",
    "Wind", "Pres", "FLC", "CWF", "Cr", "RC", "Time", "BSS", "SP", "MB1", "MB2", "CI", "IR", "dGW", "dt"};
constexpr std::array<std::string_view, 6> kDerived = {"Vel", "q", "Wind", "VAng", "cml", "tau"};  // 51..56

}  // namespace

std::string dat_type_code(int type) {
  if (type >= 1 && type <= 30) return std::string(kCodes[static_cast<std::size_t>(type - 1)]);
  if (type >= 31 && type <= 40) return "UD" + std::to_string(type - 30);
  // Hazard codes count from 0, so 41 gives Z0 and 50 gives Z9, whereas 31 gives UD1.
  if (type >= 41 && type <= 50) return "Z" + std::to_string(type - 41);
  if (type >= 51 && type <= 56) return std::string(kDerived[static_cast<std::size_t>(type - 51)]);
  if (type >= 57 && type <= 60) return "n/a";
  if (type >= 61 && type <= 80) return (type - 60 < 10 ? "AD0" : "AD") + std::to_string(type - 60);
  if (type >= 81 && type <= 100) return (type - 80 < 10 ? "MA0" : "MA") + std::to_string(type - 80);
  return {};
}

bool dat_type_is_vector(int type) { return type == 3 || type == 4 || type == 16 || type == 56; }

std::string dat_dataset_name(std::string_view code, std::string_view simulation) {
  std::string name(code);
  // Padding never cuts: an 8-character label stays whole and leaves 31 characters for the
  // simulation name.
  if (name.size() < 4) name.resize(4, ' ');
  name += ' ';
  name += simulation;
  name.resize(kDatNameLength, ' ');
  return name;
}

}  // namespace kivran::map_output
