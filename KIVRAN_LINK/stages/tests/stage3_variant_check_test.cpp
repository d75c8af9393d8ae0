// The 1D set-up of stage 3 refuses, before the run starts, the channels the chosen channel
// pass has no rule for: a pipe-failure channel under CULVERT FLOW == METHOD F ends the set-up
// with its message and the input-error stop; under another culvert method it passes.

#include <gtest/gtest.h>

#include "../../network_reader/tests/network_reader_test.h"
#include "network_reader/jolda_options.h"
#include "stages/setup_s3.h"
#include "run_wiring.h"

namespace kivran::testing {
namespace {

class Stage3VariantCheck : public NetworkReaderTest {
 protected:
  void SetUp() override {
    NetworkReaderTest::SetUp();
    nr::jolda_options().reset();
    install_run_services_on_console();
    nr::Network1d& net = nr::network_1d();
    net.allocate(2, 1, 2);
    net.channel_count = 1;
    net.channel(1).id = "PF_1";
    net.channel(1).kind = 30;
  }
  void TearDown() override {
    nr::jolda_options().reset();
    NetworkReaderTest::TearDown();
  }
};

TEST_F(Stage3VariantCheck, PipeFailureChannelRefusedOnlyUnderMethodF) {
  run_state::Workspace5 w;
  nr::jolda_options().culvert_f = false;
  stages::s3_services().setup_1d_network(w);
  EXPECT_FALSE(nr::network_1d().setup_error);

  nr::jolda_options().culvert_f = true;
  const std::string text = fatal_console_text(out_, [&] { stages::s3_services().setup_1d_network(w); });
  EXPECT_NE(text.find("ERROR 1147"), std::string::npos) << text;
  EXPECT_NE(text.find("PF_1"), std::string::npos) << text;
  EXPECT_NE(text.find("ERRORS found in 1D input data."), std::string::npos) << text;
}

}  // namespace
}  // namespace kivran::testing
