#pragma once
// The module's boundaries: the domain's boundary control file read again for its line
// boundaries and SA regions, each cut into the engine's cells and given, per constituent,
// the concentration series of the AD boundary database ("<name>__<constituent>"); and the
// heat constituent's met polygons with their five series. A sizing pass counts, a reading
// pass fills the domain's slices.

#include <string>

#include "ad_gis.h"
#include "ad_state.h"

namespace kivran::ad {

struct BoundaryPass {
  std::string ad_control_file;
  std::string bc_control_file;
  int domain = 1;
  GridFrame g;
  bool sizing = true;
};

// Sizing: the counts into the current domain (S, P, B, PM). Reading: the slices of `s`,
// which the sizing counts must bound.
void kdad_rdbcf(const BoundaryPass& pass, DomainArrays* s);

}  // namespace kivran::ad
