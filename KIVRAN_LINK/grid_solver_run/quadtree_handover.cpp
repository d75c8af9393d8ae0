#include "grid_solver_run/quadtree_handover.h"

#include "cell_selection/qt_mesh.h"
#include "commands/control_settings.h"
#include "control_passes/run_logs.h"
#include "control_passes/zone_outputs.h"
#include "geometry_control/domain_2d.h"
#include "map_output/map_output_services.h"
#include "output_formats/hazard_dispatch.h"
#include "quadtree_coupling/ortis_virtual_pipes.h"
#include "run_state/stage_calls.h"
#include "run_outputs/ortis_groups.h"
#include "grid_solver_run/velix_gather.h"

namespace kivran::grid_solver_run {

namespace qc = quadtree_coupling;

quadtree_coupling::OrtisInputs gather_ortis_inputs() {
  const commands::ControlSettings& cs = commands::control_settings();
  const cell_selection::QtModel& q = cell_selection::qt_model();
  qc::OrtisInputs in;
  geometry_control::kdinit_2d_domain(1);
  gather_solver_settings(in.s);
  gather_materials_and_soils(in.materials, in.soils);
  for (const control_passes::TrackedMaximum& t : control_passes::zone_outputs().maxima.tracked) {
    in.scalar_maxima.push_back(t.code);
    in.scalar_maxima_types.push_back(t.type);
  }
  for (const control_passes::TrackedMaximum& t : control_passes::zone_outputs().maxima.vectors)
    in.vector_maxima.push_back(t.code);
  const commands::MapOutputSettings& mo = cs.map_output;
  if (mo.time_output_cutoff) {
    for (int k = 1; k <= mo.time_output_cutoff_count; ++k)
      in.time_cutoffs.push_back(static_cast<double>(mo.time_output_cutoff_values[static_cast<std::size_t>(k - 1)]));
    in.time_cutoff_kind = mo.time_output_cutoff_kind;
  }
  // The hazards the tracked maxima follow: the formulas' options and the user's categories.
  const output_formats::HazardSettings& hz = output_formats::hazard_settings();
  in.s.bss_cutoff_depth = static_cast<double>(mo.bss_cutoff_depth);
  in.s.uk_formula = hz.uk_formula;
  in.s.uk_land_use = hz.uk_land_use;
  in.s.uk_debris_factor = hz.uk_debris_factor;
  for (std::size_t k = 0; k < 3; ++k) in.s.zp_cutoff_depths[k] = hz.zp_cutoff_depths[k];
  in.s.user_hazard_categories = hz.user_categories;
  for (std::size_t r = 0; r < in.s.user_hazard_rows.size() && r < hz.user_depth.size(); ++r)
    in.s.user_hazard_rows[r] = {hz.user_depth[r], hz.user_speed[r], hz.user_depth_speed[r]};
  in.corner_interpolation = mo.map_output_corner_interpolation;
  in.constituents = cs.modules.ad_active ? 1 : 0;
  in.material_roughness = !q.options.has_cnm;
  in.stream_layer = q.sa_uses_stream_cells;
  in.defaults_level = in.s.defaults_version;
  in.virtual_pipes = in.s.virtual_pipes;
  in.sgs_face_warning = cs.extras.sgs_face_elevation_warning;
  // The hand-over writes the step's own lines round the pits it sends.
  in.send_virtual_pipes = [](int log_unit) {
    int curves = 0;
    qc::ortis_send_virtual_pipes(log_unit, curves, qc::gather_vp_inputs(), qc::ortis_non_vp_sx());
  };
  in.send_evaluation_groups = &run_outputs::send_quadtree_evaluation_groups;
  in.make_domain_current = [] { geometry_control::kdinit_2d_domain(1); };
  in.end_test_run = run_state::stage_calls().end_test_run_message;
  in.hazard_label = map_output::map_output_services().hazard_label;
  return in;
}

void ortis_hand_over(real*, std::int32_t*, logical4*, double*, char*, std::size_t) {
  qc::OrtisInputs in = gather_ortis_inputs();
  // Without virtual pipes every SX cell of the mesh takes its node's flow; with them the
  // pits' hand-over names the cells left to the coupling step.
  if (!in.virtual_pipes) {
    std::vector<int>& sx = qc::ortis_non_vp_sx();
    sx.clear();
    for (std::size_t k = 1; k <= cell_selection::qt_model().sx.size(); ++k) sx.push_back(static_cast<int>(k));
  }
  // The fields the library keeps for the map output types the run writes come back with
  // each output: rainfall, the smallest step, the material loss, the eddy viscosity and
  // Manning's n (which the bed shear stress and stream power read).
  const control_passes::ZoneOutputs& zo = control_passes::zone_outputs();
  const auto wanted = [&zo](int type) { return zo.type_statistic[static_cast<std::size_t>(type)] > 0; };
  cell_selection::QtOptions& o = cell_selection::qt_model().options;
  namespace cp = control_passes;
  o.want_gridded_rainfall = commands::control_settings().interface.gridded_rainfall;
  o.want_rainfall_output = wanted(cp::kTypeRfr) || wanted(cp::kTypeRfc);
  o.want_dt_minimum = wanted(cp::kTypeDt);
  o.want_viscosity = wanted(cp::kTypeT);
  o.want_material_loss = wanted(cp::kTypeCml);
  o.manning_pulled = wanted(cp::kTypeN) || wanted(cp::kTypeBss) || wanted(cp::kTypeSp);
  qc::ortis_initialise(control_passes::run_logs().log_unit, in);
}

}  // namespace kivran::grid_solver_run
