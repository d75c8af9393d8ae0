#pragma once
// What the operating controls of the 1D network read of the 2D domains: the grid and cell
// codes that place an "H2D" variable while the definitions are read, and the domains' water
// levels while the classic scheme runs.

#include "stages/setup_s3.h"

namespace kivran::stages {

// The workspace whose cell codes the definitions being read are placed on (set-up stage 3).
void set_oc_setup_workspace(const Workspace5& w);

// Installs both into the operating controls' 2D services.
void install_oc_domain_services();

}  // namespace kivran::stages
