// Face and cell flags on a 5 x 8 domain (padded 9 x 12): every case looks at the cell
// (i, j) = (4, 8), off the diagonal, and its neighbours (4, 7), (4, 9) along j and (3, 8),
// (5, 8) along i. Row lists come from the set-up's per-row count over the cell codes.

#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "classic_solver/cell_face_flags.h"
#include "core/messages.h"
#include "geometry_control/domain_2d.h"
#include "geometry_control/setup_arrays.h"

namespace kivran::testing {
namespace {

namespace cs = kivran::classic_solver;
namespace gc = kivran::geometry_control;

constexpr std::int32_t T = -1, F = 0;
constexpr int kI = 4, kJ = 8;

struct Posted {
  std::string text;
  double x, y;
};
std::vector<Posted>& posted() {
  static std::vector<Posted> p;
  return p;
}

// The grid, fields and settings of one call.
struct Scene {
  cs::SolverGrid g;
  std::vector<std::int32_t> code, cwet, row_count, row_cells;
  std::vector<cs::Flag> cact, cnull, hbc, nestu, nestv, uwet, vwet, fbc;
  std::vector<real> upu, upv, h, du, dv, dc, u, v, frdu, frdv;
  cs::CellFaceSettings<real> s;
  bool u_pass = true;

  Scene() {
    gc::Domain2D& d = gc::domain_2d();
    d.set_grid(100.0, 200.0, 0.0, 10.0, 5, 8);
    g = cs::SolverGrid::of(d);
    const std::size_t n = g.cells();
    for (auto* f : {&cact, &cnull, &hbc, &nestu, &nestv}) f->assign(n, 0);
    for (auto* f : {&code, &cwet, &row_cells}) f->assign(n, 0);
    for (auto* f : {&uwet, &vwet, &fbc}) f->assign(n, 0);
    row_count.assign(static_cast<std::size_t>(g.ny), 0);
    for (auto* f : {&h, &du, &dv, &dc, &u, &v}) f->assign(n, real(0));
    upu.assign(n, real(0.5));
    upv = upu;
    frdu.assign(n, real(7));
    frdv = frdu;
    // Every cell of the window computed and wet at level 1 over a bed at datum; null outside.
    for (int j = 1; j <= g.ny; ++j)
      for (int i = 1; i <= g.nx; ++i) {
        const bool in = i >= g.i1 && i <= g.i2 && j >= g.j1 && j <= g.j2;
        code[at(i, j)] = in ? 1 : 0;
        cact[at(i, j)] = cwet[at(i, j)] = in ? T : F;
        cnull[at(i, j)] = in ? F : T;
        h[at(i, j)] = real(1);
      }
  }
  std::size_t at(int i, int j) const { return g.at(i, j); }
  // A null cell: outside the model, not computed.
  void null_cell(int i, int j) {
    cnull[at(i, j)] = T;
    cact[at(i, j)] = cwet[at(i, j)] = F;
    code[at(i, j)] = 0;
  }
  void lists() {
    gc::count_active_per_row(gc::IntGrid{code.data(), g.nx, g.ny}, row_count,
                             gc::IntGrid{row_cells.data(), g.nx, g.ny}, {g.i1, g.i2, g.j1, g.j2});
  }
  bool run(bool& error) {
    cs::CellFaceFields<real> f{cact, cnull, cwet, uwet, vwet, upu, upv, hbc, fbc, nestu, nestv, h, du, dv,
                               row_count, row_cells, dc, u, v, frdu, frdv};
    return cs::update_cell_face_flags<real>(f, g, s, u_pass, error);
  }
};

class CellFaceFlags : public ::testing::Test {
 protected:
  void SetUp() override {
    posted().clear();
    previous_ = core::set_gis_message_writer([](int, double x, double y) {
      posted().push_back({core::message_record().msg_line[0], x, y});
      core::clear_message();
    });
  }
  void TearDown() override {
    core::set_gis_message_writer(previous_);
    gc::domains_2d().reset();
  }
  core::GisMessageWriter previous_ = nullptr;
};

struct Case {
  const char* name;
  void (*setup)(Scene&);
  std::int32_t uwet, vwet;
  double upu, upv;
  std::int32_t cwet;
  std::size_t messages;  // ERROR 2178 lines; the error flag follows
};

class CellFaceCases : public CellFaceFlags, public ::testing::WithParamInterface<Case> {};

TEST_P(CellFaceCases, FlagsOfTheCell) {
  const Case& c = GetParam();
  Scene s;
  c.setup(s);
  s.lists();
  bool error = false;
  ASSERT_TRUE(s.run(error));
  const std::size_t k = s.at(kI, kJ);
  EXPECT_EQ(s.uwet[k], c.uwet) << c.name;
  EXPECT_EQ(s.vwet[k], c.vwet) << c.name;
  EXPECT_NEAR(s.upu[k], c.upu, 1e-6) << c.name;
  EXPECT_NEAR(s.upv[k], c.upv, 1e-6) << c.name;
  EXPECT_EQ(s.cwet[k], c.cwet) << c.name;
  EXPECT_EQ(error, c.messages > 0) << c.name;
  ASSERT_EQ(posted().size(), c.messages) << c.name;
  double x = 0, y = 0;
  gc::domain_2d().cell_centre(kI, kJ, x, y);
  for (const Posted& p : posted()) {
    EXPECT_EQ(p.text, "ERROR 2178 - Null cell must be specified adjacent to BC cell.");
    EXPECT_DOUBLE_EQ(p.x, x);
    EXPECT_DOUBLE_EQ(p.y, y);
  }
}

Scene& level_bc(Scene& s) {
  s.hbc[s.at(kI, kJ)] = T;
  return s;
}

INSTANTIATE_TEST_SUITE_P(
    Cases, CellFaceCases,
    ::testing::Values(
        Case{"inactive cell closes its faces",
             [](Scene& s) {
               s.cact[s.at(kI, kJ)] = F;
               s.uwet[s.at(kI, kJ)] = s.vwet[s.at(kI, kJ)] = T;
             },
             F, F, 1, 1, T, 0},
        Case{"computed cell opens towards computed neighbours", [](Scene&) {}, T, T, 1, 1, T, 0},
        Case{"a neighbour not computed closes that face", [](Scene& s) { s.cact[s.at(kI, kJ + 1)] = F; }, F, T, 1, 1,
             T, 0},
        Case{"level boundary, null on -j: U face from the next cell's wetness (wet)",
             [](Scene& s) { level_bc(s).null_cell(kI, kJ - 1); }, T, T, 1, 1, T, 0},
        Case{"level boundary, null on -j: U face from the next cell's wetness (dry)",
             [](Scene& s) {
               level_bc(s).null_cell(kI, kJ - 1);
               s.cwet[s.at(kI, kJ + 1)] = F;
             },
             F, T, 1, 1, T, 0},
        Case{"level boundary, null on +j: U face closed", [](Scene& s) { level_bc(s).null_cell(kI, kJ + 1); }, F, T, 1,
             1, T, 0},
        Case{"level boundary between live cells, checks off: next cell a level boundary",
             [](Scene& s) { level_bc(s).hbc[s.at(kI, kJ + 1)] = T; }, F, T, 1, 1, T, 0},
        Case{"level boundary after another on -j takes the next cell's wetness, no fault",
             [](Scene& s) {
               // (kI, kJ - 1) is a level boundary too, with null cells on -j and -i.
               level_bc(s).hbc[s.at(kI, kJ - 1)] = T;
               s.null_cell(kI, kJ - 2);
               s.null_cell(kI - 1, kJ - 1);
               s.null_cell(kI - 1, kJ);
               s.s.null_cell_checks = true;
             },
             T, T, 1, 1, T, 0},
        Case{"level boundary between live cells, checks on: both faces kept, two faults",
             [](Scene& s) {
               level_bc(s).s.null_cell_checks = true;
               s.uwet[s.at(kI, kJ)] = T;
             },
             T, F, 1, 1, T, 2},
        Case{"METHOD B V pass leaves a level boundary's U face",
             [](Scene& s) {
               level_bc(s).null_cell(kI, kJ - 1);
               s.s.method_b = true;
               s.u_pass = false;
             },
             F, T, 1, 1, T, 0},
        Case{"flow boundary with nulls on both sides in j ends dry",
             [](Scene& s) {
               s.fbc[s.at(kI, kJ)] = T;
               s.null_cell(kI, kJ - 1);
               s.null_cell(kI, kJ + 1);
               s.uwet[s.at(kI, kJ)] = s.vwet[s.at(kI, kJ)] = T;
             },
             F, T, 1, 1, F, 0},
        Case{"flow boundary with a null on +j is made wet",
             [](Scene& s) {
               s.fbc[s.at(kI, kJ)] = T;
               s.cwet[s.at(kI, kJ)] = F;
               s.null_cell(kI, kJ + 1);
             },
             F, F, 1, 1, T, 0},
        Case{"nested U face beside a null cell on +j",
             [](Scene& s) {
               s.nestu[s.at(kI, kJ)] = T;
               s.cwet[s.at(kI, kJ)] = F;
               s.null_cell(kI, kJ + 1);
               s.cact[s.at(kI, kJ + 1)] = T;  // the candidate would be open but for the null cell
             },
             F, T, 1, 1, T, 0},
        Case{"free overfall: full beside empty stays open with no upwind share",
             [](Scene& s) {
               s.s.free_overfall = true;
               s.h[s.at(kI, kJ + 1)] = real(-0.5);
             },
             T, T, 0, 1, T, 0},
        Case{"free overfall: d_min / (R d_max)",
             [](Scene& s) {
               s.s.free_overfall = true;
               s.h[s.at(kI + 1, kJ)] = real(0.2);
             },
             T, T, 1, 0.4, T, 0},
        Case{"free overfall: kappa d_max at or below the side depth closes",
             [](Scene& s) {
               s.s.free_overfall = true;
               s.h[s.at(kI, kJ)] = s.h[s.at(kI, kJ + 1)] = s.h[s.at(kI + 1, kJ)] = real(0.0015);
             },
             F, F, 1, 1, T, 0},
        Case{"no free overfall: the same shallow faces are open on their mean depth",
             [](Scene& s) { s.h[s.at(kI, kJ)] = s.h[s.at(kI, kJ + 1)] = s.h[s.at(kI + 1, kJ)] = real(0.0015); }, T,
             T, 1, 1, T, 0},
        Case{"no free overfall: mean level plus the face's bed depth",
             [](Scene& s) {
               s.s.side_wet_dry_depth = real(0.01);
               s.h[s.at(kI, kJ)] = real(0.012);
               s.h[s.at(kI, kJ + 1)] = real(0.006);   // U: mean 0.009, closed
               s.h[s.at(kI + 1, kJ)] = real(0.006);
               s.dv[s.at(kI, kJ)] = real(0.002);      // V: 0.009 + 0.002, open
             },
             F, T, 1, 1, T, 0},
        Case{"METHOD B U pass keeps the V candidate closed",
             [](Scene& s) { s.s.method_b = true; }, T, F, 1, 1, T, 0},
        Case{"METHOD B U pass: a kept open V candidate still meets the depth test",
             [](Scene& s) {
               s.s.method_b = true;
               s.vwet[s.at(kI, kJ)] = T;
               s.h[s.at(kI + 1, kJ)] = real(-1);
             },
             T, F, 1, 1, T, 0}),
    [](const ::testing::TestParamInfo<Case>& info) { return "Case" + std::to_string(info.index); });

// The row lists decide which cells are visited and in what order: a cell off the lists
// keeps its flags, and a level-boundary cell listed after the flow-boundary cell beside it
// reads the wetness that cell has just been given.
TEST_F(CellFaceFlags, CellsAreVisitedInTheOrderOfTheirRowList) {
  for (bool reversed : {false, true}) {
    Scene s;
    s.lists();
    // Row kJ: (kI, kJ) a level boundary with a null cell at kI - 1 takes its V face from the
    // wetness of (kI + 1, kJ), a flow boundary made wet by its null cell at kI + 2.
    s.null_cell(kI - 1, kJ);
    s.null_cell(kI + 2, kJ);
    s.hbc[s.at(kI, kJ)] = T;
    s.fbc[s.at(kI + 1, kJ)] = T;
    s.cwet[s.at(kI + 1, kJ)] = F;
    const std::size_t row = static_cast<std::size_t>(kJ - 1);
    s.row_count[row] = 2;
    s.row_cells[s.at(1, kJ)] = reversed ? kI + 1 : kI;
    s.row_cells[s.at(2, kJ)] = reversed ? kI : kI + 1;
    // A computed cell of the next row left off its list.
    s.row_count[row + 1] = 0;
    s.uwet[s.at(kI, kJ + 1)] = T;
    s.upu[s.at(kI, kJ + 1)] = real(0.25);
    bool error = false;
    ASSERT_TRUE(s.run(error));
    EXPECT_EQ(s.cwet[s.at(kI + 1, kJ)], T);
    EXPECT_EQ(s.vwet[s.at(kI, kJ)], reversed ? T : F) << "reversed " << reversed;
    EXPECT_EQ(s.uwet[s.at(kI, kJ + 1)], T);
    EXPECT_EQ(s.upu[s.at(kI, kJ + 1)], real(0.25));
  }
}

// The friction divisor of a face drawing on a cell shallower than F: G = 0.001, F - d = 0.02,
// p = 1 gives min(20, 10) * 10 = 100; the flow's direction picks the cell.
TEST_F(CellFaceFlags, NegativeDepthRuleRaisesTheDivisorOfFacesLeavingShallowCells) {
  struct Nd {
    real depth_here, depth_next, u, g, p;
    bool on;
    double frdu;
  };
  const Nd cases[] = {
      {real(0.03), real(1), real(1), real(0.001), real(1), true, 100},      // flow leaves the shallow cell
      {real(1), real(0.03), real(-1), real(0.001), real(1), true, 100},     // flow back out of the next cell
      {real(1), real(0.03), real(1), real(0.001), real(1), true, 7},        // flow into the shallow cell
      {real(0.045), real(1), real(1), real(0.01), real(0), true, 1},        // 0.5 * 1, floored at 1
      {real(0.04), real(1), real(1), real(0.005), real(0.5), true, 6.32455532},  // 2 * 10^0.5
      {real(0.03), real(1), real(1), real(0.001), real(1), false, 7},       // the rule off
  };
  for (const Nd& c : cases) {
    Scene s;
    s.lists();
    s.s.negative_depth = c.on;
    s.s.nd_depth = real(0.05);
    s.s.nd_scale = c.g;
    s.s.nd_exponent = c.p;
    s.h[s.at(kI, kJ)] = c.depth_here;
    s.h[s.at(kI, kJ + 1)] = c.depth_next;
    s.h[s.at(kI + 1, kJ)] = c.depth_next;
    s.u[s.at(kI, kJ)] = c.u;
    s.v[s.at(kI, kJ)] = c.u;
    bool error = false;
    ASSERT_TRUE(s.run(error));
    ASSERT_EQ(s.uwet[s.at(kI, kJ)], T);
    EXPECT_NEAR(s.frdu[s.at(kI, kJ)], c.frdu, 1e-4) << c.depth_here << " " << c.u;
    EXPECT_NEAR(s.frdv[s.at(kI, kJ)], c.frdu, 1e-4) << c.depth_here << " " << c.u;
  }
}

TEST_F(CellFaceFlags, FieldsSmallerThanTheGridAreRefused) {
  Scene s;
  s.lists();
  s.frdv.resize(3);
  s.uwet[s.at(kI, kJ)] = F;
  bool error = false;
  EXPECT_FALSE(s.run(error));
  EXPECT_EQ(s.uwet[s.at(kI, kJ)], F);
}

}  // namespace
}  // namespace kivran::testing
