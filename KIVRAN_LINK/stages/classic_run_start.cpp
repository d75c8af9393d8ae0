/*
 * Hands the records that set-up left behind to the classic run, and advances that run one half
 * step at a time. At the start the facts of all domains go over first, then each domain's bound
 * fields, then the boundary inputs together with the workspace's A array. The half step uses that
 * array to tell whether the run has been started for the workspace it is given. Plot output has a
 * start of its own, which also fills the end-of-run settings. Domains count from 1, while their
 * records lie in vectors that count from 0.
 */
#include "stages/classic_run_start.h"

#include <vector>

#include "boundaries_2d/init_2d.h"
#include "classic_solver/solver_grid.h"
#include "commands/control_settings.h"
#include "commands/pass2.h"
#include "control_passes/first_pass_settings.h"
#include "geometry_control/domain_2d.h"
#include "geometry_control/kgc_layer_state.h"
#include "output_formats/ts_netcdf_file.h"
#include "domain_binding/bc_reader_adapter.h"
#include "classic_run/classic_run.h"
#include "domain_binding/domain_fields.h"
#include "stages/end_of_run.h"
#include "stages/gauge_triggers.h"
#include "domain_binding/init_2d_adapter.h"
#include "stages/jolda_run.h"
#include "domain_binding/links_2d2d_run.h"
#include "domain_binding/nesting_setup.h"
#include "classic_run/plot_output_run.h"
#include "run_state/setup_s2_state.h"
#include "stages/setup_s3_checks.h"
#include "run_outputs/structure_links.h"
#include "stages/user_routines_start.h"

