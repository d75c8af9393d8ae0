/*
 * Splits the text of a scenario or event slot into names, and looks names up in the shared
 * definition table or in one definition's list. Both look-ups run through find_in, so the first of
 * several equal names wins. The table is a single object for the process, emptied by the module
 * reset.
 */
#include "core/events.h"

#include <algorithm>
#include <new>

#include "core/console.h"
#include "core/exit_state.h"
#include "core/text.h"
#include "kivran/module_reset.h"

namespace kivran::core {
namespace {

// Definition errors are plain console lines after an empty one, then the fatal exit.
[[noreturn]] void definitions_fatal(std::string_view line) {
  console_line();
  console_line(line);
  gis_exits();
}

bool find_in(std::string_view name, const auto& items, auto name_of, std::int32_t& index) {
  index = -1;
  std::int32_t position = 0;
  for (const auto& item : items) {
    ++position;
    if (str_equal_nocase(name, name_of(item))) {
      index = position;
      return true;
    }
  }
  return false;
}

}  // namespace

NamedDefinitionTable& named_definitions() {
  static NamedDefinitionTable table;
  return table;
}

[[maybe_unused]] const bool kResetAdded = add_module_reset([] { named_definitions().reset(); });

void ini_define_names(defined_names& slot, std::string_view text) {
  if (slot.defined) definitions_fatal("ERROR 0729 - Event or Scenario already defined in .ini.");
  // Set before the text is read, so a slot given blank text ends with no names but still counts as
  // defined.
  slot.defined = true;
  const std::string_view t = trim_right(text);
  // "a|b||c" has three bars and so four fields; the blank one is skipped and count ends at 3.
  const int n_fields = static_cast<int>(std::count(t.begin(), t.end(), '|')) + 1;
  slot.count = 0;
  slot.names.clear();
  try {
    slot.names.reserve(static_cast<std::size_t>(n_fields));
  } catch (const std::bad_alloc&) {
    definitions_fatal("ERROR 0727 - Allocating memory");
  }
  for (int k = 1; k <= n_fields; ++k) {
    std::string name = get_field(t, '|', k);
    // Trimmed after the cut, which may leave blanks at the end. The new string is built before
    // name is replaced, because the view points into name.
    name = std::string(trim_right(std::string_view(name).substr(0, kDefinedNameWidth)));
    if (name.empty()) continue;
    slot.names.push_back(std::move(name));
    ++slot.count;
  }
}

bool find_defined_name(std::string_view name, std::int32_t& index) {
  return find_in(name, named_definitions().records,
                 [](const named_definition& d) -> std::string_view { return d.name; }, index);
}

bool find_name_in_list(std::string_view name, const named_definition& definition, std::int32_t& index) {
  return find_in(name, definition.names, [](const std::string& s) -> std::string_view { return s; }, index);
}

}  // namespace kivran::core
