#include "stages/sizing_scans.h"

#include <algorithm>
#include <vector>

#include "boundary_database/bc_cell_picker.h"
#include "boundary_database/bc_sizing_pass.h"
#include "commands/control_settings.h"
#include "commands/prescan.h"
#include "control_passes/block_grammar.h"
#include "control_passes/build_identity.h"
#include "control_passes/first_pass_settings.h"
#include "control_passes/scenarios.h"
#include "core/commands.h"
#include "core/console.h"
#include "core/line_reader.h"
#include "core/not_available.h"
#include "core/numbers.h"
#include "core/paths.h"
#include "core/prompts.h"
#include "core/text.h"
#include "core/units.h"
#include "domain_binding/bc_reader_adapter.h"
#include "elevation/geometry_layer_reader.h"
#include "elevation/z_routes.h"
#include "geometry_control/domain_2d.h"
#include "gis/gis_close.h"
#include "gis/gis_header_read.h"
#include "gis/gis_layer_table.h"
#include "gis/gis_open.h"
#include "kivran/module_reset.h"
#include "network_reader/network_tables.h"
#include "run_state/setup_s2_state.h"
#include "run_state/workspace_services.h"
#include "stages/dimension_pass.h"
#include "stages/setup_s2.h"

namespace kivran::stages {

namespace rs = kivran::run_state;

namespace {

// Records of a GIS object or receptor layer: the layer is opened for reading only as long as
// its header takes.
std::int32_t count_layer_records(const std::string& path) {
  int id = gis::OpenGIS(path, "", "I ", false);
  gis::gisReadHeader(id);
  const std::int32_t n = gis::gisNumberRecords(id);
  gis::gisCloseLayer(id);
  return n;
}

// A route object may carry its own cut-off values, more than "Set Route Cut Off Value" gives:
// the cut-off slots are sized for the most that any one route was counted with.
std::int32_t count_geometry_layer(const std::string& command, const std::string& value, int log_unit,
                                  const std::string& mode, std::int32_t& sgs_points, std::int64_t& route_cells,
                                  std::int64_t& longest_route) {
  elevation::route_count_figures().reset();
  load_shape_kind_settings(geometry_control::domains_2d().current);
  const std::int32_t n =
      elevation::count_geometry_layer(command, value, log_unit, mode, sgs_points, route_cells, longest_route);
  rs::ScanRunState& scan = rs::scan_run_state();
  scan.max_route_cutoff_values = std::max(scan.max_route_cutoff_values, elevation::route_count_figures().max_cut_offs);
  return n;
}

using core::str_contains_nocase;
using core::trimmed_int;

void layer_fatal(std::string_view text) { rs::s2_fatal(text); }

control_passes::BlockGrammarPolicy layer_scan_policy() {
  control_passes::BlockGrammarPolicy p;
  p.read_override_files = false;
  p.misplaced_full_report = false;
  p.misplaced_no_level = "[20].";
  p.misplaced_wrong_level = "[21].";
  p.else_skip_names_slot = true;
  p.check_balance_at_end = false;  // checked below with the .kgc's own text
  p.pause_shows_raw_line = false;
  p.fatal_message = &layer_fatal;
  return p;
}

std::int32_t count_layer(const control_passes::CommandLine& c, const char* mode, std::int32_t& sgs_points,
                         int log_unit) {
  sgs_points = 0;
  rs::ScanRunState& run = rs::scan_run_state();
  std::int64_t route_cells = 0, longest = 0;
  const std::int32_t n = count_geometry_layer(c.command, c.value, log_unit, mode, sgs_points, route_cells, longest);
  run.route_cell_total += route_cells;
  run.max_route_cells = std::max(run.max_route_cells, longest);
  return n;
}

}  // namespace

void scan_kgc_layers(const std::string& kgc, const std::string& label, rs::DomainCounts& counts, bool sgs,
                     int log_unit) {
  rs::ScanRunState& run = rs::scan_run_state();
  core::console_line("Counting any Variable Zpt, SGS Zpt, FC and/or Layered FC Shapes...");
  if (log_unit > 0) rs::s2_log_line(log_unit, "Counting any Variable Zpt, SGS Zpt,FC and/or Layered FC Shapes...");
  const std::string folder = std::string(core::trim(core::path_folder(kgc)));
  int unit = 0;
  core::open_unit(unit, "I ", kgc, 0);
  counts.variable_z_zpt_count = counts.layered_fc_side_count = counts.sgs_zshape_zpt_count = 0;
  const control_passes::ControlFileStack saved = control_passes::control_file_stack();
  control_passes::control_file_stack().reset();
  control_passes::control_file_stack().main_unit = unit;
  control_passes::BlockGrammarWalker walker(layer_scan_policy(), control_passes::WalkContext{folder, {}, log_unit});
  walker.start_scan();
  auto report = [&](const std::string& text) { core::write_console_and_log(log_unit, text); };
  control_passes::CommandLine c;
  std::int32_t sgs_points = 0;
  while (walker.next(c)) {
    const std::string& cmd = c.command;
    if (core::is_read_gis_command(cmd, "VARIABLE Z SHAPE")) {
      const std::int32_t n = count_layer(c, "Z_VARIABLE", sgs_points, log_unit);
      counts.variable_z_zpt_count += n;
      report("...Found " + trimmed_int(n) + " Variable Z Shape Zpts.");
    } else if (core::is_read_gis_command(cmd, "FC SHAPE") && !str_contains_nocase(cmd, "LAYERED")) {
      const std::int32_t n = count_layer(c, "FC_S1", sgs_points, log_unit);
      counts.fc_side_count += n;
      report("...Found " + trimmed_int(n) + " FC Shape Cell Sides.");
    } else if (core::is_read_gis_command(cmd, "LAYERED FC SHAPE")) {
      const std::int32_t n = count_layer(c, "LAYERED_FC_S1", sgs_points, log_unit);
      counts.layered_fc_side_count += n;
      if (sgs) counts.sgs_zshape_zpt_count += sgs_points;
      report("...Found " + trimmed_int(n) + " Layered FC Shape Cell Sides.");
    } else if (str_contains_nocase(cmd, "SET ROUTE CUT OFF VALUE")) {
      run.max_route_cutoff_values = std::max(run.max_route_cutoff_values, core::count_numbers_in_text(c.value));
    } else if (core::is_read_gis_command(cmd, "Z SHAPE ROUTE")) {
      const std::int32_t n = count_layer(c, "Z_ROUTE", sgs_points, log_unit);
      run.route_count = std::min(run.route_count + std::max(n, 0), rs::kMaxRoutes);
      report("...Found " + trimmed_int(run.route_count) + " Z Shape Routes representing a total of " +
             trimmed_int(run.route_cell_total) + " cell centres or sides.");
    } else if (core::is_read_gis_command(cmd, "Z SHAPE")) {
      if (!sgs) continue;
      const std::int32_t n = count_layer(c, "Z_SHAPE", sgs_points, log_unit);
      counts.sgs_zshape_zpt_count += n;
      report("...Found " + trimmed_int(n) + " SGS Z Shape Zpts (ZC/ZU/ZV).");
    } else if ((core::is_read_gis_command(cmd, "OBJECT") || core::is_read_gis_command(cmd, "RECEPTOR")) &&
               str_contains_nocase(cmd, "RECORD GAUGE DATA")) {
      if (run.object_layer_count >= rs::kMaxObjectLayers) {
        rs::s2_warning("WARNING 2068 - Exceeded limit of " + trimmed_int(rs::kMaxObjectLayers) +
                   " Read GIS Object/Receptor layers.  Layer ignored.");
        core::pause_simulation();
        continue;
      }
      const std::string path = core::path_join(folder, c.value);
      const std::int64_t n = count_layer_records(path);
      const auto k = static_cast<std::size_t>(run.object_layer_count);
      run.object_layer_first[k] = run.object_record_total + 1;
      run.object_record_total += n;
      run.object_layer_total[k] = run.object_record_total;
      run.object_layer_files[k] = path;
      ++run.object_layer_count;
      report("...Found " + trimmed_int(n) + " GIS Object/Receptor records in layer " +
             trimmed_int(run.object_layer_count) + ".  Total found thus far = " + trimmed_int(run.object_record_total));
    }
  }
  const int level = walker.if_level();
  control_passes::control_file_stack() = saved;
  core::close_unit(unit);
  if (level != 0)
    rs::s2_fatal("ERROR 0043 - Mismatch in number of \"If Scenario/If Event\" and \"End If\" commands in .kgc file.");
  const std::string lab = std::string(core::trim(label));
  report("...Found total of " + trimmed_int(counts.variable_z_zpt_count) + " Variable Z Shape Zpts in 2D Domain " +
         lab + ".");
  report("...Found total of " + trimmed_int(counts.fc_side_count) + " FC Shape Cell Sides in 2D Domain " + lab + ".");
  report("...Found total of " + trimmed_int(counts.layered_fc_side_count) +
         " Layered FC Shape Cell Sides in 2D Domain " + lab + ".");
}

void prescan_plot_output(int domain, int n_domains, rs::DomainCounts& counts, const std::string& label, int log_unit) {
  S2Services& svc = s2_services();
  std::int32_t n[6] = {0, 0, 0, 0, 0, 1};
  // Without the prescan a model cannot have plot output: the control files are what it reads.
  if (svc.prescan_plot_output != nullptr) svc.prescan_plot_output(log_unit, domain, n_domains, n);
  counts.po_location_count = std::max(n[0], 0);
  counts.po_line_count = n[1];
  counts.max_po_line_cells = n[2];
  counts.max_po_object_cells = n[3];
  counts.lp_segment_count = std::max(n[4], 0);
  counts.max_lp_segment_cells = std::max(n[5], 1);
  if (counts.po_location_count > 0 || counts.lp_segment_count > 0) rs::scan_run_state().time_series_output = true;
  if (log_unit > 0) {
    const std::string lab = core::pad(label, 12);
    rs::s2_log_line(log_unit, lab + ": Number of PO Time Series Locations:..." +
                              core::pad_left(std::to_string(counts.po_location_count), 6));
    rs::s2_log_line(log_unit, lab + ": Number of LP Profile Locations:......." +
                              core::pad_left(std::to_string(counts.lp_segment_count), 6));
  }
}

namespace {

// Twenty integers of four characters each, or nothing.
bool read_dimension_line(const std::string& line, std::array<std::int32_t, 20>& v) {
  for (std::size_t k = 0; k < 20; ++k) {
    if (line.size() < 4 * k + 1) return false;
    const std::string field = std::string(core::trim(line.substr(4 * k, 4)));
    std::int64_t x = 0;
    if (field.empty() || !core::parse_int(field, x)) return false;
    v[k] = static_cast<std::int32_t>(x);
  }
  return true;
}

}  // namespace

void scan_boundaries(const std::string& kbc, int domain, const std::string& label, std::int64_t padded_cells,
                     StageOneWork& work, const BcRecordOptions& options, rs::DomainCounts& counts, int log_unit) {
  // Every domain's record starts from zeros: counts its dimension line does not carry are
  // not another domain's.
  rs::BcSizeRecord r;
  int unit = 0;
  core::open_unit(unit, "I ", kbc, 0);
  core::UnitFile* f = core::unit_file(unit);
  std::array<std::string, 3> lines;
  bool three = true;
  for (std::string& l : lines)
    if (f == nullptr || !f->read_line(l)) three = false;
  std::array<std::int32_t, 20> v{};
  bool legacy = false;
  if (three) {
    std::string copy = lines[2];
    if (!core::substitute_variables(copy)) legacy = read_dimension_line(lines[2], v);
  }
  std::int32_t hx_max = 0;
  if (legacy) {
    r.nht = v[1];
    r.ht_max_length = v[2];
    r.nhs = v[3];
    r.hs_max_length = v[4];
    r.nqt = v[5];
    r.qt_max_length = v[6];
    r.nqc = v[7];
    r.nvt = v[9];
    r.vt_max_length = v[10];
    r.nvc = v[11];
    r.nsx = v[12];
    r.nhx = v[13];
    r.nwp = v[14];
    r.wp_max_length = v[15];
    r.nst = 2 * v[16];
    r.st_max_length = v[17];
    r.nvgt = v[18];
    r.vg_max_length = v[19];
    std::string skipped;
    if (!f->read_line(skipped)) rs::s2_fatal("ERROR 2193 - Unexpected end of file encountered during model setup.");
  } else {
    if (f != nullptr) f->rewind();
    const std::int64_t w = static_cast<std::int64_t>(sizeof(real));
    core::console_line("Allocating " + trimmed_int(((2 * padded_cells + 2500001) * w + 3200004) / 1000000) +
                       " Mb of temporary 2D domain memory (RAM)");
    S2Services& svc = s2_services();
    core::need(svc.scan_bc_file, "The boundary control file scan is");
    std::int32_t n[kBcScanFields] = {};
    svc.scan_bc_file(unit, log_unit, domain, work, n, counts.stream);
    counts.rainfall_layers = n[28] != 0;
    counts.global_rainfall = n[29] != 0;
    r.nht = n[0]; r.nhs = n[1]; r.nhq = n[2]; r.nqt = n[3]; r.nqc = n[4]; r.nvt = n[5]; r.nvc = n[6];
    r.nst = n[8]; r.nsh = n[9]; r.ht_max_length = n[10]; r.hs_max_length = n[11]; r.hq_max_length = n[12];
    r.qt_max_length = n[13]; r.vt_max_length = n[14]; r.nsx = n[15]; r.nhx = n[16]; r.nwp = n[17];
    r.wp_max_length = n[18]; r.st_max_length = n[20]; r.sh_max_length = n[21]; r.nvgt = n[22];
    r.vg_max_length = n[23]; r.sa_input_count = n[24]; r.max_sa_cells = n[25]; r.rf_gauge_count = n[26];
    hx_max = n[27];
    core::console_line("Deallocating temporary 2D domain memory (RAM)");
  }
  core::close_unit(unit);
  (void)label;
  complete_bc_record(r, hx_max, options, counts);
}

void complete_bc_record(rs::BcSizeRecord& r, std::int32_t hx_max_length, const BcRecordOptions& o, rs::DomainCounts& counts) {
  rs::ScanRunState& run = rs::scan_run_state();
  rs::GridRunState& flags = rs::grid_run_state();
  if (r.nst >= 1 || r.nsx >= 1 || r.nsh >= 1 || o.parent_of_nested) flags.cell_sources_present = true;
  if (o.gridded_rainfall) flags.cell_sources_present = true;
  r.wp_table_length = 4 * r.nwp + 16;
  if (r.sa_input_count >= 1) run.sa_inputs_present = true;
  r.nbc = r.nst + r.nsh + r.nqt + r.nqc + r.nht + r.nhs + r.nvt + r.nvc + r.nhx + r.nvgt + r.nhq;
  run.max_bc_table_length =
      std::max({run.max_bc_table_length, r.ht_max_length, r.hs_max_length, r.hq_max_length, r.qt_max_length,
                r.vt_max_length, r.wp_max_length, r.st_max_length, r.sh_max_length, r.vg_max_length, hx_max_length});
  if (o.sx_times_ten) r.nsx *= 10;
  if (o.rf_one_per_cell) r.rf_gauge_count = 1;
  counts.bc = r;
  counts.wind_wave = r.nwp >= 1;
  if (counts.wind_wave) run.wind_wave_bcs_present = true;
}

void plot_output_sizes(const commands::PlotOutputCounts& c, std::int32_t out[6]) {
  out[0] = c.series;
  out[1] = c.flow_lines;
  out[2] = c.longest_flow_line;
  out[3] = c.longest_flow_line + 1;
  out[4] = c.profile_segments;
  out[5] = c.longest_segment;
}

void prescan_domain_plot_outputs(int log_unit, int domain, int n_domains, std::int32_t counts[6]) {
  // The vertices of the plot-output objects name their cells as the boundaries' do.
  boundary_database::GridCellPicker picker(domain_binding::boundary_grid(domain));
  commands::prescan_control_files(control_passes::control_file_stack().main_unit, log_unit, domain, n_domains,
                                  picker);
  plot_output_sizes(commands::prescan_state().counts(domain), counts);
}

// The boundary file's sizing pass for set-up stage s2. The domain's grid comes from the
// domain itself once it is current; before that (stage s2 runs before any domain is made
// current) from the grid stage s2 has just worked out for it, so that cells are never
// judged against an empty grid.
void scan_domain_bc_file(int bc_unit, int log_unit, int domain, StageOneWork& /*work*/,
                         std::int32_t counts[kBcScanFields], bool& stream) {
  namespace bd = boundary_database;
  namespace gc = geometry_control;
  const commands::ControlSettings& cs = commands::control_settings();
  const commands::InterfaceSettings& in = cs.interface;
  const std::size_t k = static_cast<std::size_t>(domain - 1);
  bd::SizingCall call;
  call.unit = bc_unit;
  call.log_unit = log_unit;
  call.domain = domain;
  call.zero_before = cs.bc_events.bc_zero_flow_start;
  call.zero_after = cs.bc_events.bc_zero_flow_end;
  // Model paths may use either separator; the folder keeps its own.
  if (k < cs.files.bc_control_file.size()) call.folder = core::path_folder(cs.files.bc_control_file[k]);

  const gc::Domains2D& domains = gc::domains_2d();
  const gc::Domain2D& current = gc::domain_2d();
  const bool current_is_this = domains.current == domain && current.n_rows > 0 && current.n_cols > 0;
  const std::vector<rs::DomainGrid>& grids = rs::setup_s2_state().grids;
  // The reader's grid, nested offsets included: sizes and cells read agree.
  call.grid = domain_binding::boundary_grid(domain);
  if (current_is_this) {
    call.domain_name = current.name;
    call.cell_in_domain = [log_unit](int i, int j, double x, double y) {
      bool error = false;
      // Not reported: a node lies outside every domain but its own, and the reader warns of
      // a node that no domain takes (WARNING 2123).
      return gc::check_cell_in_domain(log_unit, i, j, x, y, "1D Node/Pit", false, error);
    };
  } else if (k < grids.size()) {
    call.domain_name = grids[k].label;
  } else {
    rs::s2_fatal("ERROR 2993 - No grid is known for the 2D domain of the boundary control file.");
  }

  // Cell selection: METHOD C wins over METHOD B when both are set.
  call.method = in.boundary_cell_selection_c   ? bd::CellMethod::kC
                : in.boundary_cell_selection_b ? bd::CellMethod::kB
                                               : bd::CellMethod::kA;
  call.centre_to_centre = in.oblique_boundary_centre_to_centre;
  call.line_cell_variant = in.line_cell_selection_c && in.line_cell_selection_d;
  const std::int32_t level = control_passes::first_pass_settings().defaults_level;
  call.bc_regions = level >= 2017;  // PRE 2017 and older read no 2d_bc regions
  call.pit_offset = static_cast<double>(control_passes::run_defaults().pit_channel_offset);
  // Current connection codes carry node kinds; older defaults mark pits with a "P".
  call.sx_offset_by_node_kind = level > 2009;  // legacy connection codes at PRE 2010-10 and older
  call.sx_offset_needs_p_flag = level > 2007;  // pits told by P unless PRE 2008-08 or older
  for (const network_reader::OneDSettings::StageOneNodeLink& n : network_reader::one_d_settings().stage_one_nodes)
    call.nodes.push_back({n.x, n.y, n.connection.empty() ? std::string("    ") : n.connection, n.kind});

  const control_passes::ScenarioEventSlots& slots = control_passes::scenario_event_slots();
  for (int s = 1; s <= control_passes::kMaxSelected; ++s) {
    call.scenarios.push_back(slots.names[static_cast<std::size_t>(s - 1)]);
    call.events.push_back(slots.names[static_cast<std::size_t>(s - 1 + control_passes::kMaxSelected)]);
  }
  call.stream_layer = stream;

  bd::SizingCounts n;
  bd::scan_bc_file(call, n);
  stream = call.stream_layer;
  const std::int32_t v[28] = {n.nht, n.nhs, n.nhq, n.nqt, n.nqc, n.nvt, n.nvc, n.nbc(), n.nst, n.nsh,
                              n.ht_series_max, n.hs_series_max, n.hq_series_max, n.qt_series_max,
                              n.vt_series_max, n.nsx, n.nhx, n.nwp, n.wt_series_max, 0, n.st_series_max,
                              n.sh_series_max, n.nvgt, n.vg_series_max, n.sa_name_count, n.sa_cells_max,
                              n.rf_name_count, n.hxqt_series_max};
  std::copy(std::begin(v), std::end(v), counts);
  counts[28] = n.rf_layers ? 1 : 0;
  counts[29] = n.global_rainfall_bc ? 1 : 0;
}

}  // namespace kivran::stages
