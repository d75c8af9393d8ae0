// The sizing scan and pass 2 over a two-domain model: plot-output points, lines and regions,
// reporting locations, a long profile, gauge-level output with its gauge file, a flow
// constriction and initial water levels from a layer and from SET IWL.

#include <cmath>
#include <tuple>

#include "commands/pass2.h"
#include "commands/pass3.h"
#include "commands/prescan.h"
#include "control_passes/first_pass_settings.h"
#include "control_passes/later_passes.h"
#include "core/text.h"
#include "core/units.h"
#include "gis/gis_close.h"
#include "gis_objects/empty_templates.h"
#include "pass2_test_support.h"

namespace kivran::testing {
namespace {

// Region entries as the cell-selection subsystem would add them: one per code of the type.
void region_entries(int gis_id, bool, kc::PlotOutputTables& tables, int) {
  std::vector<std::vector<int>> codes;
  kc::po_layer_regions(gis_id, &codes);
  for (const auto& list : codes)
    for (const int code : list) {
      kc::PoEntry e;
      e.type = code;
      tables.add_entry(e, true);
    }
}

using Entry = std::tuple<int, int, int, int, int>;  // type, i1, j1, i2, j2
std::vector<Entry> entries(const kc::PlotOutputTables& t) {
  std::vector<Entry> out;
  for (const kc::PoEntry& e : t.entries) out.emplace_back(e.type, e.i1, e.j1, e.i2, e.j2);
  return out;
}

class Pass2Model : public Pass2Test {
 protected:
  void write_model() {
    layer("po1", po_columns(),
          {{"Point", {{35, 25}}, "\"H V\",\"P1\",\"\""},
           {"Pline", {{5, 15}, {35, 15}, {65, 42}}, "\"H\",\"L1\",\"\""},
           {"Pline", {{15, 5}, {15, 45}}, "\"Q\",\"Q1\",\"\""},
           {"Point", {{55, 35}}, "\"G\",\"Gauge A\",\"\""},
           {"Region", {{30, 0}, {50, 0}, {50, 20}, {30, 20}, {30, 0}}, "\"Q\",\"R1\",\"\""}});
    layer("po2", po_columns(), {{"Point", {{15, 15}}, "\"D\",\"P2\",\"\""}}, 2);
    layer("rl", {"Label Char(30)"},
          {{"Point", {{25, 25}}, "\"RL1\""}, {"Pline", {{5, 5}, {25, 5}}, "\"RL2\""}});
    layer("lp1", po_columns(),
          {{"Pline", {{5, 15}, {35, 15}, {35, 45}}, "\"H\",\"LP1\",\"\""},
           {"Pline", {{5, 25}, {45, 25}}, "\"V\",\"LP2\",\"\""}});
    layer("gis/glo1", {"Gauge_File Char(254)", "Start Float", "End Float", "Inc Float"},
          {{"Point", {{45, 15}}, "\"gauges/levels.txt\",0,0,0"}});
    std::filesystem::create_directories(dir_ / "gis" / "gauges");
    file("gis/gauges/levels.txt", "! gauge boards\n\n10.5\n11.0 ! top of bank\n11.5\n");
    layer("fc1",
          {"Type Char(2)", "Invert Float", "Obvert Float", "u_Fac Float", "v_Fac Float", "Form_Loss Float",
           "Mannings_n Float", "Walls Float", "Blocked Char(10)", "Invert_2 Char(10)", "Obvert_2 Char(10)"},
          {{"Point", {{65, 45}}, "\"BC\",10,0,0,0,0.5,0,-3,\"T\",\"\",\"\""}});
    layer("iwl1", {"IWL Float"}, {{"Region", {{0, 0}, {20, 0}, {20, 20}, {0, 20}, {0, 0}}, "7.5"}});
  }
  static constexpr const char* kControl =
      "Start 2D Domain == D1\n"
      "Read GIS PO == po1.mif\n"
      "Read GIS LP == lp1.mif\n"
      "Read GIS GLO == gis\\glo1.mif\n"
      "Read GIS FC == fc1.mif\n"
      "Read GIS IWL == iwl1.mif\n"
      "End 2D Domain\n"
      "Start 2D Domain == D2\n"
      "Read GIS PO == po2.mif\n"
      "Set IWL == 12.5\n"
      "End 2D Domain\n"
      "Read GIS Reporting Location == rl.mif\n";
};

TEST_F(Pass2Model, EntriesRecordsAndCellValuesOfTwoDomains) {
  write_model();
  kc::pass2_hooks().po_region_cells = region_entries;
  std::vector<kc::DomainCellArrays> cells;
  const std::vector<kc::PlotOutputTables> t = read_model(kControl, 2, &cells);

  // Domain 1: the point's two codes in its cell (5, 6); one water level per segment of the
  // three-vertex line; the flow line's entry on its record; the gauge; the region; then the
  // reporting locations (the line's entry on a flow-line record of its own). A flow line's
  // entries keep the last cell of its first segment.
  EXPECT_EQ(entries(t[0]), (std::vector<Entry>{{10, 5, 6, 5, 6},
                                               {20, 5, 6, 5, 6},
                                               {10, 4, 3, 4, 6},
                                               {10, 4, 6, 7, 9},
                                               {30, -1, kc::kFlowLineOnSegment, 7, 4},
                                               {11, 6, 8, 6, 8},
                                               {30, 0, 0, 0, 0},
                                               {18, 5, 5, -1, 5},
                                               {38, -2, kc::kFlowLineOnSegment, -1, 5}}));
  EXPECT_EQ(t[0].entries[0].name, "P1");
  EXPECT_EQ(t[0].type_list, (std::vector<int>{10, 20, 10, 10, 30, 11, 30, 18, 38}));
  EXPECT_EQ(t[0].gauge_names, (std::vector<std::string>{"Gauge A"}));
  // The flow line up column 4: five cells, each with its right u-face.
  ASSERT_EQ(t[0].flow_lines.size(), 2u);
  const kc::FlowlineRecord& q1 = t[0].flow_lines[0];
  EXPECT_EQ(q1.n_elements, 10);
  EXPECT_EQ(q1.n_object_vertices, 2);
  EXPECT_EQ(q1.elements[9].i, 7);
  EXPECT_EQ(q1.elements[9].j, 4);
  EXPECT_EQ(q1.elements[9].kind, kc::kElementUFace);
  // The long profile: one water-level entry per segment; the "V" line, which arrives as a
  // velocity line ("VL"), gives a velocity entry.
  ASSERT_EQ(t[0].profiles.size(), 3u);
  EXPECT_EQ(std::tie(t[0].profiles[1].i1, t[0].profiles[1].j1, t[0].profiles[1].i2, t[0].profiles[1].j2,
                     t[0].profiles[1].kind),
            std::make_tuple(4, 6, 7, 6, 1));
  EXPECT_EQ(t[0].profiles[2].kind, 2);
  // Gauge-level output: the gauge file beside its layer, comments and blank lines skipped.
  EXPECT_EQ(t[0].gauge_elevations, (std::vector<real>{real(10.5), real(11.0), real(11.5)}));
  const kc::GaugeDisplay& g = kc::gauge_display();
  EXPECT_TRUE(g.on);
  EXPECT_EQ(std::tie(g.i, g.j, g.domain, g.gauge_list_domain), std::make_tuple(4, 7, 1, 1));
  EXPECT_NE(out().find("Gauge Level Output at cell      2,      5"), std::string::npos);
  EXPECT_NE(out().find(" Gauge Elevation #   3 is     11.500"), std::string::npos);
  EXPECT_NE(out().find("...Allocated space for   3 gauge elevations"), std::string::npos);

  // The box culvert in cell (7, 9): obvert 10 + 0.01 over an invert of 10, n 0.013, a 3 m
  // wide culvert in 10 m cells, its top side blocked.
  const kc::DomainCellArrays& a = cells[0];
  const std::size_t c = a.at(7, 9);
  EXPECT_EQ(a.cell_code[c], 4);
  EXPECT_NEAR(a.bc_inverse_n[c], 1 / 0.013, 1e-3);
  EXPECT_NEAR(a.u_constriction[c], 20.0 / 3.0, 1e-5);
  EXPECT_NEAR(a.u_obvert[c], 10.01, 1e-5);
  EXPECT_NEAR(a.v_obvert[a.at(6, 9)], 10.01, 1e-5);
  EXPECT_EQ(a.v_obvert[c], real(100001));
  EXPECT_EQ(a.zv[c], real(-100001));
  EXPECT_EQ(a.zc[c], real(-10));
  EXPECT_NEAR(a.u_form_loss[c], 0.25, 1e-6);
  // Initial water levels: the region's four cells in domain 1, every element in domain 2.
  for (int i = 3; i <= 4; ++i)
    for (int j = 3; j <= 4; ++j) EXPECT_EQ(a.iwl[a.at(i, j)], real(7.5)) << i << "," << j;
  EXPECT_EQ(a.iwl[a.at(5, 3)], real(0));
  for (const real v : cells[1].iwl) ASSERT_EQ(v, real(12.5));
  EXPECT_NE(out().find("Initial water levels (IWL) globally set to 12.5\n"), std::string::npos);

  // Domain 2: its point, the reporting point (outside: no cell) and the reporting line
  // (its last cell, outside this domain, is left out).
  const std::vector<Entry> d2 = entries(t[1]);
  ASSERT_EQ(d2.size(), 3u);
  EXPECT_EQ(d2[0], Entry(16, 4, 4, 4, 4));
  EXPECT_EQ(d2[1], Entry(18, 0, 0, 0, 0));
  EXPECT_EQ(std::tuple(std::get<0>(d2[2]), std::get<1>(d2[2]), std::get<2>(d2[2]), std::get<3>(d2[2])),
            std::tuple(38, -1, 99999, -1));

  // What the sizing scan reserved is what pass 2 wrote.
  for (int d = 1; d <= 2; ++d) EXPECT_EQ(kc::prescan_state().counts(d), t[d - 1].made) << "domain " << d;
  EXPECT_NE(out().find("Allocated space for 9 Time Series Plot Outputs including Reporting Locations"),
            std::string::npos);
}

TEST_F(Pass2Model, SetUpStagesReachThePassesThroughTheInstalledPointers) {
  write_model();
  kc::pass2_hooks().po_region_cells = region_entries;
  kc::domain_plot_outputs().reset();
  control_passes::LaterPasses& p = control_passes::later_passes();
  p.prescan = &kc::prescan_control_files;
  p.pass2 = &kc::read_pass2_for_domain;
  p.pass3 = &kc::read_control_pass3;
  const int unit = open_control(kControl);
  for (int d = 1; d <= 2; ++d) p.prescan(unit, 0, d, 2, picker_);
  for (int d = 1; d <= 2; ++d) {
    go::kdinit_2d_domain(d);
    p.pass2(unit, 0, d, 2, picker_);
  }
  p.pass3(unit, 0);
  const kc::DomainPlotOutputs& o = kc::domain_plot_outputs();
  ASSERT_EQ(o.tables.size(), 2u);
  EXPECT_EQ(o.tables[0].made.entries, 9);
  EXPECT_EQ(o.tables[1].made.entries, 3);
  EXPECT_EQ(o.cells[1].nx, go::domains_2d().list[1].nx);
  control_passes::later_passes() = control_passes::LaterPasses{};
}

TEST_F(Pass2Model, CheckLayersOfTheObjects) {
  write_model();
  kc::pass2_hooks().po_region_cells = region_entries;
  std::filesystem::create_directories(dir_ / "check");
  control_passes::first_pass_settings().check_file_prefix = path("check/M01");
  read_model(kControl, 2);
  auto mid = [&](const std::string& name) { return read_text(dir_ / "check" / ("M01_" + name + "_check.mid")); };
  // Points at their cell, segments between cell centres; types shown as written (a blank as
  // "_"), without the padding the reader puts behind them. Every segment is drawn, with or
  // without an entry.
  EXPECT_EQ(mid("po"),
            "\"H_V\",\"P1\",\"\"\n\"H\",\"L1\",\"\"\n\"H\",\"L1\",\"\"\n\"Q\",\"Q1\",\"\"\n\"G\",\"Gauge A\",\"\"\n"
            "\"H#\",\"RL1\",\"\"\n\"Q#\",\"RL2\",\"\"\n\"D\",\"P2\",\"\"\n\"Q#\",\"RL2\",\"\"\n");
  EXPECT_EQ(mid("lp"), "\"H\",\"LP1\",\"\"\n\"H\",\"LP1\",\"\"\n\"V\",\"LP2\",\"\"\n");
  EXPECT_EQ(mid("glo"), "\"gauges/levels.txt\",0,0,0\n");
  EXPECT_EQ(mid("fc"), "\"BC\",      10.000,       0.000,       1.000,       1.000,       0.500,       0.013,"
                       "       6.667,\"T\",\"\",\"\",\"\"\n");
  const std::string po = read_text(dir_ / "check" / "M01_po_check.mif");
  EXPECT_NE(po.find("Symbol (33,16711935,5)"), std::string::npos);
  // L1's first segment, from the centre of cell (4, 3) to that of (4, 6).
  EXPECT_NE(po.find("Line      1005.000000     2015.000000     1035.000000     2015.000000"), std::string::npos);
}

TEST_F(Pass2Model, PlotObjectLayersWhenOpen) {
  layer("po", po_columns(),
        {{"Point", {{35, 25}}, "\"H V\",\"P1\",\"\""}, {"Pline", {{5, 15}, {35, 15}, {65, 42}}, "\"Q\",\"L1\",\"\""}});
  layer("rl", {"Label Char(30)"}, {{"Point", {{25, 25}}, "\"RL1\""}});
  kc::PlotObjectLayers& p = kc::plot_object_layers();
  gis_objects::write_empty_gis_file("PO", path("plot"), "_P", "P", ".mif", 0, p.point_layer);
  gis_objects::write_empty_gis_file("PO", path("plot"), "_L", "L", ".mif", 0, p.line_layer);
  core::open_unit(p.list_unit, "O ", path("plot.csv"), 0);
  read_model("Read GIS PO == po.mif\nRead GIS Reporting Location == rl.mif\n", 1);
  gis::gisCloseLayer(p.point_layer);
  gis::gisCloseLayer(p.line_layer);
  core::close_unit(p.list_unit);
  p.reset();
  // Reporting locations are not plot objects; a line keeps all its vertices.
  EXPECT_EQ(read_text(dir_ / "plot.csv"), "\"P1\",\"2D\",\"H_V\",\"P\"\n\"L1\",\"2D\",\"Q\",\"L\"\n");
  EXPECT_NE(read_text(dir_ / "plot_po_L.mif").find("Pline 3"), std::string::npos);
}

TEST_F(Pass2Model, ObjectsAddedOrRemovedAfterTheSizingScan) {
  const std::vector<LayerObject> two{{"Point", {{35, 25}}, "\"H\",\"A\",\"\""}, {"Point", {{45, 25}}, "\"H\",\"B\",\"\""}};
  layer("po", po_columns(), two);
  int unit = open_control("Read GIS PO == po.mif\n");
  kc::prescan_control_files(unit, 0, 1, 1, picker_);
  kc::PlotOutputTables t;
  kc::DomainCellArrays cells;
  cells.resize(go::domain_2d().nx, go::domain_2d().ny);
  // One object more than reserved: the pass stops before writing past the space.
  std::vector<LayerObject> three = two;
  three.push_back({"Point", {{55, 25}}, "\"H\",\"C\",\"\""});
  layer("po", po_columns(), three);
  EXPECT_NE(fatal([&] {
              kc::kdrdinpf2(unit, 0, 1, 1, t, cells, picker_);
            }).find("ERROR 0590 - More plot-output locations than the space reserved for them."),
            std::string::npos);
  EXPECT_EQ(t.entries.size(), 2u);
  // One fewer: the counts are compared at the end.
  // (the fatal path closed every file)
  gis::gis_layer_table().reset();
  unit = open_control("Read GIS PO == po.mif\n");
  layer("po", po_columns(), {two[0]});
  EXPECT_NE(fatal([&] { kc::kdrdinpf2(unit, 0, 1, 1, t, cells, picker_); })
                .find("ERROR 2138 - Incorrect number of Plot Output (PO) locations.\n"
                      "        Requested      2    Read       1"),
            std::string::npos)
      << out();
}

TEST_F(Pass2Model, CommandsOutsideTheDomainBlocks) {
  layer("po", po_columns(), {{"Point", {{35, 25}}, "\"H\",\"A\",\"\""}});
  layer("rl", {"Label Char(30)"}, {{"Point", {{25, 25}}, "\"RL1\""}});
  // Reporting locations may stand anywhere; plot output must stand in a domain block.
  const std::vector<kc::PlotOutputTables> t =
      read_model("Start 2D Domain == A\nEnd 2D Domain\nRead GIS Reporting Location == rl.mif\n"
                 "Start 2D Domain == B\nEnd 2D Domain\n",
                 2);
  EXPECT_EQ(t[0].made.rl_points, 1);
  EXPECT_EQ(t[1].made.rl_points, 1);
  const std::string text = fatal([&] {
    read_model("Start 2D Domain == A\nEnd 2D Domain\nRead GIS PO == po.mif\nStart 2D Domain == B\nEnd 2D Domain\n", 2);
  });
  EXPECT_NE(text.find("ERROR 2135 - Following command must occur within a Start/End 2D Domain block.\n"
                      "Command = Read GIS PO == po.mif"),
            std::string::npos)
      << text;
  EXPECT_NE(text.find("ERRORS were found.  Search .klf file or _messages layer"), std::string::npos);
}

TEST_F(Pass2Model, WithoutReportingLocationsADomainStopsAtTheNextDomainsBlock) {
  // Domain 1's reading ends its file at domain 2's block, so the broken block there (an IF
  // that is never closed) is met only by domain 2's reading.
  const std::string text = "Start 2D Domain == A\nSet IWL == 1\nEnd 2D Domain\n"
                           "Start 2D Domain == B\nIf Scenario == X\nSet IWL == 2\n";
  kc::PlotOutputTables t;
  kc::DomainCellArrays cells;
  cells.resize(go::domain_2d().nx, go::domain_2d().ny);
  kc::kdrdinpf2(open_control(text), 0, 1, 2, t, cells, picker_);
  EXPECT_EQ(cells.iwl.front(), real(1));
  go::kdinit_2d_domain(2);
  EXPECT_NE(fatal([&] { kc::kdrdinpf2(open_control(text), 0, 2, 2, t, cells, picker_); }).find("ERROR 0040"),
            std::string::npos);
}

TEST_F(Pass2Model, SizingScanReportsAndErrors) {
  read_model("Set IWL == AUTO\n", 1);
  const std::string text = out();
  for (const char* line : {"Allocated space for 0 Time Series Plot Outputs including Reporting Locations",
                           "Allocated space for 0 Time Series Plot Output flow lines including Reporting Locations",
                           "   with a maximum of 0 cell sides plus cell centres along longest line",
                           "Allocated space for 0 Longitudinal Plot Line Segments",
                           "   with a maximum of 1 cells along a segment"})
    EXPECT_NE(text.find(line), std::string::npos) << line;
  EXPECT_TRUE(kc::prescan_state().auto_initial_water_level);
  EXPECT_EQ(cs().series_display.display_water_level, false);

  // A type with no known code is reported, and the run ends after the scan.
  layer("po", po_columns(), {{"Point", {{35, 25}}, "\"Z\",\"A\",\"\""}, {"Point", {{45, 25}}, "\"Z\",\"B\",\"\""}});
  const int unit = open_control("Read GIS PO == po.mif\n");
  const std::string bad = fatal([&] { kc::prescan_control_files(unit, 0, 1, 1, picker_); });
  EXPECT_GE(core::count_substring(bad, "ERROR 2136 - Invalid Plot Output Type specified.\n2d_po Type = Z___"), 2);
  EXPECT_NE(bad.find("ERRORS were found."), std::string::npos);

  EXPECT_NE(fatal([&] {
              read_model("Start 2D Domain == A\nSet IWL == AUTO\nEnd 2D Domain\nStart 2D Domain == B\nEnd 2D Domain\n",
                         2);
            }).find("ERROR 0039"),
            std::string::npos);
}

TEST_F(Pass2Model, AnElsePartWithoutEndIfEndsEveryReading) {
  slot(1, "A");
  const std::string text = "If Scenario == A\nSet IWL == 1\nElse\nSet IWL == 2\n";
  int unit = open_control(text);
  const std::string expected = "ERROR 0040 - No \"End If\" specified for \"If Scenario or If Event == A\"";
  EXPECT_NE(fatal([&] { kc::prescan_control_files(unit, 0, 1, 1, picker_); }).find(expected),
            std::string::npos);
  kc::PlotOutputTables t;
  kc::DomainCellArrays cells;
  cells.resize(go::domain_2d().nx, go::domain_2d().ny);
  unit = open_control(text);
  EXPECT_NE(fatal([&] { kc::kdrdinpf2(unit, 0, 1, 1, t, cells, picker_); }).find(expected),
            std::string::npos);
}

// data/fixed_columns: a control file in the old fixed-column layout (two title records,
// the second shaped like a record), whose "RD" record includes records/objects.kcf; that
// file names a layer and a gauge file, both from the control file's folder.
TEST_F(Pass2Model, FixedColumnTreeWithAnIncludeInASubFolder) {
  std::filesystem::copy(data_dir() / "fixed_columns", dir_, std::filesystem::copy_options::recursive);
  control_passes::control_file_layout().fixed_columns = true;
  int unit = 0;
  core::open_unit(unit, "I ", path("model.kcf"), 0);
  std::vector<kc::DomainCellArrays> cells;
  const std::vector<kc::PlotOutputTables> t = read_opened(unit, 1, &cells);

  // The include is found beside the control file, not from the folder the run started in.
  EXPECT_NE(out().find("direct data input to " + core::path_join(path(""), "records/objects.kcf") + "\n"),
            std::string::npos)
      << out();
  // The point record's two codes at user cell (3, 4), then the layer's point.
  EXPECT_EQ(entries(t[0]), (std::vector<Entry>{{10, 5, 6, 5, 6}, {20, 5, 6, 5, 6}, {16, 4, 8, 4, 8}}));
  EXPECT_EQ(t[0].entries[0].name, "Point A");
  EXPECT_EQ(t[0].entries[2].name, "Point B");
  // The profile record (no type columns): one water-level entry.
  ASSERT_EQ(t[0].profiles.size(), 1u);
  const kc::LongProfileEntry& lp = t[0].profiles[0];
  EXPECT_EQ(std::tie(lp.i1, lp.j1, lp.i2, lp.j2, lp.kind), std::make_tuple(4, 5, 4, 8, 1));
  EXPECT_EQ(lp.name, "Profile 1");
  EXPECT_EQ(t[0].gauge_elevations, (std::vector<real>{real(10.5), real(11.0)}));
  EXPECT_EQ(std::tie(kc::gauge_display().i, kc::gauge_display().j), std::make_tuple(6, 7));
  for (const real v : cells[0].iwl) ASSERT_EQ(v, real(12.5));
  EXPECT_EQ(kc::prescan_state().counts(1), t[0].made);
  EXPECT_EQ(t[0].made.entries, 3);
}

TEST_F(Pass2Model, FixedColumnRecordErrors) {
  control_passes::control_file_layout().fixed_columns = true;
  const struct {
    const char* records;
    const char* message;
  } cases[] = {
      {"IWL  twelve\n", "ERROR 2140 - Reading following line in control file.\nLine = IWL  twelve"},
      {"AT\n", "ERROR 2140 - Reading following line in control file.\nLine = AT"},
      {"RD   nothere.kcf\n", "nothere.kcf"},
  };
  for (const auto& c : cases) {
    gis::gis_layer_table().reset();
    const std::string text = fatal([&] { read_model(std::string("title\ntitle\n") + c.records, 1); });
    EXPECT_NE(text.find(c.message), std::string::npos) << c.records << text;
  }
}

}  // namespace
}  // namespace kivran::testing
