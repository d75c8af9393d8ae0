/*
 * Pins down the text helpers case by case: comparison, searching, editing, splitting into fields
 * and quoting. The functions look alike but differ in which blanks, quotes and letter cases they
 * ignore, and whether positions count from 0 or 1, so the expected values are chosen at those
 * differences. Most work on their arguments alone; text_after_keyword and str_unquote also change
 * a string passed to them.
 */
#include "core/text.h"

#include <gtest/gtest.h>

using namespace kivran::core;

namespace {

// A pair of texts with the result expected from each comparison. Both ignore quotes and outer
// blanks, but the second respects letter case in spite of its name: "Yes" and "'YES'" match only
// in the first.
struct EqualCase {
  const char* a;
  const char* b;
  bool nocase;   // str_equal_nocase
  bool exact;    // str_equal_nocase_2
};

class TextEquality : public ::testing::TestWithParam<EqualCase> {};

TEST_P(TextEquality, NormalisedComparison) {
  const EqualCase& c = GetParam();
  EXPECT_EQ(str_equal_nocase(c.a, c.b), c.nocase) << c.a << " | " << c.b;
  EXPECT_EQ(str_equal_nocase_2(c.a, c.b), c.exact) << c.a << " | " << c.b;
}

// Tabs are dropped even inside a word, so "Y\tES" equals "yes" in the first comparison, while
// inner blanks count and keep "Y e s" apart from "YES".
INSTANTIATE_TEST_SUITE_P(
    Cases, TextEquality,
    ::testing::Values(EqualCase{"Yes", "'YES'", true, false}, EqualCase{"Y e s", "YES", false, false},
                      EqualCase{"Y\tES", "yes", true, false}, EqualCase{"'Read GIS'", " read gis", true, false},
                      EqualCase{"\"READ GIS\"", "READ GIS   ", true, true}, EqualCase{"", "  ''  ", true, true},
                      EqualCase{"abc", "abd", false, false}, EqualCase{"Abc", " 'Abc'\t", true, true}));

TEST(TextMatching, Contains) {
  EXPECT_TRUE(str_contains_nocase("Read GIS Z Shape", "gis z"));
  // A blank word is found in every text, so callers cannot use a match as proof that the word had
  // content.
  EXPECT_TRUE(str_contains_nocase("anything", "   "));
  EXPECT_TRUE(str_contains_nocase("", ""));
  EXPECT_FALSE(str_contains_nocase("Read GIS", " read"));  // leading blanks of the word count
  EXPECT_TRUE(str_contains_nocase("x Read GIS", " read"));
  EXPECT_FALSE(str_contains_nocase("Read", "Reading"));
}

TEST(TextMatching, BlankListsAndKeywords) {
  EXPECT_TRUE(str_is_blank(" \t "));
  EXPECT_FALSE(str_is_blank(" \tx"));

  // List positions count from 1, and the last argument is returned when nothing matches.
  EXPECT_EQ(list_position_nocase("Metric, US Customary", "us customary", 0), 2);
  EXPECT_EQ(list_position_nocase("a,b", "c", -7), -7);
  // Empty items keep their place, so "b" is third, and an empty word finds the empty item at 2.
  EXPECT_EQ(list_position_nocase("a,,b", "b", 0), 3);
  EXPECT_EQ(list_position_nocase("a,,b", "", 0), 2);
  EXPECT_EQ(list_position_nocase("\t'A', b", "a", 0), 1);

  std::string after = "junk";
  EXPECT_TRUE(text_after_keyword("ncols 120", "NCOLS", after));
  EXPECT_EQ(after, " 120");
  EXPECT_FALSE(text_after_keyword("nrows 5", "NCOLS", after));
  // Without a match the output is emptied, so the rest of an earlier match cannot linger.
  EXPECT_EQ(after, "");

  // Counts the pieces and not the separators: two bars give 3, no bar gives 1, and a blank text
  // gives 0.
  EXPECT_EQ(count_substring("a|b|c", "|"), 3);
  EXPECT_EQ(count_substring("abc", "|"), 1);
  EXPECT_EQ(count_substring("  \t ", "|"), 0);

  // Positions count from 1, with 0 for none. A doubled quote does not end a quoted part, so in the
  // third text the comma at 7 is skipped and the one at 14 found; an unclosed quote hides every
  // comma after it.
  EXPECT_EQ(comma_position_unquoted("a,b"), 2u);
  EXPECT_EQ(comma_position_unquoted("\"a,b\",c"), 6u);
  EXPECT_EQ(comma_position_unquoted("'it''s, here',x"), 14u);
  EXPECT_EQ(comma_position_unquoted("abc"), 0u);
  EXPECT_EQ(comma_position_unquoted("\"a,b"), 0u);
}

TEST(TextEditing, CaseAndRemoval) {
  // Only ASCII letters change case; the bytes of the accented letter pass through.
  EXPECT_EQ(str_upper("ab-Zé"), "AB-Zé");
  EXPECT_EQ(str_lower("AB-z"), "ab-z");
  EXPECT_EQ(str_adjustl_trim("   x y  "), "x y");
  EXPECT_EQ(str_trim256(std::string(300, 'a')).size(), 256u);
  EXPECT_EQ(str_remove_quotes("'a' \"b\""), "a b");
  EXPECT_EQ(str_remove_blanks(" a b c "), "abc");
  EXPECT_EQ(str_remove_tabs("a\tb\t"), "ab");
  EXPECT_EQ(str_blanks_to_underscores("my model"), "my_model");
  // The leading blank becomes an underscore while trailing blanks are dropped; a text with nothing
  // else becomes "Blank".
  EXPECT_EQ(str_blanks_to_underscores(" a b  "), "_a_b");
  EXPECT_EQ(str_blanks_to_underscores("   "), "Blank");
  EXPECT_EQ(str_to_identifier("2d-zone #1"), "2dzone1");
  // When no usable character is left, "X" is returned, so an identifier is never empty.
  EXPECT_EQ(str_to_identifier("---"), "X");
  EXPECT_EQ(str_alnum_filter("a-b c", '_'), "a_b_c");
  EXPECT_EQ(str_alnum_filter("a-b c", '\0'), "abc");
  EXPECT_EQ(str_alnum_filter("--", '\0'), "X");
}

TEST(TextEditing, DoubleQuotes) {
  EXPECT_EQ(str_double_quotes("say \"hi\"  "), "say \"\"hi\"\"");
  // The cut at 1000 characters never leaves half a doubled quote.
  const std::string long_text = std::string(999, 'a') + "\"b";
  // Doubling gives 999 + 2 + 1 = 1002 characters. A plain cut at 1000 would keep one quote of the
  // pair, so the pair is dropped whole and 999 remain.
  const std::string doubled = str_double_quotes(long_text);
  EXPECT_EQ(doubled, std::string(999, 'a'));
  EXPECT_EQ(str_double_quotes(std::string(1200, 'x')).size(), 1000u);
}

TEST(TextEditing, Replace) {
  // A blank replacement acts as an empty one: only the two blanks that stood round the word
  // remain.
  EXPECT_EQ(str_replace_first_nocase("Wall FLC 0.5", "flc", " "), "Wall  0.5");
  EXPECT_EQ(str_replace_first_nocase("a-a-a", "A", "b"), "b-a-a");
  EXPECT_EQ(str_replace_first_nocase("abc", "x", "y"), "abc");
  EXPECT_EQ(str_replace_all_nocase("a-A-a", "a", "bb"), "bb-bb-bb");
  // An empty word leaves the text unchanged instead of matching everywhere.
  EXPECT_EQ(str_replace_all_nocase("abc", "", "z"), "abc");
  // A replacement that holds the word is put in once per occurrence, never again.
  EXPECT_EQ(str_replace_all_nocase("dir\\run\\x", "run", "RUN_run"), "dir\\RUN_run\\x");
  EXPECT_EQ(str_replace_all_nocase("Gis gis", "gis", "xGISx"), "xGISx xGISx");
}

TEST(TextEditing, Fields) {
  const char* text = "a| b |c";
  // Fields count from 1 and lose their outer blanks. Number 0, a number past the end and an empty
  // field all give an empty text, so the result cannot tell them apart.
  EXPECT_EQ(get_field(text, '|', 1), "a");
  EXPECT_EQ(get_field(text, '|', 2), "b");
  EXPECT_EQ(get_field(text, '|', 3), "c");
  EXPECT_EQ(get_field(text, '|', 4), "");
  EXPECT_EQ(get_field(text, '|', 0), "");
  EXPECT_EQ(get_field("a||c", '|', 2), "");
  EXPECT_EQ(get_field("k=v=w", '=', 2), "v");
}

TEST(TextEditing, CommandLineWords) {
  // Each call takes the next word off the front of the line and returns it without quotes, so the
  // line shrinks to nothing over three calls.
  std::string line = "-b \"C:\\my models\\run.kcf\"  -t  ";
  EXPECT_EQ(str_unquote(line), "-b");
  EXPECT_EQ(str_unquote(line), "C:\\my models\\run.kcf");
  EXPECT_EQ(str_unquote(line), "-t");
  EXPECT_EQ(line, "");
  EXPECT_EQ(str_unquote(line), "");

  std::string leading = "  -x y";
  // Leading blanks yield one empty word, so an empty result does not mean that the line is used
  // up.
  EXPECT_EQ(str_unquote(leading), "");
  EXPECT_EQ(leading, "-x y");
}

TEST(TextHelpers, PadTrimCompare) {
  EXPECT_EQ(pad("ab", 4), "ab  ");
  EXPECT_EQ(pad("abcdef", 4), "abcd");
  EXPECT_EQ(pad_left("7", 3), "  7");
  EXPECT_EQ(trim("  a b  "), "a b");
  EXPECT_TRUE(iequals("Read GIS  ", "READ gis"));
  // Trailing blanks are ignored, leading ones are not.
  EXPECT_FALSE(iequals(" a", "a"));
  // Positions count from 0 here, unlike comma_position_unquoted.
  EXPECT_EQ(ifind("Read GIS", "gis"), 5u);
  EXPECT_EQ(ifind("Read", "x"), std::string::npos);
}

// The readers' copies of these differed in what they trim; a field's leading blanks place it
// and survive trimmed_right, and a quote inside a CSV field is written twice.
TEST(TextHelpers, TrimmedAndQuotedTexts) {
  EXPECT_EQ(trimmed("  N1 A  "), "N1 A");
  EXPECT_EQ(trimmed_right("  N1 A  "), "  N1 A");
  EXPECT_EQ(quoted(" a "), "\" a \"");
  EXPECT_EQ(quoted(""), "\"\"");
  EXPECT_EQ(csv_quoted("6\" pipe"), "\"6\"\" pipe\"");
  // Two quotes become four, and the enclosing pair makes six.
  EXPECT_EQ(csv_quoted("\"\""), "\"\"\"\"\"\"");
}

}  // namespace
