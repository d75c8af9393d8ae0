// Set-up stage 3's geometry step: a model sized by stages 1 and s2 has its .kgc read straight
// into the workspace slices the layout gave it, and a field whose slice is shared or one
// element in the run is kept out of the workspace rather than written over another field.

#include <cmath>
#include <fstream>
#include <limits>
#include <set>

#include "geometry_control/domain_2d.h"
#include "geometry_control/kgc_state.h"
#include "output_formats/output_zone_cells.h"
#include "stage3_geometry_fixture.h"
#include "stages/setup_s3_geometry.h"
#include "run_state/workspace_fields.h"

namespace kivran::testing {
namespace {

namespace gc = geometry_control;
namespace rs = kivran::run_state;
using run_state::WsField;

// 8 cells along x (M, the second index j) and 5 along y (N, the first index i).
constexpr const char* kDims = "Origin == 1000 2000\nOrientation Angle == 0\nCell Size == 10\nGrid Size (X,Y) == 80, 50\n";
constexpr real kGuard = real(-7777.0);

class Stage3Geometry : public Stage3GeometryTest {
 protected:
  // Sizes the model, allocates the workspace filled with guards and reads domain 1.
  void read_model(const std::string& kgc) {
    model_file("model.kgc", kgc);
    const stages::WorkspaceSizes s = size_model(
        "Geometry Control File == model.kgc\nStart Time == 0\nEnd Time == 1\nTimestep == 5\n"
        "Map Output Interval == 300\n");
    a_.assign(static_cast<std::size_t>(s.mmc), kGuard);
    ia_.assign(static_cast<std::size_t>(s.mmci), -7777);
    l_.assign(static_cast<std::size_t>(s.mmcl), 77);
    w_ = rs::Workspace5{a_.data(), ia_.data(), l_.data(), nullptr, nullptr};
    gc::kdinit_2d_domain(1);
    const std::string o = fatal_or_none([&] {
      stages::set_geometry_read_limits(1);
      stages::read_domain_geometry(1, 0, w_);
    });
    ASSERT_TRUE(o.empty()) << o;
  }
  std::int64_t off(WsField f) const { return layout().offset(std::string(rs::ws_field_slice(f).slice), 1); }
  // Padded (i, j) of a slice, first index fastest, read from the workspace itself.
  real a_at(WsField f, int i, int j) const { return a_[index(f, i, j)]; }
  std::int32_t ia_at(WsField f, int i, int j, int plane = 0) const { return ia_[index(f, i, j) + plane * cells()]; }
  std::size_t index(WsField f, int i, int j) const {
    return static_cast<std::size_t>(off(f) - 1 + (i - 1) + (j - 1) * gc::domain_2d().nx);
  }
  static std::size_t cells() {
    return static_cast<std::size_t>(gc::domain_2d().nx) * static_cast<std::size_t>(gc::domain_2d().ny);
  }

