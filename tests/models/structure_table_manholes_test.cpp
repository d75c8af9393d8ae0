// The table of 1D structures, manholes: a run of two 0.6 m pipes (20 m each, n 0.013, level
// inverts at 10.0 m, no entry or exit losses of their own) from an inflow node through a node
// MH to a tail held at 11.0 m, so that both run full; MH is a digitised manhole of each loss
// method, or the manhole the junction makes by default (Engelund, type C). Every scheme
// that takes a 1D network, both precisions.
//
// By hand, with V = Q / (0.785 D2) in both pipes (g = 9.81) and each pipe's friction
// L n2 / (D/4)^1.333 V2:
// - no manhole losses (NO): H_MH = H_tail + friction, H1 = H_MH + friction;
// - fixed (FX, K_Fixed 1.0): the outlet pipe's entry takes min(K_Fixed, 0.5) = 0.5 and the rest
//   (0.5) as additional loss, the inlet pipe leaves into the manhole without an exit loss, so
//   H1 = H_MH + friction + 1.0 V2 / 2g;
// - Engelund (EN, straight through, no drop): no bend or drop loss; the outlet pipe's entry
//   takes (1 - min(Qm / (|V| Wm dm), 1)) Km, the inlet pipe's exit 1 - (1 - a2) with
//   a = 1 - min(Qm / (Wm dm) / |V|, 1), Km the manhole's exit coefficient (0.25 for a C manhole
//   when blank), Wm its flow width (the largest pipe 0.6 plus twice the 0.3 m side clearance),
//   dm its depth over its node's bed and Qm its through flow. The loss file shows both pipes'
//   coefficients.
//   With the outlet pipe at a bend of t degrees to the inlet, the outlet pipe's additional loss
//   takes min((t / 90)^2, 4) of the inflow's share (1 here), capped by the bend/drop
//   maximum (4.0 by default).
// - Melbourne Water: the run stops with its message.

#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "structure_table.h"

