// Stage s2 reserves the cell places of SX boundaries as the boundary reader of stage 3 will
// count them: ten per SX boundary, one under the defaults of releases before 2008-08. A
// record the reader sees with fewer places than it counts stops the run.

#include "setup_s2_test_support.h"
#include "domain_binding/bc_reader_adapter.h"
#include "run_wiring.h"

namespace kivran::testing {
namespace {

struct SxCase {
  const char* defaults;  // the control file's first line
  std::int32_t places;
};

class SxPlaces : public SetupS2Test, public ::testing::WithParamInterface<SxCase> {
 protected:
  void SetUp() override {
    SetupS2Test::SetUp();
    install_run_services_on_console();
    // 6 cells along y (i) by 9 along x (j).
    model_file("model.kgc",
               "Origin == 0 0\nOrientation Angle == 0\nCell Size == 10\nGrid Size (X,Y) == 90, 60\n");
  }
};

// One SX cell at row 2, column 3 of a fixed-field line.
TEST_P(SxPlaces, FollowTheDefaultsLevel) {
  model_file("model.kbc",
             "! model boundaries\n! second line\n! no dimension line\nSX      1   0      2  3   2  3\n");
  size_model(std::string(GetParam().defaults) +
             "Geometry Control File == model.kgc\nBC Control File == model.kbc\n"
             "Start Time == 0\nEnd Time == 1\nTimestep == 5\nMap Output Interval == 300\n");
  const run_state::BcSizeRecord& r = run_state::setup_s2_state().counts.at(0).bc;
  EXPECT_EQ(r.nsx, GetParam().places);
  // The reader is asked for one SX boundary whatever the level.
  const control_passes::FirstPassSettings& fp = control_passes::first_pass_settings();
  EXPECT_EQ(domain_binding::bc_request_from_record(r, domain_binding::sx_slots_per_boundary(fp.defaults_level)).nsx, 1);
}

INSTANTIATE_TEST_SUITE_P(Levels, SxPlaces,
                         ::testing::Values(SxCase{"", 10}, SxCase{"Defaults == PRE 2017\n", 10},
                                           SxCase{"Defaults == PRE 2010-10\n", 10},
                                           SxCase{"Defaults == PRE 2008-08\n", 1}));

}  // namespace
}  // namespace kivran::testing
