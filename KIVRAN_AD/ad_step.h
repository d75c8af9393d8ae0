#pragma once
// The module's per-step work on the current domain: the run-start call (checks, settings
// echo, the mass file's header) and each half step's transport of every constituent
// (boundary and inflow concentrations, newly wetted cells, explicit sub-steps with
// dispersion, decay and settling), with the mass and stability tables.

#include <cstdint>

#include "ad_state.h"

namespace kivran::ad {

// One call as the engine makes it. Arrays are N1 x N2 on the padded grid, first index
// fastest; U(i, j) lies between cells (i, j) and (i, j + 1), V(i, j) between (i, j) and
// (i + 1, j).
struct StepCall {
  bool initial = false;  // the run-start call
  bool stage1 = false;   // the first half step of a 2D step
  const logical4* wet = nullptr;
  const logical4* boundary = nullptr;       // cells that carry a 2D boundary condition
  const logical4* line_boundary = nullptr;  // cells of a boundary line
  const real* sa_rate = nullptr;            // SA inflow per unit area (m/s)
  const real* sx_flow = nullptr;            // 1D/2D exchange per unit area, first of each cell's pair
  const real* h = nullptr;                  // water level
  real* u = nullptr;
  real* v = nullptr;
  const real* zc = nullptr;  // bed depth below datum at cells
  const real* zu = nullptr;  // and at U and V faces
  const real* zv = nullptr;
  const real* friction = nullptr;  // r, with Manning's n = 1 / sqrt(r)
  int n1 = 0, n2 = 0;  // padded dimensions
  int r = 0, c = 0;    // last active row and column
  real dx = 1, dy = 1;
  real t_hours = 0;
  real dt = 0;  // the 2D step, seconds
  const std::int32_t* sx_node = nullptr;
  const std::int32_t* sx_i = nullptr;
  const std::int32_t* sx_j = nullptr;
  int sx_count = 0;
  const std::int32_t* upstream = nullptr;  // per 1D node, -1: none
  int node_count = 0;
  real* a = nullptr;
  std::int32_t* ia = nullptr;
  logical4* l = nullptr;
  char* ch = nullptr;
  int domain = 1;
};

void kdad_calcs(const StepCall& k);

}  // namespace kivran::ad
