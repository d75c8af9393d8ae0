// A culvert's blockage from the blockage matrix: the category chosen by override, text or
// default; the percentage at the run's return period, clamped to the matrix's columns and
// linear between them; a number on the culvert added (capped) with its warning; the stops
// for a missing default or an unknown category.

#include <gtest/gtest.h>

#include <cmath>

#include "../../network_reader/tests/network_reader_test.h"
#include "boundary_database/blockage_matrix.h"
#include "commands/extras_commands.h"
#include "network_outputs/culvert_blockage.h"

namespace kivran::testing {
namespace {

namespace no = kivran::network_outputs;
namespace bd = kivran::boundary_database;

class CulvertBlockage : public NetworkReaderTest {
 protected:
  void SetUp() override {
    NetworkReaderTest::SetUp();
    saved_ = commands::extras();
    // Columns of 10, 100 and 1000 years; category "Urban" 0/20/50 %, "RURAL" 40/90/90 %.
    bd::BlockageMatrix& m = bd::blockage_matrix();
    m.reset();
    m.event_count = 3;
    m.category_count = 2;
    m.category_labels = {"Urban", "RURAL"};
    m.event_ari = {10.0, 100.0, 1000.0};
    const double v[2][3] = {{0.0, 20.0, 50.0}, {40.0, 90.0, 90.0}};
    for (int b = 1; b <= 2; ++b)
      for (int k = 1; k <= 3; ++k) m.value(k, b) = v[b - 1][k - 1];
    commands::ExtrasSettings& x = commands::extras();
    x.blockage_override_given = false;
    x.blockage_default_given = true;
    x.blockage_default = "rural";
    x.blockage_event_ari = real(55.0);
  }
  void TearDown() override {
    commands::extras() = saved_;
    bd::blockage_matrix().reset();
    NetworkReaderTest::TearDown();
  }
  commands::ExtrasSettings saved_;
};

TEST_F(CulvertBlockage, MatrixPercentageAtTheReturnPeriod) {
  struct Case {
    double ari, percent;
  } cases[] = {{55.0, 10.0}, {5.0, 0.0}, {10.0, 0.0}, {550.0, 35.0}, {1000.0, 50.0}, {5000.0, 50.0}};
  for (const Case& c : cases) EXPECT_NEAR(no::matrix_blockage(1, c.ari), c.percent, 1e-9) << c.ari;

  const no::CulvertBlockage b = no::set_culvert_blockage("urban", "Pipe1", 1.0, 2.0);
  EXPECT_NEAR(b.open_fraction, 0.9, 1e-6);
  EXPECT_NEAR(b.factor, 0.8766, 5e-5);
  EXPECT_NEAR(b.factor, std::pow(0.9, 1.25), 1e-6);
  EXPECT_EQ(out().find("WARNING 1618"), std::string::npos);
}

TEST_F(CulvertBlockage, CategoryFromOverrideTextOrDefault) {
  // Blank and numeric texts take the default category (rural: 65 % at 55 years).
  EXPECT_NEAR(no::set_culvert_blockage("", "C1", 0, 0).open_fraction, 0.35, 1e-6);
  EXPECT_NEAR(no::set_culvert_blockage("0", "C1", 0, 0).open_fraction, 0.35, 1e-6);
  EXPECT_EQ(out().find("WARNING 1618"), std::string::npos);
  // A number is added to the default's percentage and warned of; the sum caps at 100 %.
  EXPECT_NEAR(no::set_culvert_blockage("15", "C2  ", 0, 0).open_fraction, 0.20, 1e-6);
  EXPECT_NE(out().find("WARNING 1618 - For channel C2 a numeric blockage is specified, this is being added to the "
                       "matrix blockage used."),
            std::string::npos)
      << out();
  commands::extras().blockage_event_ari = real(500.0);  // rural 90 %
  const no::CulvertBlockage full = no::set_culvert_blockage("15", "C3", 0, 0);
  EXPECT_EQ(full.open_fraction, real(0));
  EXPECT_EQ(full.factor, real(0));
  // A negative number lowers the blockage, never below none.
  EXPECT_NEAR(no::set_culvert_blockage("-95", "C4", 0, 0).open_fraction, 1.0, 1e-6);
  // The override replaces whatever the culvert says, and a number on it is neither added
  // nor warned of.
  commands::extras().blockage_override_given = true;
  commands::extras().blockage_override = "URBAN";
  const std::string before = out();
  EXPECT_NEAR(no::set_culvert_blockage("15", "C5", 0, 0).open_fraction, 1.0 - 0.2 - 0.3 * (400.0 / 900.0), 1e-6);
  EXPECT_EQ(out().substr(before.size()).find("WARNING 1618"), std::string::npos);
}

TEST_F(CulvertBlockage, MissingDefaultOrUnknownCategoryEndsTheRun) {
  commands::extras().blockage_default_given = false;
  EXPECT_NE(ends([] { no::set_culvert_blockage(" ", "C1", 0, 0); })
                .find("ERROR 1619 - Blockage type is blank for culvert."),
            std::string::npos);
  EXPECT_NE(ends([] { no::set_culvert_blockage("Bush  ", "C1", 0, 0); })
                .find("ERROR 1620 - Blockage category Bush not found in matrix."),
            std::string::npos);
}

}  // namespace
}  // namespace kivran::testing
