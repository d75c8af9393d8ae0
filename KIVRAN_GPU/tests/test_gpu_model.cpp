// A model's initialisation through gpuInitialiseModel: each option checked and echoed, the
// rows shared among slabs, the memory a model needs on a device, the fields with their
// starting values, and the release of a model left half built.

#include <functional>

#include "gpu_fixture.h"
#include "gpu_model.h"

using namespace gpu_test;

using GpuModel = GpuTest;

namespace {

// One row of the options table: a change to an otherwise default Options, the log line it must
// bring, and the code initialisation must return. The same line is held to a different rule in
// each outcome: on a refusal it must be the last line logged, on a pass it may stand anywhere in
// the log.
struct OptionCase {
  const char* name;
  // Applied to a fresh Options for each row, so a row states just what differs from the defaults
  // and cannot affect the next row.
  std::function<void(Options&)> set;
  const char* line;
  // Expected return value, which also selects the branch of checks: 1 for a refusal, 0 for a model
  // that must initialise.
  I error;
};

// Values sit at or just past a limit, so a comparison changed from >= to > shows up. A flood depth
// of 0.001 m equals the default wet/dry depth and passes, while 0.0009 m is refused; a start and
// plot start of 3661 s are equal, pass, and print as 1:01:01 (3600 + 60 + 1). The target control
// number is checked when i[10] is 1: the row with 50 leaves it at its default, so a value far over
// 1.2 is ignored and the fixed step is echoed.
const OptionCase kOptionCases[] = {
    {"units", [](Options& o) { o.i[1] = 2; }, "ERROR: Unknown units option 2", 1},
    {"ny", [](Options& o) { o.i[2] = 4; }, "ERROR: ny must be >= 5", 1},
    {"nx", [](Options& o) { o.i[3] = 4; }, "ERROR: nx must be >= 5", 1},
    {"spatial", [](Options& o) { o.i[4] = 2; }, "ERROR: Unknown spatial scheme 2", 1},
    {"temporal", [](Options& o) { o.i[5] = 3; }, "ERROR: Unknown temporal scheme 3", 1},
    {"retries", [](Options& o) { o.i[7] = -1; }, "ERROR: maximum step retries must be >= 0", 1},
    {"order", [](Options& o) { o.i[8] = 3; }, "ERROR: Unknown spatial interpolation 3", 1},
    {"thresholds", [](Options& o) { o.i[20] = -1; }, "ERROR: number of user defined depth thresholds must be >= 0", 1},
    {"plot times", [](Options& o) { o.i[22] = -1; }, "ERROR: Number plot output times < 0", 1},
    {"wet dry", [](Options& o) { o.r[0] = real(0.00009); }, "ERROR: Wet/dry depth threshold must be >= 0.0001", 1},
    {"nut_m", [](Options& o) { o.r[1] = real(-0.1); }, "ERROR: nut_m must be >= 0", 1},
    {"nut_c", [](Options& o) { o.r[2] = real(-0.1); }, "ERROR: nut_c must be >= 0", 1},
    {"dy", [](Options& o) { o.r[3] = real(0.0009); }, "ERROR: dy must be >= 0.001", 1},
    {"dx", [](Options& o) { o.r[4] = real(0.0009); }, "ERROR: dx must be >= 0.001", 1},
    {"timestep", [](Options& o) { o.r[6] = real(0.0009); }, "ERROR: Timestep must be >= 0.001 s", 1},
    {"target 1.21", [](Options& o) { o.i[10] = 1, o.r[7] = real(1.21); },
     "ERROR: Target control number must be in range 0.001 - 1.2", 1},
    {"target 1.2", [](Options& o) { o.i[10] = 1, o.r[7] = real(1.2); }, "Target control number N = 1.200", 0},
    {"target unread", [](Options& o) { o.r[7] = 50; }, "Fixed time step = 0.500 s", 0},
    {"uLimit", [](Options& o) { o.r[8] = real(0.09); }, "ERROR: uLimit must be >= 0.1", 1},
    {"flood below wet", [](Options& o) { o.r[9] = real(0.0009); },
     "ERROR: floodDepthThreshold must be >= wetDepthThreshold", 1},
    {"flood equal wet", [](Options& o) { o.r[9] = real(0.001); }, "Setting floodDepthThreshold =   0.001 m", 0},
    {"plot start early", [](Options& o) { o.r[5] = 100, o.r[10] = 99; },
     "ERROR: Plot output start time must be >= start time", 1},
    {"plot start equal", [](Options& o) { o.r[5] = 3661, o.r[10] = 3661; }, "Plot output start time =    1:01:01", 0},
    {"plot interval", [](Options& o) { o.r[11] = real(0.009); }, "ERROR: Plot output report interval must be >= 0.01",
     1},
    {"HT form loss", [](Options& o) { o.r[12] = real(-0.1); }, "ERROR: HT boundary form loss must be >= 0.0", 1},
    {"HT viscosity", [](Options& o) { o.r[13] = real(-0.1); }, "ERROR: HT viscosity multiplier must be >= 0.0", 1},
    {"US units", [](Options& o) { o.i[1] = 1; }, "Setting uLimit =   10.0 ft/s", 0},
    {"eddy viscosity", [](Options& o) { o.r[2] = real(0.5); }, "Eddie viscosity is on", 0},
};

}  // namespace

