// The classic solver's volume accounting on a small domain of 3 rows by 4 columns of 2 m
// (half step 1 s): what a step books, what the boundary cells exchange, and the corrector.

#include "time_step/classic_mass_balance.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <functional>
#include <type_traits>
#include <vector>

#include "classic_solver/boundary_values.h"
#include "classic_solver/tests/sweep_basin.h"
#include "core_services_test.h"
#include "geometry_control/domain_2d.h"
#include "time_step/mass_balance.h"

namespace kivran::testing {
namespace {

namespace ts = kivran::time_step;
namespace gc = kivran::geometry_control;

constexpr int kRows = 3, kCols = 4, kNx = kRows + 4, kNy = kCols + 4;

// The domain's grids, all cells active and wet at level 1 over a bed at datum, every face
// closed until a test opens it.
struct Box {
  template <class T>
  struct Grid {
    std::vector<T> v = std::vector<T>(kNx * kNy, T(0));
    gc::GridView<T> view() { return {v.data(), kNx, kNy}; }
    T& operator()(int i, int j) { return v[static_cast<std::size_t>((j - 1) * kNx + (i - 1))]; }
    void fill(T x) { std::fill(v.begin(), v.end(), x); }
  };
  Grid<std::int8_t> x, a, b, eval, neighbour, u_open, v_open;  // flags a byte each
  Grid<std::int32_t> scratch, row_cells;
  Grid<real> du, dv, u_width, v_width, u_cap, v_cap, h, u, v, h0, src, sx1, sx2, d, net, e1, e2, e3, f;
  std::vector<std::int32_t> row_count = std::vector<std::int32_t>(kNy, 0);
  std::vector<std::int32_t> bc_kind, bc_link, bc_i, bc_j, link_kind, link_node;
  std::vector<real> node_exchange = std::vector<real>(5, real(0));
  ts::ClassicBalanceArrays arrays;

