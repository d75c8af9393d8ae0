// Check-only runs of small models through the console program that exercise how inputs are
// read: what set-up checks once the boundaries are known.

#include <gtest/gtest.h>

#include <string>

#include "model_run.h"

namespace kivran::testing {
namespace {

// A classic-scheme model asks for wind vectors in its map output and has no wind boundary.
// The wind output is kept until set-up's boundary scan knows, then dropped with a check
// that reaches the log and the messages table once.
TEST(ModelInputs, WindOutputWithoutAWindBoundaryIsCheckedAfterTheBoundaryScan) {
  const ModelRun r = run_model("wind_output_without_wind", "model.kcf");
  ASSERT_EQ(r.status, 0) << r.console;
  const std::string check = "CHECK 2387 - Wind output specified with no wind boundary.";
  const std::size_t scan = r.console.find("FINDING Boundary Conditions:");
  const std::size_t at = r.console.find(check);
  ASSERT_NE(scan, std::string::npos) << r.console;
  ASSERT_NE(at, std::string::npos) << r.console;
  EXPECT_LT(scan, at);
  EXPECT_LT(at, r.console.find(": Allocating Memory Pointers:"));
  const std::string klf = r.text("model.klf");
  const std::size_t in_log = klf.find(check);
  ASSERT_NE(in_log, std::string::npos) << klf;
  EXPECT_EQ(klf.find(check, in_log + 1), std::string::npos) << klf;
  EXPECT_NE(r.text("model_messages.csv").find(" 2387, 3,"), std::string::npos);
}

}  // namespace
}  // namespace kivran::testing