TEST_F(GpuModel, OptionsCheckedInOrderAndRefusedWithoutAllocating) {
  for (const OptionCase& c : kOptionCases) {
    Options o;
    c.set(o);
    // The hardware is chosen again for every row, because the gpuFinalise at the end of the loop
    // ends the previous row's model.
    ASSERT_EQ(hardware(1), 0);
    mark();
    EXPECT_EQ(initialise(o), c.error) << c.name;
    EXPECT_TRUE(logged(c.line)) << c.name << "\n" << text();
    if (c.error) {
      // Being last shows that initialisation stopped at this error, with no later option echoed
      // after it. The checks below then show that neither fields nor host cell codes had been set
      // up by that point.
      EXPECT_EQ(lines().back(), c.line) << c.name;
      EXPECT_FALSE(state().initialised) << c.name;
      EXPECT_EQ(state().liveAllocations, 0) << c.name;
      EXPECT_TRUE(state().cellCodes.empty()) << c.name;
    } else {
      EXPECT_EQ(lines().back(), " ... done model initialisation") << c.name;
    }
    // Runs after refusals as well as passes, so each row starts from the same released state.
    gpuFinalise();
  }
}

// Compares the whole log of a default model, then the sizes derived from its grid.
TEST_F(GpuModel, EchoOfAPlainModel) {
  ASSERT_EQ(hardware(1), 0);
  mark();
  ASSERT_EQ(initialise(), 0);
  // The comparison is exact, so an added, missing, reordered or reformatted line fails the test.
  // The row figures follow from nx = 9: two rows at each end are stored but not owned, giving 9 -
  // 4 = 5 internal rows starting at offset 2.
  const std::vector<std::string> expected = {
      "Initialising model ...",
      "Setting units to [m s]",
      "Setting ny = 12",
      "Padding ny to 16",
      "Setting nx = 9",
      "Selecting spatial scheme 3",
      "Selecting temporal scheme 1: first order time integration",
      "Setting display write interval = 0",
      "maximum step retries = 0",
      "Selecting spatial interpolation to first order (upwind)",
      "number of user defined depth thresholds = 0",
      "Number plot output times = 0",
      "Setting wet dry depth = 0.0010 m",
      "Setting nut_m = 0.000",
      "Setting nut_c = 0.000",
      "Eddie viscosity is off",
      "Setting dy =    5.00 m",
      "Setting dx =    5.00 m",
      "Start time =    0:00:00",
      "NaN counting off",
      "Adaptive time stepping off",
      "Fixed time step = 0.500 s",
      "Setting uLimit =   10.0 m/s",
      "Setting floodDepthThreshold =   0.050 m",
      "Plot output start time =    0:00:00",
      "Plot output report interval = 60 s",
      "HT boundary form loss = 0",
      "HT viscosity multiplier = 0",
      "Store maximums off",
      "No infiltration field requested",
      "nxInternal_[0] = 5",
      "nxExternal_[0] = 9",
      "deviceInternalOffset_[0] = 2",
      "deviceExternalOffset_[0] = 0",
      "Beginning CPU memory allocations ...",
      "    allocating a, z, h, u, v ...",
      "    allocating hyetographType hyetographSource1 hyetographSource2 ...",
      "    allocating boundary data vectors ...",
      "    allocating hDot, uDot, vDot ...",
      "    allocating dataReductionBlock ...",
      "    ... done memory allocations",
      " ... done model initialisation",
  };
  EXPECT_EQ(lines(), expected);
  const auto& s = state();
  EXPECT_EQ(s.nCells, kCells);
  // Stored cells count the padding: 9 rows of 16 positions make 144, against 9 rows of 12, or 108,
  // in the host's layers.
  EXPECT_EQ(s.nCellsExternal[0], 9 * 16);
  // Eight per stored cell, 1152 in all, whichever precision real has.
  EXPECT_EQ(s.stagingBuffer.size(), 8u * 9 * 16);
  EXPECT_EQ(s.gridSize[0][0], 1u);
  EXPECT_EQ(s.gridSize[0][1], 1u);
  EXPECT_EQ(s.nextPlotOutputTime, real(1e37));  // no plot output times
  // The expected value goes through real first, because in single precision 9.81 rounds to a
  // different number than the double literal.
  EXPECT_DOUBLE_EQ(static_cast<double>(s.g), static_cast<double>(real(9.81)));
}