  std::vector<real> a_;
  std::vector<std::int32_t> ia_;
  std::vector<logical4> l_;
  rs::Workspace5 w_;
};

// One low cell off the diagonal: unpadded row 2 from the south, column 6 from the west,
// that is padded (4, 8); its centre (1055, 2015) is the fifth line, seventh value of the DEM.
TEST_F(Stage3Geometry, KgcValuesLandInTheirSlicesAtTheRightCell) {
  // A ring of DEM cells around the grid, so that every cell centre lies between DEM centres.
  file("model/dem.asc",
       "ncols 10\nnrows 7\nxllcorner 990\nyllcorner 1990\ncellsize 10\nNODATA_value -9999\n"
       "10 10 10 10 10 10 10 10 10 10\n"
       "10 10 10 10 10 10 10 10 10 10\n"
       "10 10 10 10 10 10 10 10 10 10\n"
       "10 10 10 10 10 10 10 10 10 10\n"
       "10 10 10 10 10 10 3.25 10 10 10\n"
       "10 10 10 10 10 10 10 10 10 10\n"
       "10 10 10 10 10 10 10 10 10 10\n");
  read_model(std::string(kDims) + "Set Code == 1\nRead Grid Zpts == dem.asc\n");
  const gc::Domain2D& dom = gc::domain_2d();
  ASSERT_EQ(dom.nx, 9);   // 5 rows + 4
  ASSERT_EQ(dom.ny, 12);  // 8 columns + 4
  ASSERT_EQ(dom.first_row, 3);
  ASSERT_EQ(dom.last_row, 7);
  ASSERT_EQ(dom.first_col, 3);
  ASSERT_EQ(dom.last_col, 10);

  // Depths below datum: the elevation negated.
  EXPECT_NEAR(a_at(WsField::kZC, 4, 8), -3.25, 1e-4);
  EXPECT_NEAR(a_at(WsField::kZC, 7, 4), -10.0, 1e-4);  // nor row and column swapped
  EXPECT_NEAR(a_at(WsField::kZC, 3, 3), -10.0, 1e-4);
  EXPECT_NEAR(a_at(WsField::kZCAsRead, 4, 8), -3.25, 1e-4);
  // Codes: 1 inside, 0 on the two-cell border.
  EXPECT_EQ(ia_at(WsField::kCode, 4, 8), 1);
  EXPECT_EQ(ia_at(WsField::kCode, 2, 8), 0);
  EXPECT_EQ(ia_at(WsField::kCode, 4, 11), 0);
  // The reader's grids are the workspace itself.
  const gc::KgcGrids& g = rs::domain_geometry(1);
  EXPECT_EQ(g.zc.data, a_.data() + off(WsField::kZC) - 1);
  EXPECT_EQ(dom.offsets[gc::kFieldZC], off(WsField::kZC));
  // Without soils the infiltration slices are one element: the soil grid is kept aside.
  EXPECT_FALSE(rs::field_in_workspace(1, WsField::kSoil));
  EXPECT_TRUE(rs::field_in_workspace(1, WsField::kZH));
  // The instability level is worked out from the same cells.
  const std::vector<real> z = stages::domain_instability_elevations(1, w_);
  ASSERT_EQ(z.size(), 40u);
  EXPECT_NEAR(*std::min_element(z.begin(), z.end()), -10.0, 1e-4);
  EXPECT_NEAR(*std::max_element(z.begin(), z.end()), -3.25, 1e-4);
}

// Nothing outside the bound slices is written: every REAL and INTEGER element that belongs to
// no bound slice keeps its guard.
TEST_F(Stage3Geometry, OnlyBoundSlicesAreWritten) {
  read_model(std::string(kDims) + "Set Code == 1\nSet Zpt == 5\n");
  std::set<std::size_t> real_bound, int_bound;
  for (const rs::WsFieldSlice& s : rs::kWsFieldSlices) {
    if (!rs::field_in_workspace(1, s.field)) continue;
    std::set<std::size_t>& set = s.kind == rs::WsKind::kReal ? real_bound : int_bound;
    for (std::size_t k = 0; k < s.planes * cells(); ++k) set.insert(static_cast<std::size_t>(off(s.field) - 1) + k);
  }
  for (std::size_t k = 0; k < a_.size(); ++k) {
    if (real_bound.count(k) == 0) {
      ASSERT_EQ(a_[k], kGuard) << "REAL element " << k + 1;
    }
  }
  for (std::size_t k = 0; k < ia_.size(); ++k) {
    if (int_bound.count(k) == 0) {
      ASSERT_EQ(ia_[k], -7777) << "INTEGER element " << k + 1;
    }
  }
  EXPECT_DOUBLE_EQ(a_at(WsField::kZH, 5, 5), -5.0);
}

// Under the classic scheme the slices no field lives in go back as the geometry is read: the
// whole small pages inside each read as zeros, and every element outside them keeps its guard
// (the neighbouring slices' partial pages are not touched).
TEST_F(Stage3Geometry, ClassicRunHandsBackTheSlicesNoFieldLivesIn) {
  read_model("Origin == 1000 2000\nOrientation Angle == 0\nCell Size == 10\nGrid Size (X,Y) == 800, 500\n"
             "Set Code == 1\nSet Zpt == 5\n");
  std::set<std::size_t> bound;
  for (const rs::WsFieldSlice& s : rs::kWsFieldSlices)
    if (rs::field_in_workspace(1, s.field) && s.kind == rs::WsKind::kReal)
      for (std::size_t k = 0; k < s.planes * cells(); ++k) bound.insert(static_cast<std::size_t>(off(s.field) - 1) + k);
  constexpr std::uintptr_t kPage = 4096;
  std::set<std::size_t> released;
  std::size_t slices = 0;
  for (const std::string_view name : rs::kClassicUnusedSlices) {
    if (name[name.rfind('.') + 1] != 'R' || layout().size_of(std::string(name), 1) < std::int64_t(cells())) continue;
    ++slices;
    const std::size_t first = static_cast<std::size_t>(layout().offset(std::string(name), 1) - 1);
    const std::size_t n = static_cast<std::size_t>(layout().size_of(std::string(name), 1));
    const auto at = [&](std::size_t k) { return reinterpret_cast<std::uintptr_t>(a_.data() + k); };
    for (std::size_t k = first; k < first + n; ++k) {
      const std::uintptr_t page = at(k) / kPage * kPage;
      if (page >= at(first) && page + kPage <= at(first + n)) released.insert(k);
    }
  }
  ASSERT_GE(slices, 3u);  // the grid's spare planes and the two boundary planes at least
  ASSERT_GT(released.size(), 3 * kPage / sizeof(real));
  for (std::size_t k = 0; k < a_.size(); ++k) {
    if (bound.count(k) != 0) continue;
    ASSERT_EQ(a_[k], released.count(k) != 0 ? real(0) : kGuard) << "REAL element " << k + 1;
  }
  EXPECT_DOUBLE_EQ(a_at(WsField::kZH, 5, 5), -5.0);
}

// Under RAM optimisation the legacy grids' slices share the domain's first REAL slot, where
// the corner depths live: they are bound outside the workspace, so filling them leaves the
// depths alone.
TEST_F(Stage3Geometry, SharedSlicesAreNeverWrittenThrough) {
  rs::DomainLayoutInputs d;
  d.label = "Shared";
  d.n = 5;
  d.m = 8;
  rs::LayoutSettings ls;
  ls.solver_select = 2;
  ls.ram_optimisation = true;
  rs::WorkspaceLayout& layout = rs::setup_s2_state().layout;
  layout.lay_out_domain(1, d, ls);
  layout.store_positions();
  gc::kdinit_2d_domain(1);
  gc::domain_2d().set_grid(0.0, 0.0, 0.0, 10.0, 5, 8);
  a_.assign(static_cast<std::size_t>(layout.sizes()[rs::kReal] + 1), kGuard);
  ia_.assign(static_cast<std::size_t>(layout.sizes()[rs::kInteger] + 1), 0);
  w_ = rs::Workspace5{a_.data(), ia_.data(), nullptr, nullptr, nullptr};

  ASSERT_EQ(layout.offset("grid.R12", 1), off(WsField::kZH));
  const gc::KgcGrids g = rs::bind_domain_grids(1, w_);
  g.zh.fill(real(-4));
  for (const gc::RealGrid& r : g.legacy) r.fill(real(99));
  EXPECT_EQ(a_at(WsField::kZH, 3, 9), real(-4));
  EXPECT_FALSE(rs::field_in_workspace(1, WsField::kLegacy2));
  EXPECT_TRUE(rs::field_in_workspace(1, WsField::kZH));
  EXPECT_EQ(g.legacy[1](3, 9), real(99));
}

// A legacy geometry file named as the domain's geometry, under the classic scheme: its
// water levels, coefficients and bed copy land in the initial-level, Manning's n and
// as-read slices. The file is the legacy reader's own fixture (3 rows by 2 columns).
TEST_F(Stage3Geometry, LegacyGeometryFileFillsTheSlices) {
  rs::DomainLayoutInputs d;
  d.label = "Legacy";
  d.n = 3;
  d.m = 2;
  rs::LayoutSettings ls;
  rs::WorkspaceLayout& layout = rs::setup_s2_state().layout;
  layout.lay_out_domain(1, d, ls);
  layout.store_positions();
  gc::kdinit_2d_domain(1);
  gc::domain_2d().set_grid(0.0, 0.0, 0.0, 10.0, 3, 2);
  a_.assign(static_cast<std::size_t>(layout.sizes()[rs::kReal] + 1), kGuard);
  ia_.assign(static_cast<std::size_t>(layout.sizes()[rs::kInteger] + 1), 0);
  w_ = rs::Workspace5{a_.data(), ia_.data(), nullptr, nullptr, nullptr};
  cs().solver_select = 1;
  const fs::path engine = fs::path(KIVRAN_TEST_DATA).parent_path().parent_path().parent_path();
  core::at1(cs().files.geometry_control_file, 1) =
      (engine / "boundaries_2d" / "tests" / "data" / ("init32_standard_r" + std::to_string(sizeof(real)) + ".kgf"))
          .string();
  const std::string o = fatal_or_none([&] { stages::read_domain_geometry(1, 0, w_); });
  ASSERT_TRUE(o.empty()) << o;
  EXPECT_EQ(ia_at(WsField::kCode, 3, 4), 1);
  EXPECT_EQ(ia_at(WsField::kCode, 4, 4), -1);
  EXPECT_EQ(a_at(WsField::kZH, 5, 3), real(-153));
  EXPECT_EQ(a_at(WsField::kZCAsRead, 5, 3), real(-153));
  EXPECT_EQ(a_at(WsField::kCnM, 4, 4), real(74));
  EXPECT_EQ(a_at(WsField::kIWL, 5, 4), real(104));
  EXPECT_NEAR(a_at(WsField::kFric, 4, 3), 0.03, 1e-6);
}

// The whole-model zone marks every cell in its own LOGICAL slice and nothing else.
TEST_F(Stage3Geometry, ZoneZeroFlagsFillTheirSlice) {
  read_model(std::string(kDims) + "Set Code == 1\nSet Zpt == 5\n");
  stages::define_domain_output_zone(0, 1, w_);
  const std::int64_t first = layout().offset(rs::zone_flags_slice(0), 1) - 1;
  ASSERT_EQ(layout().size_of(rs::zone_flags_slice(0), 1), static_cast<std::int64_t>(cells()));
  for (std::size_t k = 0; k < l_.size(); ++k) {
    const bool in = static_cast<std::int64_t>(k) >= first && static_cast<std::int64_t>(k) < first + static_cast<std::int64_t>(cells());
    ASSERT_EQ(l_[k], in ? kTrue4 : 77) << "LOGICAL element " << k + 1;
  }
  const output_formats::CellWindow& w = output_formats::output_zone_cells().zone(0).cell_window.at(0);
  EXPECT_EQ(std::vector<int>({w.first_row, w.last_row, w.first_col, w.last_col}), std::vector<int>({3, 7, 3, 10}));
}

// Clearing before the read: every grid to 0, the flow-constriction openings to -1 under the
// classic scheme.
TEST_F(Stage3Geometry, ClearingSetsEveryGridAndTheOpeningsUnderTheClassicScheme) {
  gc::KgcGridStore store(3, 4);
  gc::KgcGrids& g = store.grids();
  for (const gc::RealGrid* r : {&g.zc, &g.cnm, &g.fc_bc[0], &g.legacy[5]}) r->fill(real(9));
  g.mat[2].fill(9);
  stages::grid_pass_s3(g, false);
  EXPECT_EQ(g.zc(3, 4), real(0));
  EXPECT_EQ(g.legacy[5](1, 1), real(0));
  EXPECT_EQ(g.mat[2](2, 3), 0);
  EXPECT_EQ(g.fc_bc[0](2, 2), real(0));
  stages::grid_pass_s3(g, true);
  EXPECT_EQ(g.fc_bc[0](2, 2), real(-1));
  EXPECT_EQ(g.fc_bc[1](3, 4), real(-1));
  EXPECT_EQ(g.cnm(3, 4), real(0));
}

}  // namespace
}  // namespace kivran::testing
