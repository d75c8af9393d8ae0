// Face values from cell values: the combination rules, code-4 cells, the window's edges and
// interrogated material faces, on a 6 x 5 padded grid, in both widths.

#include <gtest/gtest.h>

#include <vector>

#include "classic_solver/face_values.h"
#include "commands/control_settings.h"

namespace kivran::testing {
namespace {

namespace cs = kivran::classic_solver;

template <class T>
class FaceValues : public ::testing::Test {
 protected:
  // Padded 6 x 5, window i 3..4, j 2..4.
  cs::SolverGrid g{6, 5, 3, 4, 2, 4};
  std::vector<T> cell = std::vector<T>(30, T(0.02));
  std::vector<T> u = std::vector<T>(30, T(-1)), v = std::vector<T>(30, T(-1));
  std::vector<std::int32_t> code = std::vector<std::int32_t>(30, 0);
  std::vector<std::int32_t> material = std::vector<std::int32_t>(90, 0);
  T& c(int i, int j) { return cell[g.at(i, j)]; }
  T uf(int i, int j) { return u[g.at(i, j)]; }
  T vf(int i, int j) { return v[g.at(i, j)]; }
  void run(cs::FaceRule r, std::vector<T> table = {}) {
    cs::face_values_from_cells<T>(cell, u, v, code, material, g, r, table);
  }
};
using Widths = ::testing::Types<float, double>;
TYPED_TEST_SUITE(FaceValues, Widths);

TYPED_TEST(FaceValues, CombinationRules) {
  using T = TypeParam;
  this->c(3, 3) = T(0.04);  // U face (3,2) and V face (2,3) see 0.02 and 0.04
  struct Case {
    cs::FaceCombine rule;
    double expected;
  };
  for (const Case& k : {Case{cs::FaceCombine::arithmetic, 0.0009}, Case{cs::FaceCombine::harmonic, 0.00071111},
                        Case{cs::FaceCombine::minimum, 0.0004}}) {
    this->run({false, k.rule});
    EXPECT_NEAR(this->uf(3, 2), k.expected, 1e-7);
    EXPECT_NEAR(this->vf(2, 3), k.expected, 1e-7);
    EXPECT_NEAR(this->uf(3, 3), k.expected, 1e-7);  // 0.04 and 0.02 the other way round
    EXPECT_NEAR(this->uf(4, 4), 0.0004, 1e-7);      // equal cells
  }
}

TYPED_TEST(FaceValues, InactiveCellsAndWindowEdges) {
  using T = TypeParam;
  this->code[this->g.at(4, 3)] = cs::kCodeInactive;
  this->c(4, 4) = T(0.04);
  this->run({});
  EXPECT_EQ(this->uf(4, 3), T(-1));  // both faces of the code-4 cell
  EXPECT_EQ(this->vf(4, 3), T(-1));
  EXPECT_EQ(this->uf(4, 2), T(-1));  // a face onto it from the low side
  EXPECT_EQ(this->vf(3, 3), T(-1));
  EXPECT_NEAR(this->uf(4, 4), 0.0009, 1e-7);
  // The low side of the window is extended by one cell; the high side is not.
  EXPECT_NEAR(this->uf(2, 1), 0.0004, 1e-7);
  EXPECT_NEAR(this->vf(2, 1), 0.0004, 1e-7);
  EXPECT_EQ(this->uf(5, 2), T(-1));
  EXPECT_EQ(this->uf(3, 5), T(-1));
  EXPECT_NEAR(this->vf(4, 4), 0.0009, 1e-7);  // V face (4,4) lies beyond i2 but belongs to cell (4,4)
}

TYPED_TEST(FaceValues, InterrogatedMaterialsTakeTheTableValueUnsquared) {
  using T = TypeParam;
  const int plane = 30;
  this->material[plane + this->g.at(3, 2)] = 2;      // U face (3,2)
  this->material[2 * plane + this->g.at(3, 3)] = 1;  // V face (3,3)
  this->material[plane + this->g.at(4, 4)] = 9;      // no such material: left alone
  this->c(3, 3) = T(1e9);                            // cells are not read
  this->run({true, cs::FaceCombine::harmonic}, {T(0.03), T(0.05)});
  EXPECT_EQ(this->uf(3, 2), T(0.05));
  EXPECT_EQ(this->vf(3, 3), T(0.03));
  EXPECT_EQ(this->uf(4, 4), T(-1));
}

}  // namespace
}  // namespace kivran::testing

namespace kivran::testing {
namespace {

// The run's settings pick the rule in a fixed order: interrogated material faces, then
// Chezy or Manning's M, then the cell-sides choice.
TEST(FaceRuleFromSettings, PrecedenceOfTheSettings) {
  struct Case {
    std::int32_t code;
    bool interrogate, average_n, maximum_n;
    bool material_faces;
    cs::FaceCombine combine;
  };
  const Case cases[] = {
      {-3, true, true, false, true, cs::FaceCombine::harmonic},
      {-3, false, false, true, false, cs::FaceCombine::minimum},
      {-1, true, true, false, false, cs::FaceCombine::harmonic},  // n not from the materials file
      {0, false, true, false, false, cs::FaceCombine::arithmetic},  // Chezy
      {5, false, false, true, false, cs::FaceCombine::arithmetic},  // Chezy recalculated
      {-2, false, true, true, false, cs::FaceCombine::arithmetic},  // Manning's M
      {-1, false, false, false, false, cs::FaceCombine::arithmetic},
  };
  for (const Case& c : cases) {
    commands::reset_control_settings();
    auto& st = commands::control_settings().hydraulics.stability;
    st.bed_resistance_code = c.code;
    st.cell_sides_interrogate = c.interrogate;
    st.cell_sides_average_n = c.average_n;
    st.cell_sides_maximum_n = c.maximum_n;
    const cs::FaceRule r = cs::face_rule_from_settings();
    EXPECT_EQ(r.material_faces, c.material_faces) << c.code;
    if (!r.material_faces) {
      EXPECT_EQ(r.combine, c.combine) << c.code;
    }
  }
  commands::reset_control_settings();
}

}  // namespace
}  // namespace kivran::testing
