// Elements that a Z command or a GIS Zpt region changed, on a grid of 4 rows by 6 columns
// (padded 8 by 10) whose Zpts are all distinct: the list a region builds, and the passes
// that rebuild, flatten or shift the listed elements.

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <memory>
#include <string>
#include <vector>

#include "commands/control_settings.h"
#include "core_services_test.h"
#include "geometry_control/domain_2d.h"
#include "geometry_control/kgc_layer_state.h"
#include "geometry_control/kgc_state.h"
#include "gis_objects/cell_selection.h"
#include "subgrid_sampling/sgs_data.h"
#include "subgrid_sampling/sgs_tin_sampling.h"
#include "subgrid_sampling/sgs_update.h"
#include "subgrid_sampling/sgs_zpt_modify.h"
#include "fatal_capture.h"
#include "elevation/tin_sgs.h"

namespace kivran::testing {
namespace {

namespace gc = kivran::geometry_control;
namespace sg = kivran::subgrid_sampling;
namespace el = kivran::elevation;

class SgsZptModify : public CoreServicesTest {
 protected:
  void SetUp() override {
    CoreServicesTest::SetUp();
    commands::reset_control_settings();
    commands::control_settings().extras.sgs = true;
    commands::control_settings().extras.sgs_approach = sg::kMethodB;
    gc::domains_2d().reset();
    gc::kdinit_2d_domain(1);
    gc::domain_2d().set_grid(0, 0, 0, 10, 4, 6);
    gc::kgc_layer_state().reset();
    sg::sgs_state().reset();
    sg::sgs_free_zpt_region_arrays();
    const gc::Domain2D& d = gc::domain_2d();
    store_ = std::make_unique<gc::KgcGridStore>(d.nx, d.ny);
    std::int64_t reals = 0, ints = 0;
    ASSERT_EQ(sg::sgs_allocate_coefficients(0, d.nx, d.ny, reals, ints), 0);
    sg::sgs_init_domain_arrays(1, real(5));
    // Every element its own Zpt: 10 + i / 10 + j / 100 + kind / 1000 (kinds 1 corner .. 4 v-face).
    for (int code = 1; code <= 4; ++code)
      for (int i = 1; i <= d.nx; ++i)
        for (int j = 1; j <= d.ny; ++j) set(code, i, j, zpt(code, i, j));
  }
  static real zpt(int code, int i, int j) { return real(10 + i / 10.0 + j / 100.0 + code / 1000.0); }
  const gc::RealGrid& ws(int code) {
    const gc::KgcGrids& g = store_->grids();
    return code == 1 ? g.zh : code == 2 ? g.zc : code == 3 ? g.zu : g.zv;
  }
  sg::SgsRecord& rec(int code) {
    sg::SgsDomainRecords& d = sg::sgs_domain(1);
    return code == 1 ? d.zh : code == 2 ? d.zc : code == 3 ? d.zu : d.zv;
  }
  // The workspace and the record's centre at z.
  void set(int code, int i, int j, real z) {
    ws(code)(i, j) = -z;
    rec(code).zcentre[rec(code).at(i, j)] = z;
  }
  void recalc(const char* label = "Z_SHAPE") {
    const gc::KgcGrids& g = store_->grids();
    sg::sgs_modify_zpts_recalc(1, real(10), 0, label, g.zh.data, g.zc.data, g.zu.data, g.zv.data);
  }
  std::unique_ptr<gc::KgcGridStore> store_;
};

// One entry of each code, with the new Zpts written into the workspace first: the listed
// neighbours' new values reach the cell's rebuild.
TEST_F(SgsZptModify, EachCodeRebuildsFlattensOrShiftsItsElement) {
  sg::SgsZptList& l = sg::sgs_zpt_list();
  ws(1)(3, 5) = real(-8);       // corner H(3, 5), point 3 of cell (4, 5): its new low point
  ws(2)(4, 5) = real(-11);      // cell (4, 5) gets 11
  ws(3)(5, 5) = real(-10.6);    // a u-face above both its corners
  ws(2)(6, 3) = real(-7);       // a cell flattened at 7
  l.push(1, 3, 5, true, 0);
  l.push(2, 4, 5, true, 0);
  l.push(3, 5, 5, true, 0);
  l.push(-2, 6, 3, true, 0);
  l.push(14, 3, 7, true, real(0.25));  // v-face (3, 7) up by 0.25
  l.push(7, 3, 3, true, 0);            // an unknown code: only counted
  l.push(2, 5, 7, false, 0);           // inactive: neither counted nor changed
  sg::SgsRecord& zc = rec(2);
  const real vz_before = rec(4).zcentre[rec(4).at(3, 7)];
  const real inactive_before = zc.zmean[zc.at(5, 7)];
  recalc();

  // Cell (4, 5): its nine Zpts, weighted 1-2-1 by 1-2-1 into 16 values.
  const std::array<real, 9> nine = {zpt(1, 3, 4), zpt(4, 3, 5), real(8), zpt(3, 4, 4), real(11),
                                    zpt(3, 4, 5), zpt(1, 4, 4), zpt(4, 4, 5), zpt(1, 4, 5)};
  std::vector<real> sixteen = {nine[6], nine[7], nine[7], nine[8], nine[3], nine[4], nine[4], nine[5],
                               nine[3], nine[4], nine[4], nine[5], nine[0], nine[1], nine[1], nine[2]};
  std::sort(sixteen.begin(), sixteen.end());
  const std::size_t c = zc.at(4, 5);
  EXPECT_FLOAT_EQ(zc.zcentre[c], 11);
  EXPECT_FLOAT_EQ(ws(2)(4, 5), -8);  // the lowest of the set
  EXPECT_FLOAT_EQ(zc.zmax[c], 11);
  EXPECT_FLOAT_EQ(zc.zmedian[c], sixteen[8]);
  double sum = 0;
  for (real v : sixteen) sum += v;
  EXPECT_NEAR(zc.zmean[c], sum / 16, 1e-5);
  // The low point is the corner at x = 1 (east), y = 0 (south): layer 1 along x, layer 2
  // along y, as grid and TIN sampling keep them (Method B: the ends).
  EXPECT_FLOAT_EQ(zc.lowpos(4, 5, 1), 1);
  EXPECT_FLOAT_EQ(zc.lowpos(4, 5, 2), 0);

  // U-face (5, 5) from ZH(4, 5), itself twice and ZH(5, 5): the median is the 3rd of 4.
  sg::SgsRecord& zu = rec(3);
  const std::size_t u = zu.at(5, 5);
  EXPECT_FLOAT_EQ(ws(3)(5, 5), -zpt(1, 4, 5));
  EXPECT_FLOAT_EQ(zu.zmedian[u], real(10.6));
  EXPECT_NEAR(zu.zmean[u], (zpt(1, 4, 5) + 10.6 + 10.6 + zpt(1, 5, 5)) / 4, 1e-5);
  EXPECT_FLOAT_EQ(zu.lowpos(5, 5, 1), 0);  // its low end, ZH(i - 1, j)

  // The corner is flat at its Zpt; the flattened cell flat at 7 in the middle.
  EXPECT_FLOAT_EQ(rec(1).zmean[rec(1).at(3, 5)], 8);
  EXPECT_FLOAT_EQ(rec(1).p[0][rec(1).at(3, 5)], 0);
  const std::size_t f = zc.at(6, 3);
  EXPECT_FLOAT_EQ(zc.zmax[f], 7);
  EXPECT_FLOAT_EQ(zc.zmedian[f], 7);
  EXPECT_FLOAT_EQ(zc.lowpos(6, 3, 2), 0.5);
  EXPECT_FLOAT_EQ(zc.p[1][f], 0);

  // The shift moves the statistics, not the workspace Zpt.
  EXPECT_FLOAT_EQ(rec(4).zcentre[rec(4).at(3, 7)], vz_before + real(0.25));
  EXPECT_FLOAT_EQ(ws(4)(3, 7), -zpt(4, 3, 7));
  EXPECT_FLOAT_EQ(zc.zmean[zc.at(5, 7)], inactive_before);

  EXPECT_NE(out().find("Z_SHAPE modified 6 SGS Zpts"), std::string::npos) << out();
  EXPECT_EQ(sg::sgs_zpt_list().size(), 0u);  // released
}

TEST_F(SgsZptModify, EmptyListIsSilentButTheVariableZPassReportsIt) {
  recalc();
  EXPECT_EQ(out().find("modified"), std::string::npos);
  const gc::KgcGrids& g = store_->grids();
  sg::sgs_modify_zpts(1, real(10), 0, "Z_VARIABLE", g.zh.data, g.zc.data, g.zu.data, g.zv.data);
  EXPECT_NE(out().find("Z_VARIABLE modified 0 SGS Zpts"), std::string::npos);
}

// Positions of the lowest of three along a face: centred thirds under Method A, the ends
// and the middle under Method B; ties keep the first.
struct LowCase {
  int shape, approach;
  std::vector<real> values;
  double first, second;
};
class SgsLowestPoint : public ::testing::TestWithParam<LowCase> {};
TEST_P(SgsLowestPoint, Position) {
  const LowCase& c = GetParam();
  const int n = c.shape <= 2 ? 3 : static_cast<int>(c.values.size());
  const auto p = sg::sgs_lowest_point_position(c.shape, n, c.values, c.approach, false);
  EXPECT_NEAR(p[0], c.first, 1e-9);
  EXPECT_NEAR(p[1], c.second, 1e-9);
}
INSTANTIATE_TEST_SUITE_P(
    Cases, SgsLowestPoint,
    ::testing::Values(LowCase{3, 1, {5, 4, 6}, 1, 0.5}, LowCase{3, 1, {3, 4, 6}, 1, 1.0 / 6},
                      LowCase{3, 1, {5, 4, 3}, 1, 5.0 / 6}, LowCase{3, 2, {3, 4, 6}, 1, 0},
                      LowCase{4, 2, {5, 4, 6}, 0.5, 1}, LowCase{4, 2, {5, 6, 3}, 1, 1},
                      // 3 by 3, first index fastest: the two 1s tie, the first met wins.
                      LowCase{2, 2, {5, 5, 5, 5, 5, 1, 5, 1, 5}, 0.5, 1},
                      LowCase{2, 1, {5, 5, 5, 5, 5, 5, 1, 5, 5}, 5.0 / 6, 1.0 / 6}));

TEST(SgsSamples, OneSamplePerSideSitsInTheMiddle) {
  const std::array<real, 9> nine = {1, 2, 3, 4, 5, 6, 7, 8, 9};
  for (int approach : {sg::kMethodA, sg::kMethodB, sg::kMethodC}) {
    std::array<real, 1> s = {-99999};
    sg::sgs_zpt_interp_by_type(1, s, nine, "ZC", approach, false);
    EXPECT_FLOAT_EQ(s[0], 5) << approach;  // the centre point, never a division by zero
    sg::sgs_zpt_interp_by_type(1, s, nine, "ZU", approach, false);
    EXPECT_FLOAT_EQ(s[0], 6) << approach;
  }
  // Method B with three per side: the stencil points themselves.
  std::array<real, 9> s{};
  sg::sgs_zpt_interp_by_type(3, s, nine, "ZH", sg::kMethodB, false);
  EXPECT_FLOAT_EQ(s[1], 4);  // k1 = 2 (t = 0.5), k2 = 1 (s = 0)
  EXPECT_FLOAT_EQ(s[3], 2);
  std::array<real, 3> v{};
  sg::sgs_zpt_interp_by_type(3, v, nine, "ZV", sg::kMethodB, false);
  EXPECT_FLOAT_EQ(v[0], 7);
  EXPECT_FLOAT_EQ(v[2], 9);
}

struct ModifierCase {
  bool add, lower, raise;
  real zpt, sample, change;
};
class SgsModifier : public ::testing::TestWithParam<ModifierCase> {};
TEST_P(SgsModifier, OneZptOntoOneSample) {
  const ModifierCase& c = GetParam();
  real sample = 10, change = -1;
  sg::sgs_apply_zpt_modifier(sample, c.zpt, change, c.add, c.lower, c.raise);
  EXPECT_FLOAT_EQ(sample, c.sample);
  EXPECT_FLOAT_EQ(change, c.change);
}
INSTANTIATE_TEST_SUITE_P(Options, SgsModifier,
                         ::testing::Values(ModifierCase{true, true, false, 2, 12, 2}, ModifierCase{false, true, false, 8, 8, -2},
                                           ModifierCase{false, true, true, 12, 10, 0},
                                           ModifierCase{false, false, true, 12, 12, 2},
                                           ModifierCase{false, false, true, 8, 10, 0},
                                           ModifierCase{false, false, false, 8, 8, -2},
                                           ModifierCase{true, false, false, -99999, 10, -1}));

// A polygon's box: every element of the rows and columns it covers, tagged with its entry.
TEST_F(SgsZptModify, RegionListsTheElementsOfItsBoxAndTagsThem) {
  // Inside cell (row 2, column 4) of the user grid: padded (4, 6).
  const double x[] = {32, 38, 38, 32}, y[] = {12, 12, 18, 18};
  const gc::Domain2D& d = gc::domain_2d();
  sg::sgs_zpt_regions_to_cells(0, 4, x, y, d.nx, d.ny, real(10), real(10));
  const sg::SgsZptList& l = sg::sgs_zpt_list();
  ASSERT_EQ(l.size(), 4u);
  for (int k = 0; k < 4; ++k) {
    EXPECT_EQ(l.kind[static_cast<std::size_t>(k)], k + 1);
    EXPECT_EQ(l.i[static_cast<std::size_t>(k)], 4);
    EXPECT_EQ(l.j[static_cast<std::size_t>(k)], 6);
    EXPECT_EQ(l.active[static_cast<std::size_t>(k)], 0);
    EXPECT_EQ(rec(k + 1).ztag[rec(k + 1).at(4, 6)], k + 1);
  }
  EXPECT_EQ(gis_objects::subgrid_samples().index[gis_objects::kKindCorner][rec(1).at(4, 6)], 1);

  // A box across the east edge is clamped to the border; the old tags are cleared.
  const double x2[] = {45, 95, 95}, y2[] = {5, 5, 25};
  sg::sgs_zpt_regions_to_cells(0, 3, x2, y2, d.nx, d.ny, real(10), real(10));
  EXPECT_EQ(rec(2).ztag[rec(2).at(4, 6)], 0);
  EXPECT_EQ(sg::sgs_zpt_list().size(), 4u * 3u * 2u);  // rows 3..5, columns 7..8 (= ny - 2)
  EXPECT_EQ(sg::sgs_zpt_list().j.back(), d.ny - 2);

  // Wholly outside: CHECK 3505, no list, no tags touched.
  rec(2).ztag[rec(2).at(3, 3)] = 77;
  const double x3[] = {500, 510, 510}, y3[] = {500, 500, 510};
  sg::sgs_zpt_regions_to_cells(0, 3, x3, y3, d.nx, d.ny, real(10), real(10));
  EXPECT_EQ(sg::sgs_zpt_list().size(), 0u);
  EXPECT_EQ(rec(2).ztag[rec(2).at(3, 3)], 77);
  EXPECT_NE(out().find("CHECK 3505 - SGS GIS Zpts polygons are outside model domain. Skipping..."), std::string::npos);
}


// Lattice points of a domain with 5 samples per face (4 steps per cell) and corner patches
// of 3: (a, b) along i and j, the window's cells starting at (3, 4).
struct CuvhCase {
  int a, b;
  bool valid, edge_i, edge_j;
  int ci, cj, pi, pj;
  int corner;  // the one valid corner patch (1..4), 0 for none
  int hi, hj, hpi, hpj;
};
class SgsLattice : public SgsZptModify, public ::testing::WithParamInterface<CuvhCase> {};
TEST_P(SgsLattice, CellAndCornerPatchesOfAPoint) {
  const CuvhCase& c = GetParam();
  sg::sgs_state().sample_count_face = 5;
  sg::sgs_state().sample_count_corner = 3;
  const sg::SgsCuvh r = sg::sgs_get_CUVH(0, c.a, c.b, 3, 4);
  EXPECT_EQ(r.valid, c.valid);
  EXPECT_EQ(r.ci, c.ci);
  EXPECT_EQ(r.cj, c.cj);
  if (!c.valid) return;
  EXPECT_EQ(r.edge_i, c.edge_i);
  EXPECT_EQ(r.edge_j, c.edge_j);
  EXPECT_EQ(r.pi, c.pi);
  EXPECT_EQ(r.pj, c.pj);
  for (int k = 1; k <= 4; ++k) EXPECT_EQ(r.hvalid[static_cast<std::size_t>(k - 1)], k == c.corner) << k;
  if (c.corner == 0) return;
  const auto k = static_cast<std::size_t>(c.corner - 1);
  EXPECT_EQ(r.hi[k], c.hi);
  EXPECT_EQ(r.hj[k], c.hj);
  EXPECT_EQ(r.hpi[k], c.hpi);
  EXPECT_EQ(r.hpj[k], c.hpj);
}
INSTANTIATE_TEST_SUITE_P(
    Points, SgsLattice,
    ::testing::Values(
        // Point 1 is the upper edge of the cells before the window, the last sample of (2, 3).
        CuvhCase{1, 1, true, true, true, 2, 3, 5, 5, 1, 2, 3, 2, 2},
        CuvhCase{3, 2, true, false, false, 3, 4, 3, 2, 0, 0, 0, 0, 0},  // inside a cell, near no corner
        CuvhCase{5, 5, true, true, true, 3, 4, 5, 5, 1, 3, 4, 2, 2},    // on the first cell's far corner
        CuvhCase{6, 5, true, false, true, 4, 4, 2, 5, 4, 3, 4, 3, 2},   // one step past it along i
        CuvhCase{5, 6, true, true, false, 3, 5, 5, 2, 2, 3, 4, 2, 3},   // one step past it along j
        CuvhCase{2, 9, true, false, true, 3, 5, 2, 5, 4, 2, 5, 3, 2}));  // past the window's low edge

TEST_F(SgsZptModify, LatticePointsOfTheFirstRowAreNotValidAndIndexZeroStops) {
  sg::sgs_state().sample_count_face = 5;
  sg::sgs_state().sample_count_corner = 3;
  const sg::SgsCuvh r = sg::sgs_get_CUVH(0, 3, 3, 1, 1);  // the grid's first row and column
  EXPECT_FALSE(r.valid);
  EXPECT_EQ(r.hpi[0], -1);
  EXPECT_EQ(out().find("Should not be here"), std::string::npos);
  for (const auto& ab : {std::pair{0, 3}, std::pair{3, 0}, std::pair{400, 3}})
    EXPECT_NE(fatal_console_text(out_, [&] { sg::sgs_get_CUVH(0, ab.first, ab.second, 3, 4); })
                  .find("CUVH out of domain"),
              std::string::npos)
        << ab.first << "," << ab.second;
}

// The quadtree slots: Method A flattens cells and faces at the new elevation (a corner is
// left alone), Method B lowers the five statistics whatever the code.
TEST_F(SgsZptModify, QuadtreeSlotsFlattenOrDrop) {
  for (int approach : {sg::kMethodA, sg::kMethodB})
    for (int code : {1, 2, 3}) {
      commands::control_settings().extras.sgs_sx_z_flag_approach = approach;
      std::array<real, 6> q = {1, 2, 3, 4, 5, 6};
      std::array<real, 5> e = {10, 11, 12, 13, 14};
      std::array<real*, 6> qp{};
      std::array<real*, 5> ep{};
      for (std::size_t k = 0; k < 6; ++k) qp[k] = &q[k];
      for (std::size_t k = 0; k < 5; ++k) ep[k] = &e[k];
      sg::sgs_z_by_flag_approach_ortis(0, code, 7, real(9), real(0.5), qp, ep);
      const bool flat = approach == sg::kMethodA && code != 1;
      EXPECT_FLOAT_EQ(q[3], flat ? 0 : 4) << approach << " " << code;
      EXPECT_FLOAT_EQ(q[5], flat && code != 2 ? 0 : 6) << approach << " " << code;
      EXPECT_FLOAT_EQ(e[4], approach == sg::kMethodB ? real(13.5) : (flat ? 9 : 14)) << approach << " " << code;
    }
}

// A TIN over part of the domain: the store's samples start as the ground (a flat 5 m here
// with one low u-face), the TIN reader's covered samples are set by hand, and the pass turns
// the reached entries into the temporary list.
class SgsTin : public SgsZptModify {
 protected:
  void SetUp() override {
    SgsZptModify::SetUp();
    for (int code = 1; code <= 4; ++code)
      for (int i = 1; i <= gc::domain_2d().nx; ++i)
        for (int j = 1; j <= gc::domain_2d().ny; ++j) set(code, i, j, real(5));
    gc::kgc_layer_state().sgs_tin_sample_distance[1] = 5.0;  // 3 samples a side (Method B)
    args_.zh = store_->grids().zh;
    args_.zc = store_->grids().zc;
    args_.zu = store_->grids().zu;
    args_.zv = store_->grids().zv;
    args_.nx = gc::domain_2d().nx;
    args_.ny = gc::domain_2d().ny;
  }
  // A TIN whose points span user cell (row 2, column 3), padded (4, 5).
  void sample(bool add = false) {
    el::TinSurface tin;
    tin.push(22, 12, 0);
    tin.push(28, 12, 0);
    tin.push(25, 18, 0);
    args_.opt_add = add;
    sg::sgs_sample_tin(tin, args_, el::tin_sgs_state());
  }
  int entry(int kind, int i, int j) {
    return el::tin_sgs_state().store.element(static_cast<el::SgsElement>(kind - 1), i, j);
  }
  double& sample_of(int k, int s) { return el::tin_sgs_state().store.sample(k, s); }
  el::TinReadArgs args_;
};

TEST_F(SgsTin, WindowEntriesStartAsTheGroundWithTheFacesLowPoints) {
  // U-face (4, 4), the cell's west face, lowest at 3 m a quarter along it.
  ws(3)(4, 4) = real(-3);
  rec(3).zlowpos[rec(3).at(4, 4)] = real(0.25);
  sample();
  const el::SgsSampleStore& st = el::tin_sgs_state().store;
  ASSERT_TRUE(st.tin_inside);
  // The window takes one row and column more on the low side: rows 3..4, columns 4..5.
  EXPECT_EQ(st.n_elements, 4 * 2 * 2);
  EXPECT_EQ(entry(1, 3, 4), 1);
  EXPECT_EQ(entry(4, 4, 5), 16);
  EXPECT_EQ(entry(1, 5, 5), 0);
  EXPECT_EQ(rec(2).ztag[rec(2).at(4, 5)], 13);
  // Cell (4, 5)'s west samples (x = 0): the face's node moved to y = 0.25 at 3 m.
  const int cell = entry(1, 4, 5);
  EXPECT_FLOAT_EQ(sample_of(cell, 1), 5);                       // (0, 0): a corner node
  EXPECT_NEAR(sample_of(cell, 2), 3 + 2 * (0.25 / 0.75), 1e-5);  // (0, 0.5): between it and (0, 1)
  EXPECT_FLOAT_EQ(sample_of(cell, 5), 5);                       // the centre
  // A face minimum equal to its edge's lowest node keeps the node where it is.
  ws(3)(4, 4) = real(-5);
  sample();
  EXPECT_FLOAT_EQ(sample_of(entry(1, 4, 5), 2), 5);
}

TEST_F(SgsTin, ReachedEntriesBecomeTheTemporaryListAndAPartlyCoveredOneCarriesNoAddAmount) {
  sample(true);
  el::SgsSampleStore& st = el::tin_sgs_state().store;
  const int cell = entry(1, 4, 5), u = entry(2, 4, 5), corner = entry(4, 4, 5);
  // The TIN reader's part: the cell wholly covered 1 m higher, its u-face partly, lowest
  // at its third sample; the corner's nine samples covered but left equal.
  for (int s = 1; s <= 9; ++s) sample_of(cell, s) = 6;
  st.tin_flag[static_cast<std::size_t>(cell - 1)] = 1;
  st.tin_count[static_cast<std::size_t>(cell - 1)] = 9;
  st.tin_value[static_cast<std::size_t>(cell - 1)] = 1;
  sample_of(u, 3) = 4;
  st.tin_flag[static_cast<std::size_t>(u - 1)] = 1;
  st.tin_count[static_cast<std::size_t>(u - 1)] = 1;
  st.tin_value[static_cast<std::size_t>(u - 1)] = -1;
  st.tin_flag[static_cast<std::size_t>(corner - 1)] = 1;
  st.tin_count[static_cast<std::size_t>(corner - 1)] = 9;
  std::vector<gc::XfPoint> records;
  EXPECT_EQ(sg::tin_to_sgs_param(1, 0, &records), 3);
  const sg::SgsState& ss = sg::sgs_state();
  ASSERT_EQ(ss.tmp_count, 3);
  // In list order: the cell, its u-face, its corner; records in the model's numbering.
  EXPECT_EQ(records[0].kind, sg::kCell);
  EXPECT_EQ(records[0].n, 2);
  EXPECT_EQ(records[0].m, 3);
  EXPECT_FLOAT_EQ(records[0].value, 6);
  EXPECT_FLOAT_EQ(ss.tmp.zmax[0], 6);
  EXPECT_FLOAT_EQ(ss.tmp.zmedian[0], 6);
  EXPECT_FLOAT_EQ(ss.tmp.p[4][0], 0);
  EXPECT_FLOAT_EQ(ss.tmp_zadd[0], 1);
  EXPECT_FLOAT_EQ(records[1].value, 4);
  EXPECT_FLOAT_EQ(ss.tmp.zlowpos[0][1], 1);  // (1, fraction along the face)
  EXPECT_FLOAT_EQ(ss.tmp.zlowpos[1][1], 1);
  EXPECT_FLOAT_EQ(ss.tmp_zadd[1], -99999);    // not wholly covered
  EXPECT_FLOAT_EQ(records[2].value, 5);
  for (std::size_t q = 0; q < 7; ++q) EXPECT_FLOAT_EQ(ss.tmp.p[q][2], 0);
  // A second pass appends after the first; beyond the list's room it stops with a number.
  EXPECT_EQ(sg::tin_to_sgs_param(1, 0, nullptr), 0);
  EXPECT_EQ(ss.tmp_count, 6);
  for (int t = 1; t <= st.n_elements; ++t) st.tin_flag[static_cast<std::size_t>(t - 1)] = 1;
  EXPECT_NE(fatal_console_text(out_, [] { sg::tin_to_sgs_param(1, 0, nullptr); }).find("ERROR 3500"),
            std::string::npos);
}

TEST_F(SgsTin, ATinBeyondTheDomainIsSkipped) {
  el::TinSurface tin;
  tin.push(500, 500, 0);
  tin.push(510, 500, 0);
  tin.push(500, 510, 0);
  sg::sgs_sample_tin(tin, args_, el::tin_sgs_state());
  EXPECT_FALSE(el::tin_sgs_state().store.tin_inside);
  EXPECT_NE(out().find("CHECK 3505 - SGS TIN outside model domain. Skipping..."), std::string::npos);
  EXPECT_EQ(sg::tin_to_sgs_param(1, 0, nullptr), 0);
}


// Check points of stored samples: raised, lowered or unchanged by more than a millimetre;
// exactly a millimetre either way is unchanged; no layer, no point.
TEST_F(SgsZptModify, CheckPointSymbolsByTheChange) {
  const std::string raised = sg::sgs_change_symbol(0.0011), lowered = sg::sgs_change_symbol(-0.0011);
  EXPECT_EQ(raised, "Symbol (43,16750640,11,\"MapInfo Symbols\",16,0)");
  EXPECT_EQ(lowered, "Symbol (44,7405424,11,\"MapInfo Symbols\",16,0)");
  for (double c : {0.001, -0.001, 0.0}) EXPECT_EQ(std::string(sg::sgs_change_symbol(c)), "Symbol (41,9474192,9,\"MapInfo Symbols\",16,0)") << c;
  sg::sgs_write_zpt_check_objects(0, "none", 5, 5, 1, 10);
  EXPECT_EQ(out().find("ERROR"), std::string::npos);
}

}  // namespace
}  // namespace kivran::testing
