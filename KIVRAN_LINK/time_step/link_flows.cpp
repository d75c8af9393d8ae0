/*
 * Exchanges flows and levels between 1D nodes and the 2D cells linked to them, through the HX and
 * SX lists of a domain. sum_2d_link_flows turns three flags into one of six steps: four serve a
 * single node, two sweep a domain's lists around its solve. The node steps store a node's level or
 * flow in the link entries, before_solve turns these into cell levels and sources, and after_solve
 * stores the resulting inflows, levels and weights for the node steps to read back. The entries
 * are the shared state, so a node step sees what the last sweep left there. External calls
 * translate node numbers through a map and can also write check tables.
 */
#include "time_step/link_flows.h"
#include "time_step/link_check_rows.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>

#include "commands/control_settings.h"
#include "control_passes/build_identity.h"
#include "control_passes/run_logs.h"
#include "core/console.h"
#include "core/numbers.h"
#include "core/run_state.h"
#include "core/text.h"
#include "core/units.h"
#include "geometry_control/domain_2d.h"
#include "kivran/module_reset.h"
#include "time_step/face_flow.h"
#include "core/uniform_faces.h"

namespace kivran::time_step {

namespace {

enum class Mode { kA, kB, kC, kD, kE, kF };

// With flag1 off the step sweeps a domain: flag2 picks before (kE) or after (kF) the solve and
// flag3 is ignored. With flag1 on it serves one node: flag2 on reads from the 2D side, off writes
// to it, and flag3 picks flow (kA, kC) over level (kB, kD).
Mode mode_of(bool flag1, bool flag2, bool flag3) {
  if (!flag1) return flag2 ? Mode::kE : Mode::kF;
  if (flag2) return flag3 ? Mode::kA : Mode::kB;
  return flag3 ? Mode::kC : Mode::kD;
}

// Strict, so a level of exactly -99998 is already invalid.
bool valid_level(real level) { return level > real(-99998); }

// The node number a stored reference stands for in this call's numbering.
std::int32_t map_link_node(const LinkNodeCall& call, const ExternalNodeMap& map, std::int32_t reference) {
  // An internal call uses the reference as it stands. For an external one the offset is taken off
  // first: with offset 100 and a table of 5, reference 103 reads the third entry, while 106 falls
  // outside and gives 0.
  if (!call.external) return reference;
  const std::int32_t d = reference - map.offset;
  if (d < 1 || static_cast<std::size_t>(d) > map.table.size()) return 0;
  return core::at1(map.table, d);
}

// The screen and the simulation log.
void report(const LinkSettings& s, const std::string& text) {
  core::console_line(text);
  if (s.log_unit > 0) core::write_unit_line(s.log_unit, text);
}

// One cell of a check table's current line; the line is ended by the next call of the
// table's first node.
void check_row(LinkCheckTable& t, const LinkNodeCall& call, double value, const LinkSettings& s) {
  if (t.unit <= 0) return;
  // The first node ever written to a table marks where its lines begin: when that node comes round
  // again a new line starts with the time. Nodes therefore have to be called in the same order
  // each round, or the columns no longer match their headings.
  if (t.has_first && call.node == t.first_node && call.external == t.first_external) {
    core::write_unit_line(t.unit, "");
    core::write_unit_text(t.unit, core::edit_f(s.time, 15, 6));
    t.header_pending = false;
  } else if (!t.has_first) {
    t.has_first = true;
    t.first_node = call.node;
    t.first_external = call.external;
    t.header_pending = true;
    core::write_unit_text(t.unit, "\"Time\"");
  }
  // During the first round the ids are written as headings and the values are dropped; the first
  // row of numbers comes with the second round.
  if (t.header_pending) {
    const std::string id =
        call.id.size() >= 12 ? std::string(call.id.substr(0, 12)) : core::pad_left(call.id, 12);
    core::write_unit_text(t.unit, ",\"" + id + "\"");
  } else {
    core::write_unit_text(t.unit, ",");
    core::write_unit_text(t.unit, core::edit_f(value, 14, 4));
  }
}

void maybe_check_row(LinkCheckTableId table, bool matched, const LinkNodeCall& call, double value,
                     const LinkSettings& s) {
  if (s.check_files && call.external && matched)
    check_row(link_run().check[static_cast<std::size_t>(table)], call, value, s);
}

// ---- the 1D side ---------------------------------------------------------------------------

// Calls f(entry) for each entry of `list` named in `a` or `b` (each ascending; a row in both
// once, in ascending order), or for every entry when there are no rows. Rows outside the
// list are passed over.
template <class T, class F>
void each_row(std::vector<T>& list, const LinkRows* rows, std::span<const std::int32_t> a,
              std::span<const std::int32_t> b, F&& f) {
  // Without rows the second-pass work is left to the callback, which tests the node itself. Rows
  // only shorten the walk, so they must name each entry of the node or its share is lost.
  if (rows == nullptr) {
    for (T& e : list) f(e);
    return;
  }
  auto visit = [&](std::int32_t r) {
    if (r >= 1 && static_cast<std::size_t>(r) <= list.size()) f(core::at1(list, r));
  };
  std::size_t i = 0, j = 0;
  // A merge of two ascending lists: {2, 5} and {5, 7} visit 2, 5, 7. Visiting 5 twice would double
  // a flow, since the callback of flows_to_node already handles both ends of an entry in one
  // visit.
  while (i < a.size() || j < b.size()) {
    if (j == b.size() || (i < a.size() && a[i] < b[j])) {
      visit(a[i++]);
    } else if (i == a.size() || b[j] < a[i]) {
      visit(b[j++]);
    } else {
      visit(a[i++]);
      ++j;
    }
  }
}
template <class F>
void each_sx(DomainLinks& links, const LinkRows* rows, F&& f) {
  each_row(links.sx, rows, rows ? rows->sx : std::span<const std::int32_t>{}, {}, f);
}
// The HX entries of the two line ends, or of the receiving node.
template <class F>
void each_hx_end(DomainLinks& links, const LinkRows* rows, F&& f) {
  each_row(links.hx, rows, rows ? rows->hx[0] : std::span<const std::int32_t>{},
           rows ? rows->hx[1] : std::span<const std::int32_t>{}, f);
}
template <class F>
void each_hx_receiving(DomainLinks& links, const LinkRows* rows, F&& f) {
  each_row(links.hx, rows, rows ? rows->hx[2] : std::span<const std::int32_t>{}, {}, f);
}

// Adds to `sum` without clearing it, so the caller sets the starting value. `check` above 0 asks
// for a message when neither a link nor a transfer names the node.
void flows_to_node(const LinkNodeCall& call, double check, double& sum, DomainLinks& links,
                   const ExternalNodeMap& map, bool& found, const LinkSettings& s, const LinkRows* rows) {
  found = false;
  // An external call does not split flows between line ends; it takes the whole flow at the
  // receiving node. An internal call splits with distribute_hx, or with distribute_2d2d for nodes
  // numbered above the network's own.
  const bool share =
      !call.external && (s.distribute_hx || (call.node > s.network_nodes && s.distribute_2d2d));
  if (share) {
    each_hx_end(links, rows, [&](const HxLink& l) {
      // An inflow of 8 with weight_b 0.25 gives 6 to node_a and 2 to node_b. The two tests are
      // independent, so a link with the same node at both ends gives it the full 8.
      const double a = hx_inflow(l), w = l.weight_b;
      if (map_link_node(call, map, l.node_a) == call.node) {
        sum += (1 - w) * a;
        found = true;
      }
      if (map_link_node(call, map, l.node_b) == call.node) {
        sum += w * a;
        found = true;
      }
    });
  } else {
    each_hx_receiving(links, rows, [&](const HxLink& l) {
      if (map_link_node(call, map, l.receiving) == call.node) {
        sum += hx_inflow(l);
        found = true;
      }
    });
  }
  // Transfers are walked in full whatever the rows say, and a match here also counts as found.
  for (const TransferEntry& t : links.transfers) {
    if (t.second == -1 && map_link_node(call, map, t.first) == call.node) {
      sum += t.flow;
      found = true;
    }
  }
  if (check > 0 && !found)
    report(s, "JOLDA Node " + std::string(core::trim(call.id)) + " does not exist at HX BC");
  maybe_check_row(kQToX1d, found, call, sum, s);
}

// `count` grows by one for each matching SX entry, inactive and dry ones included, while the level
// is formed from active entries with a valid level. When nothing matches, `level` keeps the
// caller's value.
void level_for_node(const LinkNodeCall& call, double& count, double& level, DomainLinks& links,
                    const ExternalNodeMap& map, bool& found, const LinkSettings& s, const LinkRows* rows) {
  found = false;
  const bool hosted = s.drainage_host;
  auto marked = [&](int i, int j) {
    if (i < 1 || j < 1 || i > links.nx || j > links.ny) return false;
    // Marks are set to -1, whose lowest bit is 1, so this test sees them.
    return (links.marks[core::index0(i) + core::index0(j) * static_cast<std::size_t>(links.nx)] & 1) != 0;
  };
  auto mark = [&](int i, int j) {
    if (i >= 1 && j >= 1 && i <= links.nx && j <= links.ny)
      links.marks[core::index0(i) + core::index0(j) * static_cast<std::size_t>(links.nx)] = -1;
  };
  if (hosted) {
    // The marks belong to one node's call and are rebuilt for each. They must be complete before
    // the averaging pass below, because add_dry_node_sums is handed `marked` and may ask about
    // cells later in the list.
    links.marks.assign(
        static_cast<std::size_t>(std::max(links.nx, 0)) * static_cast<std::size_t>(std::max(links.ny, 0)), 0);
    links.dry_sums = {0, 0, 0};
  }
  each_sx(links, rows, [&](const SxLink& l) {
    if (map_link_node(call, map, std::abs(l.node)) != call.node) return;
    found = true;
    count += 1;
    if (hosted) mark(l.i, l.j);
  });
  if (!found) return;

  level = 0;
  auto counted = [&](const SxLink& l) {
    return l.active && map_link_node(call, map, std::abs(l.node)) == call.node;
  };
  // The node goes in without abs here: in an internal call a negative number survives the mapping,
  // so the first active entry of that kind ends the pass with kInvalidLinkNode.
  auto invalid_node = [&](const SxLink& l) { return map_link_node(call, map, l.node) < 0; };
  double total = 0, lowest = 99999;
  // With the cutoff the level is a weighted mean, so the weights are totalled in a pass of their
  // own. Levels 10.0 and 10.4 with weights 1 and 3 give 10.0 * 1/4 + 10.4 * 3/4 = 10.3.
  if (s.head_cutoff) {
    bool stop = false;
    each_sx(links, rows, [&](const SxLink& l) {
      if (stop || !counted(l)) return;
      if (invalid_node(l)) {
        stop = true;
        return;
      }
      if (!valid_level(l.level)) return;
      total += l.head_weight;
      lowest = std::min(lowest, static_cast<double>(l.level));
    });
  }
  double sum = 0;
  int n = 0;
  bool ended = false;
  each_sx(links, rows, [&](const SxLink& l) {
    if (ended || !counted(l)) return;
    if (invalid_node(l)) {
      level = kInvalidLinkNode;
      ended = true;
      return;
    }
    if (!valid_level(l.level)) return;
    if (s.head_cutoff) {
      if (total > 0.0001) sum += static_cast<double>(l.level) * l.head_weight / total;
    } else {
      sum += l.level;
      ++n;
    }
    if (hosted) add_dry_node_sums(l.w, l.i, l.j, marked, links.dry_sums);
  });
  if (!ended) {
    // When the head weights add up to almost nothing, as when each cell is no deeper than the
    // cutoff, the lowest valid level stands in for the mean. The start value 99999 still in
    // `lowest` means there was no valid level, which gives kNoLinkLevel.
    if (s.head_cutoff)
      level = total > 0.0001 ? sum : (lowest < 99998 ? lowest : static_cast<double>(kNoLinkLevel));
    else
      level = n > 0 ? sum / n : static_cast<double>(kNoLinkLevel);
  }
  maybe_check_row(kHFromX1d2d, found, call, level, s);
}

// Splits the node's flow q over its SX cells by flow weight. The weights come from the last
// after_solve, and the shares overwrite those of the previous call rather than adding to them.
void flow_from_node(const LinkNodeCall& call, double q, double check, DomainLinks& links,
                    const ExternalNodeMap& map, bool& found, const LinkSettings& s, const LinkRows* rows) {
  found = false;
  const bool hosted = s.drainage_host;
  auto of_node = [&](const SxLink& l) { return map_link_node(call, map, std::abs(l.node)) == call.node; };
  double total = 0;
  each_sx(links, rows, [&](const SxLink& l) {
    if (!of_node(l)) return;
    found = true;
    // A hosted entry with a negative node counts as 1 whatever its depth, matching the unweighted
    // q / total it receives below in an external call.
    total += hosted && l.node < 0 ? 1.0 : static_cast<double>(l.flow_weight);
  });
  if (check > 0 && !found)
    report(s, "ERROR 2133 - Node " + std::string(core::trim(call.id)) + " does not exist at SX BC");
  if (!found) return;
  if (total < 0.0001) {
    // Every cell is dry: the flow goes to the lowest cells first.
    real lowest = real(9.0e29);
    // The lowest bed must be known before any weight is set. With a wet/dry depth of 0.05 and beds
    // at 1.00, 1.02 and 1.10 the weights become 0.05, 0.03 and 0, so a flow of 8 splits into 5, 3
    // and 0. The new weights stay in the entries until after_solve sets them again.
    each_sx(links, rows, [&](const SxLink& l) {
      if (of_node(l)) lowest = std::min(lowest, l.bed);
    });
    total = 0;
    each_sx(links, rows, [&](SxLink& l) {
      if (!of_node(l)) return;
      l.flow_weight = std::max(real(0), lowest + s.wet_dry_depth - l.bed);
      total += l.flow_weight;
    });
    // Without a wet/dry depth to spread by, the lowest cells share the flow equally rather
    // than dividing by nothing.
    if (total <= 0) {
      // At least the cell that set `lowest` passes the test, so the total is 1 or more before the
      // division.
      each_sx(links, rows, [&](SxLink& l) {
        if (!of_node(l)) return;
        l.flow_weight = l.bed <= lowest ? real(1) : real(0);
        total += l.flow_weight;
      });
    }
  }
  each_sx(links, rows, [&](SxLink& l) {
    // Internal and external shares have separate slots, so a cell linked to both networks keeps
    // both; before_solve passes them on as separate sources.
    if (!of_node(l)) return;
    if (call.external)
      l.w[1] = static_cast<real>(hosted && l.node < 0 ? q / total : l.flow_weight * q / total);
    else
      l.w[0] = static_cast<real>(l.flow_weight * q / total);
  });
  maybe_check_row(kQFromX1d, found, call, q, s);
}

// Stores the node's level at the line ends that name it; no cell changes until before_solve
// interpolates between the ends. The flags record whether the level is strictly above `threshold`.
void level_to_cells(const LinkNodeCall& call, double level, double threshold, DomainLinks& links,
                    const ExternalNodeMap& map, const LinkSettings& s, const LinkRows* rows) {
  bool matched = false;
  each_hx_end(links, rows, [&](HxLink& l) {
    if (map_link_node(call, map, l.node_a) == call.node) {
      l.level_a = static_cast<real>(level);
      l.above_a = level > threshold;
      matched = true;
    }
    if (map_link_node(call, map, l.node_b) == call.node) {
      l.level_b = static_cast<real>(level);
      l.above_b = level > threshold;
      matched = true;
    }
  });
  maybe_check_row(kHToX1d2d, matched, call, level, s);
}

// ---- the 2D side ---------------------------------------------------------------------------

struct Grid {
  // Held by reference, so the fields must outlive the Grid.
  const LinkFields& f;
  bool inside(int i, int j) const { return i >= 1 && j >= 1 && i <= f.nx && j <= f.ny; }
  std::size_t at(int i, int j) const {
    return core::index0(i) + core::index0(j) * static_cast<std::size_t>(f.nx);
  }
  template <class F>
  bool flag(std::span<const F> v, int i, int j) const {
    // An index off the grid or past the end of a short array reads as unset, and get likewise
    // returns 0. Callers can therefore look at i - 1 or j + 1 of an edge cell without a test of
    // their own.
    return inside(i, j) && at(i, j) < v.size() && (v[at(i, j)] & 1) != 0;
  }
  real get(std::span<const real> v, int i, int j) const {
    return inside(i, j) && at(i, j) < v.size() ? v[at(i, j)] : real(0);
  }
  // A face's lid or width factor: a domain without constrictions keeps neither grid.
  real face(std::span<const real> v, int i, int j, real uniform) const {
    return inside(i, j) ? core::face_value(v, at(i, j), uniform) : real(0);
  }
};

// The flow through the U face (i, j) (u_face) or the V face (i, j), positive towards +j or +i.
real face_flow(const Grid& g, const LinkSettings& s, bool u_face, int i, int j) {
  // The cell on the far side of the face: (i, j+1) for a U face, (i+1, j) for a V face. Velocity
  // times depth times width gives the flow: 0.5 through a depth of 0.8 and a width of 10 is 4.
  const int qi = u_face ? i : i + 1, qj = u_face ? j + 1 : j;
  const LinkFields& f = g.f;
  const FaceDepthRule rule{s.free_overfall, s.kappa, s.constrictions};
  const real depth =
      face_flow_depth(g.get(f.h, i, j), g.get(f.h, qi, qj), g.get(u_face ? f.du : f.dv, i, j), rule,
                      g.face(u_face ? f.dmu : f.dmv, i, j, core::kNoLid),
                      g.face(u_face ? f.wfu : f.wfv, i, j, core::kFullWidth));
  const real width = u_face ? s.dy : s.dx;
  return g.get(u_face ? f.u : f.v, i, j) * depth * width;
}

// The mean of the values of the counted faces; 0 over none.
real mean_of(real a, bool count_a, real b, bool count_b) {
  // Faces left out do not dilute the mean: 0.6 counted beside 0.2 not counted gives 0.6, not 0.4
  // or 0.3.
  const int n = (count_a ? 1 : 0) + (count_b ? 1 : 0);
  return n == 0 ? real(0) : ((count_a ? a : real(0)) + (count_b ? b : real(0))) / static_cast<real>(n);
}

// Run after the node steps have stored levels and flows in the entries: turns them into the levels
// of the HX cells and the sources of the SX cells that the solve then uses.
void before_solve(DomainLinks& links, const LinkFields& f, const LinkSettings& s) {
  const Grid g{f};
  // Each HX cell's squared speed, upwinded, from the faces towards wet neighbours.
  if (s.head != JoldaHead::kOff) {
    for (HxLink& l : links.hx) {
      const int i = l.i, j = l.j;
      const real u = mean_of(g.get(f.u, i, j - 1) * g.get(f.upu, i, j - 1), g.flag(f.cwet, i, j - 1),
                             g.get(f.u, i, j) * g.get(f.upu, i, j), g.flag(f.cwet, i, j + 1));
      const real v = mean_of(g.get(f.v, i - 1, j) * g.get(f.upv, i - 1, j), g.flag(f.cwet, i - 1, j),
                             g.get(f.v, i, j) * g.get(f.upv, i, j), g.flag(f.cwet, i + 1, j));
      // `value` has two meanings in turn: the squared speed from here to the end of this sweep,
      // then the net inflow that after_solve puts in its place.
      l.value = u * u + v * v;
    }
  }
  // Averaged over each group, from its first link on; the sign of a type marks the links
  // already given their group's mean.
  if (s.head == JoldaHead::kAverage) {
    const std::size_t n = links.hx.size();
    for (std::size_t k = 0; k < n; ++k) {
      // A group is started by its first link of type 1. The sign change below turns that type into
      // -1, so the later links of the group do not start it again.
      if (links.hx[k].type != 1) continue;
      const std::int32_t group = links.hx[k].group;
      real sum = 0;
      int count = 0;
      for (std::size_t m = k; m < n; ++m) {
        const HxLink& l = links.hx[m];
        // Links on inactive cells are left out of the mean but still receive it: values 0.4 and
        // 0.2 beside an inactive third link give 0.3 to all three.
        if (l.group == group && g.flag(f.cact, l.i, l.j)) {
          sum += l.value;
          ++count;
        }
      }
      const real mean = count > 0 ? sum / static_cast<real>(count) : real(0);
      for (std::size_t m = k; m < n; ++m) {
        HxLink& l = links.hx[m];
        if (l.group != group) continue;
        l.value = mean;
        l.type = -l.type;
      }
    }
    // Restores the types for the level step below and for the next sweep; types must be
    // non-negative on entry, since this drops any sign.
    for (HxLink& l : links.hx) l.type = std::abs(l.type);
  }
  // The HX cells' levels.
  const real two_g = 2 * s.g;
  for (HxLink& l : links.hx) {
    const int i = l.i, j = l.j;
    if (!g.inside(i, j) || g.at(i, j) >= f.h.size()) continue;
    real la = l.level_a, lb = l.level_b;
    const real w = l.weight_b;
    // A type 3 link interpolates only while both ends are above its threshold. Otherwise one end's
    // level holds for the whole cell, chosen by prefer_b.
    if (l.type == 3 && !(la > l.threshold && lb > l.threshold)) la = lb = l.prefer_b ? lb : la;
    real level = 0;
    if (l.kind == 2 && s.approach_2d2d == 4) {
      auto one_sided = [&](std::span<const std::int8_t> open, std::span<const real> vel,
                           std::span<const real> up, int pi, int pj) {
        // A speed is taken only when exactly one of the cell's two faces on this axis is open;
        // with both or neither it is 0. With one_sided_2d2d on, min and max keep just the flow
        // leaving the link cell: negative through its low face, positive through its high face.
        const bool low = g.flag(open, pi, pj), high = g.flag(open, i, j);
        if (low && !high) {
          const real x = g.get(vel, pi, pj) * g.get(up, pi, pj);
          return s.one_sided_2d2d ? std::min(x, real(0)) : x;
        }
        if (high && !low) {
          const real x = g.get(vel, i, j) * g.get(up, i, j);
          return s.one_sided_2d2d ? std::max(x, real(0)) : x;
        }
        return real(0);
      };
      const real u = one_sided(f.uwet, f.u, f.upu, i, j - 1);
      const real v = one_sided(f.vwet, f.v, f.upv, i - 1, j);
      // The new level, less its velocity head, is blended with the cell's value in h_other:
      // relaxation 0.6 with 2.0 new and 1.5 there gives 1.2 + 0.6 = 1.8.
      level = s.relaxation * ((1 - w) * la + w * lb - s.head_factor_2d2d * (u * u + v * v) / two_g) +
              (1 - s.relaxation) * g.get(f.h_other, i, j);
    } else {
      level = (1 - w) * la + w * lb;
      // Lowers the interpolated level by the velocity head: with g = 9.81 a squared speed of 1.962
      // takes off 0.1. Types 0 and 3 keep the node's level.
      if (s.head != JoldaHead::kOff && l.type != 0 && l.type != 3) level -= l.value / two_g;
    }
    // The cell keeps at least the wet/dry depth less 0.0001, even below a dry node.
    f.h[g.at(i, j)] = std::max(level, s.wet_dry_depth - real(0.0001) - g.get(f.dc, i, j));
  }
  // The SX flows as the cells' link sources.
  const std::size_t plane =
      static_cast<std::size_t>(std::max(f.nx, 0)) * static_cast<std::size_t>(std::max(f.ny, 0));
  // Dividing by the cell area turns a flow into a rate of level: 5 into a cell of 10 by 10 is
  // 0.05.
  const real area = s.dx * s.dy;
  for (const SxLink& l : links.sx) {
    if (!g.inside(l.i, l.j) || f.qlnk.size() < 2 * plane) continue;
    const std::size_t c = g.at(l.i, l.j);
    // Internal sources go to the first plane of qlnk, external ones to the second. They are added,
    // so several links on one cell sum up, and the planes must be cleared before a new sweep or
    // the old sources count again.
    f.qlnk[c] += l.w[0] / area;
    f.qlnk[plane + c] += l.w[1] / area;
  }
}

// Run once the solve has finished: refreshes what the node steps read, namely the net inflow of
// the HX cells and the level and weights of the SX cells.
void after_solve(DomainLinks& links, const LinkFields& f, const LinkSettings& s) {
  const Grid g{f};
  // Each HX cell's net inflow from its wet neighbours through open faces: what the solve
  // took through them when it kept its face flows (the same water the 2D cells gave or
  // took, whatever the faces' depths after it), else the face flows after it.
  const bool kept = !f.qfu.empty() && !f.qfv.empty();
  for (HxLink& l : links.hx) {
    const int i = l.i, j = l.j;
    if (kept) {
      // Flows are positive towards the higher index, so the two low faces bring water in and the
      // two high faces take it out: 3 and 0.5 in with 1 and 0 out give 2.5.
      l.value = g.get(f.qfu, i, j - 1) - g.get(f.qfu, i, j) + g.get(f.qfv, i - 1, j) - g.get(f.qfv, i, j);
    } else {
      real q = 0;
      if (g.flag(f.cwet, i, j - 1) && g.flag(f.uwet, i, j - 1)) q += face_flow(g, s, true, i, j - 1);
      if (g.flag(f.cwet, i, j + 1) && g.flag(f.uwet, i, j)) q -= face_flow(g, s, true, i, j);
      if (g.flag(f.cwet, i - 1, j) && g.flag(f.vwet, i - 1, j)) q += face_flow(g, s, false, i - 1, j);
      if (g.flag(f.cwet, i + 1, j) && g.flag(f.vwet, i, j)) q -= face_flow(g, s, false, i, j);
      l.value = q;
    }
    // The two half steps of an implicit step hand over different flows even in a steady
    // state: a network step over both takes their mean.
    if (f.solve_seconds > 0) {
      // Volume and time are summed apart so that half steps of unequal length weigh correctly: 4
      // over 2 s and 6 over 3 s make 26 over 5 s, a mean of 5.2.
      l.step_volume += static_cast<double>(l.value) * f.solve_seconds;
      l.step_span += f.solve_seconds;
    }
  }
  // Each SX cell's level and weights for the 1D side.
  for (SxLink& l : links.sx) {
    const int i = l.i, j = l.j;
    const real h = g.get(f.h, i, j);
    const bool wet = g.flag(f.cwet, i, j);
    if (!wet) {
      // Fails valid_level in level_for_node, so a dry cell has no part in the node's level.
      l.level = kNoLinkLevel;
    } else {
      l.level = h;
      if (l.add_velocity_head) {
        const real u = mean_of(g.get(f.u, i, j - 1), g.flag(f.cwet, i, j - 1), g.get(f.u, i, j),
                               g.flag(f.cwet, i, j + 1));
        const real v = mean_of(g.get(f.v, i - 1, j), g.flag(f.cwet, i - 1, j), g.get(f.v, i, j),
                               g.flag(f.cwet, i + 1, j));
        // The velocity head of the cell's speed, along either axis or both.
        const real speed2 = u * u + v * v;
        // Adds speed squared over 2g: u = 2 and v = 0 with g = 9.81 raise the level by about
        // 0.204. At a speed of 0.00001 or less the plain level stands.
        if (std::sqrt(speed2) > real(0.00001)) l.level = h + speed2 / (2 * s.g);
      }
      if (s.drainage_host && s.classic) {
        l.w[4] = face_flow(g, s, true, i, j - 1);
        l.w[5] = face_flow(g, s, true, i, j);
        l.w[6] = face_flow(g, s, false, i - 1, j);
        l.w[7] = face_flow(g, s, false, i, j);
        auto through = [&](real here, real before, real in_low, real in_high) {
          // Takes the flow on the side where water enters when it runs through the cell in one
          // direction: the low face's towards +, the high face's, with its negative sign, towards
          // -. Where the two faces run against or away from each other the result is 0.
          if (here >= 0 && before > real(0.000001)) return in_low;
          if (here < real(-0.000001) && before <= 0) return in_high;
          return real(0);
        };
        l.w[2] = through(g.get(f.u, i, j), g.get(f.u, i, j - 1), l.w[4], l.w[5]);
        l.w[3] = through(g.get(f.v, i, j), g.get(f.v, i - 1, j), l.w[6], l.w[7]);
      }
    }
    const real depth = h - l.bed;
    // A depth above the cutoff counts in full, not just the excess: with a cutoff of 0.05, depth
    // 0.04 weighs 0 and 0.06 weighs 0.06. Without a head cutoff the wet cells weigh the same.
    l.head_weight = s.head_cutoff ? (depth > s.head_cutoff_depth ? depth : real(0)) : real(1);
    l.flow_weight =
        s.flow_cutoff ? (depth > s.flow_cutoff_depth ? depth : real(0)) : std::max(depth, real(0));
  }
}

}  // namespace

void link_check_row(LinkCheckTableId table, bool matched, const LinkNodeCall& call, double value,
                    const LinkSettings& s) {
  // Shares the tables' first-node state with the node steps above, so its calls must keep the same
  // order from round to round.
  maybe_check_row(table, matched, call, value, s);
}

std::array<std::string, 4> link_check_table_names(const std::string& base) {
  return {base + "_2D_Q_to_x1D.csv", base + "_x1D_H_from_2D.csv", base + "_2D_Q_from_x1D.csv",
          base + "_x1D_H_to_2D.csv"};
}

// Built on first use, as link_run is, so code that runs during static initialisation can call
// either one.
LinkNetworkServices& link_network_services() {
  static LinkNetworkServices s;
  return s;
}

LinkRunState& link_run() {
  static LinkRunState s;
  return s;
}

namespace {
// The run's link lists go; the network's services stay as start-up installed them.
[[maybe_unused]] const bool kResetAdded = add_module_reset([] { link_run().reset(); });
}  // namespace

// Numbers below 1 mean the first domain. Asking for a higher domain than before grows the vector,
// which can move the entries: a reference from an earlier call must not be kept across such a
// call.
DomainLinks& domain_links(int domain) {
  std::vector<DomainLinks>& d = link_run().domains;
  const std::size_t k = static_cast<std::size_t>(std::max(domain, 1));
  if (d.size() < k) d.resize(k);
  return d[k - 1];
}

// Starts a new averaging period; without it the half steps of the last period would stay in the
// sums.
void restart_hx_inflow_means() {
  for (DomainLinks& d : link_run().domains)
    for (HxLink& l : d.hx) l.step_volume = l.step_span = 0;
}

// Takes a snapshot, including the current time, so it has to be built again when the time or the
// controls change. Cell sizes come from the working domain and the wet/dry depth from `domain`, so
// both must mean the same one.
LinkSettings link_settings_from_run(int domain) {
  const commands::ControlSettings& c = commands::control_settings();
  const commands::WettingSettings& wet = c.hydraulics.wetting;
  const geometry_control::Domain2D& dom = geometry_control::domain_2d();
  LinkSettings s;
  s.distribute_hx = c.interface.distribute_hx_flows;
  s.distribute_2d2d = c.iterations.link_2d2d_distribute_flow;
  // With no node counter installed the count is 0, and each positive node number then lies above
  // the network's own.
  s.network_nodes = link_network_services().node_count ? link_network_services().node_count() : 0;
  s.approach_2d2d = c.iterations.link_2d2d_approach;
  // Within 0 to 1 the blended level stays between the new level and the one in h_other.
  s.relaxation = std::clamp(c.iterations.link_2d2d_weighting_factor, real(0), real(1));
  s.head_factor_2d2d = std::fabs(c.iterations.link_2d2d_velocity_head_factor);
  s.one_sided_2d2d = c.iterations.link_2d2d_velocity_head_negative;
  const std::int32_t head = c.interface.jolda_interface_head_code;  // 0 ON, 1 OFF, 2 VARIABLE
  s.head = head == 1 ? JoldaHead::kOff : head == 2 ? JoldaHead::kVariable : JoldaHead::kAverage;
  s.wet_dry_depth = core::at1(wet.cell_wet_dry_depth, static_cast<std::size_t>(std::max(domain, 1)));
  // An automatic cutoff is 1.5 times the wet/dry depth, so 0.002 gives 0.003; the head cutoff
  // below follows the same rule. The wet/dry depth must be set first.
  s.flow_cutoff = wet.sx_flow_distribution_cutoff;
  s.flow_cutoff_depth =
      wet.sx_flow_distribution_auto ? real(1.5) * s.wet_dry_depth : wet.sx_flow_distribution_cutoff_depth;
  s.head_cutoff = wet.sx_head_distribution_cutoff;
  s.head_cutoff_depth =
      wet.sx_head_distribution_auto ? real(1.5) * s.wet_dry_depth : wet.sx_head_distribution_cutoff_depth;
  s.free_overfall = c.end_stage.free_overfall_on;
  s.kappa = c.hydraulics.coefficients.free_overfall_factor;
  s.dx = static_cast<real>(dom.cell_a);
  s.dy = static_cast<real>(dom.cell_b);
  s.g = control_passes::unit_constants().gravity_copy;
  s.drainage_host = link_run().drainage_host;
  s.classic = c.solver_select == 1;
  s.check_files = c.files.write_x1d_check_files;
  s.time = core::run_state().current_time;
  s.log_unit = control_passes::run_logs().log_unit;
  return s;
}

// The two numbers change meaning with the step: kA takes the check value and adds to the sum, kB
// raises the count and sets the level, kC takes the flow and the check value, kD the level and its
// threshold. kD leaves `found` unset, and kE and kF ignore the call, the numbers, the map, `found`
// and the rows.
void sum_2d_link_flows(bool flag1, bool flag2, bool flag3, const LinkNodeCall& call, double& in_value,
                       double& in_out, DomainLinks& links, const ExternalNodeMap& map, const LinkFields& f,
                       bool& found, const LinkSettings& s, const LinkRows* rows) {
  switch (mode_of(flag1, flag2, flag3)) {
    case Mode::kA:
      flows_to_node(call, in_value, in_out, links, map, found, s, rows);
      break;
    case Mode::kB:
      level_for_node(call, in_value, in_out, links, map, found, s, rows);
      break;
    case Mode::kC:
      flow_from_node(call, in_value, in_out, links, map, found, s, rows);
      break;
    case Mode::kD:
      level_to_cells(call, in_value, in_out, links, map, s, rows);
      break;
    case Mode::kE:
      before_solve(links, f, s);
      break;
    case Mode::kF:
      after_solve(links, f, s);
      break;
  }
}

}  // namespace kivran::time_step
