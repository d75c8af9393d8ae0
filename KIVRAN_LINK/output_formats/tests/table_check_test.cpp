// Two-column tables prepared for interpolation, and the refusal of a falling first column.

#include <gtest/gtest.h>

#include <vector>

#include "core/exit_state.h"
#include "core_services_test.h"
#include "fatal_capture.h"
#include "kivran/real.h"
#include "output_formats/table_check.h"

namespace kivran::testing {
namespace {

namespace of = kivran::output_formats;

// Runs the slope and spline preparation of a two-column table in float and in double. Cols owns
// the table with its result and work columns, and run passes them to check_spline_table, which
// writes back into them and into the spline flag. Results start at 9, so a 9 found afterwards
// marks a row left untouched.
template <class T>
class TableCheck : public CoreServicesTest {
 protected:
  void SetUp() override {
    CoreServicesTest::SetUp();
    core::exit_state().prompt_at_exit = false;
  }
  struct Cols {
    std::vector<T> x, y, s, c1, c2, w;
    // x is declared first and so is filled first, which lets the later columns take their size
    // from it after xs has been moved from.
    Cols(std::vector<T> xs, std::vector<T> ys)
        : x(std::move(xs)), y(std::move(ys)), s(x.size(), T(9)), c1(x.size(), T(9)), c2(x.size(), T(9)),
          w(x.size()) {}
    void run(bool& spline, std::int32_t number = 1) {
      of::check_spline_table<T>(x, y, s, c1, c2, static_cast<std::int32_t>(x.size()), spline, w, number, 0, "HQ");
    }
  };
};
using Widths = ::testing::Types<float, double>;
TYPED_TEST_SUITE(TableCheck, Widths);

TYPED_TEST(TableCheck, SlopesAndSplines) {
  using T = TypeParam;
  const double tol = sizeof(T) == 8 ? 1e-12 : 1e-5;
  // Two rows turn the spline flag from true to false and leave a plain slope, (5 - 1) / (2 - 0) =
  // 2.
  typename TestFixture::Cols two({0, 2}, {1, 5});
  bool spline = true;
  two.run(spline);
  EXPECT_FALSE(spline);
  EXPECT_NEAR(two.s[0], 2.0, tol);
  EXPECT_EQ(two.s[1], T(9));  // the last row is left as it was

  typename TestFixture::Cols one({3}, {4});
  spline = false;
  one.run(spline);
  EXPECT_EQ(one.s[0], T(9));

  typename TestFixture::Cols line({0, 1, 2}, {0, 2, 4});
  spline = true;
  line.run(spline);
  EXPECT_TRUE(spline);
  for (int k = 0; k < 3; ++k) EXPECT_NEAR(line.s[k], 2.0, tol);
  for (int k = 0; k < 2; ++k) {
    EXPECT_NEAR(line.c1[k], 0.0, tol);
    EXPECT_NEAR(line.c2[k], 0.0, tol);
  }
}

TYPED_TEST(TableCheck, FallingFirstColumnListsTheTableAndEndsTheRun) {
  // Rows 2 and 3 share the value 1, so an equal neighbour is refused like a falling one. By then
  // row 1 has its slope, (3 - 0) / (1 - 0) = 3, while row 2 still lists the 9s.
  typename TestFixture::Cols t({0, 1, 1, 2}, {0, 3, 4, 5});
  bool spline = false;
  const std::string text = fatal_console_text(this->out_, [&] { t.run(spline); });
  EXPECT_NE(text.find("ERROR 2194 - Column 1 values not ascending in HQ table.\n"), std::string::npos) << text;
  EXPECT_NE(text.find("          Col 1         Col 2         Slope     Spline C1     Spline C2\n"
                      "    1        0.0000        0.0000        3.0000        0.0000        0.0000\n"
                      "    2        1.0000        3.0000        9.0000        9.0000        9.0000\n"),
            std::string::npos)
      << text;
  // With number 0 the message has no closing full stop.
  typename TestFixture::Cols u({2, 1}, {0, 0});
  const std::string text2 = fatal_console_text(this->out_, [&] { u.run(spline, 0); });
  EXPECT_NE(text2.find("ERROR 2194 - Column 1 values not ascending in HQ table\n"), std::string::npos) << text2;
}

}  // namespace
}  // namespace kivran::testing
