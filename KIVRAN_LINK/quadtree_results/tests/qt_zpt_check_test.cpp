// The quadtree mesh's elevation check on a 2 m cell beside four 1 m cells: numbers outside
// the Zpt range and numbers that are none, reported at their elements as errors or, under
// old defaults, warnings.

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>

#include "../../gis/tests/gis_test_support.h"
#include "../../quadtree_setup/tests/level_drawing.h"
#include "cell_selection/qt_mesh.h"
#include "core/exit_state.h"
#include "core/text.h"
#include "quadtree_results/qt_zpt_check.h"
#include "quadtree_setup/mesh_library.h"
#include "quadtree_setup/qt_mesh_data.h"

namespace kivran::testing {
namespace {

using cell_selection::qt_model;

class QtZptCheck : public GisTest {
 protected:
  void SetUp() override {
    GisTest::SetUp();
    previous_ = core::set_terminator(&core::throwing_terminator);
    quadtree_setup::mesh_library().free_mesh();
    qt_model().reset();
    build_coarse_beside_fine(1);
    auto& q = qt_model();
    for (std::size_t k = 0; k < q.cells.size(); ++k) q.cells[k].zc = 10.0 + static_cast<double>(k);
    q.zu.assign(q.u_faces.size(), 5.0);
    q.zv.assign(q.v_faces.size(), 6.0);
    q.zh.assign(q.corners.size(), 7.0);
  }
  void TearDown() override {
    quadtree_setup::mesh_library().free_mesh();
    qt_model().reset();
    core::set_terminator(previous_);
    GisTest::TearDown();
  }
  std::int32_t reports = 0;
  double lowest = 1e30, highest = -1e30;
  bool error = false;
  core::TerminateFn previous_ = nullptr;
};

TEST_F(QtZptCheck, ACleanMeshSpansItsElevations) {
  quadtree_results::ortis_check_zpt_range("ERROR   ", -9998, 99998, reports, lowest, highest, error);
  EXPECT_EQ(reports, 0);
  EXPECT_FALSE(error);
  EXPECT_EQ(lowest, 5.0);
  EXPECT_EQ(highest, 14.0);
}

TEST_F(QtZptCheck, ANanCornerIsReportedAtItsPlaceAndLeftOutOfTheRange) {
  auto& q = qt_model();
  q.zh[3] = std::numeric_limits<double>::quiet_NaN();
  quadtree_results::ortis_check_zpt_range("ERROR   ", -9998, 99998, reports, lowest, highest, error);
  EXPECT_EQ(reports, 1);
  EXPECT_TRUE(error);
  EXPECT_EQ(lowest, 5.0);
  EXPECT_EQ(highest, 14.0);
  EXPECT_NE(out().find("ERROR 2445 - Invalid (NaN) ZH value."), std::string::npos) << out();
  EXPECT_EQ(out().find("2444"), std::string::npos);
}

// Below the range under both defaults; a value at a limit is inside; values outside still
// count in the range returned.
TEST_F(QtZptCheck, OutsideTheRangeAsErrorOrWarning) {
  auto& q = qt_model();
  q.cells[0].zc = -9998.5;
  q.zv[0] = 99998.0;
  for (const char* word : {"ERROR   ", "WARNING "}) {
    reports = 0;
    error = false;
    lowest = 1e30;
    const std::size_t from = out().size();
    quadtree_results::ortis_check_zpt_range(word, -9998, 99998, reports, lowest, highest, error);
    const std::string text = out().substr(from);
    EXPECT_EQ(reports, 1) << word;
    EXPECT_EQ(error, std::string(word) == "ERROR   ");
    EXPECT_NE(text.find(std::string(core::trimmed(word)) + " 2444 - ZC of -9998.500 outside Zpt Range Check."),
              std::string::npos)
        << text;
    EXPECT_EQ(lowest, -9998.5);
    EXPECT_EQ(highest, 99998.0);
  }
}

}  // namespace
}  // namespace kivran::testing