  Box() {
    a.fill(-1);
    eval.fill(-1);
    neighbour.fill(-1);
    h.fill(1);
    h0.fill(1);
    f.fill(1);
    u_width.fill(1);
    v_width.fill(1);
    u_cap.fill(99);
    v_cap.fill(99);
    for (int j = 3; j <= kCols + 2; ++j) {
      row_count[static_cast<std::size_t>(j - 1)] = kRows;
      for (int k = 1; k <= kRows; ++k) row_cells(k, j) = k + 2;
    }
  }
  ts::ClassicBalanceArrays& view() {
    ts::ClassicBalanceArrays& r = arrays;
    r.excluded = x.view();
    r.counted = a.view();
    r.counted_no_sink = b.view();
    r.evaluate_boundary = eval.view();
    r.faces = {u_open.view(), v_open.view(), neighbour.view(), du.view(), dv.view(),
               u_width.view(), v_width.view(), u_cap.view(), v_cap.view()};
    r.bc_kind = bc_kind;
    r.bc_link = bc_link;
    r.bc_i = bc_i;
    r.bc_j = bc_j;
    r.link_kind = link_kind;
    r.link_node = link_node;
    r.node_exchange = node_exchange;
    r.network_nodes = 3;
    r.h = h.view();
    r.u = u.view();
    r.v = v.view();
    r.h_start = h0.view();
    r.source = src.view();
    r.sx = {sx1.view(), sx2.view()};
    r.d = d.view();
    r.net_outflow = net.view();
    r.scratch = scratch.view();
    r.cell_error = {e1.view(), e2.view(), e3.view()};
    r.row_count = row_count;
    r.row_cells = row_cells.view();
    r.storage_factor = f.view();
    return r;
  }
  void add_bc(int kind, int link, int i, int j) {
    bc_kind.push_back(kind);
    bc_link.push_back(link);
    bc_i.push_back(i);
    bc_j.push_back(j);
  }
};

class ClassicBalance : public CoreServicesTest {
 protected:
  void SetUp() override {
    CoreServicesTest::SetUp();
    gc::domains_2d().reset();
    gc::kdinit_2d_domain(1);
    gc::Domain2D& d = gc::domain_2d();
    d.set_grid(0, 0, 0, 2, kRows, kCols);
    d.time_step = 2;
    d.wet_dry_depth = 0.0001;  // storage is then just the water over the cells
    gc::kdinit_2d_domain(1);
    ts::reset_mass_balance();
  }
  void update(Box& box, bool first_sweep, bool boundary_only = false) {
    ts::classic_row_update(box.view(), {first_sweep, boundary_only, false}, {}, {});
  }
  // One 2D step: both half steps, each raising every level by `rise`.
  void step(Box& box, real rise) {
    for (const bool first : {true, false}) {
      box.h0 = box.h;
      for (real& v : box.h.v) v += rise;
      update(box, first);
    }
  }
  static const ts::Ledger2DEntry& entry() { return ts::mass_balance_ledger_2d().entries[1]; }
};

TEST_F(ClassicBalance, RainOnAWetClosedBoxBooksOnlyRoundOff) {
  Box box;
  update(box, false);        // run start: the storage is recorded, nothing booked
  box.src.fill(real(1e-4));  // then rain, m/s on every cell (only active cells count)
  EXPECT_DOUBLE_EQ(entry().total_v, 12 * 4 * 1.0);
  EXPECT_EQ(entry().sets[0].ss_in, 0.0);
  step(box, real(1e-4));
  const ts::Volumes2D& s = entry().sets[0];
  // Two half steps of 1 s over 12 cells of 4 m2.
  EXPECT_NEAR(s.ss_in, 2 * 12 * 4 * 1e-4, 1e-6 * 0.0096);
  EXPECT_NEAR(s.dvol, 2 * 12 * 4 * 1e-4, 1e-6 * 48);
  EXPECT_NEAR(s.v_err, 0.0, sizeof(real) == 8 ? 1e-12 : 1e-5);
  EXPECT_NEAR(entry().cum_v_error, s.v_err, 1e-15);
  for (const ts::Volumes2D& set : entry().sets) EXPECT_EQ(set.ss_in, s.ss_in);
  // The cells' own errors are of round-off size too.
  EXPECT_NEAR(box.e1(4, 5), 0.0, sizeof(real) == 8 ? 1e-12 : 1e-6);
  // The first finished step after run start books no volumes: only the storage is taken.
  ts::reset_mass_balance();
  step(box, real(1e-4));
  EXPECT_EQ(entry().sets[0].ss_in, 0.0);
  EXPECT_FALSE(entry().first_call);
}

TEST_F(ClassicBalance, BoundaryCellsAndTheirLinks) {
  Box box;
  box.u_open.fill(-1);
  box.v_open.fill(-1);
  // A head boundary cell at user (1, 4), listed twice: 0.5 m/s into it from (1, 3).
  box.add_bc(1, 0, 3, 6);
  box.add_bc(1, 0, 3, 6);
  box.u(3, 5) = real(0.5);
  // An HX cell at user (3, 1) on link 1 to node 2 of the network: 0.25 m/s out toward row 2.
  box.add_bc(7, 1, 5, 3);
  box.v(4, 3) = real(-0.25);
  // An HX cell booked as a head boundary (link 2 of kind 1), no flow.
  box.add_bc(7, 2, 4, 4);
  // An HX cell on link 3 to node 5, beyond the network's 3 nodes: the outside scheme's.
  box.add_bc(7, 3, 3, 3);
  box.v(3, 3) = real(0.1);
  box.link_kind = {2, 1, 2};
  box.link_node = {2, 1, 5};
  update(box, true);
  const ts::Flows2D& r = entry().rates;
  // Net outflow: out - in of each cell, m3/s (depth 1, sides 2 m).
  EXPECT_DOUBLE_EQ(box.net(3, 6), -1.0);
  EXPECT_DOUBLE_EQ(box.net(5, 3), 0.5);
  EXPECT_NEAR(box.net(3, 3), 0.2, 1e-7);
  EXPECT_DOUBLE_EQ(r.h_out, 1.0);  // once, however often listed
  EXPECT_DOUBLE_EQ(r.h_in, 0.0);
  EXPECT_DOUBLE_EQ(r.hx_in[0], 0.5);
  EXPECT_NEAR(r.hx_in[1], 0.2, 1e-7);
  EXPECT_FLOAT_EQ(box.node_exchange[1], real(-0.5));  // node 2 gave 0.5 m3 over the 1 s half step
  EXPECT_EQ(box.node_exchange[0], real(0));           // the head-kind link leaves node 1 alone
  // Refreshing the boundary cells only: the net outflows change, nothing is booked.
  box.u(3, 5) = real(1.0);
  update(box, false, true);
  EXPECT_DOUBLE_EQ(box.net(3, 6), -2.0);
  EXPECT_DOUBLE_EQ(entry().rates.h_out, 1.0);
  EXPECT_FLOAT_EQ(box.node_exchange[1], real(-0.5));
}

TEST_F(ClassicBalance, DryCellsStoreNothingButTheirSxIsBooked) {
  Box box;
  box.a.fill(0);
  box.a(3, 3) = -1;
  box.src.fill(real(2e-3));
  box.sx1(5, 6) = real(1e-3);   // into a dry cell from the network
  box.sx2(4, 5) = real(-5e-4);  // out of another to the outside scheme
  update(box, true);
  const ts::Flows2D& r = entry().rates;
  EXPECT_FLOAT_EQ(static_cast<real>(r.ss_in), real(2e-3));  // one counted cell, still in m/s
  EXPECT_FLOAT_EQ(static_cast<real>(r.sx_in[0]), real(1e-3));
  EXPECT_FLOAT_EQ(static_cast<real>(r.sx_out[1]), real(5e-4));
  update(box, false);
  EXPECT_DOUBLE_EQ(entry().total_v, 4.0 * (1.0 + 0.0001 - 0.0001));
  // A counted cell whose negative source is not counted.
  box.b(4, 4) = -1;
  box.src(4, 4) = real(-1e-3);
  update(box, true);
  EXPECT_EQ(entry().rates.ss_out, 0.0);
}

TEST_F(ClassicBalance, FaceFlowsWithConstrictionsAndFreeOverfall) {
  Box box;
  box.u_open.fill(-1);
  box.v_open.fill(-1);
  box.h(4, 4) = real(2.0);
  box.h(4, 3) = real(1.0);  // west neighbour
  box.du(4, 3) = real(0.5);
  box.u(4, 3) = real(1.0);   // into (4, 4)
  box.u(4, 4) = real(-2.0);  // into (4, 4) from the east
  box.v(3, 4) = real(-1.0);  // out of (4, 4) to the south
  box.v(4, 4) = real(0.5);   // out to the north
  gc::domain_2d().no_fc = false;
  box.u_cap(4, 4) = real(0.75);
  box.v_width(4, 4) = real(0.5);
  ts::FaceDepthRule rule;
  double in = 0, out = 0;
  ts::cell_face_flows(4, 4, box.h.view(), box.u.view(), box.v.view(), box.view().faces, rule, in, out);
  // West: depth (1 + 2)/2 + 0.5 = 2, 1 m/s x 2 m: 4 in. East: depth 1.5 capped at 0.75,
  // 2 m/s x 2 m: 3 in. South: depth 1.5: 3 out. North: depth 1.5, width 2 x 0.5: 0.75 out.
  EXPECT_DOUBLE_EQ(in, 7.0);
  EXPECT_DOUBLE_EQ(out, 3.75);
  // The free overfall depth: at least 0.9 of the higher level's depth.
  rule.free_overfall = true;
  rule.free_overfall_factor = real(0.9);
  ts::cell_face_flows(4, 4, box.h.view(), box.u.view(), box.v.view(), box.view().faces, rule, in, out);
  EXPECT_NEAR(in, 1.0 * 2.25 * 2 + 2.0 * 0.75 * 2, 1e-5);  // west 0.9 x 2.5; east still capped
  EXPECT_NEAR(out, 1.0 * 1.8 * 2 + 0.5 * 1.8 * 1, 1e-5);
  // Without constrictions the caps and width factors are not applied.
  gc::domain_2d().no_fc = true;
  ts::cell_face_flows(4, 4, box.h.view(), box.u.view(), box.v.view(), box.view().faces, {}, in, out);
  EXPECT_DOUBLE_EQ(in, 4.0 + 6.0);
  EXPECT_DOUBLE_EQ(out, 3.0 + 1.5);
}

TEST_F(ClassicBalance, CorrectorRemovesTheCellErrorWithinItsLimit) {
  Box box;
  box.h(4, 5) = real(1.01);  // 1 cm more than the flows and sources explain
  ts::CorrectorSettings c;
  c.iterations = 2;
  c.limit = real(0);
  ts::classic_row_update(box.view(), {false, false, true}, {}, c);
  EXPECT_EQ(box.h(4, 5), real(1.01));
  c.limit = real(0.004);  // 4 mm per 1 s half step
  ts::classic_row_update(box.view(), {false, false, true}, {}, c);
  EXPECT_NEAR(box.h(4, 5), 1.002, 1e-6);
  EXPECT_EQ(box.h(3, 3), real(1));
  c.limit = real(1);
  c.factor = real(0.5);
  ts::classic_row_update(box.view(), {false, false, true}, {}, c);
  EXPECT_NEAR(box.h(4, 5), 1.0 + 0.002 / 4, 1e-6);
  // Nothing is booked by a correction.
  EXPECT_TRUE(entry().first_call);
}

// The accounting of a basin stepped by the classic sweeps: its counted cells, faces, levels
// and sources, with the levels at the start of each half step.
struct SweptAccount {
  std::vector<std::int8_t> none;
  std::vector<std::int32_t> scratch;
  std::vector<real> start, net, e1, e2, e3;
  ts::ClassicBalanceArrays a;
  explicit SweptAccount(Basin<real>& b) {
    const std::size_t n = b.g.cells();
    none.assign(n, 0);
    scratch.assign(n, 0);
    for (auto* v : {&start, &net, &e1, &e2, &e3}) v->assign(n, real(0));
    auto view = [&](auto& v, std::size_t first = 0) {
      using T = std::remove_reference_t<decltype(v[0])>;
      return gc::GridView<T>{v.data() + first, b.g.nx, b.g.ny};
    };
    a.excluded = view(none);
    a.counted = view(b.cact);
    a.counted_no_sink = view(none);
    a.evaluate_boundary = view(none);
    a.faces = {view(b.uwet), view(b.vwet), view(b.cact), view(b.du), view(b.dv), view(b.wfu), view(b.wfv),
               view(b.dmu), view(b.dmv)};
    a.h = view(b.h2);
    a.u = view(b.u2);
    a.v = view(b.v2);
    a.h_start = view(start);
    a.source = view(b.qsrc);
    a.sx = {view(b.qlnk), view(b.qlnk, n)};
    a.d = view(b.dc);
    a.net_outflow = view(net);
    a.scratch = view(scratch);
    a.cell_error = {view(e1), view(e2), view(e3)};
    a.row_count = b.row_count;
    a.row_cells = view(b.row_cells);
    a.storage_factor = view(b.stor);
  }
};

// The working domain of a basin of rows x cols cells of `cell` m and time step dt.
void working_domain(const Basin<real>& b, int rows, int cols, double cell, double dt) {
  gc::Domain2D& d = gc::domain_2d();
  d.set_grid(0, 0, 0, cell, rows, cols);
  d.time_step = dt;
  d.wet_dry_depth = static_cast<double>(b.s.wet_dry_depth);
  gc::kdinit_2d_domain(1);
}

// Steps the basin for `steps` full steps of dt seconds, accounting after each half step;
// `boundaries` (when given) sets each half step's boundary values at the time t in hours.
void swept_steps(Basin<real>& b, SweptAccount& acc, int steps, double dt,
                 const std::function<void(Basin<real>&, bool, double)>& boundaries = {}) {
  ts::classic_row_update(acc.a, {}, {}, {});  // run start
  const cs::SweepText text{"    0:00:00 ", "m", "Test"};
  double t = 0;
  if (boundaries) b.boundaries = [&](Basin<real>& w, bool u_level) { boundaries(w, u_level, t); };
  for (int step = 0; step < steps; ++step) {
    t = step * dt / 3600.0;
    const cs::SweepFields<real> f = b.fields();
    std::copy(b.h2.begin(), b.h2.end(), b.h1.begin());
    std::copy(b.u2.begin(), b.u2.end(), b.u1.begin());
    std::copy(b.v2.begin(), b.v2.end(), b.xs.begin());
    for (const bool u_sweep : {true, false}) {
      acc.start.assign(b.h2.begin(), b.h2.end());
      if (u_sweep && b.boundaries) b.boundaries(b, true);
      if (!u_sweep && b.boundaries) {
        b.steps.boundaries = true;
        b.services.context = &b;
        b.services.boundary_update = [](void* p) {
          Basin<real>& w = *static_cast<Basin<real>*>(p);
          w.boundaries(w, false);
        };
      }
      const bool ok = u_sweep ? cs::sweep_u_method_b(b.stop, f, b.g, b.s, b.steps, b.services, b.rv, b.counters,
                                                     b.order, text)
                              : cs::sweep_v_method_b(b.stop, f, b.g, b.s, b.steps, b.services, b.rv, b.counters,
                                                     b.order, text);
      ASSERT_TRUE(ok);
      ts::classic_row_update(acc.a, {u_sweep, false, false}, {}, {});
    }
  }
}

// Rain of 36 mm/h on a closed flat box of 6 by 9 cells of 10 m, half a metre deep, stepped
// by the classic sweeps for 2000 s with the accounting after each half step: the rain is
// booked as it fell and the volume error is of round-off size.
TEST_F(ClassicBalance, SweptRainOnAClosedBoxBooksItsVolume) {
  Basin<real> b(6, 9, real(10), [](int, int) { return real(0); });
  b.s.dt = real(5);
  b.fill([](int, int) { return real(0.5); });
  std::fill(b.qsrc.begin(), b.qsrc.end(), real(1e-5));
  working_domain(b, 6, 9, 10, 5);
  SweptAccount acc(b);
  swept_steps(b, acc, 400, 5);
  const ts::MassBalanceResult r = ts::report_mass_balance({}, 1, 2000.0 / 3600.0, 1);
  const double rain = 1e-5 * 54 * 100 * 2000;  // 108 m3
  EXPECT_NEAR(r.tot_vol_in, rain, 1e-6 * rain);
  EXPECT_NEAR(r.dvol, rain, sizeof(real) == 8 ? 1e-9 : 0.5);
  // The error against max(I+O, storage of 54 x 100 x 0.52 m3), in per cent.
  EXPECT_LT(std::fabs(r.cum_me_2d), sizeof(real) == 8 ? 1e-9 : 0.02);
}

// A flow line along a closed flume of 6 cells of 10 m (a boundary that no other step
// applies): its hydrograph, rising to 2 m3/s at 500 s and back to nothing at 1000 s, enters
// its cells as a source each half step, in equal shares, so the flume fills evenly. After
// 2000 s it holds the hydrograph's 1000 m3 (as the steps sample it) within round-off, and
// the account books them as inflow.
TEST_F(ClassicBalance, AFlowLineOnItsCellsFillsAClosedFlumeWithItsHydrograph) {
  const int cols = 6;
  Basin<real> b(1, cols, real(10), [](int, int) { return real(0); });
  b.s.dt = real(5);
  b.fill([](int, int) { return real(0.5); });
  working_domain(b, 1, cols, 10, 5);
  cs::BoundaryTables tables;
  cs::FlowLineSource line;
  for (int j = 1; j <= cols; ++j) {
    line.cells.emplace_back(3, j + 2);
    cs::BcCurve hydrograph;
    hydrograph.x = {0, real(500.0 / 3600), real(1000.0 / 3600), 1};
    hydrograph.y = {0, 2, 0, 0};
    line.curves.push_back(hydrograph);
  }
  tables.flow_lines.push_back(line);
  cs::BoundarySettings s;
  s.half_step = 2.5;
  s.dx = s.dy = s.cell = 10;
  const std::vector<real> before(b.h2.begin(), b.h2.end());
  SweptAccount acc(b);
  swept_steps(b, acc, 400, 5, [&](Basin<real>& w, bool u_level, double t) {
    std::fill(w.qsrc.begin(), w.qsrc.end(), real(0));
    cs::BoundaryFields f;
    f.h1 = w.h1, f.u1 = w.u1, f.v1 = w.v1, f.h2 = w.h2, f.u2 = w.u2, f.v2 = w.v2, f.qsrc = w.qsrc, f.qlnk = w.qlnk;
    f.dh = w.dh, f.dc = w.dc, f.du = w.du, f.dv = w.dv;
    f.fbc = w.fbc, f.hbc = w.hbc, f.hbcd = w.hmark, f.cwet = w.cwet, f.cdry = w.cdry, f.cact = w.cact;
    f.uwet = w.uwet, f.vwet = w.vwet;
    cs::kdsetbc(0, t, u_level ? cs::TimeLevel::first : cs::TimeLevel::second, f, w.g, tables, s);
  });
  // Each half step takes the flow at the time of its step.
  double sampled = 0;
  for (int step = 0; step < 400; ++step) {
    const double t = step * 5.0;
    sampled += 5.0 * (t < 500 ? 2 * t / 500 : t < 1000 ? 2 * (1000 - t) / 500 : 0);
  }
  EXPECT_NEAR(sampled, 1000, 10);
  double stored = 0;
  for (int j = 1; j <= cols; ++j) stored += double(b.h2[b.at(1, j)] - before[b.at(1, j)]) * 100;
  const double round_off = sizeof(real) == 8 ? 1e-8 : 0.05;
  EXPECT_NEAR(stored, sampled, round_off);
  const ts::MassBalanceResult r = ts::report_mass_balance({}, 1, 2000.0 / 3600.0, 1);
  EXPECT_NEAR(r.tot_vol_in, sampled, 1e-6 * sampled);
  EXPECT_NEAR(r.dvol, sampled, round_off);
  EXPECT_LT(std::fabs(r.cum_me_2d), sizeof(real) == 8 ? 1e-9 : 0.02);
}

// A closed basin of 6 by 20 cells of 10 m, 1 m deep, set sloshing by a surface tilted 0.1 m
// from end to end and stepped for 1000 s. The level solve takes each face's flow in one form
// for both its cells, so the basin keeps its water to round-off at either step (when each
// cell took the face's depth from its own level it lost 0.09 % at 1.25 s and 0.29 % at 5 s);
// the account agrees, and the corrector, run inside each sweep, has nothing to put back.
TEST_F(ClassicBalance, SloshingInAClosedBasinKeepsItsVolumeAndTheCorrectorLeavesIt) {
  struct Corrector {
    SweptAccount* acc = nullptr;
    ts::CorrectorSettings settings;
  };
  struct Run {
    double cum_me, lost;
  };
  auto run = [&](double dt, bool corrected) {
    ts::reset_mass_balance();
    Basin<real> b(6, 20, real(10), [](int, int) { return real(0); });
    b.s.dt = real(dt);
    b.fill([](int, int j) { return real(1.0 + 0.1 * (10.5 - j) / 19.0); });
    working_domain(b, 6, 20, 10, dt);
    SweptAccount acc(b);
    Corrector c{&acc, {}};
    if (corrected) {
      b.s.mass_balance_corrector = true;
      b.services.context = &c;
      b.services.mass_balance_corrector = [](void* p) {
        Corrector& k = *static_cast<Corrector*>(p);
        ts::classic_row_update(k.acc->a, {false, false, true}, {}, k.settings);
      };
    }
    auto volume = [&] {
      double v = 0;
      for (int i = 1; i <= 6; ++i)
        for (int j = 1; j <= 20; ++j) v += static_cast<double>(b.h2[b.at(i, j)]) * 100.0;
      return v;
    };
    const double start = volume();
    swept_steps(b, acc, static_cast<int>(1000 / dt), dt);
    // The slosh is still under way at the end: the levels are not flat.
    real lo = b.h2[b.at(3, 1)], hi = lo;
    for (int j = 1; j <= 20; ++j) {
      lo = std::min(lo, b.h2[b.at(3, j)]);
      hi = std::max(hi, b.h2[b.at(3, j)]);
    }
    EXPECT_GT(hi - lo, real(0.005));
    const ts::MassBalanceResult r = ts::report_mass_balance({}, 1, 1000.0 / 3600.0, 1);
    return Run{std::fabs(r.cum_me_2d), (start - volume()) / start * 100};
  };
  const double single_slack = sizeof(real) == 8 ? 0 : 0.01;
  for (const double dt : {1.25, 5.0}) {
    SCOPED_TRACE(dt);
    const Run plain = run(dt, false);
    EXPECT_LT(plain.cum_me, 1e-9 + single_slack);
    EXPECT_LT(std::fabs(plain.lost), 1e-9 + single_slack);
    const Run corrected = run(dt, true);
    EXPECT_LT(corrected.cum_me, 1e-3 + single_slack);
    EXPECT_LT(std::fabs(corrected.lost), 1e-3 + single_slack);
  }
}

}  // namespace
}  // namespace kivran::testing
