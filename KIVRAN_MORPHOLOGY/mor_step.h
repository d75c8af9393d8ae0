#pragma once
// The bed of one domain moved by one 2D step: transport across every face of the active
// window, the imbalance of each cell as a bed change, relaxed in time and limited, slumping
// of over-steep slopes, and the face and corner beds rebuilt from the cell beds inside the
// morphology areas. Beds are depths below datum (the bed elevation is -ZC).

#include <cstdint>

#include "kivran/export.h"
#include "mor_state.h"
#include "mor_transport.h"

namespace kivran::morphology {

// The domain's fields as the engine passes them: padded nxp by nyp, first index fastest,
// U face (i, j) between cells (i, j) and (i, j+1), V face (i, j) between (i, j) and (i+1, j),
// corner (i, j) shared by (i, j), (i+1, j), (i, j+1), (i+1, j+1).
struct StepFields {
  const logical4* wet = nullptr;
  const logical4* boundary = nullptr;
  const real* h = nullptr;
  const real* u = nullptr;
  const real* v = nullptr;
  real* zh = nullptr;
  real* zc = nullptr;
  real* zu = nullptr;
  real* zv = nullptr;
  int nxp = 0, nyp = 0;
  int i_first = 1, j_first = 1, i_last = 0, j_last = 0;
  real cell_size = 1;    // the length in the bed budget
  real cell_size_j = 1;  // between neighbours along j (slumping)
  real cell_size_i = 1;  // between neighbours along i
  real dt = 1;
  bool face_depth_max = false;
  real face_depth_factor = 1;
};

// The sediment values of a face for the formulae, AUTO settings derived from the cell's
// grains and the face depth.
SedimentInputs sediment_inputs(const SedimentParameters& p, real d50, real d90, real depth);

// Set-up: codes outside the window cleared, bed limits no higher than the initial bed, the
// face and corner beds rebuilt.
void mor_setup_pass(const StepFields& f, DomainSlices& s, const SedimentParameters& p);
// One bed-update step.
void mor_bed_update(const StepFields& f, DomainSlices& s, const SedimentParameters& p);
// ZU, ZV and ZH from ZC where the cells are morphology cells.
void mor_smooth_zpts(const StepFields& f, const DomainSlices& s, const SedimentParameters& p);

}  // namespace kivran::morphology
