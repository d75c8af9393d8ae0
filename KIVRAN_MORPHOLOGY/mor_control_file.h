#pragma once
// A domain's morphology control file (.mcf): its methods, sediment and bed parameters,
// limits and the bed properties set globally, from MapInfo layers or from (n, m, value)
// tables, with nested READ FILE.

#include <cstdint>
#include <string>

#include "mor_state.h"

namespace kivran::morphology {

struct McfDomain {
  std::string mcf_file;
  int domain = 1, domain_count = 1;
  int nxp = 0, nyp = 0;
  int last_i = 0, last_j = 0;
  int cells_i = 0, cells_j = 0;
  int offset_i = 0, offset_j = 0;
  double cell_size_j = 1, cell_size_i = 1;
  double angle = 0, origin_x = 0, origin_y = 0;
};

// Reads the file into the domain's parameters and input slices, echoes the settings to the
// log, and closes the workspace after the last domain.
void kdmor_rdinpf(const McfDomain& d, DomainSlices& s);

// The settings echo of a domain's parameters.
void mor_settings_echo(int log_unit, const SedimentParameters& p);

}  // namespace kivran::morphology
