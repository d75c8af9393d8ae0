#pragma once
// SX and HX link cells, the 1D exchange, form losses and stream order.

#include <cstdint>
#include <new>

#include "velix_api.h"
#include "velix_log.h"
#include "velix_points.h"
#include "velix_state.h"

namespace kivran::velix {

// Set-up inputs (cells 1-based on the padded grid, row first).
void add_sx(int n, const std::int32_t* i, const std::int32_t* j, const std::int32_t* node, int* err);
void add_hx(int n, const std::int32_t* i, const std::int32_t* j, const std::int32_t* node,
            const std::int32_t* type, const real* fx, const real* fy, int* err);
void set_uv_form_loss_coeff(const real* uLoss, const real* vLoss, int* err);
void add_var_form_loss_coeff(int n, const std::int32_t* m, const std::int32_t* nRow, const std::int32_t* type,
                             const real* h, const real* ad, const real* fl, int* err);
void set_stream_order(const std::int32_t* order, int* err);

// The exchange with the 1D side between runs.
void pull_sx_depths(real* depth, real* faceFlux, real* tracer);
void push_sx_sources(const real* flow, const real* concentration);
void pull_hx_sources(real* inflow);
void push_hx_levels(const real* level);
// Each HX point's mean net inflow over the exchange since its levels were pushed, as the
// steps' stages moved the water (the current net inflow before any step).
void pull_hx_exchange_inflows(real* inflow);
// The sums behind it, on the slab's own thread: an attempt's start; a stage's net inflows
// weighted by its share of the step (host: its slab columns [row_begin, row_end); device:
// the whole slab); the accepted step of length dt.
void begin_hx_attempt(Slab& sl);
void add_hx_stage_inflows(Slab& sl, int row_begin, int row_end, double weight);
void add_device_hx_stage_inflows(Slab& sl, double weight);
void accept_hx_attempt(Slab& sl, double dt);

inline int slab_number(const Model& m, const Slab& sl) { return static_cast<int>(&sl - m.slabs.data()); }

// Runs the slab worker fill(slab, number); a failed allocation logs its line and
// leaves err at 3018, the other slabs still filled.
template <class Fn>
void fill_slabs(Model& m, int* err, const char* what, Fn&& fill) {
  if (err) *err = kOk;
  for_each_slab([&](Slab& sl) {
    try {
      fill(sl, slab_number(m, sl));
    } catch (const std::bad_alloc&) {
      log_line("ERROR %i: Memory allocation failure - %s", kAllocation, what);
#pragma omp critical(velix_links_error)
      if (err) *err = kAllocation;
    }
  });
}

// The checks of an input that a model takes once: refused (3999) when its switch
// is already set or its count is not above 0; otherwise the switch is set.
inline bool claim_once(Model& m, Frame& frame, std::uint32_t bit, int n, const char* already,
                       const char* badCount) {
  if (m.switches & bit) {
    frame.fail(kOther, already, kOther);
    return false;
  }
  if (n <= 0) {
    frame.fail(kOther, badCount, kOther);
    return false;
  }
  m.switches |= bit;
  return true;
}

// The link pulls' staging buffer of one slab, grown to hold n values; and every slab's
// staged values from `from` added (slab 0 first) into out, which starts at 0.
double* link_staging(Slab& sl, std::size_t n);
void gather_link_staging(Model& m, std::size_t n, std::size_t from, real* out);

// Depths (hy) of the points' cells that this slab holds, 0 for the others.
void extract_link_depths(const Slab& sl, int n, const std::int32_t* rows, const std::int32_t* cols,
                         double* depth);

// Pre-run: HX cells inside the grid take the codes 253 (other links) or 254 (1D nodes).
void mark_hx_cells(Model& m);
// Run loop, every slab's thread once per step: clears sx and adds the pipe-network
// and SX flows of the step.
void stage_link_sources(Model& m, int s, double t);
// Slab 0 after an accepted step with mass balance: the link volumes of the step.
void add_link_totals(Model& m);
// Finalise: every link table, curve and network goes.
void release_links(Model& m);

}  // namespace kivran::velix
