// The whole of set-up stage 3 on a two-domain grid-solver model whose second domain nests
// in the first, with every reader and writer of the other subsystems replaced by a
// recorder: the order of the steps, the nested domain's set-up and copy from its parent,
// the flood viewer's zone files, what the run report learns, and the stop when pass 2 read
// fewer plot-output entries than the sizing scan counted.

#include <string>
#include <vector>

#include "cell_selection/po_regions.h"
#include "commands/pass2.h"
#include "commands/tests/interpreter_test_support.h"
#include "control_passes/later_passes.h"
#include "control_passes/run_logs.h"
#include "control_passes/zone_outputs.h"
#include "core/run_options.h"
#include "stages/end_of_run.h"
#include "stages/setup_s1.h"
#include "stages/setup_s3.h"
#include "stages/stage_services.h"
#include "run_state/summaries.h"
#include "flood_viewer/waterride_start.h"

namespace kivran::testing {

namespace rs = kivran::run_state;

namespace {

std::vector<std::string> g_calls;
void call(const std::string& what) { g_calls.push_back(what); }
std::string d_text(int d) { return std::to_string(d); }

class Stage3Sequence : public InterpreterTest {
 protected:
  std::vector<real> a = std::vector<real>(40, 0);
  std::vector<std::int32_t> ia = std::vector<std::int32_t>(40, 0);
  std::vector<logical4> l = std::vector<logical4>(40, kFalse4);
  // The workspace holds raw pointers into the three vectors above, so these must be declared
  // before it and must not be resized while it is in use.
  rs::Workspace5 w{a.data(), ia.data(), l.data(), nullptr, nullptr};

