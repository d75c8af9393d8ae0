// Set-up stage 3's outside-scheme steps, HX/SX index and exchange files, with the 1D
// subsystems' checks replaced by recorders: which checks run in which host set-up, what
// they are handed, the index's console lines, and the four exchange files' names.

#include <string>
#include <vector>

#include "control_passes/tests/passes_test_support.h"
#include "cell_selection/qt_mesh.h"
#include "network_reader/network_tables.h"
#include "stages/setup_s3_links.h"

namespace kivran::testing {
namespace {

using stages::OutsideLinkServices;

// The recorders below capture nothing, so what they see goes into these file-scope variables;
// SetUp clears them, or one test's calls would show up in the next.
std::vector<std::string> g_calls;
// Read when the stage asks for its counts, not when SetUp installs the recorder, so a test fills
// it in just before its call.
stages::OutsideModelCounts g_counts;
std::size_t g_scratch = 0;

class S3Links : public PassesTest {
 protected:
  void SetUp() override {
    PassesTest::SetUp();
    g_calls.clear();
    g_counts = {};
    g_scratch = 0;
    OutsideLinkServices& s = stages::outside_link_services();
    s.reset();
    s.model_counts = [] { return g_counts; };
    s.check_channels = [](const stages::OutsideScheme&, std::span<double> scratch, bool& errors) {
      g_calls.push_back("channels");
      g_scratch = scratch.size();
      // Raised here and left alone by the node recorder, so a test can see that the flag reaches
      // the caller.
      errors = true;
    };
    s.check_nodes = [](const stages::OutsideScheme& x, std::span<double>, bool&) {
      g_calls.push_back("nodes " + std::to_string(x.node_count));
    };
    s.alloc_x1d_link_index = [](std::int32_t n) { g_calls.push_back("alloc " + std::to_string(n)); };
    s.link_x1d_to_network = [](const stages::OutsideScheme&, std::vector<std::int32_t>& kinds,
                               const run_state::Workspace5&) {
      g_calls.push_back("link");
      // Needs at least two entries in kinds. The mark shows whether the stage clears the kinds
      // before the link step or after it.
      kinds[1] = 2;
    };
    s.write_wll_check_layers = [](const stages::OutsideScheme&, std::int32_t points, bool& wll_errors) {
      g_calls.push_back("wll " + std::to_string(points));
      wll_errors = true;
    };
    s.reset_link_counts = [] { g_calls.push_back("reset"); };
    s.fill_link_index = [](int d, const run_state::Workspace5&, std::int32_t& hx, std::int32_t& sx) {
      g_calls.push_back("fill " + std::to_string(d));
      // Raises a running maximum instead of assigning it: domains 1 and 2 offer 3 and 6, leaving
      // 6, while the mesh's domain 0 offers 0.
      hx = std::max(hx, 3 * d);
      sx = std::max(sx, 7);
    };
    s.alloc_hx_sx_link_index = [](int n) { g_calls.push_back("alloc index " + std::to_string(n)); };
    s.check_link_limits = [](int d, const run_state::Workspace5&) { g_calls.push_back("limits " + std::to_string(d)); };
  }
  void TearDown() override {
    stages::outside_link_services().reset();
    stages::close_exchange_files();
    PassesTest::TearDown();
  }
  static std::string calls() {
    // Joining the calls in order lets one string comparison catch a missing, extra or misplaced
    // call.
    std::string s;
    for (const std::string& c : g_calls) s += c + ";";
    return s;
  }
};

TEST_F(S3Links, HostWithoutNodesChecksChannelsOnly) {
  g_counts = {4, 6, 15, false};
  stages::OutsideScheme x;
  std::vector<std::int32_t> kinds{1, 3, 4};
  bool errors = false;
  bool wll = false;
  stages::outside_scheme_checks(x, kinds, {}, false, errors, wll);
  EXPECT_EQ(calls(), "channels;wll 15;");
  EXPECT_EQ(g_scratch, 8u);  // 15 / 2 + 1 exceeds 6 channels and 4 nodes
  // The kinds are cleared even though this host has no nodes and the link step never runs.
  EXPECT_EQ(kinds, (std::vector<std::int32_t>{0, 0, 0}));
  EXPECT_TRUE(errors);
  EXPECT_TRUE(wll);
}

TEST_F(S3Links, UlmaHostLinksItsNodesThroughTheNetwork) {
  g_counts = {2, 1, 0, true};
  std::vector<std::int32_t> host_links{9, 9, 9};
  stages::OutsideScheme x;
  x.node_count = 2;
  x.node_links = host_links.data();
  std::vector<std::int32_t> kinds{4, 4};
  bool errors = false;
  bool wll = false;
  stages::outside_scheme_checks(x, kinds, {}, true, errors, wll);
  // No "wll" entry, because the count of points is 0; the index is allocated before the nodes are
  // checked and linked.
  EXPECT_EQ(calls(), "channels;alloc 2;nodes 2;link;");
  // The largest of 2, 1 and 0 / 2 + 1 = 1.
  EXPECT_EQ(g_scratch, 2u);
  EXPECT_EQ(host_links, (std::vector<std::int32_t>{0, 0, 9}));  // the first n only
  // Both 4s were cleared first and the recorder then wrote the 2; clearing after the link would
  // give 0, 0.
  EXPECT_EQ(kinds, (std::vector<std::int32_t>{0, 2}));
  EXPECT_FALSE(wll);
}

TEST_F(S3Links, IndexLinesPerDomainOrOnceForTheMesh) {
  const std::vector<std::string> names{"Upper", "Lower"};
  // Static so that the captureless lambda can reach it, hence the explicit clear.
  static std::vector<int> made;
  made.clear();
  clear_output();
  stages::index_hx_sx_links(0, {}, 2, false, names, [](int d) { made.push_back(d); });
  // Every domain is filled before the one allocation, and the limits are checked only after it.
  EXPECT_EQ(calls(), "reset;fill 1;fill 2;alloc index 2;limits 1;limits 2;");
  EXPECT_EQ(made, (std::vector<int>{1, 2, 1, 2}));
  // The printed figures are maxima over the domains, not sums: 6 from 3 and 6, and 7 from 7 and 7.
  EXPECT_EQ(out_.str(),
            "\nIndexing HX and SX cells connectivity to 1D nodes...\n"
            "Maximum number HX cells linked to a 1D node = 6\n"
            "Maximum number SX cells linked to a 1D node = 7\n"
            "Upper: Indexing HX and SX cells...\n"
            "Lower: Indexing HX and SX cells...\n"
            "Finished indexing HX and SX cells connectivity to 1D nodes.\n");
  g_calls.clear();
  // The mesh is handled once, as domain 0, and the per-domain callback may then be null.
  stages::index_hx_sx_links(0, {}, 1, true, names, nullptr);
  EXPECT_EQ(calls(), "reset;fill 0;alloc index 1;limits 0;");
}

TEST_F(S3Links, ExchangeFilesAfterTheCheckPrefixOrTheSimulationName) {
  stages::open_exchange_files(path("checks/M01_"), "M01");
  for (int u : stages::exchange_file_units()) EXPECT_GT(u, 0);
  classic_run::LinkContext ctx;
  stages::attach_exchange_files(ctx);
  // The flows given to outside nodes go to the file named for them.
  EXPECT_EQ(core::unit_file(ctx.check[static_cast<std::size_t>(classic_run::LinkExchange::kQFrom1D)].unit)->path(),
            path("checks/M01__2D_Q_from_x1D.csv"));
  stages::close_exchange_files();
  for (const char* suffix : {"_2D_Q_to_x1D", "_x1D_H_to_2D", "_2D_Q_from_x1D", "_x1D_H_from_2D"})
    EXPECT_TRUE(fs::exists(path(std::string("checks/M01_") + suffix + ".csv"))) << suffix;
  // A blank prefix falls back to the simulation name. The suffix brings its own underscore, so
  // this name has one where "checks/M01_" gives two.
  stages::open_exchange_files("  ", path("M02"));
  stages::close_exchange_files();
  EXPECT_TRUE(fs::exists(path("M02_x1D_H_from_2D.csv")));
  for (int u : stages::exchange_file_units()) EXPECT_EQ(u, 0);
}

// The quadtree mesh's link cells size the link index: the second column takes each HX
// cell's other node (node 9 of four cells), and an SX cell's node counts by its size.
TEST_F(S3Links, TheQuadtreeLinkCellsSizeTheLinkIndex) {
  // Drops the recorders, so the call below runs the service's own default.
  stages::outside_link_services().reset();
  network_reader::network_1d().total_node_count = 9;
  cell_selection::QtModel& q = cell_selection::qt_model();
  q.reset();
  for (int k = 1; k <= 4; ++k) {
    cell_selection::QtHxEntry e;
    e.cell = k;
    // Cells 1 to 3 link nodes 5 and 9, cell 4 has node 9 at both ends. Node 9 therefore totals 4,
    // not 5: a cell counts once for a node it names twice.
    e.node_a = k < 4 ? 5 : 9;
    e.node_b = 9;
    q.hx.push_back(e);
  }
  // -3 and 3 fall on the same node, which gives 2; node 2 has one cell.
  for (int node : {-3, 3, 2}) {
    cell_selection::QtSxEntry e;
    e.node = node;
    q.sx.push_back(e);
  }
  std::int32_t hx = 0, sx = 0;
  run_state::Workspace5 ws;
  stages::outside_link_services().fill_link_index(0, ws, hx, sx);
  EXPECT_EQ(hx, 4);
  EXPECT_EQ(sx, 2);
  // Mesh and node count are shared state; EXPECT carries on after a mismatch, so this clean-up is
  // reached even then.
  q.reset();
  network_reader::network_1d().total_node_count = 0;
}

}  // namespace
}  // namespace kivran::testing