namespace kivran::stages {

namespace {

namespace b2 = kivran::boundaries_2d;
namespace db = kivran::domain_binding;
namespace gc = kivran::geometry_control;
namespace rs = kivran::run_state;

// Domain 1 lies at index 0. A domain of 0 wraps round to the largest size_t, so a test of the form
// slot(d) < size() turns it away as well.
std::size_t slot(int domain) { return static_cast<std::size_t>(domain - 1); }

// The boundary slots the reader filled for domain d; null when it filled none.
const b2::BcSlots* bc_slots_of(int domain) {
  // The pointer returned leads into this vector, so it holds only as long as the vector is not
  // resized.
  const std::vector<b2::BcSlots>& all = db::domain_bc_slots();
  return domain >= 1 && slot(domain) < all.size() ? &all[slot(domain)] : nullptr;
}

// What set-up counted and linked of every domain the classic run steps.
classic_run::ClassicRunSetup classic_run_setup() {
  const rs::SetupS2State& s2 = rs::setup_s2_state();
  classic_run::ClassicRunSetup run;
  for (int d = 1; d <= classic_run::classic_domain_count(); ++d) {
    classic_run::ClassicDomainSetup x;
    // The counts and inputs lists are tested separately; a domain beyond the end of either keeps
    // the defaults of ClassicDomainSetup for that part.
    if (slot(d) < s2.counts.size()) {
      const rs::DomainCounts& n = s2.counts[slot(d)];
      const rs::BcSizeRecord& b = n.bc;
      // One source is enough: a domain with no boundary but with a rainfall layer still counts as
      // having boundary inputs.
      x.boundary_inputs = b.nbc > 0 || b.sa_input_count > 0 || b.rf_gauge_count > 0 || n.rainfall_layers ||
                          n.global_rainfall;
      x.wind_wave = n.wind_wave;
      x.variable_z_points = n.variable_z_zpt_count;
    }
    if (slot(d) < s2.inputs.size()) {
      x.infiltration = s2.inputs[slot(d)].infiltration;
      x.fc_input = s2.inputs[slot(d)].fc_input;
    }
    x.bc_slots = bc_slots_of(d);
    // A null result marks a domain that is not nested, and x.nest then stays at its defaults.
    if (const db::NestedDomain* nd = db::nested_domain(d)) {
      x.nested = true;
      x.nest.parent = nd->parent;
      x.nest.cells = nd->ring;
      x.nest.parent_cells = nd->parent_cells;
    }
    run.domains.push_back(std::move(x));
  }
  // Goes over all counts records, not just the domains listed above, so a domain past the classic
  // run's count can set the flag too.
  for (const rs::DomainCounts& n : s2.counts) run.any_wind_wave = run.any_wind_wave || n.wind_wave;
  run.one_d = rs::one_d_active();
  if (run.one_d) run.one_d_steps_in_largest_2d = rs::one_d_setup_record().steps_in_largest_2d;
  run.water_density = b2::water_density(db::init_2d_settings());
  return run;
}

// Domain d's start state and fields (the domain made current).
classic_run::ClassicDomainBinding classic_domain_binding(int domain, const rs::Workspace5& w) {
  // Has to come first: the grid taken from domain_2d() below is that of the current domain, and
  // the fields would otherwise be laid over another domain's grid.
  gc::kdinit_2d_domain(domain);
  classic_run::ClassicDomainBinding b;
  b.start = &db::init_2d_domain(domain, w);
  std::vector<classic_run::ClassicDomainGrids>& kept = classic_domain_grids();
  if (kept.size() <= slot(domain)) kept.resize(slot(domain) + 1);
  b.grids = &kept[slot(domain)];
  const classic_solver::SolverGrid g = classic_solver::SolverGrid::of(gc::domain_2d());
  // Both helpers fix the domain, workspace and grid, so the bindings below differ only in the
  // field they name; rf is for real fields and lf for integer ones.
  auto rf = [&](rs::WsField f) { return db::real_field(domain, f, w, g); };
  auto lf = [&](rs::WsField f) { return db::int_field(domain, f, w, g); };
  b.h1 = rf(rs::WsField::kH1);
  b.xs = rf(rs::WsField::kXS);
  b.uline_count = lf(rs::WsField::kULineCount);
  b.uline_cells = lf(rs::WsField::kULineCells);
  b.vline_count = lf(rs::WsField::kVLineCount);
  b.vline_cells = lf(rs::WsField::kVLineCells);
  b.stu = rf(rs::WsField::kStU);
  b.stv = rf(rs::WsField::kStV);
  b.stu0 = rf(rs::WsField::kStU0);
  b.stv0 = rf(rs::WsField::kStV0);
  b.stu1 = rf(rs::WsField::kStU1);
  b.stv1 = rf(rs::WsField::kStV1);
  b.face_settings = cell_face_settings(domain);
  b.has_links = domain_has_links(domain);
  if (control_passes::first_pass_settings().user_defined_routines) {
    b.user.ints = user_slice(w.ia, "ud.I1", domain);
    b.user.reals = user_slice(w.a, "ud.R1", domain);
    b.user.logicals = user_slice(w.l, "ud.L1", domain);
  }
  return b;
}

// What the boundary step and the account read of set-up's records.
classic_run::ClassicBoundaryInputs classic_boundary_inputs(int n_domains) {
  classic_run::ClassicBoundaryInputs in;
  in.bc_slots = &db::domain_bc_slots();
  in.hq_cells = &rs::auto_hq_cells();
  // Pushed in domain order, so the rows of domain d lie at index d - 1.
  for (int d = 1; d <= n_domains; ++d) in.variable_z.push_back(db::domain_variable_z_rows(d));
  in.materials = db::init_2d_materials();
  in.defaults_year = db::init_2d_settings().defaults_year;
  return in;
}

// Each domain's QS records tied to the structure groups the set-up built.
classic_run::PlotOutputSetup plot_output_setup() {
  classic_run::PlotOutputSetup in;
  in.couples_1d = rs::one_d_active();
  const std::vector<time_step::StructureGroupRecord>& records = run_outputs::structure_flow_table().records;
  int domain = 0;
  for (const commands::PlotOutputTables& t : commands::domain_plot_outputs().tables) {
    ++domain;
    std::vector<classic_run::PoStructureLink>& links = in.structures.emplace_back(classic_run::qs_record_count(t));
    for (std::size_t k = 0; k < links.size(); ++k) {
      // QS records count from 1 within their domain: k = 0 asks for record 1.
      const std::int32_t g = run_outputs::qs_record_number(domain, static_cast<std::int32_t>(k + 1));
      links[k].group = g;
      // The group number is kept even when it matches no record; the two object names then stay at
      // their defaults. A valid g of 3 reads records[2].
      if (g < 1 || static_cast<std::size_t>(g) > records.size()) continue;
      links[k].us_object = records[static_cast<std::size_t>(g - 1)].hu_item;
      links[k].ds_object = records[static_cast<std::size_t>(g - 1)].hd_item;
    }
  }
  return in;
}

}  // namespace

void start_classic_run(const rs::Workspace5& w) {
  // The order is fixed: begin takes the facts of all domains, each domain is then added from 1
  // upward, and finish closes the start with the boundary inputs.
  classic_run::begin_classic_run(classic_run_setup());
  const int n = classic_run::classic_domain_count();
  for (int d = 1; d <= n; ++d) classic_run::add_classic_domain(d, classic_domain_binding(d, w));
  classic_run::finish_classic_run(classic_boundary_inputs(n), w.a);
}

void take_link_lists(int domain, int nx, int ny, std::span<const real> dc) {
  // A domain without links passes null even when the reader filled boundary slots for it.
  classic_run::take_link_lists(domain, nx, ny, dc, domain_has_links(domain) ? bc_slots_of(domain) : nullptr);
}

void kivran_s4c(real& time, std::int32_t half_step_index, const rs::Workspace5& w, logical4& stop) {
  // The test is made on every half step, so a workspace with another A array gets a fresh start
  // here.
  if (!classic_run::classic_run_started(w.a)) start_classic_run(w);
  // The time passed in is not read; it is replaced by the time the run returns.
  time = classic_run::classic_run_half_step(half_step_index, stop);
}

std::int32_t start_plot_output_run() {
  const commands::ControlSettings& c = commands::control_settings();
  // Must run before plot_output_run() is read below, because the location count comes from the
  // store started here.
  const std::int32_t capacity = classic_run::begin_plot_output_run(plot_output_setup());
  const classic_run::PlotOutputRun& r = classic_run::plot_output_run();
  rs::EndOfRunSettings& e = rs::end_of_run_settings();
  // Emptied first so that a repeated start does not append a second set of flags; afterwards there
  // is one flag per domain table, in order.
  e.domain_long_profiles.clear();
  for (const commands::PlotOutputTables& t : commands::domain_plot_outputs().tables)
    e.domain_long_profiles.push_back(!t.profiles.empty());
  e.po_on = r.locations > 0;
  e.po_locations = r.locations;
  e.route_cutoff_points = gc::kgc_layer_state().route_table.count() > 0;
  start_gauge_triggers();
  e.gis_result_prefix = c.end_stage.output_prefix;
  e.gis_suffix = control_passes::first_pass_settings().gis_output_extension;
  // Needs both the switch and an open file: with an ncid of 0 the end of the run sees no NetCDF
  // series.
  e.netcdf_ts = c.series_display.time_series_output_nc && output_formats::ts_nc_file().ncid != 0;
  e.ts_ncid = output_formats::ts_nc_file().ncid;
  return capacity;
}

}  // namespace kivran::stages
