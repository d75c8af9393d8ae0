// The per-element arrays of the quadtree features: each sized from the mesh counts after a
// report of the memory it takes, and nothing done for a feature the model does not use.

#include <gtest/gtest.h>

#include <string>

#include "../../gis/tests/gis_test_support.h"
#include "cell_selection/fixed_format.h"
#include "cell_selection/qt_mesh.h"
#include "quadtree_setup/qt_mesh_data.h"

namespace kivran::testing {
namespace {

using cell_selection::qt_model;
namespace qs = quadtree_setup;

// The model and the element data are process-wide singletons, so they are cleared on both sides of
// each test: after the base fixture is up, and before it goes down. Otherwise flags and array
// sizes set by one test would carry into the next.
class QtAllocate : public GisTest {
 protected:
  void SetUp() override {
    GisTest::SetUp();
    reset();
  }
  void TearDown() override {
    reset();
    GisTest::TearDown();
  }
  static void reset() {
    qt_model().reset();
    qs::qt_mesh_data().reset();
  }
  // Default elements in the order cells, u-faces, v-faces, corners. No mesh is built, so these
  // tests can rely on the element counts only, not on levels, maps or geometry.
  static void counts(std::size_t nc, std::size_t nu, std::size_t nv, std::size_t nh) {
    qt_model().cells.resize(nc);
    qt_model().u_faces.resize(nu);
    qt_model().v_faces.resize(nv);
    qt_model().corners.resize(nh);
  }
  // Returns only the text added to the captured output while `fn` runs, so a call that prints
  // nothing gives "" whatever was printed before it.
  std::string said(const std::function<void()>& fn) {
    const std::size_t before = out_.str().size();
    fn();
    return out_.str().substr(before);
  }
};

// Expected sizes are worked out from the width of `real`, so they hold in single and double
// precision alike.
constexpr long long R = sizeof(real);

TEST_F(QtAllocate, FeaturesInUseReportAndSizeTheirArrays) {
  counts(999, 1000, 1200, 1100);
  auto& o = qt_model().options;
  o.has_cwf = o.has_soil = o.has_lfc = o.has_variable_z = o.want_vector_cutoff = true;
  const auto& d = qs::qt_mesh_data().data;
  // Both face kinds count, 1000 + 1200 reals. A kB is 1000 bytes and the division truncates: with
  // 4-byte reals 8800 bytes are reported as 8kB.
  EXPECT_NE(said([] { qs::allocate_cwf(0); })
                .find("Allocating memory for Quadtree cell width factor data, memory required " +
                      std::to_string(2200 * R / 1000) + "kB."),
            std::string::npos);
  EXPECT_EQ(d.cwf_u.size(), 1000u);
  EXPECT_EQ(d.cwf_v.size(), 1200u);
  // The soil report's screen text has two blanks before "data".
  EXPECT_NE(said([] { qs::allocate_soil(0); })
                .find("Allocating memory for Quadtree soil  data, memory required " +
                      std::to_string(999 * (3 * R + 4) / 1000) + "kB."),
            std::string::npos);
  EXPECT_EQ(d.soil_c.size(), 999u);
  // One byte per cell gives 999 bytes, which truncates to 0kB although the array is sized.
  EXPECT_NE(said([] { qs::allocate_output_data(0); })
                .find("Allocating memory for Quadtree map output vector cutoff, memory required 0kB."),
            std::string::npos);
  EXPECT_EQ(d.vector_cutoff.size(), 999u);
  // The CnM report is made once; the solver's second call does nothing.
  EXPECT_NE(said([] { qs::allocate_cnm(0); }).find("CnM data"), std::string::npos);
  EXPECT_EQ(said([] { qs::allocate_cnm(0); }), "");
  EXPECT_TRUE(d.cnm_allocated);
  // Each side takes nine reals (three arrays of 3) and two 4-byte integers. The whole text is
  // compared, line breaks included.
  EXPECT_EQ(said([] { qs::allocate_lfc(0, 10); }),
            "\nAllocating memory for Quadtree layered flow constriction data, memory required " +
                std::to_string(10 * (9 * R + 8) / 1000) + "kB.\n   Done.\n");
  EXPECT_EQ(d.lfc_level.size(), 30u);
  said([] { qs::allocate_varz(0, 5); });
  // Real values start at -99999, integers at 0; 4 and 3 per point for 5 points.
  EXPECT_EQ(d.varz_z, std::vector<real>(20, real(-99999.0)));
  EXPECT_EQ(d.varz_a, std::vector<std::int32_t>(15, 0));
}

TEST_F(QtAllocate, TheSubGridTablesAndTheirReport) {
  counts(100000, 100000, 100000, 100000);
  qt_model().options.sgs_on = true;
  std::int64_t tally = 5;
  const std::string text = said([&] { qs::allocate_sgs(0, tally, {true, false}); });
  // 34 reals per element of 100000 each.
  EXPECT_NE(text.find("Memory required " + cell_selection::i_field(3400000 * R / 1000000, 10) + " Mb.\n...Done"),
            std::string::npos)
      << text;
  // The tally grows by the number of reals, not bytes, and keeps what it held: 8 + 11 + 11 + 4 =
  // 34 per element.
  EXPECT_EQ(tally, 5 + 3400000);
  const auto& d = qs::qt_mesh_data().data;
  EXPECT_EQ(d.sgs_u.size(), 11u);
  EXPECT_EQ(d.sgs_corner[3].size(), 100000u);
  EXPECT_EQ(d.sgs_breakline.size(), 100000u);
  EXPECT_TRUE(d.sgs_cell_avg_depth.empty());
  EXPECT_EQ(d.sgs_out_corner.front(), real(-99999.0));
}

TEST_F(QtAllocate, FeaturesNotInUseTakeNothing) {
  counts(10, 10, 10, 10);
  std::int64_t tally = 0;
  // Sides and points are passed as 10, so it is the unset flags that stop the sizing. The last
  // three calls still print their closing lines.
  EXPECT_EQ(said([&] {
              qs::allocate_cwf(0);
              qs::allocate_wrf(0);
              qs::allocate_soil(0);
              qs::allocate_output_data(0);
              qs::allocate_sgs(0, tally, {});
              qs::allocate_lfc(0, 10);
              qs::allocate_varz(0, 10);
            }),
            "...Done\n   Done.\n   Done.\n");
  EXPECT_EQ(tally, 0);
  EXPECT_TRUE(qs::qt_mesh_data().data.lfc_level.empty());
  EXPECT_TRUE(qs::qt_mesh_data().data.sgs_cell.empty());
}

}  // namespace
}  // namespace kivran::testing
