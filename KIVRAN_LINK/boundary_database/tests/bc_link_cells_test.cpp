// The rules the grid's and the mesh's readers share for the cells of a 1D link: the node an SX
// object is snapped to, an HX cell's nodes and share, a cell met by a second HX object, and the
// pit test of an automatic connection; each under the grid's and the mesh's rules.

#include "boundary_database/bc_link_cells.h"

#include <gtest/gtest.h>

#include <iterator>
#include <optional>
#include <string>
#include <vector>

#include "core_services_test.h"
#include "kivran/real.h"

namespace kivran::testing {
namespace {

namespace bd = kivran::boundary_database;
constexpr double kTol = sizeof(real) == 8 ? 1e-9 : 1e-6;

class BcLinkCells : public CoreServicesTest {};

// Only different nodes count: one met at several vertices is one match, on the grid and the
// mesh alike.
TEST_F(BcLinkCells, SnappedNodesCountEachNodeOnce) {
  struct Case {
    std::vector<int> hits;  // the node at each vertex, 0 for none
    int count, last;
  };
  const Case cases[] = {
      {{4}, 1, 4},              // a point on a node
      {{4, 4}, 1, 4},           // a two-vertex line with both ends on one node
      {{0, 4}, 1, 4},           // a line whose second end alone meets one
      {{4, 0, 0, 0, 4}, 1, 4},  // a closed ring with its first and last vertex on one node
      {{4, 7}, 2, 7},           // two nodes: ambiguous
      {{4, 7, 4}, 2, 4},        // ... however often each is met
      {{0, 0, 0}, 0, 0},        // no node
  };
  for (const Case& c : cases) {
    const bd::SxSnappedNodes s =
        bd::sx_snapped_nodes(c.hits.size(), [&](std::size_t v) { return c.hits[v]; });
    EXPECT_EQ(s.count, c.count) << c.hits.size();
    EXPECT_EQ(s.node, c.last) << c.hits.size();
  }
}

// The CN line of an SX object: the first of kind 0 at its vertices, in vertex order, that
// reaches a node; one met on the way that reaches none is marked used and passed by.
TEST_F(BcLinkCells, SxTakesTheFirstCnLineThatReachesANode) {
  bd::BcReaderContext c;
  c.snap_tolerance = 0.01;
  c.connections = {{.x = 0, .y = 0, .kind = 1, .node = 4},
                   {.x = 0, .y = 0, .kind = 0, .node = 0},
                   {.x = 10, .y = 5, .kind = 0, .node = 7},
                   {.x = 10, .y = 5, .kind = 0, .node = 9},
                   {.x = 20, .y = 0, .kind = 0, .node = 3}};
  c.set_object({0, 10}, {0, 5}, "sx");
  EXPECT_EQ(bd::sx_cn_connection(c), 3);
  const bool used[] = {false, true, true, false, false};
  for (std::size_t k = 0; k < c.connections.size(); ++k) EXPECT_EQ(c.connections[k].used, used[k]) << k;
  c.set_object({5, 20.5}, {5, 0}, "far");
  EXPECT_EQ(bd::sx_cn_connection(c), 0);
}

// A line from node 5 (weight 1 at its start) to node 9 (weight 1 at its end): the nearer node
// is the main one and the other's share is the cell's place along the line, at most one half.
TEST_F(BcLinkCells, HxShareFollowsThePlaceAlongTheSegment) {
  bd::StretchWeights w;
  w.a = 5;
  w.b = 9;
  w.wa_p = real(1);
  w.wb_q = real(1);
  struct Case {
    double t;
    int main, other;
    double weight;
  };
  for (const Case& c : {Case{0.3, 5, 9, 0.3}, Case{0.8, 9, 5, 0.2}, Case{0.5, 5, 9, 0.5},
                        Case{1.4, 9, 5, 0.0}, Case{-0.2, 5, 9, 0.0}}) {
    for (const bd::BcReaderRules* r : {&bd::kGridReaderRules, &bd::kMeshReaderRules}) {
      const bd::HxCellShare s = bd::hx_cell_share(w, c.t, *r);
      EXPECT_EQ(s.main, c.main) << c.t;
      EXPECT_EQ(s.other, c.other) << c.t;
      EXPECT_NEAR(s.weight, c.weight, kTol) << c.t;
    }
  }
  // Node a weighing less than one over the segment: the blend runs on a's weights, b first.
  w.wa_p = real(0.25);
  w.wa_q = real(0.5);
  const bd::HxCellShare s = bd::hx_cell_share(w, 0.5, bd::kMeshReaderRules);
  EXPECT_EQ(s.main, 9);
  EXPECT_EQ(s.other, 5);
  EXPECT_NEAR(s.weight, 0.375, kTol);
}

// One cell met by HX and QT objects in turn, each step on the holder the step before left. The
// grid: a later object meets the cell with CHECK 2108, its own object in silence. The mesh: an
// HX line keeps its cell in silence; a QT line meeting another object's cell frees it with
// ERROR 2032, so that the next line takes it.
TEST_F(BcLinkCells, HxCellMetTwice) {
  struct Step {
    const bd::BcReaderRules* rules;
    int object, slot, start;
    bool qt_line, refused;
    const char* message;  // written by the step, nullptr for none
    int holder;           // the holding object after the step
  };
  const Step grid[] = {
      {&bd::kGridReaderRules, 1, 2, 0, false, false, nullptr, 1},
      {&bd::kGridReaderRules, 1, 3, 0, false, true, nullptr, 1},
      {&bd::kGridReaderRules, 2, 5, 4, false, true, "CHECK 2108 - 2D HX link applied more than once at cell.",
       1},
  };
  const Step mesh[] = {
      {&bd::kMeshReaderRules, 1, 1, 0, false, false, nullptr, 1},
      {&bd::kMeshReaderRules, 2, 2, 0, false, true, nullptr, 1},
      {&bd::kMeshReaderRules, 1, 2, 0, true, true, nullptr, 1},
      {&bd::kMeshReaderRules, 3, 2, 0, true, true, "ERROR 2032 - Trying to apply a QT boundary", 0},
      {&bd::kMeshReaderRules, 4, 3, 0, true, false, nullptr, 4},
  };
  for (const auto& steps : {std::vector<Step>(std::begin(grid), std::end(grid)),
                            std::vector<Step>(std::begin(mesh), std::end(mesh))}) {
    bd::HxHolder h;
    for (const Step& st : steps) {
      out_.str("");
      EXPECT_EQ(bd::hx_cell_refused(h, st.object, st.slot, st.start, st.qt_line, *st.rules, 1, 2), st.refused)
          << st.object;
      if (st.message != nullptr)
        EXPECT_NE(out().find(st.message), std::string::npos) << out();
      else
        EXPECT_EQ(out().find(" 2"), std::string::npos) << out();
      EXPECT_EQ(h.object, st.holder) << st.object;
    }
    EXPECT_EQ(h.slot, steps.size() == 3 ? 2 : 3);  // the first taker's link is kept
  }
}

TEST_F(BcLinkCells, PitTestOfAnAutomaticConnection) {
  struct Case {
    const char* flags;
    int kind;
    bool by_kind, by_p;
    bool pit;
    double offset;
    bool spread_as_pit, mesh_pit;
  };
  const Case cases[] = {
      {"  ", 1, true, true, true, 0.2, true, true},     // a pit by its kind
      {"  ", 2, true, true, true, 0.0, true, true},     // kind 2: a pit with no offset
      {"  ", 5, true, true, false, 0.0, false, false},  // a node
      {" S", 1, true, true, true, 0.2, false, true},    // S: spread as a node
      {"G ", 5, true, true, false, 0.0, true, false},   // G: spread as a pit
      {"Xp", 5, false, true, true, 0.2, true, true},    // the flags' second character
      {"XX", 5, false, true, true, 0.2, true, false},   // the grid's connected mark
      {"  ", 5, false, false, true, 0.2, true, true},   // the oldest codes: every node a pit
  };
  for (const Case& c : cases) {
    const bd::PitConnection g =
        bd::pit_connection(c.flags, c.kind, c.by_kind, c.by_p, 0.2, bd::kGridReaderRules);
    EXPECT_EQ(g.pit, c.pit) << c.flags << c.kind;
    EXPECT_DOUBLE_EQ(g.offset, c.offset) << c.flags << c.kind;
    EXPECT_EQ(g.spread_as_pit, c.spread_as_pit) << c.flags << c.kind;
    EXPECT_EQ(bd::pit_connection(c.flags, c.kind, c.by_kind, c.by_p, 0.2, bd::kMeshReaderRules).pit,
              c.mesh_pit)
        << c.flags << c.kind;
  }
  // The code it is read from: four characters, its type in upper case and its flags.
  struct Code {
    const char* connection;
    const char *code, *type, *flags;
    bool passed_over;
  };
  for (const Code& c : {Code{"sxGp", "sxGp", "SX", "Gp", false}, Code{"SX", "SX  ", "SX", "  ", false},
                        Code{"----9", "----", "--", "--", true}, Code{"--", "--  ", "--", "  ", false}}) {
    const bd::PitCode p = bd::pit_code(c.connection);
    EXPECT_EQ(p.code, c.code);
    EXPECT_EQ(p.type, c.type);
    EXPECT_EQ(p.flags, c.flags);
    EXPECT_EQ(p.passed_over, c.passed_over) << c.connection;
  }
}

// The grid's pit names its width and the cells it wants; the mesh's reader the cells wanted
// alone, its spreading the width alone; a spread short of cells names the rule it spread by.
TEST_F(BcLinkCells, PitCellMessagesGiveTheirDetails) {
  struct Case {
    std::optional<real> width;
    int wanted;
    const char* third;
  };
  for (const Case& c :
       {Case{real(30), 16, "\nPit Width = 30.  Number Cells Wanted = 16\n"},
        Case{std::nullopt, 12, "\nNumber Cells Wanted = 12\n"}, Case{real(30), -1, "\nPit Width = 30.\n"}}) {
    out_.str("");
    bd::report_pit_cell_limit(10, c.width, c.wanted, 1, 2);
    EXPECT_NE(out().find("WARNING 2215 - Exceeded limit of 2D cells connected to 1D pit object.\n"
                         "Limit of connected cells = 10\n"),
              std::string::npos)
        << out();
    EXPECT_NE(out().find(c.third), std::string::npos) << out();
  }
  out_.str("");
  const bd::SpreadShortfall counts{real(3.5), 4, 2};
  bd::report_spread_shortfall(true, &counts, 1, 2);
  EXPECT_NE(out().find("ERROR 2216 - Could not find enough 2D cells to spread 1D pit connection over.\n"
                       "Pit Width = 3.5\nNumber Cells Wanted = 4  Number Cells Found = 2"),
            std::string::npos)
      << out();
  bd::report_spread_shortfall(false, &counts, 1, 2);
  EXPECT_NE(out().find("ERROR 2217 - Could not find enough 2D cells to spread 1D node connection over.\n"
                       "Node Width = 3.5\n"),
            std::string::npos)
      << out();
}

// An SX link above its bed: the grid gives the bed beside the difference, the mesh beside the
// cells' top. A lowered cell's CHECK shows on the grid's console; the mesh keeps it to the log,
// but not its WARNING.
TEST_F(BcLinkCells, SxLinkMessagesUnderEachRule) {
  bd::report_sx_above_bed(true, 12.5, 11.25, bd::kGridReaderRules, 1, 2);
  EXPECT_NE(out().find("ERROR 2050 - Lowest ZC elevation at/along SX link is above 1D node bed.\n"
                       "ZC + Wet/Dry Depth = 12.5\n1D Node Bed = 11.25  Difference = 1.25\n"),
            std::string::npos)
      << out();
  out_.str("");
  bd::report_sx_above_bed(false, 12.5, 11.25, bd::kMeshReaderRules, 1, 2);
  EXPECT_NE(out().find("WARNING 2050 - Lowest ZC elevation at/along SX link is above 1D node bed.\n"
                       "ZC + Wet/Dry Depth = 12.5  1D Node Bed = 11.25\nDifference = 1.25\n"),
            std::string::npos)
      << out();
  struct Case {
    const bd::BcReaderRules* rules;
    double amount;
    bool on_console;
  };
  for (const Case& c : {Case{&bd::kGridReaderRules, 0.2, true}, Case{&bd::kMeshReaderRules, 0.2, false},
                        Case{&bd::kMeshReaderRules, 0.5, true}}) {
    out_.str("");
    bd::report_sx_lowered("ZC", c.amount, 0.3, "m", 0, *c.rules, 1, 2);
    EXPECT_EQ(out().find(" 2118 - Lowered SX ZC Zpt by ") != std::string::npos, c.on_console) << out();
  }
}

}  // namespace
}  // namespace kivran::testing
