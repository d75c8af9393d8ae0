// The quadtree element numbers of the sample code: padded indices on the working level go to
// the mesh's query two less, by element code, over a stand-in mesh of 3 rows by 5 columns
// whose element numbers name their own position.

#include <gtest/gtest.h>

#include <string>

#include "core_services_test.h"
#include "fatal_capture.h"
#include "geometry_control/domain_2d.h"
#include "geometry_control/kgc_state.h"
#include "subgrid_preprocessing/mc_quadtree.h"
#include "subgrid_preprocessing/mc_sampling.h"

namespace kivran::testing {
namespace {

namespace gc = kivran::geometry_control;
namespace mc = kivran::subgrid_preprocessing;

struct Asked {
  int i = 0, j = 0, level = 0, kind = 0;
};
Asked g_asked;

// Kind k at row i, column j of level L is element 1000 L + 100 k + 10 i + j; rows 1..3 and
// columns 1..5 (corners from 0) hold one.
bool stand_in(int i, int j, int level, int kind, int& number) {
  g_asked = Asked{i, j, level, kind};
  const int low = kind == 1 ? 0 : 1;
  if (i < low || j < low || i > 3 || j > 5) {
    number = -1;
    return false;
  }
  number = 1000 * level + 100 * kind + 10 * i + j;
  return true;
}

class McQuadtree : public CoreServicesTest {
 protected:
  void SetUp() override {
    CoreServicesTest::SetUp();
    gc::kgc_run_settings() = gc::KgcRunSettings{};
    gc::kgc_run_settings().solver_select = 3;
    gc::domains_2d().reset();
    gc::kdinit_2d_domain(2);
    mc::mc_quadtree_queries().mesh_number = &stand_in;
  }
  void TearDown() override {
    mc::mc_quadtree_queries() = mc::McQuadtreeQueries{};
    CoreServicesTest::TearDown();
  }
};

TEST_F(McQuadtree, PaddedIndicesOfEachCodeFindTheirElementOnTheWorkingLevel) {
  struct Case {
    int i, j, code;
    bool found;
    int number;
  };
  const Case cases[] = {
      {3, 7, 2, true, 2215},   // cell row 1, column 5: row first
      {5, 4, 3, true, 2332},   // u face row 3, column 2
      {4, 6, 4, true, 2424},   // v face row 2, column 4
      {2, 3, 1, true, 2101},   // corner row 0, column 1
      {2, 3, 2, false, -1},    // no cell in row 0
      {6, 3, 2, false, -1},    // past the last row
  };
  for (const Case& c : cases) {
    bool found = true;
    int number = 0;
    EXPECT_EQ(mc::ortis_get_mesh_num_ver2(c.i, c.j, c.code, found, number), c.found) << c.i << "," << c.j;
    EXPECT_EQ(found, c.found);
    EXPECT_EQ(number, c.number) << c.i << "," << c.j << " code " << c.code;
    EXPECT_EQ(g_asked.i, c.i - 2);
    EXPECT_EQ(g_asked.j, c.j - 2);
    EXPECT_EQ(g_asked.level, 2);
    EXPECT_EQ(g_asked.kind, c.code);
  }
  // Any other code finds nothing, silently and without asking the mesh.
  for (const int code : {0, 5, -2}) {
    g_asked = Asked{};
    bool found = true;
    int number = 0;
    EXPECT_FALSE(mc::ortis_get_mesh_num_ver2(3, 3, code, found, number));
    EXPECT_FALSE(found);
    EXPECT_EQ(number, -1);
    EXPECT_EQ(g_asked.kind, 0);
  }
  EXPECT_EQ(out(), "");
}

TEST_F(McQuadtree, OutsideAQuadtreeRunTheSetUpStopsWithAFailedStatus) {
  gc::kgc_run_settings().solver_select = 2;
  bool found = true;
  int number = 0;
  const std::string text = fatal_console_text(out_, [&] { mc::ortis_get_mesh_num_ver2(3, 3, 2, found, number); });
  EXPECT_NE(text.find("Should not be here [ortis_get_mesh_num_ver2 - not ss_ORTIS], please contact "), std::string::npos)
      << text;
  EXPECT_NE(core::exit_state().exit_code, 0);
  EXPECT_FALSE(found);
  EXPECT_EQ(number, -1);
}

}  // namespace
}  // namespace kivran::testing
