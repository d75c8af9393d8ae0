// Layer, table, mesh-result and setting commands of the geometry control reader on the
// 5 by 4 domain of 10 m cells: padded element (i, j) has its centre at
// x = (j - 2.5) * 10, y = (i - 2.5) * 10, rows along y.

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <sstream>
#include <fstream>
#include <string>
#include <vector>

#include "geometry_control/kgc_commands.h"
#include "geometry_control/kgc_layer_state.h"
#include "gis_objects/read_settings.h"
#include "kgc_test_support.h"

namespace kivran::testing {
namespace {

class KgcLayers : public KgcTest {
 protected:
  void SetUp() override {
    KgcTest::SetUp();
    gc::kgc_layer_state().reset();
    gc::kgc_layer_services().reset();
  }
  // A MapInfo layer of the given objects ("Point x y", "Region x1 y1 x2 y2") and records.
  std::string layer(const std::string& name, const std::vector<std::string>& columns,
                    const std::vector<std::pair<std::string, std::string>>& objects) {
    std::ofstream mif(path(name + ".mif")), mid(path(name + ".mid"));
    mif << "Version 300\nCharset \"WindowsLatin1\"\nDelimiter \",\"\nColumns " << columns.size() << "\n";
    for (const std::string& c : columns) mif << "  " << c << "\n";
    mif << "Data\n\n";
    for (const auto& [geometry, record] : objects) {
      std::istringstream in(geometry);
      std::string kind;
      double a, b, c = 0, d = 0;
      in >> kind >> a >> b >> c >> d;
      if (kind == "Point")
        mif << "Point " << a << " " << b << "\n";
      else
        mif << "Region 1\n  5\n" << a << " " << b << "\n" << c << " " << b << "\n" << c << " " << d << "\n"
            << a << " " << d << "\n" << a << " " << b << "\n";
      mid << record << "\n";
    }
    return name + ".mif";
  }
  void text_file(const std::string& name, const std::string& text) { std::ofstream(path(name)) << text; }
};

// Value columns, INVERT and boundary codes give the cells a hand count gives; points off
// the diagonal show which index runs along x.
TEST_F(KgcLayers, AttributeLayersSetTheCellsOfTheirObjects) {
  layer("pts", {"A Float", "B Float", "C Float"},
        {{"Point 15 35", "3,7,0.5"}, {"Point 35 15", "0.6,2,1"}});
  layer("bc", {"Type Char(2)", "Flags Char(3)", "Name Char(100)", "f Float", "d Float", "td Float", "a Float",
               "b Float"},
        {{"Point 25 45", "CD,,\"x\",4,0,0,0,0"}, {"Point 5 5", "HT,,\"y\",9,0,0,0,0"}});
  run_kgc("Read GIS Mat == 2 | pts.mif\nRead GIS Code INVERT == 3 | pts.mif\nRead GIS Code BC == bc.mif\n"
          "Read GIS IWL == pts.mif\n");
  // (15, 35): column 2, row 4 -> padded (6, 4); (35, 15): column 4, row 2 -> padded (4, 6).
  EXPECT_EQ(g().mat[0](6, 4), 7);
  EXPECT_EQ(g().mat[0](4, 6), 2);
  EXPECT_EQ(g().mat[0](4, 4), 0);
  EXPECT_EQ(g().code(6, 4), 1);  // 0.5 -> 1
  EXPECT_EQ(g().code(4, 6), 0);  // 1 -> 0
  EXPECT_EQ(g().code(7, 5), 4);  // the CD object's first number
  EXPECT_EQ(g().code(3, 3), 1);  // the HT object is not a code
  EXPECT_DOUBLE_EQ(g().iwl(6, 4), 3);
  EXPECT_NEAR(g().iwl(4, 6), 0.6, 1e-6);
}

// A region over the centres of row 2, columns 1 to 3, takes the two U sides between them;
// form losses add up and per-length values are scaled by the cell size.
TEST_F(KgcLayers, FaceLayersSetTheSidesInsideTheRegion) {
  gc::kgc_run_settings().weir_factors_on = true;
  layer("row", {"V Float"}, {{"Region 2 12 28 18", "0.8"}});
  run_kgc("Read GIS WrF == row.mif\nRead GIS FLC == row.mif\nRead GIS FLC == row.mif\nRead GIS FLC/L == row.mif\n");
  for (int j : {3, 4}) {
    EXPECT_NEAR(g().wrf[0](4, j), 0.8, 1e-6) << j;
    EXPECT_NEAR(g().flc[0](4, j), 0.8 + 0.8 + 8.0, 1e-5) << j;
  }
  EXPECT_NEAR(g().wrf[0](4, 5), 1.0, 1e-6);  // the side beyond the region keeps the default
  EXPECT_NEAR(g().flc[1](4, 4), 0.0, 1e-6);
}

// Row/column attribute tables address (i + 2, j + 2); a weir factor goes to the cell's
// four sides and a form loss is shared half to each.
TEST_F(KgcLayers, RowColumnTablesSetCellsAndSides) {
  gc::domain_2d().set_grid(0, 0, 0, 10, 6, 9);
  store_ = std::make_unique<gc::KgcGridStore>(gc::domain_2d().nx, gc::domain_2d().ny);
  gc::kgc_run_settings().weir_factors_on = true;
  text_file("wrf.mid", "5,7,0.5\n");
  text_file("flc.mid", "2,3,2\n2,4,2\n");
  text_file("code.mid", "4,1,0\n");
  run_kgc("Read RowCol WrF == wrf.mid\nRead MID FLC == flc.mid\nRead RowCol Code == code.mid\n");
  EXPECT_NEAR(g().wrf[0](7, 9), 0.5, 1e-6);
  EXPECT_NEAR(g().wrf[0](7, 8), 0.5, 1e-6);
  EXPECT_NEAR(g().wrf[1](7, 9), 0.5, 1e-6);
  EXPECT_NEAR(g().wrf[1](6, 9), 0.5, 1e-6);
  EXPECT_NEAR(g().wrf[0](9, 7), 1.0, 1e-6);  // the transposed cell is untouched
  EXPECT_NEAR(g().flc[0](4, 5), 2.0, 1e-6);  // shared side of (2,3) and (2,4)
  EXPECT_NEAR(g().flc[0](4, 4), 1.0, 1e-6);
  EXPECT_NEAR(g().flc[1](3, 5), 1.0, 1e-6);
  EXPECT_EQ(g().code(6, 3), 0);
}

// A row/column Zpt table: letters of either case, offsets of the grid, ADD leaving nulls.
TEST_F(KgcLayers, RowColumnZptTables) {
  gc::kgc_run_settings().xf_files_default = false;
  text_file("z.mid", "3,2,\"u\",103.25\n1,4,\"ZC\",5\n2,1,\"H\",7\n9,9,\"C\",1\n");
  run_kgc("Read RowCol Zpt == z.mid\n");
  EXPECT_DOUBLE_EQ(elev(g().zu, 5, 4), 103.25);
  EXPECT_DOUBLE_EQ(elev(g().zh, 4, 3), 7);
  EXPECT_DOUBLE_EQ(elev(g().zc, 3, 6), 99999);  // "ZC" is the letter Z: nothing changes
  EXPECT_NE(out().find("WARNING 2067"), std::string::npos);
  text_file("add.mid", "3,2,\"U\",1\n3,3,\"U\",1\n");
  run_kgc("Read RowCol Zpt ADD == add.mid\n");
  EXPECT_DOUBLE_EQ(elev(g().zu, 5, 5), 99999);  // a null point stays null
  text_file("bad.mid", "a,b,c\n");
  EXPECT_NE(fatal([&] { run_kgc("Read RowCol Zpt == bad.mid\n"); }).find("ERROR 2084"), std::string::npos);
}

void water_surface(gc::GridSampleCall& call) {
  // One corner, one centre and one U side of padded (4, 4): user (2, 2).
  call.count = 3;
  (*call.points)[0] = gc::XfPoint{2, 2, 1, 10};
  (*call.points)[1] = gc::XfPoint{2, 2, 4, 10};
  (*call.points)[2] = gc::XfPoint{2, 3, 1, 10};
}

// Depth under the water surface becomes d * f^0.6; points without a surface, or dry, stay.
TEST_F(KgcLayers, ModifyConveyanceAndItsErrors) {
  gc::kgc_layer_services().read_grid = &water_surface;
  layer("m", {"V Float"}, {{"Region 2 2 38 48", "1"}});
  gc::kgc_run_settings().xf_files_default = false;
  text_file("ground.mid", "2,2,\"C\",8\n2,2,\"H\",8\n2,3,\"C\",12\n3,2,\"C\",8\n");
  run_kgc("Read RowCol Zpt == ground.mid\nRead GIS Z pt MODIFY CONVEYANCE == m.mif | 2 | ws.asc\n");
  EXPECT_NEAR(elev(g().zc, 4, 4), 10.0 - 2.0 * std::pow(2.0, 0.6), 1e-4);
  EXPECT_NEAR(elev(g().zh, 4, 4), 10.0 - 2.0 * std::pow(2.0, 0.6), 1e-4);
  EXPECT_DOUBLE_EQ(elev(g().zc, 4, 5), 12);
  EXPECT_DOUBLE_EQ(elev(g().zc, 5, 4), 8);
  struct Case {
    const char* line;
    const char* message;
  };
  for (const Case& c : {Case{"Read GIS Z pt MODIFY == m.mif | 2 | ws.asc\n", "ERROR 2760"},
                        {"Read GIS Z pt MODIFY CONVEYANCE == m.mif | 2 3 | ws.asc\n", "ERROR 2761"},
                        {"Read GIS Z pt MODIFY CONVEYANCE == m.mif | | ws.asc\n", "ERROR 2761"},
                        {"Read GIS Z pt MODIFY CONVEYANCE == m.mif | 2 |\n", "ERROR 2552"},
                        {"Read GIS Z pt MODIFY CONVEYANCE == m.mif | -1 | ws.asc\n", "ERROR 2769"}})
    EXPECT_NE(fatal([&] { run_kgc(c.line); }).find(c.message), std::string::npos) << c.line;
}

TEST_F(KgcLayers, CommandErrors) {
  gc::kgc_run_settings().materials_file_given = false;
  layer("p", {"A Float"}, {{"Point 15 35", "1"}});
  layer("bc7", {"A Char(2)", "B Float", "C Float", "D Float", "E Float", "F Float", "G Float"},
        {{"Point 15 35", "CD,1,1,1,1,1,1"}});
  struct Case {
    const char* line;
    const char* message;
  };
  for (const Case& c : {Case{"Read GIS Mat == p.mif\n", "ERROR 2011"},
                        {"Read GIS Code BC == bc7.mif\n", "ERROR 2319"},
                        {"Read GIS Code == 2 | p.mif\n", "ERROR 2312"},
                        {"Read GIS Nothing == p.mif\n", "ERROR 2087"},
                        {"Read GIS WrF == p.mif\n", "ERROR 2082"},
                        {"Read GIS Code CONDITIONAL == p.mif | 5\n", "ERROR 2318"},
                        {"Read GIS Objects == p.mif\n", "ERROR 2522"}})
    EXPECT_NE(fatal([&] { run_kgc(c.line); }).find(c.message), std::string::npos) << c.line;
}

// ---- conditional data --------------------------------------------------------------------

class Conditional : public KgcLayers {
 protected:
  // A scalar dataset with steps at 1, 2 and 3 over four nodes, and a mesh of two elements:
  // element 1 on user cell (2, 3) of domain 1, element 2 on (1, 1) of domain 2.
  void write_results(const std::string& e4q_extra = {}, bool vector = false) {
    std::ofstream d(path("run_h.dat"), std::ios::binary);
    auto i4 = [&](std::int32_t v) { d.write(reinterpret_cast<const char*>(&v), 4); };
    auto r4 = [&](float v) { d.write(reinterpret_cast<const char*>(&v), 4); };
    i4(3000);
    i4(100), i4(3);
    i4(vector ? 140 : 130);
    i4(170), i4(4);
    i4(180), i4(2);
    i4(190);
    d << std::string("Depth").append(35, ' ');
    for (int step = 1; step <= 3; ++step) {
      i4(200);
      const char istat = step == 3 ? 1 : 0;
      d.write(&istat, 1);
      r4(static_cast<float>(step));
      if (istat == 1) d.write("\0\1", 2);  // element 1 inactive at step 3
      for (int n = 1; n <= 4; ++n) {
        r4(static_cast<float>(step * n));
        if (vector) r4(0);
      }
    }
    i4(210);
    std::ofstream(path("run.2dm")) << "MESH2D 0 0 0 10\nND 1 0 0 0\nE4Q 1 1 2 3 4 1 2 3 1 1\n"
                                   << "E4Q 2 1 2 3 4 1 1 1 1 2\n" << e4q_extra;
    std::ofstream(path("run.2dm.info")) << "Total Number Nodes == 4\nTotal Number Elements == 2\n";
  }
};

TEST_F(Conditional, SelectedStepGivesTheMeanOfTheFourNodesAndConditionsTestIt) {
  write_results();
  layer("c", {"V Float", "Cond Char(20)"}, {{"Region 0 0 40 50", "7,\"4 6\""}});
  run_kgc("Conditional Test Data == run_h.dat | 2\nRead GIS Code CONDITIONAL == c.mif | 5\n");
  const auto& ls = gc::kgc_layer_state();
  const gc::Domain2D& dom = gc::domain_2d();
  auto at = [&](int i, int j) { return ls.conditional_data[static_cast<std::size_t>(dom.nx * dom.ny + i - 1 + (j - 1) * dom.nx)]; };
  EXPECT_FLOAT_EQ(at(4, 5), 0.25f * 2 * (1 + 2 + 3 + 4));  // 5
  EXPECT_FLOAT_EQ(at(3, 3), 0.0f);                           // domain 2's element
  EXPECT_EQ(g().code(4, 5), 7);                              // 4 < 5 <= 6
  EXPECT_EQ(g().code(4, 4), 1);                              // 0 is outside the condition
  EXPECT_NE(out().find("...found."), std::string::npos);
}

TEST_F(Conditional, StepsFlagsAndRefusals) {
  write_results();
  run_kgc("Conditional Test Data == run_h.dat | 3\n");
  const auto& ls = gc::kgc_layer_state();
  const gc::Domain2D& dom = gc::domain_2d();
  EXPECT_FLOAT_EQ(ls.conditional_data[static_cast<std::size_t>(dom.nx * dom.ny + 3 + 4 * dom.nx)], 0.0f);
  struct Case {
    const char* line;
    const char* message;
  };
  for (const Case& c : {Case{"Conditional Test Data == run_h.dat | 2.5\n", "ERROR 2328"},
                        {"Conditional Input Data == ON\n", "ERROR 2325"},
                        {"Conditional Test Data == run_h.txt\n", "ERROR 2329"},
                        {"Conditional Other == run_h.dat\n", "ERROR 2326"}})
    EXPECT_NE(fatal([&] { run_kgc(c.line); }).find(c.message), std::string::npos) << c.line;
  // A mesh element naming a node or a cell beyond the mesh or the grid is refused, not read.
  for (const char* bad : {"E4Q 3 1 2 3 9 1 2 3 1 1\n", "E4Q 3 1 2 3 4 1 40 1 1 1\n", "E4Q 7 1 2 3 4 1 1 1 1 1\n"}) {
    write_results(bad);
    EXPECT_NE(fatal([&] { run_kgc("Conditional Test Data == run_h.dat | 1\n"); }).find("ERROR 2770"),
              std::string::npos)
        << bad;
  }
}

// ---- shapes through the geometry layer reader ---------------------------------------------

std::vector<gc::GeometryLayerCall> g_calls;
void fc_reader(gc::GeometryLayerCall& call) {
  g_calls.push_back(call);
  if (call.kind == "FC_S1") {
    call.current[2](4, 4) = -10;  // inverts at 10 and 11
    call.current[3](5, 5) = -11;
    call.fc->push_back(gc::FcRow{13, 4, 4, {0.5, 1}, 0, 0.03});
    call.fc->push_back(gc::FcRow{14, 5, 5, {0.5, 1}, 0, 0.03});
    call.fc->push_back(gc::FcRow{3, 5, 6, {0, 0}, 0, 0});
  } else if (call.kind == "FC_S2") {
    call.modify[2](4, 4) = -2;  // an opening 2 high over the first side only
  }
}

TEST_F(KgcLayers, FlowConstrictionObvertsAndTinNames) {
  g_calls.clear();
  gc::kgc_layer_services().read_geometry_gis_layer = &fc_reader;
  gc::kgc_run_settings().xf_files_default = false;
  run_kgc("Read GIS FC Shape WRITE TIN == fc.shp | other.shp\nRead GIS Z Shape == zs.shp\n"
          "Read GIS Z Shape XF OFF XF ON == zs.shp\n");
  const auto& fc = gc::kgc_layer_state().fc_table;
  ASSERT_EQ(fc.size(), 3u);
  EXPECT_DOUBLE_EQ(fc[0].obvert, 12);     // invert 10 + height 2
  EXPECT_DOUBLE_EQ(fc[1].obvert, 99999);  // no obvert shape: stays null, not invert + null
  EXPECT_DOUBLE_EQ(fc[2].obvert, 99999);
  ASSERT_EQ(g_calls.size(), 4u);
  EXPECT_TRUE(g_calls[0].layer_tin_name.ends_with("/fc.shp_Inv.d1.10.00m")) << g_calls[0].layer_tin_name;
  EXPECT_TRUE(g_calls[1].layer_tin_name.ends_with("/fc.shp_Obv.d1.10.00m"));
  EXPECT_TRUE(g_calls[2].layer_tin_name.empty());
  EXPECT_TRUE(g_calls[3].layer_tin_name.ends_with("/zs.shp.d1.10.00m"));  // XF ON wins
  EXPECT_TRUE(g_calls[3].xf_on);
}

// ---- settings ----------------------------------------------------------------------------

TEST_F(KgcLayers, SubGridSampleSettings) {
  auto& rs = gc::kgc_run_settings();
  rs.sgs_active = true;
  rs.sgs_approach = 2;
  run_kgc("SGS Sample Distance == 2.0 | 200\n");
  EXPECT_DOUBLE_EQ(gc::kgc_layer_state().sgs_sample_distance[1], 2.0);
  EXPECT_DOUBLE_EQ(gc::kgc_layer_state().sgs_tin_sample_distance[1], 2.0);
  EXPECT_EQ(gc::kgc_run_state().sgs_frequency_limit[1], 127);
  const std::string text = out();
  EXPECT_LT(text.find("WARNING 3508 - SGS Sample frequency greater than limit of 127"),
            text.find("set/updated frequency limit to 127"));
  run_kgc("SGS Grid Sample Distance == 3 | 200\nSGS Tin Sample Distance == 4 | 20 30\n");
  EXPECT_EQ(gc::kgc_run_state().sgs_frequency_limit[0], 127);
  EXPECT_EQ(gc::kgc_run_state().sgs_frequency_limit[1], 31);  // reset for the file; two numbers: unchanged
  EXPECT_NE(out().find("set/updated frequency limit to 200"), std::string::npos);
  run_kgc("SGS ZH Sample Ratio == 1.0\nSGS Partial Grid Update Null Frac == 0.5, 0.5\n");
  struct Case {
    const char* line;
    const char* message;
  };
  for (const Case& c : {Case{"SGS ZH Sample Ratio == 1.01\n", "ERROR 3509"},
                        {"SGS ZH Sample Ratio ==\n", "ERROR 2092"},
                        {"SGS Partial Grid Update Null Frac == 0.6, 0.5\n", "should be smaller than FRAC 2"},
                        {"SGS Partial Grid Update Null Frac == 0.2, 1.5\n", "NULL FRAC 1. This value"},
                        {"SGS Sample Distance == 0\n", "ERROR 3542"},
                        {"SGS Tin Sample Distance == -1\n", "ERROR 3542"}})
    EXPECT_NE(fatal([&] { run_kgc(c.line); }).find(c.message), std::string::npos) << c.line;
  rs.sgs_approach = 12;
  run_kgc("SGS Sample Distance == 5\n");
  EXPECT_DOUBLE_EQ(gc::kgc_layer_state().sgs_sample_distance[1], 3.0);
  EXPECT_NE(out().find("WARNING 3526 - SGS Sample Distance command is ignored"), std::string::npos);
}

TEST_F(KgcLayers, TinSettingsAndModelCount) {
  run_kgc("TIN Coincident Point Distance == -1\nTIN Angles == 5, 10\nTIN Approach == Method B\n"
          "Grid Approach == Method B\n");
  EXPECT_DOUBLE_EQ(gc::kgc_run_state().tin_coincident_distance, 1e-6);
  EXPECT_DOUBLE_EQ(gc::kgc_layer_state().tin_angle_second_plus_180, 190);
  EXPECT_TRUE(gc::kgc_layer_state().tin_approach_b);
  EXPECT_EQ(gc::kgc_layer_state().grid_approach, 2);
  EXPECT_NE(out().find("of 5.000 and 10.00 being used."), std::string::npos) << out();
  EXPECT_NE(fatal([&] { run_kgc("Grid Approach == Method C\n"); }).find("ERROR 2090"), std::string::npos);
  EXPECT_NE(fatal([&] { run_kgc("TIN Angles == 5\n"); }).find("ERROR 2090"), std::string::npos);

  struct Case {
    const char* text;
    int models;
  };
  for (const Case& c : {Case{"SUPER_TIN {\nname\nTins {\na\nb\nc\n}\ntin {\ntin {\ntin {\ntin {\ntin {\n", 3},
                        {"nothing here\n", 0},
                        {"", 0},
                        {"super_tin {\ntins {\na\nb\nc\n", 2}}) {
    text_file("m.px3a", c.text);
    EXPECT_EQ(gc::count_px3_tin_models(0, path("m.px3a")), c.models) << c.text;
  }
  EXPECT_NE(out().find("...Finished scanning, found 5 tin models."), std::string::npos);
}

}  // namespace
}  // namespace kivran::testing
