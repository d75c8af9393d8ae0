// Map output of the classic scheme on a 6 by 5 domain (padded 10 by 9) at 30 degrees: the
// type labels, the derived grids, the unit factors, the corner levels, the statistics, the
// grid file names and the driver at two output times with a recording grid writer and with
// the zone's XMDF file, read back by h5dump and, with a .2dm of the same mesh, by QGIS.

#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <sstream>
#include <string>
#include <vector>

#include "control_passes/zone_outputs.h"
#include "core/text.h"
#include "core_services_test.h"
#include "fatal_capture.h"
#include "gis_objects/domain_2d.h"
#include "map_output/derived_grid.h"
#include "map_output/map_output_driver.h"
#include "map_output/map_output_labels.h"
#include "map_output/map_output_services.h"
#include "map_output/map_preprocess.h"
#include "map_output/map_writer.h"
#include "map_output/point_values.h"
#include "map_output/xmdf_output_file.h"
#include "map_output/mesh_dataset_steps.h"
#include "qgis_check.h"

namespace kivran::testing {
namespace {

namespace mo = kivran::map_output;
namespace cp = kivran::control_passes;
using kivran::real;

constexpr int kNx = 10, kNy = 9;  // 6 rows (i) by 5 columns (j), two cells of padding

// The domain's fields. Cell (i, j) padded; the active window 3..8 by 3..7.
struct Grid {
  std::vector<std::int32_t> code = std::vector<std::int32_t>(kNx * kNy, 0), material = code;
  std::vector<logical4> wet = std::vector<logical4>(kNx * kNy, 0);
  std::vector<std::int8_t> uf = std::vector<std::int8_t>(kNx * kNy, 0), vf = uf;
  std::vector<real> zc = std::vector<real>(kNx * kNy, 0), zh = zc, zu = zc, zv = zc, h = zc, u = zc, v = zc;
  std::vector<real> fru = std::vector<real>(kNx * kNy, real(1.0 / (0.03 * 0.03))), frv = fru;
  std::vector<real> pressure = zc, mb = std::vector<real>(2 * kNx * kNy, 0);
  std::vector<std::int32_t> pi, pj, pk;
  static std::size_t at(int i, int j) { return static_cast<std::size_t>(i - 1 + (j - 1) * kNx); }

