// The 1D command list on a table of commands: known, 1D-only and unrecognised.

#include "network_reader/jcf_commands.h"

#include "core/text.h"
#include "network_reader_test.h"

namespace kivran::testing {
namespace {

// Each row of kCases becomes one test that hands a command and a line built from it to
// nr::check_jcf_command, then checks the result together with the log. An accepted row needs true
// and no WARNING 1288, an ignored row needs false with that warning, and a stopping row needs the
// run to end with ERROR 1289.
enum class Outcome { kAccepted, kIgnored, kStops };

struct CommandCase {
  const char* command;
  bool one_d_only;
  Outcome outcome;
};

class JcfCommandList : public NetworkReaderTest, public ::testing::WithParamInterface<CommandCase> {};

TEST_P(JcfCommandList, SortsTheCommand) {
  const CommandCase& c = GetParam();
  const std::string line = std::string(c.command) + " == 1";
  if (c.outcome == Outcome::kStops) {
    const std::string o = ends([&] { nr::check_jcf_command(c.command, line, c.one_d_only); });
    // Only the empty command builds a line with an outer blank, " == 1", so it is the one row
    // where the trim can matter.
    EXPECT_NE(o.find(std::string(core::trim(line)) + "\nERROR 1289 - JOLDA command in above line is unrecognisable."), std::string::npos) << o;
    return;
  }
  EXPECT_EQ(nr::check_jcf_command(c.command, line, c.one_d_only), c.outcome == Outcome::kAccepted);
  const bool warned =
      out().find(line + "\nWARNING 1288 - Above command is only applicable for 1D only models.  Line ignored.") !=
      std::string::npos;
  // Compared both ways: an accepted row fails if the warning appears, an ignored row if it is
  // missing.
  EXPECT_EQ(warned, c.outcome == Outcome::kIgnored) << out();
}

// START TIME stands twice with only one_d_only changed, false giving kIgnored and true kAccepted;
// the empty command stops even with the flag true.
constexpr CommandCase kCases[] = {
    {"Start 1D Domain", false, Outcome::kAccepted},
    {"start 1d domain", false, Outcome::kAccepted},
    {"MODEL SCENARIOS", false, Outcome::kAccepted},       // contains a keyword
    {"Else If Scenario", false, Outcome::kAccepted},
    {"WRITE EMPTY MI FILES", false, Outcome::kAccepted},  // "WR", never WARNING 1288
    {"QT anything at all", false, Outcome::kAccepted},
    {"CSV TIME", false, Outcome::kAccepted},
    {"Read GIS Network", false, Outcome::kAccepted},
    {"read mi NETWORK", false, Outcome::kAccepted},
    {"Read GIS Table Links", false, Outcome::kAccepted},
    {"Create Node", false, Outcome::kAccepted},            // the option interpreter's own
    {"Zero Skew Angle", false, Outcome::kAccepted},
    {"START TIME", false, Outcome::kIgnored},
    {"START TIME", true, Outcome::kAccepted},
    {"Snap Tolerance", false, Outcome::kIgnored},
    {"NETWORK", false, Outcome::kStops},
    {"Read GIS Netwrk", false, Outcome::kStops},
    {"", true, Outcome::kStops},
};
INSTANTIATE_TEST_SUITE_P(Commands, JcfCommandList, ::testing::ValuesIn(kCases));

}  // namespace
}  // namespace kivran::testing
