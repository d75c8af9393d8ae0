// Sub-grid sampling on small domains: the sample frequency rule, the statistics, the update
// decision, a raster sampled with growing numbers of empty samples, and the cache block.

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <vector>

#include "commands/control_settings.h"
#include "core_services_test.h"
#include "fatal_capture.h"
#include "geometry_control/domain_2d.h"
#include "geometry_control/kgc_layer_state.h"
#include "geometry_control/kgc_state.h"
#include "geometry_control/xf_cache.h"
#include "gis/gis_layer_table.h"
#include "sgs/sgs_curves.h"
#include "subgrid_sampling/sgs_area_fraction.h"
#include "subgrid_sampling/sgs_cache.h"
#include "subgrid_sampling/sgs_data.h"
#include "subgrid_sampling/sgs_grid_sampling.h"
#include "subgrid_sampling/sgs_update.h"

namespace kivran::testing {
namespace {

namespace gc = kivran::geometry_control;
namespace sg = kivran::subgrid_sampling;

// ---- the frequency rule --------------------------------------------------------------

struct FrequencyCase {
  int approach;
  double cell, distance, rho, limit;
  int n, nh;
};
class SgsFrequency : public CoreServicesTest, public ::testing::WithParamInterface<FrequencyCase> {};

TEST_P(SgsFrequency, SamplesAlongAFaceAndACorner) {
  const FrequencyCase& c = GetParam();
  sg::SgsSettings s;
  s.approach = c.approach;
  s.zh_sample_ratio = c.rho;
  double sd = c.distance;
  const sg::SgsFrequency q = sg::sgs_grid_sample_frequency(s, c.cell, sd, c.limit);
  EXPECT_EQ(q.n, c.n);
  EXPECT_EQ(q.nh, c.nh);
  EXPECT_EQ(sg::sgs_state().sample_count_cell, c.n * c.n);
  // A frequency above the limit is brought down to it, with its message.
  EXPECT_EQ(out().find("CHECK 3506") != std::string::npos, std::ceil(c.cell / c.distance) > c.limit);
}

INSTANTIATE_TEST_SUITE_P(
    Rule, SgsFrequency,
    ::testing::Values(FrequencyCase{2, 10, 1, 0.5, 31, 11, 7}, FrequencyCase{1, 10, 1, 0.5, 31, 10, 5},
                      FrequencyCase{2, 20, 0.5, 1, 31, 31, 31},  // 40 a side: limited to 31
                      FrequencyCase{2, 20, 0.5, 1, 30, 29, 29},  // an even limit keeps the frequency odd
                      FrequencyCase{1, 20, 0.5, 1, 31, 31, 31}, FrequencyCase{2, 20, 1, 0, 31, 21, 1}));

// ---- statistics and the update decision ------------------------------------------------

TEST(SgsStatistics, MedianIsTheUpperMiddleAndEmptyListsHaveNoValue) {
  const std::vector<real> four = {real(4), real(1), real(3), real(2)};
  EXPECT_EQ(sg::sgs_sample_median(four), real(3));
  EXPECT_EQ(sg::sgs_sample_median(std::vector<real>{real(5), real(1), real(9)}), real(5));
  EXPECT_EQ(sg::sgs_sample_mean(four), real(2.5));
  EXPECT_EQ(sg::sgs_sample_mean({}), real(-99999));
  EXPECT_EQ(sg::sgs_sample_median({}), real(-99999));
}

struct DecisionCase {
  const char* what;
  bool add, lower, raise;
  int maxmin;
  bool has_elevation;
  double e_old, e_new, zadd;
  bool update;
  double change;  // the centres move from 10 to 10.4
};
class SgsDecision : public ::testing::TestWithParam<DecisionCase> {};

TEST_P(SgsDecision, OptionsDecideAndReportTheChange) {
  const DecisionCase& c = GetParam();
  sg::SgsDecisionInput in;
  in.add = c.add;
  in.lower_only = c.lower;
  in.raise_only = c.raise;
  in.maxmin = c.maxmin;
  in.has_elevation = c.has_elevation;
  in.e_old = c.e_old;
  in.e_new = c.e_new;
  in.c_old = 10;
  in.c_new = 10.4;
  in.zadd = c.zadd;
  const sg::SgsDecision d = sg::sgs_update_decision(in);
  EXPECT_EQ(d.update, c.update) << c.what;
  EXPECT_NEAR(d.change, c.change, 1e-9) << c.what;
}

INSTANTIATE_TEST_SUITE_P(
    Table, SgsDecision,
    ::testing::Values(DecisionCase{"ADD without elevation", true, false, false, 1, false, 5, 6, 0.3, false, 0},
                      DecisionCase{"ADD shifts by its amount", true, false, false, 1, true, 5, 6, 0.3, true, 0.3},
                      DecisionCase{"ADD without amount replaces", true, false, false, 1, true, 5, 6, -99999, true, 0.4},
                      DecisionCase{"plain replaces", false, false, false, 1, true, 5, 6, -99999, true, 0.4},
                      DecisionCase{"MIN, lower", false, true, false, 1, true, 5, 4, -99999, true, 0.4},
                      DecisionCase{"MIN, equal", false, true, false, 1, true, 5, 5, -99999, false, 0.4},
                      DecisionCase{"MAX, equal", false, false, true, 1, true, 5, 5, -99999, false, 0},
                      DecisionCase{"MAX, higher", false, false, true, 1, true, 5, 6, -99999, true, 0.4},
                      DecisionCase{"MIN and MAX: MIN decides", false, true, true, 1, true, 5, 6, -99999, false, 0.4},
                      DecisionCase{"IGNORE with MIN", false, true, false, 0, true, 5, 6, -99999, true, 0.4}));

// ---- a raster sampled onto a 3 by 3 domain of 10 m cells -------------------------------

double plane(double x, double y) { return 1.0 + 0.01 * x + 0.02 * y; }

class SgsSampling : public CoreServicesTest {
 protected:
  void SetUp() override {
    CoreServicesTest::SetUp();
    commands::reset_control_settings();
    commands::control_settings().extras.sgs = true;
    commands::control_settings().extras.sgs_approach = sg::kMethodA;
    gc::domains_2d().reset();
    gc::kdinit_2d_domain(1);
    gc::domain_2d().set_grid(0, 0, 0, 10, 3, 3);
    gc::kgc_layer_state().reset();
    gc::kgc_layer_state().sgs_partial_null_frac_1 = 0.2;
    gc::kgc_layer_state().sgs_partial_null_frac_2 = 0.6;
    gc::kgc_layer_state().sgs_sample_distance[1] = 1.0;
    gc::kgc_run_state().reset();
    gis::gis_layer_table().reset();
    sg::sgs_state().reset();
    const gc::Domain2D& d = gc::domain_2d();
    store_ = std::make_unique<gc::KgcGridStore>(d.nx, d.ny);
    for (const gc::RealGrid* z : {&g().zc, &g().zu, &g().zv, &g().zh}) z->fill(real(-5));
    std::int64_t reals = 0, ints = 0;
    ASSERT_EQ(sg::sgs_allocate_coefficients(0, d.nx, d.ny, reals, ints), 0);
    sg::sgs_init_domain_arrays(1, real(5));
  }
  gc::KgcGrids& g() { return store_->grids(); }

