// A small quadtree model's boundaries and 1D links through the console program: 20 m base
// cells over 0 to 200 x 0 to 100 (with a spare cell each way), 10 m cells where the nesting
// region holds base-cell centres (x 110 to 150, y 50 and 70: 6 base cells, 24 of 10 m), a
// flat bed at 10.2 but for two cells beside the pit. A check run counts the boundaries,
// reads them onto the mesh's cells and writes the boundary tables and check layers.

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <fstream>
#include <map>
#include <string>
#include <vector>

#include "golden.h"
#include "model_run.h"
#include "result_readers.h"

namespace kivran::testing {
namespace {

// The cells a line selects are those whose centres lie along it: the HT line at x 125 from
// y 5 to 95 three base cells and four 10 m cells (7), the HQ line at x 195 five base cells,
// the flow line at x 65 from y 65 two, the HX line along y 45 from x 52 to 118 the base
// cells at x 70 and 90 and the 10 m cells at x 105 and 115 (4). SX: the point, and the pit
// the limit of 10 it may spread to (11). Source areas: all four regions (Spread and PitFlow
// 2 x 2 base-cell centres, Burst 2 x 2, Losses 2); rainfall: the global one and the polygon.
TEST(QtLinks, ACheckRunCountsTheBoundariesThenReadsThemOntoBothLevels) {
  const ModelRun r = run_model("qt_links", "links.kcf");
  const std::string klf = r.text("links.klf");
  for (const char* line :
       {"Found 4 SA Boundaries for Quadtree Model", "Found 2 RF Boundaries for Quadtree Model",
        "Found 1 HQ Boundaries for Quadtree Model", "Found 1 HT Boundaries for Quadtree Model",
        "Found 11 SX Boundaries for Quadtree Model", "Found 6 HX Boundaries for Quadtree Model"})
    EXPECT_NE(klf.find(std::string(line) + "\n"), std::string::npos) << line;
  for (const char* line : {"Line object with type BC layer with type: HT found 7 cells.",
                           "Line object with type BC layer with type: HQ found 5 cells.",
                           "Line object with type BC layer with type: QT found 2 cells.",
                           "Line object with type BC layer with type: HX found 4 cells.",
                           "Region object SA boundary with name: PitFlow selected 4 potential cells.",
                           "Region object SA boundary with name: Losses selected 2 potential cells.",
                           "Region object RF boundary with name: Storm selected 4 potential cells.",
                           "Found     2 1D connections", "Processing HX connection with 4 cells."})
    EXPECT_NE(r.console.find(line), std::string::npos) << line;
  EXPECT_EQ(r.console.find("ERROR 2"), std::string::npos) << r.console;
  // The lateral's head node has its bed at its invert of 10.0 and its storage table starts
  // 1 mm below it: the SX point's 10 m cell (10.2) is lowered to 9.999 - 0.05 = 9.949 by
  // 0.251, below the 0.3 that makes it a warning, so only the log says so.
  const std::string lowered = "CHECK 2118 - Lowered SX ZC Zpt by 0.25m to 1D node bed level.";
  EXPECT_NE(klf.find(lowered), std::string::npos);
  EXPECT_EQ(r.console.find(lowered), std::string::npos);

  // Rainfall after its losses, in the log: the global 5, 5, 5 mm at 0, 1 and 2 h less an
  // initial loss of 7 mm (the first value takes none) are 5, 0, 3; the source area's 3.6 mm
  // over 0.1 h on 1 km2 is 10 m3/s; an initial loss of 5 mm on 0, 2, 4, 6 leaves 0, 0, 1, 6.
  for (const char* rows : {"...Applying an initial loss of 7.mm...\n"
                           "...Applying a continuing loss of 0.mm/h...\n"
                           "...Rainfall histogram conversion after IL and CL is:\n"
                           "    1       0.000      5.0000\n    2       1.000      0.0000\n    3       2.000      3.0000\n",
                           "...Multiplying the excess rainfall by the catchment area of 1000000.m2...\n"
                           "SA Rainfall histogram conversion: Time (Col 1), and m3/s (Col 2) after losses and factors is:\n"
                           "    1       0.000      0.0000\n    2       0.100     10.0000\n",
                           "...Rainfall histogram conversion after IL and CL is:\n    1       0.000      0.0000\n"
                           "    2       1.000      0.0000\n    3       2.000      1.0000\n    4       3.000      6.0000\n"})
    EXPECT_NE(klf.find(rows), std::string::npos) << rows;

  // The boundary tables as read, in both precisions. The HQ line's table is Manning flow over
  // its five 20 m cells: at 10.3, 100 m x 0.1^(5/3) x sqrt(0.001) / 0.03 = 2.271.
  const std::string tables = with_placeholders(r, r.text("check/links_2d_bc_tables_check.csv"));
  const fs::path plain = r.file("check/tables_plain.csv");
  std::ofstream(plain) << tables;
  expect_golden(plain.string(), "qt_links/expected/links_2d_bc_tables_check.csv");
  EXPECT_NE(tables.find("    11,           2.271,    10.300\n"), std::string::npos);

  if (!have_program("ogrinfo")) GTEST_SKIP() << "ogrinfo not installed";
  // The boundary cell check layer: one outline per cell an object took, on its own level.
  std::map<std::string, std::vector<std::string>> cells;
  for (const Record& c : ogr_records(r.file("check/links_bcc_check.mif"), true)) {
    EXPECT_EQ(c.at("Domain_Name"), "ORTIS");
    cells[c.at("Type")].push_back(c.at("geometry"));
    if (c.at("Type") == "HT") EXPECT_EQ(c.at("Source"), "Tail");
    if (c.at("Type") == "HQ") EXPECT_EQ(c.at("Source"), "Slope: 0.001");
  }
  std::map<std::string, std::size_t> per_type;
  for (const auto& [type, list] : cells) per_type[type] = list.size();
  EXPECT_EQ(per_type, (std::map<std::string, std::size_t>{{"HQ", 5}, {"HT", 7}, {"HX", 4}, {"QT", 2}, {"SX", 4}}));
  // The HT line on both levels, from its foot up.
  EXPECT_EQ(cells["HT"], (std::vector<std::string>{
                             "POLYGON ((140 20,140 0,120 0,120 20,140 20))", "POLYGON ((140 40,140 20,120 20,120 40,140 40))",
                             "POLYGON ((130 50,130 40,120 40,120 50,130 50))", "POLYGON ((130 60,130 50,120 50,120 60,130 60))",
                             "POLYGON ((130 70,130 60,120 60,120 70,130 70))", "POLYGON ((130 80,130 70,120 70,120 80,130 80))",
                             "POLYGON ((140 100,140 80,120 80,120 100,140 100))"}));
  EXPECT_EQ(cells["HX"], (std::vector<std::string>{
                             "POLYGON ((80 60,80 40,60 40,60 60,80 60))", "POLYGON ((100 60,100 40,80 40,80 60,100 60))",
                             "POLYGON ((110 50,110 40,100 40,100 50,110 50))", "POLYGON ((120 50,120 40,110 40,110 50,120 50))"}));
  // The pit asks for 3 cells: its own (10.2), then, of those sharing a corner with the cells
  // it has, the lowest above its own level: 10.3 east of it, then 10.4 south of it. The SX
  // point's 10 m cell last.
  EXPECT_EQ(cells["SX"], (std::vector<std::string>{
                             "POLYGON ((20 100,20 80,0 80,0 100,20 100))", "POLYGON ((40 100,40 80,20 80,20 100,40 100))",
                             "POLYGON ((20 80,20 60,0 60,0 80,20 80))", "POLYGON ((160 80,160 70,150 70,150 80,160 80))"}));

  // The mesh as set up: 84 - 6 + 24 cells; the SX point's cell at 9.949.
  const std::vector<Record> grd = ogr_records(r.file("check/links_grd_check.mif"), true);
  EXPECT_EQ(grd.size(), 102u);
  for (const Record& c : grd)
    if (c.at("geometry") == "POLYGON ((160 80,160 70,150 70,150 80,160 80))")
      EXPECT_NEAR(std::stod(c.at("ZC")), 9.949, 0.0005);

  // Source areas: all the cells of Spread, only the pit's three cells of PitFlow's four.
  std::map<std::string, std::string> sac;
  for (const Record& s : ogr_records(r.file("check/links_sac_check.mif"), true))
    sac[s.at("BC_Name")] = s.at("BC_Desc") + " " + s.at("geometry");
  EXPECT_EQ(sac["Spread"].rfind("Active 2D cell for Inflow 'Spread' No. Cells = 4)", 0), 0u) << sac["Spread"];
  EXPECT_EQ(sac["PitFlow"],
            "Active 2D cell for Inflow 'PitFlow' No. Cells = 3) MULTIPOLYGON (((20 80,20 60,0 60,0 80,20 80)),"
            "((20 100,20 80,0 80,0 100,20 100)),((40 100,40 80,20 80,20 100,40 100)))");
}

// The run's settings as the reader takes them: the log's detail lists each series as read
// (source areas from "Verbose == ON", the others only at HIGH); a stream option of a source
// area that names neither ONLY nor IGNORE is warned about once per object, when it is read
// rather than counted.
TEST(QtLinks, LogDetailAndStreamOptions) {
  const ModelRun on = run_model("qt_links", "links.kcf");
  const ModelRun high = run_model("qt_links", "detail.kcf");
  for (const char* line : {"step: 2 time: 0.1 flow: 3.6\n", "step: 4 time: 3. flow: 6.\n"}) {
    EXPECT_NE(on.console.find(line), std::string::npos) << line;
    EXPECT_NE(high.text("detail.klf").find(line), std::string::npos) << line;
  }
  for (const char* line : {"step: 2 time: 1. level: 10.6\n", "step: 3 time: 2. rf depth: 5.\n",
                           "step: 2 time: 0.1 rf depth: 3.6\n"}) {
    EXPECT_EQ(on.console.find(line), std::string::npos) << line;
    EXPECT_NE(high.console.find(line), std::string::npos) << line;
    EXPECT_NE(high.text("detail.klf").find(line), std::string::npos) << line;
  }

  const ModelRun streams = run_model("qt_links", "streams.kcf");
  EXPECT_EQ(streams.console.find("ERROR 2"), std::string::npos) << streams.console;
  const std::string warning =
      "WARNING 2462 - Expecting one of \"ONLY\" or \"IGNORE\" after Read GIS SA STREAM option.";
  std::size_t n = 0;
  for (std::size_t at = 0; (at = streams.console.find(warning, at)) != std::string::npos; at += warning.size()) ++n;
  EXPECT_EQ(n, 2u) << streams.console;  // Burst and Losses; Spread's layer says ONLY
  EXPECT_NE(streams.console.find("Unexpected Flag = Read GIS SA STREAM"), std::string::npos);
}

// In US customary units depths are inches and areas square miles: the global 5, 5, 5 less
// 7 inches is 5, 0, 3; 3.6 inches in 0.1 h on 0.001 square miles (27878.4 ft2) is
// 0.3 ft x 27878.4 ft2 / 360 s = 23.232 ft3/s.
TEST(QtLinks, RainfallInUsCustomaryUnits) {
  const ModelRun r = run_model("qt_links", "us.kcf");
  EXPECT_EQ(r.console.find("ERROR 2"), std::string::npos) << r.console;
  const std::string klf = r.text("us.klf");
  for (const char* rows : {"...Applying an initial loss of 7.inches...\n...Applying a continuing loss of 0.inches/h...\n"
                           "...Rainfall histogram conversion after IL and CL is:\n"
                           "    1       0.000      5.0000\n    2       1.000      0.0000\n    3       2.000      3.0000\n",
                           "...Multiplying the excess rainfall by the catchment area of 0.001 square miles...\n"
                           "SA Rainfall histogram conversion: Time (Col 1), and m3/s (Col 2) after losses and factors is:\n"
                           "    1       0.000      0.0000\n    2       0.100     23.2320\n"})
    EXPECT_NE(klf.find(rows), std::string::npos) << rows;
}

// Three flow lines without their A flag: the first takes the cells at (70, 70) and (70, 90);
// the second, along y 70, is refused the first of them (ERROR 2032 at that cell), which is
// freed, and keeps the cells at x 50 and 90; the third then takes the freed cell. The run
// goes on.
TEST(QtLinks, AContestedCellIsFreedForTheNextFlowLine) {
  const ModelRun r = run_model("qt_links", "contest.kcf");
  EXPECT_NE(r.text("contest.klf").find("Found 6 HX Boundaries for Quadtree Model\n"), std::string::npos);
  EXPECT_EQ(r.console.find("ERROR found processing .kbc file"), std::string::npos) << r.console;
  if (!have_program("ogrinfo")) GTEST_SKIP() << "ogrinfo not installed";
  std::vector<std::string> qt;
  for (const Record& c : ogr_records(r.file("check/contest_bcc_check.mif"), true))
    if (c.at("Type") == "QT") qt.push_back(c.at("geometry"));
  EXPECT_EQ(qt, (std::vector<std::string>{
                    "POLYGON ((80 80,80 60,60 60,60 80,80 80))", "POLYGON ((80 100,80 80,60 80,60 100,80 100))",
                    "POLYGON ((60 80,60 60,40 60,40 80,60 80))", "POLYGON ((100 80,100 60,80 60,80 80,100 80))",
                    "POLYGON ((80 80,80 60,60 60,60 80,80 80))"}));
  int contested = 0;
  for (const Record& m : ogr_records(r.file("contest_messages.mif"), true)) {
    if (m.at("Message").rfind("ERROR 2032 - Trying to apply a QT boundary to a 2D cell already assigned", 0) != 0)
      continue;
    ++contested;
    double x = 0, y = 0;
    ASSERT_EQ(std::sscanf(m.at("geometry").c_str(), "POINT (%lf %lf)", &x, &y), 2) << m.at("geometry");
    EXPECT_TRUE(x > 60 && x < 80 && y > 60 && y < 80) << m.at("geometry");
  }
  EXPECT_EQ(contested, 1);
}

// Faults of a model's links, each stopping the run with its message: an HX line under the
// static head at the 1D/2D interface (in the counting pass of set-up), a source area on pit
// cells that holds none (reported, then the stop after the file), a pit whose 2D connection
// is a line's code (reported, then the stop after the pits), rainfall with a step of no
// length (no rate can be made of it), a source area given both ALL and PIT, a rainfall
// polygon with a factor of 0, an SX point off the mesh and a rainfall line (each reported,
// then the stop after the file, "CHECK INSIDE GRID" being ERROR by default), a rainfall
// polygon whose factor is not a number (the stop at once), a scenario block closed twice
// (the mesh's set-up reads the boundary file first and stops at it).
TEST(QtLinks, FaultsStopTheRunWithTheirMessages) {
  const std::string deferred = "ERROR found processing .kbc file for Quadtree model.  See messages or log file above.";
  const struct {
    const char* kcf;
    std::vector<std::string> messages;  // in order
  } cases[] = {
      {"static", {"Should not be here - Quadtree and static_head"}},
      {"nopits", {"ERROR 2212 - No 2D SX pit cells within SA PIT inflow polygon.", "SA PIT polygon Name = Spread", deferred}},
      {"codes", {"ERROR 2016 - Unrecognisable 2D connection specified for node or pit.", "Connection specified = HX",
                 deferred}},
      {"options", {"ERROR 2213 - Only one of ALL, PITS, PO and TRIGGER can be used for Read GIS SA."}},
      {"zero", {"ERROR 2460 - RF f1 and/or f2 attribute set to zero.",
                "   Use \"ZERO RAINFALL CHECK == WARNING\" to convert error to warning."}},
      {"outside", {"ERROR 2836 - No cell selected by point object: BC layer with type: SX", deferred}},
      {"rfline", {"ERROR 2835 - Not expecting line for bc type: RF boundary with name: Storm", deferred}},
      {"record", {"ERROR 2019 - Reading 2D BC data while allocating memory."}},
      {"repeat", {"ERROR 2054 - Rainfall hyetograph times must increase from row to row.", "Row 3 at time 1. of Repeat"}},
      {"blocks", {"ERROR 0041 - \"End If\" or \"Else\" found in incorrect location [10]."}},
  };
  for (const auto& c : cases) {
    const ModelRun r = run_model("qt_links", std::string(c.kcf) + ".kcf");
    EXPECT_NE(r.status, 0) << c.kcf;
    std::size_t at = 0;
    for (const std::string& m : c.messages) {
      at = r.console.find(m, at);
      ASSERT_NE(at, std::string::npos) << c.kcf << ": " << m << "\n" << r.console;
    }
    EXPECT_EQ(r.console.find("ERROR 0090"), std::string::npos) << c.kcf;
    EXPECT_FALSE(r.has(std::string("check/") + c.kcf + "_grd_check.mif")) << c.kcf;
    fs::remove_all(r.dir);
  }
}

// An SX region whose ring starts and closes on the lateral's head node (ring.kcf) links to that
// one node: its cells are lowered to the node's bed (9.999 - 0.05 = 9.949, by 0.25 from 10.2),
// with no ERROR 2027 for the node met twice, and the check run ends well.
TEST(QtLinks, AnSxRegionClosedOnItsNodeLinksToIt) {
  const ModelRun r = run_model("qt_links", "ring.kcf");
  EXPECT_EQ(r.status, 0) << r.console;
  EXPECT_EQ(r.console.find("ERROR 2"), std::string::npos) << r.console;
  EXPECT_NE(r.console.find("Processing SX connection with 4 cells."), std::string::npos) << r.console;
  EXPECT_NE(r.text("ring.klf").find("CHECK 2118 - Lowered SX ZC Zpt by 0.25m to 1D node bed level."),
            std::string::npos);
  fs::remove_all(r.dir);
}

// The run of the hour with the creek's nodes at the smallest storage (drains.kcf, on the half
// second 1D step of links.jcf): the 0.6 m culvert has nodes of 1 to 33 m2 tied through the HX
// line to four cells of 100 to 400 m2, whose exchange drains them past their beds again and
// again. What holding them at their beds adds is booked with the imposed levels (some 50,000
// to 60,000 m3 of "H V In" in the hour, which was the 1D account's error), so both the 1D
// account and the whole run close within 1 %.
TEST(QtLinks, TheOneDAccountClosesWhereTheHxLinkDrainsTheCreekNodes) {
  const ModelRun r = run_model("qt_links", "drains.kcf", "-b -nmb");
  ASSERT_EQ(r.status, 0) << r.console;
  const auto mb = csv_columns(r.lines("drains_MB1D.csv"));
  ASSERT_EQ(mb.count("Cum ME (%)"), 1u);
  EXPECT_GT(sum_of(mb.at("H V In")), 10000.0);
  EXPECT_LT(std::fabs(mb.at("Cum ME (%)").back()), 1.0);
  const std::string me = line_starting(r.console_lines(), "Final Cumulative ME:");
  ASSERT_FALSE(me.empty()) << r.console;
  EXPECT_LT(std::fabs(std::stod(me.substr(std::string("Final Cumulative ME:").size()))), 1.0) << me;
}

// With storage of their HX cells' size at the creek's nodes (200 m2 each, 1d_nwk_creek_P.mif)
// the nodes follow their cells: over the second half hour no node level moves more than 1 cm
// between two outputs 2 s apart (with 1 m2 they swing 4 to 5 m, bed to far above the
// water), and at the end both stand within 0.1 m of the tail's 10.6 m, the water round the
// creek. What holding nodes at their beds books falls from some 40,000 m3 to a few.
TEST(QtLinks, TheCreekNodesFollowTheirHxCells) {
  const ModelRun r = run_model("qt_links", "links.kcf", "-b -nmb");
  ASSERT_EQ(r.status, 0) << r.console;
  const std::vector<std::string> lines = r.lines("plot/csv/links_1d_H.csv");
  ASSERT_GT(lines.size(), 1000u);
  const std::vector<std::string> head = csv_cells(lines[0]);
  for (const char* node : {"H Creek.1 [links]", "H Creek.2 [links]"}) {
    const auto at = std::find(head.begin(), head.end(), node);
    ASSERT_NE(at, head.end()) << node;
    const std::size_t col = static_cast<std::size_t>(at - head.begin());
    std::vector<double> level;
    for (std::size_t k = 1; k < lines.size(); ++k)
      if (!lines[k].empty()) level.push_back(std::stod(csv_cells(lines[k]).at(col)));
    double step = 0;
    for (std::size_t k = level.size() / 2 + 1; k < level.size(); ++k)
      step = std::max(step, std::fabs(level[k] - level[k - 1]));
    EXPECT_LT(step, 0.01) << node;
    EXPECT_NEAR(level.back(), 10.6, 0.1) << node;
  }
  const auto mb = csv_columns(r.lines("links_MB1D.csv"));
  EXPECT_LT(std::fabs(sum_of(mb.at("H V In"))), 100.0);
}

}  // namespace
}  // namespace kivran::testing
