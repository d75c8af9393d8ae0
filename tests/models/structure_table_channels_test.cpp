// The table of 1D structures, open channels beside the structures: an S channel on a steep
// slope running free and a G channel on a mild one running into a tail, both 20 m of a 4 m
// wide rectangle (their table link's section, n 0.03), from an inflow node to a tail node, on
// every scheme that takes a 1D network, both precisions.
//
// By hand (g = 9.81, the Manning factor 1), with y a depth, A = 4 y, P = 4 + 2 y, R = A / P:
// - S (inverts 10.0 to 9.0, S0 0.05), its tail below its outlet: normal flow at its upstream
//   depth, Q = A R^(2/3) sqrt(S0) / n; the regime shows its downstream level raised to its
//   floor (*);
// - G (inverts 10.0 to 9.98), steady: the momentum balance g dH / L = V2 (F - b) with the
//   friction term F = g n2 (P / A)^(4/3) and the gradient term b = -(dH - S0 L) B / (A L), at
//   the channel's mean depth.

#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "structure_table.h"

namespace kivran::testing::structure_table {
namespace {

Model channel(const std::string& type, double ds_invert, double q, double tail) {
  Model m = one_structure(channel_of("CH1", type, 20, 0.03, 10.0, ds_invert), q, tail, 8.5);
  link_section(m, "xs_channel.csv", "X,Z\n0,12\n0,10\n4,10\n4,12\n");
  return m;
}

const std::vector<Case>& cases() {
  static const std::vector<Case> v = [] {
    std::vector<Case> v;
    {
      // The flow by hand at the upstream depth, within flow_tolerance.
      Case c{"SSteepNormalFlow", channel("S", 9.0, 2.0, 8.5), {"CH1"}, {{"CH1", "*"}}, {}, nullptr};
      c.by_hand = [](const StructureRun& r) {
        const auto q = [](double h1, double) {
          const double y = h1 - 10.0, A = 4 * y, R = A / (4 + 2 * y);
          return A * std::pow(R, 2.0 / 3.0) * std::sqrt(0.05) / 0.03;
        };
        return at_heads(r, "CH1", q);
      };
      v.push_back(c);
    }
    {
      // The fall by hand from the run's velocity at the mean depth; within 0.0002 m plus what
      // the figure changes between the two end depths, where the channel's own level lies.
      Case c{"GMildMomentum", channel("G", 9.98, 2.0, 10.8), {"CH1"}, {{"CH1", ""}}, {}, nullptr};
      c.by_hand = [](const StructureRun& r) {
        const double h1 = r.level("N1"), h2 = r.level("N2"), V = r.velocity("CH1");
        const auto fall = [V](double y) {
          const double A = 4 * y, P = 4 + 2 * y, F = g * 0.03 * 0.03 * std::pow(P / A, 4.0 / 3.0);
          // dH = L V2 (F - b) / g with b linear in dH: solved for dH.
          const double k = V * V * 4 / (A * 20);
          return (20 * V * V * F / g - k * 0.02 * 20 / g) / (1 - k * 20 / g);
        };
        const double y1 = h1 - 10.0, y2 = h2 - 9.98, mean = fall((y1 + y2) / 2);
        const double spread = std::fabs(fall(y1) - fall(y2));
        return std::vector<Expect>{{"the fall", mean, h1 - h2, 0.0002 + spread},
                                   {"the flow", r.model_inflow, r.flow("CH1"), 0.001}};
      };
      v.push_back(c);
    }
    return v;
  }();
  return v;
}

KIVRAN_STRUCTURE_TABLE(ChannelTable, FlowsOnItsFormula, cases);

}  // namespace
}  // namespace kivran::testing::structure_table