  // The plane on 1 m raster cells over the domain and a cell beyond, with the `nulls`
  // first nodes of the middle cell (row by row from its south side) empty.
  std::string raster(int nulls) {
    const std::string name = path("plane" + std::to_string(nulls) + ".asc");
    std::ofstream f(name);
    f << "ncols 50\nnrows 50\nxllcorner -10\nyllcorner -10\ncellsize 1\nNODATA_value -9999\n";
    for (int r = 0; r < 50; ++r) {
      const double y = 39.5 - r;
      for (int c = 0; c < 50; ++c) {
        const double x = -9.5 + c;
        const bool middle = x > 10 && x < 20 && y > 10 && y < 20;
        const int k = static_cast<int>(y - 10.5) * 10 + static_cast<int>(x - 10.5);
        f << (middle && k < nulls ? -9999.0 : plane(x, y)) << (c + 1 < 50 ? " " : "\n");
      }
    }
    return name;
  }

  // Samples a raster; the entries of the list by element.
  std::vector<gc::XfPoint> sample(const std::string& file, bool add = false) {
    const gc::Domain2D& d = gc::domain_2d();
    list_.assign(static_cast<std::size_t>(4 * d.nx * d.ny), gc::XfPoint{});
    sg::SgsGridCall call;
    call.file = file;
    call.grids = &g();
    call.list = &list_;
    call.add_mode = add;
    sg::sgs_read_grid_elevations(call);
    count_ = call.count;
    return {list_.begin(), list_.begin() + call.count};
  }
  int update(bool add = false, const std::string& clip = {}) {
    sg::SgsUpdateCall u;
    u.grids = &g();
    u.store = true;
    u.add = add;
    u.list = &list_;
    u.count = count_;
    u.clip_on = !clip.empty();
    u.clip_layer = clip;
    sg::sgs_update_values(u);
    sg::sgs_free_temp_arrays();
    return u.out_count;
  }
  std::string clip_layer(const std::string& objects) {
    std::ofstream(path("clip.mif")) << "Version 300\nCharset \"WindowsLatin1\"\nDelimiter \",\"\nCoordSys NonEarth "
                                       "Units \"m\" Bounds (-1000, -1000) (1000, 1000)\nColumns 1\n  Name Char(10)\nData\n\n"
                                    << objects;
    std::ofstream mid(path("clip.mid"));
    for (std::size_t k = 0, at = 0; (at = objects.find_first_of("RPL", at)) != std::string::npos; ++k, ++at)
      if (at == 0 || objects[at - 1] == '\n') mid << "\"o" << k << "\"\n";
    return path("clip.mif");
  }
  // The list position of the middle cell (user row 2, column 2), or -1.
  int middle_cell(const std::vector<gc::XfPoint>& l) const {
    for (std::size_t k = 0; k < l.size(); ++k)
      if (l[k].kind == sg::kCell && l[k].n == 2 && l[k].m == 2) return static_cast<int>(k);
    return -1;
  }

