#pragma once
// The grid window that the modules' check-layer exports pass in one order (the domain and
// the count of domains, the cell codes and levels, the padded row length, the window's last
// cell and its offsets, the origin and the two cell-size terms), taken into the module's
// own call record, whose members carry the same names.

#include <cstdint>

#include "kivran/real.h"

namespace kivran::core {

template <class Call>
void take_check_layer_window(Call& k, const std::int32_t* domain, const std::int32_t* domain_count,
                             const std::int32_t* code, const real* zc, const std::int32_t* nxp,
                             const std::int32_t* last_i, const std::int32_t* last_j, const std::int32_t* offset_i,
                             const std::int32_t* offset_j, const double* origin_x, const double* origin_y,
                             const double* cell_a, const double* cell_b) {
  k.domain = *domain;
  k.domain_count = *domain_count;
  k.code = code;
  k.zc = zc;
  k.nxp = *nxp;
  k.last_i = *last_i;
  k.last_j = *last_j;
  k.offset_i = *offset_i;
  k.offset_j = *offset_j;
  k.origin_x = *origin_x;
  k.origin_y = *origin_y;
  k.cell_a = *cell_a;
  k.cell_b = *cell_b;
}

}  // namespace kivran::core
