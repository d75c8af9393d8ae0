// The solver's set-up calls as the engine makes them: the log and history files a modeller
// opens, the GPU listing and hardware choice against a stand-in driver, and finalise.

#include <gtest/gtest.h>

#include <regex>

#include "golden.h"
#include "solver_fixture.h"

using namespace ortis_test;
using OrtisSolverSetUp = SolverTest;

// The log of a GPU set-up, line by line (the build's date and precision masked), and the
// history file's header.
TEST_F(OrtisSolverSetUp, SetUpSequenceLog) {
  devices({1, 7}, {3, 5});
  const fs::path log = dir / "m.velix.klf";
  set_log(log.string());
  int32_t major = 0, minor = 0, err = -1;
  ortisSolver_DLLVersion(&major, &minor, &err);
  EXPECT_EQ(major, 1);
  EXPECT_EQ(minor, 23);
  EXPECT_EQ(err, 0);
  set_history((dir / "m_hist.csv").string());
  EXPECT_EQ(check_gpus(), 2);
  EXPECT_EQ(hardware(2, 1, 1), 0);
  EXPECT_EQ(kivran::ortis::solver().requestedOrdinal, 1);
  // A model that asks for every optional feature, so that each option is echoed.
  Options o(1000, 990, 980);
  for (int index : {0, 9, 10, 11, 12, 13, 16, 17, 18, 19, 21, 23, 27, 28, 30, 31, 32, 33, 34, 37, 38, 39, 41})
    o.i[static_cast<std::size_t>(index)] = 1;
  o.i[6] = 10, o.i[7] = 2, o.i[20] = 2, o.i[22] = 5, o.i[24] = 3, o.i[25] = 2, o.i[26] = 1, o.i[29] = 7;
  o.i[35] = 2, o.i[36] = 1, o.i[40] = 22;
  const real r[] = {0.002, 0.5, 0.1, 0, 0, 3600, 1, 0.9, 0.1, 0.05, 7200, 300, 0.4, 2, 1000, 0.1, 0.5,
                    0.1, 0.2, 0.3, 1.5, 0.5, 2.5, 1, 1, 0.3, 0.2, 0.1, 20, 0.8, 0.7, 1.5, 0.25, 0.02};
  std::copy(std::begin(r), std::end(r), o.r.begin());
  driver.module(1, 12300);
  EXPECT_EQ(o.initialise(), 0);

  std::string text = kt::read_text(log);
  text = std::regex_replace(text, std::regex(dir.string()), "<dir>");
  text = std::regex_replace(text, std::regex(R"(\(\w{3} [ \d]\d \d{4} \d\d:\d\d:\d\d\))"), "(<built>)");
  text = std::regex_replace(text, std::regex("(double|single) precision"), "<precision>");
  text = std::regex_replace(text, std::regex("ORTIS_kernels_n[DS]P"), "ORTIS_kernels_<precision>");
  // The memory needed depends on the width of a real; its count is checked on its own.
  text = std::regex_replace(text, std::regex("Required memory = \\d+ Mb"), "Required memory = <n> Mb");
  kt::write_text(dir / "masked.velix.klf", text);
  kt::expect_golden((dir / "masked.velix.klf").string(), "solver_setup.velix.klf");
  EXPECT_EQ(kt::read_text(dir / "m_hist.csv"), "iStep,tEnd,dtStar,dt,Nu,Nc,Nd,Eff\n");
}

// File names: 254 characters are accepted; 255 or more, or a file that cannot be created,
// are refused with 3001 on the console, and later lines reach the console only.
TEST_F(OrtisSolverSetUp, FileNameRefusals) {
  struct Case {
    std::size_t length;
    bool creatable, accepted;
    const char* line;
  };
  const Case cases[] = {{254, true, true, "Log file = "},
                        {255, true, false, "ERROR 3001: log file name '"},
                        {3000, true, false, "ERROR 3001: log file name '"},
                        {200, false, false, "ERROR 3001: cannot open log file "}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.length);
    const fs::path folder = c.creatable ? dir : dir / "missing";
    std::string name = (folder / "").string();
    name += std::string(c.length - name.size(), 'a');
    testing::internal::CaptureStdout();
    set_log(name);
    hardware(1, 1, 0);
    const std::string console = testing::internal::GetCapturedStdout();
    EXPECT_TRUE(has(console, c.line)) << console;
    EXPECT_TRUE(has(console, "VELIX: Hardware option = CPU, CPU Threads = 1\n"));
    std::error_code ec;
    EXPECT_EQ(fs::exists(name, ec), c.accepted);
    if (c.accepted) {
      EXPECT_EQ(kt::read_lines(name),
                (std::vector<std::string>{"Log file = " + name, "Hardware option = CPU, CPU Threads = 1"}));
      fs::remove(name);
    }
    // A long name's line is cut at the message buffer, not run past it.
    const std::size_t first = console.find('\n');
    EXPECT_LE(first, std::string("VELIX: ").size() + 1023);
    // An earlier log is forgotten: the refused name's calls write no file.
    ortisSolver_finalise();
  }
  testing::internal::CaptureStdout();
  set_history((dir / std::string(255, 'h')).string());
  EXPECT_TRUE(has(testing::internal::GetCapturedStdout(), "ERROR 3001: Timestep history file name '"));
  EXPECT_EQ(std::distance(fs::directory_iterator(dir), fs::directory_iterator()), 0);
}