  std::unique_ptr<gc::KgcGridStore> store_;
  std::vector<gc::XfPoint> list_;
  int count_ = 0;
};

// A complete raster updates every element: the lowest sample of each is the plane at its
// lowest sample point, the cell's mean and centre the plane at its centre.
TEST_F(SgsSampling, APlaneGivesEachElementItsLowestSampleAndCentre) {
  const std::vector<gc::XfPoint> l = sample(raster(0));
  EXPECT_EQ(sg::sgs_state().sample_count_face, 10);
  const int k = middle_cell(l);
  ASSERT_GE(k, 0);
  EXPECT_NEAR(l[static_cast<std::size_t>(k)].value, plane(10.5, 10.5), 1e-4);
  const sg::SgsTemporary& t = sg::sgs_state().tmp;
  EXPECT_NEAR(t.zmean[static_cast<std::size_t>(k)], plane(15, 15), 1e-4);
  EXPECT_NEAR(t.zcentre[static_cast<std::size_t>(k)], plane(15, 15), 1e-4);
  EXPECT_NEAR(t.zmax[static_cast<std::size_t>(k)], plane(19.5, 19.5), 1e-4);
  EXPECT_NEAR(t.zlowpos[0][static_cast<std::size_t>(k)], 0.05, 1e-6);
  update();
  // Stored negated on the grid, positive in the records.
  EXPECT_NEAR(g().zc(4, 4), -plane(10.5, 10.5), 1e-4);
  EXPECT_NEAR(sg::sgs_domain(1).zc.zcentre[sg::sgs_domain(1).zc.at(4, 4)], plane(15, 15), 1e-4);
  EXPECT_EQ(out().find("CHECK 2847"), std::string::npos);
}

// 100 samples per cell, partial-update fractions 0.2 and 0.6: up to 20 empty samples update
// the cell from the rest, 21 to 59 fill them first (from a plane, exactly), 60 or more leave
// it as it was.
TEST_F(SgsSampling, EmptySamplesUpdateFillOrLeaveTheCell) {
  sample(raster(0));
  update();  // the neighbourhood now carries the plane
  struct Case {
    int nulls;
    bool listed;
    double mean;
  };
  // 20 empty samples (the two southern rows) leave the mean of the eight rows above them.
  for (const Case& c : {Case{20, true, plane(15, 16)}, Case{21, true, plane(15, 15)}, Case{59, true, plane(15, 15)},
                        Case{60, false, 0}}) {
    const std::vector<gc::XfPoint> l = sample(raster(c.nulls));
    const int k = middle_cell(l);
    EXPECT_EQ(k >= 0, c.listed) << c.nulls;
    if (k >= 0) EXPECT_NEAR(sg::sgs_state().tmp.zmean[static_cast<std::size_t>(k)], c.mean, 1e-4) << c.nulls;
    sg::sgs_free_temp_arrays();
  }
}

// ADD shifts each element by the raster's value at its centre; the curve stays.
TEST_F(SgsSampling, AddShiftsTheElementsByTheCentreValue) {
  sample(raster(0), true);
  update(true);
  EXPECT_NEAR(g().zc(4, 4), -(5 + plane(15, 15)), 1e-4);
  EXPECT_NEAR(sg::sgs_domain(1).zc.zmean[sg::sgs_domain(1).zc.at(4, 4)], 5 + plane(15, 15), 1e-4);
  EXPECT_EQ(sg::sgs_domain(1).zc.p[0][sg::sgs_domain(1).zc.at(4, 4)], real(0));  // the flat curve kept
}

// Entries that a list or a cache holds outside the padded grid are passed over; the others
// are stored as usual.
TEST_F(SgsSampling, EntriesOutsideThePaddedGridAreSkipped) {
  sample(raster(0));
  const int middle = middle_cell(list_);
  ASSERT_GT(middle, 3);
  const std::pair<int, int> outside[] = {{-50, 2}, {2, 500}, {100000, -100000}};
  for (std::size_t k = 0; k < 3; ++k) list_[k] = gc::XfPoint{outside[k].first, outside[k].second, sg::kCell, real(1)};
  update();
  EXPECT_NEAR(g().zc(4, 4), -plane(10.5, 10.5), 1e-4);
}

// Each element is tested at its reference point: a region round the u-face mid-point (20, 15)
// of user cell (2, 2) updates that face and neither cell beside it. Points and lines select
// nothing and raise no CHECK 2331.
TEST_F(SgsSampling, ClipRegionsSelectElementsByTheirReferencePoints) {
  sample(raster(0));
  EXPECT_EQ(update(false, clip_layer("Region 1\n 5\n18 12\n22 12\n22 18\n18 18\n18 12\n")), 1);
  EXPECT_NEAR(g().zu(4, 4), -plane(20, 10.5), 1e-4);
  EXPECT_EQ(g().zc(4, 4), real(-5));
  EXPECT_EQ(g().zc(4, 5), real(-5));
  EXPECT_EQ(g().zu(4, 3), real(-5));
  EXPECT_NE(out().find("Identified 1 SGS Zpts within clip region..."), std::string::npos);
  sample(raster(0));
  EXPECT_EQ(update(false, clip_layer("Point 15 15\nLine 1 1 29 29\n")), 0);
  EXPECT_EQ(g().zc(4, 4), real(-5));
  EXPECT_EQ(out().find("CHECK 2331"), std::string::npos);
}

// A trapezoidal channel (base 4 m, sides 1:2, 1.5 m deep) along x through the middle row
// of 20 m cells, its centre line at y = 27, on a 1 m raster whose nodes hold every kink;
// Method B at the raster's spacing with the hydraulic radius. The u-face of user cell
// (2, 2), at x = 40, crosses the channel: its 21 samples, in order from y = 20 to 40, are
// the section itself, and its record holds the library's curves of exactly those samples
// over the cell size. The cell's 21 x 21 samples have a mean depth of 1 m below the
// floodplain (5 of each 21 on the base, 2 at 0.5 m, 2 at 1 m, 12 at 1.5 m): it stores
// 0.5 m when full.
class SgsChannelRecords : public SgsSampling {
 protected:
  void SetUp() override {
    SgsSampling::SetUp();
    commands::control_settings().extras.sgs_approach = sg::kMethodB;
    commands::control_settings().extras.sgs_radius_approach = 1;
    gc::domain_2d().set_grid(0, 0, 0, 20, 3, 3);
  }
  static double ground(double y) { return 10.0 + std::clamp((std::fabs(y - 27.0) - 2.0) / 2.0, 0.0, 1.5); }
  std::string channel_raster() {
    const std::string name = path("channel.asc");
    std::ofstream f(name);
    f << "ncols 80\nnrows 80\nxllcorner -10.5\nyllcorner -10.5\ncellsize 1\nNODATA_value -9999\n";
    for (int r = 0; r < 80; ++r) {
      const double y = 69 - r;
      for (int c = 0; c < 80; ++c) f << ground(y) << (c + 1 < 80 ? " " : "\n");
    }
    return name;
  }
};

TEST_F(SgsChannelRecords, FaceAndCellCurvesAreThoseOfTheHandSection) {
  const std::vector<gc::XfPoint> l = sample(channel_raster());
  ASSERT_EQ(sg::sgs_state().sample_count_face, 21);
  const sg::SgsTemporary& t = sg::sgs_state().tmp;
  const auto entry = [&](int kind) {
    for (std::size_t k = 0; k < l.size(); ++k)
      if (l[k].kind == kind && l[k].n == 2 && l[k].m == 2) return k;
    ADD_FAILURE() << "no entry of kind " << kind;
    return std::size_t{0};
  };
  std::vector<real> section;
  for (int k = 0; k <= 20; ++k) section.push_back(static_cast<real>(ground(20.0 + k)));
  const std::int32_t flag = 1, count = 21;
  const double width = 20.0;
  double fit[7] = {}, zmin = 0, err = 0;
  velixSGSCalcParamsFace(&flag, &count, section.data(), &width, &zmin, &fit[0], &fit[1], &fit[2], &fit[3],
                         &fit[4], &fit[5], &fit[6], &err);
  ASSERT_GT(fit[2], 0.0);
  const std::size_t u = entry(sg::kUFace);
  EXPECT_NEAR(l[u].value, 10.0, 1e-6);
  // The samples come through the raster's interpolation, a rounding error off the nodes: the
  // wet-length fit, four coefficients along a shallow valley, may settle a little elsewhere,
  // so the two records are compared as the curves the solver reads.
  const auto curves = [](const auto& q, double d) {
    const double a = std::exp(static_cast<double>(q[1]) + static_cast<double>(q[2]) * std::log(d) / 5);
    const double w =
        static_cast<double>(q[3]) +
        static_cast<double>(q[4]) * std::tanh(static_cast<double>(q[5]) *
                                              (d / static_cast<double>(q[0]) - static_cast<double>(q[6])));
    return std::pair{a, w};
  };
  const std::array<real, 7> stored = {t.p[0][u], t.p[1][u], t.p[2][u], t.p[3][u],
                                      t.p[4][u], t.p[5][u], t.p[6][u]};
  EXPECT_NEAR(stored[0], fit[0], 1e-6);
  for (double d = 0.1; d < 1.55; d += 0.1) {
    const auto [a, w] = curves(stored, d);
    const auto [a_hand, w_hand] = curves(fit, d);
    EXPECT_NEAR(a, a_hand, (sizeof(real) == 4 ? 1e-4 : 1e-6) * a_hand) << d;
    EXPECT_NEAR(w, w_hand, sizeof(real) == 4 ? 1e-3 : 3e-4) << d;
  }
  const std::size_t c = entry(sg::kCell);
  EXPECT_NEAR(l[c].value, 10.0, 1e-6);
  EXPECT_NEAR(t.p[0][c], 0.5, 1e-6);
  EXPECT_NEAR(t.zmean[c], 11.0, 1e-5);
  sg::sgs_free_temp_arrays();
}

// ---- the cache block -------------------------------------------------------------------

class SgsCache : public SgsSampling {
 protected:
  std::string write_block(int n) {
    const std::string name = path("block.xf");
    std::FILE* f = std::fopen(name.c_str(), "wb");
    sg::sgs_write_xf(0, f, 1, n);
    std::fclose(f);
    return name;
  }
};

TEST_F(SgsCache, BlockHoldsHeadersAndFifteenGroupsAndReadsBack) {
  sample(raster(0));
  const int n = count_;
  const std::vector<real> centres(sg::sgs_state().tmp.zcentre.begin(), sg::sgs_state().tmp.zcentre.begin() + n);
  const std::string name = write_block(n);
  const std::size_t r = sizeof(real);
  EXPECT_EQ(std::filesystem::file_size(name), 40 + 10 * r + static_cast<std::size_t>(n) * (14 * r + 4));
  sg::sgs_free_temp_arrays();
  std::FILE* f = std::fopen(name.c_str(), "rb");
  EXPECT_TRUE(sg::sgs_read_xf(0, f, 1, n, ""));
  std::fclose(f);
  ASSERT_EQ(sg::sgs_state().tmp.zcentre.size(), static_cast<std::size_t>(n));
  EXPECT_EQ(sg::sgs_state().tmp.zcentre, centres);
}

TEST_F(SgsCache, OtherSettingsRefuseTheBlockAndACutOneEndsTheRun) {
  sample(raster(0));
  const int n = count_;
  const std::string name = write_block(n);
  gc::kgc_layer_state().sgs_partial_null_frac_2 = 0.7;
  std::FILE* f = std::fopen(name.c_str(), "rb");
  EXPECT_FALSE(sg::sgs_read_xf(0, f, 1, n, ""));
  std::fclose(f);
  EXPECT_NE(out().find("SGS Partial Grid Update Null Fraction 2 does not match."), std::string::npos);
  EXPECT_EQ(out().find("Null Fraction 1 does not match"), std::string::npos);
  EXPECT_NE(out().find("WARNING 3522 - SGS sampling method and/or distance are different from XF file. Trying to "
                       "read the original file..."),
            std::string::npos);
  gc::kgc_layer_state().sgs_partial_null_frac_2 = 0.6;
  // Cut inside D9, the means.
  const std::size_t r = sizeof(real);
  std::filesystem::resize_file(name, 40 + 10 * r + 8 * static_cast<std::size_t>(n) * r + 5);
  const std::string text = fatal_console_text(out_, [&] {
    std::FILE* g = std::fopen(name.c_str(), "rb");
    sg::sgs_read_xf(0, g, 1, n, "");
  });
  EXPECT_NE(text.find("ERROR 3523 - End of file encountered reading xf file [sgs_read_xf]."), std::string::npos);
}

// A Method C block whose record count or lattice neither the file nor the grid can hold is
// refused (and the source read again) before anything is allocated for it.
TEST_F(SgsCache, MethodCBlockThatDoesNotFitIsRefused) {
  commands::control_settings().extras.sgs_approach = sg::kMethodC;
  commands::control_settings().extras.sgs_sample_frequency[0] = 5;
  sg::SgsState& st = sg::sgs_state();
  st.tmp_rec = {{1, 1, 0, real(3)}, {2, 1, 0, real(4)}};
  st.tmp_count = 2;
  st.c_points1 = st.c_points2 = 9;
  const std::string name = write_block(0);
  const auto read = [&] {
    std::FILE* f = std::fopen(name.c_str(), "rb");
    const bool ok = sg::sgs_read_xf(0, f, 1, 0, "");
    std::fclose(f);
    return ok;
  };
  EXPECT_TRUE(read());
  EXPECT_EQ(st.tmp_rec.size(), 2u);
  EXPECT_EQ(st.tmp_rec[1].value, real(4));
  // A count of 2^40 records in a file of two.
  {
    std::fstream f(name, std::ios::in | std::ios::out | std::ios::binary);
    f.seekp(static_cast<std::streamoff>(40 + 10 * sizeof(real)));
    const std::int64_t huge = std::int64_t{1} << 40;
    f.write(reinterpret_cast<const char*>(&huge), sizeof huge);
  }
  st.tmp_rec.clear();
  EXPECT_FALSE(read());
  EXPECT_TRUE(st.tmp_rec.empty());
  EXPECT_NE(out().find("WARNING 3522"), std::string::npos);
}

// ---- elements lowered by SX Z flags ------------------------------------------------------

// A u-face and a cell with a shape of their own, lowered by 1 m to 4: Method A flattens them
// there (a face keeps p7, which a flat face never reads), Method B moves their statistics
// down and keeps their shape; a corner (code 1) is never touched.
TEST_F(SgsSampling, SxZFlagsFlattenOrMoveTheLoweredElement) {
  for (const int approach : {sg::kMethodA, sg::kMethodB}) {
    sg::sgs_init_domain_arrays(1, real(5));
    commands::control_settings().extras.sgs_sx_z_flag_approach = approach;
    sg::SgsDomainRecords& d = sg::sgs_domain(1);
    for (sg::SgsRecord* r : {&d.zc, &d.zu, &d.zh}) {
      const std::size_t a = r->at(4, 4);
      for (int k = 0; k < r->parameter_count(); ++k) r->p[static_cast<std::size_t>(k)][a] = real(k + 1);
      r->zmean[a] = real(6);
      r->lowpos(4, 4, 1) = real(0.25);
      if (!r->zmax.empty()) r->zmax[a] = real(7);
    }
    for (const int code : {1, 2, 3}) sg::sgs_z_by_flag_approach(1, 0, code, 4, 4, real(-4), real(1));
    const bool flat = approach == sg::kMethodA;
    for (const sg::SgsRecord* r : {&d.zc, &d.zu}) {
      const std::size_t a = r->at(4, 4);
      const bool face = r == &d.zu;
      for (int k = 0; k < r->parameter_count(); ++k)
        EXPECT_EQ(r->p[static_cast<std::size_t>(k)][a], flat && (!face || k < 6) ? real(0) : real(k + 1))
            << approach << " " << face << " p" << k + 1;
      EXPECT_NEAR(r->zmean[a], flat ? 4.0 : 5.0, 1e-6) << approach << " " << face;
      EXPECT_NEAR(r->zcentre[a], 4.0, 1e-6) << approach << " " << face;  // 5 before, either way 4
      EXPECT_EQ(r->zlowpos[r->at(4, 4)], flat ? real(0.5) : real(0.25)) << approach << " " << face;
      if (!face) EXPECT_NEAR(r->zmax[a], flat ? 4.0 : 6.0, 1e-6) << approach;
    }
    EXPECT_EQ(d.zh.zmean[d.zh.at(4, 4)], real(6)) << approach;
  }
}

// ---- values at wet-area fractions ------------------------------------------------------

TEST(SgsAreaFraction, CutOffDepthNeverBelowItsLimits) {
  // A flat element: the level at any fraction is its minimum plus 0.0001.
  EXPECT_NEAR(sg::sgs_depth_at_area_fraction(10, 0, 0, 0, 0, 0.00001, 0.5, 0.00002), 0.0001, 1e-12);
  EXPECT_NEAR(sg::sgs_depth_at_area_fraction(10, 0, 0, 0, 0, 0.05, 0.5, 0.02), 0.05, 1e-12);
}

}  // namespace
}  // namespace kivran::testing
