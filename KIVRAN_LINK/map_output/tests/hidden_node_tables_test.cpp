// Level-area tables of 2D-2D link hidden nodes: the network has 2 nodes, the hidden nodes are
// 3 and 4, and the link cells lie on a padded grid of 6 rows by 9 columns (bed depths i
// fastest), at cells off its diagonal.

#include "map_output/hidden_node_tables.h"

#include <gtest/gtest.h>

#include <vector>

#include "core/exit_state.h"
#include "core_services_test.h"
#include "fatal_capture.h"
#include "gis_objects/domain_2d.h"

namespace kivran::testing {
namespace {

namespace mo = kivran::map_output;
namespace go = kivran::gis_objects;

constexpr int kDimI = 6, kDimJ = 9, kCapacity = 31, kNodes = 4;

struct Nodes {
  std::vector<double> level = std::vector<double>(kNodes * kCapacity, -7), area = level;
  std::array<std::vector<double>, 3> coeff{level, level, level};
  std::vector<std::int32_t> points = std::vector<std::int32_t>(kNodes, -7), spline = points;
  std::vector<double> initial = std::vector<double>(kNodes, -7), x{1, 2, 300, 400}, y{10, 20, 3000, 4000};
  mo::HiddenNodeArrays arrays(int capacity = kCapacity) {
    return {capacity, level, area, points, {coeff[0], coeff[1], coeff[2]}, spline, initial, x, y};
  }
  double lvl(int n, int k) const { return level[static_cast<std::size_t>((n - 1) * kCapacity + k - 1)]; }
  double ar(int n, int k) const { return area[static_cast<std::size_t>((n - 1) * kCapacity + k - 1)]; }
  double slope(int n, int k) const { return coeff[0][static_cast<std::size_t>((n - 1) * kCapacity + k - 1)]; }
};

// One domain's link cells, each at padded (i, j) with its bed elevation.
struct Cells {
  std::vector<std::int32_t> kind, primary, secondary, on_secondary, ci, cj, kind1_nodes;
  std::vector<double> weight, kind1_factor;
  std::vector<double> bed = std::vector<double>(kDimI * kDimJ, 0);
  void add(int k, int i, int j, double z, double w, int p = 3, int s = 4, bool on_s = false) {
    kind.push_back(k);
    primary.push_back(p);
    secondary.push_back(s);
    on_secondary.push_back(on_s ? -1 : 0);
    ci.push_back(i);
    cj.push_back(j);
    weight.push_back(w);
    bed[static_cast<std::size_t>((j - 1) * kDimI + (i - 1))] = -z;  // depth below datum
  }
  mo::DomainLinkCells view(double iwl = 11.5) const {
    mo::DomainLinkCells c;
    c.has_link_cells = !kind.empty();
    c.kind = kind;
    c.primary_node = primary;
    c.secondary_node = secondary;
    c.on_secondary = on_secondary;
    c.cell_i = ci;
    c.cell_j = cj;
    c.weight = weight;
    c.kind1_nodes = kind1_nodes;
    c.kind1_factor = kind1_factor;
    c.bed_depth = bed;
    c.dim_i = kDimI;
    c.initial_water_level = iwl;
    c.name = "Main        ";
    return c;
  }
};

class HiddenNodes : public CoreServicesTest {
 protected:
  void SetUp() override {
    CoreServicesTest::SetUp();
    core::exit_state().prompt_at_exit = false;
    go::domains_2d().reset();
    select(1, 5);
  }
  static void select(int d, double cell) {
    go::kdinit_2d_domain(d);
    go::domain_2d().set_grid(0, 0, 0, cell, kDimI - 4, kDimJ - 4);
  }
  // Both passes over the domains, each domain with its cell size.
  void build(const std::vector<Cells>& domains, int method, std::vector<double> cell_sizes = {5, 4},
             bool restart = false) {
    mo::HiddenNodeRun run;
    run.first_hidden_node = 3;
    run.hidden_node_count = 2;
    run.method = method;
    run.global_stability_factor = 0.5;
    run.from_restart = restart;
    run.n_domains = static_cast<int>(domains.size());
    mo::HiddenNodeArrays a = nodes_.arrays();
    for (const bool first : {true, false})
      for (int d = 1; d <= run.n_domains; ++d) {
        select(d, cell_sizes[static_cast<std::size_t>(d - 1)]);
        run.domain = d;
        mo::setup_2d2d_links(first, domains[static_cast<std::size_t>(d - 1)].view(), run, a);
      }
  }
  Nodes nodes_;
};

TEST_F(HiddenNodes, KindTwoNodeOfThirtyLevels) {
  // Beds 10 and 12, weights 0.5 and 2, cells of 5 m, METHOD B, one domain: F = 5 x 2 = 10.
  Cells c;
  c.add(2, 3, 7, 10.0, 0.5);
  c.add(2, 5, 4, 12.0, 2.0);
  build({c}, mo::kLinkMethodB);
  EXPECT_EQ(nodes_.points[2], 31);
  EXPECT_DOUBLE_EQ(nodes_.lvl(3, 1), 10.0);
  EXPECT_NEAR(nodes_.lvl(3, 15), 10.0 + 14 * 2.0 / 29, 1e-12);
  EXPECT_DOUBLE_EQ(nodes_.lvl(3, 30), 12.0);
  EXPECT_DOUBLE_EQ(nodes_.lvl(3, 31), 1012.0);  // the top point, also the table's last entry
  EXPECT_DOUBLE_EQ(nodes_.ar(3, 1), 50.0);
  EXPECT_DOUBLE_EQ(nodes_.ar(3, 29), 50.0);
  EXPECT_DOUBLE_EQ(nodes_.ar(3, 30), 100.0);
  EXPECT_DOUBLE_EQ(nodes_.ar(3, 31), 100.0);
  EXPECT_EQ(nodes_.spline[2], 0);
  // Linear: the slope of each segment, nothing in the other two columns.
  EXPECT_NEAR(nodes_.slope(3, 29), 50.0 / (2.0 / 29), 0.05);
  EXPECT_EQ(nodes_.slope(3, 30), 0.0);
  EXPECT_EQ(nodes_.coeff[1][2 * kCapacity + 28], 0.0);
  EXPECT_DOUBLE_EQ(nodes_.initial[2], 11.5);
  // Node 4 has no cell of its own under METHOD B: the fallback table.
  EXPECT_NE(out().find("CHECK 2096 - Vertex of 2D2D link line not used."), std::string::npos);
  EXPECT_EQ(nodes_.points[3], 3);
  EXPECT_EQ((std::vector<double>{nodes_.lvl(4, 1), nodes_.lvl(4, 2), nodes_.lvl(4, 3)}),
            (std::vector<double>{0, 1, 1001}));
  EXPECT_EQ((std::vector<double>{nodes_.ar(4, 1), nodes_.ar(4, 2), nodes_.ar(4, 3)}), (std::vector<double>{1, 1, 1}));
  EXPECT_DOUBLE_EQ(nodes_.lvl(4, kCapacity), 1001.0);
  EXPECT_DOUBLE_EQ(nodes_.initial[3], -7.0);
}

TEST_F(HiddenNodes, MethodsCAndDScaleTheFactor) {
  Cells c;
  c.add(2, 3, 7, 10.0, 0.5);
  c.add(2, 5, 4, 12.0, 2.0);
  // METHOD C halves I (then 1): F = 5; a cell belongs to either of its nodes.
  build({c}, mo::kLinkMethodC);
  EXPECT_DOUBLE_EQ(nodes_.ar(3, 1), 25.0);
  EXPECT_DOUBLE_EQ(nodes_.ar(3, 30), 50.0);
  EXPECT_DOUBLE_EQ(nodes_.ar(4, 30), 50.0);
  // METHOD D: F = 5 x 2 x 0.5 (the global factor); node 4 is nobody's primary node.
  nodes_ = Nodes{};
  build({c}, mo::kLinkMethodD);
  EXPECT_DOUBLE_EQ(nodes_.ar(3, 30), 50.0);
  EXPECT_NE(out().find("WARNING 2400 - Hidden node not allocated as a primary node to a 2D2D link cell in 2D Domain "
                       "Main\n"),
            std::string::npos)
      << out();
}

TEST_F(HiddenNodes, KindOneNodeTakesEachBedLevel) {
  // Beds 1, 2, 2 and 3, a factor of 0.8: A x F = 5 x 4 = 20 per cell.
  Cells c;
  c.add(1, 3, 7, 2.0, 1);
  c.add(1, 4, 2, 1.0, 1);
  c.add(1, 5, 4, 3.0, 1);
  c.add(1, 3, 8, 2.0, 1);
  c.kind1_nodes = {4, 3};
  c.kind1_factor = {9.0, 0.8};
  build({c}, mo::kLinkMethodA);
  ASSERT_EQ(nodes_.points[2], 4);
  EXPECT_EQ((std::vector<double>{nodes_.lvl(3, 1), nodes_.lvl(3, 2), nodes_.lvl(3, 3), nodes_.lvl(3, 4)}),
            (std::vector<double>{1, 2, 3, 1003}));
  EXPECT_EQ((std::vector<double>{nodes_.ar(3, 1), nodes_.ar(3, 2), nodes_.ar(3, 3), nodes_.ar(3, 4)}),
            (std::vector<double>{20, 60, 80, 80}));
  // A kind-1 node without a factor ends the run.
  c.kind1_nodes = {4};
  c.kind1_factor = {9.0};
  const std::string text = fatal_console_text(out_, [&] { build({c}, mo::kLinkMethodA); });
  EXPECT_NE(text.find("should not be here - qthx; f = -1  Please contact"), std::string::npos) << text;
}

TEST_F(HiddenNodes, TwoDomainsAddTheirAreas) {
  // Domain 1 (5 m cells) has node 3's cell at bed 10, domain 2 (4 m) its cell at bed 12.
  Cells a, b;
  a.add(2, 4, 3, 10.0, 1);
  b.add(2, 3, 6, 12.0, 1);
  build({a, b}, mo::kLinkMethodB);
  EXPECT_EQ(nodes_.points[2], 31);
  EXPECT_DOUBLE_EQ(nodes_.lvl(3, 1), 10.0);
  EXPECT_DOUBLE_EQ(nodes_.lvl(3, 30), 12.0);
  EXPECT_DOUBLE_EQ(nodes_.ar(3, 1), 25.0);        // 5 x 5 x 1
  EXPECT_DOUBLE_EQ(nodes_.ar(3, 30), 25.0 + 16.0);  // and 4 x 4 x 1
}

TEST_F(HiddenNodes, SameBedsGiveOnePointAndRestartKeepsLevels) {
  Cells c;
  c.add(2, 3, 7, 4.0, 1);
  c.add(2, 5, 4, 4.05, 1);
  build({c}, mo::kLinkMethodB, {5, 4}, true);
  EXPECT_EQ(nodes_.points[2], 2);
  EXPECT_DOUBLE_EQ(nodes_.lvl(3, 1), 4.0);
  EXPECT_DOUBLE_EQ(nodes_.ar(3, 1), 50.0);  // 5 x 5 x 2 cells
  EXPECT_DOUBLE_EQ(nodes_.lvl(3, 2), 1004.0);
  EXPECT_DOUBLE_EQ(nodes_.initial[2], -7.0);
}

TEST_F(HiddenNodes, ShortTablesAreRefusedBeforeAnythingIsWritten) {
  Cells c;
  c.add(2, 3, 7, 10.0, 1);
  mo::HiddenNodeRun run;
  run.first_hidden_node = 3;
  run.hidden_node_count = 2;
  mo::HiddenNodeArrays a = nodes_.arrays(30);
  const std::string text = fatal_console_text(out_, [&] { mo::setup_2d2d_links(true, c.view(), run, a); });
  EXPECT_NE(text.find("ERROR 2418 - 1D node tables too short for the 2D2D link hidden node tables.\n"
                      "Table points per node = 30\nNeeded = 31"),
            std::string::npos)
      << text;
  EXPECT_EQ(nodes_.level, Nodes{}.level);
  // Without hidden nodes there is nothing to write, whatever the capacity.
  run.hidden_node_count = 0;
  mo::setup_2d2d_links(true, c.view(), run, a);
}

}  // namespace
}  // namespace kivran::testing