// Tests both sides of the rounding: 16 is already a multiple and stays, 17 goes up to 32.
TEST_F(GpuModel, RowsPaddedToAMultipleOf16) {
  for (I ny : {16, 17}) {
    ASSERT_EQ(hardware(1), 0);
    mark();
    ASSERT_EQ(initialise(Options(ny, kNx)), 0);
    EXPECT_EQ(state().nyPadded, ny == 16 ? 16 : 32);
    EXPECT_EQ(logged("Padding ny to 32"), ny == 17);
    // Holds for both values: with 16 nothing is padded, so no padding line is due, and with 17 the
    // line names 32.
    EXPECT_EQ(text().find("Padding ny to 16"), std::string::npos);
    gpuFinalise();
  }
}

// The slab split and the memory a slab cell needs are seen on GPU hardware: each slab's
// fields on its own device.
TEST_F(GpuModel, RowsSharedAmongFourSlabs) {
  devices({7, 7, 7, 7}, {5, 5, 5, 5});
  ASSERT_EQ(check_gpus(), 4);
  struct Case {
    I nx;
    // Worked from nx less the two outer rows at each end, divided by four and rounded up, with the
    // last slab taking what is left. For 105 rows, 101 are shared: three slabs own 26 and the last
    // owns 101 - 78 = 23. Each slab stores four rows more than it owns, so neighbours overlap, and
    // its first owned row lies two after its first stored one.
    std::vector<int> owned, stored, firstStored, firstOwned;
  } cases[] = {
      {104, {25, 25, 25, 25}, {29, 29, 29, 29}, {0, 25, 50, 75}, {2, 27, 52, 77}},
      {105, {26, 26, 26, 23}, {30, 30, 30, 27}, {0, 26, 52, 78}, {2, 28, 54, 80}},
  };
  for (const Case& c : cases) {
    ASSERT_EQ(hardware(2, {0, 1, 2, 3}), 0);
    mark();
    EXPECT_EQ(initialise(Options(kNy, c.nx)), 0) << text();
    for (int d = 0; d < 4; ++d) {
      const std::string n = std::to_string(d);
      EXPECT_TRUE(logged("nxInternal_[" + n + "] = " + std::to_string(c.owned[d]))) << c.nx << " " << d;
      EXPECT_TRUE(logged("nxExternal_[" + n + "] = " + std::to_string(c.stored[d]))) << c.nx << " " << d;
      EXPECT_TRUE(logged("deviceExternalOffset_[" + n + "] = " + std::to_string(c.firstStored[d])));
      EXPECT_TRUE(logged("deviceInternalOffset_[" + n + "] = " + std::to_string(c.firstOwned[d])));
      EXPECT_EQ(state().nCellsExternal[d], c.stored[d] * 16);
      // Asks the driver which device holds the slab's depth field, since correct row counts alone
      // would not show that each slab was put on its own device.
      EXPECT_EQ(driver.allocation_device(reinterpret_cast<unsigned long long>(state().fields[d][kg::fh])), d);
    }
    EXPECT_EQ(driver.live_contexts(), 4);
    gpuFinalise();
    // The release is checked twice, by the model's own count and by the driver's, so an allocation
    // the model failed to count would still be found.
    EXPECT_EQ(state().liveAllocations, 0);
    EXPECT_EQ(driver.live_allocations(), 0);
    EXPECT_EQ(driver.live_contexts(), 0);
  }
  // Nine rows leave five to share: the last of four slabs would own -1.
  ASSERT_EQ(hardware(2, {0, 1, 2, 3}), 0);
  mark();
  // The share is 5 / 4 rounded up to 2, so the first three slabs take 6 rows and leave 5 - 6 = -1
  // for the last.
  EXPECT_EQ(initialise(Options(kNy, 9)), 1);
  EXPECT_EQ(lines().back(),
            "ERROR: nx = 9 gives slab 3 of 4 only -1 owned rows - at least 2 are needed, use fewer devices");
  // The split is refused before any slab's rows are echoed.
  EXPECT_EQ(text().find("nxInternal_"), std::string::npos);
}

