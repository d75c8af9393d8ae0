// Set-up stage 3's boundary file step with the installed wiring: a one-domain model of 6 rows
// (along y) by 9 columns (along x) runs through stage 1 (which sizes its boundaries in stage
// s2) and stage 3, whose geometry is read by the real geometry reader; the boundary reader
// then fills the domain's slots and tables, marks the boundary cells in the domain's codes
// and writes the tables check file. Every other step of stage 3 is a recorder. Then the
// step alone after stage s2, on a QT line that becomes HX links, and the adapter's parts.

#include <algorithm>
#include <memory>
#include <numbers>

#include "boundaries_2d/bc_reader.h"
#include "boundary_database/bc_database.h"
#include "boundary_database/bc_sizing_pass.h"
#include "cell_selection/po_regions.h"
#include "commands/interpretation_pass.h"
#include "commands/pass2.h"
#include "commands/tests/interpreter_test_support.h"
#include "control_passes/build_identity.h"
#include "control_passes/later_passes.h"
#include "control_passes/zone_outputs.h"
#include "geometry_control/domain_2d.h"
#include "geometry_control/kgc_reader.h"
#include "geometry_control/kgc_state.h"
#include "map_output/map_output_services.h"
#include "output_formats/output_services.h"
#include "setup_s2_test_support.h"
#include "stages/bc_reader_adapter.h"
#include "stages/end_of_run.h"
#include "stages/interrupt.h"
#include "stages/setup_s1.h"
#include "stages/setup_s2.h"
#include "stages/setup_s2_state.h"
#include "stages/setup_s3.h"
#include "stages/stage_services.h"
#include "stages/stage_wiring.h"
#include "stages/summaries.h"

namespace kivran::testing {
namespace {

namespace b2 = kivran::boundaries_2d;
namespace bd = kivran::boundary_database;
namespace gc = kivran::geometry_control;

constexpr double kTol = sizeof(real) == 8 ? 1e-9 : 1e-5;

std::vector<std::unique_ptr<gc::KgcGridStore>> g_stores;

// The geometry step as stage 3 will run it: the domain placed on the grid stage s2 worked
// out, its .kgc read into grids of its own, and those grids left for the boundary reader.
void read_geometry(int d, int log_unit, const stages::Workspace5&) {
  const stages::DomainGrid& g = stages::setup_s2_state().grids.at(static_cast<std::size_t>(d - 1));
  gc::Domain2D& dom = gc::domain_2d();
  dom.set_grid(g.x0, g.y0, g.rotation * 180.0 / std::numbers::pi, g.cell_x, g.n, g.m);
  dom.name = g.label;
  gc::load_kgc_run_settings();
  g_stores.push_back(std::make_unique<gc::KgcGridStore>(dom.nx, dom.ny));
  gc::kdrdgcf(g_stores.back()->grids(), log_unit);
  auto& grids = stages::domain_geometry_grids();
  grids.resize(static_cast<std::size_t>(d));
  grids[static_cast<std::size_t>(d - 1)] = g_stores.back()->grids();
}

class Stage3BcReader : public InterpreterTest {
 protected:
  void SetUp() override {
    InterpreterTest::SetUp();
    bd::reset_boundary_database();
    bd::sizing_state().reset();
    b2::bc_reader_settings().reset();
    b2::bc_reader_context().reset();
    gc::domains_2d().reset();
    gc::kgc_run_state().reset();
    gc::kgc_services().reset();
    stages::domain_bc_slots().clear();
    stages::domain_geometry_grids().clear();
    g_stores.clear();
    fs::copy(fs::path(KIVRAN_TEST_DATA) / "bcwire_model", dir_ / "model", fs::copy_options::recursive);
    fs::create_directories(dir_ / "model" / "check");
  }
  void TearDown() override {
    stages::remove_interrupt_handler();
    stages::set_command_line({});
    stages::s3_services().reset();
    stages::reset_stage_services();
    stages::s2_services() = stages::S2Services{};
    stages::domain_bc_slots().clear();
    stages::domain_geometry_grids().clear();
    g_stores.clear();
    control_passes::later_passes() = {};
    control_passes::zone_outputs().reset();
    control_passes::zone_output_services() = control_passes::ZoneOutputServices{};
    map_output::map_output_services() = map_output::MapOutputServices{};
    control_passes::build_default_hooks() = control_passes::BuildDefaultHooks{};
    control_passes::set_command_interpreter(nullptr);
    commands::domain_plot_outputs().reset();
    cell_selection::po_region_store().reset();
    stages::run_report_data().reset();
    stages::end_of_run_settings().reset();
    core::close_all_units();
    InterpreterTest::TearDown();
  }

