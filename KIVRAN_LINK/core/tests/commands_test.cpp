#include "core/commands.h"

#include <gtest/gtest.h>

#include "core/text.h"
#include "line_reader_fixture.h"

namespace kivran::core::testing {
namespace {

using CommandsTest = EngineStateTest;

TEST(GisCommandTest, RecognisesReadAndWriteCommands) {
  EXPECT_TRUE(is_read_gis_command("Read GIS Z Shape == a.shp", "Z Shape"));
  EXPECT_TRUE(is_read_gis_command("read mi z shape == a.mif", "Z Shape  "));
  EXPECT_FALSE(is_read_gis_command("Read GISZ Shape == a", "Z Shape"));
  EXPECT_TRUE(is_read_gis("Read MID Z Pts == a.mid"));
  EXPECT_FALSE(is_read_gis("Read Grid Zpts == a.asc"));
  EXPECT_TRUE(is_read_mid_command("Read RowCol Mat == a.mid", "mat"));
  EXPECT_FALSE(is_read_mid_command("Read MI Mat == a.mif", "Mat"));
  EXPECT_TRUE(is_read_mid("READ ROWCOL"));
  EXPECT_TRUE(is_write_gis_command("Write GIS Zpts == x", "ZPTS"));
  EXPECT_FALSE(is_write_gis_command("Read GIS Zpts == x", "Zpts"));
}

struct SplitMatchCase {
  const char* line;
  const char* word;
  const char* delimiter;
  int column;
  bool result;
  const char* command;
  const char* value;
};

class SplitAndMatchTest : public ::testing::TestWithParam<SplitMatchCase> {};

TEST_P(SplitAndMatchTest, SplitsAndTestsTheCommand) {
  const SplitMatchCase& c = GetParam();
  std::string value;
  std::string command;
  EXPECT_EQ(split_and_match(c.line, c.word, c.delimiter, c.column, value, command), c.result);
  EXPECT_EQ(command, c.command);
  EXPECT_EQ(value, c.value);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, SplitAndMatchTest,
    ::testing::Values(
        SplitMatchCase{"", "*", "==", 0, true, "", ""},
        SplitMatchCase{"Read File == a.trd", "*", "==", 0, true, "Read File ", " a.trd"},
        SplitMatchCase{"Read File == a.trd", "read file", "==", 0, true, "Read File ", " a.trd"},
        SplitMatchCase{"Read File == a.trd", "Timestep", "==", 0, false, "Read File ", " a.trd"},
        SplitMatchCase{"== a", "*", "==", 0, false, "", " a"},
        SplitMatchCase{"Geometry = model.dat", "geometry", "=", 0, true, "Geometry ", " model.dat"},
        SplitMatchCase{"no delimiter", "*", "==", 0, true, "no delimiter", ""},
        SplitMatchCase{"abcdef", "abc", "==", 3, true, "abc", "def"},
        SplitMatchCase{"abcdef", "*", " ", 2, true, "ab", "cdef"},
        SplitMatchCase{"abcdef", "*", " ", 0, true, "", "abcdef"}));

struct FieldCase {
  const char* record;
  const char* name;
  int column;
  const char* text;
  const char* text_2;
};

class FieldValueTest : public ::testing::TestWithParam<FieldCase> {};

TEST_P(FieldValueTest, ReadsFieldsByPositionOrName) {
  const FieldCase& c = GetParam();
  const std::string lower = str_lower(c.record);
  EXPECT_EQ(field_value_text(c.record, lower, c.name, c.column), c.text);
  EXPECT_EQ(field_value_text_2(c.record, lower, c.name, c.column), c.text_2);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, FieldValueTest,
    ::testing::Values(FieldCase{"a,\"b,c\",d", "", 3, "d", "d"},
                      FieldCase{"a,\"b,c\",d", "", 2, "b,c", "b,c,d"},
                      FieldCase{"a,\"b,c\",d", "", 5, "", ""}, FieldCase{"a,,c", "", 2, "", ""},
                      FieldCase{" x ,  'it''s' ", "", 2, "its", "its"},
                      FieldCase{"Name = x, ValueMult = 2.5, ValueAdd = 1", "valuemult", 0, "2.5",
                                "2.5, ValueAdd = 1"},
                      FieldCase{"Name = 'a, b', Scale = 1", "name", 0, "a, b", "a, b, Scale = 1"},
                      FieldCase{"Name = x", "missing", 0, "", ""}, FieldCase{"Name = x", "  ", 0, "", ""}));

TEST_F(CommandsTest, NumberFieldsUseTheDefaultOnlyWhenAbsent) {
  const std::string rec = "Name = x, ValueMult = 2.5, Count = 7, Empty = ";
  const std::string lower = str_lower(rec);
  EXPECT_DOUBLE_EQ(field_value_real(rec, lower, "ValueMult", 0, -1.0), 2.5);
  EXPECT_DOUBLE_EQ(field_value_real(rec, lower, "Empty", 0, -1.0), -1.0);
  EXPECT_DOUBLE_EQ(field_value_real(rec, lower, "Absent", 0, -1.0), -1.0);
  EXPECT_EQ(field_value_int(rec, lower, "count", 0, 0), 7);
  EXPECT_EQ(field_value_int("1,2,-3", "1,2,-3", "", 3, 0), -3);
  EXPECT_DOUBLE_EQ(field_value_real("1,2.5e1", "1,2.5e1", "", 2, 0), 25.0);
}

struct FieldErrorCase {
  const char* record;
  const char* name;
  int column;
  bool integer;
  const char* message;
};

class FieldErrorTest : public EngineStateTest, public ::testing::WithParamInterface<FieldErrorCase> {};

TEST_P(FieldErrorTest, EndsTheRun) {
  const FieldErrorCase& c = GetParam();
  const std::string lower = str_lower(c.record);
  EXPECT_EQ(exit_status_of([&] {
              if (c.integer)
                field_value_int(c.record, lower, c.name, c.column, 0);
              else
                field_value_real(c.record, lower, c.name, c.column, 0.0);
            }),
            1);
  EXPECT_NE(console().find(std::string("\n") + c.message + "\n"), std::string::npos) << console();
}

INSTANTIATE_TEST_SUITE_P(
    Cases, FieldErrorTest,
    ::testing::Values(FieldErrorCase{"ValueMult 2.5", "ValueMult", 0, false,
                                     "ERROR 0203 - No \"=\" sign found after keyword \"ValueMult\"."},
                      FieldErrorCase{"a,abc", "Scale", 2, false,
                                     "ERROR 0010 - Could not convert \"abc\" in column  2 in line below to a "
                                     "real value for the Scale field.\nLine = a,abc"},
                      FieldErrorCase{
                          "N = 1.5", "N", 0, true,
                          "ERROR 0010 - Could not convert \"1.5\" in column  0 in line below to an "
                          "integer value for the N field.\nLine = N = 1.5"}));

TEST_F(CommandsTest, BuildNumber) {
  const struct {
    const char* text;
    int number;
    const char* console;
  } cases[] = {
      {"Build: 2020-10-AC-iDP", 20201003, ""},
      {"Build: 2020-10-AB-iSP", 20201002, ""},
      {"Build: 2020-10-B-iDP", 20201000, ""},
      {"Build: x", -99, "Should not be here: unable to convert KIVRAN build to integer, build: Build: x\n"},
      {"Build: 20x0-10-AA", -99,
       "Should not be here: unable to convert KIVRAN build year to integer, build: Build: "
       "20x0-10-AA\n"},
      {"Build: 2020-1x-AA", -99,
       "Should not be here: unable to convert KIVRAN build month to integer, build: Build: "
       "2020-1x-AA\n"},
  };
  for (const auto& c : cases) {
    out_.str("");
    std::int32_t number = 0;
    parse_build_number(c.text, number);
    EXPECT_EQ(number, c.number) << c.text;
    EXPECT_EQ(console(), c.console);
  }
}

}  // namespace
}  // namespace kivran::core::testing
