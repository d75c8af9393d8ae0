#pragma once
// Named event and scenario definitions of a packaged model: the names each scenario or
// event slot may take, and the values each Set Variable name may take.

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace kivran::core {

inline constexpr std::size_t kDefinedNameWidth = 100;

// One scenario or event slot.
struct defined_names {
  bool defined = false;
  std::int32_t count = 0;
  std::vector<std::string> names;  // each trimmed, at most 100 characters
};

// One record of the table of named definitions (a variable name and its known values).
struct named_definition {
  std::int32_t id = 0;
  std::string name;
  std::int32_t count = 0;
  std::vector<std::string> names;
};

// The engine-wide table of named definitions, filled by model packaging.
struct NamedDefinitionTable {
  std::vector<named_definition> records;
  void reset() { records.clear(); }
};
NamedDefinitionTable& named_definitions();

// Fills a slot from its "|"-separated text; blank fields are skipped. A slot filled twice
// ends the run (ERROR 0729).
void ini_define_names(defined_names& slot, std::string_view text);
// 1-based index of the named definition whose name equals `name` (case, quotes and
// surrounding blanks ignored); false and -1 when none.
bool find_defined_name(std::string_view name, std::int32_t& index);
// The same over the names of one named definition.
bool find_name_in_list(std::string_view name, const named_definition& definition,
                       std::int32_t& index);

}  // namespace kivran::core
