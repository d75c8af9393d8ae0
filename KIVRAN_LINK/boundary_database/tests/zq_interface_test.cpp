// Interface files of the outside drainage package: a writer makes each byte layout, and the
// exported reader must give back the same hydrographs in its three modes.

#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <fstream>
#include <string>
#include <vector>

#include "bc_test_support.h"
#include "boundary_database/fews_series.h"
#include "boundary_database/zq_interface.h"
#include "core_services_test.h"
#include "kivran/export.h"
#include "kivran/real.h"

// Builds interface files byte by byte and checks that the exported reader returns the same
// hydrographs from them. ZqContent says what a file holds and Layout how it is framed; make_zq
// passes both through Writer to get the bytes, a fixture saves them, and call runs the reader
// through this Fortran-style entry with blank-padded text and trailing lengths. Output arrays are
// filled with marker values first, so the tests can also tell what the reader left alone. Further
// tests cover the calendar and header rules directly, and the last one reaches the readers through
// the boundary database.
extern "C" void ZQREADSWMMINTFILE(const char* file_name, kivran::logical4* all_locations, char* location_names,
                                  kivran::real* times, kivran::real* values, std::int32_t* max_steps,
                                  std::int32_t* max_locations, std::int32_t* step_count,
                                  std::int32_t* location_count, kivran::logical4* found, kivran::logical4* size_only,
                                  std::size_t file_name_len, std::size_t location_names_len);

namespace kivran::testing {
namespace {

namespace bd = kivran::boundary_database;

// The day is year times 1000 plus day of year, so 95123 is day 123 of year 95. The time is in
// seconds, and flows needs one value for each name in ZqContent.
struct Step {
  std::int32_t julian_day;
  double time_of_day;
  std::vector<double> flows;
};

// How the test writer frames the file.
struct Layout {
  bool framed = false;
  std::size_t width = 8;   // bytes of every real
  bool counts_in_stream = false;  // the record counts left in a stream file
};

// With these defaults the area is 0 and the source is not merux, so the names and steps are
// written split, one value to a record.
struct ZqContent {
  std::string source = "SWMM";
  double area = 0;
  std::vector<std::string> names{"INLET_A", "Outfall B"};
  int constituents = 0;
  std::vector<Step> steps;
};

// Fields gather in rec_ until end() closes the record and moves it to out_. Fields added without a
// later end() never reach bytes().
class Writer {
 public:
  explicit Writer(Layout l) : l_(l) {}
  Writer& i(std::int32_t v) { return put(&v, 4); }
  Writer& r(double v) {
    if (l_.width == 8) return put(&v, 8);
    const float f = static_cast<float>(v);
    return put(&f, 4);
  }
  Writer& t(std::string s, std::size_t w) {
    // Pads with blanks or cuts to the exact width, since the reader finds fields by position
    // alone.
    s.resize(w, ' ');
    return put(s.data(), w);
  }
  // Ends a record: framed files get their counts, a stream file with counts gets `skips`
  // of them in front of the record's data.
  void end(int skips) {
    // Taken before anything is appended to out_, as both counts of a framed record hold the data
    // length without the counts themselves.
    const auto n = static_cast<std::int32_t>(rec_.size());
    if (l_.framed) {
      out_.append(reinterpret_cast<const char*>(&n), 4);
      out_ += rec_;
      out_.append(reinterpret_cast<const char*>(&n), 4);
    } else {
      // The counts are never checked; values that frame nothing keep the framed tries out.
      const std::int32_t junk = -1;
      if (l_.counts_in_stream)
        for (int k = 0; k < skips; ++k) out_.append(reinterpret_cast<const char*>(&junk), 4);
      out_ += rec_;
    }
    rec_.clear();
  }
  std::string bytes() const { return out_; }

