// Route cut-offs on a domain of 5 rows by 7 columns: element values of every cut-off type,
// depths measured from the route's elevation, the first cut fixing the record's place, and
// the duration of a route cut in two domains in one step.

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "core_services_test.h"
#include "fatal_capture.h"
#include "time_step/route_cutoffs.h"

namespace kivran::testing {
namespace {

namespace ts = kivran::time_step;
namespace gc = kivran::geometry_control;

constexpr int kRows = 5, kCols = 7;

class RouteCutoffs : public CoreServicesTest {
 protected:
  void SetUp() override {
    CoreServicesTest::SetUp();
    f.nx = kRows + 4, f.ny = kCols + 4;
    const std::size_t n = std::size_t(f.nx) * std::size_t(f.ny);
    for (auto* v : {&h, &u, &v, &dc, &du, &dv, &ctlu, &ctlv}) v->assign(n, real(0));
    h.assign(n, real(10.5));
    dc.assign(n, real(-9));  // bed at 9 m
    du.assign(n, real(-9));
    dv.assign(n, real(-9));
    cact.assign(n, -1), uwet.assign(n, -1), vwet.assign(n, -1);
    s.g = real(9.81);
    s.time = 2.0;
    s.step = 5.0;
    s.x0 = 1000, s.y0 = 500, s.a = 10, s.b = 0;
  }
  std::size_t at(int i, int j) const { return std::size_t(i - 1) + std::size_t(j - 1) * std::size_t(f.nx); }
  ts::RouteFields& fields() {
    f.h2 = h, f.u2 = u, f.v2 = v, f.dc = dc, f.du = du, f.dv = dv, f.ctlu = ctlu, f.ctlv = ctlv;
    f.cact = cact, f.uwet = uwet, f.vwet = vwet;
    return f;
  }
  real value(int kind, int i, int j, int type, double elevation = -99999.0) {
    return ts::route_element_value(fields(), s, gc::RouteElement{i, j, kind, 1, elevation}, type);
  }
  // One route of these elements with these cut-off values.
  void route(int type, std::vector<gc::RouteElement> elements, std::vector<double> cut_offs) {
    routes = gc::RouteTable{};
    routes.names.push_back("R1");
    routes.records.push_back({static_cast<std::int32_t>(elements.size()), static_cast<std::int32_t>(cut_offs.size()),
                              type, 0});
    routes.elements.push_back(std::move(elements));
    std::vector<gc::RouteCutOffRecord> recs;
    for (double c : cut_offs) recs.push_back({c});
    routes.cut_offs.push_back(recs);
  }
  gc::RouteCutOffRecord& record(int c) { return routes.cut_offs[0][static_cast<std::size_t>(c)]; }

