// The Method C store on a 4 by 6-cell grid (8 by 10 padded, 10 m cells) at f = 5 and a
// corner ratio of 0.5 (z = 3): its layout, one lattice point moved into every element that
// holds it, and the summary values of the pre-processing.

#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <numeric>
#include <vector>

#include "commands/control_settings.h"
#include "core/terminator.h"
#include "core_services_test.h"
#include "geometry_control/domain_2d.h"
#include "geometry_control/kgc_layer_state.h"
#include "geometry_control/kgc_state.h"
#include "subgrid_preprocessing/mc_materials.h"
#include "subgrid_preprocessing/mc_preprocess.h"
#include "subgrid_preprocessing/mc_sampling.h"
#include "subgrid_preprocessing/mc_store.h"
#include "subgrid_sampling/sgs_data.h"

namespace kivran::testing {
namespace {

namespace gc = kivran::geometry_control;
namespace sg = kivran::subgrid_sampling;
namespace mc = kivran::subgrid_preprocessing;

class McStore : public CoreServicesTest {
 protected:
  void SetUp() override {
    CoreServicesTest::SetUp();
    commands::reset_control_settings();
    commands::ExtrasSettings& ex = commands::control_settings().extras;
    ex.sgs = true;
    ex.sgs_approach = sg::kMethodC;
    ex.sgs_material = materials();
    ex.sgs_sample_frequency[0] = 5;
    gc::domains_2d().reset();
    gc::kdinit_2d_domain(1);
    gc::domain_2d().set_grid(0, 0, 0, 10, 4, 6);
    gc::kgc_layer_state().reset();
    gc::kgc_layer_state().sgs_zh_sample_ratio = 0.5;
    sg::sgs_state().reset();
    const gc::Domain2D& d = gc::domain_2d();
    grids_ = std::make_unique<gc::KgcGridStore>(d.nx, d.ny);
    std::int64_t reals = 0, ints = 0;
    ASSERT_EQ(mc::sgs_allocate(0, d.nx, d.ny, reals, ints), 0);
    mc::sgs_set_zpts_vx(0, real(20));
  }
  virtual bool materials() const { return false; }
  sg::SgsSampleRecord& rec(int kind, int i, int j) { return sg::sgs_state().c_store.of(kind).at(i, j); }
  std::unique_ptr<gc::KgcGridStore> grids_;
};

TEST_F(McStore, LayoutFollowsTheFrequencies) {
  const sg::SgsSampleStore& s = sg::sgs_state().c_store;
  EXPECT_EQ(s.frequency, 5);
  EXPECT_EQ(s.zh_frequency, 3);  // 5 x 0.5 = 2.5, truncated, made odd
  const int samples[4] = {25, 5, 5, 9};
  for (int kind = sg::kCell; kind <= sg::kCorner; ++kind) {
    EXPECT_EQ(s.tables[kind - 1].nx, 8);
    EXPECT_EQ(s.tables[kind - 1].ny, 10);
    EXPECT_EQ(s.tables[kind - 1].records.size(), 80u);
    const sg::SgsSampleRecord& r = rec(kind, 7, 2);
    EXPECT_EQ(r.n, samples[kind - 1]);
    EXPECT_EQ(r.zsgs.size(), static_cast<std::size_t>(samples[kind - 1]));
    EXPECT_TRUE(r.mat_id.empty());  // no sub-grid materials
    EXPECT_EQ(r.i, 7);
    EXPECT_EQ(r.j, 2);
  }
}

// The upper-right corner of cell (4, 5) lies on lattice row (4 - 2) 4 + 5 = 13, column
// (5 - 2) 4 + 5 = 17 of a window starting at (2, 2): it is a sample of four cells, four
// faces and the corner blocks around it; nothing else changes.
TEST_F(McStore, ACornerPointReachesEveryElementThatHoldsIt) {
  sg::SgsState& st = sg::sgs_state();
  st.c_offset1 = st.c_offset2 = 2;
  st.tmp_rec = {gc::XfPoint{13, 17, 0, real(7)}};
  st.tmp_count = 1;
  mc::McStoreCall call;
  call.grids = &grids_->grids();
  mc::sgs_store_elevations(call);
  EXPECT_EQ(call.out_count, 1);
  const auto at = [&](int kind, int i, int j, int k) { return rec(kind, i, j).zsgs[static_cast<std::size_t>(k - 1)]; };
  // Cells: (kx - 1) 5 + ky.
  EXPECT_EQ(at(sg::kCell, 4, 5, 25), 7);
  EXPECT_EQ(at(sg::kCell, 4, 6, 5), 7);   // kx 1, ky 5
  EXPECT_EQ(at(sg::kCell, 5, 5, 21), 7);  // kx 5, ky 1
  EXPECT_EQ(at(sg::kCell, 5, 6, 1), 7);
  EXPECT_EQ(at(sg::kUFace, 4, 5, 5), 7);
  EXPECT_EQ(at(sg::kUFace, 5, 5, 1), 7);
  EXPECT_EQ(at(sg::kVFace, 4, 5, 5), 7);
  EXPECT_EQ(at(sg::kVFace, 4, 6, 1), 7);
  EXPECT_EQ(at(sg::kCorner, 4, 5, 5), 7);  // its own corner's centre, (2 - 1) 3 + 2
  int changed = 0;
  for (const sg::SgsSampleTable& t : st.c_store.tables)
    for (const sg::SgsSampleRecord& r : t.records)
      changed += static_cast<int>(std::count(r.zsgs.begin(), r.zsgs.end(), real(7)));
  EXPECT_EQ(changed, 4 + 4 + 1);
  // The corner's centre sets its plain elevation; the cells' centres are not this point.
  EXPECT_EQ(grids_->grids().zh(4, 5), -7);
  EXPECT_EQ(grids_->grids().zc(4, 5), 0);
  // Added once, however often the point comes.
  st.tmp_rec.push_back(st.tmp_rec.front());
  st.tmp_count = 2;
  call.add = true;
  for (sg::SgsSampleTable& t : st.c_store.tables)
    for (sg::SgsSampleRecord& r : t.records) std::fill(r.zsgs_flag.begin(), r.zsgs_flag.end(), 0);
  mc::sgs_store_elevations(call);
  EXPECT_EQ(at(sg::kCell, 4, 5, 25), 14);
}

TEST_F(McStore, PreProcessingGivesEachElementsLowestAndSummaries) {
  std::vector<real>& cell = rec(sg::kCell, 4, 5).zsgs;
  std::iota(cell.begin(), cell.end(), real(1));  // 1 .. 25 in storage order
  rec(sg::kUFace, 4, 5).zsgs = {4, 1, 3, 2, 5};
  mc::sgs_pre_proc_elev(0, 1, "Domain_001", grids_->grids());
  const sg::SgsDomainRecords& out = sg::sgs_domain(1);
  const std::size_t at = out.zc.at(4, 5);
  EXPECT_EQ(grids_->grids().zc(4, 5), -1);
  EXPECT_EQ(out.zc.zmax[at], 25);
  EXPECT_EQ(out.zc.zmean[at], 13);
  EXPECT_EQ(out.zc.zmedian[at], 13);
  EXPECT_EQ(out.zc.zcentre[at], 13);
  EXPECT_GT(out.zc.p[0][at], 0);  // the fitted storage
  EXPECT_EQ(grids_->grids().zu(4, 5), -1);
  EXPECT_EQ(out.zu.zmedian[at], 3);
  EXPECT_EQ(out.zu.zcentre[at], 3);  // sample 5 / 2 + 1
  EXPECT_EQ(grids_->grids().zc(2, 8), -20);  // every other element as Set Zpt left it
}

// Each level's frequency made odd and at least 3; an unset level takes the one below it.
TEST_F(McStore, LevelFrequenciesCarryUpAndAreMadeOdd) {
  struct Case {
    std::vector<std::int32_t> given, used;
    const char* message;
  };
  const Case cases[] = {
      {{5, -1, 9}, {5, 5, 9}, "CHECK 3532 - SGS sample frequency not set for quadtree level 2, set to 5"},
      {{2}, {3}, "CHECK 3506 - Limiting SGS sample frequency to lower limit of 3, from 2"},
      {{4}, {5}, "CHECK 3533 - Changing SGS sample frequency to an odd number 5, from 4"},
      {{200}, {127}, "CHECK 3506 - Limiting SGS sample frequency to upper limit of 127, from 200"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.message);
    auto& f = commands::control_settings().extras.sgs_sample_frequency;
    for (std::size_t k = 0; k < c.given.size(); ++k) f[k] = c.given[k];
    const std::size_t from = out().size();
    mc::sgs_check_sample_frequency(0, static_cast<int>(c.given.size()));
    for (std::size_t k = 0; k < c.used.size(); ++k) EXPECT_EQ(f[k], c.used[k]) << k;
    EXPECT_NE(out().find(c.message, from), std::string::npos) << out().substr(from);
  }
}

class McStoreMaterials : public McStore {
 protected:
  bool materials() const override { return true; }
};

// A lattice point past the material grid cannot come from a model's inputs; were one to, the
// run ends on the fatal path, with its text and a non-zero status, never as a success.
TEST_F(McStoreMaterials, PointPastTheMaterialGridEndsTheRun) {
  sg::SgsState& st = sg::sgs_state();
  const int nmxd = st.c_store.vx_nmxd, mmxd = st.c_store.vx_mmxd;
  ASSERT_GT(nmxd, 0);
  struct Case {
    int n, m;
    const char* text;
  };
  for (const Case& c : {Case{nmxd + 1, 1, "Should not be here: sgs_vx_store_mat_grid n outside sgs_vx_nmxd"},
                        Case{1, mmxd + 1, "Should not be here: sgs_vx_store_mat_grid m outside sgs_vx_mmxd"}}) {
    SCOPED_TRACE(c.text);
    st.tmp_rec.assign(1, gc::XfPoint{c.n, c.m, 0, real(2)});
    st.tmp_count = 1;
    const core::ScopedTerminator fatal(core::throwing_terminator);
    int status = 0;
    try {
      mc::sgs_vx_store_mat_grid(0, false, "", nullptr);
    } catch (const core::ProcessExit& e) {
      status = e.status;
    }
    EXPECT_NE(status, 0);
    EXPECT_NE(out().find(c.text), std::string::npos) << out();
  }
}

}  // namespace
}  // namespace kivran::testing
