// Set-up stage 3's start state of a 2D domain with the installed wiring: a one-domain model
// of 6 rows (along y) by 9 columns (along x) with two materials, an HT line and a QT line runs
// through stage 1, stage s2 and stage 3; the domain's start state is built from the grids the
// geometry reader filled and the slots the boundary reader filled, and checked by hand.

#include <ostream>

#include "stage3_fixture.h"

namespace kivran::testing {
namespace {

namespace b2 = kivran::boundaries_2d;

class Stage3Init2d : public Stage3ModelTest {
 protected:
  Stage3Init2d() : Stage3ModelTest("init2d_model") {}
};

TEST_F(Stage3Init2d, MaterialsAndBoundaryTablesReachTheStartState) {
  run_stages();
  const std::string text = out_.str();
  EXPECT_NE(text.find("Strip: Initialising 2D Data (Stage 2)..."), std::string::npos) << text;
  EXPECT_NE(text.find("...Finished Initialising Data (Stage 2) for Domain Strip"), std::string::npos) << text;

  const run_state::Workspace5 none{};
  b2::Init2dDomain& d = domain_binding::init_2d_domain(1, none);
  const b2::Init2dGrids& g = d.grids;
  // Material 2 (n 0.08) covers row 2, column 7 only (padded 4, 9); elsewhere material 1 (n
  // 0.04). IDs become positions in the materials table and n becomes M = 1/n.
  for (int row = 1; row <= 6; ++row)
    for (int col = 1; col <= 9; ++col) {
      const std::size_t k = d.g.at(row + 2, col + 2);
      const bool two = row == 2 && col == 7;
      EXPECT_EQ(g.material[k], two ? 2 : 1) << row << "," << col;
      EXPECT_NEAR(g.bed_resistance[k], two ? 12.5 : 25.0, 1e-4) << row << "," << col;
    }

  // The HT line's shared table and the QT line's own tables: levels 1.5, 2, 2.5 at 0, 0.5, 1 h
  // and flows 0, 8, 12, 4 at 0, 0.25, 0.5, 1 h give these interval slopes.
  ASSERT_EQ(d.bc.ht.size(), 3u);
  EXPECT_EQ(d.bc.ht[0].rows, 3);
  EXPECT_EQ(d.bc.ht[1].rows, -1);
  ASSERT_EQ(d.bc.qta.size(), 3u);
  const b2::InterpTable& q = d.bc.qta[0];
  ASSERT_EQ(q.rows, 4);
  EXPECT_EQ(q.i, 3);
  EXPECT_EQ(q.j, 11);
  ASSERT_GE(q.slope.size(), 3u);
  EXPECT_NEAR(q.slope[0], 32.0, 1e-3);
  EXPECT_NEAR(q.slope[1], 16.0, 1e-3);
  EXPECT_NEAR(q.slope[2], -16.0, 1e-3);

  // The face grids HX links change in the boundary reader are those the start state reads.
  // The model gives no weir factors: once set-up is over every face holds the global one and
  // the start state keeps that value in place of the grids.
  const b2::BcReaderCall call = domain_binding::make_bc_reader_call(1, 0, 0, none);
  const geometry_control::KgcGrids& geometry = domain_binding::start_state_geometry(1);
  EXPECT_EQ(call.fields.wrf_u, geometry.wrf[0].data);
  EXPECT_EQ(call.fields.wrf_v, geometry.wrf[1].data);
  EXPECT_NE(call.fields.wrf_u, nullptr);
  EXPECT_TRUE(g.wrf_u.empty() && g.wrf_v.empty());
  EXPECT_EQ(g.wrf_uniform, real(1));
  EXPECT_EQ(call.fields.flc_u, g.flc_u.data());
  EXPECT_EQ(call.fields.flc_v, g.flc_v.data());
  EXPECT_TRUE(call.weirs_on);
  EXPECT_FALSE(call.streamlines);
}

// The control file's unit-type switch reaches the boundary reader of the fixed grid: an SX
// cell on an outside unit that is not a head boundary is an ERROR unless the switch is off.
struct UnitTypeCase {
  const char* command;  // added to the control file; "" for none
  bool error;
};

std::ostream& operator<<(std::ostream& o, const UnitTypeCase& c) { return o << '"' << c.command << '"'; }

class Stage3UnitTypeSwitch : public Stage3ModelTest, public ::testing::WithParamInterface<UnitTypeCase> {
 protected:
  Stage3UnitTypeSwitch() : Stage3ModelTest("init2d_model") {}
};

TEST_P(Stage3UnitTypeSwitch, ReachesTheBoundaryReader) {
  if (*GetParam().command != '\0') add_command(GetParam().command);
  run_stages();
  const b2::BcReaderCall call = domain_binding::make_bc_reader_call(1, 0, 0, run_state::Workspace5{});
  EXPECT_EQ(call.sx_unit_type_error, GetParam().error);
}

INSTANTIATE_TEST_SUITE_P(Values, Stage3UnitTypeSwitch,
                         ::testing::Values(UnitTypeCase{"", true}, UnitTypeCase{"SX RVP Unit Type Error == OFF", false},
                                           UnitTypeCase{"SX RVP Unit Type Error == WARNING", false},
                                           UnitTypeCase{"SX RVP Unit Type Error == ON", true}));

}  // namespace
}  // namespace kivran::testing
