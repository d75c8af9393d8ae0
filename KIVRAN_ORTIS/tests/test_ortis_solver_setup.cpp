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
  for (std::int32_t* on : {&o.verbose,
                           &o.nan_count,
                           &o.adaptive,
                           &o.store_maximums,
                           &o.infiltration,
                           &o.gridded_rain,
                           &o.external_stress,
                           &o.area_width_loss,
                           &o.mass_balance,
                           &o.material_losses,
                           &o.cumulative_rain,
                           &o.advection,
                           &o.time_of_maximum,
                           &o.minimum_dt,
                           &o.soil_impervious,
                           &o.sgs,
                           &o.viscosity_approach,
                           &o.boundary_approach,
                           &o.mannings_depth_approach,
                           &o.infiltration_drying_approach,
                           &o.spatial_weir_factors,
                           &o.groundwater_advection,
                           &o.dry_face_inertia_approach})
    *on = 1;
  o.display_interval = 10, o.timestep_repeats = 2, o.time_cutoffs = 2, o.plot_output_times = 5,
  o.viscosity_formulation = 3, o.scalar_maxima = 2, o.vector_maxima = 1, o.one_d_nodes = 7;
  o.sgs_infiltration_approach = 2, o.sgs_negative_rain_approach = 1, o.sgs_hazard_depth_approach = 22;
  o.wet_dry_depth = real(0.002);
  o.viscosity_1 = real(0.5);
  o.viscosity_2 = real(0.1);
  o.start_time = real(3600);
  o.timestep = real(1);
  o.control_number_factor = real(0.9);
  o.timestep_minimum = real(0.1);
  o.sa_minimum_depth = real(0.05);
  o.plot_output_start = real(7200);
  o.plot_output_interval = real(300);
  o.ht_form_loss = real(0.4);
  o.boundary_viscosity_factor = real(2);
  o.water_density = real(1000);
  o.wind_wave_depth_1 = real(0.1);
  o.wind_wave_depth_2 = real(0.5);
  o.ad_kl = real(0.1);
  o.ad_kt = real(0.2);
  o.ad_dw = real(0.3);
  o.tau0 = real(1.5);
  o.mu_low = real(0.5);
  o.mu_high = real(2.5);
  o.nu_limit = real(1);
  o.nc_limit = real(1);
  o.nd_limit = real(0.3);
  o.sgs_min_area_ratio = real(0.2);
  o.max_velocity_cutoff_depth = real(0.1);
  o.timestep_maximum = real(20);
  o.weir_c1 = real(0.8);
  o.weir_c2 = real(0.7);
  o.global_weir_factor = real(1.5);
  o.soil_negative_rain_factor = real(0.25);
  o.wu_mannings_limit = real(0.02);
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
