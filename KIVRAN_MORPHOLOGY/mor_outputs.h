#pragma once
// What the module writes besides its log: the bed-change dataset "DELH" on the engine's 2D
// mesh (a GUX binary .dat file), the check layer of the bed properties and the workspace
// listing the layers the control files read.

#include <cstdint>
#include <span>
#include <string>

#include "kivran/export.h"
#include "mor_state.h"

namespace kivran::morphology {

// The dataset head; name gives "DELH " and its first 35 characters.
void write_dat_header(const std::string& name);

struct DatFlagsCall {
  int domain = 1, domain_count = 1;
  double time = 0, gauge_level = 0;
  std::int32_t skip_code = 0;
  const std::int32_t* code = nullptr;
  const logical4* wet = nullptr;
  const real* zc = nullptr;
  const real* level = nullptr;
  int nxp = 0;
  int first_i = 1, first_j = 1, last_i = 0, last_j = 0;
};
void write_dat_flags(const DatFlagsCall& c);

struct DatResultsCall {
  int domain = 1, domain_count = 1;
  bool morphology = false;
  int first_i = 1, first_j = 1, last_i = 0, last_j = 0;
  std::span<const std::int32_t> node_i, node_j;
};
void write_dat_results(const DatResultsCall& c, DomainSlices& s);
void write_dat_end();

struct CheckLayerCall {
  int domain = 1, domain_count = 1;
  bool morphology = false;
  const std::int32_t* code = nullptr;
  const real* zc = nullptr;
  int nxp = 0;
  int first_i = 1, first_j = 1, last_i = 0, last_j = 0;
  int offset_i = 0, offset_j = 0;
  double origin_x = 0, origin_y = 0, cell_a = 1, cell_b = 0;
};
void write_check_layer(const CheckLayerCall& c, const DomainSlices* s);

// Lists an input layer in the workspace while it is open, each distinct layer once.
void list_workspace_layer(int id, std::string_view file_name, bool output);

}  // namespace kivran::morphology