// Finds the bytes needed per stored cell from outside, by setting the device's free memory around
// the expected total and watching whether the model is accepted.
TEST_F(GpuModel, MemoryNeededPerSlabCellByFeature) {
  devices({7}, {5});
  ASSERT_EQ(check_gpus(), 1);
  const std::size_t R = sizeof(real);
  // The 8 stands for a and so at four bytes each, which do not grow with real. In double precision
  // the sum is 32 + 8 + 24 = 64 bytes, in single 16 + 8 + 12 = 36.
  const std::size_t base = 4 * R + 8 + 3 * R;  // z h u v a so, and the first order rates
  struct Case {
    const char* name;
    std::function<void(Options&)> set;
    // Expected bytes per stored cell, the base plus what the feature adds. Features can interact:
    // infiltration adds 4 reals with the first order scheme but 6 with the fourth order one, which
    // itself adds 6, hence 12 in the combined row. The five factor layers take two bytes each,
    // hence 10.
    std::size_t bytes;
  } cases[] = {
      {"plain", [](Options&) {}, base},
      {"two thresholds", [](Options& o) { o.i[20] = 2; }, base + 4 * R},
      {"maxima", [](Options& o) { o.i[11] = 1; }, base + 4 * R},
      {"hazard UH", [](Options& o) { o.i[19] = 1; }, base + R},
      {"hazard U and H", [](Options& o) { o.i[19] = 2; }, base + 3 * R},
      {"second order", [](Options& o) { o.i[5] = 2; }, base + 3 * R},
      {"fourth order", [](Options& o) { o.i[5] = 4; }, base + 6 * R},
      {"infiltration", [](Options& o) { o.i[12] = 1; }, base + 4 * R},
      {"infiltration, fourth order", [](Options& o) { o.i[12] = 1, o.i[5] = 4; }, base + 6 * R + 6 * R},
      {"gridded rainfall", [](Options& o) { o.i[13] = 1; }, base + R},
      {"hyetograph index", [](Options& o) { o.i[14] = 1; }, base + 8},
      {"hyetograph weight", [](Options& o) { o.i[15] = 1; }, base + 4},
      {"gridded n", [](Options& o) { o.i[16] = 1; }, base + R},
      {"factor layers", [](Options& o) { o.i[17] = 1; }, base + 10},
  };
  // Pins the sum to a literal for double precision, so that an error in the expression above
  // cannot pass unnoticed.
  if (kDouble) EXPECT_EQ(base, 64u);
  // The device's free memory set to the 144 stored cells' need passes; a byte less is refused.
  for (const Case& c : cases) {
    Options o;
    c.set(o);
    for (std::size_t spare : {std::size_t(0), std::size_t(1)}) {
      ASSERT_EQ(hardware(2, {0}), 0);
      // For the plain model in double precision 144 * 64 = 9216 bytes are enough and 9215 are not.
      // Testing both sides catches an estimate that is too high as well as one too low.
      driver.free_memory(144 * c.bytes - spare);
      mark();
      EXPECT_EQ(initialise(o), spare ? 1 : 0) << c.name;
      EXPECT_EQ(logged("ERROR: Required memory exceeds available GPU memory"), spare == 1) << c.name;
      gpuFinalise();
    }
  }
}

