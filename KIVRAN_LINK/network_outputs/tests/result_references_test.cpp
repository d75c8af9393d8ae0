// The references to the 1D result files in the plot control file: what a run without nodes,
// without CSV series or with reporting locations names.

#include <gtest/gtest.h>

#include "core_services_test.h"
#include "network_outputs/network_description.h"

namespace kivran::testing {
namespace {

namespace no = kivran::network_outputs;

class ResultReferences : public CoreServicesTest {
 protected:
  std::vector<std::string> block(no::ReferenceCall call, std::string& prefix) {
    core::open_unit(call.kpc_unit, "O ", path("m.kpc"), 0);
    call.plot_folder = "/plot/";
    call.run_name = "m01";
    EXPECT_TRUE(no::write_result_references(call, prefix));
    core::close_unit(call.kpc_unit);
    return read_lines(path("m.kpc"));
  }
};

TEST_F(ResultReferences, NoNodesAndNoCsvSeries) {
  no::ReferenceCall call;
  call.channels = 2;
  call.ts_csv = false;
  call.rl_counts = {0, 1, 0};
  std::string prefix;
  const std::vector<std::string> l = block(call, prefix);
  ASSERT_EQ(l.size(), 27u);  // 31 lines less the point and region references, which are absent
  EXPECT_EQ(l[4], "1D Node Info == NONE");
  EXPECT_EQ(l[5], "1D Channel Info == ./csv/m01_1d_Chan.csv");
  for (std::size_t k : {8u, 9u, 10u, 11u}) EXPECT_EQ(l[k].substr(l[k].size() - 4), "NONE") << l[k];
  EXPECT_EQ(l[7], "1D Node Maximums == NONE");
  EXPECT_EQ(l[13], "1D Channel Maximums == ./csv/m01_1d_Cmx.csv");
  for (std::size_t k = 14; k <= 18; ++k) EXPECT_EQ(l[k].substr(l[k].size() - 4), "NONE") << l[k];
  EXPECT_EQ(l[20], "Number Reporting Location Points == 0");
  EXPECT_EQ(l[21], "");
  EXPECT_EQ(l[22], "Number Reporting Location Lines == 1");
  EXPECT_EQ(l[23], "Reporting Location Lines Flows == NONE");
  EXPECT_EQ(l[24], "Reporting Location Lines Maximums == ./csv/m01_RLL_Qmx.csv");
  EXPECT_EQ(l[26], "Number Reporting Location Regions == 0");
  EXPECT_EQ(prefix, "/plot/csv/m01");
}

TEST_F(ResultReferences, EnergyAndAreaOnlyWhenTheirTypesAreOn) {
  no::ReferenceCall call;
  call.channels = 1;
  call.reported_nodes = 2;
  call.type_e = true;
  std::string prefix;
  const std::vector<std::string> l = block(call, prefix);
  EXPECT_EQ(l[9], "1D Energy Levels == ./csv/m01_1d_E.csv");
  EXPECT_EQ(l[16], "1D Flow Areas == NONE");
}

}  // namespace
}  // namespace kivran::testing