 private:
  Writer& put(const void* p, std::size_t n) {
    rec_.append(static_cast<const char*>(p), n);
    return *this;
  }
  Layout l_;
  std::string rec_, out_;
};

// Must keep the field order and record breaks of ZqFile::read_header and read_step; a change to
// either side has to be made on both.
std::string make_zq(const Layout& l, const ZqContent& c) {
  Writer w(l);
  const auto n = static_cast<std::int32_t>(c.names.size());
  // The same rule as ZqHeader::packed, which decides how the reader expects names and steps.
  const bool packed = c.area > 0 || c.source == "merux";
  // In a stream with counts the first record has one count in front of it. Later header records
  // have two, the closing count of the record before and their own opening one.
  w.t("title one", 80).end(1);
  w.t("title two", 80).end(2);
  w.i(1995123).r(0.0).end(2);
  w.t("title three", 80).end(2);
  w.t("title four", 80).end(2);
  w.t(c.source, 20).i(n).i(c.constituents).r(c.area).end(2);
  if (packed) {
    // Packed names take 16 bytes in the layouts with fixed 8-byte reals and 10 in the others,
    // counts in the stream included.
    const std::size_t width = (l.width == 8 && !l.counts_in_stream) ? 16 : 10;
    for (const auto& name : c.names) w.t(name, width);
    w.end(3);
  } else {
    for (const auto& name : c.names) w.t(name, 16).end(0);
  }
  if (c.constituents > 0) {
    // Names, units and unit codes go into three records, each holding the values of all
    // constituents.
    for (int j = 0; j < c.constituents; ++j) w.t("TSS", 16);
    w.end(0);
    for (int j = 0; j < c.constituents; ++j) w.t("mg/l", 16);
    w.end(0);
    for (int j = 0; j < c.constituents; ++j) w.i(1);
    w.end(0);
  }
  // The tests expect flows exactly as written, so this factor must be read past but not applied.
  w.r(35.315).end(2);
  for (const auto& s : c.steps) {
    if (packed) {
      // The step length of 300 differs from the real spacing of the steps; times must come from
      // the day and time stamps.
      w.i(s.julian_day).r(s.time_of_day).r(300.0);
      for (double q : s.flows) w.r(q);
      w.end(2);
    } else {
      w.i(s.julian_day).r(s.time_of_day).r(300.0).end(0);
      for (double q : s.flows) {
        w.r(q).end(0);
        // A constituent value follows its location's flow, so a reader that loses its place would
        // return 99 as a flow.
        for (int j = 0; j < c.constituents; ++j) w.r(99.0).end(0);
      }
    }
  }
  return w.bytes();
}

class ZqTest : public CoreServicesTest {
 protected:
  std::string write(const std::string& name, const std::string& bytes) {
    std::ofstream(path(name), std::ios::binary) << bytes;
    return path(name);
  }
  struct Result {
    // No read gives -7, so finding it afterwards proves that the reader did not write the count.
    std::int32_t steps = -7, locations = -7;
    bool found = false;
    std::vector<real> times, values;
    std::vector<std::string> names;
  };
  // Runs the exported reader once and gathers its outputs. With all false, the sought name goes
  // into the first name slot, which serves as input; with all true the slots are outputs.
  Result call(const std::string& file, bool all, bool size, const std::string& sought, int max_steps,
              int max_locations) {
    Result r;
    std::string fname = file;
    // The name is blank-filled to 300 characters, so the reader has to trim it before opening the
    // file.
    fname.resize(300, ' ');
    // At least one slot of 20 characters exists even for a capacity of 0, because the sought name
    // still needs a place.
    std::string names(static_cast<std::size_t>(std::max(max_locations, 1)) * 20, '#');
    if (!all) {
      std::string s = sought;
      s.resize(20, ' ');
      names.replace(0, 20, s);
    }
    r.times.assign(static_cast<std::size_t>(max_steps), real(-1));
    // Values lie location by location, max_steps apart; with 5 steps the second location starts at
    // index 5.
    r.values.assign(static_cast<std::size_t>(max_steps * std::max(max_locations, 1)), real(-1));
    logical4 a = to_logical4(all), z = to_logical4(size), f = kFalse4;
    std::int32_t ms = max_steps, ml = max_locations;
    ZQREADSWMMINTFILE(fname.data(), &a, names.data(), r.times.data(), r.values.data(), &ms, &ml, &r.steps,
                      &r.locations, &f, &z, fname.size(), 20);
    r.found = is_true(f);
    for (std::size_t i = 0; i * 20 < names.size(); ++i) r.names.push_back(names.substr(i * 20, 20));
    return r;
  }
};

// Measured from midnight of the first day these are hours 6, 7 and 24: 21600 s, 25200 s, and one
// whole day with 0 s.
const std::vector<Step> kSteps{{95123, 21600.0, {1.5, 10.0}}, {95123, 25200.0, {2.5, 20.0}},
                               {95124, 0.0, {3.25, 30.0}}};

struct VariantCase {
  const char* label;
  Layout layout;
  const char* source;
  double area;
  int constituents;
  int variant;  // expected in this build
};

class ZqVariants : public ZqTest, public ::testing::WithParamInterface<VariantCase> {};

// In the double-precision build the build's real is 8 bytes, so layouts 2 and 4 read as 1 and 3.
constexpr int kStreamBuild = sizeof(real) == 8 ? 1 : 2;
// Recognition tries the layouts in rising order, so when both widths are 8 bytes the lower number
// wins.
constexpr int kFramedBuild = sizeof(real) == 8 ? 3 : 4;

// Together these rows take in both framings, both ways of packing and files with and without
// constituents.
const VariantCase kVariantCases[] = {
    {"StreamWideAreaPacked", {false, 8, false}, "SWMM", 12.5, 0, 1},
    {"StreamBuildSplitConstituents", {false, sizeof(real), false}, "SWMM", 0, 2, kStreamBuild},
    {"FramedWideSplit", {true, 8, false}, "SWMM", 0, 0, 3},
    {"FramedBuildMeruxConstituents", {true, sizeof(real), false}, "merux", 0, 2, kFramedBuild},
    {"StreamWithCountsMerux", {false, sizeof(real), true}, "merux", 0, 0, 5},
};

TEST_P(ZqVariants, SameSeriesInEveryModeAndLayout) {
  const VariantCase& v = GetParam();
  ZqContent c;
  c.source = v.source;
  c.area = v.area;
  c.constituents = v.constituents;
  c.steps = kSteps;
  const std::string file = write("f.int", make_zq(v.layout, c));

  int n_loc = 0, n_con = 0;
  // The counts come from the header alone; no step has been read yet.
  EXPECT_EQ(bd::zq_recognise_variant(file, n_loc, n_con), v.variant);
  EXPECT_EQ(n_loc, 2);
  EXPECT_EQ(n_con, v.constituents);

  // Asking for the size needs no room, so zero capacities are accepted.
  Result size = call(file, false, true, "", 0, 0);
  EXPECT_EQ(size.steps, 3);
  EXPECT_EQ(size.locations, -7);  // untouched

  // Quotes, outer blanks and case are ignored in the sought name.
  Result one = call(file, false, false, "  'outfall b'", 5, 1);
  ASSERT_EQ(one.steps, 3);
  EXPECT_EQ(one.locations, 2);
  EXPECT_TRUE(one.found);
  // Two slots more than the three steps are given, and they must keep their -1.
  EXPECT_EQ(one.times, (std::vector<real>{6, 7, 24, -1, -1}));
  EXPECT_EQ(one.values, (std::vector<real>{10, 20, 30, -1, -1}));

  Result all = call(file, true, false, "", 5, 3);
  ASSERT_EQ(all.steps, 3);
  EXPECT_EQ(all.times, (std::vector<real>{6, 7, 24, -1, -1}));
  // The column spacing is the capacity of 5, not the 3 steps read, so the second location starts
  // at index 5 and the unused third column stays at -1.
  EXPECT_EQ(all.values, (std::vector<real>{real(1.5), real(2.5), real(3.25), -1, -1, 10, 20, 30, -1, -1, -1, -1,
                                           -1, -1, -1}));
  EXPECT_EQ(all.names[0], "INLET_A             ");
  EXPECT_EQ(all.names[1], "Outfall B           ");
  EXPECT_EQ(all.names[2], std::string(20, '#'));
}

INSTANTIATE_TEST_SUITE_P(Layouts, ZqVariants, ::testing::ValuesIn(kVariantCases),
                         [](const auto& i) { return std::string(i.param.label); });

TEST_F(ZqTest, CapacityErrorsLeaveTheArraysAlone) {
  ZqContent c;
  c.area = 1;
  c.steps = kSteps;
  const std::string file = write("f.int", make_zq({false, 8, false}, c));
  // A capacity equal to the number of steps is enough; the limit is crossed at one less.
  EXPECT_EQ(call(file, false, false, "INLET_A", 3, 1).steps, 3);

  Result r = call(file, false, false, "INLET_A", 2, 1);
  EXPECT_EQ(r.steps, -1);
  EXPECT_FALSE(r.found);
  EXPECT_EQ(r.times, (std::vector<real>{-1, -1}));
  EXPECT_NE(out().find("ERROR 0130 - Exceeded number of allowable ZQ interface timesteps"), std::string::npos);

  // One location is never checked against max_locations; every location is.
  EXPECT_TRUE(call(file, false, false, "INLET_A", 3, 0).found);
  r = call(file, true, false, "", 3, 1);
  // The refusal comes before anything is copied, so the name slots and values below keep their
  // markers.
  EXPECT_EQ(r.steps, -1);
  EXPECT_EQ(r.names[0], std::string(20, '#'));
  EXPECT_EQ(r.values, std::vector<real>(3, real(-1)));
  EXPECT_NE(out().find("ERROR 0131 - Exceeded number of allowable ZQ interface nodes"), std::string::npos);
}

TEST_F(ZqTest, StepFarFromTheLastOneEndsTheSeries) {
  ZqContent c;
  c.area = 1;
  // 0 h, 1 h, then 4000 h (1.44e7 s) later.
  c.steps = {{95001, 0.0, {1, 1}}, {95001, 3600.0, {2, 2}}, {95167, 43200.0, {3, 3}}, {95167, 46800.0, {4, 4}}};
  // The gap is 166 days less 10 hours and plus 21, worked from the stamps as 166 * 86400 + 43200 -
  // 3600 = 14382000 s.
  const std::string file = write("f.int", make_zq({false, 8, false}, c));
  // The fourth step is just an hour after the third but is not counted: a long gap closes the
  // series for good.
  EXPECT_EQ(call(file, false, true, "", 0, 0).steps, 2);
  Result r = call(file, false, false, "inlet_a", 2, 1);
  EXPECT_EQ(r.steps, 2);
  EXPECT_EQ(r.values, (std::vector<real>{1, 2}));
}

TEST_F(ZqTest, HeaderWithoutStepsAndTheMeruxSwitchToSplitSteps) {
  ZqContent c;
  c.area = 2;
  const std::string empty = write("e.int", make_zq({false, 8, false}, c));
  Result r = call(empty, false, false, "INLET_A", 4, 1);
  EXPECT_EQ(r.steps, 0);
  // The location is looked up in the header names, so it is found even though there are no values
  // for it.
  EXPECT_TRUE(r.found);
  EXPECT_EQ(r.times, std::vector<real>(4, real(-1)));

  // After a packed step stamped beyond the day bound, a merux file carries on in split steps.
  Layout l{false, 8, false};
  Writer w(l);
  // The source is merux with area 0, so packing hangs on the day stamps alone. In a stream without
  // counts record breaks leave no bytes, which is why one end() at the bottom will do.
  w.t("a", 80).t("b", 80).i(0).r(0).t("c", 80).t("d", 80).t("merux", 20).i(1).i(0).r(0);
  w.t("N1", 16).r(1.0);
  // This step is still read packed; its stamp changes how the next one is read.
  w.i(100000001).r(0).r(60).r(5.0);
  w.i(100000001).r(60).r(60).r(6.0);
  w.end(0);
  const std::string file = write("m.int", w.bytes());
  r = call(file, false, false, "n1", 4, 1);
  EXPECT_EQ(r.steps, 2);
  EXPECT_EQ(r.values[1], real(6));
}

TEST_F(ZqTest, MissingOrUnrecognisedFileGivesNoValues) {
  // Forty bytes are fewer than the first title needs in a stream, and read as a record length they
  // run past the end of the file, so none of the five layouts fits.
  const std::string junk = write("junk.int", std::string(40, 'x'));
  for (const std::string& file : {path("absent.int"), junk}) {
    Result size = call(file, false, true, "", 0, 0);
    EXPECT_EQ(size.steps, 0);
    Result r = call(file, false, false, "A", 4, 1);
    EXPECT_EQ(r.steps, 0);
    // Both counts are set to zero here, whereas a size request sets the step count alone.
    EXPECT_EQ(r.locations, 0);
    EXPECT_FALSE(r.found);
    EXPECT_EQ(r.times, std::vector<real>(4, real(-1)));
  }
  EXPECT_NE(out().find("ERROR 0132 - Unable to open or recognise ZQ interface file: " + junk), std::string::npos);
}

TEST(ZqCalendar, JulianDaysAndLeapYears) {
  EXPECT_DOUBLE_EQ(bd::zq_elapsed_seconds(95365, 3600, 96001, 7200), 86400.0 + 3600.0);
  // Going backwards from year 99 to year 0 takes off 364 days within the year, 366 for year 0 and
  // 35794 for years 1 to 98, which makes 36524.
  EXPECT_DOUBLE_EQ(bd::zq_elapsed_seconds(99365, 0, 1, 0), -36524.0 * 86400.0);
  // A time beyond 86400 s is added as it stands and does not move the day.
  EXPECT_DOUBLE_EQ(bd::zq_elapsed_seconds(2000060, 0, 2000061, 90000), 86400.0 + 90000.0);
  // Day 365 of 1999 to day 1 of 2001 crosses one day and the whole leap year 2000.
  EXPECT_DOUBLE_EQ(bd::zq_elapsed_seconds(1999365, 0, 2001001, 0), (1.0 + 366.0) * 86400.0);
  EXPECT_EQ(bd::zq_day_number(1001), 1);
  // Year 0 has no years counted before it, so its first day gets the same number as that of year
  // 1.
  EXPECT_EQ(bd::zq_day_number(1), 1);
  EXPECT_EQ(bd::zq_day_number(5001), 1 + 4 * 365 + 1);
  EXPECT_EQ(bd::zq_day_number(2001001) - bd::zq_day_number(2000001), 366);
  EXPECT_EQ(bd::zq_day_number(1901001) - bd::zq_day_number(1900001), 365);
  // Below 100 a plain division by four decides, so 0 and 96 are leap years, while 100 falls under
  // the century rule and is not.
  for (int y : {2000, 1996, 0, 96, 4}) EXPECT_TRUE(bd::zq_is_leap_year(y)) << y;
  for (int y : {1900, 1997, 100, 95}) EXPECT_FALSE(bd::zq_is_leap_year(y)) << y;
}

TEST(ZqHeaderRules, PlausibleBoundsAndPackedNames) {
  struct Case {
    int status;
    std::int64_t loc, con, date;
    double time, area;
    int expected;
  } cases[] = {
      {0, 100000, 1000, 20000000, 2.0e10, 2.0e30, 0}, {0, 100001, 0, 0, 0, 0, -1}, {0, 0, 1001, 0, 0, 0, -1},
      {0, 0, 0, -1, 0, 0, -1},  {0, 0, 0, 0, 5.0e-11, 0, -1}, {0, 0, 0, 0, 0, -3.0, 0},
      {0, 0, 0, 0, 0, 3.0e30, -1}, {0, 0, 0, 0, 0, 5.0e-11, -1}, {-1, 1, 0, 0, 0, 0, -1}, {7, 1, 0, 0, 0, 0, 7},
  };
  // The limits themselves pass and one beyond fails. Tiny nonzero times and areas are refused, a
  // negative area of normal size is accepted, and a failed read hands back its own status.
  for (const Case& c : cases)
    EXPECT_EQ(bd::zq_header_plausible(c.status, c.loc, c.con, c.date, c.time, c.area), c.expected)
        << c.loc << " " << c.con << " " << c.time << " " << c.area;

  // Trailing blanks are ignored in the source name, but case and leading blanks count. A positive
  // area packs the file whatever the name.
  bd::ZqHeader h;
  h.source_name = "merux               ";
  EXPECT_TRUE(h.packed());
  h.source_name = "MERUX";
  EXPECT_FALSE(h.packed());
  h.source_name = " merux";
  EXPECT_FALSE(h.packed());
  h.area = 0.5;
  EXPECT_TRUE(h.packed());
}

// The database's interface-file and FEWS branches reach these readers once they are installed.
using Points = std::vector<std::pair<double, double>>;
class SeriesThroughDatabase : public BcDatabaseTest {};

TEST_F(SeriesThroughDatabase, InterfaceFileAndFewsSources) {
  // The FEWS state is shared by the process, so it is cleared before this test relies on it.
  bd::fews_state().reset();
  ZqContent c;
  c.area = 3;
  c.steps = kSteps;
  std::ofstream(model("flows.int"), std::ios::binary) << make_zq({true, 8, false}, c);
  write("series.xml",
        "<series>\n<header>\n<locationId>Q_IN</locationId>\n<parameterId>Q.fcst</parameterId>\n"
        "<timeStep unit=\"minute\" multiplier=\"30\"/>\n<startDate date=\"2021-03-01\" time=\"06:00:00\"/>\n"
        "<endDate date=\"2021-03-01\" time=\"07:00:00\"/>\n</header>\n"
        "<event date=\"2021-03-01\" time=\"06:00:00\" value=\"5\"/>\n"
        "<event date=\"2021-03-01\" time=\"07:00:00\" value=\"6\"/>\n</series>\n");
  // The ID column carries the location name for the interface file, and location and parameter
  // joined by a bar for FEWS.
  write("links.csv", "Name,Source,ID\nZ,flows.int,Outfall B\nF,FEWS|series.xml,Q_IN|Q.fcst\n");
  caller_.database_file = model("links.csv");

  caller_.bc_name = "Z";
  EXPECT_EQ(caller_.call(true), 3);
  EXPECT_EQ(caller_.call(false), 3);
  EXPECT_EQ(caller_.points(), (Points{{6, 10}, {7, 20}, {24, 30}}));
  EXPECT_FALSE(caller_.error_flag);

  caller_.bc_name = "F";
  EXPECT_EQ(caller_.call(true), 3);  // 06:00 to 07:00 by half hours
  // The size came from the header's time range, but just two events are present, so the read
  // returns fewer points than the sizing call.
  EXPECT_EQ(caller_.call(false), 2);
  EXPECT_EQ(caller_.points(), (Points{{0, 5}, {1, 6}}));
  EXPECT_FALSE(caller_.error_flag);
}

}  // namespace
}  // namespace kivran::testing