namespace kivran::testing::structure_table {
namespace {

constexpr double kD = 0.6, kArea = 0.785 * kD * kD, kBed = 9.9;

Channel pipe(const std::string& id, double x1, double x2) { return level_pipe(id, 20, 0.013, 10.0, kD, x1, 100, x2, 100); }

// Two pipes through node MH; `approach` empty for the junction's default manhole.
Model pipes(double q, const std::string& approach, double k_fixed) {
  Model m;
  m.channels = {pipe("P1", 100, 120), pipe("P2", 120, 140)};
  m.nodes = {{"N1", 100, 100, kBed, 10}, {"N3", 140, 100, kBed, 10}};
  if (approach.empty())
    m.nodes.push_back({"MH", 120, 100, kBed, 10});
  else
    m.manholes.push_back({"Point 120 100", {"MH", "C", approach, "", kBed, 0.0, 0.0, 10.0, k_fixed, 0.0, 0.0, "", 0.0, 0.0, 0.0}});
  m.bcs = inflow_and_tail(100, 100, 140, 100);
  m.inflow = q;
  m.tail = 11.0;
  return m;
}

// The two pipes with the outlet pipe turned through 90 degrees, north from MH, to the tail.
Model bend(double q) {
  Model m = pipes(q, "", 0);
  m.channels[1].x2 = 120;
  m.channels[1].y2 = 120;
  m.nodes[1] = {"N3", 120, 120, kBed, 10};
  m.bcs = inflow_and_tail(100, 100, 120, 120);
  return m;
}

double friction(double q) {
  const double V = q / kArea;
  return 20 * 0.013 * 0.013 / std::pow(kD / 4, 1.333) * V * V;
}
double velocity_head(double q) { return (q / kArea) * (q / kArea) / (2 * g); }

// Levels by hand within 0.0002 m (twice the printed digit of the levels they start from):
// the outlet pipe's entry loss k_entry stands between the manhole and the tail, the inlet
// pipe's exit loss k_exit between the inflow node and the manhole. The flow within its
// printed digit.
std::vector<Expect> levels(const StructureRun& r, double q, double k_entry, double k_exit) {
  const double mh = r.level("MH");
  return {{"the manhole's level", r.level("N3") + friction(q) + k_entry * velocity_head(q), mh, 0.0002},
          {"the upstream level", mh + friction(q) + k_exit * velocity_head(q), r.level("N1"), 0.0002},
          {"the outlet pipe's flow", q, r.flow("P2"), 0.001}};
}

Case manhole(const std::string& name, double q, const std::string& approach, double k_fixed,
             const std::vector<std::string>& losses, double k_entry) {
  Case c{name, pipes(q, approach, k_fixed), {"P1", "P2"}, {{"P1", "F"}, {"P2", "F"}}, {}, nullptr};
  const char* columns[] = {"Entry LC P1", "Additional LC P1", "Exit LC P1",
                           "Entry LC P2", "Additional LC P2", "Exit LC P2"};
  for (std::size_t k = 0; k < 6; ++k) c.losses[columns[k]] = losses[k];
  c.by_hand = [q, k_entry](const StructureRun& r) { return levels(r, q, k_entry, 0.0); };
  return c;
}

// The default manhole's losses by hand at the run's manhole level: the outlet pipe's entry
// loss and the inlet pipe's exit loss.
double engelund_entry(double q, double mh_depth, double km = 0.25) {
  const double V = q / kArea, width = kD + 2 * 0.3, depth = std::max(mh_depth, 0.001);
  return (1 - std::min(q / (V * width * depth), 1.0)) * km;
}
double engelund_exit(double q, double mh_depth) {
  const double V = q / kArea, width = kD + 2 * 0.3, depth = std::max(mh_depth, 0.001);
  const double a = 1 - std::min(q / (width * depth) / V, 1.0);
  return a * a;
}

// The bend's levels by hand at the run's manhole level, with the manhole's exit coefficient
// km: the outlet pipe loses Kme + 1.0 (the bend) velocity heads, the inlet pipe a2.
std::function<std::vector<Expect>(const StructureRun&)> bend_by_hand(double km) {
  return [km](const StructureRun& r) {
    const double depth = r.level("MH") - r.node_bed.at("MH");
    const double entry = engelund_entry(0.2, depth, km), exit = engelund_exit(0.2, depth);
    std::vector<Expect> e = levels(r, 0.2, entry + 1.0, exit);
    e.push_back({"the outlet pipe's entry loss", entry, r.l.last_value("Entry LC P2"), 0.005});
    return e;
  };
}

const std::vector<Case>& cases() {
  static const std::vector<Case> v = [] {
    std::vector<Case> v;
    v.push_back(manhole("NoLossesLow", 0.2, "NO", 0, {"0.00", "0.00", "0.00", "0.00", "0.00", "0.00"}, 0.0));
    v.push_back(manhole("FixedLow", 0.2, "FX", 1.0, {"0.00", "0.00", "0.00", "0.50", "0.50", "0.00"}, 1.0));
    v.push_back(manhole("FixedHigh", 0.4, "FX", 1.0, {"0.00", "0.00", "0.00", "0.50", "0.50", "0.00"}, 1.0));
    {
      // The junction's own manhole, Engelund by default; its coefficients follow from the
      // manhole's level, so the loss cells are checked against the figure by hand.
      Case c{"EngelundDefault", pipes(0.2, "", 0), {"P1", "P2"}, {{"P1", "F"}, {"P2", "F"}}, {}, nullptr};
      c.by_hand = [](const StructureRun& r) {
        // The manhole's depth over its node's bed, as the node file gives it.
        const double depth = r.level("MH") - r.node_bed.at("MH");
        const double entry = engelund_entry(0.2, depth), exit = engelund_exit(0.2, depth);
        std::vector<Expect> e = levels(r, 0.2, entry, exit);
        // The loss file's two decimals: within half their last digit.
        e.push_back({"the outlet pipe's entry loss", entry, r.l.last_value("Entry LC P2"), 0.005});
        e.push_back({"the inlet pipe's exit loss", exit, r.l.last_value("Exit LC P1"), 0.005});
        return e;
      };
      v.push_back(c);
    }
    {
      // The same manhole with its outlet pipe turned through 90 degrees (north from MH): the
      // bend adds min((90 / 90)^2, 4) = 1.0, below the default cap of 4.0, to the outlet
      // pipe's additional loss.
      Case c{"EngelundBend", bend(0.2), {"P1", "P2"}, {{"P1", "F"}, {"P2", "F"}}, {{"Additional LC P2", "1.00"}}, nullptr};
      c.by_hand = bend_by_hand(0.25);
      v.push_back(c);
    }
    {
      // The bend with pipes of their own losses (entry 0.5, exit 1.0): the manhole replaces
      // the outlet pipe's entry loss by its own entrance loss and the inlet pipe's exit loss
      // by a2, and adds the bend; the inlet pipe's entry at N1 and the outlet pipe's exit at N3
      // stay. By hand, with Kme and a2 as above at the run's manhole level: the outlet pipe
      // loses (Kme + 1.0 + 1.0) V2 / 2g between the manhole and the tail, the inlet pipe
      // (0.5 + a2) V2 / 2g between N1 and the manhole.
      Model m = bend(0.2);
      for (Channel& p : m.channels) {
        p.entry_loss = 0.5;
        p.exit_loss = 1.0;
      }
      Case c{"EngelundBendPipeLosses", m, {"P1", "P2"}, {{"P1", "F"}, {"P2", "F"}},
             {{"Entry LC P1", "0.50"}, {"Additional LC P2", "1.00"}, {"Exit LC P2", "1.00"}}, nullptr};
      c.by_hand = [](const StructureRun& r) {
        const double depth = r.level("MH") - r.node_bed.at("MH");
        const double entry = engelund_entry(0.2, depth), exit = engelund_exit(0.2, depth);
        std::vector<Expect> e = levels(r, 0.2, entry + 2.0, 0.5 + exit);
        e.push_back({"the outlet pipe's entry loss", entry, r.l.last_value("Entry LC P2"), 0.005});
        e.push_back({"the inlet pipe's exit loss", exit, r.l.last_value("Exit LC P1"), 0.005});
        return e;
      };
      v.push_back(c);
    }
    {
      // The manhole's exit coefficient (0.25 for a C manhole when blank) is the outlet pipe's
      // entrance loss it scales: given as 0.5, that loss doubles.
      Model m = bend(0.2);
      m.jcf.push_back("Manhole Default C Exit Coefficient == 0.5");
      Case c{"EngelundBendExitCoefficient", m, {"P1", "P2"}, {{"P1", "F"}, {"P2", "F"}},
             {{"Additional LC P2", "1.00"}}, nullptr};
      c.by_hand = bend_by_hand(0.5);
      v.push_back(c);
    }
    {
      // The bend at a junction manhole (J, no chamber): the inlet pipe runs in line into the
      // outlet pipe at its own speed, so the outlet pipe's entrance takes
      // (1 - min(|V_P1 / V_P2|, 1)) Km = 0 and the inlet pipe's exit a = 1 - min(|V_P2 / V_P1|, 1)
      // = 0, a2 = 0; the bend's 1.0 stands alone between the manhole and the tail.
      Model m = bend(0.2);
      m.jcf.push_back("Manhole Default Type == J");
      Case c{"EngelundBendJunction", m, {"P1", "P2"}, {{"P1", "F"}, {"P2", "F"}},
             {{"Entry LC P2", "0.00"}, {"Additional LC P2", "1.00"}, {"Exit LC P1", "0.00"}}, nullptr};
      c.by_hand = [](const StructureRun& r) { return levels(r, 0.2, 1.0, 0.0); };
      v.push_back(c);
    }
    {
      // The bend under manhole approach method A: the manhole's bend coefficient is a share of
      // the velocity head there, so it costs the outlet pipe the same 1.0 V2 / 2g as under
      // method C (not 1.0 V2, 19.6 times the loss), and the loss file still shows 1.00. The
      // entrance and exit take the manhole's depth to its level, here below its limiting
      // level, as under method C.
      Model m = bend(0.2);
      m.jcf.push_back("Manhole Approach == Method A");
      Case c{"EngelundBendMethodA", m, {"P1", "P2"}, {{"P1", "F"}, {"P2", "F"}}, {{"Additional LC P2", "1.00"}},
             nullptr};
      c.by_hand = bend_by_hand(0.25);
      v.push_back(c);
      // The same under the original structure routine, whose manhole losses are its own.
      c.name = "EngelundBendMethodAOriginalRoutine";
      c.model.jcf.push_back("Structure Routine == ORIGINAL");
      v.push_back(c);
    }
    return v;
  }();
  return v;
}

KIVRAN_STRUCTURE_TABLE(ManholeTable, StandsOnItsLossMethod, cases);

// The Melbourne Water method has no losses in this scheme of losses: a manhole that takes it
// by default stops the run with its message once water flows through it, on the classic
// scheme as on the others (the stop is the 1D step's own).
TEST(ManholeTableMelbourneWater, StopsTheRunWithItsMessage) {
  Model m = pipes(0.2, "", 0);
  m.jcf.push_back("Manhole Default Loss Approach == MELBOURNE WATER");
  const StructureRun r = run_case(m, Scheme::classic);
  EXPECT_EQ(r.run.status, 1) << r.run.console;
  EXPECT_TRUE(contains_line(r.run.console_lines(),
                            "MW manhole losses not yet implemented - please contact support@kivran.example"))
      << r.run.console;
  EXPECT_TRUE(line_starting(r.run.console_lines(), "Run Finished").empty());
}

}  // namespace
}  // namespace kivran::testing::structure_table
