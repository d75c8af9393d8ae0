/*
 * Provides the memory behind the reader's grids and the single shared copies of its settings, run
 * state and service entry points. Each shared record is created on first use and handed out by
 * reference, so all callers change the same one. Settings are copied from the control file's
 * records when loaded, and later changes there are not seen until the next load. One registered
 * function puts all three records back to their defaults.
 */
#include "geometry_control/kgc_state.h"

#include <algorithm>

#include "commands/control_settings.h"
#include "control_passes/first_pass_settings.h"
#include "core/exit_state.h"
#include "core/messages.h"
#include "core/numbers.h"
#include "kivran/module_reset.h"

namespace kivran::geometry_control {

// Any kind other than 1 to 3 gives ZH, not just 4.
const RealGrid& KgcGrids::zpt(int kind) const {
  switch (kind) {
    case 1:
      return zc;
    case 2:
      return zu;
    case 3:
      return zv;
    default:
      return zh;
  }
}

// Adds a zeroed grid to the pool and returns a view of its memory, valid only while the store
// lives.
template <class T>
GridView<T> KgcGridStore::make(std::vector<std::vector<T>>& pool) {
  pool.emplace_back(static_cast<std::size_t>(nx_) * static_cast<std::size_t>(ny_), T{});
  return GridView<T>{pool.back().data(), nx_, ny_};
}

KgcGridStore::KgcGridStore(int nx, int ny) : nx_(std::max(nx, 0)), ny_(std::max(ny, 0)) {
  // Every vector is made before any view is taken, so no view is moved.
  ints_.reserve(8);
  // The constructor makes 6 integer and 27 real grids; raise the reservations if more are added
  // than fit.
  reals_.reserve(32);
  KgcGrids& g = grids_;
  g.code = make(ints_);
  for (IntGrid& m : g.mat) m = make(ints_);
  g.soil = make(ints_);
  g.cell_on = make(ints_);
  for (RealGrid* r : {&g.zh, &g.zc, &g.zu, &g.zv, &g.fric, &g.cnm, &g.iwl, &g.zc_as_read, &g.srf}) *r = make(reals_);
  for (auto* pair : {&g.wrf, &g.flc, &g.cwf})
    for (RealGrid& r : *pair) r = make(reals_);
  for (RealGrid& r : g.legacy) r = make(reals_);
  for (RealGrid& r : g.soil_values) r = make(reals_);
  for (RealGrid& r : g.fc_bc) r = make(reals_);
}

KgcRunSettings& kgc_run_settings() {
  static KgcRunSettings s;
  return s;
}

// The first pass settings must be in place before this, as the check-file prefix comes from them.
// Members not assigned here, such as us_units, keep their values.
void load_kgc_run_settings() {
  const commands::ControlSettings& cs = commands::control_settings();
  KgcRunSettings& s = kgc_run_settings();
  s.solver_select = cs.solver_select;
  s.gpu_solver_on = cs.solver.gpu_solver;
  s.weir_factors_on = cs.end_stage.weirs_on;
  s.bed_resistance_interrogate = cs.hydraulics.stability.cell_sides_interrogate;
  s.inside_region_method_b = cs.interface.inside_region_method_b;
  s.materials_file_given = cs.materials.materials_file_read || cs.materials.material_count > 0;
  // Emptied first so that a second load does not list the materials twice.
  s.materials.clear();
  for (int k = 1; k <= cs.materials.material_count; ++k) {
    const commands::MaterialRecord& m = cs.materials.material(k);
    s.materials.push_back({m.material_id, m.storage_reduction_factor});
  }
  s.material_srf_given = cs.materials.materials_srf_given;
  s.soils_file_given = cs.materials.soil_count > 0;
  s.sgs_active = cs.extras.sgs;
  s.sgs_approach = cs.extras.sgs_approach;
  s.sgs_materials_on = cs.extras.sgs_material;
  s.sgs_material_mode = cs.extras.sgs_material ? cs.extras.sgs_material_approach : 0;
  s.xf_files_default = cs.caches.xf_files;
  s.xf_name_tag = cs.caches.xf_files_include_in_filename;
  // The shape commands open their check layers under the run's check-file prefix.
  s.check_file_prefix = control_passes::first_pass_settings().check_file_prefix;
  // A count of 0 is taken as one domain, so domain 1 always gets its file name.
  s.domain_count = std::max(1, cs.domains.two_d_domain_count);
  for (int d = 1; d <= s.domain_count; ++d) s.kgc_file_name[d] = core::at1(cs.files.geometry_control_file, d);
}

KgcRunState& kgc_run_state() {
  static KgcRunState s;
  return s;
}

KgcServices& kgc_services() {
  static KgcServices s;
  return s;
}

// The constant exists only so that its initialiser registers the reset at start-up.
[[maybe_unused]] const bool kResetAdded = add_module_reset([] {
  kgc_run_settings().reset();
  kgc_run_state().reset();
  kgc_services().reset();
});

}  // namespace kivran::geometry_control