  Grid() {
    for (int j = 3; j <= 7; ++j)
      for (int i = 3; i <= 8; ++i) code[at(i, j)] = 1;
    for (int j = 1; j <= kNy; ++j)
      for (int i = 1; i <= kNx; ++i) {
        // Ground rises along j from 10 m by 0.5 m per cell, corners and faces alike.
        const real ground = real(10.0 + 0.5 * j);
        zc[at(i, j)] = zh[at(i, j)] = zu[at(i, j)] = zv[at(i, j)] = -ground;
      }
  }
  void set_wet(int i, int j, double level) {
    wet[at(i, j)] = kTrue4;
    h[at(i, j)] = static_cast<real>(level);
  }
  // Corners of the active window, then two centres.
  void corner_points() {
    for (int j = 2; j <= 7; ++j)
      for (int i = 2; i <= 8; ++i) add_point(i, j, 1);
  }
  void add_point(int i, int j, int kind) {
    pi.push_back(i);
    pj.push_back(j);
    pk.push_back(kind);
  }
  mo::MapDomainInput input() const {
    mo::MapDomainInput in;
    in.nx = kNx;
    in.ny = kNy;
    in.i_first = in.out_i_first = 3;
    in.i_last = in.out_i_last = 8;
    in.j_first = in.out_j_first = 3;
    in.j_last = in.out_j_last = 7;
    in.dx = in.dy = 2.0;
    in.dt = 2.0;
    in.orientation = 30.0 * 3.14159265359 / 180.0;
    in.wet_dry_depth = 0.002;
    in.code = code;
    in.material = material;
    in.wet = wet;
    in.u_flag = uf;
    in.v_flag = vf;
    in.zc = zc;
    in.zh = zh;
    in.zu = zu;
    in.zv = zv;
    in.h = h;
    in.u = u;
    in.v = v;
    in.fru = fru;
    in.frv = frv;
    in.pressure = pressure;
    in.mb = std::span<real>(const_cast<real*>(mb.data()), mb.size());
    in.points_i = pi;
    in.points_j = pj;
    in.points_kind = pk;
    return in;
  }
};

class MapOutputTest : public CoreServicesTest {
 protected:
  void SetUp() override {
    CoreServicesTest::SetUp();
    mo::MapOutputServices& s = mo::map_output_services();
    s.hazard_label = [](std::int32_t id) -> std::string {
      switch (id) {
        case 12: return "ZUK2";
        case 41: return "ZUSA1";
        case 42: return "ZGC1";
        case 45: return "ZPMH";
        case 61: return "ZUD1";
        default: return "Z" + std::to_string(id);
      }
    };
    // A stand-in formula: speed times depth plus 0.4.
    s.hazard_dispatch = [](double v, double d, std::int32_t, std::int32_t) { return v * d + 0.4; };
  }
  void hazards(std::initializer_list<int> ids) {
    cp::HazardOutputList& h = cp::zone_outputs().hazards;
    h.count = 0;
    for (int id : ids) h.code[static_cast<std::size_t>(++h.count)] = id;
  }
  // The store of a grid with the given centre speeds.
  mo::MapDomainStore store_for(const mo::MapDomainInput& in) {
    mo::MapDomainStore st;
    st.size(in.nx, in.ny, 0, 0, 0);
    return st;
  }
  struct Derived {
    std::vector<std::uint8_t> mask = std::vector<std::uint8_t>(kNx * kNy, 7);
    std::vector<float> value = std::vector<float>(kNx * kNy, -7.0f), value2 = value;
  };
  Derived derive(int type, const mo::MapDomainInput& in, const mo::MapDomainStore& st) {
    Derived d;
    mo::derive_map_output_grid(type, false, in, st, mo::TimePass{}, 0, d.mask, d.value, d.value2);
    return d;
  }
};

// ---- labels --------------------------------------------------------------------------

struct LabelCase {
  int code, style;
  int hazard_id;  // of slot code - 40
  const char* label;
};

class LabelTest : public MapOutputTest, public ::testing::WithParamInterface<LabelCase> {};

TEST_P(LabelTest, LabelOfCodeAndStyle) {
  const LabelCase& c = GetParam();
  if (c.hazard_id >= 0) {
    cp::HazardOutputList& h = cp::zone_outputs().hazards;
    h.count = 3;
    h.code[3] = c.hazard_id;
  }
  const std::string text = mo::map_output_type_label(c.code, c.style);
  EXPECT_EQ(text.size(), 40u);
  EXPECT_EQ(std::string(core::trim(text)), c.label);
}

INSTANTIATE_TEST_SUITE_P(
    Table, LabelTest,
    ::testing::Values(LabelCase{2, 3, -1, "d"}, LabelCase{2, 0, -1, "d"}, LabelCase{2, 1, -1, "Dep"},
                      LabelCase{2, 2, -1, "Depth"}, LabelCase{2, 4, -1, "Depth"}, LabelCase{6, 3, -1, "n2"},
                      LabelCase{6, 1, -1, "n2"}, LabelCase{57, 3, -1, "n/a"}, LabelCase{57, 1, -1, "n/a"},
                      LabelCase{57, 2, -1, "057"}, LabelCase{85, 3, -1, "AD05"}, LabelCase{85, 1, -1, "MA05"},
                      LabelCase{85, 2, -1, "AD05_Mass"}, LabelCase{36, 2, -1, "UD6"}, LabelCase{20, 2, -1, "Courant No."},
                      LabelCase{43, 3, 45, "ZPMH"}, LabelCase{43, 2, 45, "ZPMH"}, LabelCase{43, 1, 12, "ZUK2"},
                      LabelCase{43, 3, 41, "ZUSA1"}, LabelCase{43, 3, 42, "ZGC1"}, LabelCase{43, 3, 61, "ZUD1"},
                      LabelCase{54, 2, -1, "Flow Direction"}, LabelCase{63, 3, -1, "AD3"}));

TEST_F(MapOutputTest, NegativeHazardIdEndsTheRun) {
  hazards({0, -1});
  const std::string text = fatal_console_text(out_, [] { mo::map_output_type_label(42, 3); });
  EXPECT_NE(text.find("Should not be here [Hz_label]"), std::string::npos) << text;
}

// ---- derived grids -------------------------------------------------------------------

TEST_F(MapOutputTest, DerivedQuantitiesEdgeCases) {
  Grid g;
  g.set_wet(4, 5, 12.5 + 1.0);   // 1 m deep (ground 12.5 at j = 5)
  g.set_wet(5, 5, 12.5 + 0.25);  // at the cut-off depth
  g.pressure[Grid::at(4, 5)] = real(101325);
  g.code[Grid::at(6, 6)] = 0;          // an inactive cell inside the window
  mo::map_run_settings().map_cutoff_depth = 0.25;
  mo::MapDomainInput in = g.input();
  in.dx = 1.0;
  in.dt = 1.0;
  mo::MapDomainStore st = store_for(in);
  std::vector<real> speed(2 * in.cells(), 0), dir(2 * in.cells(), 0);
  speed[in.cells() + Grid::at(4, 5)] = real(1.0);
  dir[in.cells() + Grid::at(4, 5)] = real(3.14159265358979);
  speed[in.cells() + Grid::at(7, 4)] = real(2.0);  // dry
  in.speed = speed;
  in.direction = dir;

  EXPECT_NEAR(derive(20, in, st).value[Grid::at(4, 5)], 4.429447, 1e-5);          // sqrt(2 g d) dt / dx
  EXPECT_NEAR(derive(10, in, st).value[Grid::at(7, 4)], 2.0 / std::sqrt(0.0981), 1e-5);  // dry: depth 0.01
  EXPECT_NEAR(derive(17, in, st).value[Grid::at(4, 5)], 1013.25, 1e-3);
  EXPECT_NEAR(derive(54, in, st).value[Grid::at(4, 5)], 180.00015, 2e-4);
  const Derived h = derive(1, in, st);
  EXPECT_NEAR(h.value[Grid::at(5, 5)], 12.5, 1e-5) << "at the cut-off: the ground";
  EXPECT_EQ(h.mask[Grid::at(5, 5)], 0);
  EXPECT_EQ(h.mask[Grid::at(4, 5)], 1);
  EXPECT_EQ(h.value[Grid::at(6, 6)], -999.0f);
  EXPECT_EQ(h.mask[Grid::at(6, 6)], 255);
  const Derived v = derive(3, in, st);
  EXPECT_EQ(v.value[Grid::at(6, 6)], -7.0f) << "an inactive cell keeps its vector";
  EXPECT_EQ(v.value[Grid::at(7, 4)], 0.0f);
  mo::map_run_settings().ud_arrays = 3;
  EXPECT_EQ(derive(33, in, st).value[Grid::at(4, 5)], 0.0f) << "UD3 with 3 arrays is zero";
}

TEST_F(MapOutputTest, HazardGridsRoundUnlessTheFormulaKeepsFractions) {
  Grid g;
  g.set_wet(4, 5, 12.5 + 1.1);
  mo::MapDomainInput in = g.input();
  mo::MapDomainStore st = store_for(in);
  std::vector<real> speed(2 * in.cells(), 0);
  speed[in.cells() + Grid::at(4, 5)] = real(2.0);  // 2 x 1.1 + 0.4 = 2.6
  in.speed = speed;
  hazards({3, 3, 3});
  EXPECT_FLOAT_EQ(derive(43, in, st).value[Grid::at(4, 5)], 3.0f);
  hazards({3, 3, 10});
  EXPECT_NEAR(derive(43, in, st).value[Grid::at(4, 5)], 2.6, 1e-5);
  EXPECT_EQ(derive(44, in, st).value[Grid::at(4, 5)], -7.0f) << "slot 4 beyond the count writes nothing";
}

// ---- unit factors --------------------------------------------------------------------

TEST_F(MapOutputTest, OutputUnitFactors) {
  hazards({0, 3});
  mo::map_run_settings().output_units_mode = 1;
  mo::set_output_unit_factors();
  const auto& f = mo::map_output_run().unit_factors;
  EXPECT_EQ(f[2], 3.280833333f);
  EXPECT_EQ(f[27], 0.03937f);
  EXPECT_EQ(f[41], 10.76386736f);
  EXPECT_EQ(f[42], 1.0f);
  EXPECT_EQ(f[5], 1.0f);
  mo::map_run_settings().output_units_mode = 2;
  mo::set_output_unit_factors();
  EXPECT_NEAR(f[2], 0.30480063, 1e-8);
  EXPECT_NEAR(f[28], 25.400051, 1e-5);
  EXPECT_EQ(f[2], 1.0f / 3.280833333f);
}

// ---- corners -------------------------------------------------------------------------

TEST_F(MapOutputTest, CornerLevelsByMethod) {
  Grid g;
  // Corner (4, 4): cells (4, 4), (5, 4), (4, 5), (5, 5); grounds 12, 12, 12.5, 12.5.
  g.set_wet(4, 4, 12.3);
  g.set_wet(5, 4, 11.9);  // below its ground: clipped to 12 by REMOVE
  mo::MapRunSettings& s = mo::map_run_settings();
  bool counted = false;
  s.remove_negative_depths = true;
  EXPECT_NEAR(mo::corner_level(1, g.input(), 4, 4, counted), 0.5 * (12.3 + 12.0), 1e-6);
  s.remove_negative_depths = false;
  EXPECT_NEAR(mo::corner_level(1, g.input(), 4, 4, counted), 0.5 * (12.3 + 11.9), 1e-6);
  // Method C: the two dry cells each take min(own ground, the higher wet neighbour) = 12.3 and
  // 12.0 (12.3 capped by ground 12.5 -> 12.3; the other, neighbour 12.0): mean of 12.3, 12, 12.3, 12.
  s.remove_negative_depths = true;
  EXPECT_NEAR(mo::corner_level(3, g.input(), 4, 4, counted), 0.25 * (12.3 + 12.0 + 12.3 + 12.0), 1e-6);
  // Method B with every side's ground above both levels of four wet cells: each side gives the
  // higher of its two levels.
  Grid b;
  for (auto [i, j, l] : {std::tuple{4, 4, 13.1}, std::tuple{5, 4, 13.2}, std::tuple{4, 5, 13.4}, std::tuple{5, 5, 13.3}})
    b.set_wet(i, j, l);
  for (int i : {4, 5})
    for (int j : {4, 5}) b.zu[Grid::at(i, j)] = b.zv[Grid::at(i, j)] = real(-20.0);
  EXPECT_NEAR(mo::corner_level(2, b.input(), 4, 4, counted), 0.25 * (13.4 + 13.3 + 13.2 + 13.4), 1e-6);
  // A corner with every cell dry is not counted.
  mo::corner_level(2, Grid{}.input(), 4, 4, counted);
  EXPECT_FALSE(counted);
}

TEST_F(MapOutputTest, ThinBreaklineCornerLevels) {
  for (auto [downstream, rise] : {std::pair{0.2, 2.0 / 3.0}, std::pair{0.9, 0.95}}) {
    Grid g;
    g.zu[Grid::at(4, 4)] = real(-20.0);  // the crest at 20 between (4, 4) and (4, 5)
    g.set_wet(4, 4, 21.0);
    g.set_wet(4, 5, 20.0 + downstream);
    mo::ThinBreaklineRecord r{4, 4, 1.0, {{1, 4, 4}}};
    double level = 0.0;
    ASSERT_TRUE(mo::thin_breakline_level(g.input(), r, level));
    EXPECT_NEAR(level, 20.0 + rise, 1e-6) << downstream;
  }
}

// The grid solver's corner hazards are the wet cells' mean of their centre values, each wet
// cell's own whether or not the mesh has a point at its centre (the corner mesh has none):
// cell (5, 4), still at 1 m, gives 0 x 1 + 0.4 beside the centre point's 2 x 1 + 0.4.
TEST_F(MapOutputTest, GridSolverCornerHazardsAverageEveryWetCellsCentreValue) {
  mo::map_run_settings().solver_select = 2;
  hazards({3});
  Grid g;
  g.set_wet(4, 4, 12.0 + 1.0);
  g.set_wet(5, 4, 12.0 + 1.0);
  g.add_point(4, 4, 1);
  g.add_point(4, 4, 2);
  mo::MapDomainInput in = g.input();
  std::vector<real> speed(2 * in.cells(), 0);
  speed[in.cells() + Grid::at(4, 4)] = real(2.0);  // centre: 2 x 1 + 0.4
  in.speed = speed;
  mo::PointValuesCall c;
  c.type = 41;
  c.n_points = 2;
  const mo::PointValues pv = mo::compute_point_values(c, in, store_for(in));
  EXPECT_NEAR(pv.values[1], 2.4, 1e-6);
  EXPECT_NEAR(pv.values[0], 0.5 * (2.4 + 0.4), 1e-6);
  EXPECT_TRUE(pv.rounding);
}

// ---- statistics ----------------------------------------------------------------------

TEST_F(MapOutputTest, FirstExceedanceAndDurationsOverUnevenSteps) {
  mo::MapRunSettings& s = mo::map_run_settings();
  s.maxima = true;
  s.time_outputs = true;
  s.cutoff_kind = -1;
  s.cutoffs = {0.1, 0.5};
  Grid g;
  mo::MapDomainInput in0 = g.input();
  mo::MapDomainStore st;
  mo::init_map_statistics(in0, st);
  EXPECT_EQ(st.time_value(4, 4, 1, 1, 2), mo::kNever);
  EXPECT_EQ(st.max_h[1][Grid::at(4, 4)], real(12.0)) << "a dry cell's maximum starts at its ground";
  // Depths 0.2, 0.6, 0.6, 0.05 at 1.0, 1.1, 1.4 (a longer step), 1.5 h.
  const std::vector<std::pair<double, double>> series = {{1.0, 0.2}, {1.1, 0.6}, {1.4, 0.6}, {1.5, 0.05}};
  for (auto [t, d] : series) {
    g.set_wet(4, 4, 12.0 + d);
    mo::PreprocessCall c;
    c.time = t;
    c.mesh_formats = false;
    mo::kdwrguxf_preprocess(c, g.input(), st);
  }
  EXPECT_DOUBLE_EQ(st.time_value(4, 4, 1, 1, 2), 1.0);
  EXPECT_DOUBLE_EQ(st.time_value(4, 4, 2, 1, 2), 1.1);
  // The first call covers one model step (2 s); each later one the time since the last.
  EXPECT_NEAR(st.time_value(4, 4, 1, 2, 2), 2.0 / 3600.0 + 0.1 + 0.3, 1e-12);
  EXPECT_NEAR(st.time_value(4, 4, 2, 2, 2), 0.1 + 0.3, 1e-12);
  EXPECT_EQ(st.time_value(5, 5, 1, 1, 2), mo::kNever) << "never reached";
  EXPECT_NEAR(st.max_h[1][Grid::at(4, 4)], 12.6, 1e-5);
}

// The n2 output's flow-weighted face factor: each admitted face of a corner or a cell weighs
// its factor by its flow, |velocity x weight x side depth|. Corner (4, 4): u-faces (4, 4)
// and (5, 4) (1 m deep, factors 1 and 2, 1 and 2 m/s), v-faces (4, 4) (still) and (4, 5)
// (0.5 m deep, factor 3, -1 m/s): (1 + 2 x 4 + 3 x 1.5) / 6.5. Cell (5, 5) has only u-face
// (5, 4) and v-face (4, 5) flowing: (2 x 4 + 3 x 1.5) / 5.5. A face that is not admitted
// leaves the sums; without the n2 output nothing is formed.
TEST_F(MapOutputTest, ManningN2WeighsEachFacesFactorByItsFlow) {
  struct Case {
    bool n2, u54_admitted;
    double corner, cell;
  } cases[] = {
      {true, true, 13.5 / 6.5, 12.5 / 5.5}, {true, false, 5.5 / 2.5, 4.5 / 1.5}, {false, true, 0.0, 0.0}};
  for (const Case& k : cases) {
    mo::map_run_settings().n2_output = k.n2;
    Grid g;
    for (int i : {4, 5})
      for (int j : {4, 5}) g.set_wet(i, j, 13.0);
    std::vector<real> wfu(g.zc.size(), real(1)), wfv = wfu;
    g.u[Grid::at(4, 4)] = real(1), g.u[Grid::at(5, 4)] = real(2), g.v[Grid::at(4, 5)] = real(-1);
    wfu[Grid::at(5, 4)] = real(2), wfv[Grid::at(4, 5)] = real(3);
    for (auto [i, j] : {std::pair{4, 4}, std::pair{5, 4}}) g.uf[Grid::at(i, j)] = kTrue4;
    for (auto [i, j] : {std::pair{4, 4}, std::pair{4, 5}}) g.vf[Grid::at(i, j)] = kTrue4;
    if (!k.u54_admitted) g.uf[Grid::at(5, 4)] = kFalse4;
    mo::MapDomainInput in = g.input();
    in.u_factor = wfu;
    in.v_factor = wfv;
    mo::MapDomainStore st;
    mo::PreprocessCall c;
    c.time = 1.0;
    c.mesh_formats = true;
    c.grid_formats = true;
    mo::kdwrguxf_preprocess(c, in, st);
    ASSERT_EQ(st.flow_weighted.size(), 2 * in.cells());
    EXPECT_NEAR(st.flow_weighted[Grid::at(4, 4)], k.corner, 1e-5) << k.n2 << k.u54_admitted;
    EXPECT_NEAR(st.flow_weighted[in.cells() + Grid::at(5, 5)], k.cell, 1e-5) << k.n2 << k.u54_admitted;
  }
}

// ---- grid file names -----------------------------------------------------------------

TEST_F(MapOutputTest, GridTimeTextByInterval) {
  EXPECT_EQ(mo::grid_time_text(1.5, 120.0, 100.0), "001_30_00");
  EXPECT_EQ(mo::grid_time_text(1.5, 121.0, 100.0), "001_30");
  EXPECT_EQ(mo::grid_time_text(2.0, 7201.0, 100.0), "002");
  EXPECT_EQ(mo::grid_time_text(2.0, 7201.0, 1000.0), "000002");
}

// ---- the driver ----------------------------------------------------------------------

struct Recorded {
  std::vector<std::string> bases;
  std::vector<std::vector<float>> points;
  std::vector<int> formats;
};
Recorded& recorded() {
  static Recorded r;
  return r;
}

class DriverTest : public MapOutputTest {
 protected:
  void SetUp() override {
    MapOutputTest::SetUp();
    recorded() = Recorded{};
    grid_.corner_points();
    mo::MapRunSettings& s = mo::map_run_settings();
    s.n_domains = 1;
    s.corner_method = 1;
    s.end_time = 100.0;
    mo::MapZones& zs = mo::map_zones();
    zs.zones.resize(1);
    mo::MapZone& z = zs.zones[0];
    z.selected[mo::kMapAsc] = true;
    z.request[mo::kMapAsc][1] = z.request[mo::kMapAsc][2] = 1;
    z.general[1] = z.general[2] = 1;
    z.grid_outputs = true;
    z.maxima = false;
    z.prefix = path("results/M01");
    z.domain_points = {static_cast<std::int32_t>(grid_.pi.size())};
    gis_objects::domains_2d().list.resize(1);
    current_grid() = &grid_;
    mo::map_writers().domain_input = [](int, mo::MapDomainInput& in) {
      in = current_grid()->input();
      return true;
    };
  }
  static Grid*& current_grid() {
    static Grid* g = nullptr;
    return g;
  }
  void install_recorder() {
    mo::map_writers().map_grid = [](const mo::MapGridCall& c) {
      recorded().bases.push_back(c.base);
      recorded().formats.push_back(c.format);
      recorded().points.emplace_back(c.points.begin(), c.points.end());
    };
  }
  mo::MapCall due_at(double t) {
    mo::map_zones().zones[0].due.fill(true);
    mo::MapCall c;
    c.time = t;
    c.output_due = true;
    return c;
  }
  Grid grid_;
};

TEST_F(DriverTest, InitialiseOnlyCallTouchesNothing) {
  // No writer is installed: any use of one would end the run.
  mo::map_zones().zones[0].due.fill(true);
  mo::MapCall c;
  c.time = -9e29;
  mo::write_map_output(c);
  EXPECT_FALSE(mo::map_output_run().first_call);
  EXPECT_TRUE(mo::map_output_run().model_points.empty());
  EXPECT_TRUE(mo::map_output_run().stores.empty());
  EXPECT_FALSE(std::filesystem::exists(path("results")));
}

TEST_F(DriverTest, CallWithNothingDueOnlyUpdatesStatistics) {
  mo::MapRunSettings& s = mo::map_run_settings();
  s.maxima = true;
  mo::map_zones().zones[0].maxima = true;
  grid_.set_wet(4, 4, 12.4);
  mo::MapCall c;
  c.time = 0.5;
  mo::write_map_output(c);  // no grid writer installed: writing one would end the run
  EXPECT_NEAR(mo::domain_store(1).max_h[1][Grid::at(4, 4)], 12.4, 1e-5);
  EXPECT_NEAR(mo::domain_store(1).max_h[0][Grid::at(4, 4)], 12.4, 1e-5);
  EXPECT_TRUE(mo::map_output_run().model_points.empty());
}

TEST_F(DriverTest, GridsAtTwoOutputTimesCarryTheirTimesAndCornerValues) {
  install_recorder();
  mo::map_zones().zones[0].interval_s = 120.0;
  // A sloping surface: wet cells along i = 4, 5, levels 12.2 + 0.5 (j - 3), a dry corner cell.
  for (int j = 3; j <= 6; ++j)
    for (int i = 4; i <= 5; ++i) grid_.set_wet(i, j, 12.2 + 0.5 * (j - 3) + 0.01 * i);
  mo::write_map_output(due_at(1.0));
  grid_.set_wet(4, 3, 12.5);
  mo::write_map_output(due_at(2.0));
  const Recorded& r = recorded();
  ASSERT_EQ(r.bases.size(), 4u);
  EXPECT_EQ(r.bases[0], path("results/grids/M01_h_001_00_00"));
  EXPECT_EQ(r.bases[1], path("results/grids/M01_d_001_00_00"));
  EXPECT_EQ(r.bases[3], path("results/grids/M01_d_002_00_00"));
  // Point of corner (4, 3): cells (4, 3), (5, 3) wet, (4, 4), (5, 4) wet: method A mean.
  std::size_t p = 0;
  for (; p < grid_.pi.size(); ++p)
    if (grid_.pi[p] == 4 && grid_.pj[p] == 3) break;
  const double first = 0.25 * (12.24 + 12.25 + 12.74 + 12.75);
  EXPECT_NEAR(r.points[0][2 * p], first, 1e-5);
  const double depth = first + (-(10.0 + 0.5 * 3));  // corner ground of (4, 3) is 11.5
  EXPECT_NEAR(r.points[1][2 * p], depth, 1e-5);
  const double second = 0.25 * (12.5 + 12.25 + 12.74 + 12.75);
  EXPECT_NEAR(r.points[2][2 * p], second, 1e-5);
  // A corner away from the water shows its ground.
  std::size_t q = 0;
  for (; q < grid_.pi.size(); ++q)
    if (grid_.pi[q] == 8 && grid_.pj[q] == 7) break;
  EXPECT_NEAR(r.points[0][2 * q], 13.5, 1e-5);
}

TEST_F(DriverTest, RequestedFormatWithoutItsWriterEndsTheRun) {
  const std::string text = fatal_console_text(out_, [this] { mo::write_map_output(due_at(1.0)); });
  EXPECT_NE(text.find("ERROR 0090 - The grid map output writer is not available in this build."), std::string::npos)
      << text;
}

TEST_F(DriverTest, MassBalanceAccumulatorClearedAfterEveryZone) {
  install_recorder();
  const mo::MapZone whole = mo::map_zones().zones[0];
  mo::map_zones().zones.push_back(whole);
  for (mo::MapZone& z : mo::map_zones().zones) z.request[mo::kMapAsc][25] = z.general[25] = 1;
  mo::map_zones().zones[1].due.fill(true);
  mo::map_zones().zones[1].prefix = path("results/M01_{Z1}");
  mo::map_zones().zones[1].t3[25] = 1;  // a zone's grid requests stand in its point-format entry
  grid_.mb[Grid::at(4, 4)] = real(3.0);
  grid_.mb[Grid::at(5, 4)] = real(3.0);
  grid_.mb[Grid::at(4, 5)] = real(3.0);
  grid_.mb[Grid::at(5, 5)] = real(3.0);
  mo::write_map_output(due_at(1.0));
  EXPECT_EQ(grid_.mb[Grid::at(4, 4)], real(0));
  // Both zones wrote MB1 (types 1, 2, 25 in zone 0; 25 through zone 1's own request).
  int mb_files = 0;
  for (const std::string& b : recorded().bases)
    if (b.find("_MB1_") != std::string::npos) ++mb_files;
  EXPECT_EQ(mb_files, 2);
}

// ---- the driver's XMDF file ------------------------------------------------------------

class DriverXmdfTest : public DriverTest {
 protected:
  void SetUp() override {
    DriverTest::SetUp();
    mo::MapZone& z = mo::map_zones().zones[0];
    z.selected.fill(false);
    z.selected[mo::kMapXmdf] = true;
    z.grid_outputs = false;
    z.xmdf_slot[1] = z.xmdf_slot[2] = 1;
    z.domain_corners = z.domain_points;
    z.xmdf_file = path("M01.xmdf");
    mo::map_run_settings().map_cutoff_depth = 0.125;
    cp::zone_outputs().zones.resize(1);
    cp::ZoneOutputRecord& r = cp::zone_outputs().zones[0];
    r.name_part = "M01";
    r.state.dat_units.fill(-1);
    r.state.xmdf_dataset_flags.fill(-1);
    r.state.xmdf_dataset_flags[1] = r.state.xmdf_dataset_flags[2] = 1;
    r.state.xmdf_compression = -1;
    mo::create_xmdf_output(z.xmdf_file, 0, z.xmdf_file_id);
    // An inactive cell, and two cells of a shallow rim: one exactly at the cut-off depth
    // (13.625 over ground 13.5), one above it; the values are exact in both precisions.
    grid_.code[Grid::at(8, 3)] = 0;
    grid_.set_wet(7, 7, 13.625);
    grid_.set_wet(6, 7, 13.75);
  }
  void TearDown() override {
    cp::zone_outputs().reset();
    DriverTest::TearDown();
  }
  std::size_t point(int i, int j) const {
    for (std::size_t p = 0; p < grid_.pi.size(); ++p)
      if (grid_.pi[p] == i && grid_.pj[p] == j) return p;
    return grid_.pi.size();
  }
  // The same mesh as a .2dm: corner (i, j) at its place on the grid turned by 30 degrees,
  // one element per counted cell in the order of the activity flags (i outer, j inner).
  std::string write_2dm() const {
    const double c = std::cos(30.0 * 3.14159265359 / 180.0), s = std::sin(30.0 * 3.14159265359 / 180.0);
    std::string t = "MESH2D\n";
    for (std::size_t p = 0; p < grid_.pi.size(); ++p) {
      const double a = 2.0 * grid_.pi[p], b = 2.0 * grid_.pj[p];
      t += "ND " + std::to_string(p + 1) + " " + std::to_string(a * c - b * s) + " " + std::to_string(a * s + b * c) +
           " 0\n";
    }
    int e = 0;
    for (int i = 3; i <= 8; ++i)
      for (int j = 3; j <= 7; ++j) {
        if (grid_.code[Grid::at(i, j)] == 0) continue;
        t += "E4Q " + std::to_string(++e);
        for (const auto& [ci, cj] : {std::pair{i - 1, j - 1}, {i, j - 1}, {i, j}, {i - 1, j}})
          t += " " + std::to_string(point(ci, cj) + 1);
        t += " 1\n";
      }
    const std::string name = path("M01.2dm");
    write_text(name, t);
    return name;
  }
};

TEST_F(DriverXmdfTest, TwoOutputTimesInTheZonesXmdfFile) {
  if (!have_program("h5dump")) GTEST_SKIP() << "h5dump not installed";
  for (int j = 3; j <= 6; ++j)
    for (int i = 4; i <= 5; ++i) grid_.set_wet(i, j, 12.2 + 0.5 * (j - 3) + 0.01 * i);
  mo::write_map_output(due_at(1.0));
  EXPECT_EQ(mo::map_zones().zones[0].xmdf_file_id, 0);  // closed between output times
  grid_.set_wet(4, 3, 12.5);
  mo::write_map_output(due_at(2.0));
  const std::string f = path("M01.xmdf");
  const double kTol = sizeof(real) == 8 ? 1e-6 : 1e-4;

  const std::vector<double> times = h5dump_values(f, "/M01/Temporal/Water Level/Times");
  ASSERT_EQ(times, (std::vector<double>{1.0, 2.0}));
  const std::vector<double> h = h5dump_values(f, "/M01/Temporal/Water Level/Values");
  const std::vector<double> d = h5dump_values(f, "/M01/Temporal/Depth/Values");
  const std::size_t n = grid_.pi.size();
  ASSERT_EQ(n, 42u);
  ASSERT_EQ(h.size(), 2 * n);
  ASSERT_EQ(d.size(), 2 * n);
  // Corner (4, 3) by method A over its four wet cells, then after cell (4, 3) rose.
  const std::size_t p = point(4, 3);
  const double first = 0.25 * (12.24 + 12.25 + 12.74 + 12.75), second = 0.25 * (12.5 + 12.25 + 12.74 + 12.75);
  EXPECT_NEAR(h[p], first, kTol);
  EXPECT_NEAR(d[p], first - 11.5, kTol);
  EXPECT_NEAR(h[n + p], second, kTol);
  EXPECT_NEAR(d[n + p], second - 11.5, kTol);
  // A dry corner shows its ground and no depth.
  EXPECT_NEAR(h[point(8, 3)], 11.5, kTol);
  EXPECT_NEAR(d[point(8, 3)], 0.0, kTol);
  // The step's range of the levels is the run's range the corner pass kept.
  const std::vector<double> maxs = h5dump_values(f, "/M01/Temporal/Water Level/Maxs");
  ASSERT_EQ(maxs.size(), 2u);
  EXPECT_NEAR(maxs[1], mo::map_output_run().max_level, kTol);

  // Activity of the 29 counted cells (i outer, j inner; the inactive cell (8, 3) left out):
  // wet cells deeper than the cut-off only.
  const std::vector<double> active = h5dump_values(f, "/M01/Temporal/Depth/Active");
  ASSERT_EQ(active.size(), 2u * 29u);
  std::size_t k = 0;
  for (int i = 3; i <= 8; ++i)
    for (int j = 3; j <= 7; ++j) {
      if (i == 8 && j == 3) continue;
      const bool channel = (i == 4 || i == 5) && j <= 6;
      const bool on = channel || (i == 6 && j == 7);  // (7, 7) stands at the cut-off exactly
      EXPECT_EQ(active[k], on ? 1.0 : 0.0) << i << "," << j;
      EXPECT_EQ(active[29 + k], on ? 1.0 : 0.0) << i << "," << j;
      ++k;
    }

  if (!have_qgis()) return;
  const std::string q = qgis_check("mesh", "'" + write_2dm() + "' '" + f + "'");
  EXPECT_NE(q.find("dataset added True"), std::string::npos) << q;
  EXPECT_NE(q.find("vertices 42 faces 29"), std::string::npos) << q;
  EXPECT_NE(q.find("group Water Level steps 2"), std::string::npos) << q;
  EXPECT_NE(q.find("group Depth steps 2"), std::string::npos) << q;
}

}  // namespace
}  // namespace kivran::testing