  // Stage 1 over the model, then stage 3 with every step but the geometry and the boundary
  // files recorded only.
  void run_stages() {
    stages::set_command_line({"/opt/kivran/KIVRAN_iDP_w64", (dir_ / "model" / "model.kcf").string()});
    stages::WorkspaceSizes sizes;
    std::string options(100, ' ');
    real t0 = 0, t1 = 0, dt = 0;
    stages::kivran_s1("NO_CONSOLE", "", options, t0, t1, dt, sizes);
    a_.assign(static_cast<std::size_t>(sizes.mmc), 0);
    ia_.assign(static_cast<std::size_t>(sizes.mmci), 0);
    l_.assign(static_cast<std::size_t>(sizes.mmcl), kFalse4);
    d_.assign(static_cast<std::size_t>(sizes.mmc8), 0);
    c_.assign(static_cast<std::size_t>(sizes.mmcc) * 4, ' ');

    control_passes::later_passes().pass2 = [](int, int, int, int) {};
    control_passes::later_passes().pass3 = [](int, int) {};
    stages::S3Services& s = stages::s3_services();
    ASSERT_NE(s.read_boundary_file, nullptr) << "stage 1 did not install the boundary file step";
    s.read_domain_geometry = &read_geometry;
    s.create_plot_layers = [](const std::string&, int) {};
    s.define_output_zones = [](int, int, const stages::Workspace5&) {};
    s.instability_elevations = [](int, const stages::Workspace5&) { return std::vector<real>{real(-5)}; };
    s.init_2d_data = [](int, int, const stages::Workspace5&) {};
    s.check_2d_input = [](int, int, const stages::Workspace5&, bool&) {};
    s.write_link_check_layers = [](int, const stages::Workspace5&, bool&) {};
    s.setup_structure_groups = [](int, int, const stages::Workspace5&, std::int32_t&) {};
    s.check_zpt_values = [](int, const stages::Workspace5&, double, double, const std::string&,
                            stages::ZptRange& r) {
      r.minimum = 5;
      r.maximum = 5;
    };
    s.trim_2d_grid_extent = [](int, int, const stages::Workspace5&) {};
    s.write_mesh_files = [](int, const stages::Workspace5&) {};
    s.setup_grid_output = [](int, const stages::Workspace5&) {};
    s.start_map_output = [](int, const stages::Workspace5&) {};
    s.write_check_files = [](int, const stages::Workspace5&) {};
    s.cell_counts = [](std::int64_t& total, std::int64_t& active) { total = active = 54; };
    const stages::Workspace5 w{a_.data(), ia_.data(), l_.data(), d_.data(), c_.data()};
    logical4 check_only = kFalse4;
    stages::kivran_s3(w, check_only, {});
  }
  std::vector<real> a_;
  std::vector<std::int32_t> ia_;
  std::vector<logical4> l_;
  std::vector<double> d_;
  std::vector<char> c_;
};

TEST_F(Stage3BcReader, BoundaryLayerIsReadIntoTheDomainsSlots) {
  run_stages();
  const std::string text = out_.str();

  // Stage s2 counted three HT cells down the first column and three QT cells down the last.
  const stages::BcSizeRecord& r = stages::setup_s2_state().counts.at(0).bc;
  EXPECT_EQ(r.nht, 3);
  EXPECT_EQ(r.nqt, 3);
  EXPECT_EQ(r.nbc, 6);
  EXPECT_NE(text.find("Strip: Reading Boundary File: "), std::string::npos) << text;
  EXPECT_NE(text.find("...Finished Reading Boundary File for Domain Strip"), std::string::npos);
  EXPECT_NE(text.find("    Final:" + std::string(13, ' ') + "6      3"), std::string::npos) << text;

  ASSERT_EQ(stages::domain_bc_slots().size(), 1u);
  const b2::BcSlots& slots = stages::domain_bc_slots()[0];
  // Cell ids are row * 10000 + column: rows run along y, columns along x.
  const auto& ht = slots[b2::kHT];
  ASSERT_EQ(ht.size(), 3u);
  EXPECT_EQ(ht[0].id, 20001);
  EXPECT_EQ(ht[2].id, 40001);
  EXPECT_EQ(ht[0].i, 4);  // padded by two cells
  EXPECT_EQ(ht[0].j, 3);
  // The tide's levels raised by d = 0.5.
  ASSERT_EQ(ht[0].table.rows, 3);
  EXPECT_NEAR(ht[0].table.t[1], 0.5, kTol);
  EXPECT_NEAR(ht[0].table.v1[0], 1.5, kTol);
  EXPECT_NEAR(ht[0].table.v1[2], 2.5, kTol);
  EXPECT_EQ(ht[1].table.rows, -1);  // the later cells share the first cell's table

  const auto& qt = slots[b2::kQT];
  ASSERT_EQ(qt.size(), 3u);
  EXPECT_EQ(qt[0].id, 10009);
  EXPECT_EQ(qt[2].id, 30009);
  ASSERT_EQ(qt[0].table.rows, 4);
  EXPECT_NEAR(qt[0].table.t[1], 0.25, kTol);
  EXPECT_NEAR(qt[0].table.v1[1], 8.0, kTol);  // every cell takes the flow times f = 2
  EXPECT_EQ(qt[2].table.rows, -1);

  // The boundary cells are marked in the grids the geometry reader filled; the others stay
  // active cells.
  const gc::KgcGrids& g = stages::domain_geometry_grids().at(0);
  for (int i = 1; i <= 6; ++i)
    for (int j = 1; j <= 9; ++j) {
      const bool ht_cell = j == 1 && i >= 2 && i <= 4;
      const bool qt_cell = j == 9 && i <= 3;
      EXPECT_EQ(g.code(i + 2, j + 2), ht_cell || qt_cell ? 2 : 1) << "cell " << i << "," << j;
    }

  // The tables check file was closed by the stage and holds the model's name.
  EXPECT_EQ(b2::bc_reader_context().tables_unit, 0);
  const std::string csv = read_text(dir_ / "model" / "check" / "model_2d_bc_tables_check.csv");
  EXPECT_EQ(csv.rfind("Generated by \"", 0), 0u) << csv;
  EXPECT_NE(csv.find("model.kcf\""), std::string::npos) << csv;
  // The tables as the database gave them, before the factors.
  EXPECT_NE(csv.find("\nBC000001: HT BC in 2d_bc_strip_L.mif."), std::string::npos) << csv;
  EXPECT_NE(csv.find("\n     2,       0.500,       1.500\n"), std::string::npos) << csv;
  EXPECT_NE(csv.find("\nBC000002: QTA BC in 2d_bc_strip_L.mif."), std::string::npos) << csv;
  EXPECT_NE(csv.find("\n     4,       1.000,       2.000\n"), std::string::npos) << csv;
}

// Stage s2 alone, then the boundary file step called as stage 3 calls it: a QT line
// without the flag "A" becomes HX links to one virtual node, and the reader is asked for the
// converted QT boundaries that stage s2 counts over the whole run.
class BcReaderAfterSizing : public SetupS2Test {
 protected:
  void SetUp() override {
    SetupS2Test::SetUp();
    stages::install_stage_wiring();
    bd::reset_boundary_database();
    bd::sizing_state().reset();
    b2::bc_reader_settings().reset();
    b2::bc_reader_context().reset();
    gc::domains_2d().reset();
    stages::domain_bc_slots().clear();
    fs::copy(fs::path(KIVRAN_TEST_DATA) / "bcwire_model", dir_ / "model",
             fs::copy_options::recursive | fs::copy_options::overwrite_existing);
  }
  void TearDown() override {
    stages::s3_services().reset();
    stages::domain_bc_slots().clear();
    gc::domains_2d().reset();
    SetupS2Test::TearDown();
  }
};

TEST_F(BcReaderAfterSizing, ConvertedQtLineIsAskedForAsTheRunCountedIt) {
  model_file("2d_bc_strip_L.mid", "\"HT\",\"\",\"Tide\",0,0.5,0,0,0\n\"QT\",\"\",\"Inflow\",2,0,0,0,0\n");
  size_model(
      "Geometry Control File == model.kgc\nBC Control File == model.kbc\n"
      "Start Time == 0\nEnd Time == 1\nTimestep == 5\nMap Output Interval == 300\n");
  EXPECT_EQ(bd::sizing_state().hxqt_count, 1);

  const stages::DomainGrid& g = grid(1);
  gc::kdinit_2d_domain(1);
  gc::domain_2d().set_grid(g.x0, g.y0, 0, g.cell_x, g.n, g.m);
  int unit = 0;
  core::open_unit(unit, "I ", (dir_ / "model" / "model.kbc").string(), 0);
  std::int32_t ignored = -1, unused = -1;
  stages::read_domain_bc_file(1, unit, 0, stages::Workspace5{}, ignored, unused);
  core::close_unit(unit);
  const b2::BcSlots& slots = stages::domain_bc_slots().at(0);
  EXPECT_EQ(slots[b2::kHT].size(), 3u);
  EXPECT_EQ(slots[b2::kQT].size(), 0u);
  ASSERT_EQ(slots[b2::kQtHx].size(), 1u);
  ASSERT_EQ(slots[b2::kHX].size(), 3u);
  EXPECT_EQ(slots[b2::kHX][0].id, 10009);
  EXPECT_EQ(slots[b2::kHX][2].id, 30009);
  // No 1D network: the virtual node is node 1, and it carries the flow times f = 2.
  for (const b2::BcSlot& hx : slots[b2::kHX]) {
    EXPECT_EQ(hx.node1, 1);
    EXPECT_EQ(hx.link_kind, 1);
  }
  EXPECT_EQ(slots[b2::kQtHx][0].node1, 1);
  ASSERT_EQ(slots[b2::kQtHx][0].table.rows, 4);
  EXPECT_NEAR(slots[b2::kQtHx][0].table.v1[1], 8.0, kTol);
  EXPECT_EQ(ignored, 0);
  EXPECT_EQ(unused, 0);
}

// What stage s2 reserved, handed to the reader in its own terms, and the SX count after the
// reader gave back the places its connections did not use.
TEST(BcReaderRequest, SxPlacesAreCountedPerBoundaryAndGivenBack) {
  EXPECT_EQ(stages::sx_slots_per_boundary(2007), 1);  // PRE 2008-08
  EXPECT_EQ(stages::sx_slots_per_boundary(2009), 10);
  EXPECT_EQ(stages::sx_slots_per_boundary(202011), 10);

  stages::BcSizeRecord r;
  r.nht = 4;
  r.ht_max_length = 12;
  r.nsx = 30;  // three SX boundaries of ten places
  r.wp_max_length = 7;
  r.max_sa_cells = 9;
  const bd::SizingCounts q = stages::bc_request_from_record(r, 10);
  EXPECT_EQ(q.nsx, 3);
  EXPECT_EQ(q.nht, 4);
  EXPECT_EQ(q.ht_series_max, 12);
  EXPECT_EQ(q.wt_series_max, 7);
  EXPECT_EQ(q.sa_cells_max, 9);
  EXPECT_EQ(stages::bc_request_from_record(r, 1).nsx, 30);

  stages::setup_s2_state().reset();
  stages::setup_s2_state().counts.resize(2);
  stages::setup_s2_state().inputs.resize(2);
  stages::setup_s2_state().counts[1].bc.nsx = 30;
  stages::setup_s2_state().inputs[1].bc.nsx = 30;
  stages::reduce_sx_count(2, 1, 18);
  EXPECT_EQ(stages::setup_s2_state().counts[1].bc.nsx, 11);
  EXPECT_EQ(stages::setup_s2_state().inputs[1].bc.nsx, 11);
  stages::reduce_sx_count(2, 0, -4);  // no places to give back
  EXPECT_EQ(stages::setup_s2_state().counts[1].bc.nsx, 11);
  stages::reduce_sx_count(1, 0, 5);  // domain 1 had none
  EXPECT_EQ(stages::setup_s2_state().counts[0].bc.nsx, 0);
  stages::setup_s2_state().reset();
}

// Where set-up placed the domain's fields in the workspace, the reader works on those
// slices (element numbers count from 1).
TEST(BcReaderFields, WorkspaceSlicesWinOverTheGeometryGrids) {
  gc::domains_2d().reset();
  gc::kdinit_2d_domain(1);
  gc::domain_2d().set_grid(0, 0, 0, 10, 3, 5);
  gc::domain_2d().offsets[gc::kFieldZC] = 11;
  gc::domain_2d().offsets[gc::kFieldZH] = 200;
  gc::domain_2d().offsets[gc::kFieldCode] = 7;
  std::vector<real> a(400, 0);
  std::vector<std::int32_t> ia(100, 0);
  const stages::Workspace5 w{a.data(), ia.data(), nullptr, nullptr, nullptr};
  const b2::BcDomainFields f = stages::bc_domain_fields(1, w);
  EXPECT_EQ(f.nx, 7);  // rows along the first index, padded
  EXPECT_EQ(f.ny, 9);
  EXPECT_EQ(f.zc, a.data() + 10);
  EXPECT_EQ(f.zh, a.data() + 199);
  EXPECT_EQ(f.zu, nullptr);
  EXPECT_EQ(f.code, ia.data() + 6);

  // Not placed: none unless the geometry step left grids of the domain's size.
  gc::domain_2d().offsets = {};
  EXPECT_EQ(stages::bc_domain_fields(1, w).zc, nullptr);
  gc::KgcGridStore wrong(9, 7);
  stages::domain_geometry_grids() = {wrong.grids()};
  EXPECT_EQ(stages::bc_domain_fields(1, w).zc, nullptr);
  gc::KgcGridStore right(7, 9);
  stages::domain_geometry_grids() = {right.grids()};
  EXPECT_EQ(stages::bc_domain_fields(1, w).zc, right.grids().zc.data);
  EXPECT_EQ(stages::bc_domain_fields(1, w).code, right.grids().code.data);
  stages::domain_geometry_grids().clear();
  gc::domains_2d().reset();
}

}  // namespace
}  // namespace kivran::testing
