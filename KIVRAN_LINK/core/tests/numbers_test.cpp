/*
 * Pins down the exact text that numbers and times turn into, and which texts are accepted back as
 * numbers. Conversion tables compare whole strings, including width, padding, sign placement and
 * overflow marks, because a change of one character would alter written output. Parsing tests
 * check both the returned flag and what happens to the target variable, which differs between
 * functions. The closing tests cover one-based array views and the clamping of grid indices. Apart
 * from the unit reader, which attaches and closes a numbered file, the tests share no state.
 */
#include "core/numbers.h"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <limits>
#include <sstream>

#include "core/text.h"
#include "core/units.h"
#include "kivran_testing.h"

using namespace kivran::core;
using kivran::real;

namespace {

struct TextCase {
  const char* name;
  // Held as a callable so that the conversion runs inside the test body, not while the table is
  // being built.
  std::function<std::string()> make;
  std::string expected;  // trimmed
};

class NumberTexts : public ::testing::TestWithParam<TextCase> {};

// The result is a fixed field of 20 characters, so callers have to trim it; a non-blank first
// character proves it is left-justified.
TEST_P(NumberTexts, TwentyCharactersLeftJustified) {
  const std::string got = GetParam().make();
  EXPECT_EQ(got.size(), 20u);
  EXPECT_EQ(std::string(trim_right(got)), GetParam().expected);
  EXPECT_NE(got.front(), ' ');
}

// The reals show that decimals depend on size: 0.123456789 is cut to four decimals, 0.009999 lies
// below 0.01 and keeps its digits, and 999.96 rounds up to "1000." with a bare point. Zero padding
// stops at the 20-character field, so asking for 36 digits gives 20. In real_to_text_zero_padded
// the width of 8 includes point and decimals, and the zeros go before the minus sign: "000-5.50".
// A value of 1e25 does not fit and becomes 20 asterisks.
INSTANTIATE_TEST_SUITE_P(
    Conversions, NumberTexts,
    ::testing::Values(
        TextCase{"int_5", [] { return int_to_text(5); }, "5"},
        TextCase{"int_neg", [] { return int_to_text(-12); }, "-12"},
        TextCase{"int_zero", [] { return int_to_text(0); }, "0"},
        TextCase{"int_min", [] { return int_to_text(std::numeric_limits<std::int32_t>::min()); }, "-2147483648"},
        TextCase{"int8_big", [] { return int8_to_text(9876543210123LL); }, "9876543210123"},
        TextCase{"pad_5_4", [] { return int_to_text_zero_padded(5, 4); }, "0005"},
        TextCase{"pad_wider", [] { return int_to_text_zero_padded(12345, 4); }, "12345"},
        TextCase{"pad_negative", [] { return int_to_text_zero_padded(-5, 4); }, "-5"},
        TextCase{"pad_36", [] { return int_to_text_zero_padded(5, 36); }, "00000000000000000005"},
        TextCase{"pad_0_digits", [] { return int_to_text_zero_padded(7, 0); }, "7"},
        TextCase{"pad8", [] { return int8_to_text_zero_padded(42, 6); }, "000042"},
        TextCase{"real_12_5", [] { return real_to_text(real(12.5)); }, "12.5"},
        TextCase{"real_100", [] { return real_to_text(real(100)); }, "100."},
        TextCase{"real_1500", [] { return real_to_text(real(1500)); }, "1500."},
        TextCase{"real_0", [] { return real_to_text(real(0)); }, "0."},
        TextCase{"real_small_neg", [] { return real_to_text(real(-0.005)); }, "-0.005"},
        TextCase{"real_many", [] { return real_to_text(real(0.123456789)); }, "0.1235"},
        TextCase{"real_below_001", [] { return real_to_text(real(0.009999)); }, "0.009999"},
        TextCase{"real_001", [] { return real_to_text(real(0.01)); }, "0.01"},
        TextCase{"real_rounds_up", [] { return real_to_text(real(999.96)); }, "1000."},
        TextCase{"real_too_big", [] { return real_to_text(real(1e25)); }, "********************"},
        TextCase{"precise", [] { return real_to_text_precise(1234.5); }, "1234.5"},
        TextCase{"precise_small", [] { return real_to_text_precise(0.1234567891234); }, "0.1234567891"},
        TextCase{"precise4", [] { return real4_to_text_precise(2.5f); }, "2.5"},
        TextCase{"decimals", [] { return real_to_text_decimals(real(3.5), 2); }, "3.50"},
        TextCase{"decimals_0", [] { return real_to_text_decimals_2(2.0, 0); }, "2."},
        TextCase{"decimals4", [] { return real4_to_text_decimals(-1.25f, 3); }, "-1.250"},
        TextCase{"zero_padded", [] { return real_to_text_zero_padded(real(5.5), 2, 8); }, "00005.50"},
        TextCase{"zero_padded_neg", [] { return real_to_text_zero_padded(real(-5.5), 2, 8); }, "000-5.50"}),
    [](const auto& info) { return std::string(info.param.name); });

struct TimeCase {
  double hours;
  const char* format;
  char separator;
  const char* expected;  // trimmed
};

// Twelve characters is the default width of a time text; another test asks for 40.
class TimeTexts : public ::testing::TestWithParam<TimeCase> {};

TEST_P(TimeTexts, Formats) {
  const TimeCase& c = GetParam();
  const std::string got = time_to_text(c.hours, c.format, c.separator);
  EXPECT_EQ(got.size(), 12u);
  EXPECT_EQ(std::string(trim_right(got)), c.expected) << c.hours << " " << c.format;
}

// DECIMAL gives up decimals as the hours grow: 1234.567 becomes "1234.57", 12345.67 becomes
// "12345.7" and 123456.7 becomes "123457.". In the clock forms the hours take six characters with
// the sign inside the zeros, so -0.25 keeps its minus although its hour is 0. Seconds are rounded
// before splitting: 0.999999 h is 3599.9964 s, which carries to 1:00:00. Trailing blanks in the
// format are ignored, but its letters are case-sensitive, and "hhhh:mm:ss" yields the hours alone.
INSTANTIATE_TEST_SUITE_P(
    Cases, TimeTexts,
    ::testing::Values(TimeCase{5.25, "DECIMAL", ':', "0005.25"}, TimeCase{-0.5, "DECIMAL", ':', "00-0.50"},
                      TimeCase{12345.67, "DECIMAL", ':', "12345.7"}, TimeCase{1234.567, "DECIMAL", ':', "1234.57"},
                      TimeCase{123.456, "DECIMAL", ':', "0123.46"}, TimeCase{12.346, "DECIMAL", ':', "0012.35"},
                      TimeCase{123456.7, "DECIMAL", ':', "123457."}, TimeCase{1000000.0, "DECIMAL", ':', "  1000000."},
                      TimeCase{-1.234, "DECIMAL", ':', "00-1.23"}, TimeCase{-12.345, "DECIMAL", ':', "0-12.35"},
                      TimeCase{-123.456, "DECIMAL", ':', "-123.46"}, TimeCase{-1234.5, "DECIMAL", ':', "-1234.50"},
                      TimeCase{1.5, "HHHH:MM:SS", ':', "000001:30:00"},
                      TimeCase{0.999999, "HHHH:MM:SS", ':', "000001:00:00"},
                      TimeCase{-1.5, "HHHH:MM:SS", ':', "0000-1:30:00"},
                      TimeCase{-0.25, "HHHH:MM:SS", '_', "0000-0_15_00"},
                      TimeCase{12.5, "HHHH:MM", ':', "000012:30"}, TimeCase{26.0, "HHHH", '_', "000026"},
                      TimeCase{-12.0, "HHHH", '_', "000-12"}, TimeCase{1.0 + 1.0 / 3600.0, "HHHH:MM:SS", ':', "000001:00:01"},
                      TimeCase{2.5, "HHHH:MM:SS   ", ':', "000002:30:00"}, TimeCase{2.5, "hhhh:mm:ss", ':', "000002"}));

// The step and report lines' clock text: the time moved 0.05 s away from zero, seconds
// truncated, the hours field overflowing to asterisks on its own.
TEST(TimeTexts, HoursToHhmmss) {
  // The pair 0.95 s and 0.94 s brackets the shift: 0.95 + 0.05 reaches 1 s, while 0.94 + 0.05 is
  // 0.99 and truncates to 0. One million needs seven digits in a six-character hours field, so
  // just that field turns to asterisks and the minutes survive.
  const std::pair<double, const char*> cases[] = {
      {0.0, "     0:00:00"},        {1.5, "     1:30:00"},         {25.5, "    25:30:00"},
      {25.999999, "    26:00:00"},  {1.9999999, "     2:00:00"},   {-0.5, "    -0:30:00"},
      {-1.25, "    -1:15:00"},      {-1.0, "    -1:00:00"},       {12.345, "    12:20:42"},
      {0.95 / 3600.0, "     0:00:01"}, {0.94 / 3600.0, "     0:00:00"}, {1000000.0, "******:00:00"},
      {1234567.5, "******:30:00"},  {999999.0, "999999:00:00"},  {-99999.5, "-99999:30:00"},
  };
  for (const auto& [hours, text] : cases) EXPECT_EQ(hours_to_hhmmss(real(hours)), text) << hours;
}

TEST(NumberTexts, ExactTiesRoundAwayFromZero) {
  // Rounding to even would give 2 here; the expected 3, and -3 below, fix the rule as away from
  // zero.
  EXPECT_EQ(format_fixed(2.5, 0), "3");
  EXPECT_EQ(format_fixed(-2.5, 0), "-3");
  EXPECT_EQ(format_fixed(0.125, 2), "0.13");
  EXPECT_EQ(format_fixed(999.5, 0), "1000");
  // Negative zero loses its sign in this function, whereas edit_f keeps the sign of a small
  // negative that rounds to zero.
  EXPECT_EQ(format_fixed(-0.0, 2), "0.00");
  EXPECT_EQ(format_fixed(0.1, 1), "0.1");     // not a tie
  EXPECT_EQ(format_fixed(2.675, 2), "2.67");  // just below the tie in binary
  // At this size no decimals are kept, so 1500.5 is itself a tie and goes up to 1501.
  EXPECT_EQ(std::string(trim_right(real_to_text(real(1500.5)))), "1501.");
  EXPECT_EQ(std::string(trim_right(time_to_text(12.125, "DECIMAL", ':'))), "0012.13");
  EXPECT_EQ(format_shortest(0.1), "0.1");
}

// The 14-character general form of the volume tables: fixed point from 0.1 up to 10^7 after
// rounding to 7 digits, exponents outside.
TEST(NumberTexts, GeneralFormOfFourteenCharacters) {
  // The last four characters are blank in fixed point and hold the exponent otherwise. The choice
  // is made on the rounded value: 9999999.6 becomes 10000000 at seven digits and so takes an
  // exponent, and 0.099999996 rounds to 0.1000000 and stays fixed, while 0.0999999 remains below
  // 0.1. A three-digit exponent pushes out the letter E, as in "0.2500000-119".
  const std::pair<double, std::string_view> cases[] = {
      {0.0, "  0.000000    "},        {-0.0, "  0.000000    "},        {1234567.0, "  1234567.    "},
      {-1234567.4, " -1234567.    "},  {123.4567891, "  123.4568    "},    {0.1, " 0.1000000    "},
      {-0.25, "-0.2500000    "},     {1.0, "  1.000000    "},         {9999999.4, "  9999999.    "},
      {9999999.6, " 0.1000000E+08"},  {0.099999996, " 0.1000000    "},  {0.0999999, " 0.9999990E-01"},
      {-1.5e-5, "-0.1500000E-04"},    {12345678.0, " 0.1234568E+08"},  {2.5e-120, " 0.2500000-119"},
  };
  for (const auto& [v, text] : cases) EXPECT_EQ(format_general(v), text) << v;
}

// The forms of echo lines and MIF coordinates: a number wider than its field keeps every
// digit, and a fixed field of no decimals still shows its point.
TEST(NumberTexts, FixedFieldsWrittenWhole) {
  EXPECT_EQ(edit_f_whole(3720.0, 16, 2), "         3720.00");
  // Seven characters in a field of six: the text grows instead of turning to asterisks, so columns
  // can shift but no digit is lost.
  EXPECT_EQ(edit_f_whole(-12.345, 6, 3), "-12.345");
  EXPECT_EQ(edit_f_whole(2.0, 4, 0), "  2.");
  EXPECT_EQ(edit_i_whole(12, 4), "  12");
  EXPECT_EQ(edit_i_whole(-1234, 4), "-1234");
}

// Fixed fields: right-justified, asterisks when the number does not fit.
TEST(NumberTexts, FixedFields) {
  EXPECT_EQ(edit_f(3720.0, 16, 2), "         3720.00");
  // The value rounds to zero at four decimals, yet the minus sign remains.
  EXPECT_EQ(edit_f(-0.00004, 16, 4), "         -0.0000");
  EXPECT_EQ(edit_f(9.0e29, 16, 4), "****************");
  EXPECT_EQ(edit_f(-12.345, 7, 3), "-12.345");
  // Same number as the line above with one character less room; there it fits exactly, here the
  // field is filled with asterisks.
  EXPECT_EQ(edit_f(-12.345, 6, 3), "******");
  EXPECT_EQ(edit_i(12, 12), "          12");
  EXPECT_EQ(edit_i(-1234, 4), "****");
  EXPECT_EQ(edit_e(1.5, 20, 13), " 0.1500000000000E+01");
  EXPECT_EQ(edit_e(-0.00025, 20, 13), "-0.2500000000000E-03");
  EXPECT_EQ(edit_e(0.0, 20, 13), " 0.0000000000000E+00");
  EXPECT_EQ(edit_e(9.99999999999999, 20, 13), " 0.1000000000000E+02");  // rounding carries into the exponent
  // With three exponent digits the E is dropped, which keeps the width at 20.
  EXPECT_EQ(edit_e(1.0e120, 20, 13), " 0.1000000000000+121");
  EXPECT_EQ(edit_e(1.5, 10, 13), "**********");
}

TEST(TimeTexts, WiderOutputIsBlankPadded) {
  EXPECT_EQ(time_to_text(1.5, "HHHH:MM:SS", ':', 40), pad("000001:30:00", 40));
}

TEST(TextToNumber, FreeFormFirstItem) {
  // Starting from -1 makes an untouched target visible, since the failing cases below must leave
  // it alone.
  std::int32_t i = -1;
  EXPECT_TRUE(text_to_int("  42  ", i));
  EXPECT_EQ(i, 42);
  // Reading stops at a comma, a blank or a slash, so what follows the first item does not matter.
  EXPECT_TRUE(text_to_int("7, 8", i));
  EXPECT_EQ(i, 7);
  EXPECT_TRUE(text_to_int("+3/", i));
  EXPECT_EQ(i, 3);
  // A number must fill its whole item, so "4x" and "1.5" fail. The leading comma in ",5" makes the
  // first item empty, and 99999999999 exceeds 32 bits, though the 64-bit reader below accepts it.
  for (const char* bad : {"", "    ", "4x", "abc", "1.5", ",5", "99999999999"}) {
    i = -1;
    EXPECT_FALSE(text_to_int(bad, i)) << bad;
    EXPECT_EQ(i, -1) << bad;
  }
  std::int64_t big = 0;
  EXPECT_TRUE(text_to_int8("99999999999", big));
  EXPECT_EQ(big, 99999999999LL);

  double d = 0;
  // Exponents may be written with D, or with a sign and no letter: "1.5+2" is 1.5 times 10
  // squared, 150.
  for (auto [text, value] : {std::pair{"1.5", 1.5}, {" -2.5e3 x", -2500.0}, {"1.5D2", 150.0}, {"5", 5.0},
                             {".5", 0.5}, {"3.", 3.0}, {"1.5+2", 150.0}}) {
    EXPECT_TRUE(text_to_real8(text, d)) << text;
    EXPECT_DOUBLE_EQ(d, value) << text;
  }
  // Refused are a lone point, an exponent missing its digits or mantissa, the words nan and inf,
  // and 1e400, which is beyond the range of a double.
  for (const char* bad : {"", "abc", "1.2.3", "e5", ".", "nan", "inf", "1e400", "1e"}) EXPECT_FALSE(text_to_real8(bad, d)) << bad;
  float f = 0;
  EXPECT_TRUE(text_to_real4("0.1", f));
  EXPECT_EQ(f, 0.1f);
  real r = 0;
  EXPECT_TRUE(text_to_real("2.25", r));
  // 2.25 is exact in binary, so plain equality works whether real is single or double precision.
  EXPECT_EQ(r, real(2.25));
}

TEST(TextToNumber, ListItems) {
  const std::string list = "1.5, 2, abc";
  real v = -1;
  EXPECT_TRUE(list_item_real(list, 1, v));
  EXPECT_EQ(v, real(1.5));
  EXPECT_TRUE(list_item_real(list, 2, v));
  EXPECT_EQ(v, real(2));
  // Unlike text_to_int, a failed read here sets the target to 0, both for an item that is no
  // number and for one past the end of the list.
  EXPECT_FALSE(list_item_real(list, 3, v));
  EXPECT_EQ(v, 0);
  v = -1;
  EXPECT_FALSE(list_item_real(list, 4, v));
  EXPECT_EQ(v, 0);
  // An empty item still takes up a position: item 2 of "1,,3" fails and 3 is item 3.
  EXPECT_FALSE(list_item_real("1,,3", 2, v));
  EXPECT_TRUE(list_item_real("1,,3   ", 3, v));
  EXPECT_EQ(v, real(3));
}

TEST(TextToNumber, ReadUnitText) {
  std::istringstream in("\n   \r\n  first item\r\n'two words', x\n");
  std::string t;
  // The flag is reversed compared with the text_to functions: false means an item was read, true
  // that there was none. Blank lines are skipped, and the rest of a line is dropped after its
  // first item, so "item" does not come back.
  EXPECT_FALSE(read_unit_text(in, t));
  EXPECT_EQ(t, "first");
  EXPECT_FALSE(read_unit_text(in, t));
  EXPECT_EQ(t, "two words");
  EXPECT_TRUE(read_unit_text(in, t));  // end of data
}

TEST(TextToNumber, ReadUnitTextFromAUnit) {
  const auto path = kivran::testing::scratch_dir() / "items.txt";
  kivran::testing::write_text(path, "  \r\n\"C:\\my dir\\x.csv\" 5\r\n");
  constexpr int kUnit = 950;
  // The unit table takes ownership of the file object through the unique_ptr, so the test closes
  // the unit and not the FILE handle.
  attach_unit_file(kUnit, std::make_unique<UnitFile>(std::fopen(path.c_str(), "rb"), path.string(), "I ",
                                                     FileForm::kText, false, 0));
  std::string t;
  EXPECT_FALSE(read_unit_text(kUnit, t));
  EXPECT_EQ(t, "C:\\my dir\\x.csv");
  EXPECT_TRUE(read_unit_text(kUnit, t));
  close_unit_file(kUnit);
  EXPECT_TRUE(read_unit_text(kUnit, t));  // nothing open there
}

TEST(TextToNumber, Classifiers) {
  // A minus sign counts in the first position but not after a blank, while a digit may follow
  // blanks. Empty and blank texts also pass, so a true result does not prove that a number is
  // present.
  EXPECT_FALSE(starts_with_number(" -5"));
  EXPECT_TRUE(starts_with_number("-5"));
  EXPECT_TRUE(starts_with_number(""));
  EXPECT_TRUE(starts_with_number("   "));
  EXPECT_TRUE(starts_with_number("  7a"));
  EXPECT_TRUE(starts_with_number(".5"));
  EXPECT_FALSE(starts_with_number("x1"));

  EXPECT_TRUE(str_is_digits("  0123  "));
  EXPECT_FALSE(str_is_digits("12 3"));
  EXPECT_FALSE(str_is_digits("-1"));
  EXPECT_FALSE(str_is_digits("   "));

  EXPECT_EQ(count_numbers_in_text("1 2.5 -3e2"), 3);
  // The empty item between the commas is counted, giving 3. Text after ! or # is ignored, and one
  // item that is no number turns the whole result into -1.
  EXPECT_EQ(count_numbers_in_text("1,,2"), 3);
  EXPECT_EQ(count_numbers_in_text("1, 2 ! note"), 2);
  EXPECT_EQ(count_numbers_in_text("1\t2 # 3"), 2);
  EXPECT_EQ(count_numbers_in_text("1 x"), -1);
  EXPECT_EQ(count_numbers_in_text("   "), 0);
}

TEST(OneBasedIndexing, CountsFromOne) {
  std::vector<int> v{10, 20, 30, 40, 50, 60};
  EXPECT_EQ(at1(v, 1), 10);
  // The view refers to the vector's own storage, so assigning element 6 changes v[5].
  OneBased<int> one(v);
  one(6) = 7;
  EXPECT_EQ(v[5], 7);
  // With 3 as the first extent, element (i, j) lies at offset (i - 1) + 3 * (j - 1): (3, 1) is
  // offset 2, value 30, and (1, 2) is offset 3, value 40.
  OneBased2D<int> two(std::span<int>(v), 3, 2);
  EXPECT_EQ(two(1, 1), 10);
  EXPECT_EQ(two(3, 1), 30);  // first index runs fastest
  EXPECT_EQ(two(1, 2), 40);
}

// Grid indices: truncation and flooring as the cast and std::floor give them in range; a
// point far outside every grid, or a NaN, stays representable with a few cells added.
TEST(GridIndices, TruncateOrFloorAndStayInRangeFarOut) {
  struct Case {
    double v;
    int trunc, floor;
  };
  const double far = 1e12, nan = std::numeric_limits<double>::quiet_NaN();
  // Clamping at 2 to the power 30, about half the int range, leaves room to add a few cells
  // without overflow. NaN is sent to the negative edge.
  const int edge = 1 << 30;
  for (const Case& c : {Case{0.0, 0, 0}, Case{2.999, 2, 2}, Case{-0.5, 0, -1}, Case{-3.0, -3, -3},
                        Case{-3.25, -3, -4}, Case{far, edge, edge}, Case{-far, -edge, -edge},
                        Case{nan, -edge, -edge}}) {
    EXPECT_EQ(trunc_index(c.v), c.trunc) << c.v;
    EXPECT_EQ(floor_index(c.v), c.floor) << c.v;
  }
  EXPECT_GT(trunc_index(far) + 3, 0);
}

}  // namespace
