/*
 * Carries the module from its start to the end of the run: it opens the log and messages files,
 * lays out each domain's data in workspace arrays that the engine owns, reads the input into them
 * and closes the outputs after the last domain. initialise_s1 has to come first, then setup_s2 for
 * a domain, which hands out element numbers and touches no array, then rdinpf, which goes through
 * the same files again with the arrays at hand. The steps share the record behind ad_state(),
 * whose current values make_current replaces with those of one domain's table.
 */
#include "ad_life_cycle.h"

#include <algorithm>
#include <cmath>

#include "ad_boundaries.h"
#include "ad_control_file.h"
#include "core/console.h"
#include "core/exit_state.h"
#include "core/messages.h"
#include "core/numbers.h"
#include "core/prompts.h"
#include "core/text.h"
#include "core/units.h"
#include "gis/gis_close.h"
#include "gis/gis_exits.h"
#include "gis/gis_header_write.h"
#include "gis/gis_layer_table.h"
#include "gis/gis_messages_layer.h"
#include "gis/gis_open.h"
#include "gis/gis_tracking.h"
#include "gis/gis_workspace.h"
#include "gis/module_projection.h"
#include "gis_objects/check_settings.h"

namespace kivran::ad {

namespace {

std::string int_text(std::int64_t v) { return core::trimmed(core::int8_to_text(v)); }

// Reserves `n` elements of one workspace array and returns where they start.
std::int64_t take(std::int64_t& next, std::int64_t n) {
  // Element numbers count from 1. A zero or negative size reserves nothing, and the slice then
  // starts where the next one does, so a valid start is no proof that the slice has room. With
  // next at 1, a slice of 200 starts at 1 and the following one at 201.
  const std::int64_t at = next;
  next += std::max<std::int64_t>(n, 0);
  return at;
}

// Makes the run-wide current values those of a domain's table.
void make_current(const DomainTable& t, int domain) {
  // The table is copied: a later change to the domain's own table shows in the current values only
  // after another call, and changes made to st.current are lost at that call. The constituents
  // list is not part of a table and stays as it was.
  AdState& st = ad_state();
  st.current = t;
  st.current_domain = domain;
  st.verbose = t.verbose;
  st.switches = t.switches;
  st.global_database = t.global_database;
  st.bc_database = t.bc_database;
  st.met_layer = t.met_layer;
  st.constituent_count = t.constituent_count;
  st.heat_in_use = t.heat_in_use;
  st.heat_constituent = t.heat_constituent;
  st.met_polygon_count = t.met_polygon_count;
  st.met_max_points = t.met_max_points;
}

// Both table values carry the cell size as a factor, which cancels in atan2 for a positive size,
// so the angle needs no separate field in the table.
GridFrame frame_of(const DomainTable& t, int nx, int ny, real size_j, real size_i) {
  GridFrame g;
  g.nx = nx;
  g.ny = ny;
  g.size_j = size_j;
  g.size_i = size_i;
  g.x0 = t.origin_x;
  g.y0 = t.origin_y;
  g.angle = std::atan2(t.cell_sin, t.cell_cos);
  return g;
}

}  // namespace

void initialise_s1(const ModuleStart& s) {
  AdState& st = ad_state();
  st.build_text = kBuildText;
  core::console_line();
  core::console_line("TRANSFERRED TO AD MODULE");
  st.first_call = true;
  core::init_exit_state(kUnitBase);
  core::exit_state().program_name = kModuleName;
  // A fatal end and the file prompts show themselves as the engine's do under the run's switches.
  core::take_prompt_switches_of_process();
  core::message_record().reset();

  // The module's own layer services: messages to its own layer, its own fatal exit.
  core::set_gis_message_writer(&gis::write_message_at);
  core::set_gis_exits(&gis::gisExits);
  gis::set_input_layer_tracker(&gis::track_opened_layer);
  gis::set_qgs_layer_writer(&gis::gisWriteHeader_qgs);
  gis::set_workspace_closer(&gis::gisCloseWorkspace);

  st.log_base = core::trimmed(s.log_base);
  int log = 0;
  // log_only drops its lines while st.log_unit is 0, so the unit is stored before the build text
  // is logged.
  core::open_unit(log, "O ", st.log_base + ".adlf", 1);
  st.log_unit = log;
  core::message_channels().log_unit = log;
  core::unit_table().trace_log_unit = log;
  core::console_line(st.build_text);
  log_only(st.build_text);

  st.gis_extension = core::str_is_blank(s.gis_extension) ? ".mif" : core::trimmed(s.gis_extension);
  gis::workspace_files().output_extension = st.gis_extension;
  // The shapefile projection stands in only when the general projection text is blank.
  gis::workspace_files().projection_text =
      core::str_is_blank(s.projection_text) ? core::trimmed(s.shp_projection) : core::trimmed(s.projection_text);
  gis::workspace_files().table_extension = s.save_date_extension;
  gis::gisWriteWorkspace(log, core::trimmed(s.control_file), st.log_base + "_ad", st.log_base + "_ad");

  gis::GisSettings& g = gis::gis_settings();
  g.gis_log_unit = log;
  g.mi_save_date_check = s.save_date_check;
  g.mi_save_date_extension = s.save_date_extension;
  g.mi_save_date_error = s.save_date_is_error;
  g.mi_projection_text = core::trimmed(s.projection_text);
  g.projection_check_error = s.projection_is_error;
  g.gis_coordsys_line = gis::module_coordsys_line(s.projection_file, s.projection_text);
  g.shp_projection_text = core::trimmed(s.shp_projection);
  g.output_projection_text = core::trimmed(s.shp_projection);
  g.gis_projection_text = core::trimmed(s.shp_projection);
  gis_objects::OutputSettings& o = gis_objects::output_settings();
  o.gis_output_extension = st.gis_extension;
  // Only the exact text .shp selects shapefiles; the default .mif and other extensions give the
  // MapInfo format.
  o.gis_output_format = st.gis_extension == ".shp" ? gis_objects::kFormatShapefile : gis_objects::kFormatMapInfo;

  st.check_prefix = core::trimmed_right(s.check_base);
  st.write_check = !core::str_is_blank(s.check_base);
  st.bc_database = s.bc_database;
  st.bc_event_text = s.bc_event_text;
  st.bc_event_name = s.bc_event_name;
  st.real_bytes = s.real_bytes;
  st.verbose = s.verbose;
  st.solution_scheme = s.solution_scheme;

  gis::GisFieldSchema& schema = gis::gis_field_schema();
  // The field schema is shared by the GIS services, so it is emptied and given the two fields of
  // the messages layer before that layer is opened and its header written.
  schema.reset();
  schema.add("Message", "Char", 200);
  schema.add("Wiki_Link", "Char", 64);
  st.messages_layer = gis::OpenGIS(st.log_base + "_AD_messages" + st.gis_extension, "P", "O ", false);
  gis::gisWriteHeader(st.messages_layer);
  gis::messages_layer_state().messages_layer_id = st.messages_layer;
  gis::messages_layer_state().check_messages_layer_id = st.messages_layer;
  core::open_messages_csv(st.messages_csv_unit, st.log_base + "_AD_messages.csv", 1);
  st.sa_min_ambient_depth = real(-99.0);
  st.started = true;
}

// Works in two halves, because the sizes of the series slices depend on counts that only a first
// pass over the boundary files gives. The slices sized by cells and constituents are reserved
// before that pass, the boundary and met slices after it. The caller's next is advanced in place
// and has to be carried on to the following domain, or slices would overlap.
void setup_s2(const SetupCall& call, std::int64_t next[5], SetupResult& out) {
  AdState& st = ad_state();
  const int d = checked_domain(call.domain);
  st.constituent_count = 0;
  if (d == 1) {
    gis::gis_settings().default_message_x = call.message_x;
    gis::gis_settings().default_message_y = call.message_y;
    // Messages without a cell are stacked below that point, a cell apart.
    gis::MessagesLayerState& ml = gis::messages_layer_state();
    ml.unlocated_spacing = std::max(ml.unlocated_spacing, static_cast<double>(call.cell_size));
  }
  DomainTable t;
  // The cell size is folded into the direction, so cell_centre needs no further scaling. A size of
  // 10 at angle 0 gives 10 and 0.
  t.cell_cos = static_cast<double>(call.cell_size * std::cos(call.angle));
  t.cell_sin = static_cast<double>(call.cell_size * std::sin(call.angle));
  t.origin_x = call.origin_x;
  t.origin_y = call.origin_y;
  t.nx = call.nx;
  t.ny = call.ny;
  t.control_file = core::trimmed(call.control_file);
  t.bc_control_file = core::trimmed(call.bc_control_file);
  // The domain's own control file and database, from their defaults.
  st.heat_in_use = false;
  // These run-wide values may still be the previous domain's, so they are cleared before the
  // control file is read; otherwise a domain without heat could inherit them.
  st.heat_constituent = 0;
  st.met_polygon_count = 0;
  st.met_layer.clear();
  read_control_file(t.control_file);
  t.constituent_count = st.constituent_count;
  t.verbose = st.verbose;
  t.switches = st.switches;
  t.global_database = st.global_database;
  t.heat_in_use = st.heat_in_use;
  t.met_layer = st.met_layer;
  t.met_polygon_count = st.heat_in_use ? st.met_polygon_count : 0;
  out.count = st.constituent_count;

  const std::int64_t n = static_cast<std::int64_t>(call.nx) * call.ny;
  const std::int64_t C = t.constituent_count;
  // References into the caller's array: each take() below moves the engine's own counters.
  std::int64_t &A = next[0], &IA = next[1], &L = next[2], &D = next[3], &CH = next[4];
  SliceOffsets& o = t.off;
  // With next[0] at 1, a padded grid of 10 by 10 and two constituents, conc starts at 1,
  // min_dispersion at 201, long_disp at 401 and trans_disp at 403.
  o.conc = take(A, n * C);
  o.min_dispersion = take(A, n * C);
  o.long_disp = take(A, C);
  o.trans_disp = take(A, C);
  o.decay_rate = take(A, C);
  o.settling_rate = take(A, C);
  o.conc_min = take(A, C);
  o.conc_max = take(A, C);
  o.wet = take(IA, n);
  o.d_reserved = take(D, n);
  o.prev_wet = take(L, n);
  // Text is counted in cells of 4 characters, so a name of 40 characters takes 10 of them.
  o.c_reserved_cells = take(CH, n);
  o.c_reserved_names = take(CH, kNameCells * C);
  o.name_cells = take(CH, kNameCells * C);
  out.conc = o.conc;
  out.name_cells = o.name_cells;

  // Boundaries and met polygons counted.
  make_current(t, d);
  BoundaryPass pass;
  pass.ad_control_file = t.control_file;
  pass.bc_control_file = t.bc_control_file;
  pass.domain = d;
  pass.g = frame_of(t, call.nx, call.ny, call.cell_size, call.cell_size_2);
  // A sizing pass has no arrays to fill, hence the null pointer. It leaves its counts in
  // st.current, which is why the table was made current first.
  pass.sizing = true;
  kdad_rdbcf(pass, nullptr);
  // The counts are saved in the table here because the make_current further down overwrites
  // st.current with it.
  t.bc_slot_count = st.current.bc_slot_count;
  t.bc_max_points = st.current.bc_max_points;
  t.bc_count = st.current.bc_count;
  t.bc_database = st.bc_database;
  t.met_max_points = t.heat_in_use ? std::max(0, st.current.met_max_points) : 0;
  if (t.heat_in_use) t.met_polygon_count = st.current.met_polygon_count;
  // A running maximum over the domains, since one lookup scratch serves the longest series of them
  // all.
  st.series_capacity = std::max({st.series_capacity, t.bc_max_points, t.met_max_points});
  out.b = t.bc_count;
  out.p = t.bc_max_points;
  out.s = t.bc_slot_count;

  // M1 keeps room for one polygon where there is none. With M at 0, met_points still takes 5
  // elements and met_values 5, so their starts never coincide with the next slice.
  const std::int64_t S = t.bc_slot_count, P = t.bc_max_points, B = t.bc_count, M = t.met_polygon_count,
                     M1 = std::max<std::int64_t>(1, M), PM = t.met_max_points;
  o.bc_cell_i = take(IA, S * C);
  o.bc_cell_j = take(IA, S * C);
  o.work_cell_1 = take(IA, 1);
  o.work_cell_2 = take(IA, 1);
  o.bc_points = take(IA, S * C);
  o.met_points = take(IA, kMetQuantities * M1);
  o.bc_interval = take(IA, S * C);
  o.met_interval = take(IA, 1);
  o.met_polygon_of_cell = take(IA, n);
  // One count per cell is needed only when messages are tracked instead of written at once; a
  // verbose domain keeps a single element. finalise tests the same switch before it walks the
  // cells.
  o.message_counts = take(IA, t.verbose ? 1 : n);
  o.bc_type = take(IA, B);
  o.bc_first_slot = take(IA, B);
  o.bc_spline = take(L, S * C);
  o.met_spline = take(L, kMetQuantities * M1);
  o.bc_values = take(A, P * S * C);
  o.bc_times = take(A, P * S * C);
  // Three coefficients per point: slope, second and third order. With P = 4, S = 2 and C = 3 there
  // are 24 values and 72 coefficients.
  o.bc_coeffs = take(A, 3 * P * S * C);
  o.met_values = take(A, kMetQuantities * std::max<std::int64_t>(1, PM * M));
  o.met_times = take(A, kMetQuantities * std::max<std::int64_t>(1, PM * M));
  o.met_coeffs = take(A, kMetQuantities * std::max<std::int64_t>(1, 3 * PM * M));
  o.step_scratch = take(A, kStepSlices * n);
  out.bc_times = o.bc_times;
  out.bc_values = o.bc_values;
  out.bc_points = o.bc_points;
  out.bc_type = o.bc_type;
  out.bc_first_slot = o.bc_first_slot;
  st.max_cells = std::max(st.max_cells, n);
  // The shared scratch follows the last domain that uses the module, whichever 2D domain that is.
  const int last = call.last_ad_domain > 0 ? call.last_ad_domain : call.domains;
  // Both sizes are maxima over the domains set up so far, so the last domain has to be set up
  // last. Domains of 500 and 2000 cells share 16 slices of 2000. The zero test keeps a repeated
  // call from reserving the scratch twice.
  if (d == last && st.lookup_scratch == 0) {
    st.lookup_scratch = take(A, kLookupSlices * std::max(1, st.series_capacity));
    st.shared_scratch = take(A, kSharedSlices * st.max_cells);
  }
  o.mass.assign(static_cast<std::size_t>(C * kMassTables), 0);
  out.mass_now.assign(static_cast<std::size_t>(C), 0);
  const std::int64_t mass_n = t.switches.mass_balance ? n : 1;
  for (std::int64_t c = 0; c < C; ++c) {
    // The tables must follow one another without another take() on A in between, because
    // domain_arrays keeps only the first start and computes the rest. Without the mass balance
    // each table shrinks to one element.
    for (int k = 0; k < kMassTables; ++k) o.mass[static_cast<std::size_t>(c * kMassTables + k)] = take(A, mass_n);
    out.mass_now[static_cast<std::size_t>(c)] = o.mass[static_cast<std::size_t>(c * kMassTables + 3)];
  }
  t.set_up = true;
  // Stored only now because o refers to the offsets inside t; a slice taken after this copy would
  // be missing from the domain's table.
  st.domains[static_cast<std::size_t>(d)] = t;
  make_current(t, d);

  open_outputs();
  // Taken after open_outputs, so that the caller gets the unit and divisor as they stand once the
  // outputs are open.
  out.mass_divisor = st.mass_divisor;
  out.mass_unit_word = st.mass_unit_word;
  out.write_mass = st.switches.write_mass;
  out.mass_unit = st.switches.write_mass ? st.mass_csv_unit : 0;
}

// Needs a finished setup_s2 for the domain and the same input files, because the slices were sized
// from the counts found then. The domain is made current twice: before reading, and again once its
// table has changed.
void rdinpf(const ReadCall& call, real* a, std::int32_t* ia, logical4* l, char* c, const EngineTables& tables) {
  AdState& st = ad_state();
  const int d = checked_domain(call.domain);
  DomainTable& t = st.domains[static_cast<std::size_t>(d)];
  if (!t.set_up) fatal("ERROR - Advection-dispersion domain " + int_text(d) + " was not set up.");
  init_2d_domain(d);
  st.heat_in_use = false;
  st.heat_constituent = 0;
  t.wet_dry_depth = call.wet_dry_depth;
  DomainArrays s = domain_arrays(d, a, ia, l, c);
  const GridFrame g = frame_of(t, call.nx, call.ny, call.cell_size, call.cell_size_2);
  for (int k = 1; k <= t.constituent_count; ++k) read_constituent(k, d, t.control_file, g, s, tables);
  // Heat stays on only if both the set-up and the constituents just read call for it. A domain set
  // up without heat has room for just one placeholder met polygon, so reading cannot switch it on
  // later.
  t.heat_in_use = st.heat_in_use && t.heat_in_use;
  t.heat_constituent = t.heat_in_use ? st.heat_constituent : 0;
  // Brings the wet/dry depth and the heat constituent, written to the table since the first call,
  // into the current values before the boundaries are read.
  init_2d_domain(d);
  // Polygon numbers start at 1, so 0 marks a cell outside them all, which the heat exchange skips.
  if (s.met_polygon_of_cell != nullptr) std::fill_n(s.met_polygon_of_cell, s.n, 0);
  BoundaryPass pass;
  pass.ad_control_file = t.control_file;
  pass.bc_control_file = t.bc_control_file;
  pass.domain = d;
  pass.g = g;
  pass.sizing = false;
  kdad_rdbcf(pass, &s);
}

// Unlike checked_domain, a number out of range or a domain not set up is passed over silently, and
// the previous domain stays current.
void init_2d_domain(int domain) {
  AdState& st = ad_state();
  if (domain < 1 || domain > kMaxDomains) return;
  const DomainTable& t = st.domains[static_cast<std::size_t>(domain)];
  if (t.set_up) make_current(t, domain);
}

void initialise_s2(const std::int32_t values[6], double real_value) {
  AdState& st = ad_state();
  for (int k = 0; k < 6; ++k) st.s2_values[k] = values[k];
  st.s2_real = real_value;
}

// Expected once per domain with the last one at the end: each call reports its own domain's
// tracked counts, and only the call with domain equal to domains closes the files.
void finalise(int domain, int domains, real* a, std::int32_t* ia, logical4* l, char* c) {
  AdState& st = ad_state();
  init_2d_domain(domain);
  const bool own = domain >= 1 && domain <= kMaxDomains && st.domains[static_cast<std::size_t>(domain)].set_up;
  if (!st.verbose) {
    core::console_line();
    core::console_line("Processing tracked AD messages");
    if (own) {
      DomainArrays s = domain_arrays(domain, a, ia, l, c);
      if (s.message_counts != nullptr && !st.domains[static_cast<std::size_t>(domain)].verbose)
        for (std::int64_t j = 1; j <= s.ny; ++j)
          for (std::int64_t i = 1; i <= s.nx; ++i) {
            const std::int32_t n = s.message_counts[s.at(static_cast<int>(i), static_cast<int>(j))];
            if (n <= 0) continue;
            double x = 0, y = 0;
            // The centre is computed from the current domain's geometry, so the init_2d_domain
            // call above decides where the warning is placed.
            cell_centre(static_cast<int>(i), static_cast<int>(j), x, y);
            warning("WARNING 4010 - SA Cell had " + int_text(n) +
                        " timesteps where SA inflow was onto shallow cell, inflow concentration used to set cell "
                        "concentration.",
                    {}, {}, x, y);
          }
    }
  }
  if (domain != domains) return;
  // The layer numbers are zeroed right after the close, so that the warning about open layers
  // below is not sent to a closed layer. The log is closed last, as closing the workspace still
  // takes its unit.
  if (st.messages_layer > 0) gis::gisCloseLayer(st.messages_layer);
  gis::messages_layer_state().messages_layer_id = 0;
  gis::messages_layer_state().check_messages_layer_id = 0;
  if (st.messages_csv_unit > 0) core::close_unit(st.messages_csv_unit);
  core::message_channels().messages_csv_unit = 0;
  bool left_open = false;
  gis::gisCloseAllLayers(left_open);
  if (left_open)
    warning("WARNING 4255 - One or more GIS layers not closed during simulation - please notify " +
            std::string(kSupportContact) + ".");
  gis::gisCloseWorkspace(st.log_unit);
  if (st.mass_csv_unit > 0) core::close_unit(st.mass_csv_unit);
  if (st.cfl_csv_unit > 0) core::close_unit(st.cfl_csv_unit);
  // The shared records forget the log unit before it is closed, so nothing later writes through
  // them to a closed unit.
  core::message_channels().log_unit = 0;
  core::unit_table().trace_log_unit = 0;
  gis::gis_settings().gis_log_unit = 0;
  if (st.log_unit > 0) core::close_unit(st.log_unit);
}

}  // namespace kivran::ad
