// The table of 1D structures, weirs, gates and spillways: one structure from an inflow node to
// a tail node, crest (or invert) 10.0 m, held against the weir formulas by hand at the run's
// own heads (h1, h2 over the crest; no approach velocities, so E = h), on every scheme that
// takes a 1D network, both precisions.
//
// By hand (g = 9.81), with the submergence factor S = (1 - r^a)^b, r = min(h2 / h1, 1), and the
// regime letter S for r > 0.9, T for 0.7 < r <= 0.9:
// - WB, WC, WD: Q = h1^p S 0.942809 C sqrt(g) B;
// - WT: the same discharge (its area has the mean width B + h1 / 4);
// - WR: Q = (h1 + 0.001)^p S 0.942809 C sqrt(g) (B + 0.002);
// - WV (notch angle t): Q = C S 4.28 tan(t / 2) (3.280833333 (h1 + Kh))^p 0.028317016, the head
//   correction Kh and the blank coefficient from the angle;
// - WO: C from the weir height P when its coefficient is left blank (derived):
//   y = (P / h1)^1.20312657231, C0 = (3.98134685501 y + 0.3625223287769759) / (y + 0.11723543)
//   within 3.1 .. 3.95, C = C0 / 5.673180325 / 0.942809;
// - SP (spillway): as WB with the spillway's own coefficient and exponents;
// - WW (section of its table link): the velocity V = S 0.942809 C sqrt(g h1);
// - W (original weir, section of its table link): V = sqrt(s 0.288 C g h1), s = 1 - (1 -
//   dH / h1)^20 below dH = 0.3 h1;
// - SG, RG gates without operating control, opening D (the structure's height), discharge
//   coefficient Cg (the n attribute; 0.6 SG, 0.7 RG when blank): the gate flow
//   Qg = sqrt(2 g h1) D B Cg once D <= h1; weir flow (of the gate's weir kind) when 2/3 h1 < D and
//   its flow is the smaller, regime W; drowned gates: r >= 0.8, Q = 0.8 D B sqrt(2 g dH) (S);
//   2/3 <= r < 0.8, Q = Cg D B sqrt(6 g dH) (T).
// Unset coefficients take the weir kind's defaults (WB: C 0.577, p 1.5, a 8.55, b 0.556).
// The loss file shows (C, S) for WB and WW.

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <sstream>
#include <string>
#include <vector>

#include "structure_table.h"

