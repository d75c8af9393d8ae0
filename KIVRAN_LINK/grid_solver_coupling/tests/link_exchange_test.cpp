// The 1D/2D links at an exchange with the library: SX depths into levels, distribution depths
// and face flows for the cells the library holds only, negative depths counted and warned,
// SX flows with their groups' concentrations (ERROR 4007 with none upstream), HX levels
// floored at the bed, the engine's own SX levels and the 1D-triggered variable-Z values.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "core/terminator.h"
#include "core_services_test.h"
#include "fatal_capture.h"
#include "grid_solver_coupling/solver_exchange.h"
#include "grid_solver_coupling/velix_link_exchange.h"

namespace kivran::testing {
namespace {

namespace gsc = grid_solver_coupling;

// What the stand-in library returned or received.
std::vector<real> g_depths, g_faces, g_concentrations, g_pushed, g_pushed_c;

class LinkExchange : public CoreServicesTest {
 protected:
  void SetUp() override {
    CoreServicesTest::SetUp();
    gsc::solver_exchange() = gsc::SolverExchange{};
    gsc::solver_exchange().pull_sx_depths = [](real* d, real* f, real* c) {
      std::copy(g_depths.begin(), g_depths.end(), d);
      std::copy(g_faces.begin(), g_faces.end(), f);
      std::copy(g_concentrations.begin(), g_concentrations.end(), c);
    };
    gsc::solver_exchange().push_sx_sources = [](real* q, real* c) {
      g_pushed.assign(q, q + 2);
      g_pushed_c.assign(c, c + 2);
    };
    gsc::solver_exchange().push_hx_levels = [](real* z) { g_pushed.assign(z, z + 2); };
    gsc::solver_exchange().push_varz_levels = [](real* z) { g_pushed.assign(z, z + 3); };
    // A grid of 4 by 3 over a bed at 10 m (kept positive down), its cells named (i,j).
    zc_.assign(12, real(-10));
    g_.ni = 4, g_.nj = 3, g_.zc = zc_;
    g_.cell_text = [](int i, int j) { return "(" + std::to_string(i) + "," + std::to_string(j) + ")"; };
    g_.centre_x = [](int i, int) { return 10.0 * i; };
    g_.centre_y = [](int, int j) { return 10.0 * j; };
    // Three records; the library holds records 3 and 1, in that order.
    x_.i = {2, 3, 4}, x_.j = {2, 2, 3};
    x_.list = {3, 1};
    x_.records.assign(3, {});
    x_.level = {7, 7, 7};
  }
  void TearDown() override {
    gsc::solver_exchange() = gsc::velix_library_exchange();
    CoreServicesTest::TearDown();
  }
  std::vector<real> zc_;
  gsc::LinkGrid g_;
  gsc::SxLinks x_;
};

TEST_F(LinkExchange, SxDepthsReachOnlyTheRecordsOfTheLibrarysCells) {
  g_depths = {real(0.5), real(-0.02)};
  // Record 3's faces: west 2e-6 and east 0 flow in along x, south 0 and north -2e-6 along y;
  // record 1's west -2e-6 against an east of 5 gives no x flow.
  g_faces = {real(2e-6), 0, 0, real(-2e-6), real(-2e-6), 5, 0, 0};
  g_concentrations = {0, 0};
  gsc::SxSettings s;
  s.flow_cutoff = real(0.1), s.head_cutoff = real(0.6), s.head_cutoff_on = true, s.face_flows = true;
  s.t = 1.5;
  EXPECT_EQ(gsc::velix_pull_sx_depths(g_, s, x_), 1);
  EXPECT_EQ(x_.level[2], real(10.5));
  EXPECT_EQ(x_.level[0], real(-99999));
  EXPECT_EQ(x_.level[1], real(7));  // not the library's: left as it was
  EXPECT_EQ(x_.distribution[2], real(0.5));
  EXPECT_EQ(x_.distribution[3 + 2], real(0));  // under the head cut-off
  EXPECT_EQ(x_.records[2][2], real(2e-6));
  EXPECT_EQ(x_.records[2][3], real(-2e-6));
  EXPECT_EQ(x_.records[0][2], real(0));
  EXPECT_EQ(x_.records[0][5], real(5));
  const std::string o = out();
  EXPECT_NE(o.find("WARNING 3991 - Negative depth at (2,2).\nTime = 1.5\nDepth = -0.0"), std::string::npos) << o;

  // Messages off: counted all the same; a depth of exactly the wet/dry depth + 0.001 is dry;
  // without the head cut-off every head depth is 1.
  g_depths = {real(0.003), real(-0.02)};
  s.negative_messages = false, s.head_cutoff_on = false;
  const std::size_t before = out().size();
  EXPECT_EQ(gsc::velix_pull_sx_depths(g_, s, x_), 1);
  EXPECT_EQ(out().size(), before);
  EXPECT_EQ(x_.level[2], real(-99999));
  EXPECT_EQ(x_.distribution[3 + 2], real(1));
}

TEST_F(LinkExchange, SxFlowsCarryTheirUpstreamGroupsConcentration) {
  x_.records[2][0] = 2, x_.records[2][1] = 1;  // 3 m3/s into record 3's cell
  x_.records[0][0] = -1;                       // 1 m3/s out of record 1's
  x_.group = {1, 2, 1};
  x_.upstream = {1, -1};
  x_.concentration = {real(0.4), real(0.1)};
  gsc::SxSettings s;
  s.tracer = true;
  gsc::velix_push_sx_sources(g_, s, x_);
  EXPECT_EQ(g_pushed, (std::vector<real>{3, -1}));
  // Group 1: |(3 x 0.4 - 1 x 0.1) / (3 - 1)| = 0.55 into the cell that takes 1D water; the
  // cell that gives keeps its own.
  EXPECT_NEAR(g_pushed_c[0], 0.55, 1e-6);
  EXPECT_EQ(g_pushed_c[1], real(0.1));

  x_.upstream = {-1, -1};
  const std::string text = fatal_console_text(out_, [&] { gsc::velix_push_sx_sources(g_, s, x_); });
  EXPECT_NE(text.find("ERROR 4007 - Unable to deterime AD concentrations for U/S node at SX cell\n"
                      "Search message or log files for WARNING 4015"),
            std::string::npos)
      << text;
}

TEST_F(LinkExchange, HxLevelsLieBetweenTheirNodesAndNotBelowTheBed) {
  gsc::HxLinks h;
  h.i = {2, 3}, h.j = {2, 2};
  h.z1 = {11, 5}, h.z2 = {13, 6}, h.w = {real(0.25), real(0.5)};
  gsc::velix_push_hx_levels(g_, real(0.002), h);
  EXPECT_EQ(g_pushed[0], real(11.5));
  EXPECT_EQ(g_pushed[1], real(0.002) - real(0.0001) + real(10));
}

TEST_F(LinkExchange, EngineLevelsGiveTheSxLevelsOfEveryRecord) {
  std::vector<real> h(12, real(10.0019));  // just under the wet/dry depth
  h[1 + 1 * 4] = real(10.4);               // record 1's cell (2, 2)
  gsc::SxSettings s;
  gsc::levels_for_cell_list(g_, h, s, x_);
  EXPECT_NEAR(x_.level[0], 10.4, 1e-5);
  EXPECT_EQ(x_.level[1], real(-99999));
  EXPECT_EQ(x_.distribution[3 + 1], real(1));
}

TEST_F(LinkExchange, VariableZShapesTakeTheirTriggeringItemsValue) {
  gsc::VarZTriggers v;
  v.kind = {-11, -12, 3}, v.item = {4, 7, 1}, v.value = {0, 0, real(2.5)};
  gsc::velix_push_varz_levels(v, [](int kind, int item) { return static_cast<real>(kind == -11 ? 100 + item : item); });
  EXPECT_EQ(g_pushed, (std::vector<real>{104, 7, real(2.5)}));
}

}  // namespace
}  // namespace kivran::testing
