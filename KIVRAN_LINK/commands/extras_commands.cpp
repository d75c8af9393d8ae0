// Shared services of the GIS grid, blockage, sub-grid and late solver commands, and their reset.

#include "commands/extras_commands.h"

#include "core/messages.h"
#include "core/numbers.h"
#include "core/text.h"
#include "gis/gis_exits.h"
#include "gis/gis_layer_table.h"
#include "gis/gis_messages_layer.h"

namespace kivran::commands {

std::string integer_text(std::int32_t v) { return std::string(core::trim(core::int_to_text(v))); }
std::string number_text(real v) { return std::string(core::trim(core::real_to_text(v))); }

std::vector<std::string> list_items(std::string_view text) {
  std::vector<std::string> items = core::free_form_items(text);
  std::erase_if(items, [](const std::string& item) { return item.empty(); });
  return items;
}

// ---- map-output type lists -------------------------------------------------------------------

namespace {

// Keywords in the order they are tried. A keyword found is taken out of the list before the
// next is tried, so the longer keywords never also select the letters they contain (ZH is
// not H, HAZARD is not H, D or R, TIME is not T or E). HAZARD holds AD and so stands before it.
struct TypeKeyword {
  std::string_view word;
  int first;
  int last;
  int also = 0;  // a second code, 0: none
};
constexpr TypeKeyword kTypeKeywords[] = {
    {"FLC", 18, 18},    {"CWF", 19, 19},    {"BSS", 23, 23},    {"SP", 24, 24},        {"TIME", 22, 22},
    {"CR", 20, 20},     {"CI", 27, 27},     {"IR", 28, 28},     {"dGW", 29, 29},       {"dt", 30, 30},
    {"RFML", 55, 55},   {"TAU", 56, 56},    {"HAZARD", 41, 50}, {"AD", 61, 100},       {"UD", 31, 40},
    {"MB1", 25, 25},    {"MB2", 26, 26},    {"RC", 21, 21},     {"ZH", 12, 12},        {"RFR", 11, 11},
    {"RFC", 14, 14},    {"VA", 54, 54},     {"H", 1, 1},        {"V", 3, 3, 51},       {"D", 2, 2},
    {"Q", 4, 4, 52},    {"N", 5, 5},        {"T", 7, 7},        {"E", 9, 9},           {"R", 8, 8},
    {"F", 10, 10},      {"SS", 15, 15},     {"WI10", 16, 16, 53}, {"AP", 17, 17},
};

}  // namespace

std::array<bool, kMaxMapOutputTypes> parse_map_output_types(std::string_view list) {
  std::array<bool, kMaxMapOutputTypes> flags{};
  std::string work(list);
  for (const TypeKeyword& k : kTypeKeywords) {
    if (!core::str_contains_nocase(work, k.word)) continue;
    for (int code = k.first; code <= k.last; ++code) at1(flags, static_cast<std::size_t>(code)) = true;
    if (k.also != 0) at1(flags, static_cast<std::size_t>(k.also)) = true;
    work = core::str_replace_first_nocase(work, k.word, "");
  }
  return flags;
}

// ---- the chain -------------------------------------------------------------------------------

void reset_extras_commands() {
  reset_gis_grid_commands();
  reset_blockage_commands();
  reset_sgs_commands();
  reset_elsewhere_commands();
}

}  // namespace kivran::commands
