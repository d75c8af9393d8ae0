#include "core/array_compare.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <limits>
#include <vector>

#include "core/text.h"
#include "line_reader_fixture.h"

namespace kivran::core::testing {
namespace {

namespace fs = std::filesystem;
using kivran::testing::read_lines;
using kivran::testing::read_text;

class ArrayCompareTest : public EngineStateTest {
 protected:
  void SetUp() override {
    EngineStateTest::SetUp();
    reset_debug_grid();
    DebugGrid& g = debug_grid();
    g.first_dim = 3;
    g.second_dim = 2;
    g.x0 = 100.0;
    g.y0 = 200.0;
    g.a = 10.0;
    g.b = 0.0;
  }
  std::vector<real> field_ = {1, 2, 3, 4, 5, 6};
};

TEST_F(ArrayCompareTest, FieldRoundTripsThroughItsFile) {
  const std::string file = path("field.bin");
  debug_write_realarray(3, 2, file, field_);
  EXPECT_EQ(fs::file_size(file), 6 * sizeof(real));
  std::vector<real> back(6, 0);
  debug_read_realarray(3, 2, file, back);
  EXPECT_EQ(back, field_);

  // A file shorter than the field ends the run.
  std::vector<real> bigger(8, 0);
  EXPECT_EQ(exit_status_of([&] { debug_read_realarray(4, 2, file, bigger); }), 1);
  EXPECT_NE(console().find("Debug - unexpected end of file reading: " + file + "\n"), std::string::npos)
      << console();
}

TEST_F(ArrayCompareTest, EqualFieldsGiveAnEmptyLayer) {
  const std::string layer = path("same");
  debug_compare_realarray(layer, "C", false, field_, field_);
  const std::vector<std::string> header = {"Version 300",
                                           "Charset \"WindowsLatin1\"",
                                           "Delimiter \",\"",
                                           "Columns 6",
                                           "  n Integer",
                                           "  m Integer",
                                           "  Type Char(1)",
                                           "  val1 Float",
                                           "  val2 Float",
                                           "  dif Float",
                                           "Data",
                                           ""};
  EXPECT_EQ(read_lines(layer + ".mif"), header);
  EXPECT_EQ(read_text(layer + ".mid"), "");
  EXPECT_NE(console().find("Debug - comparing real arrays\n"), std::string::npos);

  debug_compare_realarray(path("all.mif"), "H", true, field_, field_);
  EXPECT_EQ(read_lines(path("all.mid")).size(), 6u);
}

TEST_F(ArrayCompareTest, DifferencesAndNotANumberArePlacedByKind) {
  std::vector<real> second = field_;
  second[4] = 7.5;  // element (2, 2)
  std::vector<real> first = field_;
  first[0] = std::numeric_limits<real>::quiet_NaN();  // element (1, 1)
  const struct {
    const char* kind;
    const char* point_11;
    const char* point_22;
  } cases[] = {
      {"C", "Point 85 185", "Point 95 195"},
      {"U", "Point 90 185", "Point 100 195"},
      {"V", "Point 85 190", "Point 95 200"},
      {"H", "Point 90 190", "Point 100 200"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.kind);
    const std::string layer = path(std::string("diff_") + c.kind);
    debug_compare_realarray(layer, c.kind, false, first, second);
    const std::vector<std::string> mif = read_lines(layer + ".mif");
    ASSERT_EQ(mif.size(), 14u);
    EXPECT_EQ(mif[12], c.point_11);
    EXPECT_EQ(mif[13], c.point_22);
    const std::vector<std::string> mid = read_lines(layer + ".mid");
    ASSERT_EQ(mid.size(), 2u);
    EXPECT_EQ(mid[0], "         1,         1,\"" + std::string(c.kind) +
                          "\",             NaN,     -1.00000000,             NaN");
    EXPECT_EQ(mid[1], "         2,         2,\"" + std::string(c.kind) +
                          "\",     -5.00000000,     -7.50000000,      2.50000000");
  }

  // An outside reader sees the same points and attributes.
  if (!kivran::testing::have_program("ogr2ogr")) GTEST_SKIP() << "ogr2ogr not installed";
  const std::string csv = path("diff_C.csv");
  const std::string cmd =
      "ogr2ogr -f CSV " + csv + " " + path("diff_C.mif") + " -lco GEOMETRY=AS_WKT >/dev/null 2>&1";
  ASSERT_EQ(std::system(cmd.c_str()), 0);
  const std::vector<std::string> rows = read_lines(csv);
  ASSERT_EQ(rows.size(), 3u);
  std::string row = rows[2];
  std::erase(row, '"');
  EXPECT_EQ(row, "POINT (95 195),2,2,C,-5,-7.5,2.5");
}

TEST_F(ArrayCompareTest, UnknownKindEndsTheRun) {
  EXPECT_EQ(exit_status_of([&] { debug_compare_realarray(path("bad"), "Q", true, field_, field_); }), 1);
  EXPECT_NE(console().find("Should not be here - debug_compare_realarray (loc_str)\n"), std::string::npos);
  EXPECT_FALSE(fs::exists(path("bad.mif")));
}

}  // namespace
}  // namespace kivran::core::testing
