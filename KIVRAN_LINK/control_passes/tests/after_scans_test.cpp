// What the first pass fixes from its scanned settings before it opens the logs: whether
// later readings of the control file reject a line without "==", and the GIS output
// format, which the messages layer already uses. Runs the fixture model (as -s1 A -e1 Q100)
// with lines added at the end of its main file.

#include "core/text.h"
#include "gis/gis_open.h"
#include "passes_test_support.h"

namespace kivran::testing {
namespace {

using namespace control_passes;

TEST(AfterScans, StrictSyntaxNeedsBothLevels) {
  EXPECT_FALSE(set_strict_command_syntax(2013, 2016));  // DEFAULTS == PRE 2016
  EXPECT_FALSE(set_strict_command_syntax(202011, 2013));
  EXPECT_TRUE(set_strict_command_syntax(2016, 2016));
  EXPECT_TRUE(set_strict_command_syntax(202011, 2016));
  EXPECT_TRUE(core::reader_settings().strict_command_syntax);
  core::reset_reader_settings();
}

TEST(AfterScans, GisFormatFollowsTheProjection) {
  EXPECT_EQ(gis_output_extension_for(".shp", false, "CoordSys Earth", "PROJCS[]"), ".mif");
  EXPECT_EQ(gis_output_extension_for(".mif", false, "", "PROJCS[]"), ".shp");
  EXPECT_EQ(gis_output_extension_for(".shp", false, "", ""), ".shp");
  EXPECT_EQ(gis_output_extension_for(".shp", true, "CoordSys Earth", ""), ".shp");
}

// What the interpreter finds when the first pass hands it the file.
struct Seen {
  int calls = 0;
  bool strict = false;
  std::string extension;
};
Seen g_seen;
void record_interpreter(int, int, real&, real&, real&) {
  ++g_seen.calls;
  g_seen.strict = core::reader_settings().strict_command_syntax;
  g_seen.extension = first_pass_settings().gis_output_extension;
}

struct ModelEdit {
  const char* name;
  const char* added;  // lines appended to the main control file
  bool mi_projection;  // the model's MI Projection line stays
  bool strict;
  const char* extension;
};

void PrintTo(const ModelEdit& e, std::ostream* os) { *os << e.name; }

class AfterScansModel : public PassesTest, public ::testing::WithParamInterface<ModelEdit> {
 protected:
  void SetUp() override {
    PassesTest::SetUp();
    const fs::path main = copy_fixture_model();
    write_text(main.parent_path() / "proj.prj", "PROJCS[\"GDA94 / MGA zone 56\"]\n");
    std::string text;
    for (const std::string& line : read_lines(main)) {
      if (!GetParam().mi_projection && line.starts_with("MI Projection")) continue;
      text += line + "\n";
    }
    write_text(main, text + "I would rather be outside\n" + GetParam().added);
    set_command_interpreter(&record_interpreter);
    g_seen = Seen{};
    // Left over from an earlier reading: the scans still only warn.
    core::reader_settings().strict_command_syntax = true;
    select({{1, "A"}}, {{1, "Q100"}});
    run_first_pass("model/M01_~e1~_~s1~.kcf");
  }

  fs::path base() const { return dir_ / "model" / "log_Q100" / "M01_Q100_A"; }
};

TEST_P(AfterScansModel, SettingsAreFixedBeforeTheLogsAndTheInterpreter) {
  const ModelEdit& e = GetParam();
  ASSERT_EQ(g_seen.calls, 1);
  EXPECT_NE(out().find("WARNING 0060 - Command line is missing \"==\".\nProblematic Line: I would rather be outside"),
            std::string::npos)
      << out();
  EXPECT_EQ(g_seen.strict, e.strict);
  EXPECT_EQ(g_seen.extension, e.extension);
  EXPECT_EQ(first_pass_settings().gis_format_code, gis::gisCheckFileFormat(e.extension, false));
  // The messages layer is created in the format fixed before it (a point shapefile).
  const bool mif = std::string(e.extension) == ".mif";
  EXPECT_EQ(fs::exists(base().string() + "_messages.mif"), mif);
  EXPECT_EQ(fs::exists(base().string() + "_messages_P.shp"), !mif);
}

INSTANTIATE_TEST_SUITE_P(
    Edits, AfterScansModel,
    ::testing::Values(
        ModelEdit{"DefaultLevels", "", true, true, ".mif"},
        ModelEdit{"Pre2016Defaults", "Defaults == PRE 2016\n", true, false, ".mif"},
        ModelEdit{"Pre2017DefaultsIs2016", "Defaults == Pre 2017\n", true, true, ".mif"},
        ModelEdit{"Pre2016CommandLines", "Command Line Processing == PRE 2016\n", true, false, ".mif"},
        ModelEdit{"Pre2016DefaultsWith2016CommandLines",
                  "Defaults == PRE 2016\nCommand Line Processing == 2016\n", true, false, ".mif"},
        ModelEdit{"ShapefileProjection", "SHP Projection == proj.prj\n", false, true, ".shp"},
        ModelEdit{"BothProjections", "SHP Projection == proj.prj\n", true, true, ".mif"},
        ModelEdit{"NoProjection", "", false, true, ".mif"},
        ModelEdit{"FormatBeatsMapInfoProjection", "GIS Format == SHP\n", true, true, ".shp"},
        ModelEdit{"FormatBeforeShapefileProjection", "GIS Format == MI\nSHP Projection == proj.prj\n", false, true,
                  ".mif"}),
    [](const ::testing::TestParamInfo<ModelEdit>& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace kivran::testing
