// An external 1D scheme's layers read by the control-file passes: its channel between two
// nodes, three water-level lines drawn across it and split at their dMin, tied to the channel
// where they cross it (one at its downstream node), their elevation points snapped to the split vertices (the materials
// looked up in the model's table), and the WLL check layer read back by ogrinfo.

#include <gtest/gtest.h>

#include <algorithm>

#include "model_run.h"

namespace kivran::testing {
namespace {

bool has_line(const std::vector<std::string>& lines, const std::string& text) {
  return std::find(lines.begin(), lines.end(), text) != lines.end();
}

TEST(X1dWlls, TheWllsAreTiedToTheExternalChannelAndCheckedInTheirLayer) {
  const ModelRun r = run_model("x1d_wlls", "basin.kcf", "-b -nmb -t");
  const std::vector<std::string> log = r.lines("basin.klf");
  // Counted by the first pass, stored and tied by the third, in the log as on the console.
  for (const std::string& text :
       {std::string("Found     3 new WLLs.  Total WLLs found:     3"),
        std::string("Read External 1D Channel: (No     1 of     1)  CH1"),
        std::string("Writing external 1D WLL check file..."), std::string("Found 2 points snapped to WLLs.")}) {
    EXPECT_TRUE(has_line(log, text)) << text;
    EXPECT_TRUE(has_line(r.console_lines(), text)) << text;
  }
  EXPECT_TRUE(has_line(r.console_lines(), "...intersected 3 WLLs")) << r.console;
  EXPECT_EQ(r.console.find("ERROR 1221"), std::string::npos) << r.console;
  // None of the external WLL readers is missing from the build.
  EXPECT_EQ(r.console.find("External 1D WLL"), std::string::npos) << r.console;

  ASSERT_TRUE(r.has("check/basin_xWLLo_check.mif")) << r.console;
  if (!have_program("ogrinfo")) GTEST_SKIP() << "ogrinfo not installed";
  const std::string o =
      program_output("ogrinfo -ro -al -q '" + r.file("check/basin_xWLLo_check.mif").string() + "' 2>&1");
  // The channel runs 50 m from EXT_A at x 15 to EXT_B at x 65: the line at x 30 lies 0.3 of
  // the way down, the one at x 50 0.7; each 20 m line is split into 5 m steps.
  const std::string common = "  Upstream_Node (String) = EXT_A\n  Downstream_Node (String) = EXT_B\n";
  EXPECT_NE(o.find("  Dist_for_Add_Points (Real) = 5\n" + common + "  Weight_to_US_Node (Real) = 0.7\n"
                   "  Upstream_Channel (String) = CH1\n  Downstream_Channel (String) = CH1\n"),
            std::string::npos)
      << o;
  EXPECT_NE(o.find("Weight_to_US_Node (Real) = 0.3\n"), std::string::npos) << o;
  EXPECT_NE(o.find("LINESTRING (30 15,30 20,30 25,30 30,30 35)"), std::string::npos) << o;
  EXPECT_NE(o.find("LINESTRING (50 15,50 20,50 25,50 30,50 35)"), std::string::npos) << o;
  // The third line crosses the channel at its downstream node.
  EXPECT_NE(o.find("  Dist_for_Add_Points (Real) = 10\n" + common + "  Weight_to_US_Node (Real) = 0\n"), std::string::npos)
      << o;
  EXPECT_NE(o.find("LINESTRING (65 15,65 25,65 35)"), std::string::npos) << o;
}

}  // namespace
}  // namespace kivran::testing
