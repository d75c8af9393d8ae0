#include "run_outputs/workspace_outputs.h"

#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

#include "boundaries_2d/init_2d.h"
#include "commands/control_settings.h"
#include "commands/pass2.h"
#include "control_passes/run_logs.h"
#include "control_passes/scenarios.h"
#include "core/console.h"
#include "core/fill_changed.h"
#include "core/line_reader.h"
#include "core/messages.h"
#include "core/not_available.h"
#include "core/numbers.h"
#include "gis_objects/calibration_layer.h"
#include "gis_objects/domain_2d.h"
#include "grid_solver_coupling/velix_results.h"
#include "kivran/module_reset.h"
#include "map_output/auto_terminate.h"
#include "map_output/map_output_driver.h"
#include "map_output/map_state.h"
#include "map_output/map_writers.h"
#include "map_output/structure_maxima.h"
#include "network_reader/results_1d.h"
#include "network_reader/structure_flow_entries.h"
#include "classic_run/classic_run.h"
#include "domain_binding/domain_fields.h"
#include "domain_binding/init_2d_adapter.h"
#include "run_outputs/ortis_groups.h"
#include "classic_run/plot_output_run.h"
#include "run_state/setup_s2_state.h"
#include "run_state/end_of_run_settings.h"
#include "run_outputs/structure_links.h"
#include "run_state/workspace_fields.h"

