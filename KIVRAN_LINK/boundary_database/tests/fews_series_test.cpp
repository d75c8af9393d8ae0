// FEWS series, run period and grid description, read from small fixture files, and the
// boundary database reaching the series and interface-file readers through its hooks.

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <limits>
#include <sstream>
#include <string>
#include <vector>

#include "boundary_database/fews_series.h"
#include "core/terminator.h"
#include "core_services_test.h"
#include "kivran/real.h"

namespace kivran::testing {
namespace {

namespace bd = kivran::boundary_database;
namespace fs = std::filesystem;

std::string fixture(const std::string& name) {
  return (fs::path(KIVRAN_TEST_DATA) / "series33_fews" / name).string();
}

class FewsTest : public CoreServicesTest {
 protected:
  void SetUp() override {
    CoreServicesTest::SetUp();
    core::exit_state().prompt_at_exit = false;
    bd::fews_state().reset();
  }
  // Runs a path that must end the run; returns what it wrote to the console.
  std::string ends(const std::function<void()>& fn) {
    core::ScopedTerminator guard(&core::throwing_terminator);
    const std::size_t before = out_.str().size();
    bool ended = false;
    try {
      fn();
    } catch (const core::ProcessExit&) {
      ended = true;
    }
    EXPECT_TRUE(ended) << "the run did not end";
    return out_.str().substr(before);
  }
  std::string write(const std::string& name, const std::string& text) {
    std::ofstream(path(name)) << text;
    return path(name);
  }
  static std::string slurp(const std::string& p) {
    std::ifstream in(p, std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
  }
};

TEST_F(FewsTest, XmlSeriesWithOneCharacterMissingValueAndQuarterHourSteps) {
  bd::FewsTimeSeries s;
  bd::read_fews_xml_series(fixture("series.xml"), "q_in", "'Q.FCST'", s, true);
  EXPECT_EQ(s.count, 5);  // 06:00 to 07:00 by 900 s
  EXPECT_EQ(s.time_step, 900);
  EXPECT_EQ(s.missing_value, real(0));
  EXPECT_EQ(s.type, "instantaneous");
  EXPECT_EQ(s.timeStep, "unit=\"minute\" multiplier=\"15\"");
  EXPECT_TRUE(s.times.empty());

  bd::FewsTimeSeries r;
  bd::read_fews_xml_series(fixture("series.xml"), "Q_IN", "Q.fcst", r, false);
  // The zero event is the missing value and is skipped; an event before the start is negative.
  EXPECT_EQ(r.count, 5);
  EXPECT_EQ(r.times, (std::vector<real>{0, real(0.5), real(0.75), 1, real(-0.25)}));
  EXPECT_EQ(r.values, (std::vector<real>{5, real(7.5), real(8.25), 9, 4}));
  EXPECT_NE(out().find("Check 0185 - Skipping null value on line: <event date=\"2021-03-01\" time=\"06:15:00\""),
            std::string::npos);

  bd::FewsTimeSeries h;
  bd::read_fews_xml_series(fixture("series.xml"), "H1234", "H.obs", h, false);
  EXPECT_EQ(h.times, (std::vector<real>{0, 2}));
  EXPECT_EQ(h.values, (std::vector<real>{1, real(1.5)}));
}

// A period of far more steps than the series has events: the sizing call gives the period's
// steps (held to the count's range), the reading call keeps the events it reads.
TEST_F(FewsTest, XmlPeriodLongerThanItsEvents) {
  const auto file = [&](const char* unit, const char* end) {
    return write("long.xml", std::string("<series>\n<header>\n<locationId>L</locationId>\n<parameterId>P</parameterId>\n"
                                         "<timeStep unit=\"") + unit + "\" multiplier=\"1\"/>\n"
                                         "<startDate date=\"2021-01-01\" time=\"00:00:00\"/>\n"
                                         "<endDate date=\"" + end + "\" time=\"00:00:00\"/>\n</header>\n"
                                         "<event date=\"2021-01-01\" time=\"02:00:00\" value=\"3.5\"/>\n</series>\n");
  };
  bd::FewsTimeSeries s;
  bd::read_fews_xml_series(file("hour", "2021-01-03"), "L", "P", s, true);
  EXPECT_EQ(s.count, 49);
  bd::read_fews_xml_series(file("second", "2221-01-01"), "L", "P", s, true);
  EXPECT_EQ(s.count, std::numeric_limits<std::int32_t>::max());
  bd::FewsTimeSeries r;
  bd::read_fews_xml_series(file("hour", "8963-03-09"), "L", "P", r, false);
  EXPECT_EQ(r.count, 1);
  EXPECT_EQ(r.times, (std::vector<real>{2}));
  EXPECT_EQ(r.values, (std::vector<real>{real(3.5)}));
}

TEST_F(FewsTest, XmlFailuresEndTheRun) {
  const std::string head =
      "<series>\n<header>\n<locationId>L</locationId>\n<parameterId>P</parameterId>\n"
      "<timeStep unit=\"hour\" multiplier=\"1\"/>\n";
  struct Case {
    const char* label;
    std::string text;
    const char* message;
  } cases[] = {
      {"absent", "<series>\n<header>\n<locationId>Other</locationId>\n</header>\n</series>\n", "ERROR 0187 - Unable to find specified time-series in FEWS.xml file."},
      {"end before start",
       head + "<startDate date=\"2021-01-02\" time=\"00:00:00\"/>\n<endDate date=\"2021-01-01\" time=\"00:00:00\"/>\n"
              "</header>\n<event date=\"2021-01-01\" time=\"00:00:00\" value=\"1\"/>\n</series>\n",
       "ERROR 0186 - More events than expected for FEWS timeseries."},
      {"no value",
       head + "<startDate date=\"2021-01-01\" time=\"00:00:00\"/>\n<endDate date=\"2021-01-01\" time=\"00:00:00\"/>\n"
              "</header>\n<event date=\"2021-01-01\" time=\"00:00:00\" flag=\"1\"/>\n</series>\n",
       "ERROR 0192 - Unable to find value on line: date=\"2021-01-01\" time=\"00:00:00\" flag=\"1\""},
      {"no date", head + "<startDate time=\"00:00:00\"/>\n<endDate date=\"2021-01-01\" time=\"00:00:00\"/>\n</header>\n",
       "ERROR 0189 - Unable to extract year from time=\"00:00:00\""},
      {"capital tag",
       "<series>\n<header>\n<LocationId>L</LocationId>\n</header>\n",
       "ERROR 0188 - Unable to find start tag locationId"},
      {"header never ends", "<series>\n<header>\n<locationId>L</locationId>\n", "ERROR - Reading FEWS .xml file"},
  };
  for (const Case& c : cases) {
    const std::string file = write("bad.xml", c.text);
    const std::string said = ends([&] {
      bd::FewsTimeSeries s;
      bd::read_fews_xml_series(file, "L", "P", s, false);
    });
    EXPECT_NE(said.find(c.message), std::string::npos) << c.label << ":\n" << said;
  }
}

TEST_F(FewsTest, TimeStepsAndElementContents) {
  EXPECT_EQ(bd::fews_time_step_seconds("unit=\"minute\" multiplier=\"15\""), 900);
  EXPECT_EQ(bd::fews_time_step_seconds("unit=\"second\" multiplier=\"30\""), 30);
  EXPECT_EQ(bd::fews_time_step_seconds("unit=\"hour\" multiplier=\"2\""), 7200);
  struct Case {
    const char* text;
    const char* message;
  } bad[] = {
      {"multiplier=\"15\" unit=\"minute\"", "ERROR 0191 - Unexpected timestep unit in line: multiplier=\"15\""},
      {"unit=\"day\" multiplier=\"1\"", "ERROR 0191 - Unexpected timestep unit in line: unit=\"day\""},
      {"unit=\"minute\" multiplier=\"0\"", "ERROR 0197 - Time step must be positive in FEWS input:"},
      {"unit=\"minute\" multiplier=\"x\"", "ERROR 0190 - Unable to extract mulitplier from FEW input:"},
  };
  for (const Case& c : bad) {
    const std::string said = ends([&] { bd::fews_time_step_seconds(c.text); });
    EXPECT_NE(said.find(c.message), std::string::npos) << said;
  }

  EXPECT_EQ(bd::fews_tag_value("  <missVal>0</missVal>", "missVal"), "0");
  EXPECT_EQ(bd::fews_tag_value("<locationId></locationId>", "locationId"), "");
  EXPECT_EQ(bd::fews_tag_value("<timeStep unit=\"hour\" multiplier=\"1\"/>", "timeStep"),
            "unit=\"hour\" multiplier=\"1\"");
  const std::string said = ends([] { bd::fews_tag_value("<type>instantaneous", "type"); });
  EXPECT_NE(said.find("ERROR 0188 - Unable to find end tag type\n    Line <type>instantaneous"), std::string::npos);
}

TEST_F(FewsTest, CsvSeriesByThreeIdentifiersAndTheirTimeOrigin) {
  bd::FewsTimeSeries s;
  bd::read_fews_csv_series(fixture("series.csv"), "GB", "h.obs", "MEMBER1", s, true);
  EXPECT_EQ(s.count, 3);  // blank lines are not rows
  EXPECT_EQ(bd::fews_state().csv_capacity, 3);
  EXPECT_NE(out().find("Found Data in Column 4\n"), std::string::npos);

  // Before any FEWS input file has set the origin, times count from 1970.
  bd::FewsTimeSeries before;
  bd::read_fews_csv_series(fixture("series.csv"), "GA", "Q.fcst", "member2", before, false);
  EXPECT_EQ(before.times, (std::vector<real>{447072, 447078, 447132}));
  EXPECT_EQ(before.values, (std::vector<real>{10, 20, 30}));

  std::string start;
  real duration = 0;
  bd::fews_csv_duration(fixture("series.csv"), 0, start, duration);
  EXPECT_EQ(start, "2021-01-01 00:00:00");
  EXPECT_EQ(duration, real(60));
  EXPECT_NE(out().find("FEWS Start Date: 2021-01-01 00:00:00\nFEWS End Date: 2021-01-03 12:00:00\nFEWS Duration: 60"),
            std::string::npos);

  bd::FewsTimeSeries after;
  bd::read_fews_csv_series(fixture("series.csv"), "GB", "H.obs", "member1", after, false);
  EXPECT_EQ(after.times, (std::vector<real>{0, 6, 60}));
  EXPECT_EQ(after.values, (std::vector<real>{100, 200, 300}));
}

TEST_F(FewsTest, CsvFailuresEndTheRun) {
  const std::string grown = write("grown.csv", "T,A\n,P\n,M\n2021-01-01 00:00:00,1\n2021-01-01 01:00:00,2\n");
  bd::fews_state().csv_capacity = 1;  // sized when the file held one row
  std::string said = ends([&] {
    bd::FewsTimeSeries s;
    bd::read_fews_csv_series(grown, "A", "P", "M", s, false);
  });
  EXPECT_NE(said.find("ERROR 0198 - More rows than sized in FEWS .csv file: " + grown), std::string::npos);

  const std::string letters = write("letters.csv", "T,A\n,P\n,M\n2021-01-01 00:00:00,abc\n");
  said = ends([&] {
    bd::FewsTimeSeries s;
    bd::read_fews_csv_series(letters, "A", "P", "M", s, false);
  });
  EXPECT_NE(said.find("ERROR 0195 - Unable to read value."), std::string::npos);
  said = ends([&] {
    bd::FewsTimeSeries s;
    bd::read_fews_csv_series(letters, "A", "P", "other", s, true);
  });
  EXPECT_NE(said.find("ERROR 0194 - Unable to find specified time-series"), std::string::npos);
  said = ends([&] {
    bd::FewsTimeSeries s;
    bd::read_fews_csv_series(write("short.csv", "T,A\n,P\n"), "A", "P", "M", s, true);
  });
  EXPECT_NE(said.find("ERROR - Reading FEWS .csv file"), std::string::npos);
}

TEST_F(FewsTest, XmlRunPeriodFromTheFirstHeaderWithItsTimeZone) {
  std::string start;
  real duration = 0;
  bd::fews_xml_duration(fixture("series.xml"), 0, start, duration);
  EXPECT_EQ(start, "2021-03-01 00:00:00 +0530");
  EXPECT_EQ(duration, real(3));

  const std::string body =
      "<series>\n<header>\n<startDate date=\"2021-01-01\" time=\"00:00:00\"/>\n"
      "<endDate date=\"2021-01-01\" time=\"12:00:00\"/>\n</header>\n";
  struct Case {
    std::string zone;
    const char* suffix;
  } cases[] = {{"<timeZone>10</timeZone>\n", " +1000"}, {"<timeZone>-3.5</timeZone>\n", " -0330"},
               {"<timeZone>0.0</timeZone>\n", " +0000"}, {"", ""}};
  for (const Case& c : cases) {
    bd::fews_xml_duration(write("z.xml", c.zone + body), 0, start, duration);
    EXPECT_EQ(start, std::string("2021-01-01 00:00:00") + c.suffix);
    EXPECT_EQ(duration, real(12));
  }
  // A zone after the first series is not seen.
  bd::fews_xml_duration(write("late.xml", body + "<timeZone>2</timeZone>\n"), 0, start, duration);
  EXPECT_EQ(start, "2021-01-01 00:00:00");

  std::string said = ends([&] { bd::fews_xml_duration(write("none.xml", "<TimeSeries/>\n"), 0, start, duration); });
  EXPECT_NE(said.find("ERROR 0193 - No time-series found in FEWS .xml file:"), std::string::npos);
  said = ends([&] { bd::fews_xml_duration(write("zone.xml", "<timeZone>abc</timeZone>\n" + body), 0, start, duration); });
  EXPECT_NE(said.find("ERROR 0196 - Unable to read value for timezone. Line: <timeZone>abc</timeZone>"),
            std::string::npos);
}

TEST_F(FewsTest, GridDescriptionMatchesItsGoldenFileAndStopsAfterARefusal) {
  bd::fews_state().geodatum = "Local <MGA>";
  bd::fews_state().geodatum_given = true;
  const std::string file = path("grids.xml");
  bd::write_grids_xml(file, "Grid & \"A\"", 100, 1, 50, 1, 10.0, 1000.0, 2000.0);
  EXPECT_EQ(slurp(file), slurp(fixture("grids_expected.xml")));

  // A path that cannot be written (a folder here) is refused once and for the rest of the run.
  fs::create_directory(path("taken"));
  bd::write_grids_xml(path("taken"), "G", 1, 1, 1, 1, 1.0, 0, 0);
  fs::remove(file);
  bd::write_grids_xml(file, "G", 1, 1, 1, 1, 1.0, 0, 0);
  EXPECT_FALSE(fs::exists(file));
  EXPECT_FALSE(bd::fews_state().grids_enabled);
}

}  // namespace
}  // namespace kivran::testing
