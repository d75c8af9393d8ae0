// GIS attribute layers and row/column tables onto the grids of the working domain: codes,
// materials, soils, levels, factors, form losses and elevations, with gauges, conditions
// and the conveyance modification; and row/column elevation tables with their XF cache.

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <string>
#include <utility>
#include <vector>

#include "core/console.h"
#include "core/exit_state.h"
#include "core/line_reader.h"
#include "core/messages.h"
#include "core/not_available.h"
#include "core/numbers.h"
#include "core/paths.h"
#include "core/text.h"
#include "core/timers.h"
#include "core/units.h"
#include "geometry_control/domain_2d.h"
#include "geometry_control/kgc_commands.h"
#include "geometry_control/kgc_layer_state.h"
#include "geometry_control/kgc_reader.h"
#include "geometry_control/xf_assign.h"
#include "geometry_control/xf_cache.h"
#include "gis/gis_close.h"
#include "gis/gis_header_read.h"
#include "gis/gis_layer_table.h"
#include "gis/gis_object.h"
#include "gis/gis_open.h"
#include "gis/gis_tracking.h"
#include "gis_objects/read_objects_attributes.h"
#include "gis_objects/read_settings.h"

namespace kivran::geometry_control {

// Defined in kgc_grid_commands.cpp and declared here by hand, so a change of its signature must be
// made in both places.
std::string kgc_real_text(double v);

namespace {

using core::str_contains_nocase;

using core::trimmed;

void warn(std::string_view line1, std::string_view line2 = {}) { core::post_message(1, line1, line2); }

// The items of a list-directed record as reals; false when fewer than n read.
bool record_numbers(std::string_view text, std::size_t n, std::vector<double>& out) {
  // Items beyond the first n are ignored and quotes are stripped, so a record holding 3, "4", 0.05
  // and a remark gives 3, 4 and 0.05 for n = 3. When an item fails to parse, out is already partly
  // filled and must not be used.
  const std::vector<std::string> items = core::free_form_items(text);
  if (items.size() < n) return false;
  out.assign(n, 0.0);
  for (std::size_t k = 0; k < n; ++k)
    if (!core::parse_real(core::trim(core::str_remove_quotes(items[k])), out[k])) return false;
  return true;
}

// Streams the records of a bare attribute table: a .mid line or a .dbf record as text.
class TableReader {
 public:
  explicit TableReader(int id) : id_(id) {}
  // Gives one record per call and false at the end. Blank .mid lines are passed over, so the
  // callers count records rather than lines of the file. A layer that is neither MapInfo nor
  // shapefile yields nothing.
  bool next(std::string& record) {
    gis::GisLayer& layer = gis::gis_layer_table()[id_];
    for (;;) {
      // For shapefiles this is the only way out after an unsuccessful read, so the loop depends on
      // the record reader setting the flag at the end of the table. read_rowcol_zpt also sets it
      // to make a table deliver no records.
      if (layer.end_of_data) return false;
      if (layer.kind == gis::kKindMapInfo) {
        core::UnitFile* mid = core::unit_file(layer.mif.mid_unit);
        if (mid == nullptr || !mid->read_line(record)) return false;
        if (core::str_is_blank(record)) continue;
        return true;
      }
      if (layer.kind != gis::kKindShapefile) return false;
      gis::GisObject obj;
      // Blanked to full width each time, so nothing of the previous record is left behind the new
      // text.
      record.assign(gis::kMaxRecordText, ' ');
      if (gis::gisReadRecord(id_, obj, record, gis::kMaxRecordText)) return true;
    }
  }

