// The per-node index of HX and SX links and the per-node exchange entry: a hand-checked pair
// of domains, the limits of the fill, random link tables on which the indexed and the
// scanning exchanges must agree node by node, the walk over the domains, and the exported
// entry.

#include <gtest/gtest.h>

#include <cstring>
#include <random>
#include <string>
#include <vector>

#include "commands/control_settings.h"
#include "kivran/export.h"
#include "network_reader/tests/network_reader_test.h"
#include "network_setup/link_entry.h"
#include "network_setup/link_index.h"
#include "time_step/link_flows.h"

extern "C" void KDLINKJOLDA(kivran::logical4*, kivran::logical4*, kivran::logical4*, kivran::logical4*,
                            std::int32_t*, const char*, double*, double*, kivran::logical4*, std::int32_t*,
                            std::int32_t*, kivran::real*, std::int32_t*, kivran::logical4*, std::size_t);

namespace kivran::testing {
namespace {

namespace ns = kivran::network_setup;
namespace ts = kivran::time_step;

std::vector<std::int32_t> v(std::span<const std::int32_t> s) { return {s.begin(), s.end()}; }
using Ints = std::vector<std::int32_t>;

// HX columns and an SX list held with the views the index takes.
struct Lists {
  std::array<Ints, 3> hx;
  Ints sx;
  ns::DomainLinkLists view() const { return {{hx[0], hx[1], hx[2]}, sx}; }
};

class LinkIndexTest : public NetworkReaderTest {
 protected:
  void SetUp() override {
    NetworkReaderTest::SetUp();
    ns::link_index().reset();
    ns::link_jolda_services().reset();
    ts::link_run().reset();
    commands::reset_control_settings();
  }
  void TearDown() override {
    ns::link_index().reset();
    ns::link_jolda_services().reset();
    ts::link_run().reset();
    commands::reset_control_settings();
    NetworkReaderTest::TearDown();
  }
  void build(std::int32_t n_nodes, const std::vector<Lists>& domains) {
    ns::reset_link_counts();
    for (const Lists& d : domains) ns::fill_link_index(n_nodes, d.view());
    ns::alloc_hx_sx_link_index(0, n_nodes, static_cast<std::int32_t>(domains.size()));
    for (std::size_t d = 0; d < domains.size(); ++d)
      ns::check_link_limits(n_nodes, static_cast<std::int32_t>(d + 1), domains[d].view());
  }
};

// Domain 1: HX row 2 names node 3 in both end columns, SX entry -3 counts for node 3, and
// entries 0 and 9 (beyond the 4 nodes) are indexed nowhere. Domain 2 has more SX cells of
// node 1 than any node of domain 1.
TEST_F(LinkIndexTest, RowsPerNodeColumnAndDomain) {
  Lists d1{{Ints{1, 3, 2, 0}, Ints{2, 3, 9, 1}, Ints{1, 3, 2, 1}}, {3, -3, 0, 2, 9}};
  Lists d2{{Ints{4}, Ints{4}, Ints{4}}, {1, 1, -1, 4}};
  build(4, {d1, d2});
  const ns::LinkIndex& x = ns::link_index();
  EXPECT_EQ(x.max_hx_per_node, 2);  // node 1 in column 3 of domain 1 (rows 1 and 4)
  EXPECT_EQ(x.max_sx_per_node, 3);  // node 1 in domain 2
  const ns::NodeLinkRows r3 = x.rows(3, 1);
  EXPECT_EQ(v(r3.hx[0]), (Ints{2}));
  EXPECT_EQ(v(r3.hx[1]), (Ints{2}));
  EXPECT_EQ(v(r3.hx[2]), (Ints{2}));
  EXPECT_EQ(v(r3.sx), (Ints{1, 2}));
  const ns::NodeLinkRows r1 = x.rows(1, 1);
  EXPECT_EQ(v(r1.hx[0]), (Ints{1}));
  EXPECT_EQ(v(r1.hx[1]), (Ints{4}));
  EXPECT_EQ(v(r1.hx[2]), (Ints{1, 4}));
  EXPECT_TRUE(r1.sx.empty());
  EXPECT_EQ(v(x.rows(1, 2).sx), (Ints{1, 2, 3}));
  EXPECT_EQ(v(x.rows(4, 2).hx[1]), (Ints{1}));
  // Node 4 has no link in domain 1; rows outside the index are empty.
  const ns::NodeLinkRows none = x.rows(4, 1);
  for (const auto& c : none.hx) EXPECT_TRUE(c.empty());
  EXPECT_TRUE(none.sx.empty());
  EXPECT_TRUE(x.rows(5, 1).sx.empty());
  EXPECT_TRUE(x.rows(1, 3).sx.empty());
}

TEST_F(LinkIndexTest, EmptyModelAndNoNodes) {
  build(3, {Lists{}});
  EXPECT_EQ(ns::link_index().max_hx_per_node, 0);
  EXPECT_EQ(ns::link_index().max_sx_per_node, 0);
  EXPECT_TRUE(ns::link_index().allocated);
  EXPECT_TRUE(ns::link_index().rows(2, 1).sx.empty());
  ns::reset_link_counts();
  ns::fill_link_index(0, Lists{{Ints{1}, Ints{1}, Ints{1}}, {1}}.view());
  EXPECT_EQ(ns::link_index().max_sx_per_node, 0);
}

// The fill guards the counts the sizing pass found: lists that grew between the two passes
// end the run rather than write past the slots.
TEST_F(LinkIndexTest, CountsAboveTheSizedLimitsEndTheRun) {
  struct Case {
    Lists grown;
    const char* text;
  };
  const Case cases[] = {
      {{{Ints{1, 1, 1}, Ints{0, 0, 0}, Ints{0, 0, 0}}, {}},
       "ERROR 2680 - Exceeded limit of 2 HX cells connected to a single 1D node. Increase using MAXIMUM 2D CELLS "
       "LINKED TO A 1D NODE =="},
      {{{Ints{}, Ints{}, Ints{}}, {2, -2, 2}},
       "ERROR 2681 - Exceeded limit of 2 SX cells connected to a single 1D node. Increase using MAXIMUM 2D CELLS "
       "LINKED TO A 1D NODE =="},
  };
  for (const Case& c : cases) {
    gis::reset_gis_exits_guard();
    ns::link_index().reset();
    ns::reset_link_counts();
    ns::fill_link_index(2, Lists{{Ints{1, 1}, Ints{0, 0}, Ints{0, 0}}, {2, 2}}.view());
    ns::alloc_hx_sx_link_index(0, 2, 1);
    const std::string text = ends([&] { ns::check_link_limits(2, 1, c.grown.view()); });
    EXPECT_NE(text.find(c.text), std::string::npos) << text;
  }
}

TEST_F(LinkIndexTest, ReleaseLinesOnlyForWhatWasAllocated) {
  ns::free_link_index(0);
  ns::free_x1d_link_index(0);
  EXPECT_EQ(out(), "");
  build(2, {Lists{}});
  ns::alloc_x1d_link_index(0, 3);
  EXPECT_EQ(ns::link_index().x1d_link_node, (Ints{0, 0, 0}));
  ns::free_link_index(0);
  ns::free_x1d_link_index(0);
  ns::free_link_index(0);
  EXPECT_EQ(out(),
            "Allocating memory for HX and SX 1D/2D link indexing...\n"
            "Allocating memory for X1D scheme 1D/2D link indexing...\n"
            "Deallocating memory for 1D/2D link indexing...\n"
            "Deallocating memory for X1D scheme 1D/2D link indexing...\n");
}

// ---- indexed and scanning exchanges agree --------------------------------------------------

class RandomLinksTest : public LinkIndexTest {
 protected:
  static constexpr std::int32_t kNodes = 12;
  std::vector<Lists> lists;