// Turns on every optional field group at once, then checks the count of allocations, the switches
// and the values the fields hold before any step.
TEST_F(GpuModel, FieldsOfEveryFeatureWithTheirStartingValues) {
  Options o;
  for (int k = 9; k <= 18; ++k) o.i[k] = 1;
  o.i[19] = 2, o.i[20] = 2, o.i[5] = 4, o.i[22] = 3;
  o.r[5] = 100, o.r[10] = 160;
  ASSERT_EQ(hardware(1), 0);
  mark();
  ASSERT_EQ(initialise(o), 0);
  const auto& s = state();
  // Six of z h u v a so, three hyetograph tables, four maxima, three hazard, two per threshold,
  // three infiltration, sh, index, weight, mn, five factor layers, two boundary tables, nine
  // rates and stages with three for infiltration, the reduction block, the NaN counter.
  EXPECT_EQ(s.liveAllocations, 6 + 3 + 4 + 3 + 4 + 3 + 1 + 1 + 1 + 1 + 5 + 2 + 9 + 3 + 1 + 1);
  EXPECT_EQ(s.switches, 0xFFFu);
  // Plot output time is kept relative to the start time: 160 - 100 = 60 s.
  EXPECT_EQ(s.nextPlotOutputTime, real(60));
  const std::size_t n = static_cast<std::size_t>(s.nCellsExternal[0]);
  // Compares all 144 stored cells, padding included, by reading the slab's memory directly.
  auto all = [n](const auto* p, auto v) { return std::all_of(p, p + n, [v](auto x) { return x == v; }); };
  // This maximum starts far below zero so that a negative value can still replace it, whereas
  // fuMax starts at 0.
  EXPECT_TRUE(all(s.field<real>(0, kg::feMax), real(-1e37)));
  EXPECT_TRUE(all(s.field<real>(0, kg::fuMax), real(0)));
  EXPECT_TRUE(all(s.field<std::uint16_t>(0, kg::fareaFactor), std::uint16_t(65535)));
  EXPECT_TRUE(all(s.field<std::uint16_t>(0, kg::fvFlowWidth), std::uint16_t(65535)));
  EXPECT_TRUE(all(s.field<std::uint16_t>(0, kg::fuFormLoss), std::uint16_t(0)));
  // Index 1 is the second of the two thresholds, so the loop over thresholds must have reached the
  // last one.
  EXPECT_TRUE(all(static_cast<real*>(s.tCum[1]), real(0)));
  // The constants handed to the kernels must point at the same memory as the slab's field table,
  // not at a copy.
  EXPECT_EQ(s.dc[0].a, s.field<std::uint32_t>(0, kg::fa));
  EXPECT_EQ(s.dc[0].nx, 9);
  // The host's maps have the unpadded size, unlike the slab fields.
  EXPECT_EQ(s.hyetographIndexMap.size(), static_cast<std::size_t>(kCells));
  EXPECT_EQ(s.hyetographWeightMap.size(), static_cast<std::size_t>(kCells));
  EXPECT_TRUE(logged("Model requires capture of U and H at hazard UH maximum"));
  EXPECT_TRUE(logged("    allocating tFirst and tCum for 2 user defined depth thresholds ..."));
  EXPECT_TRUE(logged("    allocating ciDot, ci0, ci_ ..."));
}

