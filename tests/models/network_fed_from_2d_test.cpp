// A network fed through the 2D side: two 0.6 m pipes (20 m each, n 0.013, inverts 10.0 m)
// from node N1 through a fixed-loss manhole MH (K_Fixed 1.0) to a tail held at 11.0 m, both
// running full under a steady 0.5 m3/s. N1 lies in the middle of the cell (7.5, 7.5) of a
// 20 m by 20 m domain of 5 m cells, its ground 12.0 m (above every level the network reaches,
// so the 2D side only passes the flow on). The flow reaches N1 in turn as a 1D inflow at the
// node (the reference), as a source area on the cell of an SX link (a point, a line over two
// cells, the node's own connection), as a sheet from a source area, a 2D QT line or rain over
// the domain running into the SX cell (lowered to the node's bed by its Z flag), and as a
// sheet running into HX cells whose level the node sets (also where the node's level comes from
// an SX cell, which then takes on what the HX cells bring, and from an HT, which takes it out of
// the model), and, beside the inflow at the node, as a second sheet running into HX cells of a
// pit's lone outlet, held at its bed, which takes it out. What HX cells take from the 2D the
// network books arriving. From a dry start and, for the nodes whose level is held, a wet one.
// Every scheme that takes a network, both precisions.
//
// By hand, with V = Q / (0.785 D2) = 1.769 m/s in both pipes and each pipe's friction
// L n2 / (D/4)^1.333 V2 = 0.133 m (g = 9.81): H_MH = 11.0 + friction + 1.0 V2 / 2g = 11.292,
// H_N1 = H_MH + friction = 11.425 m, on every way in. The whole model books the inflow once:
// 0.5 x (3600 - 180 / 2) = 1755 m3 over the hour for the flows ramped in over 3 minutes, and
// 4500 mm/h of rain on the domain's 400 m2 (0.5 m3/s from the start), 1800 m3.

#include <gtest/gtest.h>

#include <cmath>
#include <iomanip>
#include <sstream>
#include <string>
#include <vector>

#include "structure_table.h"

