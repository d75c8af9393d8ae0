#pragma once
// Shared by the handlers of the GIS grid, blockage, sub-grid and late solver commands.

#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "commands/command_chain.h"

namespace kivran::commands {

inline ExtrasSettings& extras() { return control_settings().extras; }

// The late solver commands stand in three places of the chain: after the GIS object
// commands, after the blockage commands, and at the end.
std::span<const CommandRule> elsewhere_after_gis_rules();
std::span<const CommandRule> elsewhere_after_blockage_rules();

// Numbers and texts of the echoes.
std::string integer_text(std::int32_t v);
std::string number_text(real v);

// The items of a free-form list (blanks or commas between items, a slash ends it), null
// items passed over.
std::vector<std::string> list_items(std::string_view text);

void reset_gis_grid_commands();
void reset_blockage_commands();
void reset_sgs_commands();
void reset_elsewhere_commands();

}  // namespace kivran::commands
