#include "classic_solver/face_values.h"

#include "commands/control_settings.h"

namespace kivran::classic_solver {

FaceRule face_rule_from_settings() {
  const auto& st = commands::control_settings().hydraulics.stability;
  FaceRule r;
  // -3: Manning's n given per material in the materials file.
  r.material_faces = st.bed_resistance_code == -3 && st.cell_sides_interrogate;
  // Chezy (0 or more) and Manning's M always average the cells.
  if (st.bed_resistance_code >= 0 || st.bed_resistance_code == -2)
    r.combine = FaceCombine::arithmetic;
  else if (st.cell_sides_average_n)
    r.combine = FaceCombine::harmonic;
  else if (st.cell_sides_maximum_n)
    r.combine = FaceCombine::minimum;
  return r;
}

}  // namespace kivran::classic_solver