namespace kivran::testing::structure_table {
namespace {

constexpr double kQ = 0.5, kD = 0.6, kArea = 0.785 * kD * kD;

Channel pipe(const std::string& id, double x1, double x2) { return level_pipe(id, 20, 0.013, 10.0, kD, x1, 7.5, x2, 7.5); }

double friction() {
  const double V = kQ / kArea;
  return 20 * 0.013 * 0.013 / std::pow(kD / 4, 1.333) * V * V;
}
double velocity_head() { return (kQ / kArea) * (kQ / kArea) / (2 * g); }
double n1_by_hand() { return 11.0 + 2 * friction() + velocity_head(); }

// A square of the domain by its corners, as a region of a layer.
std::string square(double x1, double y1, double x2, double y2) {
  std::ostringstream o;
  o << "Region 1\n  5\n" << x1 << " " << y1 << "\n" << x2 << " " << y1 << "\n" << x2 << " " << y2 << "\n"
    << x1 << " " << y2 << "\n" << x1 << " " << y1;
  return o.str();
}

// The cells of the domain: N1's (5-10, 5-10), the one west of it (0-5, 5-10), N1's and the
// one east of it (5-15, 5-10), the whole domain.
const std::string kNodeCell = square(5.5, 5.5, 9.5, 9.5), kWestCell = square(0.5, 5.5, 4.5, 9.5),
                  kTwoCells = square(5.5, 5.5, 14.5, 9.5), kDomain = square(0.5, 0.5, 19.5, 19.5);

const std::vector<std::string> kBc2dColumns = {"Type Char(2)", "Flags Char(3)", "Name Char(100)", "f Float",
                                               "d Float",      "td Float",      "a Float",        "b Float"};
Object bc_2d(const std::string& geometry, const char* type, const char* flags, const char* name = "") {
  return {geometry, {type, flags, name, 0.0, 0.0, 0.0, 0.0, 0.0}};
}
const Object kSxAtN1 = bc_2d("Point 7.5 7.5", "SX", "Z");

// The network with its tail, the flow still to be brought in.
Model network() {
  Model m;
  m.channels = {pipe("P1", 7.5, 40), pipe("P2", 40, 60)};
  m.nodes = {{"N1", 7.5, 7.5, 9.9, 10}, {"N3", 60, 7.5, 9.9, 10}};
  m.manholes.push_back({"Point 40 7.5", {"MH", "C", "FX", "", 9.9, 0.0, 0.0, 10.0, 1.0, 0.0, 0.0, "", 0.0, 0.0, 0.0}});
  m.bcs = {{"Point 60 7.5", {"HT", "", "tail", ""}}};
  m.inflow = kQ;
  m.tail = 11.0;
  m.ground = 12.0;
  m.end_hours = 1.0;
  return m;
}

// The network fed by a source area over `region`, with the 2D boundary objects given.
Model fed_by_source(const std::string& region, const std::vector<Object>& bc) {
  Model m = network();
  m.kbc = "BC Database == ..\\bc_dbase\\bc_dbase.csv\nRead GIS SA == ..\\gis\\2d_sa.mif\n";
  m.files["gis/2d_sa.mif"] = mif({"Name Char(100)"}, {{region, {}}});
  m.files["gis/2d_sa.mid"] = "\"inflow\"\n";
  if (!bc.empty()) {
    m.kbc += "Read GIS BC == ..\\gis\\2d_bc.mif\n";
    m.files["gis/2d_bc.mif"] = mif(kBc2dColumns, bc);
    m.files["gis/2d_bc.mid"] = mid(bc);
  }
  return m;
}

struct Way {
  std::string name;
  Model model;
  double booked;  // the volume the whole model takes in, m3
  std::vector<Scheme> schemes = all_schemes();
};

const std::vector<Way>& ways() {
  static const std::vector<Way> v = [] {
    const double ramped = kQ * (3600 - 0.05 * 3600 / 2);
    std::vector<Way> v;
    {
      Model m = network();
      m.bcs.push_back({"Point 7.5 7.5", {"QT", "", "inflow", ""}});
      v.push_back({"QtAtTheNode", m, ramped});
    }
    v.push_back({"SourceOnTheSxCell", fed_by_source(kNodeCell, {kSxAtN1}), ramped});
    v.push_back({"SourceOnTheTwoCellsOfAnSxLine",
                 fed_by_source(kTwoCells, {bc_2d("Line 7.5 7.5 12.5 7.5", "SX", "Z")}), ramped});
    {
      Model m = fed_by_source(kNodeCell, {});
      m.conn_2d["N1"] = "SXZ";
      v.push_back({"SourceOnTheNodesOwnConnection", m, ramped});
    }
    v.push_back({"SheetFromASourceIntoTheSxCell", fed_by_source(kWestCell, {kSxAtN1}), ramped});
    {
      // A 2D QT line across the cell west of N1's.
      Model m = network();
      const std::vector<Object> bc = {kSxAtN1, bc_2d("Line 2.5 5 2.5 10", "QT", "", "inflow")};
      m.kbc = "BC Database == ..\\bc_dbase\\bc_dbase.csv\nRead GIS BC == ..\\gis\\2d_bc.mif\n";
      m.files["gis/2d_bc.mif"] = mif(kBc2dColumns, bc);
      m.files["gis/2d_bc.mid"] = mid(bc);
      v.push_back({"SheetFromAQtLineIntoTheSxCell", m, ramped});
    }
    {
      // Rain over the domain's 16 cells (a region, so that the quadtree mesh's margin beyond
      // the domain takes none): 0.5 m3/s on 400 m2 is 4500 mm/h, 45000 mm over 10 hours.
      Model m = network();
      m.kbc = "BC Database == ..\\bc_dbase\\bc_dbase.csv\nRead GIS BC == ..\\gis\\2d_bc.mif\n"
              "Read GIS RF == ..\\gis\\2d_rf.mif\n";
      m.files["gis/2d_bc.mif"] = mif(kBc2dColumns, {kSxAtN1});
      m.files["gis/2d_bc.mid"] = mid({kSxAtN1});
      m.files["gis/2d_rf.mif"] = mif({"Name Char(100)", "f1 Float", "f2 Float"}, {{kDomain, {}}});
      m.files["gis/2d_rf.mid"] = "\"rain\",1,1\n";
      m.files["bc_dbase/bc_dbase.csv"] =
          "Name,Source,Column 1,Column 2\ninflow,inflow.csv,Time,Q\ntail,tail.csv,Time,H\nrain,rain.csv,Time,R\n";
      m.files["bc_dbase/rain.csv"] = "Time,R\n0,0\n10,45000\n";
      v.push_back({"RainIntoTheSxCell", m, kQ * 3600});
    }
    {
      // An HX line along the three cells north of N1's row (each end joined to N1), fed by a
      // sheet from the cell west of N1's. On the classic scheme the two half steps of a step
      // hand the HX cells different flows even when steady; the network's step over both
      // takes their mean (the last half step's alone passed 0.498 m3/s and lost 0.5 % of the
      // water at the link).
      const std::vector<Object> bc = {bc_2d("Line 2.5 12.5 12.5 12.5", "HX", ""),
                                      bc_2d("Line 2.5 12.5 7.5 7.5", "CN", ""),
                                      bc_2d("Line 12.5 12.5 7.5 7.5", "CN", "")};
      v.push_back({"SheetIntoHxCells", fed_by_source(kWestCell, bc), ramped});
      // The same with a 2D step of 2 s over the network's 1 s (two network steps a 2D step,
      // one in each half step) and with a 2D step of 0.5 s under the network's 1 s (each network step over
      // two 2D steps).
      Model twice = fed_by_source(kWestCell, bc);
      twice.jcf.push_back("1D Timestep == 1");
      twice.timestep = 2;
      v.push_back({"SheetIntoHxCellsNetworkStepsTwice", twice, ramped});
      Model half = fed_by_source(kWestCell, bc);
      half.jcf.push_back("1D Timestep == 1");
      half.timestep = 0.5;
      v.push_back({"SheetIntoHxCellsNetworkStepsOverTwo2dSteps", half, ramped});
      // The same HX cells with an SX point on N1 as well: N1 takes its level from its SX cell
      // and hands the water its HX cells bring on to that cell, which the pipes draw from.
      std::vector<Object> both = bc;
      both.push_back(kSxAtN1);
      v.push_back({"SheetIntoHxCellsOfAnSxNode", fed_by_source(kWestCell, both), ramped});
      // And from a wet start: 5 cm over the domain's ground (20 m3), drained within the hour.
      Model wet = fed_by_source(kWestCell, both);
      wet.initial_level = 12.05;
      v.push_back({"SheetIntoHxCellsOfAnSxNodeWetStart", wet, ramped});
      // The same HX cells over N1 held by an HT at its level by hand: the boundary takes the
      // sheet's water that its HX cells bring and feeds the pipes.
      Model held = fed_by_source(kWestCell, bc);
      held.bcs.push_back({"Point 7.5 7.5", {"HT", "", "head", ""}});
      held.files["bc_dbase/bc_dbase.csv"] =
          "Name,Source,Column 1,Column 2\ninflow,inflow.csv,Time,Q\ntail,tail.csv,Time,H\nhead,head.csv,Time,H\n";
      std::ostringstream head;
      head << std::setprecision(10) << "Time,H\n0," << n1_by_hand() << "\n10," << n1_by_hand() << "\n";
      held.files["bc_dbase/head.csv"] = head.str();
      v.push_back({"SheetIntoHxCellsOfALevelBoundaryNode", held, ramped});
      held.initial_level = 12.05;
      v.push_back({"SheetIntoHxCellsOfALevelBoundaryNodeWetStart", held, ramped});
    }
    {
      // N1 fed at the node as the reference, and a second sheet from the north-west cell
      // running into HX cells along the rest of the top row, joined to the lone outlet of a pit with no 2D
      // connection at (17.5, 12.5): held at its bed (a virtual pipe's outlet), the outlet takes
      // the sheet's water out of the model. Both inflows are booked.
      Model m = fed_by_source(square(0.5, 15.5, 4.5, 19.5),
                              {bc_2d("Line 7.5 17.5 17.5 17.5", "HX", ""), bc_2d("Line 7.5 17.5 17.5 12.5", "CN", ""),
                               bc_2d("Line 17.5 17.5 17.5 12.5", "CN", "")});
      m.bcs.push_back({"Point 7.5 7.5", {"QT", "", "inflow", ""}});
      // The pit: a point of the network layer, 0.6 m across, its invert 11.9 m.
      std::vector<Object> channels;
      for (const Channel& c : m.channels) channels.push_back(network_object(c));
      channels.push_back({"Point 17.5 12.5", {"PIT1", "C", "", "", 0.0, 0.0, 11.9, 11.9, 0.0, "0", "", "NO", 0, 0.6,
                                              0.0, 1, 0.0, 0.0, 0.0, 0.0}});
      m.files["gis/1d_nwk.mif"] = mif(kNetworkColumns, channels);
      m.files["gis/1d_nwk.mid"] = mid(channels);
      v.push_back({"SheetIntoHxCellsOfANodeHeldAtItsBed", m, 2 * ramped});
      Model wet = m;
      wet.initial_level = 12.05;
      v.push_back({"SheetIntoHxCellsOfANodeHeldAtItsBedWetStart", wet, 2 * ramped});
    }
    return v;
  }();
  return v;
}

struct WayParam {
  std::size_t index;
  Scheme scheme;
};
std::vector<WayParam> way_params() {
  std::vector<WayParam> p;
  for (std::size_t k = 0; k < ways().size(); ++k)
    for (const Scheme s : ways()[k].schemes) p.push_back({k, s});
  return p;
}

class NetworkFedFrom2d : public ::testing::TestWithParam<WayParam> {};

// The pipes carry the inflow and the nodes stand at their levels by hand, each way in, each
// scheme; the network's account and the whole model's close, and the whole model books the
// inflow once.
TEST_P(NetworkFedFrom2d, CarriesTheInflowOnceAtItsLevelsByHand) {
  const Way& w = ways()[GetParam().index];
  const StructureRun r = run_case(w.model, GetParam().scheme);
  expect_complete(r, w.model, {"P1", "P2"});
  if (HasFatalFailure()) return;
  for (const char* p : {"P1", "P2"}) EXPECT_NEAR(r.flow(p), kQ, 0.001) << p;
  EXPECT_NEAR(r.level("MH"), r.level("N3") + friction() + 1.0 * velocity_head(), 0.0002);
  EXPECT_NEAR(r.level("N1"), r.level("MH") + friction(), 0.0002);
  EXPECT_NEAR(r.level("N1"), 11.0 + 2 * friction() + velocity_head(), 0.001);

  const std::map<std::string, std::vector<double>> mb =
      csv_columns(r.run.lines("model/results/" + r.name + "_MB.csv"));
  ASSERT_EQ(mb.count("Q Vol In"), 1u) << r.run.text("model/results/" + r.name + "_MB.csv");
  EXPECT_NEAR(sum_of(mb.at("Q Vol In")), w.booked, 0.001 * w.booked);
  EXPECT_LT(std::fabs(mb.at("Cum ME (%)").back()), 0.01);

  // What HX cells take from the 2D the network books arriving, whatever sets the node's level.
  const auto bc = w.model.files.find("gis/2d_bc.mid");
  if (bc == w.model.files.end() || bc->second.find("\"HX\"") == std::string::npos) return;
  const std::string two_d = "model/results/" + r.name + (GetParam().scheme == Scheme::classic ? "_MB2D.csv" : "_MB_VELIX.csv");
  const std::map<std::string, std::vector<double>> grid = csv_columns(r.run.lines(two_d));
  const std::map<std::string, std::vector<double>> net = csv_columns(r.run.lines("model/results/" + r.name + "_MB1D.csv"));
  ASSERT_TRUE(grid.count("Jo HX V Out") == 1 && net.count("HX2D V In") == 1) << r.run.text(two_d);
  const double from_2d = sum_of(grid.at("Jo HX V Out")) - sum_of(grid.at("Jo HX V In")),
               into_1d = sum_of(net.at("HX2D V In")) - sum_of(net.at("HX2D V Out"));
  EXPECT_GT(from_2d, 0.25 * w.booked);  // the cells carry a real share of the sheet
  EXPECT_NEAR(into_1d, from_2d, 0.001 * w.booked);
}

INSTANTIATE_TEST_SUITE_P(Ways, NetworkFedFrom2d, ::testing::ValuesIn(way_params()),
                         [](const ::testing::TestParamInfo<WayParam>& i) {
                           return ways()[i.param.index].name + "_" + scheme_name(i.param.scheme);
                         });

}  // namespace
}  // namespace kivran::testing::structure_table
