// Plot-output regions: region objects of a layer read through the sizing scan and pass 2
// (5 rows by 7 columns of 10 m cells; rows run along y, columns along x), and the per-step
// totals over a field whose values are known at every cell and face.

#include <gtest/gtest.h>

#include <cmath>
#include <tuple>

#include "../../commands/tests/pass2_test_support.h"
#include "cell_selection/po_regions.h"
#include "commands/pass2.h"
#include "gis/gis_close.h"
#include "gis/gis_header_write.h"
#include "gis/gis_open.h"

namespace kivran::testing {
namespace {

namespace cs_ = kivran::cell_selection;

class PoRegions : public Pass2Test {
 protected:
  void SetUp() override {
    Pass2Test::SetUp();
    cs_::po_region_store().reset();
    commands::pass2_hooks().po_region_cells = &cs_::po_region_cells;
  }
};

using Entry = std::tuple<int, int, int, int, int>;  // type, L1, L2, L3, L4
using Face = std::tuple<int, int, int, double, double>;  // i, j, kind, u weight, v weight

std::vector<Face> faces(const cs_::PoRegionLocation& loc) {
  std::vector<Face> out;
  for (const cs_::PoCellEntry& c : loc.cells) out.emplace_back(c.i, c.j, c.kind, c.u_weight, c.v_weight);
  return out;
}

TEST_F(PoRegions, RegionsOfALayerGiveEntriesCellsAndFacesSizedByTheScan) {
  // One cell at row 2, column 5 (padded (4, 7)); two rows by three columns from row 3,
  // column 1 (padded 5..6, 3..5); a type naming no output.
  layer("po_r", po_columns(),
        {{"Region", {{41, 11}, {49, 11}, {49, 19}, {41, 19}, {41, 11}}, "\"QIn\",\"One\",\"\""},
         {"Region", {{1, 21}, {29, 21}, {29, 39}, {1, 39}, {1, 21}}, "\"qout vol HMAX\",\"Block\",\"\""},
         {"Region", {{1, 1}, {9, 1}, {9, 9}, {1, 9}, {1, 1}}, "\"H\",\"None\",\"\""}});
  const std::vector<kc::PlotOutputTables> t = read_model("Read GIS PO == po_r.mif\n", 1);

  std::vector<Entry> got;
  for (const kc::PoEntry& e : t[0].entries) got.emplace_back(e.type, e.i1, e.j1, e.i2, e.j2);
  EXPECT_EQ(got, (std::vector<Entry>{{50, -1, 0, 99999, 0},
                                     {51, -2, 0, 99999, 0},
                                     {52, -3, 0, 99999, 0},
                                     {54, -4, 0, 99999, 0}}));
  EXPECT_EQ(t[0].entries[1].name, "Block");
  EXPECT_EQ(t[0].type_list, (std::vector<int>{50, 51, 52, 54}));

  const cs_::PoRegionTables& rt = cs_::po_region_store().domain(1);
  ASSERT_EQ(rt.locations.size(), 4u);
  // Inflow across the lower and left sides counts +1, across the upper and right sides -1.
  EXPECT_EQ(faces(rt.locations[0]), (std::vector<Face>{{3, 7, cs_::kPoVFace, 0, 1},
                                                       {4, 6, cs_::kPoUFace, 1, 0},
                                                       {4, 7, cs_::kPoVFace, 0, -1},
                                                       {4, 7, cs_::kPoUFace, -1, 0}}));
  // The block's outline: ten faces, signs turned for QOut.
  const cs_::PoRegionLocation& out = rt.locations[1];
  EXPECT_EQ(out.totals.n_entries, 10);
  double sum = 0;
  for (const cs_::PoCellEntry& c : out.cells) sum += c.u_weight + c.v_weight;
  EXPECT_EQ(sum, 0.0);
  EXPECT_EQ(std::get<3>(faces(out)[1]) + std::get<4>(faces(out)[0]), -2.0);  // lower-left cell: both inflow sides
  std::vector<std::pair<int, int>> cells;
  for (const cs_::PoCellEntry& c : rt.locations[2].cells) {
    EXPECT_EQ(c.kind, cs_::kPoLevelCell);
    cells.emplace_back(c.i, c.j);
  }
  EXPECT_EQ(cells, (std::vector<std::pair<int, int>>{{5, 3}, {5, 4}, {5, 5}, {6, 3}, {6, 4}, {6, 5}}));
  EXPECT_EQ(rt.locations[0].x.size(), 5u);
  EXPECT_DOUBLE_EQ(rt.locations[0].x[0], kX1 + 41);

  // The scan counted exactly what pass 2 stored.
  EXPECT_EQ(rt.counted, rt.stored);
  EXPECT_EQ(rt.counted, (cs_::PoRegionCounts{4, 4, 10, 5}));
}

TEST_F(PoRegions, ExternalSolverEntriesAreCountedByTheScan) {
  cs().solver_select = 2;
  layer("po_r", po_columns(),
        {{"Region", {{41, 11}, {49, 11}, {49, 19}, {41, 19}, {41, 11}}, "\"QIn Vol SS\",\"One\",\"\""}});
  const std::vector<kc::PlotOutputTables> t = read_model("Read GIS PO == po_r.mif\n", 1);
  // QIn: its entry and four faces; Vol: its entry and one solver volume; SS: its entry and one source cell.
  ASSERT_EQ(t[0].entries.size(), 9u);
  EXPECT_EQ(t[0].entries[0].j1, -4);
  std::vector<int> types;
  for (const kc::PoEntry& e : t[0].entries) types.push_back(e.type);
  EXPECT_EQ(types, (std::vector<int>{50, 32, 31, 32, 31, 52, 14, 55, 40}));
  EXPECT_EQ(t[0].entries[6].i1, 4);
  EXPECT_EQ(t[0].entries[6].i2, -4);
  EXPECT_EQ(t[0].entries[6].j2, 7);
  EXPECT_EQ(t[0].type_list, (std::vector<int>{50, 52, 55}));
  const cs_::PoRegionTables& rt = cs_::po_region_store().domain(1);
  EXPECT_EQ(rt.locations[1].cells[0].kind, cs_::kPoSolverVolume);
  EXPECT_EQ(rt.locations[1].cells[0].solver_entry, 7);
}

TEST_F(PoRegions, StoringPassDrawsEachRegionIntoThePlotLayerAndList) {
  gis::GisFieldSchema& schema = gis::gis_field_schema();
  schema.reset();
  schema.add("ID", "Char", 30);
  schema.add("Source", "Char", 2);
  schema.add("Type", "Char", 20);
  cs_::po_region_layer() = gis::OpenGIS(path("run_PLOT_R.mif"), "R", "O ", false);
  gis::gisWriteHeader(cs_::po_region_layer());
  int list = 0;
  core::open_unit(list, "O ", path("run_PLOT.csv"), 0);
  kc::plot_object_layers().list_unit = list;
  // A type naming no output is drawn all the same; the scan draws nothing.
  layer("po_r", po_columns(),
        {{"Region", {{41, 11}, {49, 11}, {49, 19}, {41, 19}, {41, 11}}, "\"QIn QOut\",\"One\",\"\""},
         {"Region", {{1, 1}, {9, 1}, {9, 9}, {1, 9}, {1, 1}}, "\"H\",\"None \",\"\""}});
  read_model("Read GIS PO == po_r.mif\n", 1);
  gis::gisCloseLayer(cs_::po_region_layer());
  cs_::po_region_layer() = 0;
  core::close_unit(list);
  kc::plot_object_layers().reset();
  EXPECT_EQ(read_text(path("run_PLOT_R.mid")), "\"One\",\"2D\",\"QIn QOut\"\n\"None\",\"2D\",\"H\"\n");
  EXPECT_EQ(read_text(path("run_PLOT.csv")), "\"One\",\"2D\",\"QIn QOut\",\"R\"\n\"None\",\"2D\",\"H\",\"R\"\n");
  const std::string mif = read_text(path("run_PLOT_R.mif"));
  EXPECT_NE(mif.find("Region 1\n 5\n     1041.000000     2011.000000"), std::string::npos) << mif;
  EXPECT_NE(mif.find("    Pen (1,2,0)"), std::string::npos);
}

// A 5 by 5 padded grid of 10 m cells; the region is cell (3, 3) with its four faces.
// Levels H(i, j) = 1 + 0.1 i + 0.01 j over a bed 2 m below datum; every face carries
// velocity 0.5, so the faces into the cell (lower and left) flow in and the others flow out.
TEST(PoRegionValues, TotalsOverAnAnalyticField) {
  const int n = 5;
  std::vector<double> h(25), d(25, 2.0), u(25, 0.5), v(25, 0.5), du(25, 2.0), dv(25, 2.0), area(25, 1.0),
      src(25, 0.002), pair(50, 0.0005);
  std::vector<std::uint8_t> wet(25, 1), act(25, 1);
  cs_::PoRegionGrids g;
  g.nx = g.ny = n;
  g.cell_size = 10;
  for (int i = 1; i <= n; ++i)
    for (int j = 1; j <= n; ++j) h[g.at(i, j)] = 1 + 0.1 * i + 0.01 * j;
  g.h = h, g.d = d, g.wet = wet, g.u = u, g.v = v, g.du = du, g.dv = dv, g.u_active = act, g.v_active = act;
  g.area_factor = area, g.source = src, g.source_pair = pair;

  const std::vector<cs_::PoCellEntry> in = {{2, 3, cs_::kPoVFace, 0, 0, 1},
                                            {3, 2, cs_::kPoUFace, 0, 1, 0},
                                            {3, 3, cs_::kPoVFace, 0, 0, -1},
                                            {3, 3, cs_::kPoUFace, 0, -1, 0}};
  std::vector<cs_::PoCellEntry> out = in;
  for (auto& c : out) c.u_weight = -c.u_weight, c.v_weight = -c.v_weight;
  const std::vector<cs_::PoCellEntry> cell = {{3, 3, cs_::kPoLevelCell, 0, 0, 0}};
  const std::vector<cs_::PoCellEntry> source = {{3, 3, cs_::kPoSourceCell, 0, 0, 0}};

  cs_::PoLocationTotals t;
  // Face depths: mean level of the two cells + 2; q = 0.5 * 10 * depth.
  const double h33 = 1.33, q_low = 5 * ((1.23 + h33) / 2 + 2), q_left = 5 * ((1.32 + h33) / 2 + 2);
  cs_::po_region_values(t, in, g);
  EXPECT_NEAR(cs_::po_region_reported_value(cs_::kPoFlowIn, t), q_low + q_left, 1e-12);
  cs_::po_region_values(t, out, g);
  const double q_up = 5 * ((1.43 + h33) / 2 + 2), q_right = 5 * ((1.34 + h33) / 2 + 2);
  EXPECT_NEAR(cs_::po_region_reported_value(cs_::kPoFlowOut, t), q_up + q_right, 1e-12);

  cs_::po_region_values(t, cell, g);
  EXPECT_NEAR(cs_::po_region_reported_value(cs_::kPoVolume, t), (h33 + 2) * 100, 1e-12);
  EXPECT_NEAR(cs_::po_region_reported_value(cs_::kPoAverageLevel, t), h33, 1e-15);
  EXPECT_NEAR(cs_::po_region_reported_value(cs_::kPoMaxLevel, t), h33, 1e-15);
  cs_::po_region_values(t, source, g);
  EXPECT_NEAR(cs_::po_region_reported_value(cs_::kPoSinkSource, t), (0.002 + 0.001) * 100, 1e-12);
  g.external_solver = true;
  cs_::po_region_values(t, source, g);
  EXPECT_NEAR(cs_::po_region_reported_value(cs_::kPoSinkSource, t), 0.2, 1e-12);

  // A dry cell reports no level; a flow of exactly 0.001 adds nothing.
  wet[g.at(3, 3)] = 0;
  cs_::po_region_values(t, cell, g);
  EXPECT_EQ(cs_::po_region_reported_value(cs_::kPoAverageLevel, t), cs_::kPoNoValue);
  EXPECT_EQ(cs_::po_region_reported_value(cs_::kPoMaxLevel, t), cs_::kPoNoValue);
  EXPECT_EQ(cs_::po_region_reported_value(cs_::kPoVolume, t), 0.0);
  wet[g.at(3, 3)] = 1;
  const double depth = (1.32 + h33) / 2 + 2;
  u[g.at(3, 2)] = 0.001 / (10 * depth);
  cs_::po_region_values(t, {in.begin() + 1, in.begin() + 2}, g);
  EXPECT_LE(t.flow, 0.0);
}

}  // namespace
}  // namespace kivran::testing