 private:
  int id_;
};

// Called once before the layer is opened and once after, so the last line in the log tells which
// of the two steps was under way if the run stops.
void open_messages(const KgcContext& ctx, const std::string& cmd, const std::string& file, bool opening) {
  const std::string what = (opening ? "Opening " : "Reading ") + cmd + " File: " + file;
  core::write_unit_line(ctx.log_unit, what);
  core::console_line(" " + what);
}

// ---- conveyance modification -------------------------------------------------------------

// The water surface at every elevation point (planes ZC, ZU, ZV, ZH), from the grid named
// in the command; -99999 where the grid gives none.
std::vector<real> prepare_conveyance(KgcContext& ctx, const std::string& factor_field, const std::string& grid_field) {
  // Besides returning the surface, this leaves the conveyance switch and factor in the shared
  // command state, so the caller must reset that state before the call and not between the call
  // and the reading of the objects.
  GeometryCommandState& gs = geometry_command_state();
  const std::string line = "Line = " + trimmed(ctx.line.raw);
  if (!has(ctx, "CONVEYANCE")) kgc_fatal("ERROR 2760 - Unrecognisable Read GIS ZPT MODIFY option.", line);
  gs.conveyance = true;
  // Exactly one number is accepted: "1.2" passes, while an empty field or "1.2 1.5" stops the run.
  if (core::count_numbers_in_text(factor_field) != 1)
    kgc_fatal("ERROR 2761 - No, or more than one, MODIFY CONVEYANCE factor specified as second argument.", line);
  double f = 0;
  if (!core::parse_real(core::trim(core::free_form_items(factor_field).front()), f)) kgc_bad_data_line(ctx);
  // A negative factor has no real 0.6th power: the ground would become not-a-number.
  if (f < 0)
    kgc_fatal("ERROR 2769 - MODIFY CONVEYANCE factor must not be negative.",
              "Factor = " + kgc_real_text(f));
  gs.conveyance_factor = f;
  const Domain2D& dom = domain_2d();
  const std::size_t plane = static_cast<std::size_t>(dom.nx) * static_cast<std::size_t>(dom.ny);
  // Filled with the null value first, because the reader returns only the points it found and the
  // others must stay recognisable as having no water surface.
  std::vector<real> surface(4 * plane, kNullZ);
  if (core::str_is_blank(grid_field))
    kgc_fatal("ERROR 2552 - No MODIFY CONVEYANCE water surface grid specified as third argument.", line);
  const std::string grid = core::path_join(ctx.folder, core::trim(grid_field));
  report(ctx, " Processing GRID File: " + grid);
  KgcLayerServices& sv = kgc_layer_services();
  core::need(sv.read_grid, "The grid readers are");
  std::vector<XfPoint> points(4 * plane);
  GridSampleCall call;
  call.file = grid;
  call.log_unit = ctx.log_unit;
  // Fixed here, so the Grid Approach command has no influence on how the water surface is sampled.
  call.approach = 2;
  call.cells = call.u = call.v = call.corners = true;
  call.points = &points;
  call.capacity = static_cast<int>(points.size());
  sv.read_grid(call);
  report(ctx, trimmed(core::int_to_text(call.count)) + " Zpts assigned a water surface elevation.");
  const KgcRunState& st = kgc_run_state();
  for (int k = 0; k < call.count && k < static_cast<int>(points.size()); ++k) {
    const XfPoint& p = points[static_cast<std::size_t>(k)];
    // The points carry row and column numbers that include the domain's offset, while the grids
    // are numbered with padding. With an offset of 10, n = 12 becomes row 2 plus the padding.
    const int i = p.n - st.rowcol_offset_n + kDomainPadding, j = p.m - st.rowcol_offset_m + kDomainPadding;
    // A point of unknown kind or outside the padded grid would index beyond the surface list, so
    // it is dropped.
    if (p.kind < 1 || p.kind > 4 || i < 1 || i > dom.nx || j < 1 || j > dom.ny) continue;
    // One plane per kind, with the row running fastest. With nx = 10 and ny = 5 a plane has 50
    // values, so kind 2 at row 3, column 4 lands at 50 + 2 + 30 = 82.
    surface[core::index0(p.kind) * plane + core::index0(i) +
            core::index0(j) * static_cast<std::size_t>(dom.nx)] = p.value;
  }
  report(ctx, "Modifying terrain based on the CONVEYANCE option using a change in conveyance factor of " +
                  kgc_real_text(f));
  return surface;
}

// ---- GIS attribute layers ----------------------------------------------------------------

enum class Target { none, code, fric, mat, soil, gwl, gwd, iwl, cnm, wrf, flc, cwf, zpt, srf };

// Tests the command's words once and reduces them to one target. Several flags can be set
// together, and code that depends on the target should ask for the resolved one rather than for a
// flag. A copy with zpt changed resolves to a different target, which is how gauge commands reach
// the elevation branch.
struct Words {
  bool code, fric, mat, soil, gwl, gwd, iwl, cnm, wrf, flc, flc_l, cwf, zpt, srf;
  explicit Words(const KgcContext& ctx)
      : code(has(ctx, "CODE")), fric(has(ctx, "FRIC")), mat(has(ctx, "MAT")), soil(has(ctx, "SOIL")),
        gwl(has(ctx, "GWL")), gwd(has(ctx, "GWD")), iwl(has(ctx, "IWL")), cnm(has(ctx, "CnM")), wrf(has(ctx, "WrF")),
        flc(has(ctx, "FLC")), flc_l(has(ctx, "FLC/L")), cwf(has(ctx, "CWF")),
        zpt(has(ctx, "Z pt") || has(ctx, "Zpt")), srf(has(ctx, "SRF")) {}
  // The first word the command names, in this order; a table command takes neither FRIC,
  // CWF nor Z pt.
  Target gis_target() const { return first_target(false); }
  Target table_target() const { return first_target(true); }

