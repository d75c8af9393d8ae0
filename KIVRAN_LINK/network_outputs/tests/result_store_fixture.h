/*
 * Fills the shared stores that hold a run's results, network, reporting locations, controls and
 * file names with a fixed data set, so that a writer can be tested without a model run. SetUp
 * clears leftovers, moves the process into the test folder and calls build_store; TearDown moves
 * back and empties the stores again. The stores are reached through accessor functions and outlive
 * a test, so a store that build_store newly fills also needs a reset in TearDown. settings()
 * supplies a CSV selection to go with the data.
 */
#pragma once
// A small 1D result store for the writers: 3 nodes (shown in the order N2, N3, N1), a weir
// C1 under an operating control and a rectangular culvert C2, one structure, a reporting
// point, line and region, 3 records half an hour apart. Values are binary fractions, so
// both precisions write the same text.

#include <filesystem>
#include <string>

#include "control_passes/output_selection.h"
#include "core_services_test.h"
#include "gis/gis_exits.h"
#include "map_output/structure_maxima.h"
#include "network_outputs/csv_1d_output.h"
#include "network_reader/network_tables.h"
#include "network_reader/results_1d.h"
#include "output_formats/ts_netcdf_file.h"

namespace kivran::testing {

namespace nr = kivran::network_reader;

class ResultStoreTest : public CoreServicesTest {
 protected:
  void SetUp() override {
    CoreServicesTest::SetUp();
    core::exit_state().prompt_at_exit = false;
    gis::reset_gis_exits_guard();
    control_passes::reset_output_selections();
    output_formats::ts_nc_file().reset();
    // Taken before the move below: the working directory belongs to the whole process, and
    // TearDown needs the old one to go back.
    saved_cwd_ = std::filesystem::current_path();
    // Names inside the files are relative, so the golden files do not depend on the folder.
    std::filesystem::current_path(dir_);
    build_store();
  }
  void TearDown() override {
    // Leaves dir_ before the base class takes its turn, so that the process no longer stands in
    // the test folder by then.
    std::filesystem::current_path(saved_cwd_);
    nr::results_1d().reset();
    map_output::structure_maxima_run().reset();
    nr::output_file_names().reset();
    nr::network_1d().reset();
    nr::reporting_locations().reset();
    nr::operating_controls().reset();
    gis::reset_gis_exits_guard();
    CoreServicesTest::TearDown();
  }