// A model whose allocations stop at any group is released whole, and the hardware must be
// chosen again before the next one.
TEST_F(GpuModel, FailedAllocationReleasesEverything) {
  Options o;
  for (int k = 9; k <= 18; ++k) o.i[k] = 1;
  o.i[19] = 2, o.i[20] = 1, o.i[5] = 4;
  struct Case {
    // Ordinal of the allocation made to fail, counted from 1 in the order the model makes them.
    // Most rows name the first of a group: base memory is 2 to 7, so the hyetograph fields begin
    // at 8. Row 17 is the third hazard field, where two of the same group already exist and must
    // be released too. Reordering groups or adding a field shifts every later number.
    int allocation;
    const char* what;
  } cases[] = {{1, "nan counter field"},
               {2, "base memory for any temporal scheme"},
               {8, "hyetograph fields"},
               {11, "maximum fields"},
               {15, "hazard maximum fields"},
               {17, "hazard maximum fields"},
               {18, "depth exceedance fields"},
               {20, "infiltration depth field"},
               {23, "gridded fainfall field"},
               {24, "hyetograph index layer"},
               {25, "hyetograph weight layer"},
               {26, "gridded mannings n field"},
               {27, "area width and form loss factor layers"},
               {32, "boundary data vectors"},
               {34, "temporal scheme 4"},
               {43, "temporal scheme 4 infiltration depth field"},
               {46, "internal field checking arrays"}};
  for (const Case& c : cases) {
    ASSERT_EQ(hardware(1), 0);
    mark();
    kg::fail_allocation_for_test(c.allocation);
    EXPECT_EQ(initialise(o), 1) << c.what;
    EXPECT_EQ(lines().back(), std::string("ERROR: Memory allocation failure - ") + c.what);
    EXPECT_EQ(state().liveAllocations, 0) << c.what;
    EXPECT_EQ(state().nDevices, 0);
    EXPECT_FALSE(state().initialised);
    EXPECT_TRUE(state().stagingBuffer.empty());
    // The retry stops at the missing hardware rather than at an allocation, because the release
    // also cleared the devices.
    EXPECT_EQ(initialise(o), 1);
    EXPECT_EQ(lines().back(), "ERROR: hardware must be set (gpuSetHardware) before calling gpuInitialiseModel");
  }
  // Counted right: one allocation more than the model makes is never reached.
  ASSERT_EQ(hardware(1), 0);
  // Together with the rows above, this ties the table to the real total: 46 allocations succeed
  // and a 47th is never asked for.
  kg::fail_allocation_for_test(47);
  EXPECT_EQ(initialise(o), 0);
  EXPECT_EQ(state().liveAllocations, 46);
  // The failure set for 47 never happened, so it is taken back here rather than left for a later
  // test.
  kg::fail_allocation_for_test(0);
}

