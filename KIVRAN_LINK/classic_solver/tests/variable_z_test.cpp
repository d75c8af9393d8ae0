// Variable Z shapes in the run: a point on fixed times through its window, hold and return;
// a triggered face that fires, returns and fires again once re-armed, carrying its end
// corners; each trigger kind; the reset of a dry cell's levels; the smooth method; and the
// numbered end of a point the step cannot apply. On a grid of 5 x 8 cells, so that a
// point's i and j cannot be exchanged unseen.

#include <gtest/gtest.h>

#include <array>
#include <string>
#include <vector>

#include "classic_solver/variable_z.h"
#include "core_services_test.h"
#include "fatal_capture.h"
#include "geometry_control/domain_2d.h"
#include "gridded_inputs/cell_geometry.h"

namespace kivran::testing {
namespace {

namespace cs = kivran::classic_solver;
namespace gc = kivran::geometry_control;
namespace gi = kivran::gridded_inputs;

struct Posted {
  std::string line;
  double x, y;
};

class VariableZTest : public CoreServicesTest {
 protected:
  void SetUp() override {
    CoreServicesTest::SetUp();
    gc::domain_2d().set_grid(1000.0, 2000.0, 30.0, 5.0, 5, 8);
    g_ = cs::SolverGrid::of(gc::domain_2d());
    const std::size_t n = g_.cells();
    for (auto* v : {&h1_, &h2_, &dh_, &dc_, &du_, &dv_}) v->assign(n, real(0));
    cdry_.assign(n, 0);
    posted_.clear();
    previous_ = core::set_gis_message_writer([](int, double x, double y) {
      posted_.push_back({core::message_record().msg_line[0], x, y});
      core::clear_message();
    });
  }
  void TearDown() override {
    core::set_gis_message_writer(previous_);
    gc::domains_2d().reset();
    CoreServicesTest::TearDown();
  }

  std::size_t at(int i, int j) const { return g_.at(i, j); }
  cs::VarZFields fields() { return {h1_, h2_, cdry_, dh_, dc_, du_, dv_}; }
  void run(double t, std::vector<cs::VarZPoint>& p, std::vector<std::int32_t>& states) {
    cs::kdsetvarZ(t, fields(), g_, real(0.002), p, states, {nodes_, controls_});
  }

  // A point at (i, j) of the given type on fixed times E..G.
  static cs::VarZPoint timed(int type, int i, int j, double e, double g, double hold, double r, double z0, double dz,
                             int method = 1, int rearm = 0) {
    cs::VarZPoint p;
    p.type = type;
    p.a = {i, 0, 0, 0, rearm};
    p.b = {j, 0, 0};
    p.c = {e, g, hold, r, 0, 0, 0, 0};
    p.e = {z0, dz};
    p.interpolation = method;
    return p;
  }

