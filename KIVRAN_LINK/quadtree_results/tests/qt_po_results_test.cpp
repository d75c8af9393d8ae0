// The quadtree plot output at the end of a run, on made-up entry series: the value rule of
// each type, the extremes, the copies into the 1D engine's series, and the files written
// from the columns (golden files under tests/data/qt_po/).

#include <gtest/gtest.h>

#include <cfloat>
#include <filesystem>
#include <fstream>
#include <vector>

#include "../../gis/tests/gis_test_support.h"
#include "cell_selection/qt_mesh.h"
#include "core/text.h"
#include "core/units.h"
#include "gis_objects/check_settings.h"
#include "golden.h"
#include "quadtree_results/qt_po_locations.h"
#include "quadtree_results/qt_po_results.h"

namespace kivran::testing {
namespace {

namespace qr = quadtree_results;
namespace cs = cell_selection;

struct Entry {
  int element = 1, quantity = 10;
  double weight = 1, factor = 1;
  bool duplicate = false;
};

class QtPoResults : public GisTest {
 protected:
  void SetUp() override {
    GisTest::SetUp();
    cs::qt_model().reset();
    qr::qt_po_store().reset();
    qr::po_kind_tables().reset();
    // Cells: 20 m at bed 10, 10 m at bed 11, 10 m at bed 9.
    cs::QtModel& q = cs::qt_model();
    q.cells.assign(3, cs::QtCell{});
    const double zc[3] = {10, 11, 9}, dx[3] = {20, 10, 10};
    for (int c = 0; c < 3; ++c) {
      q.cells[static_cast<std::size_t>(c)].zc = zc[c];
      q.cells[static_cast<std::size_t>(c)].size = dx[c];
    }
  }
  void TearDown() override {
    cs::qt_model().reset();
    qr::qt_po_store().reset();
    GisTest::TearDown();
  }
  // A location of one geometry with its types, each with its entries.
  static void add(const std::string& name, int geometry, const std::vector<std::pair<int, std::vector<Entry>>>& types) {
    cs::QtModel& q = cs::qt_model();
    cs::QtPoObject o;
    o.name = name;
    o.geometry = geometry;
    o.x = {100.0 + static_cast<double>(q.po_objects.size()), 200.0};
    o.y = {50.0, 60.0};
    if (geometry == 1) o.x.resize(1), o.y.resize(1);
    for (const auto& [type, entries] : types) {
      o.types.push_back(type);
      o.first.push_back(static_cast<int>(q.po_elements.size()) + 1);
      o.count.push_back(static_cast<int>(entries.size()));
      for (const Entry& e : entries) q.po_elements.push_back({e.element, e.quantity, e.weight, e.duplicate, e.factor});
      qr::qt_po_store().column_count += type == 26 ? 2 : 1;
    }
    q.po_objects.push_back(o);
  }
  // The store sized for `times` outputs and a buffer with room for every entry.
  static std::vector<double> buffer_for(int times) {
    qr::QtPoStore& z = qr::qt_po_store();
    z.time_capacity = times;
    z.results.assign(static_cast<std::size_t>(times * z.column_count), 0.0);
    for (std::vector<double>* v : {&z.maximum, &z.time_of_maximum, &z.minimum, &z.time_of_minimum})
      v->assign(static_cast<std::size_t>(z.column_count), 0.0);
    return std::vector<double>((cs::qt_model().po_elements.size() + 1) * static_cast<std::size_t>(times), 0.0);
  }
  static void set(std::vector<double>& b, int entry, int k, double v) {
    b[static_cast<std::size_t>(entry * qr::qt_po_store().time_capacity + k - 1)] = v;
  }
  static double result(int k, int c) { return qr::qt_po_store().result(k, c); }
};

constexpr double kNull = -99999.0;

// Lines, regions and points by hand, each column's entries with their own values: output 1
// dry (levels at the beds), output 2 wet (10.5 over bed 10, 11.5 over bed 11, a duplicate
// at 99 that lines skip).
TEST_F(QtPoResults, EachTypeHasItsOwnRule) {
  const std::vector<Entry> line_cells{{1}, {2}, {1, 10, 1, 1, true}};
  add("HL", 2, {{15, line_cells}});
  add("DL", 2, {{17, line_cells}});
  add("H1", 2, {{60, line_cells}});
  add("VL", 2, {{26, {{1, 31, 1, 1}, {1, 33, 1, 1}, {2, 32, -1, 0.5}, {2, 34, -1, 0.5}}}});
  add("QA", 2, {{36, {{1, 33, 1, 1}, {2, 34, -1, 0.5}}}});
  add("Pond", 3, {{53, {{1}, {2}, {3}, {3}}}, {54, {{1}, {2}, {3}, {3}}}});
  add("Depth", 1, {{16, {{1}}}});
  add("US", 1, {{12, {{1}}}});
  add("Q", 2, {{30, {{1, 31, 1}, {2, 32, -1}}}});
  std::vector<double> b = buffer_for(2);
  for (int first : {1, 4, 7}) {  // the three water-level lines
    set(b, first, 1, 10), set(b, first + 1, 1, 11), set(b, first + 2, 1, 10);
    set(b, first, 2, 10.5), set(b, first + 1, 2, 11.5), set(b, first + 2, 2, 99);
  }
  // Velocity: flows 2 and 1 against the line (Q = 1); areas 4 and 2 at factor 0.5 (A = 5);
  // then areas that add to 0.0005.
  for (int k : {1, 2}) set(b, 10, k, 2), set(b, 12, k, 1);
  set(b, 11, 1, 4), set(b, 13, 1, 2), set(b, 11, 2, 0.0003), set(b, 13, 2, 0.0004);
  set(b, 14, 1, 4), set(b, 15, 1, 2);
  // Region: 10.5 over bed 10 (20 m), 11 on bed 11 (dry), 12 over bed 9 twice (10 m each).
  for (int first : {16, 20}) {
    set(b, first, 1, 10.5), set(b, first + 1, 1, 11), set(b, first + 2, 1, 12), set(b, first + 3, 1, 12);
    set(b, first, 2, 10), set(b, first + 1, 2, 11), set(b, first + 2, 2, 9), set(b, first + 3, 2, 9);
  }
  // Points at exactly the wet/dry depth, then half a metre deep.
  for (int e : {24, 25}) set(b, e, 1, 10.25), set(b, e, 2, 10.5);
  set(b, 26, 1, 3), set(b, 27, 1, 1);

  qr::QtPoEvalSettings s;
  s.wet_dry_depth = 0.25;  // exact in binary: a depth can equal it
  qr::evaluate_qt_po(b, 2, s, nullptr);
  struct Case {
    const char* what;
    int c;
    double dry, wet;
  };
  const double wet_level = (20 * 10.5 + 10 * 11.5) / 30.0;
  for (const Case& t : {Case{"level line: lowest bed, then length-weighted", 1, 10.0, wet_level},
                        Case{"depth line: 0, then length-weighted depth", 2, 0.0, 0.5},
                        Case{"structure level line: null, then level", 3, kNull, wet_level},
                        Case{"velocity: Q / A, then 0 for an area of 0.0005", 4, 0.2, 0.0},
                        Case{"flow area: factor-weighted sum", 5, 5.0, 0.0},
                        Case{"region mean, duplicates counted again; null when dry", 6,
                             (400 * 10.5 + 100 * 12 + 100 * 12) / 600.0, kNull},
                        Case{"region maximum", 7, 12.0, kNull},
                        Case{"point depth at the wet/dry depth is 0", 8, 0.0, 0.5},
                        Case{"structure level at the wet/dry depth is null", 9, kNull, 10.5},
                        Case{"flow: signed sum", 10, 2.0, 0.0}}) {
    EXPECT_NEAR(result(1, t.c), t.dry, 1e-9) << t.what;
    EXPECT_NEAR(result(2, t.c), t.wet, 1e-9) << t.what;
  }
}

TEST_F(QtPoResults, ExtremesTakeTheFirstOutputThatReachesThem) {
  add("P", 1, {{10, {{1}}}});
  std::vector<double> b = buffer_for(8);
  const double series[8] = {11, 12, 15, 10.5, 13, 14, 15, 10.5};
  for (int k = 1; k <= 8; ++k) set(b, 1, k, series[k - 1]);
  qr::QtPoEvalSettings s;
  s.extremes = true;
  s.start_hours = 1;
  s.interval_s = 300;
  qr::evaluate_qt_po(b, 8, s, nullptr);
  const qr::QtPoStore& z = qr::qt_po_store();
  EXPECT_EQ(z.maximum[0], 15);
  EXPECT_NEAR(z.time_of_maximum[0], 1 + 2 * 300 / 3600.0, 1e-12);  // k = 3, not 7
  EXPECT_EQ(z.minimum[0], 10.5);
  EXPECT_NEAR(z.time_of_minimum[0], 1 + 3 * 300 / 3600.0, 1e-12);
  // No output times: the widest finite extremes, both at the start.
  qr::evaluate_qt_po(b, 0, s, nullptr);
  EXPECT_EQ(z.maximum[0], -DBL_MAX);
  EXPECT_EQ(z.minimum[0], DBL_MAX);
  EXPECT_EQ(z.time_of_maximum[0], 1.0);
  EXPECT_EQ(z.time_of_minimum[0], 1.0);
}

// Reporting-location and structure-flow columns into the 1D engine's series: levels copied
// (not over a point the 1D engine measures itself), flows and volumes added, structure flows
// added into their group; an index out of range is reported and skipped.
TEST_F(QtPoResults, ReportingLocationsAndStructureGroupsTakeTheirColumns) {
  add("AtNode", 1, {{18, {{1}}}});
  add("Free", 1, {{18, {{1}}}});
  add("LineA", 2, {{38, {{1, 31}}}});
  add("LineB", 2, {{38, {{1, 31}}}});
  add("Lake", 3, {{56, {{1, 14}}}});
  add("QS1", 2, {{37, {{1, 31}}}});
  add("QS1b", 2, {{37, {{1, 31}}}});
  add("Lost", 1, {{18, {{1}}}});
  cs::QtModel& q = cs::qt_model();
  const int rl[8] = {1, 2, 1, 1, 1, 0, 0, 5};
  for (int l = 0; l < 8; ++l) q.po_objects[static_cast<std::size_t>(l)].rl_number = rl[l];
  q.po_objects[5].qs_index = q.po_objects[6].qs_index = 1;
  qr::qt_po_store().qs_count = 2;
  std::vector<double> b = buffer_for(2);
  for (int e = 1; e <= 8; ++e) set(b, e, 1, e), set(b, e, 2, 10 * e);

  const std::vector<int> nodes{3, 0};
  std::vector<double> levels(4, -1), flows(2, 0.5), volumes(2, 0), groups(4, 1);
  qr::QtPoOneDSeries d;
  d.rl_points = 2, d.rl_lines = 1, d.rl_regions = 1, d.groups = 2;
  d.rl_point_node = nodes;
  d.rl_point_levels = levels, d.rl_line_flows = flows, d.rl_region_volumes = volumes, d.group_flows = groups;
  qr::QtPoEvalSettings s;
  s.one_d = true;
  qr::evaluate_qt_po(b, 2, s, &d);
  EXPECT_EQ(levels, (std::vector<double>{-1, 2, -1, 20}));  // point 1 stands on node 3
  EXPECT_EQ(flows, (std::vector<double>{0.5 + 3 + 4, 0.5 + 30 + 40}));
  EXPECT_EQ(volumes, (std::vector<double>{5, 50}));
  EXPECT_EQ(groups, (std::vector<double>{1 + 6 + 7, 1, 1 + 60 + 70, 1}));
  EXPECT_NE(out().find("Copying Quadtree PO level data to RL point \"Free\"..."), std::string::npos);
  EXPECT_EQ(out().find("RL point \"AtNode\""), std::string::npos);
  EXPECT_NE(out().find("Copying Quadtree PO flow data to RL line \"LineB\"..."), std::string::npos);
  EXPECT_NE(out().find("Should not be here [RL index out of range of the RL point series]"), std::string::npos);
}

// The files of a run with a point (H and V), a line (Q, V_ as VL, H_ as HL) and a region
// (HAVG), three outputs in minutes from 1 h every 5 minutes: the PO file holds the six
// labelled columns only (VL's second count sizes the store, no column), the point water-level
// file takes the line's level column too, the point velocity file the line's velocity.
TEST_F(QtPoResults, TheFilesHoldTheLabelledColumns) {
  add("P1", 1, {{10, {{1}}}, {20, {{1, 20}}}});
  add("L1", 2, {{30, {{1, 31}}}, {26, {{1, 31}, {1, 33}}}, {15, {{1}}}});
  add("R1", 3, {{53, {{1}, {2}}}});
  for (const auto& [kind, row] : {std::pair{1, 4}, {1, 8}, {2, 4}, {2, 5}, {2, 6}, {3, 1}}) qr::po_count_type_by_kind(kind, row);
  std::vector<double> b = buffer_for(3);
  qr::QtPoStore& z = qr::qt_po_store();
  ASSERT_EQ(z.column_count, 7);
  for (int c = 1; c <= 7; ++c)
    for (int k = 1; k <= 3; ++k) z.result(k, c) = c * 10 + k + 0.125;
  for (int c = 1; c <= 7; ++c) {
    z.maximum[static_cast<std::size_t>(c - 1)] = c * 10 + 3.125;
    z.time_of_maximum[static_cast<std::size_t>(c - 1)] = 1 + 10 / 60.0;
    z.minimum[static_cast<std::size_t>(c - 1)] = c * 10 + 1.125;
    z.time_of_minimum[static_cast<std::size_t>(c - 1)] = 1;
  }
  qr::QtPoFileSettings s;
  s.run_name = "run";
  s.control_file = "model/run.kcf";
  s.po_base = path("run_PO");
  s.plot_folder = path("plot") + "/";
  s.csv_time_unit = 3;
  s.extremes = true;
  s.start_hours = 1;
  s.interval_s = 300;
  s.n_out = 3;
  core::open_unit(s.kpc_unit, "O ", path("run.kpc"), 0);
  int po_unit = 0, ts = 0;
  qr::write_qt_po_files(po_unit, 0, false, s, ts);
  core::close_unit(s.kpc_unit);
  // The files' own names, as the first field of their data, with the scratch folder as <dir>.
  for (const char* f : {"run_PO.csv", "run_POMM.csv", "run.kpc"}) {
    std::string text = read_text(path(f));
    for (std::size_t at; (at = text.find(path(""))) != std::string::npos;) text.replace(at, path("").size(), "<dir>/");
    std::ofstream(path(std::string("plain_") + f)) << text;
    expect_golden(path(std::string("plain_") + f), std::string("qt_po/") + f);
  }
  for (const char* f : {"run_2d_H.csv", "run_2d_V.csv", "run_2d_Q.csv", "run_2d_HA.csv"})
    expect_golden(path(std::string("plot/csv/") + f), std::string("qt_po/") + f);
  // Kinds without a file of their own (VL, HL) have none.
  EXPECT_FALSE(std::filesystem::exists(path("plot/csv/run_2d_VL.csv")));
  EXPECT_EQ(ts, -1);
}

// The time-series layer: one object per column with its extremes (-99 without the extremes
// switch) and every third of 730 outputs, as the layer's 244 time columns allow in MapInfo
// form: k = 1, 4, .., 730, each record holding the fields the layer declares.
TEST_F(QtPoResults, TheTimeSeriesLayerSamplesTheOutputs) {
  add("P1", 1, {{10, {{1}}}});
  std::vector<double> b = buffer_for(730);
  for (int k = 1; k <= 730; ++k) qr::qt_po_store().result(k, 1) = k;
  qr::QtPoFileSettings s;
  s.run_name = "run";
  s.po_base = path("run_PO");
  s.plot_folder = path("plot") + "/";
  s.interval_s = 60;
  s.n_out = 730;
  s.ts_layer = true;
  s.gis_base = path("run");
  s.gis_extension = ".mif";
  int po_unit = 0, ts = 0;
  qr::write_qt_po_files(po_unit, 0, false, s, ts);
  const std::vector<std::string> mid = read_lines(path("run_TS.mid"));
  ASSERT_EQ(mid.size(), 1u);
  std::vector<std::string> fields;
  for (std::size_t from = 0;;) {
    const std::size_t to = mid[0].find(',', from);
    fields.push_back(std::string(core::trim(mid[0].substr(from, to - from))));
    if (to == std::string::npos) break;
    from = to + 1;
  }
  ASSERT_EQ(fields.size(), 5u + 244u);
  EXPECT_EQ(std::vector<std::string>(fields.begin(), fields.begin() + 5),
            (std::vector<std::string>{"\"H P1\"", "-99.0000", "-99.00", "-99.0000", "-99.00"}));
  EXPECT_EQ(fields[5], "1.0000");
  EXPECT_EQ(fields[6], "4.0000");
  EXPECT_EQ(fields.back(), "730.0000");
  const std::string mif = read_text(path("run_TS.mif"));
  // The record holds the fields the layer declares, no more.
  EXPECT_NE(mif.find("Columns 249\n"), std::string::npos) << mif.substr(0, 200);
  EXPECT_NE(mif.find("Symbol (60,65535,18,\"MapInfo Symbols\",17,0)"), std::string::npos);
}

}  // namespace
}  // namespace kivran::testing