// The listing: capability 1.2 only in the single build, 1.3 and 2.0 in both, and no more
// than eight devices.
TEST_F(OrtisSolverSetUp, DeviceListing) {
  devices({1, 1, 2}, {2, 3, 0});
  testing::internal::CaptureStdout();
  EXPECT_EQ(check_gpus(), kDouble ? 2 : 3);
  std::string console = testing::internal::GetCapturedStdout();
  EXPECT_EQ(has(console, "Double precision requires compute capability of 1.3 or higher - skipping device"), kDouble);
  EXPECT_TRUE(has(console, "VELIX: Device 2, Device 2, has compute capability = 2.0\n"));

  devices(std::vector<int>(9, 7), std::vector<int>(9, 5));
  testing::internal::CaptureStdout();
  EXPECT_EQ(check_gpus(), 8);
  console = testing::internal::GetCapturedStdout();
  EXPECT_TRUE(has(console, "Adding device 7 to list of available CUDA devices"));
  EXPECT_TRUE(has(console, "VELIX: Maximum number of devices reached, device 8 not added\n"));
  EXPECT_FALSE(has(console, "Adding device 8"));
  EXPECT_EQ(hardware(2, 1, 8), 3005);
  EXPECT_EQ(hardware(2, 1, 7), 0);
}

// The hardware choice against the default devices (1.2, 1.3, 7.5): code and line of each
// request; the option is kept even when the request fails.
TEST_F(OrtisSolverSetUp, HardwareChoice) {
  struct Case {
    int32_t option, count, id, code;
    const char* line;
  };
  const Case cases[] = {
      {1, 1, 0, 0, "Hardware option = CPU, CPU Threads = 1"},
      {1, 6, 0, 0, "Hardware option = CPU, CPU Threads = 6"},
      {2, 2, 1, 3003, "ERROR 3003: KIVRAN Quadtree currently only supports running on one CPU Threads / GPU devices"},
      {3, 2, 1, 3003, "ERROR 3003: KIVRAN Quadtree currently only supports running on one CPU Threads / GPU devices"},
      {1, 0, 0, 3003, "ERROR 3003: CPU Threads must be > 0"},
      {2, 1, 2, 0, "Requested device 2 found in available device list"},
      {2, 1, 5, 3005, "ERROR 3005: Requested device 5 not found in available device list"},
      {2, 1, 0, kDouble ? 3005 : 0,
       kDouble ? "ERROR 3005: Requested device 0 not found" : "Requested device 0 found in available device list"},
      {3, 1, 1, 3999, "ERROR 3999: unkown hardware option = 3"},
  };
  check_gpus();
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.option << " " << c.count << " " << c.id);
    testing::internal::CaptureStdout();
    EXPECT_EQ(hardware(c.option, c.count, c.id), c.code);
    EXPECT_TRUE(has(testing::internal::GetCapturedStdout(), c.line));
    EXPECT_EQ(kivran::ortis::solver().hardware, c.option);
  }
  EXPECT_EQ(kivran::ortis::solver().nThreads, 6);
}

// A driver that cannot start lists no device, so a GPU request is refused for the count.
TEST_F(OrtisSolverSetUp, DriverThatFailsToStart) {
  driver.init_result(100);
  testing::internal::CaptureStdout();
  EXPECT_EQ(check_gpus(), 0);
  EXPECT_EQ(hardware(2, 1, 0), 3003);
  const std::string console = testing::internal::GetCapturedStdout();
  EXPECT_TRUE(has(console, "VELIX: ERROR 3002: Non-CUDA_SUCCESS code returned\n"
                           "VELIX: Check that you have the correct NVIDIA driver installed\n"));
  EXPECT_TRUE(has(console, "ERROR 3003: number devices requested, 1, exceeds nCudaDevices, 0."));
}

// Finalise twice, then a new run: the device list and the log name are gone, the hardware
// is CPU again, and a new log starts afresh.
TEST_F(OrtisSolverSetUp, FinaliseTwiceThenANewRun) {
  const fs::path log = dir / "first.velix.klf";
  set_log(log.string());
  check_gpus();
  ASSERT_EQ(hardware(2, 1, 2), 0);
  ortisSolver_finalise();
  ortisSolver_finalise();
  EXPECT_EQ(kivran::ortis::solver().hardware, 1);
  const std::string before = kt::read_text(log);
  EXPECT_EQ(hardware(2, 1, 2), 3003);
  EXPECT_EQ(kt::read_text(log), before);

  set_log((dir / "second.velix.klf").string());
  EXPECT_EQ(check_gpus(), kDouble ? 2 : 3);
  EXPECT_EQ(hardware(2, 1, 2), 0);
  EXPECT_TRUE(has(kt::read_text(dir / "second.velix.klf"), "Requested device 2 found in available device list"));
}
