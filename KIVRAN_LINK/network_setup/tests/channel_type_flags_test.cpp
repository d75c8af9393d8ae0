// Channel type fields decoded one at a time against a table of cases (code, label, flags and
// the messages written), then a whole network for its count lines on the screen and in the
// simulation log and the per-type limit.

#include "network_setup/channel_type_flags.h"

#include <cctype>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "core/text.h"
#include "jolda_options_fixture.h"
#include "network_reader/network_tables.h"
#include "network_reader/phase_services.h"

namespace kivran::testing {
namespace {

namespace ns = kivran::network_setup;
namespace nr = kivran::network_reader;

// Runs the channel type decoder on small networks and compares what it leaves in the channel table
// and in the captured output. The fixture's network() writes type fields into the shared network
// table, a test adds pit marks or control numbers, and flgdec then decodes the table in place. Its
// first argument is the per-type limit: 10 for the one-channel cases, 1 where the limit itself is
// tested. Messages are matched as text and counted with the helper here, so a repeated message is
// told from a single one.
std::size_t occurrences(const std::string& text, const std::string& word) {
  std::size_t n = 0;
  for (std::size_t at = text.find(word); at != std::string::npos; at = text.find(word, at + 1)) ++n;
  return n;
}

// Derived tests share the process-wide network and settings tables, so none may rely on what
// another left there.
class ChannelTypeFlags : public JoldaOptionsFixture {
 protected:
  void SetUp() override {
    JoldaOptionsFixture::SetUp();
    // Without these resets a test would start with the last one's channels, and with the log unit
    // that the count-line test closes but leaves in the settings.
    nr::network_1d().reset();
    nr::one_d_settings().reset();
  }
  // Makes one channel for each type field, with ids Ch1, Ch2 and so on, x at 10, 20 and onwards,
  // and y at 5. The vector is filled from index 0 while channel() counts from 1, so types[11] is
  // channel(12).
  void network(const std::vector<std::string>& types) {
    nr::Network1d& net = nr::network_1d();
    net.allocate(2, static_cast<std::int32_t>(types.size()), 2);
    net.channel_count = static_cast<std::int32_t>(types.size());
    for (std::size_t k = 0; k < types.size(); ++k) {
      nr::Channel1d& ch = net.channels[k];
      ch.id = "Ch" + std::to_string(k + 1);
      ch.type = types[k];
      ch.x = 10.0 * static_cast<double>(k + 1);
      ch.y = 5.0;
    }
  }
};

// One row of the table: type, pit and oc are set on the channel before decoding, and the rest is
// what must be found after it.
struct FlagCase {
  const char* type;
  bool pit;
  int oc;
  int code;
  // Two characters, filled up with a blank: "C " for a culvert, two blanks where no label is set.
  const char* label;
  const char* message;  // the message head expected, blank for none
  int times;            // how often it is written
  // The rows expect 0 without a sloping mode, 1 for "S" or "SN" and 3 for "SF".
  int sloping;
  bool gradient, u, v;
  int d;
  bool adjusted;
};

// Takes over the fixture's resets, so each row starts from empty tables.
class FlagCases : public ChannelTypeFlags, public ::testing::WithParamInterface<FlagCase> {};

TEST_P(FlagCases, CodeLabelFlagsAndMessages) {
  const FlagCase& c = GetParam();
  network({c.type});
  nr::Channel1d& ch = nr::network_1d().channel(1);
  // These follow network(), which sets up the channel, and come before flgdec, which reads them:
  // "Q" decodes to 24 with the pit mark and to 23 without it.
  ch.pit_channel = c.pit;
  ch.oc_number = c.oc;
  bool error = false;
  // With one channel a limit of 10 can't be passed, so no ERROR 1334 gets into the "ERROR 13"
  // count below.
  ns::flgdec(10, error);
  EXPECT_EQ(ch.kind, c.code);
  EXPECT_EQ(ch.type_label, c.label);
  EXPECT_EQ(ch.sloping_mode, c.sloping);
  EXPECT_EQ(ch.is_gradient, c.gradient);
  EXPECT_EQ(ch.flag_u, c.u);
  EXPECT_EQ(ch.flag_v, c.v);
  EXPECT_EQ(ch.flag_d, c.d);
  EXPECT_EQ(ch.adjust_flag, c.adjusted);
  // The switch follows from code and pit mark instead of having a column of its own: "C" gives
  // code 2 and expects true, while the same field on a pit expects false.
  EXPECT_EQ(ch.structure_switches[2], (c.code == 2 || c.code == 3 || c.code == 7) && !c.pit);
  const std::string want = c.message;
  // The error flag must agree with the message column both ways, so a message without the flag
  // fails as well as a flag without a message.
  EXPECT_EQ(error, !want.empty());
  if (want.empty()) {
    EXPECT_EQ(out().find("ERROR"), std::string::npos) << out();
  } else {
    // The decoder reports the field trimmed and in upper case, so the expected text is put through
    // the same steps.
    const std::string field = core::str_upper(core::trim(c.type));
    const std::string line = want + " (" + field + ") for channel Ch1";
    EXPECT_EQ(occurrences(out(), line), static_cast<std::size_t>(c.times)) << out();
    // The first count finds the expected line, this one any message numbered 13xx. For "CAF" both
    // must be 2; a stray ERROR 1333 would make this one 3.
    EXPECT_EQ(occurrences(out(), "ERROR 13"), static_cast<std::size_t>(c.times)) << out();
  }
}

constexpr const char* kNone = "";
// These heads stop before the bracketed type field, which the test adds together with the channel
// id.
constexpr const char* kTypes = "ERROR 1332 - Conflicting types";
constexpr const char* kConflict = "ERROR 1332 - Conflicting flags";
constexpr const char* kInvalidType = "ERROR 1331 - Invalid type";
constexpr const char* kInvalidFlags = "ERROR 1333 - Invalid flags";

// Culverts adjust under the ADJUST switch (on), bridges and others under the BG switch (off).
INSTANTIATE_TEST_SUITE_P(
    Fields, FlagCases,
    ::testing::Values(FlagCase{"", false, 0, -1, "  ", kNone, 0, 0, false, false, false, 0, false},
                      FlagCase{"  c ", false, 0, 2, "C ", kNone, 0, 0, false, false, false, 0, true},
                      FlagCase{"WB", false, 0, 12, "WB", kNone, 0, 0, false, false, false, 0, false},
                      FlagCase{"BB", false, 0, 22, "BB", kNone, 0, 0, false, false, false, 0, true},
                      FlagCase{"B", false, 0, 1, "B ", kNone, 0, 0, false, false, false, 0, false},
                      FlagCase{"SP", false, 0, 10, "SP", kNone, 0, 0, false, false, false, 0, false},
                      FlagCase{"RG", false, 0, 8, "RG", kNone, 0, 0, false, false, false, 0, false},
                      FlagCase{"CB", false, 0, 1, "B ", kTypes, 1, 0, false, false, false, 0, false},
                      FlagCase{"PFW", false, 0, 30, "PF", kTypes, 1, 0, false, false, false, 0, false},
                      FlagCase{"Q", true, 0, 24, "Q ", kNone, 0, 0, false, false, false, 0, false},
                      FlagCase{"Q", false, 0, 23, "Q ", kNone, 0, 0, false, false, false, 0, false},
                      FlagCase{"Q(PIT)", false, 0, 24, "Q(", kNone, 0, 0, false, false, false, 0, false},
                      FlagCase{"q(vpi)", true, 0, 25, "Q(", kNone, 0, 0, false, false, false, 0, false},
                      FlagCase{"SN", false, 0, -4, "N ", kNone, 0, 1, false, false, false, 0, false},
                      FlagCase{"GN", false, 0, -4, "N ", kNone, 0, 0, true, false, false, 0, false},
                      FlagCase{"CN", false, 0, 2, "C ", kInvalidFlags, 1, 0, false, false, false, 0, true},
                      FlagCase{"CAF", false, 0, 2, "C ", kConflict, 2, 0, false, false, false, 0, true},
                      FlagCase{"CA", false, 0, 2, "C ", kNone, 0, 0, false, false, false, 0, true},
                      FlagCase{"RF", false, 0, 7, "R ", kNone, 0, 0, false, false, false, 0, false},
                      FlagCase{"BA", false, 0, 1, "B ", kNone, 0, 0, false, false, false, 0, true},
                      FlagCase{"SF", false, 0, -2, "  ", kNone, 0, 3, false, false, false, 0, false},
                      FlagCase{"S", false, 0, -2, "  ", kNone, 0, 1, false, false, false, 0, false},
                      FlagCase{"Z", false, 0, 0, "  ", kInvalidType, 1, 0, false, false, false, 0, false},
                      FlagCase{"CZ", false, 0, 2, "C ", kNone, 0, 0, false, false, false, 0, true},
                      FlagCase{"UU", false, 0, 0, "  ", kInvalidType, 1, 0, false, false, false, 0, false},
                      FlagCase{"CU", false, 0, 2, "C ", kNone, 0, 0, false, true, false, 0, true},
                      FlagCase{"CD", false, 0, 2, "C ", kNone, 0, 0, false, false, false, 1, true},
                      FlagCase{"BD", false, 0, 1, "B ", kInvalidFlags, 1, 0, false, false, false, 0, false},
                      FlagCase{"WBE", false, 0, 12, "WB", kNone, 0, 0, false, false, false, 0, false},
                      FlagCase{"WBEH", false, 0, 12, "WB", kConflict, 2, 0, false, false, false, 0, false},
                      FlagCase{"CE", false, 0, 2, "C ", kInvalidFlags, 1, 0, false, false, false, 0, true},
                      FlagCase{"VW", false, 0, 11, "W ", kNone, 0, 0, false, false, true, 0, false},
                      FlagCase{"CV", false, 0, 2, "C ", kInvalidFlags, 1, 0, false, false, false, 0, true},
                      FlagCase{"RGWB", false, 0, 8, "RG", kNone, 0, 0, false, false, false, 0, false},
                      FlagCase{"SPWO", false, 0, 10, "SP", kNone, 0, 0, false, false, false, 0, false},
                      FlagCase{"RO", false, 3, 7, "R ", kNone, 0, 0, false, false, false, 0, true},
                      FlagCase{"CO", false, 3, 2, "C ", kInvalidFlags, 1, 0, false, false, false, 0, true},
                      // An O flag without an operating control to run on.
                      FlagCase{"RO", false, 0, 7, "R ", kInvalidFlags, 1, 0, false, false, false, 0, true},
                      FlagCase{"C", true, 0, 2, "C ", kNone, 0, 0, false, false, false, 0, true}),
    [](const auto& info) {
      std::string name;
      // GoogleTest accepts only letters, digits and underscores in a case name, and names must
      // differ. Other characters become underscores, so "Q(PIT)" at index 11 gives "n11_Q_PIT_";
      // the index separates the two "RO" rows, which are otherwise alike.
      for (const char ch : std::string(info.param.type))
        name += std::isalnum(static_cast<unsigned char>(ch)) ? ch : '_';
      return "n" + std::to_string(info.index) + "_" + name + (info.param.pit ? "_pit" : "");
    });

TEST_F(ChannelTypeFlags, CountLinesOnScreenAndInTheLog) {
  // The counts below come from these fields. "CB" counts as B, "SN" as N and not S, "CAF" and "CE"
  // as C. "RGWB" adds to both the RG and the WB line, and "RO" to both R and O. "Z" and "UU" end
  // with kind 0 and are not counted as Normal.
  network({"WB", "BB", "CB", "SN", "CAF", "RGWB", "Z", "CE", "UU", "M", "M", "RO"});
  // Channel 12 is the "RO" field; without a control number its O flag would be reported as
  // invalid.
  nr::network_1d().channel(12).oc_number = 1;
  const std::string log = path("run.tlf");
  int unit = 0;
  core::open_unit(unit, "O ", log, 0);
  // flgdec has no log argument: it finds the log through this setting, so the unit must be open
  // and stored before the call.
  nr::one_d_settings().log_unit = unit;
  bool error = false;
  ns::flgdec(1, error);
  // Closed before the file is read back, so that all lines written are on disk.
  core::close_unit(unit);
  EXPECT_TRUE(error);
  // Every channel was decoded, the faulty ones among them.
  EXPECT_EQ(nr::network_1d().channel(8).kind, 2);
  EXPECT_EQ(nr::network_1d().channel(9).kind, 0);
  const std::string screen = out();
  for (const char* line :
       {"Number of Normal (Blank) Channels ....... 0\n", "Number of B  (Bridge) Structures ........ 1\n",
        "Number of BB (Bridge) Structures ........ 1\n", "Number of C  (Circular) Culverts ........ 2\n",
        "Number of M  (hQh Matrix) Channels ...... 2\n", "Number of N  (Non-Inertial) Channels .... 1\n",
        "Number of O  (Operated) Structures ...... 1\n", "Number of R  (Rectangular) Structures ... 1\n",
        "Number of RG (Radial Gate) Structures ... 1\n", "Number of S  (Sloping Open) Channels .... 0\n",
        "Number of WB (Broad-crested Weirs)....... 2\n", "Number of PF (1D Pipe Failture).......... 0\n",
        "Number of DF (1D Dam Failture)........... 0\n"})
    EXPECT_NE(screen.find(line), std::string::npos) << line;
  std::ifstream in(log);
  std::stringstream text;
  text << in.rdbuf();
  // Two lines are matched as one text, which proves their order and that nothing stands between
  // them.
  EXPECT_NE(
      text.str().find(
          "\nNumber of Normal (Blank) Channels ....... 0\nNumber of B  (Bridge) Structures ........ 1\n"),
      std::string::npos)
      << text.str();
  EXPECT_NE(text.str().find(
                "Number of PF (1D Pipe Failure).......... 0\nNumber of DF (1D Dam Failure)........... 0"),
            std::string::npos);
  // Two WB weirs and two C culverts pass a limit of one; M channels are not limited.
  EXPECT_NE(
      screen.find(
          "ERROR 1334 - Too many WB channels found.  Found 2, but maximum should be 1.  Please contact "),
      std::string::npos);
  // The two are "CAF" and "CE": a channel refused for its flags still counts towards the limit of
  // its type.
  EXPECT_NE(screen.find("ERROR 1334 - Too many C channels found.  Found 2"), std::string::npos);
  EXPECT_EQ(screen.find("ERROR 1334 - Too many M channels"), std::string::npos);
}

// The service slot takes the error flag alone, so the installed function has to settle the limit
// for itself.
TEST_F(ChannelTypeFlags, InstalledAsTheSetUpsDecoding) {
  // "C" decodes without a message, so the error must come from "X?", and channel 1 shows that the
  // valid field is still decoded.
  network({"C", "X?"});
  nr::phase_services().reset();
  nr::phase_services().decode_channel_type_flags = &ns::decode_network_channel_types;
  bool error = false;
  nr::phase_services().decode_channel_type_flags(error);
  EXPECT_TRUE(error);
  EXPECT_EQ(nr::network_1d().channel(1).kind, 2);
  // The fixture doesn't reset the services, so the pointer would stay installed for later tests.
  // The checks above are EXPECTs, which let a failing test run on to this line.
  nr::phase_services().reset();
}

}  // namespace
}  // namespace kivran::testing