namespace kivran::testing::structure_table {
namespace {

constexpr double kCrest = 10.0;

struct Weir {
  std::string type;
  double width = 5, c = 0, factor = 0, exponent = 0, sa = 0, sb = 0, height = 0, n = 0;
};

Model weir_model(const Weir& w, double q, double tail, double us_invert = kCrest) {
  Channel c = channel_of("WR1", w.type, 5, w.n, us_invert, kCrest);
  c.width = w.width;
  c.height = w.height > 0 ? w.height : w.factor;
  c.height_cont = w.c;
  c.width_cont = w.exponent;
  c.entry_loss = w.sa;
  c.exit_loss = w.sb;
  return one_structure(c, q, tail, 9.0);
}

// A weir whose section is the 5 m rectangle of its table link (W, WW).
Model sectioned_weir(const std::string& type, double c, double q, double tail) {
  Channel w = channel_of("WR1", type, 5, 0.03, kCrest, kCrest);
  w.height_cont = c;
  Model m = one_structure(w, q, tail, 9.0);
  link_section(m, "xs_weir.csv", "X,Z\n0,15\n0,10\n5,10\n5,15\n");
  return m;
}

double submergence(double h1, double h2, double a, double b) {
  const double r = std::min(std::max(h2, 0.0) / h1, 1.0);
  return std::pow(1 - std::pow(r, a), b);
}

// The flow (or, for weirs whose area is their section's, the velocity) by hand at the run's
// heads over the crest.
Case by_flow(const std::string& name, const Model& m, const std::string& regime, Formula f,
             std::map<std::string, std::string> losses = {}, bool velocity = false) {
  Case c{name, m, {"WR1"}, {{"WR1", regime}}, std::move(losses), nullptr};
  c.by_hand = [f, velocity](const StructureRun& r) {
    return at_heads(r, "WR1", [f](double H1, double H2) { return f(H1 - kCrest, H2 - kCrest); }, velocity);
  };
  return c;
}
Case by_velocity(const std::string& name, const Model& m, const std::string& regime, Formula f,
                 std::map<std::string, std::string> losses = {}) {
  return by_flow(name, m, regime, std::move(f), std::move(losses), true);
}

Formula broad(double C, double B, double p, double a, double b) {
  return [=](double h1, double h2) { return std::pow(h1, p) * submergence(h1, h2, a, b) * 0.942809 * C * std::sqrt(g) * B; };
}
// The WR weir 5 m wide: its head and width each 0.001 m more.
Formula rectangular(double C, double a, double b) {
  return [=](double h1, double h2) {
    return std::pow(h1 + 0.001, 1.5) * submergence(h1, h2, a, b) * 0.942809 * C * std::sqrt(g) * 5.002;
  };
}
// The ogee weir 5 m wide with its coefficient derived from its height of 1 m.
double ogee_derived(double h1, double h2) {
  const double y = std::pow(1.0 / std::max(h1, 1e-5), 1.20312657231);
  const double c0 = std::clamp((3.98134685501 * y + 0.3625223287769759) / (y + 0.11723543), 3.1, 3.95);
  return broad(c0 / 5.673180325 / 0.942809, 5, 1.5, 6.992, 0.648)(h1, h2);
}

// A V-notch of angle t (degrees): its head correction Kh and, when its coefficient is left
// blank (c < 0), its coefficient from the angle; exponent 2.5 (the WV default), Sa 1.5, Sb
// 0.385 as given, or the defaults' 2.205 and 0.483 when blank.
Formula v_notch(double c, double t) {
  const double kh = 0.0144902648 - 0.00033955535 * t + 0.00000329819003 * t * t - 0.0000000106215442 * t * t * t;
  const double C = c > 0 ? c : 0.607165052 - 0.000874466963 * t + 0.00000610393334 * t * t;
  const double a = c > 0 ? 1.5 : 2.205, b = c > 0 ? 0.385 : 0.483;
  return [=](double h1, double h2) {
    return C * submergence(h1, h2, a, b) * 4.28 * std::tan(t / 2 * M_PI / 180) * std::pow((h1 + kh) * 3.280833333, 2.5) *
           0.028317016;
  };
}

const std::vector<Case>& cases() {
  static const std::vector<Case> v = [] {
    std::vector<Case> v;
    const Weir wb{"WB", 5, 0.6, 1.0, 1.5, 1.5, 0.385};
    v.push_back(by_flow("WBFree", weir_model(wb, 1.0, 9.5), "", broad(0.6, 5, 1.5, 1.5, 0.385),
                        {{"WB LC 1 WR1", "0.60"}, {"WB LC 2 WR1", "1.00"}}));
    v.push_back(by_flow("WBTransitional", weir_model(wb, 1.0, 10.25), "T", broad(0.6, 5, 1.5, 1.5, 0.385)));
    v.push_back(by_flow("WBDrowned", weir_model(wb, 1.0, 10.4), "S", broad(0.6, 5, 1.5, 1.5, 0.385)));
    // Blank attributes: the WB defaults.
    v.push_back(by_flow("WBDefaults", weir_model({"WB", 5}, 1.0, 10.2), "T", broad(0.577, 5, 1.5, 8.55, 0.556)));
    // WC, WD, WT and WR free and drowned by their tail (r over 0.9), each with its own
    // coefficient and submergence exponents.
    for (const auto& [weir, f] : {std::pair<Weir, Formula>{{"WC", 5, 0.55, 1.0, 1.5, 17.87, 0.59}, broad(0.55, 5, 1.5, 17.87, 0.59)},
                                  {{"WD", 5, 0.5, 1.0, 1.5, 3.0, 0.5}, broad(0.5, 5, 1.5, 3.0, 0.5)},
                                  {{"WT", 5, 0.63, 1.0, 1.5, 1.5, 0.385}, broad(0.63, 5, 1.5, 1.5, 0.385)},
                                  {{"WR", 5, 0.62, 1.0, 1.5, 1.5, 0.385}, rectangular(0.62, 1.5, 0.385)}})
      for (const auto& [state, tail, regime] :
           {std::tuple<const char*, double, const char*>{"Free", 9.5, ""}, {"Drowned", 10.4, "S"}})
        v.push_back(by_flow(weir.type + state, weir_model(weir, 1.0, tail), regime, f));
    // Blank attributes of the other kinds (transitional, so that their submergence exponents
    // count): each kind's default coefficient and exponents, 2.205 and 0.483 where the kind
    // gives none of its own.
    v.push_back(by_flow("WCDefaults", weir_model({"WC", 5}, 1.0, 10.2), "T", broad(0.508, 5, 1.5, 17.87, 0.59)));
    v.push_back(by_flow("WTDefaults", weir_model({"WT", 5}, 1.0, 10.2), "T", broad(0.63, 5, 1.5, 2.205, 0.483)));
    v.push_back(by_flow("WRDefaults", weir_model({"WR", 5}, 1.0, 10.2), "T", rectangular(0.62, 2.205, 0.483)));
    v.push_back(by_flow("SPDefaults", weir_model({"SP", 5}, 1.0, 10.2), "T", broad(0.75, 5, 1.5, 6.992, 0.648)));
    // A notch passes little for its head: nodes of 10 m2 let it settle within the run.
    const auto small_nodes = [](Model m) {
      for (Node& n : m.nodes) n.area = 10;
      return m;
    };
    v.push_back(by_flow("WVFree", small_nodes(weir_model({"WV", 30, 0.6, 1.0, 2.5, 1.5, 0.385}, 0.3, 9.5)), "",
                        v_notch(0.6, 30)));
    v.push_back(by_flow("WVDefaults", small_nodes(weir_model({"WV", 30}, 0.3, 9.5)), "", v_notch(-1, 30)));
    // Its tail 0.95 m over the crest: r 0.86, transitional.
    v.push_back(by_flow("WVTransitional", small_nodes(weir_model({"WV", 30, 0.6, 1.0, 2.5, 1.5, 0.385}, 0.3, 10.95)), "T",
                        v_notch(0.6, 30)));
    // An ogee weir 1 m high (its upstream invert 1 m below the crest) with its coefficient
    // derived from that height.
    v.push_back(by_flow("WODerived", weir_model({"WO", 5, 0, 1.0, 1.5, 6.992, 0.648}, 1.0, 9.5, 9.0), "", ogee_derived));
    v.push_back(by_flow("WODrowned", weir_model({"WO", 5, 0, 1.0, 1.5, 6.992, 0.648}, 1.0, 10.4, 9.0), "S", ogee_derived));
    v.push_back(by_flow("SPFree", weir_model({"SP", 5, 0.75, 1.0, 1.5, 6.992, 0.648}, 1.0, 9.5), "",
                        broad(0.75, 5, 1.5, 6.992, 0.648)));
    v.push_back(by_flow("SPDrowned", weir_model({"SP", 5, 0.75, 1.0, 1.5, 6.992, 0.648}, 1.0, 10.3), "S",
                        broad(0.75, 5, 1.5, 6.992, 0.648)));
    v.push_back(by_velocity("WWFree", sectioned_weir("WW", 0.6, 1.0, 9.5), "",
                            [](double h1, double h2) {
                              return submergence(h1, h2, 21.15, 0.627) * 0.942809 * 0.6 * std::sqrt(g * h1);
                            },
                            {{"WW LC 1 WR1", "0.60"}, {"WW LC 2 WR1", "1.00"}}));
    v.push_back(by_velocity("WWDefaults", sectioned_weir("WW", 0, 1.0, 10.2), "T", [](double h1, double h2) {
      return submergence(h1, h2, 21.15, 0.627) * 0.942809 * 0.542 * std::sqrt(g * h1);
    }));
    v.push_back(by_velocity("WWDrowned", sectioned_weir("WW", 0.6, 1.0, 10.4), "S",
                            [](double h1, double h2) {
                              return submergence(h1, h2, 21.15, 0.627) * 0.942809 * 0.6 * std::sqrt(g * h1);
                            }));
    v.push_back(by_velocity("WOriginalDrowned", sectioned_weir("W", 1.2, 1.0, 10.4), "", [](double h1, double h2) {
      const double dh = h1 - std::max(h2, 0.0);
      const double s = dh < 0.3 * h1 ? 1 - std::pow(1 - dh / h1, 20) : 1.0;
      return std::sqrt(s * 0.288 * 1.2 * g * h1);
    }));
    v.push_back(by_velocity("WOriginalFree", sectioned_weir("W", 1.2, 1.0, 9.5), "", [](double h1, double h2) {
      const double dh = h1 - std::max(h2, 0.0);
      const double s = dh < 0.3 * h1 ? 1 - std::pow(1 - dh / h1, 20) : 1.0;
      return std::sqrt(s * 0.288 * 1.2 * g * h1);
    }));
    // Gates 2 m wide with a 0.3 m opening: throttled (the water above the lip), and with the
    // water below two thirds of it over a weir (SG with a WB weir kind, its defaults).
    const auto gate = [](double cg, double D, double B) {
      return [=](double h1, double h2) {
        const double r = std::max(h2, 0.0) / h1, a = D * B, dh = h1 - std::max(h2, 0.0);
        if (r >= 0.8) return 0.8 * a * std::sqrt(2 * g * dh);
        if (r >= 0.6666667) return cg * a * std::sqrt(6 * g * dh);
        return std::sqrt(2 * g * h1) * a * cg;
      };
    };
    v.push_back(by_flow("SGThrottled", weir_model({"SG", 2, 0, 0, 0, 0, 0, 0.3, 0}, 1.5, 9.5), "", gate(0.6, 0.3, 2)));
    v.push_back(by_flow("SGThrottledDrowned", weir_model({"SG", 2, 0, 0, 0, 0, 0, 0.3, 0}, 0.5, 10.5), "S",
                        gate(0.6, 0.3, 2)));
    v.push_back(by_flow("SGThrottledTransitional", weir_model({"SG", 2, 0, 0, 0, 0, 0, 0.3, 0}, 1.5, 10.9), "T",
                        gate(0.6, 0.3, 2)));
    v.push_back(by_flow("RGThrottled", weir_model({"RG", 2, 0, 0, 0, 0, 0, 0.3, 0}, 1.5, 9.5), "", gate(0.7, 0.3, 2)));
    v.push_back(by_flow("SGOpenOverWeir", weir_model({"SGWB", 2, 0, 0, 0, 0, 0, 1.0, 0}, 0.6, 9.5), "W",
                        broad(0.577, 2, 1.5, 8.55, 0.556)));
    v.push_back(by_flow("RGOpenOverWeir", weir_model({"RGWB", 2, 0, 0, 0, 0, 0, 1.0, 0}, 0.6, 9.5), "W",
                        broad(0.577, 2, 1.5, 8.55, 0.556)));
    // Operated gates, their control fixing a 0.3 m opening of a gate 2 m high: the control's
    // two coefficients in place of the channel's (gate flow) and of 0.8 (drowned).
    const auto sluice = [](Model m) {
      m.channels[0].inlet_type = "Fixed Gate";
      m.jcf.push_back("Read Operating Controls File == ..\\tables\\gates.toc");
      m.files["tables/gates.toc"] =
          "Define Sluice Control == Fixed Gate\n  Method == HEC-RAS\n  Cd Gate == 0.65\n"
          "  Cd Gate Submerged == 0.75\n  Gate Speed == 1\n  Gate Height Fully Open == 2\n  Gate Opening == 0.3\nEnd Define\n";
      return m;
    };
    const auto operated_gate = [](double cg, double cd, double D, double B) {
      return [=](double h1, double h2) {
        const double r = std::max(h2, 0.0) / h1, a = D * B, dh = h1 - std::max(h2, 0.0);
        if (r >= 0.8) return cd * a * std::sqrt(2 * g * dh);
        if (r >= 0.6666667) return cg * a * std::sqrt(6 * g * dh);
        return std::sqrt(2 * g * h1) * a * cg;
      };
    };
    v.push_back(by_flow("SGOperatedThrottled", sluice(weir_model({"SGO", 2, 0, 0, 0, 0, 0, 2.0, 0}, 1.5, 9.5)), "",
                        operated_gate(0.65, 0.75, 0.3, 2)));
    v.push_back(by_flow("SGOperatedDrowned", sluice(weir_model({"SGO", 2, 0, 0, 0, 0, 0, 2.0, 0}, 0.5, 10.5)), "S",
                        operated_gate(0.65, 0.75, 0.3, 2)));
    // An operated spillway 5 m wide, its gate opened 2 m above its seat (open: the crest's
    // weir flow with the control's coefficient, 0.21 m over it at 1 m3/s) or 0.2 m (throttled:
    // 1.37 m over the crest at 3 m3/s, more than a third of the head over the lip, so the
    // gate's orifice flow alone), the WO weir's submergence exponents. The control leaves the
    // gate's seat unset: the seat is the crest.
    const auto spillway = [](Model m, double opening) {
      m.channels[0].inlet_type = "Fixed Spillway";
      m.jcf.push_back("Read Operating Controls File == ..\\tables\\spillway.toc");
      std::ostringstream toc;
      toc << "Define Spillway Control == Fixed Spillway\n  Method == USACE 312\n  Cd Spillway == 0.7\n"
             "  Cd Gate == 0.6\n  Gate Speed == 1\n  Gate Height Fully Open == 3\n  Gate Opening == "
          << opening << "\nEnd Define\n";
      m.files["tables/spillway.toc"] = toc.str();
      return m;
    };
    // By the default structure routines: the weir flow Qw = Cs 2/3 sqrt(2 g) B E^1.5 over the
    // crest; once the head passes the lip (d = E - a > 0) the gate's orifice flow Qo = Cg 2/3
    // sqrt(2 g) B (E^1.5 - (E - a)^1.5) takes over as d reaches E / 3: Q = min(Qo, Qw) t + (1 - t)
    // Qw, t = min(d / (E / 3), 1); times the submergence factor.
    const auto operated_spillway = [](double a) {
      return [=](double h1, double h2) {
        const double Cs = 0.7, Cg = 0.6, B = 5, E = std::max(h1, 0.0), k = 2.0 / 3 * std::sqrt(2 * g) * B;
        const double Qw = Cs * k * std::pow(E, 1.5), d = E - a;
        double Q = Qw;
        if (d > 0) {
          const double t = std::clamp(d / (E / 3), 0.0, 1.0);
          const double Qo = Cg * k * (std::pow(E, 1.5) - std::pow(std::max(E - a, 0.0), 1.5));
          Q = std::min(Qo, Qw) * t + (1 - t) * Qw;
        }
        return submergence(h1, h2, 6.992, 0.648) * Q;
      };
    };
    v.push_back(by_flow("SPOperatedOpen", spillway(weir_model({"SPO", 5, 0.75, 1.0, 1.5, 6.992, 0.648, 3.0}, 1.0, 9.5), 2.0),
                        "", operated_spillway(2.0)));
    v.push_back(by_flow("SPOperatedThrottled",
                        spillway(weir_model({"SPO", 5, 0.75, 1.0, 1.5, 6.992, 0.648, 3.0}, 3.0, 9.5), 0.2), "",
                        operated_spillway(0.2)));
    // The same gate under the structure routine of culvert method F: the weir flow scaled by
    // g t + 1 - t, g = min(Cg / Cs (E^1.5 - (E - a)^1.5) 1.5 / E^1.5, 1) for the gate's share.
    const auto operated_spillway_f = [](double a) {
      return [=](double h1, double h2) {
        const double Cs = 0.7, Cg = 0.6, B = 5, He = std::max(h1, 0.0);
        double Q = Cs * 2.0 / 3 * std::sqrt(2 * g) * B * std::pow(He, 1.5);
        if (He > a) {
          const double t = std::clamp((He - a) / (He / 3), 0.0, 1.0);
          const double share = std::min(Cg / Cs * (std::pow(He, 1.5) - std::pow(He - a, 1.5)) / std::pow(He, 1.5) * 1.5, 1.0);
          Q *= share * t + 1 - t;
        }
        return submergence(h1, h2, 6.992, 0.648) * Q;
      };
    };
    Case method_f = by_flow("SPOperatedThrottledMethodF",
                            spillway(weir_model({"SPO", 5, 0.75, 1.0, 1.5, 6.992, 0.648, 3.0}, 3.0, 9.5), 0.2), "",
                            operated_spillway_f(0.2));
    method_f.model.jcf.push_back("Culvert Flow == Method F");
    v.push_back(method_f);
    return v;
  }();
  return v;
}

KIVRAN_STRUCTURE_TABLE(WeirTable, PassesItsFormulaFlowWithItsRegime, cases);

// An operated radial gate needs a control of its own kind, which no control definition
// makes (a sluice definition is the SG gate's): the channel is refused at set-up, by its
// message at the channel, before any scheme runs.
TEST(WeirTableRadialGate, UnderASluiceControlIsRefusedWithItsMessage) {
  Model m = weir_model({"RGO", 2, 0, 0, 0, 0, 0, 2.0, 0}, 1.5, 9.5);
  m.channels[0].inlet_type = "Fixed Gate";
  m.jcf.push_back("Read Operating Controls File == ..\\tables\\gates.toc");
  m.files["tables/gates.toc"] =
      "Define Sluice Control == Fixed Gate\n  Method == HEC-RAS\n  Cd Gate == 0.65\n"
      "  Gate Speed == 1\n  Gate Height Fully Open == 2\n  Gate Opening == 0.3\nEnd Define\n";
  const StructureRun r = run_case(m, Scheme::classic);
  EXPECT_EQ(r.run.status, 1) << r.run.console;
  EXPECT_NE(r.run.console.find(
                "ERROR 1529 - Operating Control is not a Sluice Gate Control Definition Fixed Gate for SGO Channel WR1."),
            std::string::npos)
      << r.run.console;
  EXPECT_TRUE(line_starting(r.run.console_lines(), "Run Finished").empty());
}

// A user-defined weir (WD) has no coefficient of its own kind to fall back on: with its
// coefficient left blank the channel is refused at set-up by its message, on every scheme,
// and no run starts.
TEST(WeirTableUserDefined, WithABlankCoefficientIsRefusedWithItsMessage) {
  for (const Scheme s : all_schemes()) {
    const StructureRun r = run_case(weir_model({"WD", 5}, 1.0, 9.5), s);
    EXPECT_EQ(r.run.status, 1) << scheme_name(s) << "\n" << r.run.console;
    EXPECT_NE(r.run.console.find("ERROR 1114 - Weir discharge coefficient for WD channel is not specified."),
              std::string::npos)
        << scheme_name(s) << "\n" << r.run.console;
    EXPECT_TRUE(line_starting(r.run.console_lines(), "Run Finished").empty()) << scheme_name(s);
  }
}

}  // namespace
}  // namespace kivran::testing::structure_table
