#pragma once
// The mass-balance csv files of the 2D model: created with their header lines at the end of
// the first pass; the time loop appends their rows.

#include <string>
#include <vector>

namespace kivran::control_passes {

// The header of the combined 1D and 2D file (P + "_MB.csv").
std::string mass_balance_header_combined();
// The header of the grid and quadtree solvers' file (P + "_MB_VELIX.csv").
std::string mass_balance_header_solver();
// The header of the classic scheme's per-domain file (P + "_MB2D.csv").
std::string mass_balance_header_domains(const std::vector<std::string>& domain_names);

// Opens the files the scheme writes on zone_outputs()'s two mass-balance units (-1: none).
void open_mass_balance_files();

}  // namespace kivran::control_passes
