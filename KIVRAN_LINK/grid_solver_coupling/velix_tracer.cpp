// The tracer graphs of the boundaries: the advection-dispersion module's concentration series
// paired with the HT, HQ and SA objects in their order per kind, and a graph of no
// concentration with every rainfall inflow.

#include <algorithm>
#include <limits>
#include <string>

#include "core/messages.h"
#include "core/numbers.h"
#include "grid_solver_coupling/solver_exchange.h"
#include "grid_solver_coupling/velix_handover.h"

namespace kivran::grid_solver_coupling {

using namespace detail;

namespace {
// Matched against each tracer boundary's kind. Three of them are taken and sent; kAdQt is known
// only so that pre_check can refuse it.
constexpr int kAdHt = 1, kAdQt = 2, kAdHq = 4, kAdSa = 5;
}  // namespace

// One flag per tracer boundary, at the same position as in ad_boundaries. The list must keep its
// size from here on, since pre_check clears the flags without resizing them.
TracerPairing::TracerPairing(VelixModel& m) : m_(m), used_(m.domain.ad_boundaries.size(), false) {}

void TracerPairing::pre_check() {
  std::fill(used_.begin(), used_.end(), false);
  for (const VelixAdBoundary& b : m_.domain.ad_boundaries)
    if (b.kind == kAdQt) refuse("ERROR 4019 - KIVRAN VELIX does not currently support QT boundaries.");
}

// The lowest-numbered tracer boundary of `kind` not yet taken; its table row.
int TracerPairing::take(int kind, const char* label) {
  // Repeated calls walk through one kind in list order. With kinds 5, 1, 5 the first SA call takes
  // position 0, the second position 2, and a third is refused. Callers must therefore ask in the
  // order of their own boundaries.
  const auto& b = m_.domain.ad_boundaries;
  for (std::size_t n = 0; n < b.size(); ++n)
    if (b[n].kind == kind && !used_[n]) {
      used_[n] = true;
      return b[n].row;
    }
  refuse(std::string("ERROR 4020 - Processing AD boundary for ") + label + " boundaries.");
}

void TracerPairing::send_row(int row, const char* label, bool boundary_graph, int code, int interpolation,
                             int trigger, int direction, real value, const std::string& failure) {
  auto& rows = m_.domain.ad_rows;
  if (row < 1 || row > static_cast<int>(rows.size()))
    refuse(std::string("ERROR 4020 - Processing AD boundary for ") + label + " boundaries.",
           "AD table row " + itxt(row) + " does not exist.");
  VelixSeries& r = core::at1(rows, row);
  // The times go from hours to seconds in the shared table itself, 1.5 becoming 5400, and are
  // divided back after the call. Without that, another boundary using the same row would scale
  // them again.
  for (real& t : r.x) t *= real(3600);
  // A count of 10 with 8 times and 6 values gives 6 points; a negative count gives none.
  const int n = std::clamp(r.n, 0, static_cast<int>(std::min(r.x.size(), r.y.size())));
  double lo = std::numeric_limits<double>::max(), hi = -std::numeric_limits<double>::max();
  for (int p = 0; p < n; ++p) {
    lo = std::min(lo, static_cast<double>(r.y[static_cast<std::size_t>(p)]));
    hi = std::max(hi, static_cast<double>(r.y[static_cast<std::size_t>(p)]));
  }
  both(std::string("AD Concentrations for ") + label + " boundary range from " + rtxt(lo) + " to " + rtxt(hi));
  int points = n, err = 0;
  // Both entry points take the same arguments, so the flag only picks which one is called.
  SolverExchange& x = solver_exchange();
  (boundary_graph ? x.add_boundary_tracergraph : x.add_tracergraph)(&code, &interpolation, &points, r.x.data(),
                                                                    r.y.data(), &trigger, &direction, &value, &err);
  check_code(err, failure);
  for (real& t : r.x) t /= real(3600);
}

void TracerPairing::ht() {
  send_row(take(kAdHt, "VELIX solver HT"), "HT", true, 1, 2, 0, 0, 0,
           "ERROR 2443 - Sending HT tracers to VELIX Solver.");
}

void TracerPairing::hq(int code) {
  send_row(take(kAdHq, "VELIX solver HQ"), "HQ", true, code, 2, 0, 0, 0,
           "ERROR 2443 - Sending HQ tracer to VELIX Solver.");
}

// Unlike HT and HQ, this goes in as a plain graph and carries the caller's trigger, direction and
// value instead of zeros.
void TracerPairing::sa(int code, int interpolation, int trigger, int direction, real value) {
  send_row(take(kAdSa, "SA"), "SA", false, code, interpolation, trigger, direction, value,
           "ERROR 2443 - Sending SA tracers to VELIX Solver.");
}

// Takes nothing from the tracer boundary list, so it leaves the used flags alone. Two points at
// zero span the run: a run from 0 to 3 h gives times 0 and 10800 s.
void TracerPairing::rf(int code, int interpolation) {
  both("AD Concentrations for RF boundary are set to 0.0");
  const VelixSettings& s = m_.settings;
  real t[2] = {static_cast<real>(s.start_time * 3600.0), static_cast<real>(s.end_time * 3600.0)};
  real c[2] = {0, 0};
  int n = 2, zero = 0, err = 0;
  real none = 0;
  solver_exchange().add_tracergraph(&code, &interpolation, &n, t, c, &zero, &zero, &none, &err);
  check_code(err, "ERROR 2443 - Sending RF tracers to VELIX Solver.");
}

// Only meaningful once the HT, HQ and SA boundaries have been sent, as each of those marks its
// partner as used. It warns and lets the run go on.
void TracerPairing::report_unused() {
  const auto& b = m_.domain.ad_boundaries;
  for (std::size_t n = 0; n < b.size(); ++n)
    if (!used_[n])
      core::post_message(1, "WARNING 4020 - Should not be here - KIVRAN VELIX unused AD BC, bc_type: " + itxt(b[n].kind));
}

}  // namespace kivran::grid_solver_coupling
