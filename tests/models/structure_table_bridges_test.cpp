// The table of 1D structures, bridges: a bridge channel between an inflow node and a tail
// node, its section a 4 m wide rectangle (bed 10.0, top 12.0) given by its table link, on
// every scheme that takes a 1D network, both precisions.
//
// A B bridge with a form loss and no loss table takes the default table of its form loss
// Kf: levels (bed, 0.1 bed + 0.9 top, top) = (10.0, 11.8, 12.0) with losses (Kf, Kf, 1.5625).
// Below the deck, by hand (g = 9.81): Kt = max(Kf + max(Kb - Kf, 0) w, 0.01) with Kb the table
// at the lower level and w = 1 (no approach velocities); V = sqrt(2 g f dH / Kt) with the
// factor 1 and f = 1 while dH >= 0.01 h1. The loss file shows Kt.
//
// A BB bridge with a form loss and no table takes (bed, 0.05 bed + 0.95 top, top) = (10.0,
// 11.9, 12.0) with losses (Kf, Kf, 1 / Cd2), Cd its deck's discharge coefficient (0.8 when
// blank: 1.5625), and its entrance and exit losses (0.5 and 1.0 when blank). By hand: Kb the
// table at the higher level, Kt = Kb + 0.5 + 1.0, the free speed V1 = sqrt(2 g dH / Kt); over
// its deck (both levels above 12.0) the deck's V2 = sqrt(2 g / Kp (h1 - 2.0)), Kp = 1 / Cd2;
// V1 stands while V1 <= V2 (regime D). With the pressure flow of method B and the tail
// below the deck the deck's orifice speed 0.5 sqrt(2 g (h1 - 1.0)) over the deck's area
// stands against V1 over the flow area; V1 holds while it passes less (D). Without method B a
// tail below the deck leaves V1 standing whatever the head over the deck. The loss file shows
// (Kb, Kt - Kb).

#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "structure_table.h"

namespace kivran::testing::structure_table {
namespace {

// The 4 m rectangle of the bridge's section, linked across its middle.
void rectangle_section(Model& m) {
  link_section(m, "xs_bridge.csv", "X,Z\n0,12\n0,10\n4,10\n4,12\n");
}

Model bridge(const std::string& type, double kf, double q, double tail) {
  Channel b = channel_of("BR", type, 10, 0.03, 10.0, 10.0);
  b.form_loss = kf;
  Model m = one_structure(b, q, tail, 9.5);
  rectangle_section(m);
  return m;
}

// The loss of the default table at a level.
double default_loss(double kf, double z) {
  if (z <= 11.8) return kf;
  return kf + (1.5625 - kf) * (std::min(z, 12.0) - 11.8) / 0.2;
}

// The bridge's velocity by hand at the run's heads, within 0.0005 m/s (half the printed
// digit) plus what it changes over the printed heads' last digit.
std::vector<Expect> below_deck(const StructureRun& r, double kf) {
  const auto v = [kf](double h1, double h2) {
    const double kt = std::max(kf + std::max(default_loss(kf, std::min(h1, h2)) - kf, 0.0), 0.01);
    const double dh = h1 - h2, f = dh < 0.01 * (h1 - 10.0) ? std::pow(dh / (0.01 * (h1 - 10.0)), 2) : 1.0;
    return std::sqrt(2 * g / kt * f * dh);
  };
  return at_heads(r, "BR", v, true);
}

const std::vector<Case>& cases() {
  static const std::vector<Case> v = [] {
    std::vector<Case> v;
    for (const auto& [name, q] : {std::pair<const char*, double>{"FormLossNoTableLow", 2.0}, {"FormLossNoTableHigh", 4.0}}) {
      Case c{name, bridge("B", 0.5, q, 10.5), {"BR"}, {{"BR", ""}}, {{"B LC BR", "0.50"}}, nullptr};
      c.by_hand = [](const StructureRun& r) { return below_deck(r, 0.5); };
      v.push_back(c);
    }
    {
      // The B bridge drowned over the top of its section (both levels above 12.0): its loss
      // the default table's top, 1.5625.
      Case c{"FormLossNoTableOverTop", bridge("B", 0.5, 8.0, 12.3), {"BR"}, {{"BR", ""}}, {{"B LC BR", "1.56"}}, nullptr};
      c.by_hand = [](const StructureRun& r) { return below_deck(r, 0.5); };
      v.push_back(c);
    }
    // BB bridges below their deck, over it drowned, and upstream over it under method B.
    const auto bb_case = [](const std::string& name, double q, double tail, const std::string& regime,
                            const std::string& kb, bool method_b) {
      Case c{name, bridge("BB", 0.5, q, tail), {"BR"}, {{"BR", regime}}, {{"BB LC 1 BR", kb}, {"BB LC 2 BR", "1.50"}},
             nullptr};
      if (method_b) c.model.jcf.push_back("Bridge Pressure Flow == METHOD B");
      c.by_hand = [](const StructureRun& r) {
        const auto v = [](double h1, double h2) {
          const double hh = std::max(h1, h2), z = std::min(hh, 12.0);
          const double kb = z <= 11.9 ? 0.5 : 0.5 + (1.5625 - 0.5) * (z - 11.9) / 0.1;
          return std::sqrt(2 * g * (h1 - h2) / (kb + 1.5));
        };
        return at_heads(r, "BR", v, true);
      };
      return c;
    };
    v.push_back(bb_case("DeckBelow", 2.0, 10.5, "", "0.50", false));
    v.push_back(bb_case("DeckDrowned", 8.0, 12.3, "D", "1.56", false));
    v.push_back(bb_case("DeckUpstreamMethodB", 14.0, 11.5, "D", "1.56", true));
    // The same, upstream over its deck and the tail below it, without the pressure flow of
    // method B: the deck does not govern while the lower level is under it, and V1 stands
    // with no deck letter.
    v.push_back(bb_case("DeckUpstreamTailBelow", 14.0, 11.5, "", "1.56", false));
    return v;
  }();
  return v;
}

KIVRAN_STRUCTURE_TABLE(BridgeTable, StandsOnItsFormula, cases);

}  // namespace
}  // namespace kivran::testing::structure_table
