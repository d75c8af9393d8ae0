#pragma once
// Manning's n versus depth tables of materials: the reader of a material's .csv table and
// the run-wide flags that tell the bed friction calculation which tables it must search.

#include <string>
#include <vector>

#include "commands/materials_settings.h"

namespace kivran::geometry_control {

struct NDepthTables {
  // Per material (1-based position in the materials table): the table has more than two
  // points, so friction must search its intervals.
  std::vector<bool> n_depth_search = std::vector<bool>(commands::kMaxMaterials + 1, false);
  bool n_depth_tables_used = false;  // some material has a table of at least two points
  bool n_depth_any_search = false;   // some table has more than two points
  bool search(int material) const { return n_depth_search.at(static_cast<std::size_t>(material)); }
  void reset() { *this = NDepthTables{}; }
};
NDepthTables& n_depth_tables();

// Reads the depth and n columns of the .csv named by `n_entry` ("file|depth label|n label")
// into the material's table. Non-fatal errors set `error` and leave the table unused; a
// table whose depths do not increase is refused the same way. Missing labels and a file
// without data end the run.
void read_n_vs_depth_csv(int material_number, commands::MaterialRecord& material,
                         const std::string& materials_file, const std::string& n_entry, int log_unit,
                         bool& error);

// The materials-file reader's n-versus-depth entries, handed to read_n_vs_depth_csv with the
// run's log.
void read_material_n_vs_depth(int number, commands::MaterialRecord& material, const std::string& file,
                              const std::string& entry, bool& error);

}  // namespace kivran::geometry_control