  static void build_store() {
    nr::Network1d& net = nr::network_1d();
    net.allocate(3, 2, 2);
    const char* node_ids[] = {"N1", "N2", "N3"};
    for (int j = 1; j <= 3; ++j) net.node(j).id = node_ids[j - 1];
    net.channel(1).id = "C1";
    net.channel(1).kind = 11;  // W
    net.channel(1).oc_number = 1;
    net.channel(1).us_node = 1, net.channel(1).ds_node = 2;
    net.channel(2).id = "C2";
    net.channel(2).kind = 7;  // R
    net.channel(2).us_node = 2, net.channel(2).ds_node = 3;

    nr::Results1d& r = nr::results_1d();
    r.n_nodes = 3, r.n_output_nodes = 3, r.n_channels = 2;
    r.n_structures = 1, r.n_rl_points = 1, r.n_rl_lines = 1, r.n_rl_regions = 1;
    r.n_operating_controls = 1, r.oc_values_per_record = 4;  // status, one variable, height, width
    r.max_records = 3, r.n_records = 3;
    r.first_record_time = real(0), r.record_interval = real(0.5);
    // allocate() takes no sizes, so the counts above have to be set first; the loops below then
    // write into the series by index.
    r.allocate();
    r.node_output_order = {2, 3, 1};
    r.channel_output_order = {2, 1};
    r.structure_names = {"S1"};
    for (int i = 1; i <= 3; ++i) {
      // In seconds, whereas record_interval is in hours: 1800 here for 0.5 there.
      r.record_times[static_cast<std::size_t>(i - 1)] = real(1800 * (i - 1));
      for (int j = 1; j <= 3; ++j) {
        // Rows are records and columns are nodes: record 2 at N3 gives k = 5 and a level of 10 + 3
        // + 0.5 = 13.5. The regime text has two characters per entry, hence 2 * k.
        const std::size_t k = static_cast<std::size_t>((i - 1) * 3 + j - 1);
        r.h_series[k] = real(10 + j + 0.25 * i);
        r.e_series[k] = r.h_series[k] + real(0.125);
        r.mb_error_series[k] = real(1.5 * j - i);
        r.node_regime_series.replace(2 * k, 2, i == 2 ? "LW" : " W");
      }
      for (int c = 1; c <= 2; ++c) {
        const std::size_t k = static_cast<std::size_t>((i - 1) * 2 + c - 1);
        r.q_series[k] = real(2 * c + 0.5 * i);
        r.v_series[k] = real(0.5 * c + 0.25 * i);
        r.iq_series[k] = real(100 * i);
        // Three losses per channel and record: k = 3 (record 2, C2) fills entries 9 to 11 with
        // 2.25, 2.5 and 2.75.
        for (int m = 0; m < 3; ++m) r.loss_series[3 * k + static_cast<std::size_t>(m)] = real(0.25 * (m + 1) + c);
      }
      r.sq_series[static_cast<std::size_t>(i - 1)] = real(1.25 * i);
      r.rl_h_series[static_cast<std::size_t>(i - 1)] = real(5 + 0.125 * i);
      r.rl_q_series[static_cast<std::size_t>(i - 1)] = real(3 + i);
      r.rl_vol_series[static_cast<std::size_t>(i - 1)] = real(1000 * i);
    }
    // Culvert C2: a reverse flow in record 2 has no area; regimes D (losses shown), C, A.
    r.q_series[3] = real(-4), r.v_series[3] = real(-0.75);
    // Six two-character entries in the order of q_series, C1 before C2 in each record, so C2 has
    // the second of each pair: "LD", " C" and " A".
    r.flow_regime_series = std::string(" A") + "LD" + "LC" + " C" + "  " + " A";
    const real status[] = {real(1), real(2.5), real(99)};
    for (int i = 1; i <= 3; ++i) {
      // The stride of 4 has to equal oc_values_per_record: record 3 starts at entry 8, and its
      // variable is 1.5.
      const std::size_t p = static_cast<std::size_t>((i - 1) * 4);
      r.oc_series[p] = status[i - 1];
      r.oc_series[p + 1] = real(0.5 * i);
      r.oc_series[p + 2] = real(1.25);
      r.oc_series[p + 3] = real(3.5);
    }
    for (int j = 1; j <= 3; ++j) {
      r.h_min(j) = real(10 + j + 0.25), r.h_max(j) = real(10 + j + 0.75);
      r.h_max_time(j) = real(5400);
      r.e_max[static_cast<std::size_t>(j - 1)] = r.h_max(j) + real(0.125);
      r.cum_volume_error[static_cast<std::size_t>(j - 1)] = 0.5 * j;
      // N3 has an error of 1.5 but zero flow, the case in which a ratio of the two has no divisor;
      // N1 gives 0.5 over 100 and N2 gives 1 over 200.
      r.cum_volume_flow[static_cast<std::size_t>(j - 1)] = j == 3 ? 0.0 : 100.0 * j;
    }
    for (int c = 1; c <= 2; ++c) {
      r.q_min(c) = real(2 * c + 0.5), r.q_max(c) = real(2 * c + 1.5);
      r.v_min(c) = real(0.5 * c + 0.25), r.v_max(c) = real(0.5 * c + 0.75);
      r.iq_min(c) = real(100), r.iq_max(c) = real(300);
      r.q_max_time(c) = real(3600), r.v_max_time(c) = real(1800);
    }
    // Overrides the 4.5 from the loop. The lowest C2 value in q_series is -4, so -123.5 in a
    // written file can only come from q_min.
    r.q_min(2) = real(-123.5);
    map_output::StructureMaximaRecord s;
    s.flow_below = 0.05, s.flow_above = 2, s.area_below = 0, s.area_above = 1;
    s.level_upstream = 10.5, s.level_downstream = 10.25, s.time = 1.5, s.id = "S1";
    map_output::structure_maxima_run().records = {s};

    nr::ReportingLocations& rl = nr::reporting_locations();
    const char* rl_names[] = {"P1", "L1", "Dam"};
    for (int k = 0; k < 3; ++k) {
      nr::RlRecord e;
      e.rl_output_index = k == 2 ? -1 : 1;
      e.rl_name = rl_names[k];
      e.rl_max = real(7.5), e.rl_max_time = real(5400), e.rl_rate_max = real(0.25);
      e.rl_rate_max_time = real(3600), e.rl_partner_value = real(2.5);
      rl.tables[static_cast<std::size_t>(k)] = {e};
    }
    nr::OperatingControl oc;
    oc.oc_name = "Weir_control";
    oc.oc_type = 1;
    oc.n_variables = 1;
    oc.variable(1).name = "Level";
    nr::operating_controls().definitions = {oc};

    nr::OutputFileNames& n = nr::output_file_names();
    n.prefix_1d = "results/M";
    n.control_file_1d = "model/M.jcf";
    n.simulation_name = "M";
    n.ts_output_folder = "ts/";
  }

  static network_outputs::Csv1dSettings settings() {
    network_outputs::Csv1dSettings s;
    s.data_types = {true, true, true, true, true, true};
    s.want_tsmb = s.want_tsf = s.want_tsl = true;
    return s;
  }

  std::filesystem::path saved_cwd_;
};

}  // namespace kivran::testing