  void SetUp() override {
    InterpreterTest::SetUp();
    // The list outlives a test, so without this the calls of an earlier test would lead the next
    // sequence.
    g_calls.clear();
    core::reset_run_options();
    core::run_options().no_check_files = true;
    rs::caller_flags().reset();
    naming().simulation_name = "M01";
    cs().solver_select = 2;
    cs().map_output.output_approach_2016 = false;
    cs().domains.two_d_domain_count = 2;
    cs().domains.two_d_domain_name[0] = "North";
    cs().domains.two_d_domain_name[1] = "South";
    // The index counts from 0 but the value counts from 1: entry 1 is South, and its parent 1 is
    // North. The recorder later shows this as "gather 2<1".
    cs().domains.domain_parent[1] = 1;
    for (int d = 0; d < 2; ++d) {
      cs().files.geometry_control_file[d] = path("d" + d_text(d + 1) + ".kgc");
      cs().files.bc_control_file[d] = path("d" + d_text(d + 1) + ".kbc");
      file("d" + d_text(d + 1) + ".kbc", "");
      cs().interface.instability_water_level[d] = 0;
    }
    int log = 0;
    // The unit number comes back through log and has to be handed to the run logs afterwards.
    core::open_unit(log, "O ", path("M01.klf"), 0);
    control_passes::run_logs().log_unit = log;

    control_passes::later_passes().pass2 = [](int, int, int d, int, gis_objects::BcCellPicker&) {
      call("pass2 " + d_text(d));
    };
    control_passes::later_passes().pass3 = [](int, int) { call("pass3"); };
    // Recording the change of current domain shows that each domain's steps run after that domain
    // has been made current.
    rs::stage_services().kdinit_2d_domain = [](std::int32_t d) { call("current " + d_text(d)); };
    stages::S3Services& s = stages::s3_services();
    s.reset();
    s.read_domain_geometry = [](int d, int, const rs::Workspace5&) { call("geometry " + d_text(d)); };
    // Services with an empty body here are called without leaving a trace, so the expected
    // sequence says nothing about when they run.
    s.define_output_zones = [](int, int, const rs::Workspace5&) {};
    s.setup_subdomains = [](int, const rs::Workspace5&) { call("subdomains"); };
    s.read_boundary_file = [](int d, int, int, const rs::Workspace5&, std::int32_t&, std::int32_t&) {
      call("bc " + d_text(d));
    };
    s.init_2d_data = [](int d, int stage, const rs::Workspace5&) {
      call("init " + d_text(d) + "." + d_text(stage));
    };
    s.gather_from_parent = [](int d, int parent, const rs::Workspace5&) {
      call("gather " + d_text(d) + "<" + d_text(parent));
    };
    s.check_2d_input = [](int, int, const rs::Workspace5&, bool&) {};
    s.set_start_faces = [](int, const rs::Workspace5&) {};
    s.setup_2d2d_links = [](int, const rs::Workspace5&, bool&) { call("2d2d"); };
    s.write_link_check_layers = [](int, const rs::Workspace5&, bool&) {};
    s.setup_structure_groups = [](int, int, const rs::Workspace5&, std::int32_t&) {};
    s.check_zpt_values = [](int, const rs::Workspace5&, double, double, const std::string&,
                            stages::ZptRange& r) {
      r.minimum = 1;
      r.maximum = 2;
    };
    s.trim_2d_grid_extent = [](int, int, const rs::Workspace5&) {};
    s.write_mesh_files = [](int, const rs::Workspace5&) { call("mesh"); };
    s.setup_grid_output = [](int, const rs::Workspace5&) {};
    s.setup_run_outputs = [] {};
    // Two different totals, so that a swap of all cells and active cells would show up in the run
    // report.
    s.cell_counts = [](std::int64_t& total, std::int64_t& active) {
      total = 240;
      active = 200;
    };

    control_passes::zone_outputs().reset();
    // One zone with the flood viewer slot switched on is enough to make the stage ask for a frame
    // of each domain and write the zone files under the prefix.
    control_passes::zone_outputs().zones.resize(1);
    control_passes::ZoneSettings& z = control_passes::zone_outputs().zones[0].settings;
    z.format[control_passes::kSlotWrc] = true;
    z.output_prefix = path("M01");
    flood_viewer::waterride_start_services().reset();
    flood_viewer::waterride_start_services().domain_frame = [](int d) {
      call("frame " + d_text(d));
      flood_viewer::WrrFrame f;
      f.window = {3, 4, 3, 3};
      return f;
    };
  }
  void TearDown() override {
    // The zone is closed while its services and settings still exist; the resets follow. It runs
    // even after a test that has closed the zone itself.
    flood_viewer::close_waterride_zone(0);
    stages::s3_services().reset();
    stages::reset_stage_services();
    flood_viewer::waterride_start_services().reset();
    control_passes::later_passes() = {};
    control_passes::zone_outputs().reset();
    commands::domain_plot_outputs().reset();
    cell_selection::po_region_store().reset();
    rs::run_report_data().reset();
    rs::end_of_run_settings().reset();
    InterpreterTest::TearDown();
  }
  void run_stage() {
    // The flag goes in as false and has to come back false, since these runs are not input checks
    // only.
    logical4 check_only = kFalse4;
    stages::kivran_s3(w, check_only, {});
    EXPECT_FALSE(is_true(check_only));
  }
  static std::string calls() {
    std::string s;
    for (const std::string& c : g_calls) s += c + "; ";
    return s;
  }
};

TEST_F(Stage3Sequence, NestedModelRunsEveryStepInOrder) {
  // This switch brings in the "sgs depth" step, whose recorder is installed by this test alone.
  cs().extras.sgs = true;
  stages::s3_services().sgs_depth_output_elevations = [](int, const rs::Workspace5&) { call("sgs depth"); };
  run_stage();
  // Both domains finish geometry and pass 2 before the sub-domains and pass 3, and both boundary
  // files are read before any initialising. Initialising runs stage 1 for both domains and then
  // stage 2 for both, so the parent is complete when "gather 2<1" copies from it. The bare
  // "current" pairs are loops over the domains whose services record nothing.
  EXPECT_EQ(calls(),
            "current 1; geometry 1; pass2 1; current 2; geometry 2; pass2 2; subdomains; pass3; current 1; bc 1; "
            "current 2; bc 2; sgs depth; current 1; init 1.1; current 2; init 2.1; current 1; init 1.2; current 2; init 2.2; "
            "gather 2<1; current 1; current 2; current 1; current 2; current 1; current 2; current 1; current 2; "
            "mesh; "
            "current 1; frame 1; current 2; frame 2; ");
  EXPECT_NE(out_.str().find("\nSetting up sub-domains...\n"), std::string::npos);
  EXPECT_NE(out_.str().find("\nNorth: Setting Bed Elevations for SGS Depth Output ... " + path("d1.kgc") +
                            "\n...Finished Setting Bed Elevations for SGS Depth Output\n"),
            std::string::npos)
      << out_.str();
  flood_viewer::close_waterride_zone(0);  // as the end of the run does
  // The list file names one file per domain, in domain order and relative to its own folder.
  EXPECT_EQ(read_text(path("M01.wrc")), "waterride/M01_D1.wrr\nwaterride/M01_D2.wrr\n");
  EXPECT_EQ(fs::file_size(path("waterride/M01_D2.wrr")), 116u + 2 * 24);

  const rs::RunReportData& r = rs::run_report_data();
  EXPECT_EQ(r.total_cells, 240);
  EXPECT_EQ(r.active_cells, 200);
  EXPECT_EQ(r.solver_select, 2);
  EXPECT_EQ(r.simulation_name, "M01");
  EXPECT_EQ(r.control_file, run().control_file);
  EXPECT_EQ(rs::end_of_run_settings().n_domains, 2);
  EXPECT_EQ(rs::end_of_run_settings().folder_simulations_log, run().control_folder + "_ KIVRAN Simulations.log");
  // The total cell count also goes back to the caller, in element 16 of the integer workspace
  // counted from 1.
  EXPECT_EQ(ia[15], 240);
}

TEST_F(Stage3Sequence, FewerPlotOutputEntriesThanCountedStops) {
  // Replaces the recorder: domain 1 makes 3 of 3 counted entries, domain 2 only 2 of 3. One short
  // domain must be enough to stop the run.
  control_passes::later_passes().pass2 = [](int, int, int d, int, gis_objects::BcCellPicker&) {
    auto& tables = commands::domain_plot_outputs().tables;
    tables.resize(2);
    tables[static_cast<std::size_t>(d - 1)].space.entries = 3;
    tables[static_cast<std::size_t>(d - 1)].made.entries = d == 2 ? 2 : 3;
  };
  const std::string text = fatal([&] { run_stage(); });
  EXPECT_NE(text.find("\nShould not be here [npo_all <> mpo_all].  Please contact support@kivran.example\n"),
            std::string::npos)
      << text;
  // In the full sequence "subdomains" follows the last pass 2 call directly, so its absence from
  // the output places the stop between the two.
  EXPECT_EQ(text.find("subdomains"), std::string::npos);
}

// Reporting-location regions in domain 2: their volumes are added under plot-output method
// B, and method A stops the run.
TEST_F(Stage3Sequence, ReportingRegionsNeedMethodB) {
  // Only index 1, domain 2, gets a region, so the volume step must be recorded for 2 and not for
  // 1.
  cell_selection::PoRegionStore& store = cell_selection::po_region_store();
  store.per_domain.resize(2);
  store.per_domain[1].locations.resize(1);
  store.per_domain[1].rl_regions = 1;
  stages::S3Services& s = stages::s3_services();
  s.accumulate_rl_volumes = [](int d, const rs::Workspace5&) { call("rl volumes " + d_text(d)); };
  run_stage();
  EXPECT_NE(calls().find("current 1; current 2; rl volumes 2; "), std::string::npos) << calls();
  EXPECT_EQ(calls().find("rl volumes 1"), std::string::npos);

  // The first run leaves its zone open, and the same fixture now runs the stage a second time.
  flood_viewer::close_waterride_zone(0);
  // Value 1 is method A, as the expected message shows; the run above passed with the value the
  // settings started with.
  cs().series_display.po_approach = 1;
  const std::string text = fatal([&] { run_stage(); });
  EXPECT_NE(text.find("ERROR 0504 - Reporting Locations cannot use \"PO APPROACH == METHOD A\"."), std::string::npos)
      << text;
}

}  // namespace
}  // namespace kivran::testing
