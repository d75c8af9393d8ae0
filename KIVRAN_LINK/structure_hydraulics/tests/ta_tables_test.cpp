// 1d_ta csv tables read from files written into a scratch folder: column search, data rows
// after header and unit lines, derived section properties, skew, the attribute and flag
// errors, and the binary cache with its precision check.

#include <gtest/gtest.h>

#include <chrono>
#include <cmath>
#include <filesystem>
#include <fstream>

#include "core/exit_state.h"
#include "core_services_test.h"
#include "fatal_capture.h"
#include "gis/gis_exits.h"
#include "gis/gis_tracking.h"
#include "kivran/real.h"
#include "structure_hydraulics/ta_tables.h"

namespace kivran::testing {
namespace {

namespace sh = kivran::structure_hydraulics;
namespace fs = std::filesystem;
constexpr double kTol = sizeof(real) == 8 ? 1e-9 : 1e-4;

int g_xs_calls = 0;
void fake_xs(const sh::TaObject&, sh::TaTable&, std::string_view, bool&) { ++g_xs_calls; }
void fake_check(const sh::TaObject&, const sh::TaTable&, std::string_view, bool&) {}

class TaTables : public CoreServicesTest {
 protected:
  void SetUp() override {
    CoreServicesTest::SetUp();
    core::exit_state().prompt_at_exit = false;
    gis::reset_gis_exits_guard();
    gis::tracked_layer_list().reset();
    sh::ta_cache_state().reset();
    sh::ta_section_services().reset();
    sh::ta_section_services().process_xs = &fake_xs;
    sh::ta_section_services().check_conveyance = &fake_check;
    g_xs_calls = 0;
  }
  void TearDown() override {
    gis::reset_gis_exits_guard();
    CoreServicesTest::TearDown();
  }
  std::string csv(const std::string& name, const std::string& text) {
    std::ofstream(dir_ / name, std::ios::binary) << text;
    return path(name);
  }
  sh::TaTable read(const std::string& source, const std::string& attributes, bool& error, bool line = true,
                   bool sizing = false) {
    sh::TaObject o;
    o.source = source;
    o.attributes = attributes;
    o.id = "CH1";
    o.is_line = line;
    o.x = 10;
    o.y = 20;
    o.sizing = sizing;
    o.max_xz_points = 50;
    sh::TaTable t;
    sh::read_1d_ta_tables(o, settings_, t, error);
    return t;
  }
  sh::TaSettings settings_;
};

// Header and unit lines before the data; "Z" is the second item of the header, "W" the
// fifth, and the blank Column_3 takes slot 1's column plus 2 (the fourth).
TEST_F(TaTables, LabelledColumnsAndDerivedProperties) {
  const std::string f = csv("cs.csv",
                            "Section one\n"
                            "x,Z,junk,Area,W,more\n"
                            "-,m,-,m2,m,-\n"
                            "0,0,9,1.5,2,7\n"
                            "0,1,9,4.5,4,7\n"
                            "end of table\n"
                            "0,5,9,9,9,9\n");
  bool error = false;
  sh::TaTable a = read(f, "\"CS\",\"A\",\"Z\",\"W\",\"\",\"\",\"\",\"\",0,0", error);
  ASSERT_FALSE(error) << out();
  EXPECT_EQ(a.columns_text, "2,5,4");
  ASSERT_EQ(a.rows, 2);
  EXPECT_NEAR(a.area[1], 4.5, kTol);
  EXPECT_EQ(a.supplied, "A");

  // Without A and P: A(1) = 0.001, A(2) = 0.001 + 3; P(2) = 2 + 2 sqrt(2).
  sh::TaTable t = read(f, "CS,,Z,W,,,,,0,0", error);
  ASSERT_FALSE(error);
  EXPECT_NEAR(t.area[0], 0.001, kTol);
  EXPECT_NEAR(t.area[1], 3.001, kTol);
  EXPECT_NEAR(t.perimeter[0], 2.0, kTol);
  EXPECT_NEAR(t.perimeter[1], 2.0 + 2.0 * std::sqrt(2.0), kTol);
  EXPECT_EQ(t.resistance_factor, (std::vector<real>{1, 1}));
  EXPECT_EQ(t.flow_width, t.width);
  EXPECT_NE(out().find("Read CS table \"Z\" in " + f + " for Channel CH1"), std::string::npos);

  // Sizing only counts, and a lower-case type is the same type.
  sh::TaTable s = read(f, "cs,,Z,W,,,,,0,0", error, true, true);
  EXPECT_EQ(s.rows, 2);
  EXPECT_TRUE(s.elevation.empty());
  EXPECT_NE(out().find("Size of cs table \"Z\" in " + f + " = 2"), std::string::npos);
}

// Blank labels: csv columns 1 and 2 from the first line that starts like a number.
TEST_F(TaTables, BlankLabelsReadFirstColumns) {
  const std::string f = csv("na.csv", "Level,Area\nm,m2\n1.0,100\n2.0,250\n");
  bool error = false;
  sh::TaTable t = read(f, "NA,,,,,,,,0,0", error, false);
  ASSERT_FALSE(error) << out();
  EXPECT_TRUE(t.na);
  EXPECT_EQ(t.elevation, (std::vector<real>{1, 2}));
  EXPECT_EQ(t.width, (std::vector<real>{100, 250}));
  EXPECT_EQ(t.kind_word, "Node");
}

TEST_F(TaTables, SkewActsByItsSize) {
  const std::string f = csv("xz.csv", "0,5\n10,4\n");
  struct Case {
    const char* skew;
    double second;
    bool warned;
  } cases[] = {{"30", 10 * std::cos(30 * M_PI / 180), false},
               {"-30", 10 * std::cos(30 * M_PI / 180), false},
               {"-95", 10 * std::cos(89.9 * M_PI / 180), true},
               {"0.0005", 10, false},
               {"", 10, false}};
  for (const Case& c : cases) {
    const std::size_t before = out().size();
    bool error = false;
    sh::TaTable t = read(f, std::string("XZ,,,,,,,,0,0,") + c.skew, error);
    ASSERT_FALSE(error) << c.skew;
    EXPECT_NEAR(t.offset[0], 0.0, kTol);
    EXPECT_NEAR(t.offset[1], c.second, 1e-3) << c.skew;
    EXPECT_EQ(out().find("WARNING 1052 - Skew angle of 95. exceeds limit of 89.9 degrees.  Reduced to 89.9.", before) !=
                  std::string::npos,
              c.warned)
        << c.skew;
  }
  EXPECT_NEAR(10 * std::cos(30 * M_PI / 180), 8.660, 1e-3);
  EXPECT_EQ(g_xs_calls, 5);
}

// Errors that refuse or flag the object without ending the run.
TEST_F(TaTables, AttributeAndFlagErrors) {
  const std::string f = csv("t.csv", "0,1,1,2\n1,2,1,2\n");
  const std::string txt = csv("t.txt", "0,1\n");
  struct Case {
    std::string source, attributes;
    bool line;
    std::string message;
  } cases[] = {
      {"", "CS,,,,,,,,0,0", true, "ERROR 1051 - No file source specified for 1d_ta object."},
      {f, "QQ,,,,,,,,0,0", true, "ERROR 1053 - Unrecognised type assigned to 1d_ta object.  Type: \"QQ\""},
      {f, "CS,,,,,,,,0,0", false, "ERROR 1054 - This type can only be assigned to a line object.  Type: \"CS\""},
      {f, "NA,,,,,,,,0,0", true, "ERROR 1054 - This type can only be assigned to a point object.  Type: \"NA\""},
      {f, "XZ,MR,,,,,,,0,0", true,
       "ERROR 1055 - Can only have one \"M\", \"N\" or \"R\" flag specified for cross-section \"\" in \"" + f + "\""},
      {f, "XZ,ET,,,,,,,0,0", true,
       "ERROR 1056 - Incompatible flags \"E\" and \"T\" specified for cross-section \"\" in \"" + f + "\""},
      {f, "CS,FN,,,,,,,0,0", true, "ERROR 1056 - Incompatible flags \"F\" and \"N\" specified for CS data"},
      {f, "CS,AQ,,,,,,,0,0", true, "ERROR 1057 - Invalid flag(s) specified.  Flags: \"AQ\""},
      {f, "BG,A,,,,,,,0,0", true, "ERROR 1057 - Invalid flag(s) specified.  Flags: \"A\""},
      {txt, "CS,,,,,,,,0,0", true, "ERROR 1098 - Data source \"" + txt + "\" is not a recognised format."},
      {f, "XZ,PAN,,,,,,,0,0", true, "ERROR 1061 - Data in table incomplete for flag: \"A\""},
  };
  for (const Case& c : cases) {
    const std::size_t before = out().size();
    bool error = false;
    read(c.source, c.attributes, error, c.line);
    EXPECT_TRUE(error) << c.attributes;
    EXPECT_NE(out().find(c.message, before), std::string::npos) << c.attributes << "\n" << out().substr(before);
  }
}

TEST_F(TaTables, XzSlotsFollowLettersNotOrder) {
  const std::string f = csv("xz.csv", "0,5,0.03,1,0.5\n10,4,0,2,0.5\n20,5,0.03,4,0.5\n");
  bool error = false;
  sh::TaTable t = read(f, "XZ,PNA,,,,,,,0,0", error);
  EXPECT_EQ(t.slot_letter[2], 'N');
  EXPECT_EQ(t.slot_letter[3], 'P');
  EXPECT_EQ(t.columns_text, "1,2,3,4,5");
  EXPECT_NEAR(t.xz_elevation[0], 5.5, kTol);
  // The zero resistance and the position code 4 are reported after the table.
  EXPECT_TRUE(error);
  EXPECT_NE(out().find("ERROR 1065 - Zero resistance value(s) in cross-section"), std::string::npos);
  EXPECT_NE(out().find("ERROR 1066 - Invalid P value(s) specified for cross-section"), std::string::npos);
}

TEST_F(TaTables, MissingLabelsEndTheRun) {
  const std::string f = csv("h.csv", "Z,W\n0,1\n");
  bool error = false;
  // A label of an unused slot must still be in the header line.
  std::string o = fatal_console_text(out_, [&] { read(f, "CS,,Z,W,,Q,,,0,0", error); });
  EXPECT_NE(o.find("ERROR 1060 - Could not find Column 4 label \"Q\" in same line as Column 1 label \"Z\""),
            std::string::npos)
      << o;
  EXPECT_NE(o.find("in \"" + f + "\""), std::string::npos);
  gis::reset_gis_exits_guard();
  o = fatal_console_text(out_, [&] { read(f, "CS,,Y,,,,,,0,0", error); });
  EXPECT_NE(o.find("ERROR 1059 - Could not find Column 1 label \"Y\""), std::string::npos) << o;
  gis::reset_gis_exits_guard();
  o = fatal_console_text(out_, [&] { read(f, "CS,,", error); });
  EXPECT_NE(o.find("ERROR 1095 - Reading 1d_ta attribute data from .mid file line below:"), std::string::npos) << o;
  gis::reset_gis_exits_guard();
  const std::string empty = csv("e.csv", "Z,W\nm,m\n");
  o = fatal_console_text(out_, [&] { read(empty, "CS,,Z,W,,,,,0,0", error); });
  EXPECT_NE(o.find("ERROR 1425 - End of tabular data found with no points read."), std::string::npos) << o;
}

class TaCache : public TaTables {
 protected:
  void SetUp() override {
    TaTables::SetUp();
    settings_.xf_cache_on = true;
    csv_ = csv("c.csv", "Z,W\n0,2\n1,4\n");
    // The csv is older than any cache written afterwards.
    fs::last_write_time(csv_, fs::file_time_type::clock::now() - std::chrono::hours(1));
    cache_ = (dir_ / "xf" / "c.csv.xf").string();
  }
  void write_cache(std::int32_t width) {
    fs::create_directories(dir_ / "xf");
    std::ofstream out(cache_, std::ios::binary);
    const std::int32_t head[5] = {201, 1, width, 2, 2};
    out.write(reinterpret_cast<const char*>(head), sizeof head);
    const double rows[4] = {0, 7, 1, 9};  // wider values than the csv: a cached read is visible
    if (width == 8) out.write(reinterpret_cast<const char*>(rows), sizeof rows);
    for (double v : rows) {
      const float f = static_cast<float>(v);
      if (width == 4) out.write(reinterpret_cast<const char*>(&f), sizeof f);
    }
  }
  std::string csv_, cache_;
};

TEST_F(TaCache, WrittenThenReused) {
  bool error = false;
  sh::TaTable first = read(csv_, "CS,,Z,W,,,,,0,0", error, true, true);
  EXPECT_FALSE(first.from_cache);
  ASSERT_TRUE(fs::exists(cache_));
  sh::TaTable second = read(csv_, "CS,,Z,W,,,,,0,0", error);
  EXPECT_TRUE(second.from_cache);
  EXPECT_EQ(second.width, (std::vector<real>{2, 4}));
  EXPECT_FALSE(error);
}

// A cache rewritten while another run reads it: the reader keeps the whole old cache (the
// new one is put in its place in one step), and no part file is left beside it.
TEST_F(TaCache, RewrittenWhileReadLeavesTheReaderTheWholeOldCache) {
  bool error = false;
  read(csv_, "CS,,Z,W,,,,,0,0", error);
  std::ifstream held(cache_, std::ios::binary);
  ASSERT_TRUE(held);
  // The table shortened to one row and made newer than its cache: the next read rewrites it.
  std::ofstream(csv_, std::ios::binary) << "Z,W\n0,2\n";
  fs::last_write_time(csv_, fs::file_time_type::clock::now() + std::chrono::hours(1));
  sh::ta_cache_state().reset();
  sh::TaTable t = read(csv_, "CS,,Z,W,,,,,0,0", error);
  EXPECT_FALSE(t.from_cache);
  EXPECT_EQ(t.width, (std::vector<real>{2}));
  std::int32_t head[5] = {};
  held.read(reinterpret_cast<char*>(head), sizeof head);
  ASSERT_EQ(head[3], 2);  // the old cache's two rows...
  std::vector<real> rows(4);
  held.read(reinterpret_cast<char*>(rows.data()), static_cast<std::streamsize>(rows.size() * sizeof(real)));
  EXPECT_TRUE(held) << "the old cache was cut short under its reader";
  EXPECT_EQ(rows, (std::vector<real>{0, 2, 1, 4}));  // ...whole
  for (const auto& e : fs::directory_iterator(dir_ / "xf")) EXPECT_EQ(e.path().extension(), ".xf") << e.path();
  EXPECT_FALSE(error);
}

TEST_F(TaCache, OtherPrecisionRefusedAndRewritten) {
  const bool single = sizeof(real) == 4;
  write_cache(single ? 8 : 4);
  bool error = false;
  sh::TaTable t = read(csv_, "CS,,Z,W,,,,,0,0", error);
  EXPECT_FALSE(t.from_cache);
  EXPECT_EQ(t.width, (std::vector<real>{2, 4}));
  const std::string o = out();
  EXPECT_NE(o.find("WARNING 1431 - csv XF file precision conflict.  Re-reading csv file."), std::string::npos) << o;
  EXPECT_NE(o.find(single ? "KIVRAN exe Precision = SINGLE" : "KIVRAN exe Precision = DOUBLE"), std::string::npos);
  EXPECT_NE(o.find(single ? "CSV File Precision = DOUBLE" : "CSV File Precision = SINGLE"), std::string::npos);
  // Rewritten in this build's width.
  std::ifstream in(cache_, std::ios::binary);
  std::int32_t head[3] = {};
  in.read(reinterpret_cast<char*>(head), sizeof head);
  EXPECT_EQ(head[2], static_cast<std::int32_t>(sizeof(real)));
  // This build's own width is used.
  write_cache(static_cast<std::int32_t>(sizeof(real)));
  sh::ta_cache_state().reset();
  sh::TaTable c = read(csv_, "CS,,Z,W,,,,,0,0", error);
  EXPECT_TRUE(c.from_cache);
  EXPECT_EQ(c.width, (std::vector<real>{7, 9}));
}

}  // namespace
}  // namespace kivran::testing

