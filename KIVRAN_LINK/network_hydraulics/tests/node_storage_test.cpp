// Node volumes from the storage table (at, between, below and above its rows), the nodes that
// hold none, and the network storage that starts the 1D volume account.

#include <gtest/gtest.h>

#include <vector>

#include "../../network_reader/tests/network_reader_test.h"
#include "network_hydraulics/node_storage.h"
#include "time_step/mass_balance.h"

namespace kivran::testing {
namespace {

namespace nh = kivran::network_hydraulics;

class NodeStorage : public NetworkReaderTest {
 protected:
  void SetUp() override {
    NetworkReaderTest::SetUp();
    h_.allocate(3, 0, 0);
    for (nh::NodeStorage& st : h_.storage) {
      st.level = {0, 1, 3};
      st.area = {10, 30, 50};
      st.area_b = {20, 10, 0};
      st.area_c = st.area_d = {0, 0, 0};
      st.volume = {0, 20, 100};
    }
  }
  nh::HeadSolveData h_;
};

TEST_F(NodeStorage, VolumesFromTheTable) {
  struct Case {
    double level, volume;
  } cases[] = {{1.0, 20.0}, {0.5, 7.5}, {-0.5, -5.0}, {3.0, 20.0 + 2.0 * 40.0}, {4.0, 20.0 + 3.0 * 40.0}};
  for (const Case& c : cases) {
    const std::vector<double> level(3, c.level);
    EXPECT_NEAR(nh::jo_node_vol(h_, level, 1, 1), c.volume, 1e-9) << c.level;
  }
  // Level boundaries and nodes of another engine hold nothing here.
  const std::vector<double> level{0.5, 0.5, 0.5};
  h_.bc_type[1] = 1;
  h_.engine[2] = 2;
  EXPECT_EQ(nh::jo_node_vol(h_, level, 2, 1), 0.0);
  EXPECT_EQ(nh::jo_node_vol(h_, level, 3, 1), 0.0);
  EXPECT_NE(ends([&] { nh::jo_node_vol(h_, level, 4, 1); }).find("ERROR Should not be here [jo_node_vol outside bounds]."),
            std::string::npos);
}

TEST_F(NodeStorage, NetworkStorageStartsTheAccount) {
  time_step::MassBalanceLedger1D& a = time_step::mass_balance_ledger_1d();
  a.reset();
  a.sets[1].in[time_step::k1DFlow] = 5.0;
  a.results[2].dvol = 3.0;
  a.cum_err[0] = 7.0;
  const std::vector<double> level{0.5, 1.0, 4.0};
  EXPECT_NEAR(nh::node_channel_storage(h_, level, 1), 7.5 + 20.0 + 140.0, 1e-9);
  EXPECT_NEAR(a.storage, 167.5, 1e-9);
  for (int k = 0; k < time_step::kMassBalanceSets; ++k) {
    EXPECT_NEAR(a.previous_storage[static_cast<std::size_t>(k)], 167.5, 1e-9);
    EXPECT_NEAR(a.results[static_cast<std::size_t>(k)].storage, 167.5, 1e-9);
  }
  EXPECT_EQ(a.sets[1].in[time_step::k1DFlow], 0.0);
  EXPECT_EQ(a.results[2].dvol, 0.0);
  EXPECT_EQ(a.cum_err[0], 7.0);  // the cumulative totals stay
  a.reset();
}

}  // namespace
}  // namespace kivran::testing
