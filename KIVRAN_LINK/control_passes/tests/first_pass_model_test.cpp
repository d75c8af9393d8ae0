// The first pass over a whole fixture model: includes two levels deep, scenario and event
// blocks, Set Variable with built-in references, an event file with definitions and both
// override files, run as -s1 A -e1 Q100.

#include <algorithm>

#include "core/messages.h"
#include "core/text.h"
#include "gis/gis_exits.h"
#include "gis_hooks.h"
#include "passes_test_support.h"

namespace kivran::testing {
namespace {

using namespace control_passes;

LocalTime fixed_clock() {
  LocalTime t;
  t.fields.tm_year = 2026 - 1900;
  t.fields.tm_mon = 9;  // October
  t.fields.tm_mday = 5;
  t.fields.tm_hour = 9;
  t.fields.tm_min = 7;
  t.fields.tm_sec = 3;
  t.utc_offset_minutes = 600;
  return t;
}

std::string hazard_id() { return "Hazard Routines 2020-10"; }

// The interpreter's place in the pass: it sees the main unit and the open log, and its
// messages reach the run's messages table.
int g_interpreter_calls = 0;
void interpreter_stub(int control_unit, int log_unit, real&, real&, real&) {
  ++g_interpreter_calls;
  EXPECT_EQ(control_unit, control_file_stack().main_unit);
  EXPECT_EQ(log_unit, run_logs().log_unit);
  core::post_message(1, "WARNING 2999 - Interpreter reached.", {}, {}, 100.0, 200.0);
  // A located CHECK goes to the same layer (it once found no layer and stopped the run).
  core::post_message(1, "CHECK 2998 - Checked here.", {}, {}, 110.0, 210.0);
}

class FirstPassModel : public PassesTest {
 protected:
  void SetUp() override {
    PassesTest::SetUp();
    copy_fixture_model();
    set_local_clock(&fixed_clock);
    routines_id_sources().hazard = &hazard_id;
    set_command_interpreter(&interpreter_stub);
    install_gis_hooks();
    g_interpreter_calls = 0;
    select({{1, "A"}}, {{1, "Q100"}});
    run_first_pass("model/M01_~e1~_~s1~.kcf");
    for (auto& [unit, file] : core::unit_table().files) file->flush();
  }

  // Machine-dependent texts become placeholders, separators "/".
  std::vector<std::string> normalised(const fs::path& p) const {
    std::vector<std::string> lines = read_lines(p);
    const std::string dir = (dir_ / "model").string();
    for (std::string& line : lines) {
      std::replace(line.begin(), line.end(), '\\', '/');
      auto swap = [&line](const std::string& from, const std::string& to) {
        for (auto at = line.find(from); !from.empty() && at != std::string::npos; at = line.find(from, at + to.size()))
          line.replace(at, from.size(), to);
      };
      swap(dir, "<DIR>");
      swap(build_identity().build_text, "<BUILD>");
      swap(build_identity().compiler_text, "<COMPILER>");
      swap("Computer Name: " + host_name(), "Computer Name: <HOST>");
    }
    return lines;
  }

