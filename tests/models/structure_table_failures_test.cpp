// The table of 1D structures, pipe failures: a 5 m WB weir (crest 10.0 m) and beside it a PF
// box 1.2 m by 0.8 m (inverts 9.0 m, 20 m at n 0.015) from an inflow node of 1 m3/s to a tail
// held at 9.5 m. The box's control is a rectangular orifice 0.4 m high and 0.5 m wide fully
// open, Cd 0.6, failing over a minute: kept closed (before the failure) or opened to half
// (after it: 0.2 m by 0.25 m, a failure short of full so the pipe does not go on to collapse
// shut). On every scheme that takes a 1D network, both precisions.
//
// By hand at the run's heads h1, h2 (the nodes' levels):
// - the failed pipe, an orifice of area A on its invert once the water stands half its height
//   above the higher node bed: Q = Cd A sqrt(2 g (h1 - h2));
// - the weir, free (the tail below its crest): Q = (h1 - 10)^1.5 0.942809 0.577 sqrt(g) 5;
// - the two together pass the inflow.
// Under culvert method F, whose channel pass has no rule for a failing pipe, the run stops at
// set-up with ERROR 1147 at the channel (no internal stop mid-run).

#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "structure_table.h"

namespace kivran::testing::structure_table {
namespace {

constexpr double kInflow = 1.0;

Model failing_pipe(const std::string& opening) {
  Channel weir = channel_of("WR1", "WB", 5, 0, 10.0, 10.0);
  weir.width = 5;
  Model m = one_structure(weir, kInflow, 9.5, 9.0);
  Channel pf = channel_of("PF1", "PF", 20, 0.015, 9.0, 9.0);
  pf.width = 1.2;
  pf.height = 0.8;
  pf.x1 = 100;
  pf.y1 = 100;
  pf.x2 = 120;
  pf.y2 = 100;
  pf.inlet_type = "Failure";
  m.channels.push_back(pf);
  m.jcf.push_back("Read Operating Controls File == ..\\tables\\failure.toc");
  m.files["tables/failure.toc"] =
      "Define Pipe Failure Control == Failure\n  Method == Orifice\n  Orifice Shape == RECTANG\n"
      "  Orifice Height Fully Open == 0.4\n  Orifice Width Fully Open == 0.5\n  Cd == 0.6\n"
      "  Period Failure (min) == 1\n  " +
      opening + "\nEnd Define\n";
  return m;
}

Formula weir_flow() {
  return [](double h1, double) {
    return std::pow(std::max(h1 - 10.0, 0.0), 1.5) * 0.942809 * 0.577 * std::sqrt(g) * 5;
  };
}
Formula orifice_flow(double area) {
  return [area](double h1, double h2) { return 0.6 * area * std::sqrt(2 * g * std::max(h1 - h2, 0.0)); };
}

// The pipe's and the weir's flows by hand at the run's heads, within flow_tolerance; together
// the inflow, within the flows' printed digits.
Case failure(const std::string& name, const std::string& opening, double area) {
  Case c{name, failing_pipe(opening), {"WR1", "PF1"}, {}, {}, nullptr};
  c.by_hand = [area](const StructureRun& r) {
    const double h1 = r.level("N1"), h2 = r.level("N2");
    const Formula pf = orifice_flow(area), weir = weir_flow();
    return std::vector<Expect>{
        {"the failed pipe's flow", pf(h1, h2), r.flow("PF1"), flow_tolerance(pf, h1, h2)},
        {"the weir's flow", weir(h1, h2), r.flow("WR1"), flow_tolerance(weir, h1, h2)},
        {"the two together", kInflow, r.flow("PF1") + r.flow("WR1"), 0.001}};
  };
  return c;
}

const std::vector<Case>& cases() {
  static const std::vector<Case> v = [] {
    std::vector<Case> v;
    v.push_back(failure("PFBeforeFailure", "Orifice Opening == Closed", 0.0));
    v.push_back(failure("PFHalfFailed", "Orifice Opening (%) == 50", 0.2 * 0.25));
    return v;
  }();
  return v;
}

KIVRAN_STRUCTURE_TABLE(FailureTable, PassesItsOrificeFlowBesideTheWeir, cases);

// Dam failures: a DF embankment 10 m wide, crest 10.0 m, its intact part a WB weir, between
// an inflow node of 1 m3/s and a tail held at 9.0 m (beds 8.0 m). The breach opens to 1.0 m
// deep and 4.0 m wide at the top when fully breached, sides at 45 degrees, its failed part a
// WW weir on its standard coefficient, over a minute: kept closed (before the failure) or
// opened to half (after it: 0.5 m deep and 2.0 m wide, the width following the depth).
//
// By hand at the run's levels h1, h2 (the tail node stands at the embankment's foot, 1 mm below
// its 10.0 m invert, the tail level being lower), each part over its own crest zp with
// y1 = max(h1 - zp, 0), y2 = max(h2 - zp, 0) and the submergence factor of its weir type,
// S = (1 - (y2 / y1)^Sa)^Sb:
// - the intact weir (WB: Sa 8.55, Sb 0.556), crest 10.0 m over the width the breach leaves
//   (10 m, or 8 m breached): Q = S y1^1.5 0.942809 0.577 sqrt(g) b;
// - the breach (WW: Sa 21.15, Sb 0.627), crest 9.5 m: with m = min(y1, 0.5) and
//   s = tan(45 degrees) as the definition stores it, the area A = m (2 - m / s) +
//   max(y1 - 0.5, 0) 2 at the speed S 0.942809 0.542 sqrt(g y1): Q = A V;
// - the two together pass the inflow;
// - a failed part of another weir type (WB: Sa 8.55, Sb 0.556, coefficient 0.577) stands on
//   vertical sides (the definition's side slope is not applied, WARNING 1428): A = y1 2 at the
//   speed S 0.942809 0.577 sqrt(g y1);
// - the regime letter: the breach's submergence class (E2 / E1 above 0.9 "S", above 0.7 "T",
//   the velocity heads nil at the nodes' storage), then the intact weir's where it has one;
//   the loss column "LC DF1" 0.00 (a DF channel has no loss coefficients).
constexpr double kBreachSlope = 0.99999867320510;  // tan(45 / 180 * 3.14159)

// The breach's weir type and the coefficients by hand of its failed part.
struct FailedWeir {
  std::string type = "WW";
  double cd = 0.542, sa = 21.15, sb = 0.627;
  bool sloped = true;  // the definition's side slope applies (WW only)
};

Model failing_dam(const std::string& opening, double inflow, const std::string& failed = "WW") {
  Channel dam = channel_of("DF1", "DF", 5, 0.03, 10.0, 10.0);  // an n as every open section needs
  dam.width = 10;
  dam.inlet_type = "Breach";
  Model m = one_structure(dam, inflow, 9.0, 8.0);
  // A breach channel takes its section as an open channel does: the embankment's 10 m top.
  link_section(m, "xs_dam.csv", "X,Z\n0,15\n0,10\n10,10\n10,15\n");
  // The failed part's speed as its plain formula: the default method corrects it for the
  // node's storage against the channel's previous velocity, that of both parts together.
  m.jcf.push_back("Weir Flow == Method A");
  m.jcf.push_back("Read Operating Controls File == ..\\tables\\breach.toc");
  m.files["tables/breach.toc"] =
      "Define Dam Failure Control == Breach\n  Breach Type == Trapezoidal\n  Depth Fully Breached == 1.0\n"
      "  Top Width Fully Breached == 4.0\n  Side Slope == 45\n  Weir Type Failed == " +
      failed + "\n"
      "  Weir Type Intact == WB\n  Period Failure (min) == 1\n  " +
      opening + "\nEnd Define\n";
  return m;
}

double submerged(double y1, double y2, double sa, double sb) {
  return y1 > 0 ? std::pow(1 - std::pow(std::min(y2 / y1, 1.0), sa), sb) : 0.0;
}
Formula intact_flow(double width) {
  return [width](double h1, double h2) {
    const double y1 = std::max(h1 - 10.0, 0.0), y2 = std::max(h2 - 10.0, 0.0);
    return submerged(y1, y2, 8.55, 0.556) * std::pow(y1, 1.5) * 0.942809 * 0.577 * std::sqrt(g) * width;
  };
}
Formula breach_flow(double depth, double top, const FailedWeir& w = {}) {
  return [depth, top, w](double h1, double h2) {
    const double zf = 10.0 - depth, y1 = std::max(h1 - zf, 0.0), y2 = std::max(h2 - zf, 0.0);
    const double m = std::min(y1, depth);
    const double area = m * (top - (w.sloped ? m / kBreachSlope : 0.0)) + std::max(y1 - depth, 0.0) * top;
    return area * submerged(y1, y2, w.sa, w.sb) * 0.942809 * w.cd * std::sqrt(g * y1);
  };
}

// The submergence letter of one part over its crest zp, "" when free or dry.
std::string submergence_letter(double h1, double h2, double zp) {
  const double y1 = std::max(h1 - zp, 0.0), y2 = std::max(h2 - zp, 0.0);
  if (y1 <= 0) return "";
  const double rho = std::min(y2 / y1, 1.0);
  return rho > 0.9 ? "S" : rho > 0.7 ? "T" : "";
}

// The control's "DF1 Flow Failed" at the last record (its share of the channel's flow times
// that flow, printed to 3 decimals).
double failed_flow(const StructureRun& r) {
  const std::vector<std::string> lines = r.run.lines("model/results/csv/" + r.name + "_1d_O.csv");
  if (lines.size() < 2) return -1;
  const std::vector<std::string> head = csv_cells(lines[0]), last = csv_cells(lines.back());
  for (std::size_t k = 0; k < head.size() && k < last.size(); ++k)
    if (head[k] == "DF1 Flow Failed") return std::stod(last[k]);
  return -1;
}

// The breach's and the intact weir's flows by hand at the run's heads, within
// flow_tolerance; together the inflow, within the flows' printed digits.
Case dam_failure(const std::string& name, const std::string& opening, double depth, double top,
                 double inflow = kInflow, const FailedWeir& w = {}) {
  Case c{name, failing_dam(opening, inflow, w.type), {"DF1"}, {}, {{"LC DF1", "0.00"}}, nullptr};
  c.by_hand = [depth, top, inflow, w](const StructureRun& r) {
    const double h1 = r.level("N1"), h2 = r.level("N2");
    const Formula intact = intact_flow(10.0 - top), breach = breach_flow(depth, top, w);
    const Formula both = [&](double a, double b) { return intact(a, b) + breach(a, b); };
    std::string letter = depth > 0 ? submergence_letter(h1, h2, 10.0 - depth) : "";
    if (const std::string over = submergence_letter(h1, h2, 10.0); !over.empty()) letter = over;
    const bool warned = r.run.console.find("WARNING 1428 - Weir type other than \"WW\" is used for the failed part "
                                           "of DF channel. Side Slope is not applied") != std::string::npos;
    return std::vector<Expect>{
        {"the regime \"" + r.regime("DF1") + "\" against \"" + letter + "\" by hand", 1.0,
         r.regime("DF1") == letter ? 1.0 : 0.0, 0.0},
        {"WARNING 1428 on the console exactly for a failed part other than WW", w.sloped ? 0.0 : 1.0,
         warned ? 1.0 : 0.0, 0.0},
        {"the breach and the intact weir", inflow, both(h1, h2), flow_tolerance(both, h1, h2)},
        {"the flow", inflow, r.flow("DF1"), 0.001},
        {"the breach's flow in its control's outputs", breach(h1, h2), failed_flow(r),
         flow_tolerance(breach, h1, h2) + 0.0005}};
  };
  return c;
}

const std::vector<Case>& dam_cases() {
  static const std::vector<Case> v = [] {
    std::vector<Case> v;
    v.push_back(dam_failure("DFBeforeFailure", "Breach Opening == Closed", 0.0, 0.0));
    v.push_back(dam_failure("DFHalfBreached", "Breach Opening (%) == 50", 0.5, 2.0));
    // 0.3 m3/s: the reservoir stands below the intact crest and all of it leaves by the breach.
    v.push_back(dam_failure("DFBelowTheCrest", "Breach Opening (%) == 50", 0.5, 2.0, 0.3));
    v.push_back(dam_failure("DFHalfBreachedBroadCrestedFailedPart", "Breach Opening (%) == 50", 0.5, 2.0, kInflow,
                            {"WB", 0.577, 8.55, 0.556, false}));
    return v;
  }();
  return v;
}

KIVRAN_STRUCTURE_TABLE(DamFailureTable, PassesTheBreachBesideTheIntactWeir, dam_cases);

// The weir types a breach's failed part cannot take stop the run where its control file is
// read, with the line they stand on.
TEST(DamFailureWeirTypes, OgeeAndVNotchFailedPartsAreRefused) {
  for (const auto& [type, text] : {std::pair{"WO", "Ogee weir not supported for the failed part of DF channel."},
                                   std::pair{"WV", "V-notch weir not supported for the failed part of DF channel."}}) {
    const StructureRun r = run_case(failing_dam("Breach Opening (%) == 50", kInflow, type), Scheme::classic);
    EXPECT_EQ(r.run.status, 1) << type << "\n" << r.run.console;
    EXPECT_NE(r.run.console.find(std::string("ERROR 1517 - ") + text), std::string::npos) << r.run.console;
    EXPECT_NE(r.run.console.find(std::string("Weir Type Failed == ") + type), std::string::npos) << r.run.console;
    EXPECT_TRUE(line_starting(r.run.console_lines(), "Run Finished").empty());
  }
}

class FailureUnderMethodF : public ::testing::TestWithParam<Scheme> {};

// With its control (ERROR 1147), and without one (its definition not named: ERROR 1527, which
// stops the set-up first).
TEST_P(FailureUnderMethodF, IsRefusedAtSetUpWithItsMessage) {
  for (const bool named : {true, false}) {
    Model m = failing_pipe("Orifice Opening (%) == 50");
    if (!named) m.channels[1].inlet_type = "";
    m.jcf.push_back("Culvert Flow == Method F");
    const StructureRun r = run_case(m, GetParam());
    EXPECT_EQ(r.run.status, 1) << r.run.console;
    EXPECT_NE(r.run.console.find(
                  named ? "ERROR 1147 - Channel PF1 is a PF channel, which is not supported with Culvert "
                          "Flow == Method F."
                        : "ERROR 1527 - Could not find Operating Control Definition  for Channel PF1."),
              std::string::npos)
        << r.run.console;
    EXPECT_EQ(r.run.console.find("Should not be here"), std::string::npos) << r.run.console;
    EXPECT_TRUE(line_starting(r.run.console_lines(), "Run Finished").empty());
  }
}
INSTANTIATE_TEST_SUITE_P(Schemes, FailureUnderMethodF, ::testing::ValuesIn(all_schemes()),
                         [](const ::testing::TestParamInfo<Scheme>& i) { return scheme_name(i.param); });

}  // namespace
}  // namespace kivran::testing::structure_table
