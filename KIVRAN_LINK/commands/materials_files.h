#pragma once
// The soils and materials files: the readers behind the SOILS FILE and MATERIALS FILE
// commands, which append to the soil and material tables of the run settings.

#include <string>

#include "commands/materials_settings.h"
#include "core/service_records.h"
#include "kivran/real.h"

namespace kivran::commands {

// Services of other subsystems that the materials reader calls when they are installed.
struct MaterialsHooks {
  // Reads the n-versus-depth table that a materials line names in place of its n values:
  // fills the material's table and point count, reports its own errors and sets `error`.
  // Installed by the geometry control reader.
  void (*read_n_vs_depth_csv)(int material_number, MaterialRecord& material,
                              const std::string& materials_file, const std::string& n_field,
                              bool& error) = nullptr;
};
MaterialsHooks& materials_hooks();
KIVRAN_SERVICES(materials_hooks, read_n_vs_depth_csv)
void reset_materials_hooks();

// Appends the soils of a soils file (full path) to the soil table.
void read_soils_file(const std::string& file);

// Appends the materials of a materials file (full path) to the material table: the
// comma-separated form for a ".csv" file, the free-format form otherwise. Every n of the
// file is multiplied by `n_multiplier` when it is above 0.001.
void read_materials_file(const std::string& file, real n_multiplier);

}  // namespace kivran::commands
