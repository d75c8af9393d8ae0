// Flow-line elements placed along a segment: cells, faces, fetches, face path and weights.

#include "commands/pass2_flowline.h"

#include <gtest/gtest.h>

#include "control_passes/tests/passes_test_support.h"

#include <tuple>
#include <vector>

namespace kivran::commands {
namespace {

// 5 rows by 7 columns of 10 m cells, unrotated at (1000, 2000).
PlacementGrid grid(bool external) {
  PlacementGrid g;
  g.cell = 10.0;
  g.first_row = 3;
  g.last_row = 7;
  g.first_col = 3;
  g.last_col = 9;
  g.x0 = 1000.0;
  g.y0 = 2000.0;
  g.external_solver = external;
  return g;
}

struct Segment {
  int i1, j1, i2, j2;
  double x1, y1, x2, y2;
};

// Runs the segment in counting mode and in storing mode; checks that both count alike.
FlowlineRecord place(const Segment& s, bool external, bool flow, bool head, PlotOutputTables& stored,
                     int calls = 1) {
  PlotOutputTables counted;
  counted.start_counting();
  FlowlineRecord scratch;
  for (int k = 0; k < calls; ++k)
    place_flowline_elements(s.i1, s.j1, s.i2, s.j2, s.x1, s.y1, s.x2, s.y2, counted, scratch, flow, head,
                            grid(external));
  PlotOutputCounts space;
  space.entries = counted.made.entries;
  space.longest_flow_line = scratch.n_elements;
  space.flow_lines = 1;
  stored.start_storing(space);
  const double xy[2] = {0, 0};
  FlowlineRecord& rec = stored.flow_line(stored.add_flow_line(1, xy, xy));
  for (int k = 0; k < calls; ++k)
    place_flowline_elements(s.i1, s.j1, s.i2, s.j2, s.x1, s.y1, s.x2, s.y2, stored, rec, flow, head, grid(external));
  EXPECT_EQ(rec.n_elements, scratch.n_elements);
  EXPECT_EQ(stored.made.entries, counted.made.entries);
  return rec;
}

using Kinds = std::vector<std::tuple<int, int, int>>;
Kinds kinds(const FlowlineRecord& r) {
  Kinds out;
  for (int k = 0; k < r.n_elements; ++k) out.emplace_back(r.elements[k].i, r.elements[k].j, r.elements[k].kind);
  return out;
}

class FlowlinePlacement : public kivran::testing::PassesTest {};

// A segment up the centre column of cells (i, 5), i = 4 to 6: every cell's right u-face.
const Segment kUp{4, 5, 6, 5, 25.0, 12.0, 25.0, 38.0};

TEST_F(FlowlinePlacement, ColumnSegmentUnderTheClassicSolver) {
  PlotOutputTables t;
  const FlowlineRecord r = place(kUp, false, false, false, t);
  EXPECT_EQ(kinds(r), (Kinds{{4, 5, 11}, {4, 5, 1}, {5, 5, 11}, {5, 5, 1}, {6, 5, 11}, {6, 5, 1}}));
  EXPECT_EQ(t.made.entries, 0);  // nothing is fetched per face under the classic solver
  // The face path runs along the right faces, from the bottom of the first to the top of
  // the last cell.
  ASSERT_EQ(r.n_path_vertices, 4);
  for (int k = 0; k < 4; ++k) {
    EXPECT_DOUBLE_EQ(r.elements[k].vertex_x, 1030.0);
    EXPECT_DOUBLE_EQ(r.elements[k].vertex_y, 2010.0 + 10.0 * k);
  }
  // Moving up: flow across u-faces counts negative, across v-faces positive.
  for (int k = 0; k < r.n_elements; ++k) {
    EXPECT_EQ(r.elements[k].u_flow, -1);
    EXPECT_EQ(r.elements[k].v_flow, 1);
    EXPECT_NEAR(r.elements[k].u_area, 1.0, 1e-6);
    EXPECT_NEAR(r.elements[k].v_area, 0.0, 1e-6);
  }
}

TEST_F(FlowlinePlacement, ExternalSolverFetchesFacesAndFlowTypesAddCompanions) {
  PlotOutputTables flow;
  const FlowlineRecord r = place(kUp, true, true, false, flow);
  EXPECT_EQ(kinds(r), (Kinds{{4, 5, 11}, {4, 5, 5}, {4, 5, 1}, {5, 5, 11}, {5, 5, 5}, {5, 5, 1}, {6, 5, 11},
                             {6, 5, 5}, {6, 5, 1}}));
  ASSERT_EQ(flow.made.entries, 6);
  EXPECT_EQ(flow.entry(1).type, 33);
  EXPECT_EQ(flow.entry(2).type, 31);
  EXPECT_EQ(std::tie(flow.entry(2).i1, flow.entry(2).j1, flow.entry(2).i2, flow.entry(2).j2),
            std::make_tuple(4, 5, -4, 5));
  EXPECT_EQ(r.elements[1].entry, 1);
  EXPECT_EQ(r.elements[2].entry, 2);
  EXPECT_EQ(flow.made.series, 0);  // fetches are not time series

  PlotOutputTables other;
  const FlowlineRecord q = place(kUp, true, false, false, other);
  EXPECT_EQ(q.n_elements, 6);
  EXPECT_EQ(other.made.entries, 3);
  EXPECT_EQ(other.entry(1).type, 31);
}

TEST_F(FlowlinePlacement, HeadLinesFetchEachCellAndMarkCellsMetAgain) {
  // A short level segment inside cell (4, 5), below its centre row: only the face below.
  const Segment s{4, 5, 4, 5, 22.0, 13.0, 28.0, 13.0};
  PlotOutputTables t;
  const FlowlineRecord r = place(s, false, false, true, t, 2);
  EXPECT_EQ(kinds(r), (Kinds{{4, 5, 11}, {3, 5, 2}, {4, 5, -1}, {3, 5, 2}}));
  ASSERT_EQ(t.made.entries, 2);
  EXPECT_EQ(t.entry(1).type, 10);
  EXPECT_EQ(t.entry(2).type, 10);
  EXPECT_EQ(r.elements[2].entry, 2);
}

TEST_F(FlowlinePlacement, AFaceSharedByTwoCellsOfARowIsTakenOnce) {
  // Mostly along row 4, crossing its centre row at x = 30, between cells (4, 5) and (4, 6):
  // (4, 5) finds the face on its right, (4, 6) the same face on its left, passed over.
  const Segment s{4, 4, 4, 7, 12.0, 14.0, 48.0, 16.0};
  PlotOutputTables t;
  const FlowlineRecord r = place(s, false, false, false, t);
  EXPECT_EQ(kinds(r), (Kinds{{4, 4, 11}, {3, 4, 2}, {4, 5, 11}, {3, 5, 2}, {4, 5, 1}, {4, 6, 11}, {4, 6, 2},
                             {4, 7, 11}, {4, 7, 2}}));
}

TEST_F(FlowlinePlacement, CellsOutsideTheActiveWindowAdvanceTheWalkOnly) {
  // From the ghost row 2 up to row 4: rows 3 and 4 are placed.
  const Segment s{2, 5, 4, 5, 25.0, -5.0, 25.0, 18.0};
  PlotOutputTables t;
  const FlowlineRecord r = place(s, false, false, false, t);
  EXPECT_EQ(kinds(r), (Kinds{{3, 5, 11}, {3, 5, 1}, {4, 5, 11}, {4, 5, 1}}));
}

TEST_F(FlowlinePlacement, StoringBeyondTheReservedElementsEndsTheRun) {
  PlotOutputTables t;
  PlotOutputCounts space;
  space.flow_lines = 1;
  space.longest_flow_line = 3;  // the segment needs 6
  t.start_storing(space);
  const double xy[2] = {0, 0};
  FlowlineRecord& rec = t.flow_line(t.add_flow_line(1, xy, xy));
  const std::string text = fatal([&] {
    place_flowline_elements(kUp.i1, kUp.j1, kUp.i2, kUp.j2, kUp.x1, kUp.y1, kUp.x2, kUp.y2, t, rec, false, false,
                            grid(false));
  });
  EXPECT_NE(text.find("ERROR 0590 - More flow-line elements than the space reserved for them."), std::string::npos);
}

}  // namespace
}  // namespace kivran::commands
