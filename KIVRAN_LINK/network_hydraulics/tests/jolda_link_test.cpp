// The exported value exchange of an external 1D scheme over the 1D step's arrays: initial
// levels and accumulated volumes read with the 1D time, new values kept only at later times,
// the node's sign ignored, nothing at all without external links, and a bad action or node
// ending the run.

#include <gtest/gtest.h>

#include <cstdint>

#include "../../network_reader/tests/network_reader_test.h"
#include "network_hydraulics/jolda_step.h"
#include "network_outputs/jolda_link.h"
#include "network_outputs/x1d_links.h"

extern "C" void JOLDA_LINK(std::int32_t* action, std::int32_t* node, double* value, double* time, kivran::real* a);

namespace kivran::testing {
namespace {

namespace nh = kivran::network_hydraulics;
namespace no = kivran::network_outputs;

class JoldaLink : public NetworkReaderTest {
 protected:
  real workspace[4]{};
  void SetUp() override {
    NetworkReaderTest::SetUp();
    nh::jolda_state().reset();
    nh::JoldaState& s = nh::jolda_state();
    s.allocate(5, 1, 2);
    s.clock.time_hours = 1.5;
    s.node_x1d_accumulator[4] = {12.5, 0.3};
    nr::network_1d().allocate(5, 1, 2);
    nr::network_1d().node(5).head = 3.25;
    no::x1d_link_state().links_present = true;
  }
  void TearDown() override {
    nh::jolda_state().reset();
    no::x1d_link_state().reset();
    NetworkReaderTest::TearDown();
  }
  void call(std::int32_t action, std::int32_t node, double& value, double& time) {
    JOLDA_LINK(&action, &node, &value, &time, workspace);
  }
};

TEST_F(JoldaLink, ReadsAndStoresThroughTheExport) {
  double value = 0.0, time = 0.0;
  call(1, -5, value, time);
  EXPECT_EQ(value, 3.25);
  EXPECT_EQ(time, 1.5);
  call(2, 5, value, time);
  EXPECT_EQ(value, 12.5);
  call(2, -5, value, time);
  EXPECT_EQ(value, 0.0);  // read and reset
  EXPECT_EQ(nh::jolda_state().node_x1d_accumulator[4][1], 0.3);
  // The first value is always later than the unset -99999; 12 does what 11 does.
  value = 7.0, time = 2.0;
  call(11, 5, value, time);
  value = 8.0, time = 2.5;
  call(12, -5, value, time);
  const std::array<double, 4> after{7.0, 8.0, 2.0, 2.5};
  EXPECT_EQ(nh::jolda_state().node_x1d_values[4], after);
  value = 9.0, time = 2.5;
  call(11, 5, value, time);
  EXPECT_EQ(nh::jolda_state().node_x1d_values[4], after);
  EXPECT_NE(out().find("\nExternal 1D level/flow not at a later time.      2.50000000      2.50000000"),
            std::string::npos)
      << out();
}

TEST_F(JoldaLink, WithoutLinksNothingHappens) {
  no::x1d_link_state().links_present = false;
  double value = 4.0, time = 9.0;
  call(3, 99, value, time);
  call(11, 5, value, time);
  EXPECT_EQ(value, 4.0);
  EXPECT_EQ(nh::jolda_state().node_x1d_values[4][1], -99999.0);
  EXPECT_EQ(out(), "");
}

TEST_F(JoldaLink, ABadActionOrNodeEndsTheRun) {
  std::vector<double> initial(5, 0.0);
  std::vector<std::array<double, 4>> external(5);
  std::vector<std::array<double, 2>> volume(5);
  const no::JoldaLinkArrays arrays{0.0, external, initial, volume};
  struct Case {
    std::int32_t action, node;
    const char* message;
  } cases[] = {{3, 1, "Invalid action [jolda_link_2]."},
               {1, 6, "Invalid node 6, not 1 to 5 [jolda_link_2]."},
               {11, 0, "Invalid node 0, not 1 to 5 [jolda_link_2]."}};
  for (const Case& c : cases) {
    double value = 0.0, time = 0.0;
    const std::string text = ends([&] { no::jolda_link_2(c.action, c.node, value, time, arrays); });
    EXPECT_NE(text.find(c.message), std::string::npos) << text;
  }
}

}  // namespace
}  // namespace kivran::testing
