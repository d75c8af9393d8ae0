// The 1D check files hand the network to the completion stage, which may clear the 1D/2D
// linkage; without that stage the run ends with its numbered message.

#include "network_reader/check_files_1d.h"
#include "network_reader_test.h"

namespace kivran::testing {
namespace {

class CheckFiles1d : public NetworkReaderTest {
 protected:
  void TearDown() override {
    nr::check_file_services().reset();
    NetworkReaderTest::TearDown();
  }
};

TEST_F(CheckFiles1d, HandOverToTheCompletionStage) {
  static int seen_log = 0;
  nr::check_file_services().write_1d_check_csv = [](int log_unit, bool& linkage) {
    seen_log = log_unit;
    linkage = false;
  };
  bool linkage = true;
  nr::write_1d_check_files(7, linkage);
  EXPECT_EQ(seen_log, 7);
  EXPECT_FALSE(linkage);

  nr::check_file_services().reset();
  const std::string o = ends([&] { nr::write_1d_check_files(7, linkage); });
  EXPECT_NE(o.find("ERROR 0090 - The 1D set-up completion stage is not available in this build."), std::string::npos)
      << o;
}

}  // namespace
}  // namespace kivran::testing
