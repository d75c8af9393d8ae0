// The plot-output type table: codes, cut names, user-defined types, the writer's grouping.

#include <gtest/gtest.h>

#include <string>

#include "time_step/po_types.h"

namespace kivran::testing {
namespace {

namespace ts = kivran::time_step;

// One row of the table: a type number with the exact code and name expected for it. Trailing
// blanks count, so "V " and "V" are different codes.
struct TypeCase {
  int type;
  const char* code;
  const char* name;  // 20 characters
};

class PoTypeTable : public ::testing::TestWithParam<TypeCase> {};

// The empty prefix leaves the whole field to the type's own name. Both checks are EXPECTs, so a
// wrong code still lets the name be compared.
TEST_P(PoTypeTable, CodeAndName) {
  const TypeCase& c = GetParam();
  EXPECT_EQ(ts::po_type_code(c.type), c.code);
  EXPECT_EQ(ts::po_type_name("", c.type), c.name);
}

// A user-defined type's number is the type less 1000, padded to two digits: 1001 gives UD01, while
// 1150 gives UD150, so a code can outgrow two characters. Types outside the table, zero and
// negatives included, give blanks of full width.
INSTANTIATE_TEST_SUITE_P(
    Types, PoTypeTable,
    ::testing::Values(TypeCase{10, "H ", "Water Level         "}, TypeCase{15, "H ", "Water Level         "},
                      TypeCase{16, "D ", "Depth               "}, TypeCase{17, "D ", "Depth               "},
                      TypeCase{20, "V ", "Velocity            "}, TypeCase{26, "V ", "Velocity            "},
                      // names longer than the field are cut
                      TypeCase{12, "HU", "U/S Structure Water "}, TypeCase{60, "HU", "U/S Structure Water "},
                      TypeCase{13, "HD", "D/S Structure Water "}, TypeCase{61, "HD", "D/S Structure Water "},
                      TypeCase{23, "Vu", "u-Vel               "}, TypeCase{35, "QI", "Integral Flow       "},
                      TypeCase{52, "VL", "Volume              "}, TypeCase{56, "RV", "RL Volume           "},
                      // user-defined map quantities, and the codes just outside them
                      TypeCase{1001, "UD01", "UD01                "},
                      TypeCase{1150, "UD150", "UD150               "},
                      TypeCase{2000, "UD1000", "UD1000              "}, TypeCase{1000, "  ", "                    "},
                      TypeCase{2001, "  ", "                    "}, TypeCase{0, "  ", "                    "},
                      TypeCase{-10, "  ", "                    "}));

// The prefix uses up part of the 20 characters: "Max " takes 4, leaving 16 for the name, which
// ends at "Wa".
TEST(PoTypes, PrefixComesFirstAndTheFieldIsCut) {
  EXPECT_EQ(ts::po_type_name("2D ", 30), "2D Flow             ");
  EXPECT_EQ(ts::po_type_name("Max ", 12), "Max U/S Structure Wa");
}

TEST(PoTypes, GroupingOfTheWriter) {
  EXPECT_EQ(ts::po_plot_category(10), "2D Point ");
  EXPECT_EQ(ts::po_plot_category(36), "2D Line ");
  EXPECT_EQ(ts::po_plot_category(61), "2D Line ");
  EXPECT_EQ(ts::po_plot_category(55), "2D Region ");
  // Neighbouring numbers can differ in category, 55 a region and 56 a point, so ranges of types
  // must not be merged carelessly.
  EXPECT_EQ(ts::po_plot_category(56), "2D Point ");
  EXPECT_EQ(ts::po_plot_category(1023), "2D Point ");
  EXPECT_EQ(ts::po_plot_category(99), "2D Point ");
  // Streaming the type names the one that failed, as the loop shares one line.
  for (int t : {18, 38, 56}) EXPECT_FALSE(ts::po_type_has_own_output(t)) << t;
  for (int t : {10, 35, 55, 1001}) EXPECT_TRUE(ts::po_type_has_own_output(t)) << t;
  // the pairs written together, either way round; nothing else crosses
  for (auto [a, b] : {std::pair{10, 15}, std::pair{16, 17}, std::pair{20, 26}}) {
    EXPECT_TRUE(ts::po_type_matches(a, b));
    EXPECT_TRUE(ts::po_type_matches(b, a));
  }
  // A type also matches itself, so repeated locations of one type group together.
  EXPECT_TRUE(ts::po_type_matches(30, 30));
  EXPECT_FALSE(ts::po_type_matches(16, 60));
  EXPECT_FALSE(ts::po_type_matches(17, 12));
  EXPECT_FALSE(ts::po_type_matches(10, 11));
}

}  // namespace
}  // namespace kivran::testing