namespace kivran::testing {
namespace {

// With the services as the reader holds them by default, an XZ section is processed into its
// property table: a trapezoid of base 4 m and side slopes 2H:1V, 1 m deep, at 0.1 m steps,
// with its closed-form widths and areas.
TEST_F(TaTables, XzSectionsAreProcessedByDefault) {
  sh::ta_section_services().reset();
  const std::string f = csv("xz.csv", "x,z\n0,1\n2,0\n6,0\n8,1\n");
  bool error = false;
  sh::TaTable t = read(f, "XZ,,,,,,,,0.1,0", error);
  ASSERT_FALSE(error) << out();
  ASSERT_GE(t.rows, 11);
  EXPECT_NEAR(t.bed_level, 0.0, kTol);
  for (std::int32_t i = 0; i < t.rows; ++i) {
    const double h = t.elevation[static_cast<std::size_t>(i)];
    if (h > 1.0 + 1e-6) break;
    EXPECT_NEAR(t.width[static_cast<std::size_t>(i)], 4.0 + 4.0 * h, 1e-4) << h;
    EXPECT_NEAR(t.area[static_cast<std::size_t>(i)], (4.0 + 2.0 * h) * h, 1e-4) << h;
    // The perimeter column is the one the conveyance rule gives (strips in parallel by default),
    // never above the trapezoid's own.
    EXPECT_LE(t.perimeter[static_cast<std::size_t>(i)], 4.0 + 2.0 * h * std::sqrt(5.0) + 1e-4) << h;
  }
  EXPECT_EQ(out().find("not available in this build"), std::string::npos) << out();
}

}  // namespace
}  // namespace kivran::testing
