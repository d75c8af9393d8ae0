// Rainfall hyetographs to rate tables: losses, factors, stepped and smoothed forms in metric
// and US units, and the faults that stop the reader.

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "boundaries_2d/bc_rainfall.h"
#include "core/units.h"
#include "core_services_test.h"
#include "fatal_capture.h"

namespace kivran::testing {
namespace {

namespace b2 = kivran::boundaries_2d;

// Gives each test a fresh log, the same three-row hyetograph and default settings, which the test
// then changes before it converts.
class BcRainfall : public CoreServicesTest {
 protected:
  void SetUp() override {
    CoreServicesTest::SetUp();
    core::exit_state().prompt_at_exit = false;
    // State kept for the run outlives a single test. Without the reset, advice given once per run
    // could already be used up by an earlier test.
    b2::rainfall_run_state().reset();
    core::open_unit(log, "O ", path("run.klf"), 0);
  }
  std::string log_text() {
    // The unit is closed before the file is read, so that all that was written is in it.
    core::close_unit(log);
    return read_text(path("run.klf"));
  }
  // Works on t and v in place and may change their length as well as their values, so a test that
  // converts twice has to fill them again first.
  void convert(b2::RainSlotKind kind, const b2::SaRainfall& sa = {}) {
    b2::convert_rainfall_table(log, kind, t, v, s, sa);
  }
  int log = 0;
  std::vector<real> t{0, 1, 2}, v{0, 10, 5};
  b2::RainfallSettings s;
};

constexpr double kMmPerHour = 1.0 / 1000 / 3600;  // one mm in an hour, in m/s
// Rates agree to the precision of the build's reals.
double tol(double expected) { return 1e-6 * std::abs(expected) + 1e-15; }

TEST_F(BcRainfall, GlobalLossesThenSteppedRates) {
  s.initial_loss = real(12);
  s.continuing_loss = real(1);
  s.cell_size = real(2);
  convert(b2::RainSlotKind::global_rainfall);
  ASSERT_EQ(v.size(), 3u);
  EXPECT_EQ(v[0], real(0));
  EXPECT_EQ(v[1], real(0));
  // The initial loss of 12 takes all 10 mm of the second row and 2 of the 5 in the third. The
  // continuing loss takes 1 mm more for the one-hour interval, which leaves 2 mm/h.
  EXPECT_NEAR(v[2], 2 * kMmPerHour, tol(2 * kMmPerHour));
  EXPECT_EQ(t, (std::vector<real>{0, 1, 2}));
  const std::string text = log_text();
  EXPECT_NE(text.find("...Applying an initial loss of 12.mm...\n...Applying a continuing loss of 1.mm/h...\n"
                      "...Rainfall histogram conversion after IL and CL is:\n"
                      "    1       0.000      0.0000\n    2       1.000      0.0000\n    3       2.000      2.0000\n"),
            std::string::npos)
      << text;
  // The last column is the rate times the cell's area: 0.000000556 m/s over 2 x 2 m gives
  // 0.000002222 m3/s. The table itself keeps the rate in m/s, as checked above.
  EXPECT_NE(text.find("Global Rainfall histogram conversion: Time (Col 1), mm/h (Col 2), m/s (Col 3) and m3/s (Col 4) "
                      "after losses and area factor is:\n"
                      "    1    0.0000000000      0.0000    0.000000000         0.000000000\n"
                      "    2    1.0000000000      0.0000    0.000000000         0.000000000\n"
                      "    3    2.0000000000      2.0000    0.000000556         0.000002222\n"),
            std::string::npos)
      << text;
}

// The same hyetograph without losses in each form and unit system.
TEST_F(BcRainfall, SteppedAndSmoothedForms) {
  // Smoothing adds rows of zero so that the rate starts and ends at nothing. Centred, each rate
  // sits in the middle of its interval, with 10 at 0.5, and the zeros fall at -0.5 and 2.5.
  // Otherwise the rates stay at the interval ends and one zero is added at 3.
  struct Case {
    bool us, smoothed, centred;
    std::vector<double> times, per_hour;  // rate in depth units per hour
  };
  const Case cases[] = {
      {false, false, false, {0, 1, 2}, {0, 10, 5}},
      {true, false, false, {0, 1, 2}, {0, 10, 5}},
      {false, true, true, {-0.5, 0.5, 1.5, 2.5}, {0, 10, 5, 0}},
      {false, true, false, {0, 1, 2, 3}, {0, 10, 5, 0}},
      {true, true, true, {-0.5, 0.5, 1.5, 2.5}, {0, 10, 5, 0}},
  };
  for (const Case& c : cases) {
    t = {0, 1, 2};
    v = {0, 10, 5};
    s.us_units = c.us;
    s.smoothed = c.smoothed;
    s.time_centred = c.centred;
    convert(b2::RainSlotKind::global_rainfall);
    // Inches to a foot or millimetres to a metre; the hour is divided out separately.
    const double unit = c.us ? 12.0 : 1000.0;
    ASSERT_EQ(t.size(), c.times.size()) << c.us << c.smoothed << c.centred;
    for (std::size_t k = 0; k < t.size(); ++k) {
      EXPECT_NEAR(t[k], c.times[k], 1e-6) << k;
      EXPECT_NEAR(v[k], c.per_hour[k] / unit / 3600, tol(c.per_hour[k] / unit / 3600)) << k;
    }
  }
  // Uneven intervals keep each rate over its own interval, with ramps of the shortest width.
  t = {0, 1, 4};
  v = {0, 10, 6};
  // Only the units are put back: smoothed and time_centred must still be true from the last case
  // of the loop, so that case has to stay a smoothed, centred one.
  s.us_units = false;
  convert(b2::RainSlotKind::other_rainfall);
  const std::vector<real> times{-0.5, 0.5, 1.5, 3.5, 4.5};
  // 6 mm over three hours is a rate of 2, held from 1.5 to 3.5. The shortest interval is one hour,
  // so each ramp is one hour wide, centred on a row's time. The depth is kept: 5 + 6 + 4 + 1 = 16
  // mm, the same as 10 + 6.
  const std::vector<double> rates{0, 10, 2, 2, 0};
  ASSERT_EQ(t.size(), times.size());
  for (std::size_t k = 0; k < t.size(); ++k) {
    EXPECT_NEAR(t[k], times[k], 1e-6);
    EXPECT_NEAR(v[k], rates[k] * kMmPerHour, tol(rates[k] * kMmPerHour));
  }
}

TEST_F(BcRainfall, SourceAreaFactorsLossesAndCellArea) {
  s.cell_size = real(5);
  s.boundary_factor = real(2);
  v = {0, real(-0.5), 5};
  // In order: catchment area, rainfall factor, initial loss and continuing loss.
  b2::SaRainfall sa{real(1000), real(1.5), real(3), real(0)};
  convert(b2::RainSlotKind::sa_rainfall, sa);
  // 5 x 1.5 x 2 = 15 mm, less the 3 mm initial loss (the negative value is passed over),
  // over 1000 m2 in an hour, spread over the 25 m2 cell.
  EXPECT_NEAR(v[1], -0.5 * 3 * 1000 * kMmPerHour / 25, tol(-0.5 * 3 * 1000 * kMmPerHour / 25));
  // 12 mm/h on 1000 m2 is 0.00333 m3/s, and over 25 m2 that gives the 0.000133333 found in the log
  // below.
  EXPECT_NEAR(v[2], 12 * 1000 * kMmPerHour / 25, tol(12 * 1000 * kMmPerHour / 25));
  EXPECT_NE(out().find("WARNING 2243 - Negative rainfall value in SA RF boundary.  Step: 2, Value: -0.5"),
            std::string::npos)
      << out();
  const std::string text = log_text();
  EXPECT_NE(text.find("...Multiplying the excess rainfall by the catchment area of 1000.m2..."), std::string::npos);
  EXPECT_NE(text.find("    3    2.0000000000     12.0000    0.000133333"), std::string::npos) << text;

  // Two square miles in US units.
  t = {0, 1};
  v = {0, 1};
  // Clears the cell size and boundary factor from the first half; the expected value below has no
  // term for either.
  s = {};
  s.us_units = true;
  sa = {real(2), real(1), real(0), real(0)};
  convert(b2::RainSlotKind::sa_rainfall, sa);
  // Two square miles are 2 x 5280 x 5280 = 55756800 square feet, taking one inch in an hour. The
  // rate is near 1291, so the ratio is tested to keep the tolerance relative.
  EXPECT_NEAR(v[1] / (55756800.0 / 12 / 3600), 1.0, 1e-6);
}

TEST_F(BcRainfall, MaterialLossesReplaceTheGlobalOnesAndStTables) {
  s.use_material_loss = true;
  s.initial_loss = real(10);
  convert(b2::RainSlotKind::global_rainfall);
  // The initial loss of 10 would have removed this whole row; the full rate shows that it was
  // ignored.
  EXPECT_NEAR(v[1], 10 * kMmPerHour, tol(10 * kMmPerHour));
  EXPECT_NE(out().find("WARNING 2244 - With \"Global Rainfall Use Material Loss == ON\" ignoring Global Rainfall "
                       "Initial Loss and using losses in materials file."),
            std::string::npos);
  EXPECT_NE(out().find("Ignored global rainfall initial loss value of 10.mm"), std::string::npos);
  EXPECT_EQ(out().find("Continuining"), std::string::npos);
  // ST tables are only spread over the cell.
  s.cell_size = real(2);
  v = {8, 4, 2};
  convert(b2::RainSlotKind::st);
  // Divided by the 4 m2 of the cell and nothing else: no losses, and no change from depth to rate.
  EXPECT_EQ(v, (std::vector<real>{2, 1, real(0.5)}));
}

TEST_F(BcRainfall, WetDryAdviceOncePerRun) {
  s.wet_dry_method_b = true;
  convert(b2::RainSlotKind::other_rainfall);
  // The first conversion has already turned these into rates, so the second starts again from
  // depths.
  t = {0, 1, 2};
  v = {0, 10, 5};
  convert(b2::RainSlotKind::other_rainfall);
  const std::string advice = "WARNING 2317 - For Classic direct rainfall models set \"Cell Wet/Dry Depth == 0.0002\"";
  const std::size_t first = out().find(advice);
  ASSERT_NE(first, std::string::npos);
  EXPECT_EQ(out().find(advice, first + 1), std::string::npos);
}

TEST_F(BcRainfall, FaultsStopTheReader) {
  struct Case {
    std::vector<real> t, v;
    int capacity;
    const char* message;
  };
  const Case cases[] = {
      {{0, 1}, {real(0.1), 1}, 10, "ERROR 2045 - First rainfall value must be zero in rainfall hyetograph."},
      {{0, 1, 1}, {0, 1, 1}, 10, "ERROR 2054 - Rainfall hyetograph times must increase from row to row."},
      {{}, {}, 10, "ERROR 2053 - Exceeded Maximum BC table size or table size is less than 1 row."},
      // Smoothing three rows makes four, beyond a capacity of three.
      {{0, 1, 2}, {0, 1, 1}, 3, "ERROR 2053 - Exceeded Maximum BC table size or table size is less than 1 row."},
  };
  // Applies to all cases, though only the last one depends on it.
  s.smoothed = true;
  for (const Case& c : cases) {
    t = c.t;
    v = c.v;
    s.capacity = c.capacity;
    const std::string text = fatal_console_text(out_, [&] { convert(b2::RainSlotKind::global_rainfall); });
    EXPECT_NE(text.find(c.message), std::string::npos) << text;
  }
}

// The losses both 2D readers take from a hyetograph of depths per interval.
TEST_F(BcRainfall, LossesTakeNothingFromTheFirstValue) {
  // The loss starts with the second row: from {5, 5, 5} a loss of 7 takes 5 and then 2, leaving
  // {5, 0, 3}. A continuing loss is per hour, so 10 over intervals of 0.1 takes 1 from each value,
  // and 1.5 becomes 0.5. A negative value is left as it is and uses up none of the initial loss.
  struct Case {
    std::vector<real> t, v;
    real il, cl;
    std::vector<real> expected;
  };
  const Case cases[] = {
      {{0, 1, 2}, {5, 5, 5}, 7, 0, {5, 0, 3}},
      {{0, 1, 2, 3}, {0, 2, 4, 6}, 5, 0, {0, 0, 1, 6}},
      {{0, 1, 2}, {1, 2, 3}, 100, 0, {1, 0, 0}},
      {{0, 0.1, 0.2}, {0, 0.5, 1.5}, 0, 10, {0, 0, 0.5}},
      {{0, 1, 2}, {0, real(-0.1), 4}, 1, 1, {0, real(-0.1), 2}},
  };
  for (const Case& c : cases) {
    std::vector<real> w = c.v;
    // Changes w in place, hence the copy of the case's values.
    b2::rainfall_histogram_losses(0, c.t, w, 1, c.il, c.cl, false,
                                  [](int, const std::vector<real>&, const std::vector<real>&) {});
    for (std::size_t i = 0; i < w.size(); ++i) EXPECT_NEAR(w[i], c.expected[i], 1e-5) << c.il << " " << i;
  }
}

TEST_F(BcRainfall, DepthsBecomeRatesInEitherUnit) {
  const std::vector<real> times{0, 1, 2};
  const std::vector<real> metric = b2::rainfall_rates(times, {5, 0, 3}, false);
  // The first value has no interval before it to give a rate, so its 5 mm become 0.
  EXPECT_EQ(metric[0], real(0));
  EXPECT_EQ(metric[1], real(0));
  EXPECT_NEAR(metric[2], 3 * kMmPerHour, tol(3 * kMmPerHour));
  // 12 inches in an hour are one foot in 3600 seconds.
  EXPECT_NEAR(b2::rainfall_rates(times, {0, 12, 0}, true)[1], 1.0 / 3600, 1e-9);
}

// The quadtree names its series on the second line of the fault.
TEST_F(BcRainfall, ATimeThatDoesNotMoveOnNamesItsSeries) {
  // Rows are counted from one in the message, so the repeated time at index 2 is reported as row
  // 3.
  const std::string text = fatal_console_text(out_, [&] { b2::check_rainfall_times({0, 1, 1}, "Storm"); });
  EXPECT_NE(text.find("ERROR 2054 - Rainfall hyetograph times must increase from row to row."), std::string::npos);
  EXPECT_NE(text.find("Row 3 at time 1. of Storm"), std::string::npos) << text;
}

}  // namespace
}  // namespace kivran::testing
