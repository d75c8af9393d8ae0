// The 1D fatal exit: one unlocated message, then the end of the run.

#include <gtest/gtest.h>

#include <string>

#include "core/exit_state.h"
#include "core/messages.h"
#include "core_services_test.h"
#include "fatal_capture.h"
#include "gis/gis_exits.h"
#include "gis/gis_layer_table.h"
#include "structure_hydraulics/jolda_abort.h"
#include "structure_hydraulics/level_tables.h"

namespace kivran::testing {
namespace {

namespace sh = kivran::structure_hydraulics;

// Counts hits of `what`, resuming one character past the last hit, so overlapping hits count too:
// "aa" is found twice in "aaa".
std::size_t count_of(const std::string& text, const std::string& what) {
  std::size_t n = 0;
  for (std::size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + 1)) ++n;
  return n;
}

class JoldaAbort : public CoreServicesTest {
 protected:
  void SetUp() override {
    CoreServicesTest::SetUp();
    core::exit_state().prompt_at_exit = false;
    // Reset on both sides of a test, so neither an earlier fatal exit nor this one carries its
    // guard state into the next test.
    gis::reset_gis_exits_guard();
  }
  void TearDown() override {
    gis::reset_gis_exits_guard();
    CoreServicesTest::TearDown();
  }
};

TEST_F(JoldaAbort, WritesOneMessageAndNeverReturns) {
  bool returned = false;
  // Forty blanks pad the text; the search below for the message plus one blank would match if even
  // a single one were kept.
  const std::string padded = "ERROR 1301 - No JOLDA nodes found." + std::string(40, ' ');
  const std::string text = fatal_console_text(out_, [&] {
    sh::jolda_abort(padded);
    // Reached only if the call comes back, so the flag tells a real end of the run from a mere
    // printout.
    returned = true;
  });
  EXPECT_FALSE(returned);
  EXPECT_EQ(count_of(text, "ERROR 1301 - No JOLDA nodes found."), 1u) << text;
  EXPECT_EQ(text.find("ERROR 1301 - No JOLDA nodes found. "), std::string::npos) << "trailing blanks kept";
  EXPECT_NE(text.find("Closing any unclosed GIS layers..."), std::string::npos) << text;
  EXPECT_EQ(core::message_counts().total_errors, 1);
  // Written as a message without a location: never at a network object's position.
  EXPECT_EQ(core::message_record().msg_x, core::kNoLocation);
}

TEST_F(JoldaAbort, BlankAndPlainTextsEndTheRunToo) {
  for (const std::string t : {std::string(12, ' '), std::string("ERRORS found.")}) {
    // SetUp runs once per test, not per pass, so the second text needs its own reset before its
    // closing line is checked.
    gis::reset_gis_exits_guard();
    const std::string text = fatal_console_text(out_, [&] { sh::jolda_abort(t); });
    EXPECT_NE(text.find("Closing any unclosed GIS layers..."), std::string::npos) << "[" << t << "]";
  }
}

TEST_F(JoldaAbort, LevelTablesEndThroughIt) {
  // Level 1 appears twice, so the second segment has zero width (1 - 1) and the table is refused
  // even in the linear form.
  std::vector<real> x{0, 1, 1}, y{0, 1, 2}, s(3), c1(3), c2(3), w(3);
  bool spline = false;
  const std::string text =
      fatal_console_text(out_, [&] { sh::interp_table(x, y, s, c1, c2, w, 3, spline); });
  EXPECT_EQ(count_of(text, "Interpolation error - see OUTPUT"), 1u) << text;
  EXPECT_NE(text.find("Closing any unclosed GIS layers..."), std::string::npos) << text;
}

}  // namespace
}  // namespace kivran::testing
