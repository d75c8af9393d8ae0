// Manning's n versus depth tables read from the .csv files that materials name.

#include <gtest/gtest.h>

#include <fstream>
#include <functional>
#include <sstream>

#include "commands/materials_files.h"
#include "core/terminator.h"
#include "core/units.h"
#include "core_services_test.h"
#include "geometry_control/n_depth_tables.h"

namespace kivran::testing {
namespace {

namespace gc = kivran::geometry_control;

// Fixture for reading one table entry into material 7 and checking the three places a result shows
// up: the material record, the shared table state and the printed or logged text. The table state
// outlives a single test, so it is cleared before each one; otherwise flags set by an earlier
// table would still be up.
class NDepthTest : public CoreServicesTest {
 protected:
  void SetUp() override {
    CoreServicesTest::SetUp();
    core::exit_state().prompt_at_exit = false;
    gc::n_depth_tables().reset();
    mat_.material_name = "Grass";
    core::open_unit(log_, "O ", path("run.klf"), 1);
  }
  // Reads `entry` as material 7 of a materials file in the fixture folder.
  bool read(const std::string& entry, bool error = false) {
    // The reader reports a non-fatal error through its last argument, so the by-value parameter
    // doubles as the local that receives it and is then returned.
    gc::read_n_vs_depth_csv(7, mat_, std::string(KIVRAN_TEST_DATA) + "/support_n_depth/materials.csv", entry,
                            log_, error);
    return error;
  }
  // Closes the log unit before reading the file back, so call it only after the last read that
  // should write to the log.
  std::string log_text() {
    core::close_unit(log_);
    std::ifstream in(path("run.klf"));
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
  }
  // Runs `fn` with a terminator that throws instead of ending the process, and returns only the
  // text printed during that call. Two calls in one test therefore can't match each other's
  // messages.
  std::string fatal(const std::function<void()>& fn) {
    core::ScopedTerminator guard(&core::throwing_terminator);
    const std::size_t before = out_.str().size();
    EXPECT_THROW(fn(), core::ProcessExit);
    return out_.str().substr(before);
  }
  commands::MaterialRecord mat_;
  int log_ = 0;
};

TEST_F(NDepthTest, TitleLinesAreSkippedAndTheTableIsReportedToTheLog) {
  EXPECT_FALSE(read("titles.csv"));
  // Stops the test here if the count is wrong, since the checks below index up to the third point.
  ASSERT_EQ(mat_.n_table_points, 3);
  EXPECT_DOUBLE_EQ(mat_.n_table_depth[1], real(0.5));
  EXPECT_DOUBLE_EQ(mat_.n_table_n[2], real(0.035));
  // Three points are enough to need a search for the interval; the two-point table in the next
  // test leaves this flag down.
  EXPECT_TRUE(gc::n_depth_tables().search(7));
  EXPECT_TRUE(gc::n_depth_tables().n_depth_any_search);
  EXPECT_TRUE(gc::n_depth_tables().n_depth_tables_used);
  EXPECT_NE(out().find("from columns: 1,2"), std::string::npos);
  EXPECT_NE(log_text().find("Extracted Manning's n vs Depth Relationship for Material Grass:\n"
                            "  #     Depth         n\n"
                            "  1    0.0000     0.080\n"
                            "  2    0.5000     0.060\n"
                            "  3    1.5000     0.035\n\n"),
            std::string::npos);
}

TEST_F(NDepthTest, LabelsMatchIgnoringCaseAndQuotesAndABlankLineEndsTheData) {
  // An entry has the form file|depth label|n label. These labels differ in case from the file's
  // text and still select columns 2 and 3.
  EXPECT_FALSE(read("labels.csv|depth|manning N"));
  ASSERT_EQ(mat_.n_table_points, 2);  // the row after the blank line is not read
  EXPECT_DOUBLE_EQ(mat_.n_table_depth[1], real(0.3));
  EXPECT_DOUBLE_EQ(mat_.n_table_n[1], real(0.05));
  EXPECT_FALSE(gc::n_depth_tables().search(7));  // two points: interpolated directly
  EXPECT_FALSE(gc::n_depth_tables().n_depth_any_search);
  EXPECT_TRUE(gc::n_depth_tables().n_depth_tables_used);
  EXPECT_NE(out().find("from columns: 2,3"), std::string::npos);
}

// With the depth label alone, n is the column after the depth column.
TEST_F(NDepthTest, DepthLabelAloneTakesNFromTheNextColumn) {
  EXPECT_FALSE(read("labels.csv|Depth"));
  ASSERT_EQ(mat_.n_table_points, 2);
  EXPECT_DOUBLE_EQ(mat_.n_table_depth[0], real(0.1));
  EXPECT_DOUBLE_EQ(mat_.n_table_depth[1], real(0.3));
  EXPECT_DOUBLE_EQ(mat_.n_table_n[0], real(0.1));
  EXPECT_DOUBLE_EQ(mat_.n_table_n[1], real(0.05));
  EXPECT_NE(out().find("from columns: 2,3"), std::string::npos);
}

// Each entry fails at a different stage: file type, a single row, labelled columns without
// numbers, and depths out of order. Even where rows were read, the point count must end at 0 so
// that no partial table is used.
TEST_F(NDepthTest, NonFatalErrorsSetTheFlagAndLeaveTheTableUnused) {
  struct Case {
    const char* entry;
    const char* message;
  };
  const Case cases[] = {
      {"curve.txt", "ERROR 2356 - Data source \"curve.txt\" is not a recognised format for n vs y curves."},
      {"one_point.csv|Depth",
       "ERROR 2355 - Must be at least two points for an n vs depth curve - only one found."},
      {"labels.csv|Note|ID", "ERROR 2354 - No data values found for n vs depth curve (zero array size)."},
      {"unordered.csv", "ERROR 2368 - Depths of n vs depth curve for Material Grass"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.entry);
    gc::n_depth_tables().reset();
    // Output accumulates over the loop, so the search starts at this offset and can't find an
    // earlier case's message.
    const std::size_t before = out().size();
    EXPECT_TRUE(read(c.entry));
    EXPECT_EQ(mat_.n_table_points, 0);
    EXPECT_FALSE(gc::n_depth_tables().n_depth_tables_used);
    EXPECT_NE(out().find(c.message, before), std::string::npos) << out().substr(before);
  }
}

TEST_F(NDepthTest, MoreThanOneHundredPointsKeepsTheFirstHundred) {
  {
    // The inner block closes the stream, so all 101 rows are on disk before the reader opens the
    // file. Depths run from 0 to 10.0, and the cut at 100 points drops the last one.
    std::ofstream f(path("long.csv"));
    for (int k = 0; k < 101; ++k) f << k * 0.1 << "," << 0.03 << "\n";
  }
  EXPECT_TRUE(gc::n_depth_tables().search(7) == false);
  // The entry is looked up beside the materials path, hence a path in the folder where long.csv
  // was written. The error flag goes to a temporary that lasts for this call; the outcome is
  // checked through the count and the messages.
  gc::read_n_vs_depth_csv(7, mat_, path("materials.csv"), "long.csv", log_, *std::make_unique<bool>(false));
  EXPECT_EQ(mat_.n_table_points, 100);
  EXPECT_NE(out().find("ERROR 2353 - Exceeded number of allowable n vs depth values."), std::string::npos);
  EXPECT_NE(out().find("Read n vs depth table in "), std::string::npos);
  EXPECT_EQ(log_text().find("Extracted Manning's n"), std::string::npos);  // the error keeps the report out
}

TEST_F(NDepthTest, MissingLabelsEndTheRun) {
  EXPECT_NE(fatal([&] {
              read("labels.csv|Height");
            }).find("ERROR 2351 - Could not find depth column label \"Height\""),
            std::string::npos);
  // Here the depth label is found and the n label is not, which gives its own message naming both.
  EXPECT_NE(
      fatal([&] { read("labels.csv|Depth|Roughness"); })
          .find("ERROR 2352 - Could not find Manning n 2 column label \"Roughness\" in same line as depth "
                "label \"Depth\""),
      std::string::npos);
}

// Goes through the hook, whose signature has no log unit, rather than calling the reader directly.
// The hooks are shared, so they are reset at the end as well to keep the installed reader out of
// later tests.
TEST_F(NDepthTest, InstalledReaderServesTheMaterialsFile) {
  commands::reset_materials_hooks();
  commands::materials_hooks().read_n_vs_depth_csv = &gc::read_material_n_vs_depth;
  bool error = false;
  commands::materials_hooks().read_n_vs_depth_csv(
      3, mat_, std::string(KIVRAN_TEST_DATA) + "/support_n_depth/materials.csv", "titles.csv", error);
  EXPECT_FALSE(error);
  EXPECT_EQ(mat_.n_table_points, 3);
  commands::reset_materials_hooks();
}

}  // namespace
}  // namespace kivran::testing
