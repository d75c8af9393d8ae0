/*
 * Turns the run's global settings and material records into the plain values that
 * calc_bed_friction works from. Materials are placed by id, not by record order, so a cell's
 * material number finds its entry directly. The settings must be complete before the call, since
 * the result is a copy that later changes do not reach.
 */
#include "classic_solver/bed_friction.h"

#include <algorithm>

#include "commands/control_settings.h"
#include "control_passes/first_pass_settings.h"
#include "control_passes/build_identity.h"

namespace kivran::classic_solver {

RunFriction run_friction(real dx, real dy) {
  const commands::ControlSettings& c = commands::control_settings();
  const commands::StabilitySettings& st = c.hydraulics.stability;
  const commands::MaterialsSettings& ms = c.materials;
  RunFriction r;
  for (int k = 1; k <= ms.material_count; ++k) {
    const commands::MaterialRecord& m = ms.material(k);
    if (m.material_id < 1) continue;
    const auto id = static_cast<std::size_t>(m.material_id);
    // Gaps between ids keep the defaults: ids 1 and 4 give four entries, with n 0.03 in 2 and 3.
    if (r.materials.size() < id) r.materials.resize(id);
    FrictionMaterial<real>& f = r.materials[id - 1];
    f.kind = m.roughness_kind;
    f.n = m.mannings_n;
    // n 0.05 gives 400; n 0 gives 0 instead of a division by zero.
    f.face_constant = m.mannings_n > real(0) ? real(1) / (m.mannings_n * m.mannings_n) : real(0);
    f.ks = m.roughness_height;
    f.c = m.kappa;
    if (m.has_n_table()) {
      // The table's values are held as M (1/n) once the materials file is read.
      const auto n = static_cast<std::size_t>(std::clamp(m.n_table_points, 0, commands::kMaxNTablePoints));
      f.depth.assign(m.n_table_depth.begin(), m.n_table_depth.begin() + static_cast<std::ptrdiff_t>(n));
      f.value.assign(m.n_table_n.begin(), m.n_table_n.begin() + static_cast<std::ptrdiff_t>(n));
      for (const real v : f.value) f.value_sq.push_back(v * v);
      f.table = n > 2;
    }
  }
  FrictionSettings<real>& s = r.settings;
  r.varying = ms.n_tables_in_use;
  s.varying_n = r.varying && st.bed_resistance_code == -3;
  s.interrogate = st.cell_sides_interrogate;
  s.interp = st.depth_interpolation_spline_n   ? DepthInterp::spline_n
             : st.depth_interpolation_linear_n ? DepthInterp::linear_n
                                               : DepthInterp::linear_m;
  // The faces' depth limit comes with the defaults under which SPLINE n is the default.
  const int level = control_passes::first_pass_settings().defaults_level;
  // Levels above 9999 lose their last two digits first: 201210 is compared as 2012. 2007 itself
  // leaves the limit off.
  s.face_depth_limit = (level > 9999 ? level / 100 : level) > 2007;
  s.g = control_passes::unit_constants().gravity_copy;
  s.dx = dx;
  s.dy = dy;
  return r;
}

}  // namespace kivran::classic_solver
