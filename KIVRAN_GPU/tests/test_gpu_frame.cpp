// The library's frame as the engine meets it: the log it names, the version, the device
// list from the driver, the hardware choice, and the release that ends a model.

#include "gpu_fixture.h"
#include "gpu_log.h"

using namespace gpu_test;

using GpuFrame = GpuTest;

TEST_F(GpuFrame, LogNameUpTo1023CharactersKeepsALog) {
  // A path of exactly 1023 characters in folders short enough for the file system.
  fs::path p = dir;
  while (p.string().size() < 1023 - 110) p /= std::string(100, 'a');
  fs::create_directories(p);
  std::string name = (p / "x").string();
  // The loop adds a separator and 100 letters a turn and stops at 913 characters or more, so from
  // a short dir p ends between 913 and 1013. With "/x" the name has at most 1015, which keeps this
  // unsigned subtraction from wrapping.
  name += std::string(1023 - name.size(), 'b');
  ASSERT_EQ(name.size(), 1023u);
  gpuSetLogFilename(name.data(), name.size());
  EXPECT_EQ(kivran::testing::read_lines(name), std::vector<std::string>{"Log file = " + name});

  // One character more: no log at all, and nothing said.
  const std::string longer = name + "c";
  testing::internal::CaptureStdout();
  gpuSetLogFilename(longer.data(), longer.size());
  EXPECT_EQ(testing::internal::GetCapturedStdout(), "");
  EXPECT_FALSE(fs::exists(longer));
  // The refused name also clears the one accepted above, so the first file does not stay the
  // current log.
  EXPECT_TRUE(state().log.filename.empty());
}

TEST_F(GpuFrame, NamingTheLogAgainEmptiesItAndLinesEchoWithPrefix) {
  I a, b, c;
  gpuDLLVersion(&a, &b, &c);
  EXPECT_EQ(kivran::testing::read_lines(log).size(), 2u);
  const std::string name = log.string();
  // By now the file holds its heading and one version line. Naming it again must truncate it, or
  // the read below would find those old lines ahead of the new ones.
  gpuSetLogFilename(name.data(), name.size());
  testing::internal::CaptureStdout();
  gpuDLLVersion(&a, &b, &c);
  const std::string version =
      std::string("Version 0.6.10 - ") + (kDouble ? "double" : "single") + " precision - win64";
  EXPECT_EQ(testing::internal::GetCapturedStdout(), "GPU: " + version + "\n");
  EXPECT_EQ(kivran::testing::read_lines(log), (std::vector<std::string>{"Log file = " + name, version}));
  // Packs the three parts into one number: 0 * 10000 + 6 * 100 + 10 = 610.
  EXPECT_EQ(a * 10000 + b * 100 + c, 610);
}

TEST_F(GpuFrame, UnwritableLogFallsBackToTheConsole) {
  // The folder "missing" is not created, so the open fails.
  const std::string name = (dir / "missing" / "m.gpu.klf").string();
  testing::internal::CaptureStdout();
  gpuSetLogFilename(name.data(), name.size());
  EXPECT_EQ(testing::internal::GetCapturedStdout(), "GPU: Error opening log file " + name + " for writing\n");
  EXPECT_EQ(cpu_model(), 0);  // the library goes on without a file
}

TEST(GpuSecondsToText, HoursRightAlignedSignOnlyOnWholeHours) {
  struct Case {
    double t;
    const char* text;
  } cases[] = {{3661, "   1:01:01"}, {-1800, "   0:30:00"}, {-3661, "  -1:01:01"}, {59.6, "   0:01:00"},
               {0, "   0:00:00"},    {360000, " 100:00:00"}};
  // Hours are padded to four places. -1800 s has 0 whole hours, so its sign is lost, while 59.6 s
  // rounds to 60 and carries into the minutes.
  for (const Case& c : cases) EXPECT_STREQ(kivran::gpu::seconds_to_text(c.t), c.text) << c.t;
}

TEST(GpuGrowArray, GrowsByHalfWhenTheLastSlotWouldFill) {
  kivran::gpu::GpuGrowArray<int> a;
  std::vector<int> capacities;
  for (int k = 1; k <= 13; ++k) {
    a.append(k);
    capacities.push_back(a.capacity());
  }
  // The eighth append finds count + 1 == 8 before storing: 12; the twelfth: 18.
  EXPECT_EQ(capacities, (std::vector<int>{8, 8, 8, 8, 8, 8, 8, 12, 12, 12, 12, 18, 18}));
  EXPECT_EQ(a.count(), 13);
  // Thirteen appends cross two growths, 8 to 12 and 12 to 18, so this also checks that stored
  // values survive them.
  for (int k = 0; k < 13; ++k) EXPECT_EQ(a[k], k + 1);
}

