// The geometry control reader: a whole file with blocks and includes against a hand
// computation, the command table, the frame's errors, and the global and Zpt commands.

#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <cmath>
#include <cstdint>
#include <string>
#include <vector>

#include "core/large_pages.h"
#include "kgc_test_support.h"

namespace kivran::testing {
namespace {

using gc::KgcLine;

class KgcReader : public KgcTest {};

// Scenario C and event E2 selected: the ELSE IF branch is read, its nested IF EVENT takes
// its ELSE part, the included file sets Zpt 20 and reads one KGA cell, user (2, 3) with a
// corner at 10, which is padded (4, 5): row 4 along i, column 5 along j.
TEST_F(KgcReader, ModelWithBlocksIncludesAndSmoothingGivesHandValues) {
  auto& slots = control_passes::scenario_event_slots();
  slots.name(1) = "C";
  slots.is_selected(1) = true;
  slots.name(10) = "E2";
  slots.is_selected(10) = true;
  gc::kgc_run_settings().materials = {{3, real(0.25)}};
  gc::kgc_run_settings().material_srf_given = true;
  run_file(std::string(KIVRAN_TEST_DATA) + "/kgc_model/model.kgc");
  const gc::KgcGrids& z = g();

  // Codes: 1 from the ELSE of the nested event block, 2 along the boundary line (user (1,1),
  // (2,2), (3,2)), 0 in the two border rows and columns.
  struct CodeCase {
    int i, j, code;
  };
  for (const CodeCase& c : {CodeCase{3, 3, 2}, {4, 4, 2}, {5, 4, 2}, {3, 4, 1}, {4, 3, 1}, {7, 6, 1}, {2, 3, 0},
                            {8, 6, 0}, {7, 7, 0}, {1, 1, 0}})
    EXPECT_EQ(z.code(c.i, c.j), c.code) << c.i << "," << c.j;
  EXPECT_EQ(z.mat[0](4, 5), 3);
  EXPECT_EQ(z.mat[2](6, 3), 3);
  EXPECT_FLOAT_EQ(static_cast<float>(z.srf(5, 2)), 0.25f);
  EXPECT_FLOAT_EQ(static_cast<float>(z.cnm(4, 5)), 0.04f);

  // Interpolate ZUVC ALL from the corners (20 everywhere but 10 at (4, 5)), then trimming at
  // level 1 lowers the four centres round that corner to 10 and re-derives sides and corners
  // inside the window; sides and corners on the last row and column keep the interpolation.
  struct ZCase {
    const gc::RealGrid* grid;
    int i, j;
    double z;
  };
  for (const ZCase& c : {ZCase{&z.zc, 4, 5, 10}, {&z.zc, 5, 6, 10}, {&z.zc, 4, 4, 20}, {&z.zc, 6, 5, 20},
                         {&z.zu, 4, 4, 15}, {&z.zu, 4, 5, 10}, {&z.zu, 4, 6, 20}, {&z.zu, 5, 5, 10},
                         {&z.zv, 3, 5, 15}, {&z.zv, 4, 5, 10}, {&z.zv, 5, 5, 15}, {&z.zv, 4, 6, 15},
                         {&z.zh, 4, 5, 10}, {&z.zh, 3, 4, 17.5}, {&z.zh, 4, 4, 15}, {&z.zh, 5, 6, 20}})
    EXPECT_DOUBLE_EQ(elev(*c.grid, c.i, c.j), c.z)
        << (c.grid == &z.zc ? "ZC" : c.grid == &z.zu ? "ZU" : c.grid == &z.zv ? "ZV" : "ZH") << " " << c.i << ","
        << c.j;
  EXPECT_DOUBLE_EQ(elev(z.zc_as_read, 5, 5), 10);
  EXPECT_DOUBLE_EQ(elev(z.zc_as_read, 7, 6), 20);

  const std::string text = out();
  EXPECT_NE(text.find(" kgc>> Set Mat == 3\nout>> Set Mat...global value of     3.000 being applied\n"),
            std::string::npos)
      << text;
  EXPECT_NE(text.find("skipping scenario \"A | B\""), std::string::npos);
  EXPECT_NE(text.find("including scenario \"C\""), std::string::npos);
  EXPECT_EQ(text.find("Grid Size"), std::string::npos);  // placement lines are not echoed
  EXPECT_EQ(text.find("Set Code == 9"), std::string::npos);
}

// Every command word reaches its own entry of the table, longer words before the shorter
// ones they contain.
TEST_F(KgcReader, EveryCommandWordReachesItsOwnHandler) {
  struct Case {
    const char* raw;
    const char* rule;
  };
  const std::vector<Case> cases = {
      {"Pause == now", "PAUSE"},
      {"Pause When Polyline Does Not Find Zpt == ON", "Z LINE SWITCHES"},
      {"If Scenario == A", "IF SCENARIO"},
      {"If Event == E", "IF SCENARIO"},
      {"Else If Scenario == B", "END IF"},
      {"Else", "END IF"},
      {"End If", "END IF"},
      {"Stop", "STOP"},
      {"Read File == a.kgc", "READ FILE"},
      {"Read KGF == a.kgf", "READ KGF"},
      {"Read KGA == a.kga", "READ KGA"},
      {"Set Route Cut Off Value == 1", "SET ROUTE CUT OFF VALUE"},
      {"Set Route Cut Off Type == Depth", "SET ROUTE CUT OFF TYPE"},
      {"Set Code == 1", "SET"},
      {"Default Z == 1", "DEFAULT Z"},
      {"Default Land Z == 1", "DEFAULT LAND Z"},
      {"External Bndy == 1 1 1 5", "EXTERNAL BNDY"},
      {"ZC == MIN(ZU,ZV)", "ZC == MIN(ZU,ZV)"},
      {"Interpolate ZC LOWER", "INTERPOLATE ZC"},
      {"Interpolate ZHC", "INTERPOLATE ZHC"},
      {"Smooth Zpt Trim Bank == clip.mif", "SMOOTH ZPT"},
      {"Interpolate ZUVC", "INTERPOLATE ZUVC"},
      {"Interpolate ZUVH MAX", "INTERPOLATE ZUVH"},
      {"Interpolate ZUV", "INTERPOLATE ZUV"},
      {"Write GIS Domain == check", "WRITE GIS DOMAIN"},
      {"Write MI Grid == check", "WRITE GIS GRID"},
      {"Read RowCol Grid == t.mid", "READ ROWCOL GRID"},
      {"Read MID Grid == t.mid", "READ ROWCOL GRID"},
      {"Write GIS Zpt == check", "WRITE GIS ZPT"},
      {"Write GIS Z Pt == check", "WRITE GIS ZPT"},
      {"Read GIS Z Shape == s.shp", "READ GIS Z SHAPE"},
      {"Read GIS Z Shape Route == s.shp", "READ GIS Z SHAPE ROUTE"},
      {"Read GIS Z Line == s.shp", "READ GIS Z LINE"},
      {"Read MI Z HX Line == s.shp", "READ GIS Z HX LINE"},
      {"Zero Z Point == WARNING", "Z LINE SWITCHES"},
      {"Read GIS Variable Z Shape == v.shp", "READ GIS VARIABLE Z SHAPE"},
      {"Read GIS FC Shape == f.shp", "READ GIS FC SHAPE"},
      {"Read GIS Layered FC Shape == f.shp", "READ GIS LAYERED FC SHAPE"},
      {"Read GIS Mat == m.shp", "READ GIS LAYER"},
      {"Read RowCol Z Pt == z.mid", "READ ROWCOL ZPT"},
      {"Read MID Zpt == z.mid", "READ ROWCOL ZPT"},
      {"Read TIN Zpt == t.tin", "READ TIN ZPT"},
      {"Read Grid Zpt == g.asc", "READ GRID"},
      {"Create TIN Zpt == p.shp", "CREATE TIN ZPT"},
      {"Read XF SGS Zpt == z.xf8", "READ XF SGS ZPT"},
      {"PX3A Read Approach == Method B", "TIN SETTINGS"},
      {"TIN Approach == Method B", "TIN SETTINGS"},
      {"Grid Approach == Method B", "GRID APPROACH"},
      {"TIN Angles == 5, 10", "TIN ANGLES"},
      {"Conditional Data == c.2dm", "CONDITIONAL"},
      {"SGS Sample Distance == 1", "SGS SAMPLE SETTINGS"},
      {"Bogus Command == 1", ""},
  };
  for (const Case& c : cases) {
    const std::string raw = c.raw;
    const auto at = raw.find("==");
    const KgcLine line{raw, raw.substr(0, at == std::string::npos ? raw.size() : at),
                       at == std::string::npos ? "" : raw.substr(at + 2)};
    const gc::KgcCommandRule* rule = gc::find_kgc_rule(line);
    ASSERT_NE(rule, nullptr);
    EXPECT_EQ(rule->name, c.rule) << c.raw;
  }
  // Each named entry is reached by some line above.
  for (const gc::KgcCommandRule& r : gc::kgc_command_rules()) {
    bool reached = false;
    for (const Case& c : cases) reached = reached || r.name == c.rule;
    EXPECT_TRUE(reached) << r.name;
  }
}

TEST_F(KgcReader, PlacementOnlyFileLeavesEntryValues) {
  run_kgc("Origin == 0 0\nCell Size == 10\nRead GIS Location == loc.mif\n! nothing else\n");
  EXPECT_EQ(out().find("kgc>>"), std::string::npos);
  EXPECT_EQ(g().code(3, 3), 1);
  EXPECT_EQ(g().code(2, 3), 0);
  EXPECT_EQ(g().code(7, 6), 1);
  EXPECT_EQ(g().code(8, 6), 0);
  EXPECT_FLOAT_EQ(static_cast<float>(g().zc(4, 4)), -99999.0f);
  EXPECT_FLOAT_EQ(static_cast<float>(g().cnm(4, 4)), 0.05f);
}

TEST_F(KgcReader, FrameErrorsEndTheRun) {
  struct Case {
    const char* kgc;
    const char* message;
  };
  const Case cases[] = {
      {"End If\n", "ERROR 0041 - \"End If\" or \"Else\" found in incorrect location [10]."},
      {"If Scenario == Z\nSet Code == 1\n", "ERROR 0040 - No \"End If\" specified for \"If Scenario or If Event == Z\""},
      {"If Scenario == C\nSet Code == 1\n", "ERROR 0043 - Mismatch in number of \"If Scenario/If Event\" and \"End If\" "
                                            "commands while reading .kgc file."},
      {"Set Code == 1\nBogus Command == 3\n", "...Unrecognisable command in KGC file"},
      {"Stop\nSet Code == 1\n", "Reached STOP command in .kgc file."},
      {"Set Code == x\n", "ERROR 2090 - Reading parameter(s) or option for following command"},
      {"Set Soil == 2\n", "ERROR 2083 - Unrecognisable SET command."},
      {"Set GWL == 2\n", "ERROR 2520 - Using Set GWL command when no soil data has been specified."},
      {"Smooth Zpt Level 2\n", "ERROR 2523 - Unrecognisable or no action specified"},
      {"Smooth Zpt Trim Bank Level 5\n", "ERROR 2524 - \"Level\" option not correctly specified"},
      {"Read GIS Z Shape == s.shp\n", "ERROR 0090 - The geometry layer reader is not available in this build."},
  };
  auto& slots = control_passes::scenario_event_slots();
  slots.name(1) = "C";
  slots.is_selected(1) = true;
  for (const Case& c : cases) {
    const std::string text = fatal([&] { run_kgc(c.kgc); });
    EXPECT_NE(text.find(c.message), std::string::npos) << c.kgc << "\n" << text;
  }
}

TEST_F(KgcReader, TenNestedFilesAreReadAndAnEleventhIsRefused) {
  // Each file includes the next; the last sets the code it is given.
  auto chain = [&](int depth) {
    for (int k = 1; k <= depth; ++k) {
      std::string name = "f";
      name += std::to_string(k);
      name += ".kgi";
      std::ofstream file(path(name));
      if (k < depth)
        file << "Read File == f" << k + 1 << ".kgi\n";
      else
        file << "Set Code == 5\n";
    }
  };
  chain(9);
  run_kgc("Read File == f1.kgi\nSet Mat == 2\n");
  EXPECT_EQ(g().code(4, 4), 5);
  EXPECT_EQ(g().mat[0](4, 4), 2);  // reading goes on after the include
  chain(10);
  const std::string text = fatal([&] { run_kgc("Read File == f1.kgi\n"); });
  EXPECT_NE(text.find("ERROR 0001 - Exceeded limit of nested files"), std::string::npos) << text;
}

TEST_F(KgcReader, SetCommandsGiveTheirValues) {
  gc::kgc_run_settings().soils_file_given = true;
  run_kgc("Set Code == -1.5\nSet FLC/L == 0.1\nSet Soil == 2.5\nSet GWD == 4\nSet Mat == 3 4\nSet IWL == 1.25\n"
          "Set Zpt == 5\nDefault Z == 7\n");
  EXPECT_EQ(g().code(4, 4), -2);
  EXPECT_FLOAT_EQ(static_cast<float>(g().flc[0](4, 4)), 1.0f);  // 0.1 x 10 m cells
  EXPECT_FLOAT_EQ(static_cast<float>(g().flc[1](4, 4)), 1.0f);
  EXPECT_EQ(g().soil(4, 4), 3);
  EXPECT_FLOAT_EQ(static_cast<float>(g().soil_values[2](4, 4)), 4.0f);
  EXPECT_EQ(g().mat[1](5, 5), 3);
  EXPECT_FLOAT_EQ(static_cast<float>(gc::kgc_run_state().global_iwl[1]), 1.25f);
  EXPECT_DOUBLE_EQ(elev(g().zh, 1, 1), 5);

  run_kgc("Default Z == 7\nSet Zpt == 5\nDefault Land Z == 9\n");
  EXPECT_DOUBLE_EQ(elev(g().zu, 4, 4), 5);
}

TEST_F(KgcReader, CodeZeroAboveZcAndDefaultLandZ) {
  run_kgc("Set Zpt == 5\n");
  // Centres: 12 at padded (4, 5), exactly 10 at (5, 3), unspecified at (6, 4).
  g().zc(4, 5) = -12;
  g().zc(5, 3) = -10;
  g().zc(6, 4) = gc::kNullZ;
  g().zh(5, 3) = gc::kNullZ;
  gc::KgcContext ctx;
  ctx.grids = &g();
  ctx.line = {"Set Code Zero Above ZC == 10", "Set Code Zero Above ZC", "10"};
  gc::find_kgc_rule(ctx.line)->handler(ctx);
  EXPECT_EQ(g().code(4, 5), 0);
  EXPECT_EQ(g().code(5, 3), 1);
  EXPECT_EQ(g().code(6, 4), 0);
  EXPECT_DOUBLE_EQ(elev(g().zh, 5, 3), 10);  // an unspecified corner of a kept cell takes its centre
}

TEST_F(KgcReader, ExternalBoundaryStepsAndOutOfGridCells) {
  run_kgc("External Bndy == 1, 1, 3, 2\n");
  EXPECT_EQ(g().code(3, 3), 2);
  EXPECT_EQ(g().code(4, 4), 2);
  EXPECT_EQ(g().code(5, 4), 2);
  EXPECT_EQ(g().code(4, 3), 1);
  EXPECT_EQ(g().code(5, 3), 1);
  // A line running past the grid marks what lies inside, reports the first cell beyond
  // and stops the run when the file ends.
  const std::string text = fatal([&] { run_kgc("External Bndy == 1, 4, 1, 40\n"); });
  EXPECT_NE(text.find("ERROR 2159 - EXTERNAL BNDY cell [1;7] lies outside the grid."), std::string::npos) << text;
  EXPECT_NE(text.find("ERRORS were found.  Search .klf file or _messages layer"), std::string::npos);
  EXPECT_EQ(g().code(3, 6), 2);
  EXPECT_EQ(g().code(3, 8), 2);  // the padding is inside the grid
}

// ---- Zpt derivation ----------------------------------------------------------------------

class ZptDerivation : public KgcTest {
 protected:
  void SetUp() override {
    KgcTest::SetUp();
    ctx_.grids = &g();
    for (const gc::RealGrid* z : {&g().zh, &g().zc, &g().zu, &g().zv}) z->fill(gc::kNullZ);
  }
  void run(const std::string& command) {
    ctx_.line = {command, command, ""};
    gc::find_kgc_rule(ctx_.line)->handler(ctx_);
  }
  // The four sides of padded cell (4, 5) in the order ZU(n,m), ZU(n,m-1), ZV(n,m), ZV(n-1,m).
  void sides(double a, double b, double c, double d) {
    g().zu(4, 5) = static_cast<real>(-a);
    g().zu(4, 4) = static_cast<real>(-b);
    g().zv(4, 5) = static_cast<real>(-c);
    g().zv(3, 5) = static_cast<real>(-d);
  }
  gc::KgcContext ctx_;
};

TEST_F(ZptDerivation, CentreFromSides) {
  struct Case {
    double a, b, c, d;
    const char* command;
    double zc;
  };
  for (const Case& k : {Case{1, 2, 3, 4, "Interpolate ZC", 2.5}, {1, 2, 3, 4, "Interpolate ZC Lower", 1.5},
                        {1, 2, 3, 4, "ZC == MIN(ZU,ZV)", 1}, {1, 1, 3, 4, "Interpolate ZC Lower", 1},
                        {1, 1.00005, 3, 4, "Interpolate ZC Lower", 1.000025},
                        {1.00005, 1, 3, 4, "Interpolate ZC Lower", 1}}) {
    sides(k.a, k.b, k.c, k.d);
    g().zc(4, 5) = gc::kNullZ;
    run(k.command);
    EXPECT_NEAR(elev(g().zc, 4, 5), k.zc, 1e-5) << k.command << " " << k.a << " " << k.b;
  }
}

TEST_F(ZptDerivation, NullIsNeverAveragedIntoElevations) {
  sides(2, 4, 0, 0);
  g().zv(4, 5) = gc::kNullZ;
  g().zv(3, 5) = gc::kNullZ;
  run("Interpolate ZC");
  EXPECT_DOUBLE_EQ(elev(g().zc, 4, 5), 3);
  // A cell whose sides are all unspecified stays unspecified.
  EXPECT_LE(g().zc(6, 3), gc::kNullZThreshold);
  // Corners: one specified corner of four gives its own value to the centre.
  g().zh(5, 5) = -8;
  run("Interpolate ZUVC ALL");
  EXPECT_DOUBLE_EQ(elev(g().zc, 5, 5), 8);
  EXPECT_DOUBLE_EQ(elev(g().zu, 5, 5), 8);
  EXPECT_LE(g().zc(3, 3), gc::kNullZThreshold);
}

TEST_F(ZptDerivation, SidesAndCornersFromCentres) {
  // Two neighbouring centres along j, padded (4, 4) and (4, 5); the rest at 10 too.
  g().zc.fill(-10);
  g().zc(4, 5) = -12;
  struct Case {
    const char* command;
    double zu;
  };
  for (const Case& k : {Case{"Interpolate ZUVH ALL", 11}, {"Interpolate ZUVH ELEVATE ALL", 11.01},
                        {"Interpolate ZUVH MAX ALL", 12}, {"Interpolate ZUVH MAX ELEVATE ALL", 12},
                        {"Interpolate ZUV ALL", 11}}) {
    run(k.command);
    EXPECT_NEAR(elev(g().zu, 4, 4), k.zu, 1e-5) << k.command;
  }
  // Without ALL a specified point is kept; the mixed corner (i_last, j_first-1) takes the
  // front-row centre itself as A.
  g().zu(4, 4) = -3;
  g().zc(7, 2) = -40;
  g().zc(7, 3) = -20;
  g().zu(7, 2) = gc::kNullZ;
  run("Interpolate ZUV");
  EXPECT_DOUBLE_EQ(elev(g().zu, 4, 4), 3);
  EXPECT_DOUBLE_EQ(elev(g().zu, 7, 2), 30);
  EXPECT_TRUE(gc::kgc_run_state().zuv_max == false);
  run("Interpolate ZUVC AFTER FC ALL");
  EXPECT_TRUE(gc::kgc_run_state().interpolate_after_fc);
  EXPECT_TRUE(gc::kgc_run_state().interpolate_after_fc_all);
}

TEST_F(ZptDerivation, TrimBankLevels) {
  struct Case {
    double e1, e2, e3, e4;  // ZH(n,m), ZH(n-1,m), ZH(n,m-1), ZH(n-1,m-1); 0: unspecified
    const char* command;
    double zc;
  };
  for (const Case& k : {Case{1, 2, 3, 4, "Smooth Zpt Trim Bank Level 1", 1}, {1, 2, 3, 4, "Smooth Zpt Trim Bank", 1.5},
                        {1, 2, 3, 4, "Smooth Zpt Trim Banks Level 3", 2}, {1, 2, 3, 4, "Smooth Zpt Trim Bank Level 4", 2.5},
                        {2, 2, 5, 0, "Smooth Zpt Trim Bank Level 2", 2}, {2, 2, 5, 0, "Smooth Zpt Trim Bank Level 3", 3},
                        {2, 2, 5, 0, "Smooth Zpt Trim Bank Level 4", 3}}) {
    g().zh.fill(gc::kNullZ);
    g().zc.fill(gc::kNullZ);
    g().zc(5, 4) = -5;
    const double e[4] = {k.e1, k.e2, k.e3, k.e4};
    const int at[4][2] = {{5, 4}, {4, 4}, {5, 3}, {4, 3}};
    for (int q = 0; q < 4; ++q)
      if (e[q] != 0) g().zh(at[q][0], at[q][1]) = static_cast<real>(-e[q]);
    run(k.command);
    EXPECT_DOUBLE_EQ(elev(g().zc, 5, 4), k.zc) << k.command << " " << k.e4;
  }
  // A centre below its bank stays; an unspecified one takes the bank.
  g().zh.fill(-3);
  g().zc.fill(gc::kNullZ);
  g().zc(4, 4) = 0;
  run("Smooth Zpt Trim Bank Level 1");
  EXPECT_DOUBLE_EQ(elev(g().zc, 4, 4), 0);
  EXPECT_DOUBLE_EQ(elev(g().zc, 6, 5), 3);
}

// Pages of [p, p + bytes) the process has written (backed by a page of its own): a page only
// read maps the shared zero page and does not count.
std::size_t written_pages(const void* p, std::size_t bytes) {
  const std::size_t page = 4096;
  const int fd = open("/proc/self/pagemap", O_RDONLY);
  if (fd < 0) return 0;
  std::size_t count = 0;
  const std::uintptr_t first = reinterpret_cast<std::uintptr_t>(p) / page;
  const std::uintptr_t last = (reinterpret_cast<std::uintptr_t>(p) + bytes - 1) / page;
  for (std::uintptr_t k = first; k <= last; ++k) {
    std::uint64_t e = 0;
    if (pread(fd, &e, sizeof e, static_cast<off_t>(k * sizeof e)) != sizeof e) continue;
    if ((e >> 63) & 1 && (e >> 56) & 1) ++count;
  }
  close(fd);
  return count;
}

// A geometry grid on fresh pages (a feature the model does not use): the reader's clearing
// to zero leaves it unbacked; any other value, a negative zero too, reaches every cell.
TEST(KgcGridFill, ClearingAFreshGridLeavesItsPagesUnwritten) {
  const int nx = 500, ny = 300;  // 600 kB of singles, 1.2 MB of doubles
  const std::size_t n = static_cast<std::size_t>(nx) * ny, bytes = n * sizeof(real);
  core::ZeroedArray<real> a(n);
  const gc::RealGrid grid{a.data(), nx, ny};
  ASSERT_EQ(written_pages(a.data(), bytes), 0u);
  grid.fill(real(0));
  EXPECT_EQ(written_pages(a.data(), bytes), 0u);
  EXPECT_EQ(grid(1, 1), real(0));
  EXPECT_EQ(grid(nx, ny), real(0));

  grid.fill(real(-0.0));
  EXPECT_GE(written_pages(a.data(), bytes), bytes / 4096);
  EXPECT_TRUE(std::signbit(grid(1, 1)));
  EXPECT_TRUE(std::signbit(grid(nx, ny)));
  grid.fill(real(0.05));
  EXPECT_EQ(grid(nx / 2, ny / 2), real(0.05));
  EXPECT_EQ(grid(nx, ny), real(0.05));
  grid.fill(real(0));
  EXPECT_EQ(grid(1, 1), real(0));
  EXPECT_FALSE(std::signbit(grid(nx, ny)));
}

}  // namespace
}  // namespace kivran::testing
