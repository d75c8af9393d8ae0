// Map output of a quadtree level through stand-ins of the quadtree mesh: a window of three
// rows by two columns (padded 7 by 6) with a cell outside the mesh, a dry cell, faces with
// and without values, corners of the level and one of another level; scalars, vectors (the
// value grid holds the magnitude) and a type the quadtree does not provide.

#include "map_output/quadtree_sampling.h"

#include <gtest/gtest.h>

#include <cmath>
#include <map>
#include <tuple>
#include <vector>

#include "core_services_test.h"
#include "fatal_capture.h"

namespace kivran::testing {
namespace {

namespace mo = kivran::map_output;

constexpr std::int32_t kDimI = 7, kDimJ = 6, kN1 = 2 * kDimI + 1;

// Elements by (mesh row i, column j, kind): cells 1..5 (mesh cell (3, 1) missing), faces
// 10..12.
const std::map<std::tuple<int, int, int>, int> kElements = {
    {{1, 1, 2}, 1}, {{2, 1, 2}, 2}, {{1, 2, 2}, 3}, {{2, 2, 2}, 4}, {{3, 2, 2}, 5},
    {{1, 1, 4}, 10},  // between cells 1 and 2
    {{2, 2, 4}, 11},  // between cells 4 and 5, without a value
    {{1, 1, 3}, 12},  // between cells 1 and 3
};
bool g_results = true;

bool get_mesh_num(std::int32_t i, std::int32_t j, std::int32_t level, std::int32_t kind, std::int32_t& e) {
  EXPECT_EQ(level, 1);
  const auto it = kElements.find({i, j, kind});
  e = it == kElements.end() ? -1 : it->second;
  return it != kElements.end();
}
std::int32_t activity(std::int32_t, bool, bool, double, double, std::int32_t, bool, std::span<std::uint8_t>) { return 5; }
bool fill_results(bool, std::int32_t, std::int32_t, std::vector<float>& x, std::vector<float>& y, std::vector<float>& nv,
                  std::vector<float>& vv) {
  x = {3, 2, 1, 4, 5};
  y = {4, 0, 1, 0, 0};
  nv = {10, 20, 30};
  vv = {6, 8, 0, 2, 1, 0};
  return g_results;
}
std::uint8_t face_flag(std::int32_t face, std::int32_t) { return face == 12 ? 0 : 1; }
void face_values(std::int32_t face, std::int32_t, std::int32_t, float& x, float& y, bool& no_x, bool& no_y) {
  x = face == 10 ? 0.0f : -99999.0f;
  y = face == 10 ? -2.0f : -99999.0f;
  no_x = no_y = face != 10;
}
// Node 3 is a corner of another level, at code 8 of working cell (2, 2): position (3, 4).
std::int32_t shares_corner(std::int32_t node, std::int32_t, std::int32_t& i, std::int32_t& j, std::int32_t& cell) {
  i = j = 2;
  cell = 4;
  return node == 3 ? 8 : 0;
}

class QuadtreeSampling : public CoreServicesTest {
 protected:
  void SetUp() override {
    CoreServicesTest::SetUp();
    core::exit_state().prompt_at_exit = false;
    g_results = true;
    mo::QuadtreeServices& s = mo::quadtree_services();
    s = {&get_mesh_num, &activity, &fill_results, &face_flag, &face_values, &shares_corner};
    lv_.dim_i = kDimI;
    lv_.dim_j = kDimJ;
    lv_.i_first = 3;
    lv_.i_last = 5;
    lv_.j_first = 3;
    lv_.j_last = 4;
    lv_.cell_wet = wet_;
    lv_.nodes = nodes_;
    lv_.activity = activity_;
    out_grids_.mask = mask_;
    out_grids_.value = value_;
    out_grids_.second = second_;
  }
  std::uint8_t flag(int a, int b) const { return out_grids_.flags[static_cast<std::size_t>(b * kN1 + a)]; }
  float value(int a, int b) const { return out_grids_.values[static_cast<std::size_t>(b * kN1 + a)]; }
  float direction(int a, int b) const { return out_grids_.directions[static_cast<std::size_t>(b * kN1 + a)]; }
  std::size_t cell(int i, int j) const { return static_cast<std::size_t>((j - 1) * kDimI + (i - 1)); }

