#pragma once
// The module's check layer: one square region per active cell of every 2D domain with its
// numbering, code, bed elevation, domain and first constituent's initial concentration.

#include <cstdint>

#include "kivran/real.h"

namespace kivran::ad {

using kivran::real;

struct CheckLayerCall {
  int domain = 1, domain_count = 1;
  bool ad_on = false;
  const std::int32_t* code = nullptr;
  const real* zc = nullptr;  // depth below datum
  int nxp = 0;
  int last_i = 0, last_j = 0;
  int offset_i = 0, offset_j = 0;
  double origin_x = 0, origin_y = 0, cell_a = 1, cell_b = 0;
  const real* conc = nullptr;  // the domain's first constituent; nullptr without AD
};

void write_check_layer(const CheckLayerCall& k);

}  // namespace kivran::ad