  ts::RouteFields f;
  ts::RouteSettings s;
  gc::RouteTable routes;
  std::vector<real> h, u, v, dc, du, dv, ctlu, ctlv;
  std::vector<std::int8_t> cact;
  std::vector<std::int8_t> uwet, vwet;
};

// Level 10.5 over a bed at 9: depth 1.5, or 0.5 above a route elevation of 10; a route
// below the bed leaves the bed's depth. Velocities from the faces around, a closed face
// counting as a zero, and the control factor on each.
TEST_F(RouteCutoffs, ElementValuesOfEachType) {
  EXPECT_NEAR(value(ts::kRouteCell, 4, 4, ts::kCutDepth), 1.5, 1e-5);
  EXPECT_NEAR(value(ts::kRouteCell, 4, 4, ts::kCutDepth, 10.0), 0.5, 1e-5);
  EXPECT_NEAR(value(ts::kRouteCell, 4, 4, ts::kCutDepth, 8.0), 1.5, 1e-5);
  u[at(4, 4)] = 2, u[at(4, 3)] = 1;  // a mean of 1.5 along x
  v[at(4, 4)] = 4;
  vwet[at(3, 4)] = 0;                // (4 + 0) / 2 along y
  ctlu[at(4, 3)] = real(-3);         // the west face at three times its velocity: (2 + 3) / 2
  const real speed = std::sqrt(real(2.5 * 2.5 + 2 * 2));
  EXPECT_NEAR(value(ts::kRouteCell, 4, 4, ts::kCutVelocity), speed, 1e-5);
  EXPECT_NEAR(value(ts::kRouteCell, 4, 4, ts::kCutHazard, 10.0), 0.5 * speed, 1e-5);
  EXPECT_NEAR(value(ts::kRouteCell, 4, 4, ts::kCutEnergy), 1.5 + speed * speed / (2 * 9.81), 1e-5);
  ctlu[at(4, 3)] = real(5);  // capped at 3
  EXPECT_NEAR(value(ts::kRouteCell, 4, 4, ts::kCutVelocity), speed, 1e-5);

  // The U face (4, 4): its depth from the higher of its cells; unit flows across it.
  h[at(4, 5)] = real(11);
  EXPECT_NEAR(value(ts::kRouteUFace, 4, 4, ts::kCutDepth), 2.0, 1e-5);
  EXPECT_NEAR(value(ts::kRouteUFace, 4, 4, ts::kCutDepth, 10.5), 0.5, 1e-5);
  // its own unit flow (10.75 - 9) * 2 = 3.5; of the V faces (4,4), (4,5), (3,4), (3,5) only
  // (4,4) flows, 1.5 deep at 4 m/s: 6 over 4
  EXPECT_NEAR(value(ts::kRouteUFace, 4, 4, ts::kCutHazard), std::sqrt(real(3.5 * 3.5 + 1.5 * 1.5)), 1e-4);
  EXPECT_NEAR(value(ts::kRouteUFace, 4, 4, ts::kCutVelocity), std::sqrt(real(4 + 1)), 1e-5);
}

TEST_F(RouteCutoffs, DryElementsAreNeverCut) {
  cact.assign(cact.size(), 0), uwet.assign(uwet.size(), 0), vwet.assign(vwet.size(), 0);
  for (int kind : {ts::kRouteCell, ts::kRouteUFace, ts::kRouteVFace})
    for (int type = 1; type <= 4; ++type) EXPECT_EQ(value(kind, 4, 4, type), real(-1)) << kind << " " << type;
  route(ts::kCutDepth, {{4, 4, ts::kRouteCell, 1, -99999}, {4, 4, ts::kRouteUFace, 1, -99999}}, {0.0});
  ts::track_route_cutoffs(fields(), s, routes);
  EXPECT_FALSE(record(0).written);
  EXPECT_EQ(record(0).duration, 0.0);
}

// The first element above the cut-off in route order cuts it and fixes the place: the cell
// centre, or the U face's midpoint; later steps move only the last time and the duration.
TEST_F(RouteCutoffs, TheFirstCutFixesThePlaceAndStepsAddUp) {
  h[at(3, 6)] = real(12);  // a V face (3, 6) 3 m deep, and a cell (3, 5) 1.5 m deep after it
  route(ts::kCutDepth,
        {{3, 2, ts::kRouteUFace, 1, -99999}, {3, 6, ts::kRouteVFace, 1, -99999}, {3, 5, ts::kRouteCell, 1, -99999}},
        {1.0, 2.0, 5.0});
  for (int step = 0; step < 3; ++step) {
    s.time = 2.0 + step * 0.25;
    ts::track_route_cutoffs(fields(), s, routes);
  }
  EXPECT_TRUE(record(0).written);  // the U face (3, 2): x = 1000 + (2 - 2) 10, y = 500 + 0.5 * 10
  EXPECT_DOUBLE_EQ(record(0).x, 1000.0);
  EXPECT_DOUBLE_EQ(record(0).y, 505.0);
  EXPECT_TRUE(record(1).written);  // the V face (3, 6): 1000 + 3.5 * 10, 500 + 1 * 10
  EXPECT_DOUBLE_EQ(record(1).x, 1035.0);
  EXPECT_DOUBLE_EQ(record(1).y, 510.0);
  for (int c : {0, 1}) {
    EXPECT_DOUBLE_EQ(record(c).first_time, 2.0);
    EXPECT_DOUBLE_EQ(record(c).last_time, 2.5);
    EXPECT_DOUBLE_EQ(record(c).duration, 15.0);
  }
  EXPECT_FALSE(record(2).written);
}

// A route through two domains, cut in both in one step, gains that step's time once.
TEST_F(RouteCutoffs, ARouteCutInTwoDomainsCountsEachStepOnce) {
  route(ts::kCutDepth, {{3, 3, ts::kRouteCell, 1, -99999}, {4, 4, ts::kRouteCell, 2, -99999}}, {1.0});
  for (int step = 0; step < 4; ++step) {
    s.time = 1.0 + step * 0.5;
    for (int domain : {1, 2}) {
      s.domain = domain;
      ts::track_route_cutoffs(fields(), s, routes);
    }
  }
  EXPECT_DOUBLE_EQ(record(0).duration, 20.0);
  EXPECT_DOUBLE_EQ(record(0).first_time, 1.0);
  EXPECT_DOUBLE_EQ(record(0).last_time, 2.5);
  EXPECT_DOUBLE_EQ(record(0).x, 1005.0);  // domain 1's cell (3, 3)
}

TEST_F(RouteCutoffs, AnUnknownElementKindEndsTheRun) {
  route(ts::kCutDepth, {{3, 3, 7, 1, -99999}}, {1.0});
  const std::string text = fatal_console_text(out_, [&] { ts::track_route_cutoffs(fields(), s, routes); });
  EXPECT_NE(text.find(" Should not be here [ER Store p]"), std::string::npos) << text;
}

}  // namespace
}  // namespace kivran::testing
