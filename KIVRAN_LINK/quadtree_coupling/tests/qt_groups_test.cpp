// Evaluation groups of a quadtree model handed to a recording stand-in of the library: the
// reporting locations' level, flow and volume, a structure line's consecutive groups, and
// routes on a two-level mesh built by the real mesh library.

#include <gtest/gtest.h>

#include <vector>

#include "../../quadtree_results/tests/qt_test_mesh.h"
#include "cell_selection/qt_mesh.h"
#include "quadtree_coupling/qt_groups.h"

namespace kivran::testing {
namespace {

namespace qc = quadtree_coupling;
namespace cs = cell_selection;

struct Sent {
  int n = 0, reduction = 0;
  std::vector<int> elements, codes;
  std::vector<double> weights, references, levels, factors;
};
std::vector<Sent> g_sent;
int g_error = 0;

void record(std::int32_t* n, std::int32_t* reduction, std::int32_t* elements, double* weights, double* references,
            double* levels, double* factors, std::int32_t* codes, std::int32_t* error) {
  Sent s;
  s.n = *n;
  s.reduction = *reduction;
  s.elements.assign(elements, elements + *n);
  s.codes.assign(codes, codes + *n);
  s.weights.assign(weights, weights + *n);
  s.references.assign(references, references + *n);
  s.levels.assign(levels, levels + 3 * *n);
  s.factors.assign(factors, factors + 3 * *n);
  g_sent.push_back(s);
  *error = g_error;
}

struct E {
  int element, quantity;
  double weight = 1, factor = 1;
};

class QtGroups : public QtMeshTest {
 protected:
  void SetUp() override {
    QtMeshTest::SetUp();
    g_sent.clear();
    g_error = 0;
  }
  static cs::QtPoObject& add(const char* name, int geometry, const std::vector<std::pair<int, std::vector<E>>>& types) {
    cs::QtModel& q = cs::qt_model();
    cs::QtPoObject o;
    o.name = name;
    o.geometry = geometry;
    for (const auto& [type, entries] : types) {
      o.types.push_back(type);
      o.first.push_back(static_cast<int>(q.po_elements.size()) + 1);
      o.count.push_back(static_cast<int>(entries.size()));
      for (const E& e : entries) q.po_elements.push_back({e.element, e.quantity, e.weight, false, e.factor});
    }
    q.po_objects.push_back(o);
    return q.po_objects.back();
  }
};

TEST_F(QtGroups, ReportingLocationsTakeALevelAFlowAndAVolume) {
  add("Gauge", 1, {{18, {{7, 10}, {8, 10}}}}).rl_number = 2;
  add("Reach", 2, {{38, {{3, 31, 1}, {4, 32, -1}, {5, 10}}}}).rl_number = 1;
  add("Pond", 3, {{56, {{1, 14}, {2, 14}}}}).rl_number = 1;
  add("Nowhere", 1, {{18, {{9, 10}}}});  // matches no reporting location
  add("Plain", 1, {{10, {{9, 10}}}});
  qc::QtGroupTables t;
  t.rl_points = {0, 0};
  t.rl_lines = {0};
  t.rl_regions = {0};
  EXPECT_EQ(qc::send_qt_evaluation_groups(0, t, &record), 3);
  ASSERT_EQ(g_sent.size(), 3u);
  // The level at the first entry's cell, a one-point mean.
  EXPECT_EQ(g_sent[0].elements, (std::vector<int>{7}));
  EXPECT_EQ(g_sent[0].codes, (std::vector<int>{9}));
  EXPECT_EQ(g_sent[0].reduction, 2);
  EXPECT_EQ(g_sent[0].references, (std::vector<double>{-9999.0}));
  // The flow across the line, signed by the faces' directions; the level entry is no point.
  EXPECT_EQ(g_sent[1].codes, (std::vector<int>{113, 213}));
  EXPECT_EQ(g_sent[1].weights, (std::vector<double>{1, -1}));
  EXPECT_EQ(g_sent[1].reduction, 1);
  EXPECT_EQ(g_sent[2].codes, (std::vector<int>{3, 3}));
  EXPECT_EQ(t.rl_points, (std::vector<int>{0, 1}));
  EXPECT_EQ(t.rl_lines, (std::vector<int>{2}));
  EXPECT_EQ(t.rl_regions, (std::vector<int>{3}));
  // The unmatched one gets no group and is reported, and no record 0 is touched.
  EXPECT_NE(out().find("Quadtree reporting location Nowhere matches no reporting location of its kind"),
            std::string::npos);
}

TEST_F(QtGroups, AStructureLineTakesConsecutiveGroups) {
  cs::QtModel& q = cs::qt_model();
  q.lfc.push_back({4, 14, {11.0, 12.0, 13.0}, {0.1, 0.2, 0.3}});
  add("Bridge", 2, {{37, {{3, 31, 1, 0.5}, {4, 32, -1, 1.0}}}}).structure_group = 1;
  add("Bridge", 2, {{60, {{7, 10}, {8, 10}}}});
  add("Bridge", 2, {{61, {}}});
  add("Culvert", 2, {{37, {{5, 31, 1, 1.0}}}}).structure_group = 2;
  qc::QtGroupTables t;
  t.structures.resize(2);
  t.structures[0].upstream_object = 2, t.structures[0].upstream_slot = 1;
  t.structures[0].downstream_object = 3, t.structures[0].downstream_slot = 1;
  EXPECT_EQ(qc::send_qt_evaluation_groups(0, t, &record), 10);
  const qc::QtStructureGroups& s = t.structures[0];
  EXPECT_EQ((std::vector<int>{s.flow, s.layered_flow, s.flow_area, s.layered_flow_area, s.upstream, s.downstream}),
            (std::vector<int>{1, 2, 3, 4, 5, 6}));
  const qc::QtStructureGroups& c = t.structures[1];  // no level objects: four
  EXPECT_EQ((std::vector<int>{c.flow, c.layered_flow, c.flow_area, c.layered_flow_area, c.upstream, c.downstream}),
            (std::vector<int>{7, 8, 9, 10, 0, 0}));
  EXPECT_EQ(g_sent[1].codes, (std::vector<int>{115, 215}));
  // The v-face's layers from its constriction entry; the u-face has none.
  EXPECT_EQ(g_sent[1].levels, (std::vector<double>{0, 0, 0, 11, 12, 13}));
  EXPECT_EQ(g_sent[1].factors, (std::vector<double>{0, 0, 0, 0.1, 0.2, 0.3}));
  EXPECT_EQ(g_sent[2].codes, (std::vector<int>{112, 212}));
  EXPECT_EQ(g_sent[2].weights, (std::vector<double>{0.5, 1.0}));  // the direction factors
  EXPECT_EQ(g_sent[3].codes, (std::vector<int>{114, 214}));
  EXPECT_EQ(g_sent[4].elements, (std::vector<int>{7, 8}));
  EXPECT_EQ(g_sent[4].reduction, 2);
  EXPECT_EQ(g_sent[5].n, 0);  // an upstream slot without level entries still takes its group
}

// Routes over the two-level mesh (10 m base cells from (1000, 2000), a 5 m block inside):
// elements at their padded positions, the route level as reference where it stands above
// the bed, corners and unknown cut-off types adding nothing; numbers follow the plot output's.
TEST_F(QtGroups, RoutesTakeTheirWorstValue) {
  two_levels();
  cs::QtModel& q = cs::qt_model();
  for (cs::QtCell& c : q.cells) c.zc = 5.0;
  add("Gauge", 1, {{18, {{1, 10}}}}).rl_number = 1;
  qc::QtGroupTables t;
  t.rl_points = {0};
  int cell_a = 0, cell_b = 0;
  ASSERT_TRUE(cs::qt_model().level(1).mesh_cell(1, 1) > 0);
  cell_a = q.level(1).mesh_cell(1, 1);
  cell_b = q.level(1).mesh_cell(4, 6);
  qc::QtRoute depth;
  depth.cutoff_type = 1;
  depth.elements = {{3, 3, 1, 2, 6.0}, {6, 8, 1, 2, 4.0}, {3, 3, 1, 1, 9.0}};
  qc::QtRoute none;
  none.cutoff_type = 7;
  none.elements = {{3, 3, 1, 2, 6.0}};
  qc::QtRoute energy;
  energy.cutoff_type = 4;
  energy.elements = {{6, 8, 1, 2, 5.0}};
  t.routes = {depth, none, energy};
  EXPECT_EQ(qc::send_qt_evaluation_groups(0, t, &record), 3);
  EXPECT_EQ(t.routes[0].group, 2);
  EXPECT_EQ(t.routes[1].group, 0);
  EXPECT_EQ(t.routes[2].group, 3);
  EXPECT_EQ(g_sent[1].elements, (std::vector<int>{cell_a, cell_b}));
  EXPECT_EQ(g_sent[1].codes, (std::vector<int>{2, 2}));
  EXPECT_EQ(g_sent[1].references, (std::vector<double>{6.0, -9999.0}));
  EXPECT_EQ(g_sent[1].reduction, 3);
  EXPECT_EQ(g_sent[2].codes, (std::vector<int>{8}));
  EXPECT_EQ(g_sent[2].references, (std::vector<double>{-9999.0}));  // level with the bed
}

TEST_F(QtGroups, ALibraryErrorStopsTheRun) {
  add("Gauge", 1, {{18, {{1, 10}}}}).rl_number = 1;
  qc::QtGroupTables t;
  t.rl_points = {0};
  g_error = 3999;
  const std::string text = fatal([&] { qc::send_qt_evaluation_groups(0, t, &record); });
  EXPECT_NE(text.find("ERROR 2667 - Problem with sending evaluation group data [1]."), std::string::npos) << text;
  EXPECT_NE(text.find("VELIX ERROR Code (see velix.klf) = 3999"), std::string::npos) << text;
}

}  // namespace
}  // namespace kivran::testing
