#include "output_formats/map_type_list.h"

#include <string>

#include "core/numbers.h"
#include "core/text.h"

namespace kivran::output_formats {
namespace {

struct TypeKeyword {
  std::string_view word;
  int first;
  int last;
  int also = 0;  // a second code, 0: none
};
// In the order they are tried. HAZARD holds AD, so it is taken out before AD is looked for
// ("hazard" alone names the hazards, not the constituents, H, D or R).
constexpr TypeKeyword kTypeKeywords[] = {
    {"FLC", 18, 18},    {"CWF", 19, 19},    {"BSS", 23, 23},    {"SP", 24, 24},          {"TIME", 22, 22},
    {"CR", 20, 20},     {"CI", 27, 27},     {"IR", 28, 28},     {"dGW", 29, 29},         {"dt", 30, 30},
    {"RFML", 55, 55},   {"TAU", 56, 56},    {"HAZARD", 41, 50}, {"AD", 61, 100},         {"UD", 31, 40},
    {"MB1", 25, 25},    {"MB2", 26, 26},    {"RC", 21, 21},     {"ZH", 12, 12},          {"RFR", 11, 11},
    {"RFC", 14, 14},    {"VA", 54, 54},     {"H", 1, 1},        {"V", 3, 3, 51},         {"D", 2, 2},
    {"Q", 4, 4, 52},    {"N", 5, 5},        {"T", 7, 7},        {"E", 9, 9},             {"R", 8, 8},
    {"F", 10, 10},      {"SS", 15, 15},     {"WI10", 16, 16, 53}, {"AP", 17, 17},
};

}  // namespace

std::array<bool, kMapOutputTypeCodes> parse_map_output_types(std::string_view list) {
  std::array<bool, kMapOutputTypeCodes> flags{};
  std::string work(list);
  for (const TypeKeyword& k : kTypeKeywords) {
    if (!core::str_contains_nocase(work, k.word)) continue;
    for (int code = k.first; code <= k.last; ++code) core::at1(flags, static_cast<std::size_t>(code)) = true;
    if (k.also != 0) core::at1(flags, static_cast<std::size_t>(k.also)) = true;
    work = core::str_replace_first_nocase(work, k.word, "");
  }
  return flags;
}

}  // namespace kivran::output_formats