namespace kivran::run_outputs {
namespace {

namespace mo = kivran::map_output;
namespace cs = kivran::classic_solver;
namespace nr = kivran::network_reader;
namespace db = kivran::domain_binding;
namespace rs = kivran::run_state;

// The column the calibration layers' copies add.
constexpr const char* kCalibrationColumn = "Max_H";

struct RunOutputs {
  rs::WorkspaceRefs w;  // the workspace of the map-output call in progress
  // Per domain: the largest depth times speed of each cell so far, which the auto-terminate
  // test compares the current one with.
  std::vector<std::vector<double>> max_dv;
  std::vector<real> max_level;  // the grid solver's running maximum level, pulled with Z0
  // Per domain: the fields a grid-solver run's map output reads, over the workspace.
  std::vector<cs::ClassicDomain<real>> grid_solver_domains;
  // Per structure-flow record: a QS line's domain and its structure there, or a structure
  // group's (0, its number in the 1D step's entries).
  std::vector<std::pair<int, int>> structure_locations;
  void reset() { *this = RunOutputs{}; }
};
RunOutputs& run_outputs() {
  static RunOutputs r;
  return r;
}
[[maybe_unused]] const bool kResetAdded = add_module_reset([] { run_outputs().reset(); });

rs::Workspace5 workspace() {
  const rs::WorkspaceRefs& w = run_outputs().w;
  return {w.a, w.ia, w.l, w.d, w.c};
}

std::size_t slot(int d) { return static_cast<std::size_t>(d - 1); }

// The domain number of a structure location that is a QS line of the quadtree mesh.
constexpr int kQuadtreeLines = -1;

// A per-domain slice of the workspace, or nothing when it is not laid out full size.
template <class T>
std::span<T> workspace_slice(T* base, std::string_view name, int d, std::size_t cells) {
  const rs::WorkspaceLayout& layout = rs::setup_s2_state().layout;
  const std::string n(name);
  const std::int64_t offset = layout.offset(n, d);
  if (base == nullptr || offset < 1 || layout.size_of(n, d) < static_cast<std::int64_t>(cells)) return {};
  return {base + (offset - 1), cells};
}

}  // namespace

// The zone's cell flags on domain d as set-up left them in the workspace.
std::span<const logical4> zone_cells(int zone, int d) {
  const gis_objects::Domain2D& dom = gis_objects::domains_2d().list.at(slot(d));
  const std::size_t cells = static_cast<std::size_t>(dom.nx) * static_cast<std::size_t>(dom.ny);
  const std::span<logical4> f = workspace_slice(run_outputs().w.l, rs::zone_flags_slice(zone), d, cells);
  if (f.empty()) core::not_available("The cells of output zone " + std::to_string(zone) + " are");
  return f;
}

namespace {

std::vector<double>& max_dv_of(int d, std::size_t cells) {
  std::vector<std::vector<double>>& all = run_outputs().max_dv;
  if (all.size() < static_cast<std::size_t>(d)) all.resize(static_cast<std::size_t>(d));
  std::vector<double>& m = all[slot(d)];
  if (m.size() != cells) m.assign(cells, 0.0);
  return m;
}

}  // namespace

// The classic scheme keeps the Z0 hazard maximum among the map output's statistics.
void auto_terminate_copy(int d) {
  gis_objects::kdinit_2d_domain(d);
  mo::MapDomainStore& st = mo::domain_store(d);
  std::vector<double>& m = max_dv_of(d, st.cells());
  const int z0 = mo::auto_terminate_settings().at_hazard_z0_position;
  const std::vector<mo::StoreGrid>& values = st.hazard_max[1];
  if (z0 < 1 || static_cast<std::size_t>(z0) > values.size()) return;  // set-up refuses such a run
  mo::copy_auto_terminate_max_dv(values[static_cast<std::size_t>(z0 - 1)], m);
}

void auto_terminate_assess(int d, double time) {
  const int solver = mo::map_run_settings().solver_select;
  if (solver != 1 && solver != 2) core::not_available("Auto terminate on the quadtree solver is");
  gis_objects::kdinit_2d_domain(d);
  const mo::MapDomainInput in = mo::map_domain_input(d);
  const std::size_t cells = in.cells();
  const rs::WorkspaceRefs& w = run_outputs().w;
  // The grid solver keeps the running maxima of the level and of Z0 itself.
  if (solver == 2) {
    const mo::AutoTerminateSettings& at = mo::auto_terminate_settings();
    std::vector<real>& level = run_outputs().max_level;
    level.assign(cells, real(0));
    grid_solver_coupling::velix_pull_auto_terminate_maxima(at.at_h_position, at.at_z0_position, level,
                                                           max_dv_of(d, cells));
  }
  mo::assess_auto_terminate(core::message_channels().log_unit,
                            workspace_slice(w.ia, rs::kAutoTerminateFlagsSlice, d, cells),
                            workspace_slice(w.l, rs::kPreviousWetSlice, d, cells), in.wet, in.zc, in.h, in.speed, 2,
                            max_dv_of(d, cells), time);
}

namespace {

// A grid-solver run binds no classic domains: its map output reads the second-level copies
// of the pulled levels and velocities and the flags set at the output time, as the classic
// scheme's map output reads its own.
const cs::ClassicDomain<real>* grid_solver_domain(int d) {
  std::vector<cs::ClassicDomain<real>>& all = run_outputs().grid_solver_domains;
  if (all.size() < static_cast<std::size_t>(d)) all.resize(static_cast<std::size_t>(d));
  cs::ClassicDomain<real>& cd = all[slot(d)];
  const rs::Workspace5 w = workspace();
  gis_objects::kdinit_2d_domain(d);
  cd.number = d;
  cd.g = cs::SolverGrid::of(gis_objects::domain_2d());
  const boundaries_2d::Init2dGrids& G = db::init_2d_domain(d, w).grids;
  cs::SweepFields<real>& f = cd.f;
  f.code = G.code;
  f.dc = G.zc, f.dh = G.zh, f.du = G.zu, f.dv = G.zv;
  f.h2 = db::real_field(d, rs::WsField::kH2, w, cd.g);
  f.u2 = db::real_field(d, rs::WsField::kU2, w, cd.g);
  f.v2 = db::real_field(d, rs::WsField::kV2, w, cd.g);
  f.cwet = db::int_field(d, rs::WsField::kCwet, w, cd.g);
  f.uwet = db::flag_field(d, rs::WsField::kUwet, cd.g);
  f.vwet = db::flag_field(d, rs::WsField::kVwet, cd.g);
  f.wfu = G.face_factor_u, f.wfv = G.face_factor_v;
  f.fru = G.frt_u_prev, f.frv = G.frt_v_prev;
  f.nuc = G.visc_a, f.nuu = G.visc_b1, f.nuv = G.visc_b2;
  cd.x.material = G.material;
  return &cd;
}

}  // namespace

void prepare_run_outputs(const rs::WorkspaceRefs& w, bool first_call) {
  run_outputs().w = w;
  if (!first_call) return;
  const mo::AutoTerminateSettings& at = mo::auto_terminate_settings();
  mo::MapRunSettings& s = mo::map_run_settings();
  s.auto_terminate = at.enabled;
  s.auto_terminate_start = at.start_time;
}

const cs::ClassicDomain<real>* map_output_domain(int d) {
  const classic_run::ClassicRun& run = classic_run::current_run();
  if (d < 1) return nullptr;
  if (!run.domains.empty())
    return static_cast<std::size_t>(d) <= run.domains.size() ? &run.domains[slot(d)] : nullptr;
  return mo::map_run_settings().solver_select == 2 ? grid_solver_domain(d) : nullptr;
}

void output_wet_flags(const cs::SolverGrid& g, double wet_dry_depth, const OutputWetFields& f) {
  const std::size_t n = g.cells();
  if (f.h.size() < n || f.wet.size() < n || f.uwet.size() < n || f.vwet.size() < n || f.zc.size() < n) return;
  // Beds are stored as depths below datum, so a level plus the stored value is a depth.
  const auto over = [&](std::size_t k, std::span<const real> bed, std::size_t face) {
    return bed.size() > face && wet_dry_depth < static_cast<double>(f.h[k]) + static_cast<double>(bed[face]);
  };
  // Cleared where set: the flags of a dry domain stay on the fresh pages they were bound to.
  core::fill_changed(f.wet.first(n), std::int32_t{kFalse4});
  for (std::span<std::int8_t> s : {f.uwet, f.vwet}) core::fill_changed(s.first(n), std::int8_t{0});
  for (int j = std::max(g.j1, 1); j <= std::min(g.j2, g.ny); ++j)
    for (int i = std::max(g.i1, 1); i <= std::min(g.i2, g.nx); ++i) {
      const std::size_t k = g.at(i, j);
      if (f.code.size() > k && f.code[k] >= 1 && over(k, f.zc, k)) f.wet[k] = kTrue4;
      // A face between two cells of the window is wet when either cell's level stands above it:
      // u-face (i, j) lies between cells (i, j) and (i, j + 1) along x, v-face (i, j) between
      // (i, j) and (i + 1, j) along y.
      if (j < std::min(g.j2, g.ny) && (over(k, f.zu, k) || over(g.at(i, j + 1), f.zu, k))) f.uwet[k] = cs::kFlagTrue;
      if (i < std::min(g.i2, g.nx) && (over(k, f.zv, k) || over(g.at(i + 1, j), f.zv, k))) f.vwet[k] = cs::kFlagTrue;
    }
}

void set_output_wet_flags(int d, const rs::Workspace5& w) {
  gis_objects::kdinit_2d_domain(d);
  const gis_objects::Domain2D& dom = gis_objects::domain_2d();
  const cs::SolverGrid g = cs::SolverGrid::of(dom);
  const boundaries_2d::Init2dGrids& G = db::init_2d_domain(d, w).grids;
  output_wet_flags(g, dom.wet_dry_depth,
                   {G.code, db::real_field(d, rs::WsField::kH2, w, g), G.zc, G.zu, G.zv,
                    db::int_field(d, rs::WsField::kCwet, w, g), db::flag_field(d, rs::WsField::kUwet, g),
                    db::flag_field(d, rs::WsField::kVwet, g)});
}

void check_map_output_writers() {
  using Flags = commands::MapFormatFlags;
  const mo::MapWriters& w = mo::map_writers();
  const bool point_formats = w.point_formats != nullptr;
  const struct {
    bool Flags::*flag;
    bool installed;
    std::string_view what;
  } formats[] = {
      {&Flags::map_output_t3, point_formats, "The Blue Kenue (T3) map output is"},
      {&Flags::map_output_wrb, point_formats, "The flood viewer's point (WRB) map output is"},
      {&Flags::map_output_wrr, point_formats, "The flood viewer's grid (WRR) map output is"},
      {&Flags::map_output_wrc, w.wrc_step != nullptr, "The flood viewer's cell (WRC) map output is"},
      {&Flags::map_output_kgo, point_formats, "The binary grid (KGO) map output is"},
      {&Flags::map_output_hrasc, w.hr_grid != nullptr, "The high-resolution grid (HRASC) map output is"},
      {&Flags::map_output_hrflt, w.hr_grid != nullptr, "The high-resolution grid (HRFLT) map output is"},
  };
  const commands::ControlSettings& c = commands::control_settings();
  std::vector<const Flags*> asked{&c.map_output.formats};
  for (const commands::OutputZone& z : c.zones) asked.push_back(&z.map.formats);
  for (const Flags* a : asked)
    for (const auto& f : formats)
      if (a->*f.flag && !f.installed) core::not_available(f.what);
}

void setup_run_outputs() {
  check_map_output_writers();
  // The structure-flow locations of every domain, in order, each with a record that holds
  // no data until its first step.
  mo::StructureMaximaRun& sm = mo::structure_maxima_run();
  std::vector<std::pair<int, int>>& where = run_outputs().structure_locations;
  sm.records.clear();
  sm.largest_flow.clear();
  where.clear();
  const std::vector<commands::PlotOutputTables>& tables = commands::domain_plot_outputs().tables;
  for (std::size_t d = 0; d < tables.size(); ++d)
    for (const commands::PoEntry& e : tables[d].entries) {
      if (e.type != 37) continue;
      mo::StructureMaximaRecord r;
      r.id = e.name;
      sm.records.push_back(r);
      where.emplace_back(static_cast<int>(d + 1), e.i2);
    }
  // The quadtree mesh's QS lines are the first records of the model's table.
  const StructureFlowTable& table = structure_flow_table();
  if (commands::control_settings().solver_select == 3)
    for (std::int32_t g = 0; g < table.qs_count && static_cast<std::size_t>(g) < table.records.size(); ++g) {
      mo::StructureMaximaRecord r;
      r.id = table.records[static_cast<std::size_t>(g)].name;
      sm.records.push_back(r);
      where.emplace_back(kQuadtreeLines, static_cast<int>(g + 1));
    }
  // The network's structure groups follow the QS lines in the model's table.
  for (std::size_t g = static_cast<std::size_t>(table.qs_count); g < table.records.size(); ++g) {
    mo::StructureMaximaRecord r;
    r.id = table.records[g].name;
    sm.records.push_back(r);
    where.emplace_back(0, static_cast<int>(g + 1));
  }
  rs::end_of_run_settings().structures_2d = !sm.records.empty();
  rs::end_of_run_settings().calibration_files = commands::control_settings().caches.calibration_points_file_count;
}

void track_structure_maxima(double time, bool po_due) {
  const std::vector<std::pair<int, int>>& where = run_outputs().structure_locations;
  const classic_run::PlotOutputRun& po = classic_run::plot_output_run();
  const std::vector<nr::StructureFlowEntry>& entries = nr::structure_flow_entries().entries;
  // The 1D record this plot-output time belongs to, found from the 1D output times: the 1D
  // step stores its record at the run start itself but a step late once it smooths.
  nr::Results1d& results = nr::results_1d();
  std::int32_t column = 0;
  if (po_due && results.n_structures > 0 && rs::end_of_run_settings().one_d_outputs &&
      results.record_interval > real(0)) {
    column = static_cast<std::int32_t>(
                 std::lround((time - static_cast<double>(results.first_record_time)) /
                             static_cast<double>(results.record_interval))) +
             1;
    if (column > results.max_records) {
      const std::string line = "Should not be here [iwrt > jw] - please contact " + std::string(core::kSupportContact) +
                               "  iwrt =" + core::edit_i(column, 4) + "  jw =" + core::edit_i(results.max_records, 4);
      core::write_console_and_log(control_passes::run_logs().log_unit, line);
      column = 0;
    }
  }
  for (std::size_t n = 0; n < where.size(); ++n) {
    const auto [d, k] = where[n];
    double below = 0, above = 0, a_below = 0, a_above = 0, up = 0, down = 0;
    if (d == kQuadtreeLines) {
      QtStructureValues v;
      if (!quadtree_structure_values(k, v)) continue;
      below = v.below, above = v.above, a_below = v.area_below, a_above = v.area_above;
      up = v.upstream, down = v.downstream;
    } else if (d == 0) {
      if (k < 1 || static_cast<std::size_t>(k) > entries.size()) continue;
      const nr::StructureFlowEntry& e = entries[static_cast<std::size_t>(k - 1)];
      below = e.flow_1, above = e.flow_2, a_below = e.area_1, a_above = e.area_2;
      up = e.level_us, down = e.level_ds;
    } else {
      if (d < 1 || static_cast<std::size_t>(d) > po.domains.size()) continue;
      const std::vector<classic_run::PoStructure>& st = po.domains[slot(d)].structures;
      if (k < 1 || static_cast<std::size_t>(k) > st.size()) continue;
      const classic_run::PoStructure& s = st[static_cast<std::size_t>(k - 1)];
      below = s.flow_through, above = s.flow_outside, a_below = s.area_through, a_above = s.area_outside;
      up = s.us_level, down = s.ds_level;
    }
    mo::track_structure_maximum(n, below, above, a_below, a_above, up, down, time);
    if (column < 1 || n >= static_cast<std::size_t>(results.n_structures)) continue;
    const std::size_t at = static_cast<std::size_t>(column - 1) * static_cast<std::size_t>(results.n_structures) + n;
    if (at < results.sq_series.size()) results.sq_series[at] = static_cast<real>(below + above);
  }
}

namespace {

// The run's output folder, ending with a separator.
std::string output_folder() {
  std::string folder = commands::control_settings().files.output_folder;
  if (!folder.empty() && folder.back() != '/' && folder.back() != '\\') folder.push_back('/');
  return folder;
}

}  // namespace

void write_calibration_points(std::int32_t domain, std::int32_t file_index) {
  const commands::ControlSettings& c = commands::control_settings();
  const mo::MapDomainStore& store = mo::domain_store(domain);
  std::vector<bool> allowed(store.ever_wet.size());
  for (std::size_t k = 0; k < allowed.size(); ++k) allowed[k] = is_true(store.ever_wet[k]);
  gis_objects::DomainFrame frame = gis_objects::check_frame(gis_objects::domain_2d());
  frame.number = domain;
  frame.n_domains = std::max<int>(c.domains.two_d_domain_count, 1);
  gis_objects::CalibrationInput in;
  in.output_folder = output_folder();
  in.layer_files.assign(c.caches.calibration_points_file.begin(), c.caches.calibration_points_file.end());
  in.column_name = kCalibrationColumn;
  gis_objects::write_grid_check_files("CalibPoints", control_passes::run_logs().log_unit, file_index, store.max_h[1],
                                      allowed, frame, in);
}

void write_structure_maxima() {
  mo::StructureMaximaRun& sm = mo::structure_maxima_run();
  if (sm.written) return;
  const control_passes::SimulationNaming& n = control_passes::simulation_naming();
  sm.output_folder = output_folder();
  sm.simulation_name = n.simulation_name;
  sm.control_file = n.simulation_control_name;
  mo::write_structure_maxima_csv(sm.records);
}

}  // namespace kivran::run_outputs
