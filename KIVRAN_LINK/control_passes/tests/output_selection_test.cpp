// Which check files and time series a run writes, and the automatic initial water level.

#include "gis_objects/check_settings.h"
#include "passes_test_support.h"

namespace kivran::testing {
namespace {

using namespace control_passes;

struct SelectionCase {
  int mode;
  const char* exclude;
  const char* include;
  const char* tag;
  bool wanted;
};

class Selection : public ::testing::TestWithParam<SelectionCase> {};

TEST_P(Selection, AnswersByModeAndLists) {
  const SelectionCase& c = GetParam();
  // The exclude list comes before the include list in the initialiser, and both are strings, so
  // swapping them would still compile.
  const OutputSelection s{c.mode, c.exclude, c.include};
  EXPECT_EQ(s.selects(c.tag), c.wanted);
}

// The lists are searched for the whole tag, brackets included, so <POX> does not match <PO>.
// kSelectOnlyExcept needs the tag in the include list and absent from the exclude list, so <PO> in
// both is refused. A mode outside the known ones, such as 7, selects nothing.
INSTANTIATE_TEST_SUITE_P(
    Modes, Selection,
    ::testing::Values(SelectionCase{kSelectAll, "<PO>", "", "<PO>", true},
                      SelectionCase{kSelectNone, "", "<PO>", "<PO>", false},
                      SelectionCase{kSelectAllExcept, "<PO><LP>", "", "<LP>", false},
                      SelectionCase{kSelectAllExcept, "<PO><LP>", "", "<FC>", true},
                      SelectionCase{kSelectOnly, "", "<POX>", "<PO>", false},  // the bracket is part of the tag
                      SelectionCase{kSelectOnly, "", "<sac>", "<SAC>", false},  // case counts
                      SelectionCase{kSelectOnly, "", "<GRD><SAC>", "<SAC>", true},
                      SelectionCase{kSelectOnlyExcept, "<PO>", "<PO>", "<PO>", false},
                      SelectionCase{kSelectOnlyExcept, "<LP>", "<FC>", "<PO>", false},
                      SelectionCase{kSelectOnlyExcept, "<LP>", "<PO>", "<PO>", true},
                      SelectionCase{7, "", "<PO>", "<PO>", false}));

TEST_F(PassesTest, CheckFileRecordsAreAskedOneOrAll) {
  // A size of 2 gives records 0 to 2, as the use of index 2 below shows.
  size_check_file_selections(2);
  check_file_selections()[0].mode = kSelectNone;
  check_file_selections()[1].mode = kSelectNone;
  check_file_selections()[2].mode = kSelectAll;
  // An index from 0 to 2 asks that record alone, and -1 asks whether any record wants the file.
  // Index 3 lies past the last record and answers false.
  EXPECT_FALSE(check_file_wanted("<PO>", 0));
  EXPECT_TRUE(check_file_wanted("<PO>", 2));
  EXPECT_TRUE(check_file_wanted("<PO>", -1));
  EXPECT_FALSE(check_file_wanted("<PO>", 3));
  // Once the last willing record is off, the question to all of them is false too.
  check_file_selections()[2].mode = kSelectNone;
  EXPECT_FALSE(check_file_wanted("<PO>", -1));
  // The check-layer writers ask through the installed filter.
  gis_objects::set_check_file_filter(&check_file_wanted);
  EXPECT_FALSE(gis_objects::check_file_wanted("<PO>", 0));
  ts_output_selection() = {kSelectAllExcept, "<TSF>", ""};
  EXPECT_FALSE(ts_output_wanted("<TSF>"));
  EXPECT_TRUE(ts_output_wanted("<TS>"));
}

// A second value 0.009 away counts as the same level, and the first value stays held.
TEST_F(PassesTest, AutomaticInitialWaterLevelHoldsTheFirstValue) {
  set_auto_iwl(real(-5.0));
  EXPECT_TRUE(auto_iwl().held);
  EXPECT_EQ(auto_iwl().held_value, real(-5.0));
  set_auto_iwl(real(-5.009));
  EXPECT_EQ(auto_iwl().held_value, real(-5.0));
}

TEST_F(PassesTest, AutomaticInitialWaterLevelRefusesASecondDifferentValue) {
  set_auto_iwl(real(10.000));
  set_auto_iwl(real(10.009));
  // The comparison is with the held 10.000 and not with the last value offered: 10.010 is only
  // 0.001 from 10.009, yet it is refused.
  const std::string o = fatal([] { set_auto_iwl(real(10.010)); });
  EXPECT_NE(o.find("ERROR 0037 - Could not apply Set IWL == AUTO.  More than one different water level boundary found."),
            std::string::npos);
}

}  // namespace
}  // namespace kivran::testing
