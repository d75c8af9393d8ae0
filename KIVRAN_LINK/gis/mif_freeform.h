#pragma once
// Free-form reading of items from one line of text, the way MapInfo attribute lines,
// coordinate lines and record texts are read: items separated by a comma (blanks round it
// ignored) or by blanks; a quoted item (" or ') keeps its commas and blanks and a doubled
// quote inside stands for one; an unquoted slash ends the list; r*item repeats an item;
// an empty item leaves its target unchanged.

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace kivran::gis {

struct FreeformItems {
  // One entry per item; an empty item (two commas in a row, "r*" with nothing behind) is
  // nullopt. Items missing at the end of the line are simply not there.
  std::vector<std::optional<std::string>> items;
  bool malformed = false;  // unterminated quote or a bad repeat count
};

// Splits at most max_items items from the text.
FreeformItems freeform_items(std::string_view text, std::size_t max_items);

// Reads `n` reals free-form from the text. Returns false when fewer than n readable
// numbers are there; *value_error is set when an item was present but not a number.
bool freeform_reals(std::string_view text, int n, double* values, bool* value_error = nullptr);

}  // namespace kivran::gis
