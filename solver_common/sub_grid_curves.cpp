// The curve evaluations, instantiated here for the build's real so that the solvers'
// warnings (double promotion among them) cover them.

#include "kivran/real.h"
#include "sub_grid_curves_k.h"

namespace kivran::solvers::sgs {
template real cell_depth_from_volume<real>(real, real, real, real, real, real);
template real cell_volume_from_depth<real>(real, real, real, real, real, real);
template real face_hydraulic_depth<real>(real, real, real, real, real, real, real, real);
template real face_mannings_n<real>(real, real, real, real, real, real);
}  // namespace kivran::solvers::sgs
