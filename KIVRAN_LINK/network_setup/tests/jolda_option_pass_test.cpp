// The option pass over a small 1D/2D model: the .kcf names its 1D control file by AUTO, the
// .jcf reads a file in a sibling folder and holds a scenario block with ELSE IF, and both
// override files add a line; the options read come out in the fields.

#include <vector>

#include "network_reader/jolda_options.h"
#include "network_reader/tests/network_reader_test.h"
#include "network_setup/jolda_option_checks.h"
#include "network_setup/jolda_option_table.h"

namespace kivran::testing {
namespace {

namespace ns = kivran::network_setup;

class OptionPass : public NetworkReaderTest {};

TEST_F(OptionPass, ReadsTheOptionsOfTheWholeTree) {
  const fs::path model = dir_ / "model";
  write(model / "run.kcf",
        "Timestep == 5\n"
        "1D Output Interval (s) == 60\n"
        "JOLDA Control File == AUTO\n"
        "Structure Losses == FIX  ! a 2D line: not a 1D option\n");
  write(model / "run.jcf",
        "Read File == ..\\common\\pits.jcf\n"
        "If Scenario == A\n"
        "  Culvert Flow == Method A\n"
        "Else If Scenario == B\n"
        "  Culvert Flow == method c\n"
        "Else\n"
        "  Culvert Flow == Method D\n"
        "End If\n"
        "Write Check Files == check\\\n");
  write(dir_ / "common" / "pits.jcf", "Pit Search Distance == 20\nOutput Folder == out\n");
  write(model / "_KIVRAN_Override.kcf", "1D Head Rate Limit == 0.3\n");
  nr::one_d_settings().host_name = "HOST";
  write(model / "_KIVRAN_Override_HOST.kcf", "1D Froude Check == 2\n");
  select_scenario(1, "B");
  open_main(model / "run.kcf");
  ns::init_jolda_options({});
  nr::JoldaOptions& o = nr::jolda_options();
  o.run_name = "run";
  std::vector<ns::CheckFileRecord> records(1);
  ns::jolda_option_pass(records, false);

  EXPECT_DOUBLE_EQ(o.output_interval, 60.0 / 3600.0);
  EXPECT_TRUE(o.culvert_c && !o.culvert_d && !o.culvert_a);
  EXPECT_EQ(o.pit_search_distance, 20.0);
  // Names in the 1D control file and in every file it reads resolve against its folder.
  EXPECT_EQ(o.output_base, (model / "out").string() + "/run");
  EXPECT_EQ(o.check_prefix, (model / "check").string() + "/run");
  EXPECT_TRUE(o.head_limit_on);
  EXPECT_EQ(o.head_limit, 0.3);
  EXPECT_EQ(o.froude_check, 2.0);
  EXPECT_TRUE(o.losses_adjust);
  EXPECT_EQ(records[0].mode, ns::kCheckModeIncludedOnly);
}

}  // namespace
}  // namespace kivran::testing
