// The table of 1D structures at a small node: a structure whose upstream node holds only the
// 1 m2 minimum storage above the structure's top, stepped at 10 s (the network and the 2D
// domain alike), on every scheme that takes a 1D network, both precisions. The structure's
// flow answers its head at once, and at that step the node's level moves by metres for a
// flow error of a fraction of a cubic metre: dt dQ/dH / A is 4.6 for the pipe below and
// 7 for the bridge, past the 4 at which a flow taken at the levels of the pass swings about
// its steady value (the pipe's swung 0.575 to 0.628 m3/s with the velocity limiter clipping
// it, the bridge's settled on a cycle whose reported flow, 4.989 m3/s, was not the 5.000 the
// step moved). Each case must hold its inflow on every record of its last hour at its
// formula's level or velocity, from a dry start (the inflow ramped in over half an hour) and
// from a wet one (the node starting at about its steady level, the inflow ramped in over 3
// minutes).
//
// By hand (g = 9.81):
// - a 0.6 m pipe (20 m, n 0.013, level at 10.0 m, no entry or exit loss of its own, its form
//   loss Kf 1.0) running full to a free outlet (E) at 0.6 m3/s: V = Q / (0.785 D2) = 2.1231
//   m/s and H1 = 10.6 + V2 ((1 + Kf) / 2g + L n2 / (D/4)^1.333) = 11.2501 m;
// - a B bridge in a 4 m rectangle (bed 10.0, its form loss 0.5 and no loss table) at
//   5 m3/s to a tail of 10.5 m: V = sqrt(2 g dH / Kf) at the run's heads.

#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "structure_table.h"

namespace kivran::testing::structure_table {
namespace {

constexpr double kStep = 10.0;

// Every record from the second hour on: the structure's flow, and the figure by hand, each
// within its printed digit.
void every_record(const StructureRun& r, const std::string& channel, const std::function<double(std::size_t)>& run,
                  double by_hand, double tolerance, const char* what, std::vector<Expect>& e) {
  std::size_t sampled = 0;
  for (std::size_t k = 0; k < r.q.rows.size(); ++k) {
    if (r.q.value("Time (h)", k) < 1.0 - 1e-6) continue;
    ++sampled;
    const std::string at = " at " + r.q.cell("Time (h)", k) + " h";
    e.push_back({"the flow" + at, r.model_inflow, r.q.value("Q " + channel, k), 0.0005});
    e.push_back({what + at, by_hand, run(k), tolerance});
  }
  e.push_back({"records sampled in the last hour", 1, sampled >= 60 ? 1.0 : 0.0, 0});
}

Model small_node(const Channel& structure, double q, double tail, double wet_level) {
  Model m = one_structure(structure, q, tail, 9.5);
  m.nodes[0].area = 0;  // N1: the minimum storage only
  m.timestep = kStep;
  m.end_hours = 2.0;
  if (wet_level <= 0) m.ramp_hours = 0.5;
  if (wet_level > 0) {
    std::ostringstream p;
    p << "Point " << m.nodes[0].x << " " << m.nodes[0].y;
    m.iwl.push_back({p.str(), {wet_level}});
  }
  return m;
}

Case pipe_case(const std::string& name, double wet_level) {
  Channel p = channel_of("CUL", "C", 20, 0.013, 10.0, 10.0);
  p.width = 0.6;
  p.form_loss = 1.0;
  Case c{name, small_node(p, 0.6, 10.0, wet_level), {"CUL"}, {{"CUL", "E"}}, {}, nullptr};
  c.by_hand = [](const StructureRun& r) {
    const double V = 0.6 / (0.785 * 0.36);
    const double level = 10.6 + V * V * (2.0 / (2 * g) + 20 * 0.013 * 0.013 / std::pow(0.15, 1.333));
    std::vector<Expect> e;
    every_record(r, "CUL", [&r](std::size_t k) { return r.h.value("H N1", k); }, level, 0.0002,
                 "the upstream level", e);
    return e;
  };
  return c;
}

Case bridge_case(const std::string& name, double wet_level) {
  Channel b = channel_of("BR", "B", 10, 0.03, 10.0, 10.0);
  b.form_loss = 0.5;
  Case c{name, small_node(b, 5.0, 10.5, wet_level), {"BR"}, {{"BR", ""}}, {{"B LC BR", "0.50"}}, nullptr};
  link_section(c.model, "xs_bridge.csv", "X,Z\n0,12\n0,10\n4,10\n4,12\n");
  c.by_hand = [](const StructureRun& r) {
    // Below 11.8 m the default loss table holds the form loss.
    const Formula v = [](double h1, double h2) { return std::sqrt(2 * g / 0.5 * (h1 - h2)); };
    std::vector<Expect> e = at_heads(r, "BR", v, true);
    every_record(r, "BR", [&r](std::size_t k) { return r.q.value("Q BR", k); }, 5.0, 0.0005, "the flow again", e);
    return e;
  };
  return c;
}

const std::vector<Case>& cases() {
  static const std::vector<Case> v = [] {
    std::vector<Case> v;
    v.push_back(pipe_case("PipeFormLossDryStart", 0));
    v.push_back(pipe_case("PipeFormLossWetStart", 11.25));
    {
      // The same pipe under the culvert routine of method F and its channel pass, whose free
      // outlet loses the exit loss (1 - its exit coefficient) where the routine of method E
      // loses the velocity head: with an exit loss of 1.0, the same level.
      Case c = pipe_case("PipeFormLossMethodF", 0);
      c.model.jcf.push_back("Culvert Flow == Method F");
      c.model.channels[0].exit_loss = 1.0;
      v.push_back(c);
    }
    v.push_back(bridge_case("BridgeDryStart", 0));
    v.push_back(bridge_case("BridgeWetStart", 10.64));
    return v;
  }();
  return v;
}

KIVRAN_STRUCTURE_TABLE(SmallNodeTable, HoldsItsInflowAtItsFormula, cases);

}  // namespace
}  // namespace kivran::testing::structure_table