  cs::SolverGrid g_;
  std::vector<real> h1_, h2_, dh_, dc_, du_, dv_;
  std::vector<cs::Flag> cdry_;
  std::vector<real> nodes_;
  std::vector<std::int32_t> controls_;
  static inline std::vector<Posted> posted_;
  core::GisMessageWriter previous_ = nullptr;
};

// Window 1..3 h, hold 1 h, return over 2 h, lowering a cell centre from 10 by 2: no
// interpolation at E or G exactly, the message when the change starts, the return to the
// base, and no change after it.
TEST_F(VariableZTest, FixedTimesRunHoldAndReturnToTheBase) {
  std::vector<cs::VarZPoint> p{timed(cs::kVarZCell, 4, 9, 1.0, 3.0, 1.0, 2.0, 10.0, -2.0)};
  std::vector<std::int32_t> st{cs::kVarZArmed};
  const struct {
    double t, z;
    std::size_t messages;
  } steps[] = {{0.5, 10, 0}, {1.0, 10, 0}, {2.0, 9, 1}, {3.0, 8, 1}, {3.5, 8, 1},
               {4.0, 8, 1},  {5.0, 9, 1},  {6.0, 10, 1}, {9.0, 10, 1}};
  for (const auto& s : steps) {
    run(s.t, p, st);
    EXPECT_NEAR(-dc_[at(4, 9)], real(s.z), real(1e-5)) << "t = " << s.t;
    EXPECT_EQ(posted_.size(), s.messages) << "t = " << s.t;
  }
  ASSERT_FALSE(posted_.empty());
  EXPECT_EQ(posted_[0].line, "CHECK 2650 - Variable Z Shape at ZC triggered at [2;7].  Time = 2.");
  EXPECT_DOUBLE_EQ(posted_[0].x, gi::cell_centre_x(4, 9));
  EXPECT_DOUBLE_EQ(posted_[0].y, gi::cell_centre_y(4, 9));
  EXPECT_EQ(st[0], cs::kVarZRunning);
  // Only the point's own cell moved.
  for (std::size_t c = 0; c < g_.cells(); ++c)
    if (c != at(4, 9)) {
      ASSERT_EQ(dc_[c], real(0)) << c;
    }
}

// With R = -1 the point stays at its final elevation; a point on fixed times with the
// re-arm flag has no trigger to wait for and stays at its base after the return, rather
// than jumping back to the changed elevation.
TEST_F(VariableZTest, NoReturnStaysAndAFixedTimeRepeatStaysAtTheBase) {
  std::vector<cs::VarZPoint> p{timed(cs::kVarZCorner, 6, 3, 0.0, 1.0, 0.0, -1.0, 2.0, 1.0),
                               timed(cs::kVarZVFace, 3, 10, 0.0, 1.0, 0.5, 1.0, 2.0, 1.0, 1, 1)};
  std::vector<std::int32_t> st{cs::kVarZArmed, cs::kVarZArmed};
  for (double t : {0.5, 1.0, 1.5, 2.0, 2.5, 3.0, 3.5, 4.0, 10.0}) run(t, p, st);
  EXPECT_NEAR(-dh_[at(6, 3)], real(3), real(1e-6));
  EXPECT_NEAR(-dv_[at(3, 10)], real(2), real(1e-6));
  EXPECT_EQ(posted_.size(), 2u);
  EXPECT_EQ(posted_[0].line, "CHECK 2650 - Variable Z Shape at ZH triggered at [4;1].  Time = 0.5");
  EXPECT_DOUBLE_EQ(posted_[0].x, gi::cell_corner_x(6, 3));
  EXPECT_EQ(posted_[1].line, "CHECK 2650 - Variable Z Shape at ZV triggered at [1;8].  Time = 0.5");
  EXPECT_DOUBLE_EQ(posted_[1].y, gi::vface_y(3, 10));
}

// A thin face raised by 1 over 1 h once the level at trigger cell (6, 2) exceeds 1.5,
// held 0.5 h, returned over 1 h and armed again: a level equal to the threshold does not
// fire, the bed does not move on the firing call, the end corners follow the face (lifted
// while it rises, lowered while it falls, and left where the return took them), and after
// the re-arm the point fires again.
TEST_F(VariableZTest, ATriggeredFaceReturnsAndIsArmedAgain) {
  cs::VarZPoint v = timed(cs::kVarZUFaceEnds, 4, 9, 1.5, 1.0, 0.5, 1.0, 5.0, 1.0, 1, 1);
  v.a[1] = 6;  // trigger cell (6, 2)
  v.b[1] = 2;
  std::vector<cs::VarZPoint> p{v};
  std::vector<std::int32_t> st{cs::kVarZArmed};
  du_[at(4, 9)] = real(-5);
  dh_[at(3, 9)] = real(-4.8);
  dh_[at(4, 9)] = real(-6);
  const struct {
    double t, level, face, corner_a, corner_b;
    std::size_t messages;
  } steps[] = {
      {0.1, 1.5, 5.0, 4.8, 6.0, 0},  // at the threshold: armed
      {0.2, 1.6, 5.0, 4.8, 6.0, 1},  // fires; the bed waits for the next call
      {0.7, 1.0, 5.5, 5.5, 6.0, 1},  // half way; the lower corner is lifted, the higher kept
      {1.2, 1.0, 6.0, 6.0, 6.0, 1},  // end of the change, held
      {1.7, 1.0, 6.0, 6.0, 6.0, 1},  // the return starts
      {2.2, 1.0, 5.5, 5.5, 5.5, 1},  // falling: both corners lowered to the face
      {2.7, 1.6, 5.0, 5.5, 5.5, 1},  // the face back at its base and armed again; no test
      {2.8, 1.6, 5.0, 5.5, 5.5, 2},  // fires again
      {3.3, 1.6, 5.5, 5.5, 5.5, 2},
  };
  for (const auto& s : steps) {
    h1_[at(6, 2)] = real(s.level);
    run(s.t, p, st);
    EXPECT_NEAR(-du_[at(4, 9)], real(s.face), real(1e-5)) << "t = " << s.t;
    EXPECT_NEAR(-dh_[at(3, 9)], real(s.corner_a), real(1e-5)) << "t = " << s.t;
    EXPECT_NEAR(-dh_[at(4, 9)], real(s.corner_b), real(1e-5)) << "t = " << s.t;
    EXPECT_EQ(posted_.size(), s.messages) << "t = " << s.t;
  }
  ASSERT_EQ(posted_.size(), 2u);
  EXPECT_EQ(posted_[0].line, "CHECK 2650 - Variable Z Shape at ZU triggered at [2;7].  Time = 0.2");
  EXPECT_EQ(posted_[1].line, "CHECK 2650 - Variable Z Shape at ZU triggered at [2;7].  Time = 2.8");
  EXPECT_DOUBLE_EQ(posted_[0].x, gi::uface_x(4, 9));
  EXPECT_DOUBLE_EQ(posted_[0].y, gi::uface_y(4, 9));
  // The first threshold, duration and return are back in place for the next firing.
  EXPECT_DOUBLE_EQ(p[0].c[0], 2.8);
  EXPECT_DOUBLE_EQ(p[0].c[1], 3.8);
  EXPECT_DOUBLE_EQ(p[0].c[3], 1.0);
}

// Each trigger kind on one call: whether the point fires (its state moves on and its
// message is written). Depth and difference triggers fire only on faces with end corners.
TEST_F(VariableZTest, TriggerKinds) {
  struct Case {
    const char* name;
    int type, kind, j1, i2, j2;
    double threshold;
    bool fires;
  };
  const Case cases[] = {
      {"depth over a U face", cs::kVarZUFaceEnds, -1, 0, 0, 0, 0.25, true},  // max(2, 2.5) - 2 = 0.5
      {"depth equal to it", cs::kVarZUFaceEnds, -1, 0, 0, 0, 0.5, false},
      {"depth over a V face", cs::kVarZVFaceEnds, -1, 0, 0, 0, 0.5, true},  // max(2, 3) - 2.25 = 0.75
      {"difference across a U face", cs::kVarZUFaceEnds, -2, 0, 0, 0, 0.25, true},  // |2 - 2.5|
      {"difference across a V face", cs::kVarZVFaceEnds, -2, 0, 0, 0, 1.0, false},   // |2 - 3|
      {"depth on a plain U face", cs::kVarZUFace, -1, 0, 0, 0, 0.0, false},
      {"difference at a cell", cs::kVarZCell, -2, 0, 0, 0, 0.0, false},
      {"1D node level", cs::kVarZCell, -11, 2, 0, 0, 3.25, true},
      {"1D node level at it", cs::kVarZCell, -11, 2, 0, 0, 3.5, false},
      {"operating control in state 2", cs::kVarZCorner, -12, 3, 0, 0, 0.0, true},
      {"operating control in state 1", cs::kVarZCorner, -12, 1, 0, 0, 0.0, false},
      {"level at a cell", cs::kVarZCell, 7, 11, 0, 0, 1.75, true},
      {"difference between two cells", cs::kVarZCell, 7, 11, 3, 4, 0.25, true},
      {"difference between two cells at it", cs::kVarZCell, 7, 11, 3, 4, 0.5, false},
  };
  nodes_ = {real(9), real(3.5)};
  controls_ = {1, 0, 2};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    posted_.clear();
    std::fill(h1_.begin(), h1_.end(), real(0));
    h1_[at(4, 9)] = real(2.0);
    h1_[at(4, 10)] = real(2.5);
    h1_[at(5, 9)] = real(3.0);
    h1_[at(7, 11)] = real(2.0);
    h1_[at(3, 4)] = real(1.5);
    du_[at(4, 9)] = real(-2.0);
    dv_[at(4, 9)] = real(-2.25);
    cs::VarZPoint v = timed(c.type, 4, 9, c.threshold, 1.0, 0.0, -1.0, 1.0, 1.0);
    v.a[1] = c.kind;
    v.b[1] = c.j1;
    v.a[2] = c.i2;
    v.b[2] = c.j2;
    std::vector<cs::VarZPoint> p{v};
    std::vector<std::int32_t> st{cs::kVarZArmed};
    run(0.25, p, st);
    EXPECT_EQ(st[0] == cs::kVarZRunning, c.fires);
    EXPECT_EQ(posted_.size(), c.fires ? 1u : 0u);
    EXPECT_EQ(p[0].a[1] == 0, c.fires);
    if (c.fires) {
      EXPECT_DOUBLE_EQ(p[0].c[1], 1.25);  // the duration runs from the firing time
    }
  }
}

// A dry cell under a ZC point gets both levels just under the wet/dry depth above its new
// bed; a wet one keeps them. The smooth method moves slowly at the ends and half way at
// the middle.
TEST_F(VariableZTest, DryCellLevelsAndTheSmoothMethod) {
  std::vector<cs::VarZPoint> p{timed(cs::kVarZCell, 5, 3, 0.0, 4.0, 0.0, -1.0, 1.0, 2.0, 2),
                               timed(cs::kVarZCell, 2 + 2, 4, 0.0, 4.0, 0.0, -1.0, 1.0, 2.0, 2)};
  std::vector<std::int32_t> st{cs::kVarZArmed, cs::kVarZArmed};
  cdry_[at(5, 3)] = -1;
  h1_[at(4, 4)] = h2_[at(4, 4)] = real(7);
  run(1.0, p, st);
  const real z1 = real(1) + real(2) * real(0.15625);  // x = 1/4: x^2 (3 - 2x)
  EXPECT_NEAR(-dc_[at(5, 3)], z1, real(1e-5));
  EXPECT_NEAR(h1_[at(5, 3)], real(0.002 - 0.0001) + z1, real(1e-5));
  EXPECT_NEAR(h2_[at(5, 3)], h1_[at(5, 3)], real(1e-6));
  EXPECT_EQ(h1_[at(4, 4)], real(7));
  EXPECT_EQ(h2_[at(4, 4)], real(7));
  run(2.0, p, st);
  EXPECT_NEAR(-dc_[at(5, 3)], real(2), real(1e-5));
  run(3.0, p, st);
  EXPECT_NEAR(-dc_[at(4, 4)], real(1) + real(2) * real(0.84375), real(1e-5));
}

// No points: nothing is read. A method other than 1 or 2, and a point off the grid, end
// the run.
TEST_F(VariableZTest, PointsTheStepCannotApplyEndTheRun) {
  std::vector<cs::VarZPoint> none;
  std::vector<std::int32_t> no_states;
  cs::kdsetvarZ(1.0, {}, g_, real(0.002), none, no_states, {});
  std::vector<cs::VarZPoint> p{timed(cs::kVarZCell, 4, 9, 0.0, 2.0, 0.0, -1.0, 1.0, 1.0, 3)};
  std::vector<std::int32_t> st{cs::kVarZArmed};
  std::string text = fatal_console_text(out_, [&] { run(1.0, p, st); });
  EXPECT_NE(text.find("Should not be here kdsetvarZ [interp_method]"), std::string::npos) << text;
  p = {timed(cs::kVarZUFaceEnds, 4, 13, 0.0, 2.0, 0.0, -1.0, 1.0, 1.0)};
  text = fatal_console_text(out_, [&] { run(1.0, p, st); });
  EXPECT_NE(text.find("Should not be here kdsetvarZ [location]"), std::string::npos) << text;
  p = {timed(cs::kVarZCell, 4, 9, 0.5, 2.0, 0.0, -1.0, 1.0, 1.0)};
  p[0].a[1] = cs::kVarZTriggerNode;
  p[0].b[1] = -99999;  // a node the 1D set-up never resolved
  text = fatal_console_text(out_, [&] { run(1.0, p, st); });
  EXPECT_NE(text.find("Should not be here kdsetvarZ [trigger node]"), std::string::npos) << text;
}

}  // namespace
}  // namespace kivran::testing
