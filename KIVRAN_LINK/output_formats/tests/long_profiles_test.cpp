// Long-profile csv files against golden files worked out by hand: a straight run, a
// diagonal one on cells longer along i than along j with the extremes in minutes, a profile
// of two runs sharing a name (and a same-named profile of the other kind), a run before any
// time was recorded; a name that would leave the output folder and a kind that is neither.

#include <gtest/gtest.h>

#include "core_services_test.h"
#include "fatal_capture.h"
#include "golden.h"
#include "output_formats/long_profiles.h"

namespace kivran::testing {
namespace {

namespace of = kivran::output_formats;

// A grid of 9 by 13 padded cells; the ground rises with i and a little with j.
constexpr int kNi = 9, kNj = 13;
double bed(int i, int j) {
  EXPECT_TRUE(i >= 1 && i <= kNi && j >= 1 && j <= kNj) << i << " " << j;
  return -(i + 0.01 * j);
}

of::LongProfileSamples samples(int n_recorded) {
  of::LongProfileSamples s;
  s.n_recorded = n_recorded;
  s.value = [](int run, int point, int slot) { return 10.0 * run + point + 0.125 * slot; };
  s.extreme = [](int run, int point, of::LpExtreme e) {
    switch (e) {
      case of::LpExtreme::kMaximum: return 10.0 * run + point + 1.0;
      case of::LpExtreme::kMaximumTime: return 0.5 * point;
      case of::LpExtreme::kMinimum: return 10.0 * run + point - 1.0;
      case of::LpExtreme::kMinimumTime: return 0.25;
    }
    return 0.0;
  };
  return s;
}

class LongProfiles : public CoreServicesTest {
 protected:
  void SetUp() override {
    CoreServicesTest::SetUp();
    std::filesystem::create_directories(dir_ / "out");
    settings_.output_base = path("out/M01_");
    settings_.interval_s = 300.0;
    settings_.cell_size_i = settings_.cell_size_j = 5.0;
  }
  of::LongProfileSettings settings_;
};

TEST_F(LongProfiles, StraightRunInHours) {
  of::kdwrlpof({{"Straight", 1, 3, 3, 3, 7}}, samples(2), bed, settings_);
  expect_golden(path("out/M01_Straight_H.csv"), "long_profiles/straight_H.csv");
}

// (3, 3) to (6, 9): 7 points, rows 1 2 2 3 3 4 4; cells 5 m along i and 4 m along j.
TEST_F(LongProfiles, DiagonalRunWithExtremesInMinutes) {
  settings_.extremes = true;
  settings_.time_unit = 3;
  settings_.start_hours = 1.5;
  settings_.cell_size_j = 4.0;
  of::kdwrlpof({{"Diag", 2, 3, 3, 6, 9}}, samples(2), bed, settings_);
  expect_golden(path("out/M01_Diag_V.csv"), "long_profiles/diag_V.csv");
}

// The second run's first cell is not repeated; its distances continue and its Row and Col
// are 5 wide. A run of the same name and the other kind is a file of its own; a different
// name in between is another profile.
TEST_F(LongProfiles, TwoRunsShareAName) {
  settings_.time_unit = 2;
  of::kdwrlpof({{"Two", 1, 3, 3, 3, 5}, {"Other", 1, 4, 4, 4, 4}, {"Two", 2, 5, 5, 5, 6}, {"Two  ", 1, 3, 5, 6, 5}},
               samples(1), bed, settings_);
  expect_golden(path("out/M01_Two_H.csv"), "long_profiles/two_H.csv");
  expect_golden(path("out/M01_Two_V.csv"), "long_profiles/two_V.csv");
  expect_golden(path("out/M01_Other_H.csv"), "long_profiles/other_H.csv");
}

// No time recorded yet: the lines end after the ground level (after the extremes with
// them); the day unit with its offset in the extremes' times.
TEST_F(LongProfiles, NothingRecordedInDays) {
  settings_.extremes = true;
  settings_.time_unit = 4;
  settings_.day_offset = 43000.0;
  of::kdwrlpof({{"Dry", 1, 4, 3, 4, 3}}, samples(0), bed, settings_);
  expect_golden(path("out/M01_Dry_H.csv"), "long_profiles/dry_H.csv");
}

TEST_F(LongProfiles, NameStaysInTheOutputFolderAndBadKindEndsTheRun) {
  of::kdwrlpof({{"../up\\C:evil/x", 1, 3, 3, 3, 3}}, samples(1), bed, settings_);
  EXPECT_TRUE(std::filesystem::exists(dir_ / "out" / "M01___up_C_evil_x_H.csv"));
  EXPECT_FALSE(std::filesystem::exists(dir_ / "up"));
  std::size_t files = 0;
  for (const auto& e : std::filesystem::recursive_directory_iterator(dir_)) files += e.is_regular_file() ? 1 : 0;
  EXPECT_EQ(files, 1u);
  EXPECT_EQ(of::long_profile_file_name("run/M01_", "a..b", 2), "run/M01_a_b_V.csv");

  const std::string text = fatal_console_text(out_, [&] { of::kdwrlpof({{"Bad", 3, 3, 3, 3, 3}}, samples(1), bed, settings_); });
  EXPECT_NE(text.find("Should not be here [lptype kdwrlpof] - please contact " + std::string(core::kSupportContact) + "."),
            std::string::npos)
      << text;
}

}  // namespace
}  // namespace kivran::testing
