// A pit layer's virtual pit as the grid solver's pit record: the order its values take, and
// an outlet whose largest flow is not given taking whatever the inlets send. The library's
// pit series as the network's results: what is refused before anything is read.

#include <gtest/gtest.h>

#include <string>

#include "core/terminator.h"
#include "core_services_test.h"
#include "grid_solver_coupling/solver_exchange.h"
#include "network_reader/results_1d.h"
#include "grid_solver_coupling/velix_virtual_pipes.h"

namespace kivran::testing {
namespace {

struct VpCase {
  const char* name;
  network_reader::VirtualPitRecord pit;
  grid_solver_coupling::VelixVpRecord expected;
};

class VelixVpRecord : public ::testing::TestWithParam<VpCase> {};

TEST_P(VelixVpRecord, TakesThePitLayersValuesInTheLibrarysOrder) {
  const VpCase& c = GetParam();
  const grid_solver_coupling::VelixVpRecord r = grid_solver_coupling::velix_vp_record(c.pit);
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

// The library's pipe data size (rows, sample times) against the network's record capacity.
struct PitSeriesCase {
  const char* name;
  int rows, samples, records;
  bool ends;
  const char* says;
};

int g_rows = 0, g_samples = 0, g_reads = 0;

class VelixPitSeries : public testing::CoreServicesTest, public ::testing::WithParamInterface<PitSeriesCase> {
 protected:
  void SetUp() override {
    CoreServicesTest::SetUp();
    saved_exchange_ = grid_solver_coupling::solver_exchange();
    grid_solver_coupling::SolverExchange& x = grid_solver_coupling::solver_exchange();
    x.get_pipe_flow_data_size = [](int* rows, int* samples) { *rows = g_rows, *samples = g_samples; };
    x.get_pipe_flow_data = [](int*, int*, double*, double*, double*, double*, double*, double*) { ++g_reads; };
    g_reads = 0;
  }
  void TearDown() override {
    grid_solver_coupling::solver_exchange() = saved_exchange_;
    network_reader::results_1d().reset();
    CoreServicesTest::TearDown();
  }
  grid_solver_coupling::SolverExchange saved_exchange_;
};

TEST_P(VelixPitSeries, RefusesWhatTheNetworksRecordsCannotHoldAndReadsNothingWithoutData) {
  const PitSeriesCase& c = GetParam();
  g_rows = c.rows, g_samples = c.samples;
  network_reader::results_1d().max_records = c.records;
  bool ended = false;
  {
    core::ScopedTerminator guard(&core::throwing_terminator);
    try {
      grid_solver_coupling::velix_pit_time_series();
    } catch (const core::ProcessExit&) {
      ended = true;
    }
  }
  EXPECT_EQ(ended, c.ends) << out();
  EXPECT_NE(out().find(c.says), std::string::npos) << out();
  EXPECT_EQ(g_reads, 0);
}

INSTANTIATE_TEST_SUITE_P(
    Sizes, VelixPitSeries,
    ::testing::Values(
        PitSeriesCase{"MoreSamplesThanRecords", 2, 92, 91, true,
                      "\nShould not be here [nTimePoints>jw] - please contact "},
        PitSeriesCase{"MoreSamplesThanRecordsAndNoRows", 0, 5, 4, true, "Should not be here [nTimePoints>jw]"},
        PitSeriesCase{"NoRowsAtTheCapacity", 0, 91, 91, false, "No pit time-series data available from VELIX Solver."},
        PitSeriesCase{"NoSamples", 3, 0, 91, false, "No pit time-series data available from VELIX Solver."}),
    [](const ::testing::TestParamInfo<PitSeriesCase>& i) { return std::string(i.param.name); });

}  // namespace
}  // namespace kivran::testing
