#include "commands/zone_settings_source.h"

#include <algorithm>
#include <string>

#include "commands/control_settings.h"
#include "commands/interpretation_pass.h"
#include "control_passes/build_identity.h"
#include "control_passes/first_pass.h"
#include "control_passes/first_pass_settings.h"
#include "control_passes/run_logs.h"
#include "control_passes/scenarios.h"
#include "core/exit_state.h"
#include "core/paths.h"
#include "core/text.h"

namespace kivran::commands {
namespace {

namespace cp = control_passes;

using core::trimmed;

// The format switches of a zone by their slot numbers in the zone loop.
std::array<bool, cp::kFormatSlots + 1> format_switches(const MapFormatFlags& f) {
  std::array<bool, cp::kFormatSlots + 1> on{};
  on[cp::kSlotDat] = f.map_output_dat;
  on[cp::kSlotXmdf] = f.map_output_xmdf;
  on[cp::kSlotTmo] = f.map_output_tmo;
  on[cp::kSlotT3] = f.map_output_t3;
  on[cp::kSlotWrb] = f.map_output_wrb;
  on[cp::kSlotWrr] = f.map_output_wrr;
  on[cp::kSlotAsc] = f.map_output_asc;
  on[cp::kSlotFlt] = f.map_output_flt;
  on[cp::kSlotGis] = f.map_output_gis;
  on[cp::kSlotKgo] = f.map_output_kgo;
  on[cp::kSlotWrc] = f.map_output_wrc;
  on[cp::kSlotNc] = f.map_output_nc;
  on[cp::kSlotCc] = f.map_output_cc;
  on[cp::kSlotHrasc] = f.map_output_hrasc;
  on[cp::kSlotHrflt] = f.map_output_hrflt;
  return on;
}

int gux_resolution(const MapFormatFlags& f) {
  // LOW RES (also HIGH RES CORNERS ONLY) has already cleared the HIGH RES switch.
  if (f.gux_high_res) return cp::kGuxHighRes;
  if (f.gux_low_res) return cp::kGuxLowRes;
  return cp::kGuxOther;
}

// The prefix the end stage gave the zone. Read without the end stage (a partial reading),
// the zone writes beside the run's results folder rather than under a blank name.
std::string zone_prefix(const ControlSettings& cs, int z) {
  const auto k = static_cast<std::size_t>(z);
  const EndStageSettings& es = cs.end_stage;
  if (k < es.zone_output_prefix.size() && !core::str_is_blank(es.zone_output_prefix[k]))
    return trimmed(es.zone_output_prefix[k]);
  const OutputZone& zone = cs.zones[k];
  const std::string& folder = core::str_is_blank(zone.zone_output_folder) ? cs.files.output_folder
                                                                          : zone.zone_output_folder;
  const std::string joined = core::path_join(cp::control_file_run().control_folder, trimmed(folder));
  std::string prefix = core::path_ensure_separator(joined) + trimmed(cp::simulation_naming().simulation_name);
  if (z > 0) prefix += "_{" + trimmed(zone.zone_name) + "}";
  return prefix;
}

cp::ZoneSettings zone_settings(const ControlSettings& cs, int z) {
  const auto k = static_cast<std::size_t>(z);
  const OutputZone& zone = cs.zones[k];
  const ZoneMapOutput& map = zone.map;
  cp::ZoneSettings s;
  s.name = z == 0 ? std::string() : trimmed(zone.zone_name);
  s.output_prefix = zone_prefix(cs, z);
  s.format = format_switches(map.formats);
  // "Map Output Entire Model == OFF": the whole model writes no map, so none of its
  // formats opens a file (a mesh, a results file or a super file with nothing to show).
  if (z == 0 && !zone.zone_defined) s.format.fill(false);
  // Slot 0 is the general request; the loop reads the format slots 1..15, which the data-type
  // command without a format word has filled too.
  for (int slot = 0; slot <= cp::kFormatSlots; ++slot)
    s.data_types[static_cast<std::size_t>(slot)] = trimmed(map.requests[static_cast<std::size_t>(slot)].types);
  s.slot_enabled.fill(true);
  // As the end stage settled them: the grid solvers track no minima.
  s.maxima = map.maxima;
  s.minima = map.minima;
  s.gux_resolution = gux_resolution(map.formats);
  s.mesh = false;
  return s;
}

cp::ZoneRunSettings run_settings(const ControlSettings& cs) {
  cp::ZoneRunSettings r;
  const cp::FirstPassSettings& fp = cp::first_pass_settings();
  const MapOutputSettings& map = cs.map_output;
  const ExtrasSettings& ex = cs.extras;
  r.log_unit = cp::run_logs().log_unit;
  r.solver_select = cs.solver_select;
  r.gpu_solver = cs.solver.gpu_solver;
  // Whether the model has a wind boundary is known only after the boundary scan of set-up
  // stage s2; until then a requested wind output is kept and checked there.
  r.wind_boundary.reset();
  r.external_stress = ex.external_stress_file;
  r.cyclone = cs.interface.cyclone;
  r.ad_module = cs.modules.ad_active;
  // Every domain has the primary domain's constituents (checked when they were scanned).
  r.ad_constituents = r.ad_module ? std::max(0, ad_constituents().count[0]) : 0;
  r.ad_mass_balance = r.ad_module && ad_constituents().mass_balance;
  r.time_output = map.time_output_cutoff;
  r.n_time_output_cutoffs = map.time_output_cutoff ? map.time_output_cutoff_count : 0;
  // The solvers track the maxima of every zone that writes them, not only the whole model's.
  r.maximum_tracking = std::any_of(cs.zones.begin(), cs.zones.end(), [](const OutputZone& z) { return z.map.maxima; });
  r.maximums_track_time = map.maximums_track_time;
  r.shp_projection = trimmed(fp.shp_projection);
  const char drive = core::exit_state().output_drive_letter;
  r.output_drive = drive == ' ' || drive == '\0' ? std::string() : std::string(1, drive);
  r.copy_mode = core::exit_state().copy_mode;
  r.netcdf_compression = ex.netcdf_output_compression;
  r.netcdf_compression_level = ex.netcdf_output_compression_level;
  // 1 is the generic layout; every other value writes the FEWS one.
  r.netcdf_fews = ex.netcdf_output_format != 1;
  r.xmdf_compression = ex.xmdf_output_compression;
  r.xmdf_compression_level = ex.xmdf_output_compression_level;
  r.mass_balance_output = cs.series_display.mass_balance_output;
  r.one_d_only = cp::control_file_run().one_d_only;
  const int n_domains = std::clamp(cs.domains.two_d_domain_count, 1, kMaxDomains);
  for (int d = 1; d <= n_domains; ++d)
    r.domain_names.push_back(trimmed(at1(cs.domains.two_d_domain_name, static_cast<std::size_t>(d))).substr(0, 12));
  r.build_text = trimmed(cp::build_identity().build_text);
  return r;
}

}  // namespace

void take_zone_settings(cp::ZoneOutputs& out) {
  const ControlSettings& cs = control_settings();
  out.run = run_settings(cs);
  out.zones.clear();
  out.zones.resize(cs.zones.size());
  for (std::size_t k = 0; k < cs.zones.size(); ++k) out.zones[k].settings = zone_settings(cs, static_cast<int>(k));
}

}  // namespace kivran::commands
