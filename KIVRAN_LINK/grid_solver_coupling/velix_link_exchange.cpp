/*
 * Carries depths, flows, levels and tracer concentrations between the link records and the flat
 * buffers that the solver's exchange entries fill or read. A pull hands over a zeroed buffer and
 * spreads the result over the records; a push gathers a buffer and passes it on. Buffers hold at
 * least one element, so an empty link set still gives a real pointer, and a null entry is skipped.
 * In a tracer run the SX pull has to come before the SX push, which mixes the concentrations that
 * the pull left.
 */
#include "grid_solver_coupling/velix_link_exchange.h"

#include <algorithm>
#include <cmath>
#include <cstddef>

#include "core/messages.h"
#include "core/numbers.h"
#include "core/text.h"
#include "gis/gis_exits.h"
#include "grid_solver_coupling/solver_exchange.h"

namespace kivran::grid_solver_coupling {

namespace {

constexpr real kDry = real(-99999);

// Both indices are 1-based and not checked here, so callers test the range first. With ni = 10,
// cell (3, 2) is 2 + 1 * 10 = 12.
std::size_t cell_index(const LinkGrid& g, int i, int j) {
  return core::index0(i) + core::index0(j) * static_cast<std::size_t>(g.ni);
}
// The bed of a cell, positive down; 0 off the grid.
real bed_depth(const LinkGrid& g, int i, int j) {
  // An i beyond ni would otherwise land on a cell of the next row.
  if (i < 1 || j < 1 || i > g.ni || j > g.nj) return 0;
  const std::size_t k = cell_index(g, i, j);
  return k < g.zc.size() ? g.zc[k] : real(0);
}
double centre(const std::function<double(int, int)>& f, int i, int j) { return f ? f(i, j) : core::kNoLocation; }

// A record's distribution depths from the depth h at its cell.
void distribution_depths(const SxSettings& s, SxLinks& x, std::size_t r, real h) {
  const std::size_t n = static_cast<std::size_t>(x.size());
  // Two blocks of n values: with 5 records, the record at r = 2 has its flow depth at 2 and its
  // head depth at 7. Other records keep their values.
  x.distribution.resize(2 * n, real(0));
  x.distribution[r] = h <= s.flow_cutoff ? real(0) : h;
  // With the head cutoff off the entry is 1 whatever the depth. A depth equal to a cutoff counts
  // as cut off.
  x.distribution[n + r] = s.head_cutoff_on ? (h <= s.head_cutoff ? real(0) : h) : real(1);
}

// The face flow across an SX cell from its two faces' sums: the inflowing one where both
// agree on the direction (the edges of the library differ from the quadtree's rule here).
real across(real first, real second) {
  // Faces (0.5, 0.2) give 0.5 and (-0.2, -0.5) give -0.5, while opposed faces such as (0.5, -0.2)
  // give 0.
  if (first > real(1e-6) && second >= real(0)) return first;
  if (first <= real(0) && second < real(-1e-6)) return second;
  return 0;
}

}  // namespace

int velix_pull_sx_depths(const LinkGrid& g, const SxSettings& s, SxLinks& x) {
  const std::size_t n = x.list.size(), records = static_cast<std::size_t>(x.size());
  std::vector<real> depth(std::max<std::size_t>(n, 1), real(0)), faces(4 * std::max<std::size_t>(n, 1), real(0)),
      concentration(std::max<std::size_t>(n, 1), real(0));
  // If the entry is null the zeros stay, and the listed cells are handled as having no depth.
  if (solver_exchange().pull_sx_depths != nullptr)
    solver_exchange().pull_sx_depths(depth.data(), faces.data(), concentration.data());
  if (s.tracer) x.concentration.assign(concentration.begin(), concentration.begin() + static_cast<std::ptrdiff_t>(n));
  // Only newly added records start dry; a record that the list does not name keeps the level it
  // had.
  x.level.resize(records, kDry);
  x.records.resize(records);
  int negative = 0;
  // Only the cells the library holds have depths: its k-th names record list[k].
  for (std::size_t k = 0; k < n; ++k) {
    const int rn = x.list[k];
    // A number outside the records is skipped, but k still advances, so later cells stay matched
    // to the library's order.
    if (rn < 1 || static_cast<std::size_t>(rn) > records) continue;
    const std::size_t r = core::index0(rn);
    const real h = depth[k];
    const int i = x.i[r], j = x.j[r];
    // The margin makes a cell wet only above 0.003 with the default depth of 0.002. As the bed is
    // positive down, a depth of 1.5 over a bed of -10 gives level 11.5.
    if (h > s.wet_dry_depth + real(0.001)) {
      x.level[r] = h - bed_depth(g, i, j);
    } else {
      x.level[r] = kDry;
      if (h < s.negative_depth) {
        ++negative;
        if (s.negative_messages)
          core::post_message(0,
                             "WARNING 3991 - Negative depth at " +
                                 std::string(core::trim(g.cell_text ? g.cell_text(i, j) : std::string())) + ".",
                             "Time = " + std::string(core::trim(core::real_to_text(static_cast<real>(s.t)))),
                             "Depth = " + std::string(core::trim(core::real_to_text_decimals(h, 1))),
                             centre(g.centre_x, i, j), centre(g.centre_y, i, j));
      }
    }
    // Done for dry cells too, so the distribution depths follow their own cutoffs and not the wet
    // test above.
    distribution_depths(s, x, r, h);
    if (s.face_flows) {
      const real fw = faces[4 * k], fe = faces[4 * k + 1], fs = faces[4 * k + 2], fn = faces[4 * k + 3];
      std::array<real, 9>& rec = x.records[r];
      // Entries 0 and 1 are left alone: they hold the 1D flow that the push adds up.
      rec[2] = across(fw, fe);
      rec[3] = across(fs, fn);
      rec[4] = fw, rec[5] = fe, rec[6] = fs, rec[7] = fn;
    }
  }
  return negative;
}

void levels_for_cell_list(const LinkGrid& g, std::span<const real> h, const SxSettings& s, SxLinks& x) {
  const std::size_t records = static_cast<std::size_t>(x.size());
  x.level.resize(records, kDry);
  for (std::size_t r = 0; r < records; ++r) {
    const int i = x.i[r], j = x.j[r];
    const real zc = bed_depth(g, i, j);
    // A cell off the grid gets h.size() as its index, which fails the next test and so counts as
    // depth 0.
    const std::size_t k = i >= 1 && j >= 1 && i <= g.ni && j <= g.nj ? cell_index(g, i, j) : h.size();
    // The floor lies just under the wet/dry depth, 0.0019 for 0.002, so a dry cell passes that
    // small depth, not zero, to the distribution depths while its level reads dry.
    const real depth = std::max(k < h.size() ? h[k] + zc : real(0), s.wet_dry_depth - real(0.0001));
    x.level[r] = depth > s.wet_dry_depth + real(0.001) ? depth - zc : kDry;
    distribution_depths(s, x, r, depth);
  }
}

void velix_push_sx_sources(const LinkGrid& g, const SxSettings& s, SxLinks& x) {
  const std::size_t n = x.list.size(), records = static_cast<std::size_t>(x.size());
  std::vector<real> flow(std::max<std::size_t>(n, 1), real(0));
  x.records.resize(records);
  // Gives the 0-based record of library cell k, or -1 where the list entry is out of range; such a
  // cell is pushed with zero flow.
  const auto record_of = [&](std::size_t k) -> int {
    const int rn = x.list[k];
    return rn >= 1 && static_cast<std::size_t>(rn) <= records ? rn - 1 : -1;
  };
  for (std::size_t k = 0; k < n; ++k)
    if (const int r = record_of(k); r >= 0) flow[k] = x.records[static_cast<std::size_t>(r)][0] + x.records[static_cast<std::size_t>(r)][1];
  x.concentration.resize(std::max<std::size_t>(n, 1), real(0));
  const std::size_t groups = x.upstream.size();
  if (s.tracer && groups >= 1) {
    // Each group's concentration from its cells' flows and the concentrations last pulled.
    std::vector<real> sum(groups, 0), mass(groups, 0), c(groups, 0);
    const auto group_of = [&](int r) -> int {
      const int grp = static_cast<std::size_t>(r) < x.group.size() ? x.group[static_cast<std::size_t>(r)] : 0;
      return grp >= 1 && static_cast<std::size_t>(grp) <= groups ? grp - 1 : -1;
    };
    for (std::size_t k = 0; k < n; ++k) {
      const int r = record_of(k);
      const int grp = r >= 0 ? group_of(r) : -1;
      if (grp < 0) continue;
      sum[static_cast<std::size_t>(grp)] += flow[k];
      // Weighted by flow: flows -2 and -1 with concentrations 10 and 4 give -24 / -3 = 8 for the
      // group.
      mass[static_cast<std::size_t>(grp)] += x.concentration[k] * flow[k];
    }
    for (std::size_t q = 0; q < groups; ++q) c[q] = std::fabs(sum[q]) > 0 ? std::fabs(mass[q] / sum[q]) : real(0);
    for (std::size_t k = 0; k < n; ++k) {
      // Only cells with inflow from the 1D side take a new concentration; the others push what
      // they already hold. This loop overwrites the values that the sums above read, so the group
      // means must be finished first.
      if (!(flow[k] > 0)) continue;
      const int r = record_of(k);
      const int grp = r >= 0 ? group_of(r) : -1;
      const int u = grp >= 0 ? x.upstream[static_cast<std::size_t>(grp)] : -1;
      // Reached for a cell without a valid group as well as for a group with no known upstream
      // group.
      if (u < 1 || static_cast<std::size_t>(u) > groups) {
        const int i = r >= 0 ? x.i[static_cast<std::size_t>(r)] : 0, j = r >= 0 ? x.j[static_cast<std::size_t>(r)] : 0;
        core::post_message(1, "ERROR 4007 - Unable to deterime AD concentrations for U/S node at SX cell",
                           "Search message or log files for WARNING 4015", {}, centre(g.centre_x, i, j),
                           centre(g.centre_y, i, j));
        gis::gisExits();
      }
      x.concentration[k] = core::at1(c, u);
    }
  }
  if (solver_exchange().push_sx_sources != nullptr) solver_exchange().push_sx_sources(flow.data(), x.concentration.data());
}

void velix_push_hx_levels(const LinkGrid& g, real wet_dry_depth, const HxLinks& x) {
  const std::size_t n = x.i.size();
  std::vector<real> level(std::max<std::size_t>(n, 1), real(0));
  for (std::size_t k = 0; k < n; ++k) {
    const real w = x.w[k];
    // Weighted between the nodes: levels 2 and 3 with w = 0.25 give 2.25. The floor is ground plus
    // wet/dry depth less 0.0001, so ground at 10 and a depth of 0.002 give 10.0019.
    level[k] = std::max(x.z1[k] * (real(1) - w) + x.z2[k] * w,
                        wet_dry_depth - real(0.0001) - bed_depth(g, x.i[k], x.j[k]));
  }
  if (solver_exchange().push_hx_levels != nullptr) solver_exchange().push_hx_levels(level.data());
}

void velix_pull_hx_sources(HxLinks& x) {
  std::vector<real> inflow(std::max<std::size_t>(x.i.size(), 1), real(0));
  if (solver_exchange().pull_hx_sources != nullptr) solver_exchange().pull_hx_sources(inflow.data());
  // The padding element is dropped, leaving one source per HX cell, zero if nothing was pulled.
  x.source.assign(inflow.begin(), inflow.begin() + static_cast<std::ptrdiff_t>(x.i.size()));
}

void velix_pull_hx_exchange_inflows(HxLinks& x) {
  // A library without this entry falls back to the plain source pull.
  if (solver_exchange().pull_hx_exchange_inflows == nullptr) return velix_pull_hx_sources(x);
  std::vector<real> inflow(std::max<std::size_t>(x.i.size(), 1), real(0));
  solver_exchange().pull_hx_exchange_inflows(inflow.data());
  x.source.assign(inflow.begin(), inflow.begin() + static_cast<std::ptrdiff_t>(x.i.size()));
}

void velix_push_varz_levels(VarZTriggers& v, const std::function<real(int, int)>& value_of) {
  v.value.resize(v.kind.size(), real(0));
  // Other kinds keep their stored value, which is still sent so that positions match the triggers.
  for (std::size_t s = 0; s < v.kind.size(); ++s)
    if ((v.kind[s] == -11 || v.kind[s] == -12) && value_of) v.value[s] = value_of(v.kind[s], v.item[s]);
  // The copy takes the padding, so v.value stays as long as v.kind.
  std::vector<real> values(v.value);
  if (values.empty()) values.push_back(0);
  if (solver_exchange().push_varz_levels != nullptr) solver_exchange().push_varz_levels(values.data());
}

}  // namespace kivran::grid_solver_coupling
