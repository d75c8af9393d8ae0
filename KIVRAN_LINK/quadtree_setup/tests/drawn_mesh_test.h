#pragma once
// A test of the quadtree routines on the drawn mesh of a coarse cell beside four fine ones,
// built by the real mesh library; fatal paths throw, and a failed test shows the console.

#include <iostream>

#include "../../gis/tests/gis_test_support.h"
#include "cell_selection/qt_mesh.h"
#include "core/exit_state.h"
#include "level_drawing.h"
#include "quadtree_setup/mesh_library.h"

namespace kivran::testing {

class DrawnMeshTest : public GisTest {
 protected:
  explicit DrawnMeshTest(double fine_size = 1) : fine_size_(fine_size) {}
  void SetUp() override {
    GisTest::SetUp();
    previous_ = core::set_terminator(&core::throwing_terminator);
    quadtree_setup::mesh_library() = quadtree_setup::ortis_library_exports();
    quadtree_setup::mesh_library().free_mesh();
    cell_selection::qt_model().reset();
    build_coarse_beside_fine(fine_size_);
  }
  void TearDown() override {
    quadtree_setup::mesh_library() = quadtree_setup::ortis_library_exports();
    quadtree_setup::mesh_library().free_mesh();
    cell_selection::qt_model().reset();
    core::set_terminator(previous_);
    if (HasFailure()) std::cerr << out();
    GisTest::TearDown();
  }

 private:
  double fine_size_;
  core::TerminateFn previous_ = nullptr;
};

}  // namespace kivran::testing