  std::vector<logical4> wet_{kTrue4, kTrue4, kFalse4, kTrue4, kTrue4};
  // Corners (0, 0) and (1, 0) of the level around cell 1, and node 3 of another level.
  std::vector<mo::QuadtreeNode> nodes_{{2, 1, {1, 0, 0, 0}, 0, 0}, {2, 1, {1, 2, 0, 0}, 1, 0}, {2, 2, {}, 0, 0}};
  std::vector<std::uint8_t> activity_ = std::vector<std::uint8_t>(5), mask_ = std::vector<std::uint8_t>(kDimI * kDimJ, 9);
  std::vector<float> value_ = std::vector<float>(kDimI * kDimJ, 7.0f), second_ = value_;
  mo::QuadtreeLevel lv_;
  mo::QuadtreeGrids out_grids_;
};

TEST_F(QuadtreeSampling, ScalarCellsFacesCornersAndGaps) {
  mo::sample_quadtree_output(2, lv_, out_grids_);
  // Mask: the missing cell 255, the dry cell 0.
  EXPECT_EQ(mask_[cell(3, 3)], 1);
  EXPECT_EQ(mask_[cell(5, 3)], 255);
  EXPECT_EQ(mask_[cell(3, 4)], 0);
  EXPECT_EQ(mask_[cell(5, 4)], 1);
  EXPECT_EQ(mask_[cell(1, 1)], 0);  // outside the window
  EXPECT_EQ(flag(1, 1), 1);
  EXPECT_EQ(flag(1, 3), 0);
  EXPECT_EQ(flag(5, 1), 255);  // no element there
  EXPECT_EQ(flag(2, 1), 1);    // face 10
  EXPECT_EQ(flag(1, 2), 0);    // face 12
  EXPECT_EQ(flag(4, 3), 1);    // face 11
  EXPECT_EQ(flag(0, 0), 1);
  EXPECT_EQ(flag(2, 0), 1);
  EXPECT_EQ(flag(1, 0), 1);  // linked between two wet corners
  EXPECT_EQ(flag(3, 4), 1);  // the other level's corner takes cell 4's wet flag
  // Values: cells, the face with a value, corners, and the linked face their mean.
  EXPECT_EQ(value_[cell(3, 3)], 3.0f);
  EXPECT_EQ(value_[cell(5, 3)], -99999.0f);
  EXPECT_EQ(value(5, 1), -99999.0f);
  EXPECT_EQ(value(3, 3), 4.0f);
  EXPECT_EQ(value(2, 1), 0.0f);
  EXPECT_EQ(value(4, 3), -9999.0f);  // face 11 has no value and no corners to fill it
  EXPECT_EQ(value(0, 0), 10.0f);
  EXPECT_EQ(value(2, 0), 20.0f);
  EXPECT_EQ(value(3, 4), 30.0f);
  EXPECT_EQ(value(1, 0), 15.0f);
  EXPECT_EQ(value_[cell(1, 1)], 7.0f);  // outside the window: as it was
}

TEST_F(QuadtreeSampling, VectorsCarryMagnitudeInTheValueGridAndDirectionBeside) {
  mo::sample_quadtree_output(3, lv_, out_grids_);
  EXPECT_FLOAT_EQ(value_[cell(3, 3)], 5.0f);
  EXPECT_FLOAT_EQ(second_[cell(3, 3)], std::atan2(4.0f, 3.0f));
  EXPECT_EQ(second_[cell(5, 3)], -99999.0f);
  EXPECT_FLOAT_EQ(value(1, 1), 5.0f);
  EXPECT_FLOAT_EQ(direction(1, 1), std::atan2(4.0f, 3.0f));
  EXPECT_FLOAT_EQ(value(2, 1), 2.0f);  // face 10: (0, -2)
  EXPECT_FLOAT_EQ(direction(2, 1), std::atan2(-2.0f, 0.0f));
  EXPECT_FLOAT_EQ(value(0, 0), 10.0f);  // node (6, 8)
  EXPECT_FLOAT_EQ(value(2, 0), 2.0f);   // node (0, 2)
  EXPECT_FLOAT_EQ(value(1, 0), 6.0f);
  EXPECT_FLOAT_EQ(direction(1, 0), 0.5f * (std::atan2(8.0f, 6.0f) + std::atan2(2.0f, 0.0f)));
}

TEST_F(QuadtreeSampling, ATypeWithoutQuadtreeResultsGetsFlagsOnly) {
  g_results = false;
  mo::sample_quadtree_output(2, lv_, out_grids_);
  EXPECT_EQ(mask_[cell(3, 3)], 1);
  EXPECT_EQ(flag(1, 0), 1);
  EXPECT_EQ(value_[cell(3, 3)], 7.0f);
  for (const float v : out_grids_.values) EXPECT_EQ(v, -9999.0f);
}

TEST_F(QuadtreeSampling, WithoutTheQuadtreeMeshTheRunEnds) {
  mo::quadtree_services() = {};
  const std::string text = fatal_console_text(out_, [&] { mo::sample_quadtree_output(2, lv_, out_grids_); });
  EXPECT_NE(text.find("ERROR 0090 - Quadtree mesh lookups are not available in this build."), std::string::npos)
      << text;
}

}  // namespace
}  // namespace kivran::testing
