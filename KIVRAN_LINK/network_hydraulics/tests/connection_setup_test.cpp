// The run-start connection set-up of the 1D step on the test chain, with a link service that
// answers from a table of each node's SX and HX domains (the 2D level, the HX flows) and
// records the exchanges: SX levels taken or left for dry cells, one and two HX domains, an H
// boundary at an HX link, the errors collected node by node before the run ends, QT inflows
// shared with their check file, zero initial levels, the initial node state; then the real
// link entry over classic link lists.

#include "network_hydraulics/connection_setup.h"

#include <gtest/gtest.h>

#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "../../network_reader/tests/network_reader_test.h"
#include "commands/control_settings.h"
#include "core/numbers.h"
#include "core/text.h"
#include "core/units.h"
#include "network_fixture.h"
#include "network_hydraulics/head_solve.h"
#include "network_hydraulics/jolda_links.h"
#include "network_hydraulics/node_storage.h"
#include "network_setup/link_entry.h"
#include "time_step/link_flows.h"
#include "time_step/mass_balance.h"

namespace kivran::testing {
namespace {

namespace nh = kivran::network_hydraulics;
namespace ns = kivran::network_setup;
namespace ts = kivran::time_step;

// What the fake link service knows of a node.
struct FakeLinks {
  std::vector<std::int32_t> sx_domains;
  double sx_level = -99999.0;
  std::map<std::int32_t, double> hx_flows;  // by domain
};
std::map<std::int32_t, FakeLinks>& fake() {
  static std::map<std::int32_t, FakeLinks> f;
  return f;
}
std::vector<std::string>& exchanges() {
  static std::vector<std::string> e;
  return e;
}

void fake_link(ns::LinkJoldaCall& c) {
  const FakeLinks& f = fake()[c.node_number];
  if (c.reset_results) {
    std::vector<std::int32_t> domains = c.flow_link ? std::vector<std::int32_t>{} : f.sx_domains;
    if (c.flow_link)
      for (const auto& [d, q] : f.hx_flows) domains.push_back(d);
    if (!c.collect_domains)
      domains.erase(std::remove_if(domains.begin(), domains.end(),
                                   [&](std::int32_t d) { return d != c.domain_list[0]; }),
                    domains.end());
    c.result_1 = 0;
    c.result_2 = c.flow_link ? 0.0 : -99999.0;
    c.domain_count = 0;
    c.domain_list = c.collect_domains ? std::array<std::int32_t, 2>{0, 0} : c.domain_list;
    for (const std::int32_t d : domains) {
      if (c.collect_domains && ++c.domain_count <= 2)
        c.domain_list[static_cast<std::size_t>(c.domain_count - 1)] = d;
      if (c.flow_link)
        c.result_2 += f.hx_flows.at(d);
      else
        c.result_2 = f.sx_level;
    }
    return;
  }
  std::ostringstream o;
  o << (c.flow_link ? "flow " : "level ") << c.node_number << " " << c.domain_list[0] << " " << c.result_1
    << " " << c.result_2;
  if (c.flow_link) o << " area " << c.a[15];
  exchanges().push_back(o.str());
}

std::vector<std::int32_t>& marks() {
  static std::vector<std::int32_t> m;
  return m;
}

class ConnectionSetup : public NetworkMessagesTest {
 protected:
  void SetUp() override {
    NetworkMessagesTest::SetUp();
    fake().clear();
    exchanges().clear();
    marks().clear();
    nh::jolda_link_service().call = &fake_link;
    nh::jolda_link_service().mark_hx_entries = [](std::int32_t n, std::int32_t v, std::int32_t d) {
      marks().insert(marks().end(), {n, v, d});
    };
    // Five nodes 1 .. 5 (beds 10, 9.9, .. 9.6) at 1.045 m, node 1 a flow boundary, node 5 a
    // level boundary; every channel at 0.5 m/s over 2 m2.
    ChainLayout layout;
    layout.channels = 4;
    layout.initial_velocity = 0.5;
    build_chain_network(layout);
    for (double& a : s().channel_area) a = 2.0;
  }
  nh::JoldaState& s() { return nh::jolda_state(); }
  nh::HeadSolveData& h() { return nh::head_solve_data(); }
  void run(bool wet = false) { nh::connection_setup(s(), h(), nh::results_sampling(), wet); }
};

TEST_F(ConnectionSetup, SxLevelsHxFlowsAndTheFirstExchanges) {
  fake()[1] = {{2}, -100001.0, {}};                  // a flow boundary whose SX link gives no level
  fake()[2] = {{2}, 11.3, {}};                       // takes the 2D level
  fake()[3] = {{}, -99999.0, {{1, 2.0}, {3, 5.0}}};  // two HX domains
  fake()[4] = {{}, -99999.0, {{2, 1.5}}};
  fake()[5] = {{}, -99999.0, {{1, 0.7}}};  // a level boundary at an HX link
  s().node_level[3] = 9.0;                 // below its bed: the exchange gives the bed
  run(true);
  EXPECT_EQ(h().bc_type[0], 2);
  EXPECT_EQ(s().node_level[0], 10.0 + 1.045);
  EXPECT_EQ(s().node_sx_domain[0], 2);
  EXPECT_EQ(h().sx_level[0], -100001.0);
  EXPECT_EQ(h().bc_type[1], 1);  // an SX level makes the node a level boundary
  EXPECT_EQ(s().node_level[1], 11.3);
  EXPECT_EQ(h().sx_level_prev[1], 11.3);
  EXPECT_EQ(s().node_hx_domains[2], (std::array<std::int32_t, 2>{1, 3}));
  EXPECT_EQ(h().qx_flow[2], (std::array<double, 2>{2.0, 7.0}));  // the first domain's, then both
  EXPECT_EQ(h().qx_flow_prev[2], (std::array<double, 2>{2.0, 7.0}));
  EXPECT_EQ(h().qx_flow[3], (std::array<double, 2>{1.5, 0.0}));
  EXPECT_EQ(s().node_hx_domains[4], (std::array<std::int32_t, 2>{1, 0}));
  EXPECT_EQ(h().qx_flow[4], (std::array<double, 2>{0.0, 0.0}));
  EXPECT_EQ(marks(), (std::vector<std::int32_t>{5, 1, 1}));
  EXPECT_NE(out_.str().find("CHECK 1284 - Connecting a 1D H boundary to 2D HX link."), std::string::npos);
  // Flows (channel 1 takes 1 m3/s out of node 1, channel 2 out of node 2) with no plan area;
  // levels raised to the bed with the wet threshold bed + empty depth.
  const std::vector<std::string> expected{"flow 1 2 -1 -1 area 0",  "flow 2 2 0 -1 area 0",
                                          "level 3 1 10.845 9.801", "level 3 3 10.845 9.801",
                                          "level 4 2 9.7 9.701",    "level 5 1 10.645 9.601"};
  EXPECT_EQ(exchanges(), expected);
  const std::string o = out_.str();
  for (const char* line :
       {"Creating and checking 1D HX conditions from 2D SX connections...",
        "Creating and checking 1D QX links from 2D HX connections...",
        "Checking 1D QX boundaries and initialising 2D HX connections...",
        "Determining closed and open nodes...", "Assigning and distributing any 1D QT region inflows..."})
    EXPECT_NE(o.find(std::string("\n") + line), std::string::npos) << line;
}

struct LinkErrorCase {
  const char* name;
  FakeLinks links;
  std::int32_t node, second;
  const char* message;
};
class LinkErrors : public ConnectionSetup, public ::testing::WithParamInterface<LinkErrorCase> {};

TEST_P(LinkErrors, CollectedNodeByNodeThenTheRunEnds) {
  const LinkErrorCase& c = GetParam();
  fake()[c.node] = c.links;
  fake()[c.second] = c.links;  // a second offender is reported before the run ends
  const std::string o = ends([&] { run(); });
  std::size_t first = o.find(c.message), second = o.find(c.message, first + 1);
  EXPECT_NE(first, std::string::npos) << o;
  EXPECT_NE(second, std::string::npos) << o;
  EXPECT_NE(o.find("ERRORS found."), std::string::npos) << o;
  EXPECT_EQ(o.find("Determining closed and open nodes"), std::string::npos) << "stops after the link checks";
  // Each at its node (x 100 per node from N1 at 0; the label sits 10 right of and 5 below it).
  const std::string layer = messages_layer();
  for (const std::int32_t n : {c.node, c.second})
    if (!layer.empty())
      EXPECT_NE(layer.find("POINT (" + std::to_string(100 * (n - 1) + 10) + " -5)"), std::string::npos)
          << layer;
}

INSTANTIATE_TEST_SUITE_P(
    Cases, LinkErrors,
    ::testing::Values(LinkErrorCase{"TwoSxDomains",
                                    {{1, 2}, 11.0, {}},
                                    2,
                                    3,
                                    "is connected to more than one 2D domain via a 2D SX link"},
                      LinkErrorCase{"SxLevelAtABoundary", {{1}, 11.0, {}}, 5, 1, "which is already a "},
                      LinkErrorCase{"ThreeHxDomains",
                                    {{}, -99999.0, {{1, 1.0}, {2, 1.0}, {3, 1.0}}},
                                    2,
                                    4,
                                    "is connected to more than two 2D domains via a 2D HX link"}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(ConnectionSetup, BoundaryKindsNamedInTheirMessages) {
  fake()[1] = {{1}, 11.0, {}};
  fake()[5] = {{1}, 11.0, {}};
  fake()[2] = {{1, 2}, 11.0, {}};
  const std::string o = ends([&] { run(); });
  EXPECT_NE(
      o.find(
          "ERROR 1282 - Trying to assign a 1D HX condition to JOLDA node N1 which is already a Q boundary."),
      std::string::npos)
      << o;
  EXPECT_NE(
      o.find(
          "ERROR 1282 - Trying to assign a 1D HX condition to JOLDA node N5 which is already a H boundary."),
      std::string::npos)
      << o;
  EXPECT_NE(o.find("ERROR 1281 - 1D node \"N2\" is connected to more than one 2D domain via a 2D SX link"),
            std::string::npos)
      << o;
}

TEST_F(ConnectionSetup, QtInflowSharedAmongItsQualifyingNodes) {
  // Region 1 (30 m3/s) owned by node 2, with nodes 3 and 4 in it; node 5 (a level boundary)
  // and node 1 under a closed-only filter (its channel is open) do not qualify.
  h().boundaries.flow_series = {{{0, 2}, {30, 60}, {15, 0}, {0, 0}, {0, 0}, false, 1, 0.0}};
  h().qt_region_names = {"Storm"};
  h().qt_refs[1] = {-1};
  for (const int n : {3, 4, 5}) h().qt_refs[static_cast<std::size_t>(n - 1)] = {1};
  h().qt_refs[0] = {1, 0};
  h().qt_filters[0][0] = 'C';
  s().start.check_files = true;
  const std::string csv = path("qt_check.csv");
  core::open_unit(s().start.check_csv_unit, "O ", csv, 0);
  run();
  const nh::HeadCurve& c = h().boundaries.flow_series[0];
  EXPECT_EQ(c.v, (std::vector<real>{10, 20}));
  EXPECT_EQ(c.b, (std::vector<real>{5, 0}));
  EXPECT_EQ(h().qt_refs[4][0], 0) << "a reference that does not qualify is removed";
  EXPECT_EQ(h().qt_refs[0][0], 0);
  EXPECT_EQ(h().qt_refs[2][0], 1);
  EXPECT_NE(out_.str().find("Found    3 1D nodes to distribute inflow assigned to Node N2"),
            std::string::npos);
  EXPECT_EQ(s().start.check_csv_unit, 0);
  std::ifstream in(csv);
  std::stringstream text;
  text << in.rdbuf();
  EXPECT_EQ(text.str(),
            "\n\"QT Boundary Region 1 assigned to 3 nodes: N2  N3  N4  \"\n"
            "\"No.\",\"Time (h)\",\"Total Q\",\"Node Q\"\n"
            "     1,       0.000,         30.000,        10.0000\n"
            "     2,       2.000,         60.000,        20.0000\n");

  // A region owned by a level boundary, its one other node taking an SX level: ERROR 1286.
  build_chain_network(ChainLayout{4});
  h().boundaries.flow_series = {{{0, 2}, {30, 60}, {0, 0}, {0, 0}, {0, 0}, false, 1, 0.0}};
  h().qt_refs[4] = {-1};
  h().qt_refs[1] = {1};
  fake()[2] = {{1}, 11.0, {}};
  const std::string o = ends([&] { run(); });
  EXPECT_NE(o.find("Found    0 1D nodes"), std::string::npos) << o;
  EXPECT_NE(
      o.find(
          "ERROR 1286 - All 1D nodes within 1D QT region to be assigned a flow are a H boundary or a 2D SX "
          "link."),
      std::string::npos)
      << o;
}

TEST_F(ConnectionSetup, NodeClassesByTheirChannels) {
  // Channel 1 a C culvert, channel 2 flagged closed: node 1 closed, node 2 closed and flagged,
  // node 3 open and flagged, node 4 open.
  h().channel_type_code[0] = 2;
  h().channel_closed[1] = true;
  EXPECT_EQ(nh::node_class(s(), h(), 1), 2);
  EXPECT_EQ(nh::node_class(s(), h(), 2), 11);
  EXPECT_EQ(nh::node_class(s(), h(), 3), 10);
  EXPECT_EQ(nh::node_class(s(), h(), 4), 0);
}

TEST_F(ConnectionSetup, InitialStateZeroLevelsAndUnits) {
  struct Case {
    double level, expected;
  } cases[] = {{0.0, 2.5}, {0.00009, 2.5}, {-0.00009, 2.5}, {-0.0002, -0.0002}, {1.0, 1.0}};
  s().start.zero_iwl = true;
  s().start.zero_iwl_level = 2.5;
  s().start.us_units = true;
  for (std::size_t k = 0; k < 5; ++k) {
    s().node_bottom[k] = -1.0;
    s().node_level[k] = cases[k].level;
  }
  s().node_bottom[4] = 1.5;  // node 5 starts below its bed
  h().limiter_state[2] = 1;
  run();
  for (std::size_t k = 0; k < 4; ++k) EXPECT_EQ(s().node_level[k], cases[k].expected) << k;
  EXPECT_EQ(s().node_level[4], 1.5);
  EXPECT_EQ(h().status[4][1], 'E');
  EXPECT_EQ(h().status[3][1], ' ');
  EXPECT_EQ(s().node_level_predictor, s().node_level);
  EXPECT_EQ(h().limiter_state[2], 0);
  EXPECT_EQ(s().g, 32.18497499673);
  EXPECT_EQ(h().g, 32.18497499673);
  EXPECT_EQ(s().level_coefficient, 0.2619196819395857);
  const std::string level(core::trim(core::real_to_text(real(2.5))));
  EXPECT_NE(out_.str().find("Setting 1D zero initial water levels (IWL) to " + level +
                            " based on the water level boundary at the simulation start."),
            std::string::npos);
  EXPECT_EQ(nh::results_sampling().channel_full_area, (std::vector<double>(4, -1.0)));
}

TEST_F(ConnectionSetup, ExplicitLinksAndTheVolumeAccountsStart) {
  // An explicit list of linked nodes sends their inflows to domain 1 and asks nothing else.
  fake()[2] = {{1}, 11.0, {{1, 1.0}}};
  s().explicit_links = true;
  s().linked_nodes = {1, 3};
  s().start.mass_balance_output = true;
  run();
  EXPECT_EQ(exchanges(), (std::vector<std::string>{"flow 1 1 -1 1 area 500", "flow 3 1 0 1 area 1000"}));
  EXPECT_EQ(s().node_sx_domain[1], 0);
  // Volumes by trapezoids from each bed: 1.045 m over 500, 1000, 1000, 1000 and 500 m2
  // (node 5 is a level boundary and holds none here).
  EXPECT_NEAR(nh::node_table_volume(h().storage[1], s().node_level[1]), 1045.0, 1e-2);
  EXPECT_NEAR(time_step::mass_balance_ledger_1d().storage, 1.045 * 3500.0, 0.05);
  EXPECT_EQ(time_step::mass_balance_ledger_1d().previous_storage[0],
            time_step::mass_balance_ledger_1d().storage);
}

// The real link entry over a classic domain's link lists: node 2 takes the mean level of its
// two SX cells and shares its inflow among them by their weights; node 3 gives its level to
// its HX cell and takes the cell's flow; the step's values agree with the entry asked directly.
// The run's link service marks a level boundary's HX cells in its classic domain's lists: the
// cells that name the node at either end or as their receiver become links to a 1D node (kind
// 1), the cells of other nodes keep their kind, and a domain without lists is left alone.
TEST_F(ConnectionSetup, AnHBoundarysHxCellsAreMarkedInTheirDomainsLists) {
  nh::jolda_link_service().reset();
  ts::link_run().reset();
  ts::DomainLinks& links = ts::domain_links(1);
  for (const auto& [a, b] : {std::pair{3, 3}, {4, 4}, {4, 3}}) {
    ts::HxLink l;
    l.kind = 2;
    l.node_a = l.receiving = a;
    l.node_b = b;
    links.hx.push_back(l);
  }
  ASSERT_NE(nh::jolda_link_service().mark_hx_entries, nullptr);
  nh::jolda_link_service().mark_hx_entries(3, 1, 1);
  EXPECT_EQ(links.hx[0].kind, 1);
  EXPECT_EQ(links.hx[1].kind, 2);
  EXPECT_EQ(links.hx[2].kind, 1);
  nh::jolda_link_service().mark_hx_entries(3, 1, 4);
  EXPECT_EQ(ts::link_run().domains.size(), 1u);
  ts::link_run().reset();
}

TEST_F(ConnectionSetup, ThroughTheLinkEntryOverClassicLinkLists) {
  nh::jolda_link_service().reset();
  nh::jolda_link_service().mark_hx_entries = nullptr;
  ns::link_jolda_services().make_current = [](std::int32_t) {};
  commands::control_settings().domains.two_d_domain_count = 1;
  ts::link_run().reset();
  ts::DomainLinks& links = ts::domain_links(1);
  for (const auto& [level, weight] : {std::pair{10.9, 1.0}, {11.1, 3.0}}) {
    ts::SxLink l;
    l.node = 2;
    l.level = static_cast<real>(level);
    l.flow_weight = static_cast<real>(weight);
    l.head_weight = real(1);
    l.bed = real(9.5);
    links.sx.push_back(l);
  }
  ts::HxLink hx;
  hx.node_a = hx.node_b = hx.receiving = 3;
  hx.value = real(0.8);
  links.hx.push_back(hx);
  nh::JoldaPhases& p = nh::jolda_phases();
  for (std::size_t v = 0; v < 3; ++v) {
    p.channel_pass[v] = [](nh::JoldaState& st, const nh::PhaseForm&) {
      for (double& v : st.channel_velocity_predictor) v = 0.25;
    };
    p.level_update[v] = [](nh::JoldaState&, const nh::PhaseForm&, std::int32_t& status) { status = 0; };
  }
  p.start_results = [](nh::JoldaState&) {};
  std::int32_t warnings = 0;
  nh::JoldaCall start;
  start.run_start = true;
  ASSERT_EQ(nh::jolda_step(s(), start, warnings), 0);
  EXPECT_NEAR(s().node_level[1], 11.0, 1e-5);
  EXPECT_EQ(h().bc_type[1], 1);
  EXPECT_EQ(s().node_sx_domain[1], 1);
  EXPECT_EQ(s().node_hx_domains[2], (std::array<std::int32_t, 2>{1, 0}));
  EXPECT_NEAR(h().qx_flow[2][0], 0.8, 1e-6);
  EXPECT_NEAR(links.hx[0].level_a, s().node_level[2], 1e-5);

  nh::JoldaCall pred;
  pred.predictor = true;
  ASSERT_EQ(nh::jolda_step(s(), pred, warnings), 0);
  // Node 2: channel 1 brings 0.25 x 2 in, channel 2 takes as much out; node 3 gains its HX
  // flow over half a step of 1 s on 1000 m2.
  const double q2 = nh::node_net_inflow(s(), 2, s().channel_velocity_predictor, s().channel_area);
  EXPECT_NEAR(links.sx[0].w[0] + links.sx[1].w[0], q2, 1e-6);
  EXPECT_NEAR(links.sx[1].w[0], 3.0 * links.sx[0].w[0], 1e-6);
  EXPECT_NEAR(s().node_level_predictor[2] - s().node_level[2], 0.8 * 0.5 / 1000.0, 1e-6);
  EXPECT_NEAR(links.hx[0].level_a, s().node_level_predictor[2], 1e-5);
  ns::LinkJoldaCall direct;
  direct.reset_results = true;
  direct.flow_link = true;
  direct.node_number = 3;
  direct.collect_domains = true;
  ns::kd_link_jolda(direct, ns::link_jolda_run());
  EXPECT_EQ(direct.domain_count, 1);
  EXPECT_NEAR(h().qx_flow[2][0], direct.result_2, 1e-9);
}

}  // namespace
}  // namespace kivran::testing
