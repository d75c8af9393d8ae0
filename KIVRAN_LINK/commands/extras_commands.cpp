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

// ---- the chain -------------------------------------------------------------------------------

void reset_extras_commands() {
  reset_gis_grid_commands();
  reset_blockage_commands();
  reset_sgs_commands();
  reset_elsewhere_commands();
}

}  // namespace kivran::commands
