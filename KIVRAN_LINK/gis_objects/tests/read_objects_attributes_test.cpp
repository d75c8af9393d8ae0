// The objects-with-attributes reader: attribute records by mode, gauges,
// and the messages of layers it cannot use.

#include "read_test_support.h"

namespace kivran::testing {
namespace {

// In padded indices the box covers i 4 to 5 and j 4 to 6: centres 15 and 25 lie between v 8 and
// 31, and 15, 25 and 35 between u 12 and 38.
const std::vector<std::pair<double, double>> kBox = rect(12, 8, 38, 31);  // 6 cell centres
const std::vector<std::pair<double, double>> kPoint = {{25, 35}};         // cell (4, 3), padded (6, 5)

// One record and the value the reader should leave in the cell of kPoint. value_column counts from
// 1, so column 3 of "x y",b,7.2 gives 7.2.
struct ValueCase {
  const char* name;
  const char* record;
  int value_column;
  bool invert;
  int scaling;
  real expected;
};

class PlainValue : public ReaderTest, public ::testing::WithParamInterface<ValueCase> {};

TEST_P(PlainValue, ReadFromTheRecord) {
  const ValueCase& c = GetParam();
  const int id = open_layer(write_layer("v", {"A Char(10)", "B Char(10)", "C Float"}, {{"Point", {kPoint}, c.record}}));
  auto call = make_call(id);
  call.value_column = c.value_column;
  call.invert = c.invert;
  call.mode.value_scaling = c.scaling;
  read_all(call);
  EXPECT_EQ(g_.zc[at(6, 5)], c.expected);
}

// Inversion turns 1.5 into 0 and 0.5 into 1. A value_scaling of 2 multiplies by the 10 m cell
// width, so 0.25 becomes 2.5. The names end up in the test names, so they must be unique and hold
// no blanks.
INSTANTIATE_TEST_SUITE_P(Records, PlainValue,
                         ::testing::Values(ValueCase{"First", "7.2,a,b", 1, false, 0, real(7.2)},
                                           ValueCase{"ThirdColumn", "\"x y\",b,7.2", 3, false, 0, real(7.2)},
                                           ValueCase{"InvertHigh", "1.5", 1, true, 0, 0},
                                           ValueCase{"InvertLow", "0.5", 1, true, 0, 1},
                                           ValueCase{"TimesCellWidth", "0.25", 1, false, 2, real(2.5)}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(ReaderTest, EmptyItemGivesZeroNotThePreviousObjectsValue) {
  const int id = open_layer(write_layer("e", {"Value Float", "Other Float"},
                                        {{"Point", {{{15, 15}}}, "5,1"}, {"Point", {kPoint}, ",1"}}));
  // The background of -1 tells a written zero from a cell never reached; a 5 in the second cell
  // would be the first object's value carried over.
  auto call = make_call(id, real(-1));
  read_all(call);
  EXPECT_EQ(g_.zc[at(4, 4)], real(5));
  EXPECT_EQ(g_.zc[at(6, 5)], real(0));
}

// A record with no text at all is fatal, unlike the empty first item of ",1", which reads as zero.
TEST_F(ReaderTest, UnreadableOrMissingValueEndsTheRunWithTheLine) {
  for (const char* record : {"abc", ""}) {
    // The fatal error cuts the first pass short in mid-read, so the table is emptied before the
    // next layer opens.
    gis::gis_layer_table().reset();
    const int id = open_layer(write_layer(std::string("bad") + (record[0] ? "1" : "2"), {"Value Float"},
                                          {{"Point", {kPoint}, record}}));
    auto call = make_call(id);
    const std::string text = fatal([&] { read_all(call); });
    EXPECT_NE(text.find("ERROR 2148 - Reading attribute data from data line below."), std::string::npos);
    EXPECT_NE(text.find(record[0] ? "Data Line = abc\n" : "Data Line =\n"), std::string::npos) << text;
  }
}

TEST_F(ReaderTest, TextObjectIsReportedAndSkipped) {
  const int id = open_layer(write_layer("t", {"Value Float"},
                                        {{"Text", {}, "1"}, {"Point", {kPoint}, "2"}}));
  auto call = make_call(id);
  read_all(call);
  EXPECT_NE(out().find("WARNING 2073 - Object ignored.  Only Points, Lines, Polylines & Regions used."),
            std::string::npos);
  EXPECT_NE(out().find("GIS Object = TEXT"), std::string::npos);
  EXPECT_EQ(changed(g_.zc, real(0)), (Cells{{6, 5}}));

  // With this setting the same object ends the run, and the message turns from WARNING to ERROR.
  // SetUp resets the settings, so the flag does not reach other tests.
  go::object_read_settings().ignored_object_is_error = true;
  gis::gis_layer_table().reset();
  const int id2 = open_layer(write_layer("t2", {"Value Float"}, {{"Text", {}, "1"}}));
  auto call2 = make_call(id2);
  EXPECT_NE(fatal([&] { read_all(call2); }).find("ERROR 2073 - Object ignored."), std::string::npos);
}

// Objects are picked by their first item, and lower case "cd" is accepted. The value comes from
// the fourth item, so f = 2 reaches padded (6, 5); the 9 of the skipped object would have shown at
// (4, 4).
TEST_F(ReaderTest, CodeBcTakesCdObjectsAndSkipsOthersSilently) {
  const int id = open_layer(write_layer("bc", {"Type Char(2)", "Flags Char(3)", "Name Char(100)", "f Float", "d Float",
                                               "td Float", "a Float", "b Float"},
                                        {{"Point", {{{15, 15}}}, "HT,,\"h\",9,0,0,0,0"},
                                         {"Point", {kPoint}, "cd,,\"c\",2,0,0,0,0"}}));
  auto call = make_call(id);
  call.mode.code_bc = true;
  call.mode.integer_values = true;
  read_all(call);
  EXPECT_EQ(changed(g_.cell_int, 0), (Cells{{6, 5}}));
  EXPECT_EQ(g_.cell_int[at(6, 5)], 2);
  EXPECT_EQ(out().find("2073"), std::string::npos);
}

struct ConditionCase {
  const char* text;
  float lower, upper;
};

class Condition : public ::testing::TestWithParam<ConditionCase> {};

TEST_P(Condition, Bounds) {
  float lower = 0, upper = 0;
  go::parse_condition(GetParam().text, lower, upper);
  EXPECT_EQ(lower, GetParam().lower);
  EXPECT_EQ(upper, GetParam().upper);
}

// A lone number is the upper bound and the lower one becomes -9e9. Two numbers are lower then
// upper, split by a blank or a comma, and a leading blank does no harm.
INSTANTIATE_TEST_SUITE_P(Texts, Condition,
                         ::testing::Values(ConditionCase{"10", -9e9f, 10}, ConditionCase{"2 10", 2, 10},
                                           ConditionCase{" 2, 10", 2, 10}));

TEST_F(ReaderTest, ConditionWithThreeNumbersEndsTheRun) {
  float lower = 0, upper = 0;
  EXPECT_NE(fatal([&] { go::parse_condition("1 2 3", lower, upper); })
                .find("ERROR 2344 - Could not process Condition \"1 2 3\""),
            std::string::npos);
}

// ---- gauges ------------------------------------------------------------------------------

TEST_F(ReaderTest, GaugePointTakesItsCellAndSecondValue) {
  go::object_read_settings().gauge_data_records = 1;
  std::vector<go::GaugeRecord> gauges(1);
  const int id = open_layer(write_layer("g", {"Z Float", "Level Float"}, {{"Point", {kPoint}, "3,12.5"}}));
  // In this mode elevations are held with the sign turned: the background of -5 is elevation 5,
  // and the record's 3 is stored as -3.
  auto call = make_call(id, real(-5));
  call.mode.zpt = true;
  call.mode.gauge = true;
  // With two attributes the gauge takes its level from the second column, 12.5; the region test
  // below passes 0 and gets its value from the grid.
  call.attribute_count = 2;
  call.gauge_records = &gauges;
  read_all(call);
  EXPECT_EQ(g_.zc[at(6, 5)], real(-3));
  EXPECT_EQ(gauges[0].domain, 1);
  EXPECT_EQ(gauges[0].i, 6);
  EXPECT_EQ(gauges[0].j, 5);
  EXPECT_EQ(gauges[0].status, -1);
  EXPECT_EQ(gauges[0].value, real(12.5));
}

TEST_F(ReaderTest, GaugeRegionChoosesTheLowestCellWithoutWritingZ) {
  go::object_read_settings().gauge_data_records = 1;
  std::vector<go::GaugeRecord> gauges(1);
  const int id = open_layer(write_layer("gr", {"Name Char(10)"}, {{"Region", {kBox}, "\"g\""}}));
  auto call = make_call(id, real(-9));
  // Must follow make_call, which refills zc with the background.
  g_.zc[at(5, 5)] = -2;  // elevation 2: the lowest of the six
  call.mode.zpt = true;
  call.mode.gauge = true;
  call.mode.gauge_without_zpt = true;
  call.attribute_count = 0;
  call.gauge_records = &gauges;
  read_all(call);
  // The one difference from the background is the -2 set above, so the reader itself wrote no
  // elevation. The gauge value is that cell's elevation with the sign turned back, 2.
  EXPECT_EQ(changed(g_.zc, real(-9)), (Cells{{5, 5}}));
  EXPECT_EQ(gauges[0].i, 5);
  EXPECT_EQ(gauges[0].j, 5);
  EXPECT_EQ(gauges[0].value, real(2));
  EXPECT_TRUE(gauges[0].value_from_grid);
}

// Both points are usable; the second ends the run because there is room for one record only.
TEST_F(ReaderTest, MoreGaugeObjectsThanRecordsEndTheRun) {
  go::object_read_settings().gauge_data_records = 1;
  std::vector<go::GaugeRecord> gauges(1);
  const int id = open_layer(
      write_layer("gm", {"Z Float"}, {{"Point", {kPoint}, "3"}, {"Point", {{{15, 15}}}, "4"}}));
  auto call = make_call(id);
  call.mode.zpt = true;
  call.mode.gauge = true;
  call.attribute_count = 1;
  call.gauge_records = &gauges;
  const std::string text = fatal([&] { read_all(call); });
  EXPECT_NE(text.find("ERROR 2343 - Number of Write Gauge Data objects exceeds number of attribute data records."),
            std::string::npos);
  EXPECT_NE(text.find("Total Number of Data Records = 1"), std::string::npos);
}

}  // namespace
}  // namespace kivran::testing