  // Two domains of random HX and SX cells over nodes 0 .. kNodes + 1 (0 and kNodes + 1
  // belong to no node of the index), SX entries signed at random.
  void make_random(unsigned seed) {
    std::mt19937 gen(seed);
    auto node = [&] { return static_cast<std::int32_t>(gen() % (kNodes + 2)); };
    auto unit = [&] { return static_cast<real>(gen() % 1000) / real(1000); };
    lists.assign(2, Lists{});
    commands::control_settings().domains.two_d_domain_count = 2;
    for (int d = 1; d <= 2; ++d) {
      ts::DomainLinks& links = ts::domain_links(d);
      const int nhx = 40 + 10 * d, nsx = 30 + 5 * d;
      for (int k = 0; k < nhx; ++k) {
        ts::HxLink h;
        h.node_a = node();
        h.node_b = k % 7 == 0 ? h.node_a : node();  // some rows name a node twice
        h.receiving = k % 2 == 0 ? h.node_a : h.node_b;
        h.value = unit() * 10 - 5;
        h.weight_b = unit();
        links.hx.push_back(h);
        for (int c = 0; c < 3; ++c)
          lists[static_cast<std::size_t>(d - 1)].hx[static_cast<std::size_t>(c)].push_back(
              c == 0 ? h.node_a : c == 1 ? h.node_b : h.receiving);
      }
      for (int k = 0; k < nsx; ++k) {
        ts::SxLink s;
        s.node = node();
        if (gen() % 4 == 0) s.node = -s.node;
        s.i = 2 + k % 5;
        s.j = 2 + k / 5;
        s.level = k % 9 == 0 ? real(-99999) : 10 + unit();
        s.head_weight = unit();
        s.flow_weight = k % 3 == 0 ? real(0) : unit();
        s.bed = 9 + unit();
        s.active = gen() % 5 != 0;
        links.sx.push_back(s);
        lists[static_cast<std::size_t>(d - 1)].sx.push_back(s.node);
      }
    }
    build(kNodes, lists);
  }

