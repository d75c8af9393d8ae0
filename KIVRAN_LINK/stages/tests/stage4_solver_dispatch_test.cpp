// SOLVER_S4B hands each step of the external solvers' loop to the coupling of the solver the
// control file selected, with the main program's arguments unchanged; a classic model that
// reaches it ends the run, and a coupling this build lacks is a numbered message.

#include <gtest/gtest.h>

#include <cstdint>
#include <string>

#include "commands/control_settings.h"
#include "core/tests/line_reader_fixture.h"
#include "fatal_capture.h"
#include "stages/time_loop.h"

namespace kivran::testing {
namespace {

// What a coupling's start-of-step stage received.
struct Received {
  int calls = 0;
  const char* stage = "";
  real* t = nullptr;
  void *x1 = nullptr, *x2 = nullptr, *x3 = nullptr;
  std::int32_t *n1 = nullptr, *n2 = nullptr;
  real* a = nullptr;
  std::int32_t* ia = nullptr;
  logical4 *l = nullptr, *stop = nullptr, *done = nullptr;
  double* d = nullptr;
  char* c = nullptr;
  std::size_t c_len = 0;
};
Received& received() {
  static Received r;
  return r;
}

template <const char* kName>
void stage(real* t, void* x1, std::int32_t* n1, void* x3, void* x2, std::int32_t* n2, real* a, std::int32_t* ia,
           logical4* l, double* d, char* c, logical4* stop, logical4* done, std::size_t c_len) {
  Received& r = received();
  ++r.calls;
  r = {r.calls, kName, t, x1, x2, x3, n1, n2, a, ia, l, stop, done, d, c, c_len};
}
constexpr char kVelix[] = "VELIX_S4B";
constexpr char kOrtis[] = "ORTIS_S4B";

class SolverDispatch : public core::testing::EngineStateTest {
 protected:
  void SetUp() override {
    EngineStateTest::SetUp();
    received() = Received{};
    stages::TimeLoopServices& s = stages::time_loop_services();
    s.velix_s4b = &stage<kVelix>;
    s.ortis_s4b = &stage<kOrtis>;
  }
  // One call with every argument a distinct object of the caller's.
  void call() {
    w_.a = &a_;
    w_.ia = &ia_;
    w_.l = &l_;
    w_.d = &d_;
    w_.c = c_;
    stages::solver_s4b(&t_, &x1_, &n1_, &x3_, &x2_, &n2_, w_, &stop_, &done_);
  }
  real t_ = real(1.5), a_ = 0;
  int x1_ = 0, x2_ = 0, x3_ = 0;
  std::int32_t n1_ = 1, n2_ = 1, ia_ = 0;
  logical4 l_ = 0, stop_ = kFalse4, done_ = kTrue4;
  double d_ = 0;
  char c_[4] = {};
  run_state::WorkspaceRefs w_;
};

struct DispatchCase {
  std::int32_t solver;
  const char* stage;
};
class SolverDispatchTo : public SolverDispatch, public ::testing::WithParamInterface<DispatchCase> {};

TEST_P(SolverDispatchTo, TheSelectedCouplingGetsTheCallsArguments) {
  commands::control_settings().solver_select = GetParam().solver;
  call();
  const Received& r = received();
  ASSERT_EQ(r.calls, 1);
  EXPECT_STREQ(r.stage, GetParam().stage);
  EXPECT_EQ(r.t, &t_);
  EXPECT_EQ(r.x1, &x1_);
  EXPECT_EQ(r.x2, &x2_);
  EXPECT_EQ(r.x3, &x3_);
  EXPECT_EQ(r.n1, &n1_);
  EXPECT_EQ(r.n2, &n2_);
  EXPECT_EQ(r.a, &a_);
  EXPECT_EQ(r.ia, &ia_);
  EXPECT_EQ(r.l, &l_);
  EXPECT_EQ(r.d, &d_);
  EXPECT_EQ(r.c, c_);
  EXPECT_EQ(r.stop, &stop_);
  EXPECT_EQ(r.done, &done_);
  EXPECT_EQ(r.c_len, 4u);
}

INSTANTIATE_TEST_SUITE_P(Table, SolverDispatchTo,
                         ::testing::Values(DispatchCase{2, kVelix}, DispatchCase{3, kOrtis}));

TEST_F(SolverDispatch, AClassicModelThatReachesItEndsTheRun) {
  commands::control_settings().solver_select = 1;
  const std::string text = fatal_console_text(out_, [&] { call(); });
  EXPECT_NE(text.find("\nShould not be here solver_s4b incorrectly"), std::string::npos) << text;
  EXPECT_EQ(received().calls, 0);
}

TEST_F(SolverDispatch, ACouplingThisBuildLacksIsANumberedMessage) {
  commands::control_settings().solver_select = 3;
  stages::time_loop_services().ortis_s4b = nullptr;
  const std::string text = fatal_console_text(out_, [&] { call(); });
  EXPECT_NE(text.find("ERROR 0090 - The quadtree solver's step is not available in this build."), std::string::npos)
      << text;
}

}  // namespace
}  // namespace kivran::testing