 private:
  Target first_target(bool table) const {
    // The order is the precedence: a command naming CODE and SRF sets codes. With FRIC and MAT
    // together a layer resolves to fric and a table to mat, because fric is masked out for tables.
    const std::pair<bool, Target> order[] = {
        {code, Target::code},         {fric && !table, Target::fric}, {mat, Target::mat}, {soil, Target::soil},
        {gwl, Target::gwl},           {gwd, Target::gwd},             {iwl, Target::iwl}, {cnm, Target::cnm},
        {wrf, Target::wrf},           {flc, Target::flc},             {cwf && !table, Target::cwf},
        {zpt && !table, Target::zpt}, {srf, Target::srf}};
    for (const auto& [named, target] : order)
      if (named) return target;
    return Target::none;
  }
};

// One record of a row/column attribute table.
void apply_table_record(KgcContext& ctx, Target t, int i, int j, double value, bool gauge_zpt) {
  const KgcGrids& g = ctx.g();
  // The record's numbers are those of the unpadded domain and the caller has checked them, so only
  // the padding is added here.
  const int pi = i + kDomainPadding, pj = j + kDomainPadding;
  const real v = static_cast<real>(value);
  switch (t) {
    // Table values arrive as reals, so the class numbers of codes, materials and soils are brought
    // to the nearest integer.
    case Target::code: g.code(pi, pj) = gis_objects::nearest_value(value); break;
    case Target::mat: g.mat[0](pi, pj) = gis_objects::nearest_value(value); break;
    case Target::soil: g.soil(pi, pj) = gis_objects::nearest_value(value); break;
    case Target::gwl: g.soil_values[1](pi, pj) = v; break;
    case Target::gwd: g.soil_values[2](pi, pj) = v; break;
    case Target::iwl: g.iwl(pi, pj) = v; break;
    case Target::cnm: g.cnm(pi, pj) = v; break;
    case Target::srf: g.srf(pi, pj) = v; break;
    case Target::wrf:
      // A weir factor belongs to a cell but is stored on its four faces: its own U and V entries
      // and those of the previous column and row. Neighbours share a face, so the later record
      // wins: cells (3,4) and (3,5) both set the U face at (3,4).
      g.wrf[0](pi, pj) = v;
      g.wrf[0](pi, pj - 1) = v;
      g.wrf[1](pi, pj) = v;
      g.wrf[1](pi - 1, pj) = v;
      break;
    case Target::flc:
      if (kgc_run_settings().gpu_solver_on) {
        g.flc[0](pi, pj) += v;
      } else {
        // Half the loss goes to each of the four faces, so flow entering by one face and leaving
        // by the opposite one meets the whole value. The halves are added: neighbouring cells with
        // 0.2 and 0.4 give 0.1 + 0.2 = 0.3 on their common face.
        const real half = v / real(2);
        g.flc[0](pi, pj) += half;
        g.flc[0](pi, pj - 1) += half;
        g.flc[1](pi, pj) += half;
        g.flc[1](pi - 1, pj) += half;
      }
      break;
    default:
      // Reached when no table word was resolved; a command that asks for elevations or gauges is
      // then refused at its first record.
      if (gauge_zpt) kgc_bad_parameters(ctx);
      break;
  }
}

}  // namespace

// Options are checked before the file is opened, and the input then takes one of two ways. A bare
// table is read here and each record is applied to its cell. A layer with geometry is handed
// object by object to the attribute reader, which gets the modes and direct pointers to the target
// grids and writes the values itself. Gauges and the conveyance change exist only on the second
// way.
void read_gis_attribute_layer(KgcContext& ctx) {
  const KgcRunSettings& rs = kgc_run_settings();
  KgcRunState& st = kgc_run_state();
  KgcLayerState& ls = kgc_layer_state();
  const std::string cmd = trimmed(ctx.line.command);
  core::startup_timer_stage("Start Read " + cmd);

  // An optional attribute number before the file shifts the other fields by one.
  const std::string first = trimmed(core::get_field(ctx.line.value, '|', 1));
  // With "3 | soils.shp" the third attribute is used and the file is the second field; with
  // "soils.shp" alone the attribute is 1 and nothing shifts.
  const bool numbered = core::str_is_digits(first);
  const int shift = numbered ? 1 : 0;
  int attribute = 1;
  // The cap makes the conversion to int fit; such a number is far beyond the columns of a layer
  // and is refused once the layer's attributes are counted.
  if (numbered) attribute = static_cast<int>(std::min<long long>(std::stoll(first), 1000000));
  const std::string file = core::path_join(ctx.folder, core::trim(core::get_field(ctx.line.value, '|', 1 + shift)));
  // These two fields have two uses: with MODIFY they are the conveyance factor and the water
  // surface grid, otherwise the first of them is the default condition for the objects.
  const std::string second = core::get_field(ctx.line.value, '|', 2 + shift);
  const std::string third = core::get_field(ctx.line.value, '|', 3 + shift);
  const bool table = has(ctx, "Read RowCol") || has(ctx, "Read MID");

  const Words w(ctx);
  if (w.soil && !rs.soils_file_given)
    kgc_fatal("should not be here - f_soil not kv_infiltration - contact " + std::string(core::kSupportContact));
  if (w.gwl && !rs.soils_file_given)
    kgc_fatal("ERROR 2520 - Using Read GIS GWL command when no soil data has been specified.");
  if (w.gwd && !rs.soils_file_given)
    kgc_fatal("ERROR 2520 - Using Read GIS GWD command when no soil data has been specified.");
  const int flc_kind = w.flc ? (w.flc_l ? 2 : 1) : 0;
  // Form losses always accumulate, whether or not ADD is written.
  st.zpt_add = has(ctx, "ADD") || w.flc;
  st.zpt_min = has(ctx, "MIN");
  st.zpt_max = has(ctx, "MAX");
  const bool object_option = has(ctx, "OBJECT") || has(ctx, "RECEPTOR");
  const bool condition = has(ctx, "CONDITIONAL");
  const bool modify = has(ctx, "MODIFY");
  const bool bc = w.code && has(ctx, "BC");
  const bool invert = w.code && has(ctx, "INVERT");

  if (rs.solver_select == 2 || rs.solver_select == 3) {
    if (w.fric) kgc_fatal("ERROR 2320 - Read GIS FRIC commands not yet supported in VELIX or GPU solver.");
    if (object_option) {
      warn("WARNING 2320 - VELIX or GPU Solver ignoring Read GIS Objects/Receptors commands.");
      // This return comes before the normal end of the method, so the timer stage started above
      // has to be closed here as well.
      core::startup_timer_stage("End Read " + cmd);
      return;
    }
    if (condition) kgc_fatal("ERROR 2320 - Read GIS Conditional commands not yet supported in VELIX or GPU solver.");
  }
  if (w.srf) st.srf_present = true;
  if (w.mat && !rs.materials_file_given)
    kgc_fatal("ERROR 2011 - Using \"Read GIS or RowCol Mat ==\" command when no materials file has been specified.");

  // A gauge command takes the elevation path even when Z pt is not named, since the gauges are
  // found there; gauge_only then tells the reader that elevations were not asked for.
  bool zpt_mode = w.zpt;
  bool gauge = false, gauge_only = false;
  if (object_option) {
    if (!has(ctx, "RECORD GAUGE DATA"))
      kgc_fatal("ERROR 2522 - No or incorrect option specified for \"Read GIS Objects/Receptor == \" command.");
    gauge = true;
    gauge_only = !w.zpt;
    zpt_mode = true;
  }

  GeometryCommandState& gs = geometry_command_state();
  // Cleared before the options are set and again after the last object, so that MODIFY or SGS OFF
  // cannot reach a later command.
  gs.reset();
  std::vector<real> surface;
  if (modify) {
    gs.modify = true;
    // The object reader works with a pointer into this vector, so it must live, without being
    // resized, until the last object is read.
    surface = prepare_conveyance(ctx, second, third);
  }
  // The reader is given a pointer to the conditional data, so that data must exist by now.
  if (condition && !ls.conditional_data_allocated)
    kgc_fatal("ERROR 2318 - A \"Conditional Data == \" command must precede a command with the Condition option.");
  const std::string interrogate_advice =
      "Use \"Bed Resistance Cell Sides == AVERAGE n or AVERAGE M or MAXIMUM n\" in the .kcf file.";
  if (rs.bed_resistance_interrogate) {
    if (table && (w.mat || w.cnm))
      kgc_fatal("ERROR 2085 - \"Read MID or Read RowCol Mat\" or \"Read MID or Read RowCol CnM\" cannot be used with "
                "\"Bed Resistance Cell Sides == INTERROGATE\"",
                interrogate_advice);
    if (!table && w.cnm)
      kgc_fatal("ERROR 2086 - \"Read MI or Read GIS CnM\" is not yet setup for \"Bed Resistance Cell Sides == "
                "INTERROGATE\"",
                interrogate_advice);
  }

  // Acceptance.
  const bool main_word = w.code || w.mat || w.soil || w.gwl || w.gwd || w.iwl || w.cnm || w.flc;
  // CWF, elevations and gauges count as targets for layers only, so a table naming nothing else is
  // refused. WrF is considered last, and its flag in the .kcf file is required only for solver 1.
  if (!main_word && !w.fric && !w.srf && !((w.cwf || zpt_mode) && !table)) {
    if (w.wrf) {
      if (!rs.weir_factors_on && rs.solver_select == 1)
        kgc_fatal("ERROR 2082 - Specified weir factors but weir flag in .kcf file is switched off");
      st.weir_default = 0;
      st.weir_from_geometry = 1;
    } else {
      kgc_fatal("ERROR 2087 - Unrecognisable \"Read MI/MID/RowCol\" flag.", "Unrecognisable Line = " + cmd);
    }
  }

  core::write_unit_line(ctx.log_unit, "");
  open_messages(ctx, cmd, file, true);
  int id = gis::OpenGIS(file, "", "I ", table);
  open_messages(ctx, cmd, file, false);
  gis::gisReadHeader(id);
  int attribute_count = 0;
  if (!table) {
    // Only layers are checked for their number of attributes; in a table the value is always the
    // third item of the record.
    attribute_count = gis::gisNumberAttributes(id);
    if (bc && attribute_count < 8)
      kgc_fatal("ERROR 2319 - Less than 8 attributes in GIS layer for \"Read GIS Code BC ==\" command.",
                "Check whether \"Read GIS Code ==\" command should be used (ie. BC option not specified).");
    if (w.code && !bc && attribute_count >= 8)
      warn("WARNING 2319 - GIS layer for \"Read GIS Code ==\" command might be a 2d_bc layer.",
           "Check whether \"Read GIS Code BC ==\" command should be used (ie. BC option specified).");
    if (attribute > attribute_count) {
      core::MessageRecord& rec = core::message_record();
      rec.line(1) = "ERROR 2312 - Insufficient attributes in GIS layer for \"Read GIS ==\" command.";
      rec.line(2) = "Requested attribute = " + std::to_string(attribute);
      rec.line(3) = "Number of attributes = " + std::to_string(attribute_count);
      core::gis_write_message(1, core::kNoLocation, core::kNoLocation);
      core::gis_exits();
    }
    // This must follow the check above: with the count already at zero, even the default attribute
    // 1 would be reported as missing.
    if (gauge && has(ctx, "USE ZC")) attribute_count = 0;
  }
  if (rs.sgs_active && (modify || (zpt_mode && table)))
    kgc_fatal("ERROR 3517 - " + cmd + " not supported yet in SGS. Please contact " +
              std::string(core::kSupportContact));

  const KgcGrids& g = ctx.g();
  int objects = 0;
  if (table) {
    const Target t = w.table_target();
    TableReader reader(id);
    std::string record;
    while (reader.next(record)) {
      ++objects;
      // Set before the record is parsed, so that an error message names the record being read.
      ctx.data_line = objects;
      if (objects % 10000 == 0) core::console_text(core::pad_left(std::to_string(objects), 8));
      std::vector<double> v;
      if (!record_numbers(record, 3, v)) {
        // kgc_bad_data_line ends the reading of this table, so the layer is closed first.
        gis::gisCloseLayer(id);
        kgc_bad_data_line(ctx);
      }
      const int i = static_cast<int>(v[0]), j = static_cast<int>(v[1]);
      // A cell outside the domain costs only its own record; the reading goes on with the next
      // one.
      if (!check_cell_in_domain(ctx.log_unit, i, j, kNoCoordinate, kNoCoordinate, cmd, true, ctx.errors_found))
        continue;
      apply_table_record(ctx, t, i, j, v[2], zpt_mode && t == Target::none);
    }
  } else {
    Words with_gauge = w;
    // Gauge commands without Z pt would otherwise resolve to no target; other words still take
    // precedence over zpt.
    with_gauge.zpt = zpt_mode;
    const Target t = with_gauge.gis_target();
    gis_objects::ObjectsWithAttributesCall call;
    call.gis_id = id;
    call.log_unit = ctx.log_unit;
    call.invert = invert;
    call.attribute_count = attribute_count;
    call.domain = domains_2d().current;
    call.default_condition = second;
    call.value_column = attribute;
    call.value_from_grid = condition && ls.conditional_input_on;
    gis_objects::SelectionMode& m = call.mode;
    m.add = st.zpt_add;
    m.minimum = st.zpt_min;
    m.maximum = st.zpt_max;
    m.code_bc = bc;
    m.conditional = condition;
    m.value_scaling = flc_kind;
    // One pair of dimensions serves all the pointers set below, so each target grid must have the
    // size of the code grid.
    gis_objects::ValueGrids& vg = call.grids;
    vg.nx = g.code.nx;
    vg.ny = g.code.ny;
    if (condition) vg.condition = ls.conditional_data.data();
    // The pointers that are set and the mode flags must match: integer targets need
    // integer_values, and targets with U and V grids only need faces_only. Pointers of other
    // targets are left alone.
    switch (t) {
      case Target::code: m.integer_values = true; vg.cell_int = g.code.data; break;
      case Target::soil: m.integer_values = true; vg.cell_int = g.soil.data; break;
      case Target::mat:
        m.integer_values = true;
        vg.cell_int = g.mat[0].data;
        if (rs.bed_resistance_interrogate) {
          m.cells_and_faces = true;
          vg.u_int = g.mat[1].data;
          vg.v_int = g.mat[2].data;
        }
        break;
      case Target::fric: vg.zc = g.fric.data; break;
      case Target::gwl: vg.zc = g.soil_values[1].data; break;
      case Target::gwd: vg.zc = g.soil_values[2].data; break;
      case Target::iwl: vg.zc = g.iwl.data; break;
      case Target::cnm: vg.zc = g.cnm.data; break;
      case Target::srf: vg.zc = g.srf.data; break;
      case Target::wrf: m.faces_only = true; vg.zu = g.wrf[0].data; vg.zv = g.wrf[1].data; break;
      case Target::cwf: m.faces_only = true; vg.zu = g.cwf[0].data; vg.zv = g.cwf[1].data; break;
      case Target::flc:
        // The placement agrees with read_grid and apply_table_record, so form losses from all
        // three add up in the same grids.
        if (rs.gpu_solver_on) {
          vg.zc = g.flc[0].data;
        } else {
          m.faces_only = true;
          vg.zu = g.flc[0].data;
          vg.zv = g.flc[1].data;
        }
        break;
      case Target::zpt:
        m.zpt = true;
        m.gauge = gauge;
        m.gauge_without_zpt = gauge_only;
        vg.zc = g.zc.data;
        vg.zu = g.zu.data;
        vg.zv = g.zv.data;
        vg.zh = g.zh.data;
        if (modify) vg.modify_pair = surface.data();
        if (rs.sgs_active) {
          gs.sgs_off = has(ctx, "SGS OFF");
          ls.sgs_off_option = gs.sgs_off;
          if (gs.sgs_off) report(ctx, " SGS OFF option used.");
        }
        break;
      case Target::none: break;
    }
    if (gauge) {
      // The list only grows, because gauges of earlier commands stay in it. Numbering continues
      // from the stored count, which is written back after the loop: with 5 gauges already stored
      // the next command starts at 5, not at 0.
      const int records = gis_objects::object_read_settings().gauge_data_records;
      if (static_cast<int>(ls.gauge_records.size()) < records)
        ls.gauge_records.resize(static_cast<std::size_t>(records));
      call.gauge_records = &ls.gauge_records;
      call.gauge_count = ls.gauge_count;
    }
    gis::GisLayer& layer = gis::gis_layer_table()[id];
    // Each call handles one object, and the loop relies on the reader to set end_of_data after the
    // last.
    while (!layer.end_of_data) {
      ++objects;
      call.object_ordinal = objects;
      if (objects % 10000 == 0) core::console_text(core::pad_left(std::to_string(objects), 8));
      gis_objects::read_gis_objects_with_attributes(call);
    }
    if (gauge) ls.gauge_count = call.gauge_count;
  }
  std::string count_line(1, ' ');
  count_line.append(core::pad_left(std::to_string(objects), 8)).append(" objects read");
  core::console_line(count_line);
  gis::gisCloseLayer(id);
  gs.reset();
  // Method C: the regions' samples are on the lattice already; the cells the layer's points
  // and lines set have theirs rebuilt about their new levels.
  if (rs.sgs_active && rs.sgs_approach == 12 && zpt_mode && !table) sgs("gis zpts method c", "", ctx);
  // Done once all materials are in place, and not when a word with precedence, such as CODE, took
  // the values instead.
  if (w.mat && w.table_target() == Target::mat) apply_material_srf(g);
  core::startup_timer_stage("End Read " + cmd);
}

// ---- row/column Zpt tables ---------------------------------------------------------------

void read_rowcol_zpt(KgcContext& ctx) {
  // Elevations come either from the cache, through the same assignment read_grid uses, or record
  // by record from the table, in which case each point is applied at once and also collected for a
  // new cache. A record holds row, column, a letter for the kind of point and the elevation.
  const KgcRunSettings& rs = kgc_run_settings();
  KgcRunState& st = kgc_run_state();
  XfCacheState& xf = xf_cache_state();
  refuse_under_sgs(ctx);
  const std::string cmd = trimmed(ctx.line.command);
  core::startup_timer_stage("Start Read RowCol Zpt");
  const std::string file = kgc_value_path(ctx);
  st.zpt_add = has(ctx, "ADD");
  st.zpt_min = has(ctx, "MIN");
  st.zpt_max = has(ctx, "MAX");
  xf_option(ctx);
  xf.xf_valid = false;
  xf.xf_read_failed = false;
  if (xf.xf_on) {
    xf.xf_file_name.clear();
    xf.xf_valid = gis::gisTrackInputLayer(ctx.log_unit, file, xf.xf_file_name,
                                          std::string(".xf") + std::to_string(sizeof(real)), rs.xf_name_tag, true);
  }
  core::write_unit_line(ctx.log_unit, "");
  const Domain2D& dom = domain_2d();
  const KgcGrids& g = ctx.g();
  int id = 0;
  int lines = 0;
  bool outside = false;
  bool read_cache = false;
  // The table is opened only when it is needed and at most once, which the test on id ensures. A
  // valid cache therefore spares opening it, while a cache that fails to read leads to a second
  // pass that warns, marks it invalid and opens the table.
  for (;;) {
    if (xf.xf_read_failed) {
      warn("WARNING 2235 - Unknown error reading XF file [Loc A].  XF file not read.");
      xf.xf_valid = false;
      xf.xf_read_failed = false;
    }
    if (!xf.xf_valid && id == 0) {
      open_messages(ctx, cmd, file, true);
      id = gis::OpenGIS(file, "", "I ", true);
      open_messages(ctx, cmd, file, false);
      gis::gisReadHeader(id);
      gis::GisLayer& layer = gis::gis_layer_table()[id];
      if (layer.kind == gis::kKindMapInfo) {
        core::UnitFile* mid = core::unit_file(layer.mif.mid_unit);
        std::string first;
        if (mid == nullptr || !mid->read_line(first)) {
          ctx.data_line = 1;
          kgc_bad_data_line(ctx);
        }
        const int n = core::count_numbers_in_text(first);
        // The first line is checked because a .mif file given by mistake would otherwise be read
        // as data. A result of -2 is let through; any other count below 4 is refused.
        if (n != -2 && n < 4) {
          core::MessageRecord& rec = core::message_record();
          rec.line(1) = "ERROR 2084 - Invalid Read MID or Read RowCol Zpt file format.";
          rec.line(2) = "Check that a .mid file has been specified (not a .mif file).";
          rec.detail(1) = "First line of file = " + trimmed(first);
          core::gis_write_message(1, core::kNoLocation, core::kNoLocation);
          core::gis_exits();
        }
        if (n >= 4) layer.end_of_data = true;  // a table of numbers only: nothing to read
        // The check used up the first line, so the file is set back to its start; otherwise the
        // first point would be lost.
        std::fseek(mid->handle(), 0, SEEK_SET);
      } else if (layer.kind == gis::kKindShapefile) {
        const gis::DbfFileGroup& dbf = layer.dbf[1];
        std::string types;
        // Missing fields are entered as blanks, so a table with two numeric fields gives "NN" and
        // two blanks and fails the test below instead of being read out of range.
        for (int k = 1; k <= 4; ++k) types += k <= dbf.n_fields ? dbf.type[static_cast<std::size_t>(k)] : ' ';
        const bool ok = types.size() == 4 && types[0] == 'N' && types[1] == 'N' && types[2] == 'C' &&
                        (types[3] == 'N' || types[3] == 'F');
        if (!ok)
          kgc_fatal("ERROR 2084 - Invalid .dbf file format for reading row/column Zpts.",
                    "First four fields are of types = " + types);
      } else {
        kgc_fatal("Should not be here [gisFormat Read RowCol Zpt] - please contact " +
                  std::string(core::kSupportContact));
      }
    }
    if (!xf.xf_on) break;
    if (open_xf_zpt_cache(kXfKindRowCol, ctx.log_unit)) {
      // Opening succeeds both for a cache to be read and for one to be created; xf_valid tells
      // which it was.
      read_cache = xf.xf_valid;
      break;
    }
    if (!xf.xf_read_failed && !xf.xf_on) break;
  }

  if (read_cache) {
    XfTargets t;
    t.reals = {g.zc, g.zu, g.zv, g.zh};
    asssign_xf_zpts(2, kModeElevations, t, "", ctx.log_unit);
  } else {
    TableReader reader(id);
    std::string record;
    const std::size_t capacity = xf.xf_points.size();
    int filled = 0;
    while (reader.next(record)) {
      ++lines;
      ctx.data_line = lines;
      if (lines % 10000 == 0) core::console_text(core::pad_left(std::to_string(lines), 8));
      const std::vector<std::string> items = core::free_form_items(record);
      // The record 12, 7, "U", 3.5 sets the U point of row 12, column 7 to 3.5. The letter takes
      // no part in the number parsing, and items after the fourth are ignored.
      double n = 0, m = 0, z = 0;
      if (items.size() < 4 || !core::parse_real(core::trim(items[0]), n) ||
          !core::parse_real(core::trim(items[1]), m) || !core::parse_real(core::trim(items[3]), z)) {
        gis::gisCloseLayer(id);
        kgc_bad_data_line(ctx);
      }
      const std::string kind_text = trimmed(core::str_remove_quotes(items[2]));
      // Only the first letter counts, in either case; a record with another letter or none gets
      // kind 0 and is passed over further down.
      const char letter = kind_text.empty() ? ' ' : core::to_upper_ascii(kind_text[0]);
      const int kind = letter == 'C' ? 1 : letter == 'U' ? 2 : letter == 'V' ? 3 : letter == 'H' ? 4 : 0;
      const int i = static_cast<int>(n) - st.rowcol_offset_n + kDomainPadding;
      const int j = static_cast<int>(m) - st.rowcol_offset_m + kDomainPadding;
      // The lower limits reach one index further because the faces and corners on the low side of
      // the first row and column are stored under the index before it.
      if (i < dom.first_row - 1 || i > dom.last_row || j < dom.first_col - 1 || j > dom.last_col) {
        outside = true;
        continue;
      }
      if (kind == 0) continue;
      real& target = g.zpt(kind)(i, j);
      // target refers to the grid element itself, so the value is combined with what is there in
      // the order of the records: two records for one point with ADD both count.
      combine_z_value(static_cast<real>(z), target, st.zpt_add, st.zpt_min, st.zpt_max);
      // The cache keeps applied points only, in the order read.
      if (xf.xf_on && static_cast<std::size_t>(filled) < capacity)
        xf.xf_points[static_cast<std::size_t>(filled++)] =
            XfPoint{static_cast<std::int32_t>(n), static_cast<std::int32_t>(m), kind, static_cast<real>(z)};
    }
    report(ctx, "..." + std::to_string(lines) + " Zpts read");
    gis::gisCloseLayer(id);
    if (xf.xf_on) {
      // The number of points is known only after the last record, so the cache is written once the
      // table has been read through.
      xf.xf_point_count = filled;
      write_xf_zpt_cache(ctx.log_unit, filled, false);
    }
  }
  xf.xf_points.clear();
  xf.xf_points.shrink_to_fit();
  if (outside)
    warn("WARNING 2067 - Some/all Zpts from last Read MID or Read RowCol Zpt command are outside the 2D grid.");
  core::startup_timer_stage("End Read RowCol Zpt");
}

}  // namespace kivran::geometry_control