TEST_F(GpuFrame, DeviceListKeepsCapability13AndUpAtMost16) {
  devices({1, 1, 2}, {1, 3, 0});
  EXPECT_EQ(check_gpus(), 2);
  EXPECT_EQ(text(),
            "Interrogating CUDA enabled GPUs ...\n"
            "Found 3 CUDA enabled device(s)\n"
            "Device 0 has compute capability = 1.1\n"
            "Double precision requires compute capability of 1.3 or higher - skipping device\n"
            "Device 1 has compute capability = 1.3\n"
            "Adding device 1 to list of available CUDA devices\n"
            "Device 2 has compute capability = 2.0\n"
            "Adding device 2 to list of available CUDA devices\n");
  // The list is packed: skipping device 0 puts ordinal 1 at position 0. A position in the list is
  // therefore not the driver's device number.
  EXPECT_EQ(state().availableDevices[0], 1);
  EXPECT_EQ(state().availableDevices[1], 2);

  mark();
  // All 20 devices have capability 2.0, so the software limit alone shortens the list.
  devices(std::vector<int>(20, 2), std::vector<int>(20, 0));
  EXPECT_EQ(check_gpus(), 16);
  const auto l = lines();
  ASSERT_GE(l.size(), 3u);
  EXPECT_EQ(l[1], "Found 20 CUDA enabled device(s)");
  EXPECT_EQ(l[2], "Limiting number of devices to software limit of 16");
  EXPECT_EQ(l.back(), "Adding device 15 to list of available CUDA devices");
  EXPECT_EQ(state().nCudaDevices, 16);
}

TEST_F(GpuFrame, DriverThatCannotStartListsNothing) {
  // Capability 7.5 would be accepted, so the count of 0 comes from the failed start and not from
  // the device.
  devices({7}, {5});
  driver.init_result(100);
  EXPECT_EQ(check_gpus(), 0);
  EXPECT_TRUE(logged("Non-cudaSuccess code returned"));
  EXPECT_TRUE(logged("Check that you have the correct NVIDIA driver installed"));
  EXPECT_TRUE(logged("Found 0 CUDA enabled device(s)"));
  // And without any driver library the machine simply has no device.
  kivran::cuda::Driver::instance().bind("libcuda-absent.so.1");
  EXPECT_EQ(check_gpus(), 0);
}

TEST_F(GpuFrame, HardwareChoiceAndItsRefusals) {
  devices({1, 7}, {1, 5});
  ASSERT_EQ(check_gpus(), 1);  // only ordinal 1 is usable
  struct Case {
    I option;
    std::vector<I> ids;
    I error;
    const char* line;
    int nDevices;
  } cases[] = {
      {1, {5, 6, 7}, 0, "Hardware option = CPU", 1},
      {2, {1}, 0, "Requested device 1 found in available device list", 1},
      {2, {1, 1}, 1, "ERROR: nDevices requested, 2, exceeds nCudaDevices, 1.", 0},
      {2, {}, 1, "ERROR: nDevices requested less than 1", 0},
      {2, {0}, 1, "ERROR: Requested device 0 not found in available device list", 0},
      {3, {}, 1, "ERROR: unkown hardware option = 3", 0},
  };
  // The rows run in order on one state: the accepted row for device 1 leaves nDevices at 1, and
  // the refused {1, 1} after it must bring it down to 0. The CPU row ignores its ids, although it
  // gives three with one usable device.
  for (const Case& c : cases) {
    mark();
    EXPECT_EQ(hardware(c.option, c.ids), c.error) << c.line;
    EXPECT_TRUE(logged(c.line)) << text();
    // The option is stored even when refused, 3 included, so this field alone does not show that a
    // choice succeeded.
    EXPECT_EQ(state().hardware, c.option);
    // A refused choice leaves no devices to build a model on.
    EXPECT_EQ(state().nDevices, c.nDevices) << c.line;
  }
  EXPECT_EQ(state().cpuBlockSize, 256);
  // The id from the accepted row is still here after the refusal of device 0. It is nDevices that
  // tells whether the ids count.
  EXPECT_EQ(state().deviceIds[0], 1);
}

TEST_F(GpuFrame, FinaliseReportsRepeatedStepsAndEndsTheModel) {
  ASSERT_EQ(cpu_model(), 0);
  // No step runs in this test, so the count is planted by hand to bring out the warning.
  state().nRepeatedSteps = 3;
  gpuFinalise();
  EXPECT_EQ(lines(), (std::vector<std::string>{"Memory released", "WARNING: There were 3 repeated steps."}));
  EXPECT_FALSE(state().initialised);
  EXPECT_EQ(state().nDevices, 0);
  EXPECT_EQ(state().liveAllocations, 0);
  // The model is gone: its inputs are refused until a new one is built.
  I err = -1;
  auto z = layer<real>(0);
  // err starts at -1, so the 1 expected below must have been written by this call.
  gpuPreRun(z.data(), &err);
  EXPECT_EQ(err, 1);
  EXPECT_TRUE(logged("ERROR: model must be initialised before calling gpuPreRun"));
}
