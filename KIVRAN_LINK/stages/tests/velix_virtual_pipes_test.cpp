// A pit layer's virtual pit as the grid solver's pit record: the order its values take, and
// an outlet whose largest flow is not given taking whatever the inlets send.

#include <gtest/gtest.h>

#include <string>

#include "stages/velix_virtual_pipes.h"

namespace kivran::stages {
namespace {

struct VpCase {
  const char* name;
  network_reader::VirtualPitRecord pit;
  grid_solver_coupling::VelixVpRecord expected;
};

class VelixVpRecord : public ::testing::TestWithParam<VpCase> {};

TEST_P(VelixVpRecord, TakesThePitLayersValuesInTheLibrarysOrder) {
  const VpCase& c = GetParam();
  const grid_solver_coupling::VelixVpRecord r = velix_vp_record(c.pit);
  EXPECT_EQ(r.network, c.expected.network);
  EXPECT_EQ(r.kind, c.expected.kind);
  EXPECT_FLOAT_EQ(r.outlet_factor, c.expected.outlet_factor);
  EXPECT_FLOAT_EQ(r.ordering_level, c.expected.ordering_level);
  EXPECT_FLOAT_EQ(r.flow_multiplier, c.expected.flow_multiplier);
}

// Pit fields: network, kind (1 VPI, 2 VPO), value 6 (largest flow per pit), value 5 (order),
// pits open. Record fields: network, kind, outlet factor, ordering level, flow multiplier.
INSTANTIATE_TEST_SUITE_P(
    Pits, VelixVpRecord,
    ::testing::Values(VpCase{"Inlet", {3, 1, real(0.4), real(2.5), real(1.5)}, {3, 1, real(0.4), real(2.5), real(1.5)}},
                      VpCase{"OutletWithItsLargestFlow", {2, 2, real(0.8), real(0), real(2)}, {2, 2, real(0.8), real(0), real(2)}},
                      VpCase{"OutletWithoutALargestFlow", {2, 2, real(0), real(1), real(1)}, {2, 2, real(1.0e6), real(1), real(1)}}),
    [](const ::testing::TestParamInfo<VpCase>& i) { return std::string(i.param.name); });

}  // namespace
}  // namespace kivran::stages
