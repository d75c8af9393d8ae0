// The first pass with the command interpreter installed, over the first pass's own fixture
// model (includes two levels deep, scenario and event blocks, variables, an event file and
// both override files, run as -s1 A -e1 Q100) given a time window and two 2D domains: the
// interpreter reads the same tree with the same block grammar and works from what the
// first pass found.

#include <filesystem>

#include "commands/interpretation_pass.h"
#include "control_passes/zone_outputs.h"
#include "interpreter_test_support.h"
#include "map_output/map_output_services.h"
#include "output_format_hooks.h"

namespace kivran::testing {
namespace {

constexpr const char* kAddedLines =
    "Output Folder == results\\\n"
    "Start Time == 1.5\n"
    "End Time == 6\n"
    "Start 2D Domain == Outer\n"
    "  Timestep == 4\n"
    "End 2D Domain\n"
    "Start 2D Domain == Inner\n"
    "  Timestep == 2\n"
    "  Geometry Control File == inner.kgc\n"
    "  BC Control File == inner.kbc\n"
    "End 2D Domain\n";

class FirstPassHandover : public InterpreterTest {
 protected:
  void SetUp() override {
    InterpreterTest::SetUp();
    // The zone loop that follows the interpreter creates the model's map-output files.
    install_output_format_hooks();
    const fs::path main = copy_fixture_model();
    write_text(main, read_text(main) + kAddedLines);
    EXPECT_EQ(control_passes::set_command_interpreter(&commands::interpretation_pass), nullptr);
    commands::interpreter_hooks().end_stage = &commands::run_end_stage;
    control_passes::zone_output_services().take_settings = &commands::take_zone_settings;
    select({{1, "A"}}, {{1, "Q100"}});
    run_first_pass("model/M01_~e1~_~s1~.kcf");
    for (auto& [unit, f] : core::unit_table().files) f->flush();
  }
  void TearDown() override {
    control_passes::zone_outputs().reset();
    control_passes::zone_output_services() = control_passes::ZoneOutputServices{};
    map_output::map_output_services() = map_output::MapOutputServices{};
    control_passes::build_default_hooks() = control_passes::BuildDefaultHooks{};
    InterpreterTest::TearDown();
  }
};

TEST_F(FirstPassHandover, InterpreterReadsTheTreeTheFirstPassWalked) {
  const commands::ControlSettings& c = cs();
  EXPECT_EQ(c.domains.two_d_domain_count, 2);
  EXPECT_EQ(c.domains.two_d_domain_name[0], "Outer");
  EXPECT_EQ(c.domains.two_d_domain_name[1], "Inner");
  EXPECT_DOUBLE_EQ(c.times.start_time, 1.5);
  EXPECT_DOUBLE_EQ(c.times.end_time, 6.0);
  EXPECT_DOUBLE_EQ(c.times.domain_timestep[0], 4.0);
  EXPECT_DOUBLE_EQ(c.times.domain_timestep[1], 2.0);
  // Timestep == <<Cell>> (5 s, the variable that the first pass defined) is replaced at the
  // end of input by the primary step, the largest of the domains' steps.
  EXPECT_DOUBLE_EQ(c.times.timestep, 4.0);
  // The 1D domain block was passed over and links the model.
  EXPECT_TRUE(c.domains.linkage_1d2d);
  // The host override file chose US units in the first pass; the reset follows them.
  EXPECT_NEAR(static_cast<double>(c.gis.snap_tolerance), 0.003280833333, 1e-9);

  // The walk ended on the main file with every block closed and the Q100 block read.
  const control_passes::BlockGrammarWalker& walk = commands::interpreter_state().walker;
  EXPECT_EQ(walk.if_level(), 0);
  EXPECT_TRUE(walk.event_defined(1));
  EXPECT_FALSE(walk.event_definition_open());
  EXPECT_EQ(control_passes::control_file_stack().depth, 1);

  // The run's files are named after the simulation name the first pass formed.
  const std::string results = core::path_join(run().control_folder, "results\\");
  EXPECT_EQ(commands::run_file_names().sol_file, results + "M01_Q100_A.sol");
  EXPECT_EQ(commands::run_file_names().restart_2d, results + "M01_Q100_A.krf");
  // The model's MapInfo projection gives the results folder its projection layer.
  const std::vector<std::string> mif = read_lines(dir_ / "model" / "results" / "M01_Q100_A.mif");
  ASSERT_GE(mif.size(), 4u);
  EXPECT_EQ(mif[3], "CoordSys Earth Projection 8, 33, \"m\", 147, 0, 0.9996, 500000, 10000000");
}

TEST_F(FirstPassHandover, InterpreterEchoesIntoTheRunsLog) {
  const std::string o = out();
  // Both passes take the same branches; the interpreter echoes each line it handles.
  for (const char* text : {"\nkcf>> Timestep == 5\n", "   << If Scenario...including scenario \"A | B\"\n",
                           "   << If Event...skipping scenario \"Q010\"\n",
                           "   << Define Event...skipping definition for \"Q010\"\n",
                           "   << Define Event...found definition for \"Q100\"\n",
                           "   << Start 2D Domain...set to 2D domain 2 with name \"Inner\"\n"})
    EXPECT_NE(o.find(text), std::string::npos) << text << "\n" << o;
  EXPECT_EQ(o.find("kcf>> Log Folder == wrong"), std::string::npos);
  EXPECT_EQ(o.find("kcf>> Set Variable Level2 == wrong"), std::string::npos);

  // The interpreter writes into the log that the first pass opened.
  const std::string klf = read_text(dir_ / "model" / "log_Q100" / "M01_Q100_A.klf");
  for (const char* text : {"Free-Form Input Assumed...", "Directing data input to KIVRAN OVERRIDE file: ",
                           "Found 2 2D domain(s)"})
    EXPECT_NE(klf.find(text), std::string::npos) << text;
}

}  // namespace
}  // namespace kivran::testing
