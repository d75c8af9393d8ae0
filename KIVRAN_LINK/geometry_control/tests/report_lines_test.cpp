// Page line counting of the fixed-width 1D reports.

#include <gtest/gtest.h>

#include "geometry_control/report_lines.h"

namespace kivran::testing {
namespace {

namespace gc = kivran::geometry_control;

TEST(ReportLines, PagesOfFiftyEightLines) {
  gc::report_lines().reset();
  EXPECT_EQ(gc::next_report_column(10, 0), 10);
  EXPECT_EQ(gc::next_report_column(48, 1), 58);  // exactly fills the page
  EXPECT_EQ(gc::report_lines().pages, 1);
  EXPECT_EQ(gc::next_report_column(14, 1), 16);  // a new page with two heading lines
  EXPECT_EQ(gc::report_lines().pages, 2);
  EXPECT_EQ(gc::next_report_column(2, 0), 2);
  EXPECT_EQ(gc::report_lines().pages, 3);
}

}  // namespace
}  // namespace kivran::testing
