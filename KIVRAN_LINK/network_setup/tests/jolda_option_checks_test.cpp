// What stage 1 settles from the 1D options around the pass and the sizing: the check-file
// merge, ERROR 1297, the output-interval rules and default, the WLL points and the 1D
// mass-balance file's header.

#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <functional>
#include <vector>

#include "core/units.h"
#include "golden.h"
#include "jolda_options_fixture.h"
#include "network_reader/jolda_options.h"
#include "network_setup/jolda_option_checks.h"
#include "network_setup/jolda_option_table.h"

namespace kivran::testing {
namespace {

namespace ns = kivran::network_setup;
namespace nr = kivran::network_reader;

using OptionChecksTest = JoldaOptionsFixture;

TEST_F(OptionChecksTest, CheckFileMergeWithTheMainRecords) {
  // Unset records take the 1D tags; a record of mode none switches 1D check files off and
  // the scan goes on; a positive record switches them on and ends it.
  o().check_files_on = true;
  // The order matters: the unset record before the none record is filled in, while the one after
  // it stays unset.
  std::vector<ns::CheckFileRecord> recs{{ns::kCheckModeUnset, ""}, {ns::kCheckModeNone, ""}, {ns::kCheckModeUnset, ""}};
  ns::merge_check_file_choice(recs);
  EXPECT_EQ(recs[0].mode, ns::kCheckModeIncludedOnly);
  EXPECT_EQ(recs[0].include_list, ns::kOneDCheckTags);
  EXPECT_EQ(recs[2].mode, ns::kCheckModeUnset);
  EXPECT_FALSE(o().check_files_on);

  // The none record switches the files off, the 1 switches them on again and stops the scan. Were
  // the last record still read, the result would be off.
  std::vector<ns::CheckFileRecord> positive{{ns::kCheckModeNone, ""}, {1, ""}, {ns::kCheckModeNone, ""}};
  ns::merge_check_file_choice(positive);
  EXPECT_TRUE(o().check_files_on);

  nr::DefaultsLevel pre2013;
  pre2013.year = 2012;
  // Initialising again resets all the options, so check_files_on has to be set after this call. At
  // this older level a none record leaves the check files on.
  ns::init_jolda_options(pre2013);
  o().check_files_on = true;
  std::vector<ns::CheckFileRecord> none{{ns::kCheckModeNone, ""}};
  ns::merge_check_file_choice(none);
  EXPECT_TRUE(o().check_files_on);
}

TEST_F(OptionChecksTest, InterpolationNeedsAllInverts) {
  // Either condition alone passes: interpolation while all inverts are applied, and inverts off
  // without interpolation. Only the two together end the run.
  ns::check_interpolation_needs_inverts(true);
  o().apply_all_inverts = false;
  ns::check_interpolation_needs_inverts(false);
  const std::string text = ends([] { ns::check_interpolation_needs_inverts(true); });
  EXPECT_NE(text.find("ERROR 1297 - Cannot use the interpolate cross-sections feature with \"Apply All Inverts == "
                      "OFF\"."),
            std::string::npos);
}

TEST_F(OptionChecksTest, OutputIntervalFollowsTheTimeSeriesOutput) {
  // The option is held in hours and the call gives seconds: 300 s replaces the 0.25 h and becomes
  // 300 / 3600, about 0.083 h. The start time of 0.5 is taken over unchanged.
  o().output_interval = 0.25;
  ns::OutputIntervalCall c{1, 0.5, 300.0};
  ns::apply_output_interval_rules(c);
  EXPECT_DOUBLE_EQ(o().output_interval, 300.0 / 3600.0);
  EXPECT_EQ(o().output_start, 0.5);

  // Here -1 means not given, in the option as in the call. With neither interval known, the VELIX
  // solver cannot go on.
  o().output_interval = -1.0;
  ns::OutputIntervalCall velix{2, 0.0, -1.0};
  EXPECT_NE(ends([&] { ns::apply_output_interval_rules(velix); })
                .find("ERROR 0046 - Must specify Time Series Output Interval == (or 1D Output Interval ==) if using "
                      "VELIX solver."),
            std::string::npos);

  // The same missing interval, now with the fourth member asking for Reveal 1D Nodes. The current
  // defaults level ends the run, while the older level set below only warns and returns.
  ns::OutputIntervalCall reveal{1, 0.0, -1.0, true};
  EXPECT_NE(ends([&] { ns::apply_output_interval_rules(reveal); })
                .find("ERROR 0046 - Need to specify Time Series Output Interval ==, if using Reveal 1D Nodes =="),
            std::string::npos);
  o().level.year = 2016;  // PRE 2017
  ns::apply_output_interval_rules(reveal);
  EXPECT_NE(out_.str().find("WARNING 0046 - Recommend specifying"), std::string::npos);

  // The rules also write to the call: with 1D output times no longer tied to the 2D ones, the
  // NetCDF request in nc is withdrawn with a warning, and the run goes on.
  o().output_times_as_2d = false;
  ns::OutputIntervalCall nc{1, 0.0, -1.0, false, true};
  ns::apply_output_interval_rules(nc);
  EXPECT_FALSE(nc.ts_netcdf);
  EXPECT_NE(out_.str().find("WARNING 0046 - NetCDF timeseries requires that Time Series Output Interval matches "
                            "JOLDA Output Interval."),
            std::string::npos);
}

TEST_F(OptionChecksTest, DefaultOutputInterval) {
  // The fallback is one output per time step, converted to hours: 1.8 / 3600 = 0.0005.
  o().timestep = 1.8;
  ns::apply_default_output_interval(true);
  EXPECT_DOUBLE_EQ(o().output_interval, 0.0005);
  // Back to not given, because the call above has filled the interval in. With false the current
  // level demands an interval, while level 2012 warns and takes the time step.
  o().output_interval = -1.0;
  EXPECT_NE(ends([] { ns::apply_default_output_interval(false); })
                .find("ERROR 0046 - 1D Output Interval ==, or Time Series Output Interval ==, not specified."),
            std::string::npos);
  o().level.year = 2012;
  ns::apply_default_output_interval(false);
  EXPECT_NE(out_.str().find("WARNING 0046 - 1D Output Interval not specified.  Defaulting to every timestep."),
            std::string::npos);
  EXPECT_DOUBLE_EQ(o().output_interval, 0.0005);
}

TEST_F(OptionChecksTest, WllPointsByApproach) {
  // Additional points have an effect under method A only: they feed the total of 7 here, and
  // switching the method off puts them back to 0.
  o().wll_method_a = true;
  o().wll_additional_points = 2;
  ns::set_wll_points();
  EXPECT_EQ(o().wll_points, 7);
  o().wll_method_a = false;
  ns::set_wll_points();
  EXPECT_EQ(o().wll_additional_points, 0);
}

TEST_F(OptionChecksTest, MassBalanceFileHeader) {
  // The process number in the folder name keeps test processes running at the same time from
  // writing to the same file.
  const std::filesystem::path dir = std::filesystem::temp_directory_path() / ("kivran_mb1d_" + std::to_string(::getpid()));
  std::filesystem::create_directories(dir);
  o().output_base = (dir / "run").string();
  // Without the request no file is opened and the unit is 0, which is why a real unit must differ
  // from 0.
  EXPECT_EQ(ns::open_mb1d_file(false), 0);
  int unit = ns::open_mb1d_file(true);
  ASSERT_NE(unit, 0);
  // Closing comes before the comparison, so that the whole header is on disk when the file is read
  // back.
  core::close_unit(unit);
  expect_golden((dir / "run_MB1D.csv").string(), "run_MB1D.csv");
}

}  // namespace
}  // namespace kivran::testing