  fs::path base() const { return dir_ / "model" / "log_Q100" / "M01_Q100_A"; }
};

TEST_F(FirstPassModel, NamesTheSimulationFromItsTokensAndTheSelection) {
  EXPECT_EQ(simulation_naming().simulation_name, "M01_Q100_A");
  EXPECT_EQ(simulation_naming().simulation_control_name, "M01_Q100_A.kcf");
  EXPECT_EQ(core::exit_state().simulation_name, "M01_Q100_A");
  ScenarioEventSlots& slots = scenario_event_slots();
  EXPECT_TRUE(slots.is_selected(1));
  EXPECT_EQ(slots.name(1), "A");
  EXPECT_TRUE(slots.is_selected(kFirstEventSlot));
  EXPECT_EQ(slots.name(kFirstEventSlot), "Q100");
  EXPECT_FALSE(slots.is_selected(2));
}

TEST_F(FirstPassModel, SettingsComeFromTheSelectedBranchesDefinitionsAndOverrides) {
  const FirstPassSettings& s = first_pass_settings();
  // Only the Q100 definition of the event file set the log folder; the skipped scenario,
  // definition and 1D blocks did not.
  EXPECT_EQ(core::file_name_part(core::strip_trailing_separator(s.log_folder)), "log_Q100");
  EXPECT_TRUE(fs::exists(base().string() + ".klf"));
  // The host-specific override file was read after the general one.
  EXPECT_TRUE(unit_constants().us_customary);
  EXPECT_EQ(s.output_units_code, 2);
  EXPECT_NEAR(static_cast<double>(unit_constants().gravity), 32.18497499673, 1e-5);
  EXPECT_EQ(s.mi_projection, "CoordSys Earth Projection 8, 33, \"m\", 147, 0, 0.9996, 500000, 10000000");
  EXPECT_EQ(control_file_stack().depth, 1);
  EXPECT_EQ(g_interpreter_calls, 1);
}

TEST_F(FirstPassModel, ConsoleShowsTheWalkInOrder) {
  const std::string o = out();
  const std::string host_file = "_KIVRAN_Override_" + host_name() + ".kcf";
  // Scan 2 and scan 3 each walk the tree; the lines below come in this order in both.
  const std::vector<std::string> expected = {
      "Searching for any Set Variable == commands...",
      "including scenario \"A | B\"",
      "Setting value of Variable DEM as dem_A",
      "direct data input to ",
      "Setting value of Variable LEVEL2 as dem_A",
      "skipping scenario \"Z\"",
      "Setting value of Variable LEVEL1 as yes",
      "finished including scenario \"A\"",
      "skipping scenario \"Q010\"",
      "Setting value of Variable STORM as big",
      "Directing data input to KIVRAN OVERRIDE file: ",
      "Setting value of Variable OVERRIDE as general",
      host_file,
      "Overwriting value of Variable OVERRIDE with host",
      "including scenario \"A | B\"",
      "skipping scenario \"Z\"",
      "finished including scenario \"A\"",
      "skipping definition for \"Q010\"",
      "found definition for \"Q100\"",
      "finished definition for \"Q100\"",
      "Metric units specified for output.",
  };
  std::size_t at = 0;
  for (const std::string& text : expected) {
    const auto found = o.find(text, at);
    ASSERT_NE(found, std::string::npos) << "missing after position " << at << ": " << text << "\n" << o;
    at = found + text.size();
  }
  EXPECT_EQ(o.find("wrong"), std::string::npos);
}

TEST_F(FirstPassModel, SimulationLogOpensWithTheRunRecord) {
  const std::vector<std::string> expected = read_lines(data_dir() / "model_klf_opening.txt");
  const std::vector<std::string> actual = normalised(base().string() + ".klf");
  ASSERT_GE(actual.size(), expected.size());
  for (std::size_t k = 0; k < expected.size(); ++k) EXPECT_EQ(actual[k], expected[k]) << "line " << k + 1;
}

TEST_F(FirstPassModel, RunLineGoesToBothSimulationsLogs) {
  const std::string expected =
      "2026-Oct-05 09:07  " + core::pad(host_name(), 20) + "   <BUILD>" +
      std::string(37, ' ') + "     Started: M01_Q100_A   M01_~e1~_~s1~.kcf   \"<DIR>/log_Q100/M01_Q100_A.klf\"";
  for (const fs::path& log : {dir_ / "model" / "_ KIVRAN Simulations.log",
                             dir_ / "model" / "logs" / "_ All KIVRAN Simulations.log"}) {
    const std::vector<std::string> lines = normalised(log);
    ASSERT_EQ(lines.size(), 1u) << log;
    EXPECT_EQ(lines[0], expected);
  }
}

TEST_F(FirstPassModel, MessagesTableAndLayerReceiveLaterMessages) {
  // Its heading, then a row a message.
  const std::vector<std::string> rows = read_lines(base().string() + "_messages.csv");
  ASSERT_EQ(rows.size(), 3u);
  EXPECT_EQ(rows[0], core::kMessagesCsvHeading);
  EXPECT_NE(rows[1].find("2999"), std::string::npos);
  EXPECT_NE(rows[1].find("Interpreter reached."), std::string::npos);
  EXPECT_NE(rows[2].find("Checked here."), std::string::npos);
  // The messages layer takes the model projection and its two attribute fields.
  const std::string mif = read_text(base().string() + "_messages.mif");
  EXPECT_NE(mif.find("CoordSys Earth Projection 8, 33"), std::string::npos);
  EXPECT_NE(mif.find("Message Char(200)"), std::string::npos);
  EXPECT_NE(mif.find("Wiki_Link Char(64)"), std::string::npos);
  EXPECT_NE(read_text(base().string() + "_messages.mid").find("Interpreter reached."), std::string::npos);
  EXPECT_NE(read_text(base().string() + "_messages.mid").find("Checked here."), std::string::npos);
  // The start-up statistics file has its header and first stage.
  const std::vector<std::string> stats = read_lines(base().string() + "_start_stats.txt");
  ASSERT_GE(stats.size(), 2u);
  EXPECT_EQ(stats[0].substr(0, 5), "Stage");
  EXPECT_NE(stats[1].find("Initilisation (file opened)"), std::string::npos);
}

}  // namespace
}  // namespace kivran::testing