  struct Outcome {
    double r1 = 0, r2 = 0;
    std::int32_t count = 0;
    std::array<std::int32_t, 2> list{};
    std::vector<ts::DomainLinks> links;
  };
  Outcome run(bool indexed, bool reset, bool flow, std::int32_t node, std::int32_t domain, double a) {
    const std::vector<ts::DomainLinks> before = ts::link_run().domains;
    ns::LinkJoldaRun r;
    r.domain_count = 2;
    r.index_on = indexed;
    ns::LinkJoldaCall c;
    c.reset_results = reset;
    c.flow_link = flow;
    c.node_number = node;
    c.node_id = "N";
    c.result_1 = a;
    c.result_2 = reset ? 0 : 1.5;
    c.collect_domains = domain == 0;
    c.domain_list = {domain == 0 ? -1 : domain, 0};
    ns::kd_link_jolda(c, r);
    Outcome o{c.result_1, c.result_2, c.domain_count, c.domain_list, ts::link_run().domains};
    ts::link_run().domains = before;
    return o;
  }
};

TEST_F(RandomLinksTest, IndexedAndScanningAgreeNodeByNode) {
  int collected = 0, headed = 0;
  for (const bool distribute : {false, true}) {
    for (const unsigned seed : {7u, 31u}) {
      ts::link_run().reset();
      ns::link_index().reset();
      commands::control_settings().interface.distribute_hx_flows = distribute;
      make_random(seed);
      for (std::int32_t n = 1; n <= kNodes; ++n) {
        // Collect flows, take the head, give a flow, give the head; every domain (collected)
        // and one domain at a time.
        for (const auto& [reset, flow] : {std::pair{true, true}, {true, false}, {false, true}, {false, false}}) {
          for (const std::int32_t domain : {0, 1, 2}) {
            SCOPED_TRACE("node " + std::to_string(n) + " reset " + std::to_string(reset) + " flow " +
                         std::to_string(flow) + " domain " + std::to_string(domain) + " seed " +
                         std::to_string(seed) + " distribute " + std::to_string(distribute));
            const Outcome s = run(false, reset, flow, n, domain, 4.0);
            const Outcome x = run(true, reset, flow, n, domain, 4.0);
            if (reset && flow && s.r2 != 0) ++collected;
            if (reset && !flow && s.r2 > 0) ++headed;
            EXPECT_EQ(x.r1, s.r1);
            EXPECT_EQ(x.r2, s.r2);
            EXPECT_EQ(x.count, s.count);
            EXPECT_EQ(x.list, s.list);
            for (std::size_t d = 0; d < 2; ++d) {
              for (std::size_t k = 0; k < s.links[d].sx.size(); ++k) {
                EXPECT_EQ(x.links[d].sx[k].w[0], s.links[d].sx[k].w[0]);
                EXPECT_EQ(x.links[d].sx[k].flow_weight, s.links[d].sx[k].flow_weight);
              }
              for (std::size_t k = 0; k < s.links[d].hx.size(); ++k) {
                EXPECT_EQ(x.links[d].hx[k].level_a, s.links[d].hx[k].level_a);
                EXPECT_EQ(x.links[d].hx[k].level_b, s.links[d].hx[k].level_b);
              }
            }
          }
        }
      }
    }
  }
  // The tables are not trivially empty for the exchanges: nodes collect flows and take heads.
  EXPECT_GT(collected, 40);
  EXPECT_GT(headed, 40);
  EXPECT_GT(ns::link_index().max_hx_per_node, 1);
  EXPECT_GT(ns::link_index().max_sx_per_node, 1);
}

// ---- the walk over the domains -------------------------------------------------------------

// Exchanges that record the domains visited; the node is linked in the domains of `g_linked`.
std::vector<std::int32_t> g_visits;
std::vector<std::int32_t> g_linked;
bool g_had_rows = false;
void recording(ns::LinkJoldaCall& c, std::int32_t d, const ns::NodeLinkRows* rows, bool& linked) {
  g_visits.push_back(d);
  g_had_rows = rows != nullptr;
  linked = std::find(g_linked.begin(), g_linked.end(), d) != g_linked.end();
  if (linked) c.result_2 += d;  // the flow form sums over the domains it visits
}

class DomainWalkTest : public LinkIndexTest {
 protected:
  void SetUp() override {
    LinkIndexTest::SetUp();
    g_visits.clear();
    g_linked = {2, 3, 4};
    ns::LinkJoldaServices& s = ns::link_jolda_services();
    s.make_current = [](std::int32_t) {};
    s.indexed = &recording;
    s.scanning = &recording;
    run_.domain_count = 4;
    run_.network_nodes = 5;
    build(8, {Lists{}, Lists{}, Lists{}, Lists{}});
    ns::alloc_x1d_link_index(0, 3);
    ns::link_index().x1d_link_node = {2, 0, 1};
  }
  ns::LinkJoldaCall call(bool reset, bool flow, bool collect, std::int32_t first) {
    ns::LinkJoldaCall c;
    c.reset_results = reset;
    c.flow_link = flow;
    c.collect_domains = collect;
    c.node_number = 3;
    c.result_1 = 7;
    c.result_2 = 7;
    c.domain_list = {first, 9};
    c.domain_count = 9;
    return c;
  }
  ns::LinkJoldaRun run_;
};

TEST_F(DomainWalkTest, CollectingCountsThreeListsTwo) {
  ns::LinkJoldaCall c = call(true, true, true, 1);
  ns::kd_link_jolda(c, run_);
  EXPECT_EQ(g_visits, (Ints{1, 2, 3, 4}));
  EXPECT_EQ(c.domain_count, 3);
  EXPECT_EQ(c.domain_list, (std::array<std::int32_t, 2>{2, 3}));
  EXPECT_TRUE(g_had_rows);
  // Without the reset nothing is recorded, whatever the links.
  ns::LinkJoldaCall q = call(false, true, true, 1);
  ns::kd_link_jolda(q, run_);
  EXPECT_EQ(q.domain_count, 0);
  EXPECT_EQ(q.domain_list, (std::array<std::int32_t, 2>{0, 0}));
}

TEST_F(DomainWalkTest, LevelFormStopsAtTheFirstLinkedDomainFlowFormSumsAll) {
  ns::LinkJoldaCall level = call(true, false, false, -1);
  ns::kd_link_jolda(level, run_);
  EXPECT_EQ(g_visits, (Ints{1, 2}));
  EXPECT_EQ(level.result_1, 0);
  EXPECT_EQ(level.result_2, -99999.0 + 2);
  g_visits.clear();
  ns::LinkJoldaCall flow = call(true, true, false, -1);
  ns::kd_link_jolda(flow, run_);
  EXPECT_EQ(g_visits, (Ints{1, 2, 3, 4}));
  EXPECT_EQ(flow.result_1, 7);  // the flow form resets the second result only
  EXPECT_EQ(flow.result_2, 2 + 3 + 4);
  g_visits.clear();
  ns::LinkJoldaCall one = call(false, false, false, 3);
  ns::kd_link_jolda(one, run_);
  EXPECT_EQ(g_visits, (Ints{3}));
  EXPECT_EQ(one.result_2, 7 + 3);
  g_visits.clear();
  ns::LinkJoldaCall zero = call(true, false, false, 0);
  ns::kd_link_jolda(zero, run_);
  EXPECT_TRUE(g_visits.empty());
}

TEST_F(DomainWalkTest, UnmatchedExternalNodeCallsNothing) {
  ns::LinkJoldaCall level = call(true, false, true, -1);
  level.external_node = true;
  level.node_number = 2;  // x1d_link_node(2) = 0
  ns::kd_link_jolda(level, run_);
  EXPECT_TRUE(g_visits.empty());
  EXPECT_EQ(level.result_1, 0);
  EXPECT_EQ(level.result_2, -99999.0);
  ns::LinkJoldaCall flow = call(true, true, false, -1);
  flow.external_node = true;
  flow.node_number = 4;  // beyond the external scheme's nodes
  ns::kd_link_jolda(flow, run_);
  EXPECT_TRUE(g_visits.empty());
  EXPECT_EQ(flow.result_2, 0);
}

// An external node's row is its match plus the network's nodes: external node 1 matched
// to ordinal 2 reads row 7 of the index.
TEST_F(DomainWalkTest, ExternalNodeReadsItsMatchedRow) {
  const Lists d{{Ints{7, 3}, Ints{0, 0}, Ints{7, 0}}, {7, -7, 3}};
  ns::link_index().reset();
  build(8, {d});
  ns::alloc_x1d_link_index(0, 1);
  ns::link_index().x1d_link_node = {2};
  static std::vector<std::int32_t> seen;
  seen.clear();
  ns::link_jolda_services().indexed = [](ns::LinkJoldaCall&, std::int32_t, const ns::NodeLinkRows* r, bool& l) {
    seen.assign(r->sx.begin(), r->sx.end());
    l = true;
  };
  run_.domain_count = 1;
  ns::LinkJoldaCall c = call(true, false, false, -1);
  c.external_node = true;
  c.node_number = 1;
  ns::kd_link_jolda(c, run_);
  EXPECT_EQ(seen, (Ints{1, 2}));
}

TEST_F(DomainWalkTest, QuadtreeWithoutItsExchangeIsNotAvailable) {
  run_.solver_select = 3;
  ns::LinkJoldaCall c = call(true, false, true, -1);
  const std::string text = ends([&] { ns::kd_link_jolda(c, run_); });
  EXPECT_NE(text.find("ERROR 0090 - The quadtree 1D/2D link exchange is not available in this build."),
            std::string::npos)
      << text;
  ns::link_jolda_services().quadtree = &recording;
  ns::kd_link_jolda(c, run_);
  EXPECT_EQ(g_visits, (Ints{1}));
  EXPECT_EQ(c.domain_count, 0);  // domain 1 holds no link of the node
}

// The exported entry reads the run's settings (two domains, the index on) and hands back
// the results, the domain list and the count.
TEST_F(DomainWalkTest, ExportedEntry) {
  commands::control_settings().domains.two_d_domain_count = 4;
  logical4 yes = kTrue4, no = kFalse4;
  std::int32_t node = 3, list[2] = {-1, 5}, count = 9;
  double r1 = 7, r2 = 7;
  char id[36];
  std::memset(id, ' ', sizeof id);
  std::memcpy(id, "N3", 2);
  KDLINKJOLDA(&yes, &yes, &yes, &no, &node, id, &r1, &r2, &yes, list, &count, nullptr, nullptr, nullptr, 36);
  EXPECT_EQ(count, 3);
  EXPECT_EQ(list[0], 2);
  EXPECT_EQ(list[1], 3);
  EXPECT_EQ(r2, 9.0);
  EXPECT_EQ(r1, 7.0);
}

}  // namespace
}  // namespace kivran::testing
