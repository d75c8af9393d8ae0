#include "network_setup/structure_settings_fill.h"

#include "commands/control_settings.h"
#include "network_reader/jolda_options.h"
#include "network_reader/network_tables.h"
#include "structure_hydraulics/structure_settings.h"

namespace kivran::network_setup {

namespace {
namespace nr = kivran::network_reader;
namespace sh = kivran::structure_hydraulics;

// Manning's n of US units carries 1.486 in the velocity, squared where conveyance is squared.
constexpr double kUsManning = 1.486;
}  // namespace

void fill_structure_settings(int log_unit) {
  const nr::JoldaOptions& o = nr::jolda_options();
  const nr::OneDSettings& one_d = nr::one_d_settings();
  sh::StructureSettings& s = sh::structure_settings();
  s.log_unit_1d = log_unit;
  s.check_files_on = o.check_files_on;
  s.flow_area_effective = o.effective_flow_area;
  s.conveyance_all_parallel = o.all_parallel;
  s.culvert_add_dynamic_head = o.culvert_dynamic_head;
  // The option lists its ratios as other nodes, kind 11, kind 2; the culvert routines index
  // them by the upstream node's kind the other way round.
  s.culvert_depth_ratio = {static_cast<real>(o.culvert_critical_hd[2]), static_cast<real>(o.culvert_critical_hd[1]),
                           static_cast<real>(o.culvert_critical_hd[0])};
  s.manning_units_factor = o.level.us_units ? static_cast<real>(kUsManning * kUsManning) : real(1);
  s.input_folder_1d = one_d.current_folder;
  s.point_tolerance = static_cast<real>(one_d.snap_tolerance);
  // The newest level carries its month (202011); the older ones are years.
  s.defaults_year = o.level.year >= 10000 ? o.level.year / 100 : o.level.year;
  s.merge_nodes = !o.level.pre_2010_10();
  s.conn_2d_on = !o.level.pre_2008_08();
  s.pit_search_on = o.pit_search_on;
  s.pit_default_conn_2d = o.pit_default_connection;
  s.default_manhole_type = o.manhole_type;
  s.default_manhole_loss = o.manhole_loss_approach;
  fill_structure_materials();
}

void fill_structure_materials() {
  const commands::MaterialsSettings& m = commands::control_settings().materials;
  sh::StructureSettings& s = sh::structure_settings();
  s.material_ids.clear();
  s.material_n.clear();
  for (std::int32_t k = 1; k <= m.material_count; ++k) {
    s.material_ids.push_back(m.material(k).material_id);
    s.material_n.push_back(m.material(k).mannings_n);
  }
}

void set_structure_units(int jof_unit, int ta_check_unit) {
  sh::StructureSettings& s = sh::structure_settings();
  s.results_unit_1d = jof_unit;
  s.ta_check_unit = ta_check_unit;
  s.manhole_switch = nr::one_d_settings().manholes_read;
}

}  // namespace kivran::network_setup
