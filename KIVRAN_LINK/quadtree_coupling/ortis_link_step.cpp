/*
 * Values cross between the link state and the run library through one set of buffers, which both
 * directions refit to the mesh's SX and HX lists before use. A push turns the inflows and node
 * levels in the link state into arrays for the library; a pull turns the library's depths and
 * flows back into levels, weights and side flows there. A library entry point that is null drops
 * its half of the exchange without an error. Booking the QT lines is separate: it integrates their
 * flow tables over a time span and touches neither the buffers nor the library.
 */
#include "quadtree_coupling/ortis_link_step.h"

#include <algorithm>
#include <cmath>
#include <string>

#include "cell_selection/qt_elements.h"
#include "cell_selection/qt_mesh.h"
#include "core/messages.h"
#include "core/numbers.h"
#include "core/text.h"
#include "kivran/module_reset.h"
#include "quadtree_coupling/ortis_handover.h"
#include "quadtree_coupling/ortis_run_library.h"
#include "quadtree_results/qt_link_exchange.h"
#include "time_step/mass_balance.h"

namespace kivran::quadtree_coupling {

namespace qr = quadtree_results;

namespace {

// Stands in for a level on an SX link whose cell is too shallow to have one.
constexpr double kDry = -99999.0;

// The exchange's buffers, sized once to the mesh's lists.
struct LinkBuffers {
  // sx_faces holds four side flows per SX cell, so cell k (from 0) starts at 4 * k.
  std::vector<double> sx_flow, sx_source_concentration, sx_concentration, sx_depth, sx_faces, hx_level, hx_flow;
  void size(std::size_t n_sx, std::size_t n_hx) {
    // At least one element per array, so data() gives the library a real address even when a list
    // is empty.
    const std::size_t s = std::max<std::size_t>(n_sx, 1), h = std::max<std::size_t>(n_hx, 1);
    sx_flow.resize(s);
    // Zeroed at every sizing, unlike its neighbours, so each push sends zero source
    // concentrations.
    sx_source_concentration.assign(s, 0.0);
    sx_concentration.resize(s);
    sx_depth.resize(s);
    sx_faces.resize(4 * s);
    hx_level.resize(h);
    hx_flow.resize(h);
  }
};
LinkBuffers g_buffers;
[[maybe_unused]] const bool kResetAdded = add_module_reset([] { g_buffers = LinkBuffers{}; });

// The volume of a flow table (hours, m3/s, joined by straight lines and held beyond its
// ends) from t0 to t1 hours, m3.
double table_volume(const cell_selection::QtFlowTable& f, double t0, double t1) {
  // The shortest of the declared count and the two columns bounds the reads; a negative count
  // becomes 0 and gives no volume.
  const std::size_t n = std::min({static_cast<std::size_t>(std::max(f.npts, 0)), f.col1.size(), f.col2.size()});
  if (n == 0 || !(t1 > t0)) return 0;
  const auto at = [&](double t) {
    if (t <= static_cast<double>(f.col1[0])) return static_cast<double>(f.col2[0]);
    for (std::size_t k = 1; k < n; ++k) {
      const double a = static_cast<double>(f.col1[k - 1]), b = static_cast<double>(f.col1[k]);
      if (t <= b)
        return b > a ? static_cast<double>(f.col2[k - 1]) +
                           (static_cast<double>(f.col2[k]) - static_cast<double>(f.col2[k - 1])) * (t - a) / (b - a)
                     : static_cast<double>(f.col2[k]);
    }
    return static_cast<double>(f.col2[n - 1]);
  };
  // Trapezoids between t0, the table's times inside the span, and t1.
  double v = 0, t = t0, q = at(t0);
  // The extra turn at k == n closes the span at t1. Table (0 h, 2), (1 h, 4) from 0.5 to 2 h: 0.5
  // * (3 + 4) * 0.5 h is 6300 m3, then 4 m3/s held for 1 h is 14400, together 20700.
  for (std::size_t k = 0; k <= n; ++k) {
    const double next = k < n ? std::min(static_cast<double>(f.col1[k]), t1) : t1;
    // Passes over table times at or before the point reached; later ones are capped at t1, so
    // nothing is counted twice.
    if (next <= t) continue;
    const double qn = at(next);
    v += 0.5 * (q + qn) * (next - t) * 3600.0;
    t = next, q = qn;
  }
  return v;
}

void size_state() {
  const cell_selection::QtModel& q = cell_selection::qt_model();
  const qr::QtLinkState& st = qr::qt_link_state();
  // The link state is resized only on a mismatch, because it carries the 1D step's values into the
  // push.
  if (st.sx.size() != q.sx.size() || st.hx.size() != q.hx.size()) qr::size_link_state();
  g_buffers.size(q.sx.size(), q.hx.size());
}

// The flow across a cell from its two sides' sums: only where both agree on the direction.
double across(double first, double second) {
  // Sums of 0.3 and 0.2 give 0.3, -0.3 and -0.2 give -0.2, and 0.3 and -0.2 give 0. Sums within
  // 1e-6 of zero count as no flow.
  if (first > 1e-6 && second > 1e-6) return first;
  if (first < -1e-6 && second < -1e-6) return second;
  return 0;
}

}  // namespace

void ortis_push_links(const std::vector<int>& exchanged, double wet_dry_depth) {
  const cell_selection::QtModel& q = cell_selection::qt_model();
  size_state();
  qr::QtLinkState& st = qr::qt_link_state();
  OrtisRunLibrary& lib = ortis_run_library();
  if (!q.sx.empty() && lib.push_sx_sources != nullptr) {
    // The buffer still holds the previous interval's flows, so a cell that drops out of
    // `exchanged` would go on sending its old one.
    std::fill(g_buffers.sx_flow.begin(), g_buffers.sx_flow.end(), 0.0);
    for (const int k : exchanged)
      if (k >= 1 && static_cast<std::size_t>(k) <= q.sx.size()) core::at1(g_buffers.sx_flow, k) = core::at1(st.sx, k).inflow;
    lib.push_sx_sources(g_buffers.sx_flow.data(), g_buffers.sx_source_concentration.data());
  }
  const std::vector<std::size_t> held = ortis_library_hx();
  if (held.empty() || lib.push_hx_levels == nullptr) return;
  // p is the place in the library's HX array, k the place in the mesh's list; the pull uses the
  // same mapping to bring flows back.
  for (std::size_t p = 0; p < held.size(); ++p) {
    const std::size_t k = held[p];
    const double w = q.hx[k].weight;
    const double floor = q.cell(q.hx[k].cell).zc + wet_dry_depth - 0.0001;
    // Levels 10.0 and 10.4 with weight 0.25 give 10.1; over a bed of 10.2 and a wet/dry depth of
    // 0.002 the floor of 10.2019 is pushed instead.
    g_buffers.hx_level[p] = std::max(st.hx[k].level_a * (1 - w) + st.hx[k].level_b * w, floor);
  }
  lib.push_hx_levels(g_buffers.hx_level.data());
}

int ortis_pull_links(const OrtisLinkSettings& s) {
  const cell_selection::QtModel& q = cell_selection::qt_model();
  size_state();
  qr::QtLinkState& st = qr::qt_link_state();
  OrtisRunLibrary& lib = ortis_run_library();
  int negative = 0;
  if (!q.sx.empty() && lib.pull_sx_depths != nullptr) {
    lib.pull_sx_depths(g_buffers.sx_depth.data(), g_buffers.sx_faces.data(), g_buffers.sx_concentration.data());
    for (std::size_t k = 0; k < q.sx.size(); ++k) {
      const int cell = q.sx[k].cell;
      const double h = g_buffers.sx_depth[k];
      qr::QtSxLinkState& x = st.sx[k];
      // The extra 0.001 keeps a cell sitting at the wet/dry depth dry: with 0.002, a level needs
      // more than 0.003.
      if (h > s.wet_dry_depth + 0.001) {
        x.level = q.cell(cell).zc + h;
      } else {
        x.level = kDry;
        if (h < s.negative_depth) {
          // Counted whether or not the message is written, so the return value does not depend on
          // negative_messages.
          ++negative;
          if (s.negative_messages) {
            real cx = 0, cy = 0;
            cell_selection::cell_face_coords(cell, "C", &cx, &cy);
            core::post_message(0, "WARNING 3991 - Negative depth at " + std::string(core::trim(core::int_to_text(cell))) + ".",
                               "Time = " + std::string(core::trim(core::real_to_text(static_cast<real>(s.t)))),
                               "Depth = " + std::string(core::trim(core::real_to_text_decimals(static_cast<real>(h), 1))),
                               static_cast<double>(cx), static_cast<double>(cy));
          }
        }
      }
      // The flow weight is the depth above the flow cut-off; the head weight, taken from it,
      // the depth above the head cut-off (1 when there is none).
      x.weight = h <= s.flow_cutoff ? 0.0 : h;
      // Tests the flow weight, not h: with a flow cut-off of 0.05 and a head cut-off of 0.02, a
      // depth of 0.03 gives 0 for both.
      x.depth = !s.head_cutoff_on ? 1.0 : (x.weight <= s.head_cutoff ? 0.0 : x.weight);
      // Slots 2 and 3 take the net flow across each pair of opposite sides, slots 4 to 7 the four
      // raw values. With face_flows off they keep what they held.
      if (s.face_flows) {
        const double* f = &g_buffers.sx_faces[4 * k];
        x.exchange[2] = across(f[0], f[1]);
        x.exchange[3] = across(f[2], f[3]);
        for (std::size_t m = 0; m < 4; ++m) x.exchange[4 + m] = f[m];
      }
    }
  }
  const std::vector<std::size_t> held = ortis_library_hx();
  if (!held.empty() && lib.pull_hx_sources != nullptr) {
    lib.pull_hx_sources(g_buffers.hx_flow.data());
    for (std::size_t p = 0; p < held.size(); ++p) st.hx[held[p]].q = g_buffers.hx_flow[p];
  }
  return negative;
}

void ortis_book_qt_lines(double from_h, double to_h) {
  double v = 0;
  for (const cell_selection::QtFlowTable& f : cell_selection::qt_model().qt_tables)
    if (f.active && f.node >= 1) v += table_volume(f, from_h, to_h);
  // The sign tested is that of the sum over all lines, so opposing lines cancel before anything is
  // booked.
  if (v == 0) return;
  // A net of +500 m3 is booked as 500 in under k1DFlowQ2D and 500 out under k1DHx2D; a negative
  // net swaps the two sides. Either way the entries balance.
  time_step::Volumes1D step;
  (v > 0 ? step.in : step.out)[time_step::k1DFlowQ2D] = std::fabs(v);
  (v > 0 ? step.out : step.in)[time_step::k1DHx2D] = std::fabs(v);
  time_step::book_1d_volumes(step);
}

}  // namespace kivran::quadtree_coupling
