/*
 * Turns the interpreted control file into one MeshRunSettings value for the mesh writer. Flags are
 * gathered zone by zone, with zone 0 standing for the whole model, and zone 0's store flag is then
 * widened by what the other zones and the check files need. The run-wide values come last, from
 * the control settings and the state the control passes leave behind, so those must be filled
 * before the call.
 */
#include "packaging/mesh_settings.h"

#include "commands/control_settings.h"
#include "control_passes/build_identity.h"
#include "control_passes/first_pass.h"
#include "control_passes/first_pass_settings.h"
#include "control_passes/output_selection.h"
#include "control_passes/run_logs.h"
#include "control_passes/scenarios.h"
#include "control_passes/zone_outputs.h"
#include "core/paths.h"
#include "core/text.h"

namespace kivran::packaging {

MeshRunSettings mesh_run_settings_from_model() {
  namespace cp = control_passes;
  const commands::ControlSettings& cs = commands::control_settings();
  const std::vector<cp::ZoneOutputRecord>& records = cp::zone_outputs().zones;
  MeshRunSettings run;
  // The upper bound is inclusive because zone 0 has an entry of its own: two output zones give
  // three entries, and an entry's position in run.zones is its zone number.
  for (int z = 0; z <= cs.output_zone_count(); ++z) {
    const commands::MapFormatFlags& m = cs.zones[static_cast<std::size_t>(z)].map.formats;
    ZoneMeshFlags f;
    f.name = static_cast<std::size_t>(z) < records.size()
                 ? records[static_cast<std::size_t>(z)].settings.name
                 : std::string(core::trim(cs.zones[static_cast<std::size_t>(z)].zone_name));
    f.triangles = m.gux_medium_res;
    f.high_res = m.gux_high_res;
    f.low_res = m.gux_low_res;
    f.store = m.map_output_t3 || m.map_output_wrb || m.map_output_wrr || m.map_output_wrc ||
              m.map_output_asc || m.map_output_flt || m.map_output_hrasc || m.map_output_hrflt ||
              m.map_output_kgo || m.map_output_nc || m.map_output_gis;
    f.wrb = m.map_output_wrb;
    // The zone's polygons, as the zone's cells were selected with them.
    const std::string layer(core::trim(cs.zones[static_cast<std::size_t>(z)].map.gis_file));
    if (z > 0 && !layer.empty()) f.layer = core::path_join(cp::control_file_run().control_folder, layer);
    f.wrr = m.map_output_wrr;
    run.zones.push_back(f);
  }
  // The whole model's triangles are what every zone's stores point into, and the check
  // DEMs are interpolated from them too.
  ZoneMeshFlags& whole = run.zones[0];
  // A zone that asks just for map_output_asc sets its own store flag and, through this loop, zone
  // 0's too. The reference to zone 0 is taken after the last push_back, which could have moved the
  // entries.
  for (const ZoneMeshFlags& f : run.zones) whole.store = whole.store || f.store;
  whole.store = whole.store || cp::check_file_wanted("<DEM_Z>", 0) || cp::check_file_wanted("<DEM_M>", 0);

  run.meshpart_on = cs.caches.meshparts;
  run.output_unit_conversion = cp::first_pass_settings().output_units_code;
  run.wll_vertical_offset = static_cast<double>(cp::run_defaults().wll_vertical_offset);
  // The cells hold the index of their material in the materials file by now; the mesh
  // carries the material's ID.
  run.materials_by_id = cs.materials.materials_file_read;
  // IDs are pushed in order of material number, so material k sits at position k - 1 and the
  // writer can look it up by a cell's 1-based index.
  for (int k = 1; k <= cs.materials.material_count; ++k) run.material_ids.push_back(cs.materials.material(k).material_id);
  run.own_wll_present = cs.domains.linkage_1d2d;
  run.external_wll_present = cs.interface.wll_present;
  run.object_ignored_is_error = cs.extras.gis_supported_object_ignored_error;
  run.t3s.build_text = cp::build_identity().build_text;
  run.t3s.control_file = cp::control_file_run().control_file;
  run.t3s.log_file = cp::run_logs().log_file_name;
  run.t3s.run_name = cp::simulation_naming().simulation_name;
  run.t3s.host_name = cp::control_file_run().host_name;
  run.t3s.us_units = cp::unit_constants().us_customary;
  return run;
}

}  // namespace kivran::packaging
