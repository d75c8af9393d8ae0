#pragma once
// Each 2D domain's table entry as the control files and set-up stage s2 leave it: the
// domain's time step, depths and switches from the control settings, its counts from the
// sizing scans. Making a domain current copies them, so the working domain always shows the
// values in force (an instability level set-up derives later included).

#include "geometry_control/domain_2d.h"

namespace kivran::domain_binding {

// Entry n from the control settings and set-up stage s2's counts (when s2 has counted the
// domain); also the run-wide values domain selection reads ("Check Inside Grid", the SX
// cut-off AUTO switches, the gauge and display domains).
void copy_domain_entry(int n, geometry_control::Domain2D& entry);

}  // namespace kivran::domain_binding
