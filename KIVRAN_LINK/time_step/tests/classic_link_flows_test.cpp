// The 1D/2D links in the classic run: a closed box of 4 by 6 cells of 10 m, stepped by the
// half-step scheduler, whose sweeps reach the exchange through the installed entry point,
// with a fake 1D network of two nodes stepped between the half steps: node 1 pours 0.5 m3/s
// into an SX cell, node 2 holds an HX cell (a level boundary) at 1.05 m and takes its flow.
// The box gains what the links say they gave it.

#include "time_step/classic_link_flows.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "../../classic_solver/tests/classic_domain_fixture.h"
#include "classic_solver/half_step.h"
#include "core_services_test.h"
#include "fatal_capture.h"

namespace kivran::testing {
namespace {

namespace ts = kivran::time_step;

constexpr real kInflow = real(0.5);  // node 1, m3/s
constexpr double kNodeLevel = 1.05;  // node 2
constexpr double kStep = 2;          // s

// What the fake network saw and did.
struct FakeNetwork {
  std::vector<double> hx_flows;  // node 2, each 1D step
  double sx_level = 0;           // node 1, the last step
  int links_found = 0;
};
FakeNetwork& network() {
  static FakeNetwork n;
  return n;
}

// One 1D step: the node calls of the network's link routine.
int fake_jolda_step(const cs::JoldaStepCall&) {
  ts::DomainLinks& links = ts::domain_links(1);
  const ts::LinkSettings s = ts::link_settings_from_run(1);
  const ts::LinkFields none;
  FakeNetwork& n = network();
  auto call = [&](bool flag2, bool flag3, std::int32_t node, double in, double out) {
    bool found = false;
    ts::sum_2d_link_flows(true, flag2, flag3, {false, node, node == 1 ? "N1" : "N2"}, in, out, links,
                          ts::link_run().external, none, found, s);
    n.links_found += found ? 1 : 0;
    return std::pair{in, out};
  };
  n.hx_flows.push_back(call(true, true, 2, 1, 0).second);
  n.sx_level = call(true, false, 1, 0, 0).second;
  call(false, true, 1, kInflow, 1);
  call(false, false, 2, kNodeLevel, 0);
  // A full step each half step: the HX inflow it took starts again.
  ts::restart_hx_inflow_means();
  return 0;
}

class ClassicLinkFlows : public CoreServicesTest {
 protected:
  void SetUp() override {
    CoreServicesTest::SetUp();
    ts::link_run().reset();
    network() = FakeNetwork{};
  }
  void TearDown() override {
    ts::link_run().reset();
    CoreServicesTest::TearDown();
  }
};

TEST_F(ClassicLinkFlows, TheSweepsAndAFakeNetworkExchangeThroughTheLinks) {
  cs::ClassicEntryPoints e;
  e.jolda_step = &fake_jolda_step;
  ScopedEntryPoints scope(e);
  cs::classic_entry_points().link_flows = &ts::classic_link_flows;
  for (const bool method_b : {true, false}) {
    ts::link_run().reset();
    network() = FakeNetwork{};
    BasinDomain x(4, 6, real(10), [](int, int) { return real(0); });
    const std::size_t hx_cell = x.b.at(3, 1), sx_cell = x.b.at(2, 5);
    x.b.hbc[hx_cell] = x.b.hmark[hx_cell] = cs::kFlagTrue;
    x.b.fill([](int, int) { return real(1); });
    x.b.h1[hx_cell] = x.b.h2[hx_cell] = real(kNodeLevel);
    std::vector<cs::ClassicDomain<real>> domains{x.bind()};
    cs::ClassicDomain<real>& d = domains[0];
    d.s.dt = real(kStep);
    d.s.source_reset = true;
    d.steps.has_links = true;
    ts::DomainLinks& links = ts::domain_links(1);
    ts::HxLink hx;
    hx.i = 5, hx.j = 3, hx.node_a = hx.node_b = hx.receiving = 2, hx.weight_b = real(0.5);
    hx.level_a = hx.level_b = real(kNodeLevel);
    links.hx = {hx};
    ts::SxLink sx;
    sx.i = 4, sx.j = 7, sx.node = 1, sx.bed = 0;
    links.sx = {sx};
    cs::ClassicDomainsDriver driver(domains, method_b, 0, "m");

    // Run start leaves the first 1D step its flows, levels and weights.
    ts::classic_link_flows_at_start(d);
    EXPECT_NEAR(links.sx[0].level, 1, 1e-6);
    EXPECT_NEAR(links.sx[0].flow_weight, 1, 1e-6);

    cs::HalfStepStart s;
    s.domains.push_back({});
    s.domains[0].time_step = kStep;
    s.source_reset = true;
    s.has_1d = true;
    s.clock.min_time_step = kStep;
    s.clock.end_time = 1e6;
    cs::HalfStepRun run;
    cs::start_half_step_run(run, s);
    std::int32_t stop = 0;
    const int steps = 30;
    for (int step = 0; step < steps; ++step) {
      cs::start_outer_step(run);
      for (int h = 1; h <= 2; ++h) {
        cs::classic_half_step(run, driver, h, stop);
        // Each sweep's exchange before its solves held the HX cell at its node's level.
        EXPECT_NEAR(h == 1 ? x.b.h1[hx_cell] : x.b.h2[hx_cell], kNodeLevel, 1e-6) << step << " " << h;
      }
    }
    ASSERT_EQ(stop, 0);
    FakeNetwork& n = network();
    ASSERT_EQ(n.hx_flows.size(), std::size_t(2 * steps));
    EXPECT_EQ(n.links_found, 3 * 2 * steps);
    // The box gains the SX inflow and what leaves the HX cell (its net inflow, negative while
    // the box is lower).
    double hx_volume = 0;
    EXPECT_LT(n.hx_flows.front(), 0);
    for (double q : n.hx_flows) hx_volume -= q * kStep / 2;
    double volume = 0;
    for (int i = 1; i <= 4; ++i)
      for (int j = 1; j <= 6; ++j)
        if (x.b.at(i, j) != hx_cell) volume += (static_cast<double>(x.b.h2[x.b.at(i, j)]) - 1) * 100;
    const double sx_volume = static_cast<double>(kInflow) * kStep * steps;
    EXPECT_GT(hx_volume, 0.1 * sx_volume) << method_b;
    EXPECT_NEAR(volume, sx_volume + hx_volume, 0.015 * (sx_volume + hx_volume)) << method_b;
    // The node's level is its SX cell's.
    EXPECT_NEAR(n.sx_level, x.b.h2[sx_cell], 1e-5) << method_b;
  }
}

// The exchange's time levels: a U sweep works on level 1, reading the level-2 velocities
// before its solves and its own after them; a V sweep the reverse; run start level 1.
TEST_F(ClassicLinkFlows, EachSweepUsesItsOwnTimeLevels) {
  BasinDomain x(3, 4, real(10), [](int, int) { return real(0); });
  x.b.fill([](int, int) { return real(1); });
  cs::ClassicDomain<real>& d = x.bind();
  struct Case {
    bool u_sweep, before;
    const real *h, *h_other, *u, *v;
  };
  const Case cases[] = {{true, true, x.b.h1.data(), x.b.h2.data(), x.b.u2.data(), x.b.v2.data()},
                        {true, false, x.b.h1.data(), x.b.h2.data(), x.b.u1.data(), x.b.v1.data()},
                        {false, true, x.b.h2.data(), x.b.h1.data(), x.b.u1.data(), x.b.v1.data()},
                        {false, false, x.b.h2.data(), x.b.h1.data(), x.b.u2.data(), x.b.v2.data()}};
  for (const Case& c : cases) {
    d.u_sweep = c.u_sweep;
    const ts::LinkFields f = ts::classic_link_fields(d, c.before);
    EXPECT_EQ(f.h.data(), c.h) << c.u_sweep << c.before;
    EXPECT_EQ(f.h_other.data(), c.h_other) << c.u_sweep << c.before;
    EXPECT_EQ(f.u.data(), c.u) << c.u_sweep << c.before;
    EXPECT_EQ(f.v.data(), c.v) << c.u_sweep << c.before;
    EXPECT_EQ(f.qlnk.data(), x.b.qlnk.data());
  }
  // Run start: a flow of 1 m/s through the U face (3, 3) measured on level 1.
  d.u_sweep = false;
  x.b.u1[x.b.g.at(3, 3)] = 1;
  ts::HxLink hx;
  hx.i = 3, hx.j = 4;
  ts::domain_links(1).hx = {hx};
  ts::classic_link_flows_at_start(d);
  EXPECT_NEAR(ts::domain_links(1).hx[0].value, 1 * 1 * 10, 1e-5);
  EXPECT_FALSE(d.u_sweep);
}

TEST_F(ClassicLinkFlows, ASweepWithLinksAndNoExchangeEndsTheRun) {
  ScopedEntryPoints scope(cs::ClassicEntryPoints{});
  BasinDomain x(3, 4, real(10), [](int, int) { return real(0); });
  x.b.fill([](int, int) { return real(1); });
  cs::ClassicDomain<real>& d = x.bind();
  cs::set_domain_services(d);
  const std::string text =
      fatal_console_text(out_, [&] { d.services.link_flows_before(d.services.context); });
  EXPECT_NE(text.find("ERROR 0090 - 1D/2D links are not available in this build."), std::string::npos)
      << text;
}

}  // namespace
}  // namespace kivran::testing