namespace kivran::testing {
namespace {

TEST_F(OptionChecksTest, FinishWritesHeaderStepThenOptions) {
  // The specified step is taken from the options, not from the call, and the adopted one is
  // written back there. A step of 2/3 s fits 3 times into 2 s and 9 times into 6 s, hence 9
  // iterations.
  o().timestep = 0.9;
  const std::vector<double> domains{2.0, 6.0};
  ns::TimestepCall step;
  step.smallest_2d = 2.0;
  step.largest_2d = 6.0;
  step.domain_timesteps = domains;
  ns::OutputIntervalCall interval{1, 0.0, 300.0};
  const ns::TimestepResult r = ns::finish_jolda_options(true, true, step, interval, 0);
  EXPECT_EQ(r.iterations, 9);
  EXPECT_DOUBLE_EQ(o().timestep, 2.0 / 3.0);
  const std::string text = out_.str();
  // The positions prove the order: the adopted step stands under the header and before the first
  // echoed option.
  const std::size_t header = text.find("\n\nJOLDA Final Control Commands are:");
  const std::size_t adopted = text.find("Timestep (1D) == ");
  const std::size_t first = text.find("Start Output == ");
  const std::size_t last = text.find("Taper Closed NA Table == ON");
  EXPECT_TRUE(header < adopted && adopted < first && first < last) << text;
  EXPECT_NE(text.find("Output Interval (s) == 300."), std::string::npos);

  // Clears the captured text so that the checks below see the second call alone. With both flags
  // false the header and the option echo are dropped, but the step is still settled and reported.
  out_.str("");
  ns::finish_jolda_options(false, false, step, interval, 0);
  EXPECT_EQ(out_.str().find("JOLDA Final Control Commands are:"), std::string::npos);
  EXPECT_EQ(out_.str().find("Start Output"), std::string::npos);
  EXPECT_NE(out_.str().find("Timestep (1D) == "), std::string::npos);
}

}  // namespace
}  // namespace kivran::testing