// Host layers and slabs: stored rows through the staging buffer with the padding zero, and
// back only the owned rows (checked on a grid of 12 by 9 with a value per cell).
TEST_F(GpuModel, HostLayerToSlabAndBack) {
  ASSERT_EQ(cpu_model(), 0);
  std::vector<real> z(kCells), h = layer<real>(1), u = layer<real>(0);
  // Each value spells out its own cell, 100 times the row plus the position, so swapped axes are
  // seen at once: 307 and 703 are different cells.
  for (int x = 0; x < kNx; ++x)
    for (int y = 0; y < kNy; ++y) z[cell(x, y)] = real(100 * x + y);
  I err = -1;
  gpuSetzhuv(z.data(), h.data(), u.data(), u.data(), &err);
  ASSERT_EQ(err, 0);
  const auto& s = state();
  const real* slab = s.field<real>(0, kg::fz);
  // A slab is indexed as row * 16 + position, with the padded length as stride; a stride of 12
  // would read the wrong cell from row 1 on.
  EXPECT_EQ(slab[3 * 16 + 7], real(307));   // row 3, position 7
  EXPECT_EQ(slab[7 * 16 + 3], real(703));   // row 7, position 3
  EXPECT_EQ(slab[8 * 16 + 11], real(811));  // last row, last position
  EXPECT_EQ(slab[3 * 16 + 12], real(0));    // padding
  EXPECT_EQ(slab[3 * 16 + 15], real(0));
  // Filled with -1, which no cell of z holds, so cells the download leaves alone can be told from
  // cells it wrote.
  std::vector<real> back(kCells, real(-1));
  kg::download_from_slab(0, kg::fz, back.data());
  for (int x = 0; x < kNx; ++x)
    for (int y = 0; y < kNy; ++y)
      EXPECT_EQ(back[cell(x, y)], (x >= 2 && x < kNx - 2) ? z[cell(x, y)] : real(-1)) << x << "," << y;
}

// A second model after gpuFinalise starts from nothing of the first.
TEST_F(GpuModel, SecondModelKeepsNothingOfTheFirst) {
  // Gives the first model one of each kind of input, finalises it, and checks that a second model
  // with the same options sees none of them.
  Options o;
  o.i[14] = 1;
  ASSERT_EQ(cpu_model(o), 0);
  I err = -1, one = 1, two = 2, none = 0, dir = 0, sa = 31;
  real t[] = {0, 3600}, v[] = {1, 2}, f = 0, n = real(0.03), zero = 0, table[8] = {};
  gpuAddHydrograph(&sa, &two, &two, t, v, &none, &dir, &f, &err);
  gpuAddMaterialType(&f, &n, &zero, &zero, table, table, &err);
  I cols[] = {3}, rows[] = {3}, types[] = {1};
  gpuAddEvaluationGroup(&one, &one, cols, rows, types, &err);
  auto map = layer<I>(1);
  gpuAddHydrographMap(map.data(), &err);
  ASSERT_EQ(err, 0);
  EXPECT_EQ(initialise(o), 1);  // the release of step one cleared the devices
  gpuFinalise();
  EXPECT_EQ(state().liveAllocations, 0);
  ASSERT_EQ(cpu_model(o), 0);
  const auto& s = state();
  EXPECT_EQ(s.nHydrographs(), 0);
  EXPECT_EQ(s.nMaterialTypes, 0);
  EXPECT_EQ(s.nEvaluationGroups(), 0);
  EXPECT_EQ(s.evaluationPointJ.count(), 0);
  EXPECT_EQ(s.nHyetographIndexLayers, 0);
  // The map exists in the second model too, as its option is on, so it is the contents that must
  // be back to 0 after the first model's layer of ones.
  EXPECT_TRUE(std::all_of(s.hyetographIndexMap.begin(), s.hyetographIndexMap.end(), [](auto w) { return w == 0; }));
  // A count of 0 would hide a stale entry, so the entry itself is read: the first model had put
  // 0.03 there.
  EXPECT_EQ(s.materialTypes[0].manningsN, real(0));
}
