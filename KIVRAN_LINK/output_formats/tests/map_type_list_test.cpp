// The map output type list: which codes each list sets, the longer keywords taken out
// before the letters they hold.

#include <gtest/gtest.h>

#include <set>

#include "core/numbers.h"
#include "output_formats/map_type_list.h"

namespace kivran::testing {
namespace {

// One type list and the full set of codes it must give, so that a missing code and an extra one
// both fail.
struct ListCase {
  const char* list;
  std::set<int> codes;
};
// GoogleTest finds this by argument-dependent lookup and prints the list's text in failure
// messages instead of the struct's bytes.
void PrintTo(const ListCase& c, std::ostream* os) { *os << '"' << c.list << '"'; }

// Both ends are included: range(41, 50, range(61, 100)) holds 10 + 40 = 50 codes.
std::set<int> range(int first, int last, std::set<int> more = {}) {
  for (int c = first; c <= last; ++c) more.insert(c);
  return more;
}

class TypeList : public ::testing::TestWithParam<ListCase> {};

TEST_P(TypeList, SetsItsCodes) {
  const auto flags = output_formats::parse_map_output_types(GetParam().list);
  std::set<int> set;
  for (int c = 1; c <= output_formats::kMapOutputTypeCodes; ++c)
    if (core::at1(flags, static_cast<std::size_t>(c))) set.insert(c);
  EXPECT_EQ(set, GetParam().codes);
}

// Repeated words show that just the first ZH or TIME counts as the keyword: in "ZH ZH" the first
// gives 12 and the H left in the second gives 1, and in "TIME TIME" the second leaves T and E,
// which give 7 and 9.
INSTANTIATE_TEST_SUITE_P(
    Lists, TypeList,
    ::testing::Values(ListCase{"h d V q", {1, 2, 3, 51, 4, 52}}, ListCase{"ZH", {12}}, ListCase{"ZH H", {12, 1}},
                      ListCase{"hazard", range(41, 50)}, ListCase{"HAZARD AD", range(41, 50, range(61, 100))},
                      ListCase{"", {}}, ListCase{"   ", {}}, ListCase{"TIME", {22}},
                      ListCase{"TIME TIME", {22, 7, 9}}, ListCase{"ZH ZH", {12, 1}}, ListCase{"WI10", {16, 53}},
                      ListCase{"W", {}}, ListCase{"VA BSS", {54, 23}}, ListCase{"BSS SS", {23, 15}},
                      ListCase{"UD", range(31, 40)}, ListCase{"RFML, RFR; RFC", {55, 11, 14}},
                      ListCase{"dGW dt Cr CI IR", {29, 30, 20, 27, 28}}, ListCase{"MB1 MB2 RC FLC CWF", {25, 26, 21, 18, 19}},
                      ListCase{"n t e r f ss ap tau sp", {5, 7, 9, 8, 10, 15, 17, 56, 24}}, ListCase{"xyz", {}}));

}  // namespace
}  // namespace kivran::testing
