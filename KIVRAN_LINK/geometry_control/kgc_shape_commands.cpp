// Z lines and Z shapes, variable Z shapes and flow-constriction shapes: the reader's side
// of the hand-over to the geometry layer reader (options, TIN names, check layers, the
// sub-grid steps around the call) and the check objects of the elements the shapes cover.

#include <string>
#include <vector>

#include "core/console.h"
#include "core/line_reader.h"
#include "core/messages.h"
#include "core/not_available.h"
#include "core/numbers.h"
#include "core/paths.h"
#include "core/text.h"
#include "geometry_control/domain_2d.h"
#include "geometry_control/kgc_commands.h"
#include "geometry_control/kgc_layer_state.h"
#include "geometry_control/kgc_reader.h"
#include "geometry_control/xf_cache.h"
#include "gis/gis_layer_table.h"
#include "gis/gis_object.h"
#include "gis_objects/check_layers.h"
#include "gis_objects/check_settings.h"
#include "gis_objects/empty_templates.h"
#include "gis_objects/mif_styles.h"

namespace kivran::geometry_control {

std::string kgc_real_text(double v);

std::string grid_name_tag(int domain);

namespace {

using core::str_contains_nocase;

using core::trimmed;
// Number for a check layer record: a fixed count of decimals, padded on the left towards the given
// width.
std::string fixed(double v, int decimals, int width) { return core::pad_left(core::format_fixed(v, decimals), width); }
using core::quoted;

int domain_number() {
  return domains_2d().current;  // the quadtree level is made current as a domain
}

// The one way from these commands to the geometry layer reader. It is an installed service, and a
// run that needs it without having it ends here.
void apply_layer(GeometryLayerCall& call) {
  KgcLayerServices& sv = kgc_layer_services();
  core::need(sv.read_geometry_gis_layer, "The geometry layer reader is")(call);
}

// Takes the TIN name, the write-TIN flag and the XF flag as they stand at this moment. Callers
// must set all three first; a later change to the layer state does not reach the call already
// built. Members particular to one command are filled in by the caller afterwards.
GeometryLayerCall layer_call(const KgcContext& ctx, std::string_view kind) {
  const KgcGrids& g = ctx.g();
  const KgcLayerState& ls = kgc_layer_state();
  GeometryLayerCall call;
  call.value = ctx.line.value;
  call.command = ctx.line.command;
  call.folder = ctx.folder;
  call.log_unit = ctx.log_unit;
  // Order ZH, ZC, ZU, ZV, as in WorkGrids. These are views, so a layer edits the domain's own
  // elevations unless the caller replaces `modify` with work grids, while `current` keeps showing
  // the domain's.
  call.modify = {g.zh, g.zc, g.zu, g.zv};
  call.current = call.modify;
  call.kind = std::string(kind);
  call.layer_tin_name = ls.layer_tin_name;
  call.write_tin = ls.write_tin_requested;
  call.xf_on = xf_cache_state().xf_on;
  call.grids = ctx.grids;
  return call;
}

// The sub-grid step after a layer changed the Zpts.
void after_layer(KgcContext& ctx, std::string_view label) {
  if (!kgc_run_settings().sgs_active) return;
  // Method C has its own modify step; the other approaches recalculate.
  sgs(kgc_run_settings().sgs_approach == 12 ? "modify method c" : "modify recalc", label, ctx);
}

// Four work grids of the working domain, set to a value.
struct WorkGrids {
  // The views in `grids` point into these vectors. The object must outlive every call that is
  // given the views, and a copy of it would still point at the vectors of the original.
  std::array<std::vector<real>, 4> data;
  std::array<RealGrid, 4> grids;
  WorkGrids(int nx, int ny, const std::array<RealGrid, 4>* copy_of, real fill) {
    const std::size_t n = static_cast<std::size_t>(nx) * static_cast<std::size_t>(ny);
    for (std::size_t k = 0; k < 4; ++k) {
      // A source grid must hold at least nx * ny values, since that many are read whatever its own
      // extents. An empty source grid falls back to the fill value.
      if (copy_of != nullptr && !(*copy_of)[k].empty())
        data[k].assign((*copy_of)[k].data, (*copy_of)[k].data + n);
      else
        data[k].assign(n, fill);
      grids[k] = RealGrid{data[k].data(), nx, ny};
    }
  }
  // ZH, ZC, ZU, ZV order.
  const RealGrid& zu() const { return grids[2]; }
  const RealGrid& zv() const { return grids[3]; }
};

}  // namespace

// Opens the check layer of a slot when it is not yet open.
void open_check_layer(int slot, std::string_view code, std::string_view letters, int log_unit) {
  KgcRunState& st = kgc_run_state();
  // A reference into the run state, so the number of the opened layer is kept and later commands
  // and domains add to the same layer. Slots start negative, which is what marks them as not open.
  int& id = st.check_layers[static_cast<std::size_t>(slot)];
  if (id >= 0 || core::str_is_blank(kgc_run_settings().check_file_prefix)) return;  // blank: no check files
  gis_objects::write_empty_gis_file(code, kgc_run_settings().check_file_prefix, "_check", letters,
                                    gis_objects::output_settings().gis_output_extension, log_unit, id);
}

// The base name of the TIN or cache of a shape command: the first layer of the value with
// the pass suffix, the domain and the cell size.
std::string layer_tin_name_for(const KgcContext& ctx, std::string_view suffix) {
  // The suffix follows the name as written, extension included: "bank.shp | pts.shp" with "_Inv"
  // starts from "bank.shp_Inv". It keeps apart the files of a command that reads its layers in
  // several passes.
  const std::string first = trimmed(core::get_field(ctx.line.value, '|', 1)) + std::string(suffix);
  return trimmed(core::path_join(ctx.folder, first)) + grid_name_tag(domain_number());
}

// Handles four switches. The first three are recognised by their command words; whatever else
// arrives is taken as the choice between ERROR and WARNING for zero Zpts.
void shape_switch(KgcContext& ctx) {
  KgcRunState& st = kgc_run_state();
  const std::string& v = ctx.line.value;
  // The words are searched for anywhere in the value, in any case, and a value with neither is a
  // parameter error.
  auto on_off = [&](bool& flag) {
    if (str_contains_nocase(v, "ON")) {
      flag = true;
      report(ctx, "switched on");
    } else if (str_contains_nocase(v, "OFF")) {
      flag = false;
      report(ctx, "switched off");
    } else {
      kgc_bad_parameters(ctx);
    }
  };
  if (has(ctx, "PAUSE WHEN POLYLINE DOES NOT FIND ZPT")) return on_off(st.pause_on_missed_zpt);
  if (has(ctx, "ALLOW DANGLING Z LINE")) return on_off(st.allow_dangling_z_line);
  if (has(ctx, "THIN LINE AS THICK")) {
    // The GPU solver needs thick lines, so OFF is overruled there with a warning. The value GPU
    // switches on only when that solver runs; with another solver it changes nothing and logs
    // nothing.
    const bool gpu = kgc_run_settings().gpu_solver_on;
    if (str_contains_nocase(v, "ON")) {
      st.thin_line_as_thick = true;
      report(ctx, "switched on");
    } else if (str_contains_nocase(v, "GPU")) {
      if (gpu) {
        st.thin_line_as_thick = true;
        report(ctx, "switched on");
      }
    } else if (str_contains_nocase(v, "OFF")) {
      if (gpu) {
        core::post_message(1, "WARNING 2521 - Thin Line As Thick == OFF ignored by GPU Solver.");
        st.thin_line_as_thick = true;
      } else {
        st.thin_line_as_thick = false;
        report(ctx, "switched off");
      }
    } else {
      kgc_bad_parameters(ctx);
    }
    return;
  }
  if (str_contains_nocase(v, "ERROR")) {
    st.zero_zpt_is_error = true;
    report(ctx, "set to ERROR");
  } else if (str_contains_nocase(v, "WARNING")) {
    st.zero_zpt_is_error = false;
    report(ctx, "set to WARNING");
  } else {
    kgc_bad_parameters(ctx);
  }
}

namespace {
// Shared by the plain and the HX lines. `with_sgs` is false for HX lines, which therefore skip
// both the memory check and the sub-grid update even when sampling is on.
void z_line(KgcContext& ctx, std::string_view kind, bool with_sgs) {
  KgcLayerState& ls = kgc_layer_state();
  if (gis_objects::check_file_wanted("<ZLN_ZPT>", 0)) open_check_layer(kCheckZlnZpt, "ZLN_ZPT", "P", ctx.log_unit);
  // Z lines use neither a TIN nor an XF cache. What an earlier shape command left must be cleared
  // before layer_call copies it.
  ls.layer_tin_name.clear();
  ls.write_tin_requested = false;
  xf_cache_state().xf_on = false;
  const bool sgs_on = with_sgs && kgc_run_settings().sgs_active;
  if (sgs_on) sgs("check memory", kind, ctx);
  GeometryLayerCall call = layer_call(ctx, kind);
  // Read after the layer has been opened; when no check file is wanted and none was opened before,
  // the number is still negative.
  call.zpt_check_layer = kgc_run_state().check_layers[kCheckZlnZpt];
  apply_layer(call);
  if (sgs_on) after_layer(ctx, "Z LINE");
}

// Safe to repeat for every shape command, since a slot that is already open is left alone.
void open_shape_layers(int log_unit) {
  if (gis_objects::check_file_wanted("<ZSH_ZPT>", 0)) open_check_layer(kCheckZshZpt, "ZSH_ZPT", "P", log_unit);
  if (gis_objects::check_file_wanted("<SH_OBJ>", 0)) open_check_layer(kCheckShObj, "SH_OBJ", "LR", log_unit);
}
}  // namespace

void read_z_line(KgcContext& ctx) { z_line(ctx, "ORIGINAL", true); }
void read_z_hx_line(KgcContext& ctx) { z_line(ctx, "HX_LINE", false); }

void read_z_shape_route(KgcContext& ctx) {
  KgcLayerState& ls = kgc_layer_state();
  const KgcRunState& st = kgc_run_state();
  open_shape_layers(ctx.log_unit);
  ls.layer_tin_name.clear();
  ls.write_tin_requested = false;
  xf_cache_state().xf_on = false;
  const bool sgs_on = kgc_run_settings().sgs_active;
  if (sgs_on) {
    core::post_message(1, "CHECK 3524 - Flat cells/faces will be used for Z SHAPE ROUTE in SGS.");
    // Held on from the memory check to the update after the layer, so that all sub-grid steps of
    // the route see it, then cleared so the next command does not inherit it.
    ls.sgs_off_option = true;
    sgs("check memory", "Z_ROUTE", ctx);
  }
  GeometryLayerCall call = layer_call(ctx, "Z_ROUTE");
  call.zpt_check_layer = st.check_layers[kCheckZshZpt];
  call.object_check_layer = st.check_layers[kCheckShObj];
  // Routes are collected in the layer state, not in the call, so they outlast this command.
  call.routes = &ls.route_names;
  call.route_table = &ls.route_table;
  apply_layer(call);
  if (sgs_on) {
    after_layer(ctx, "Z_ROUTE");
    ls.sgs_off_option = false;
  }
}

void read_z_shape(KgcContext& ctx) {
  KgcLayerState& ls = kgc_layer_state();
  const KgcRunState& st = kgc_run_state();
  open_shape_layers(ctx.log_unit);
  xf_option(ctx);
  const bool sgs_on = kgc_run_settings().sgs_active;
  if (sgs_on) {
    ls.sgs_tin_pending = true;
    // Set afresh from each command's own words, before the memory check and the layer call.
    ls.sgs_off_option = has(ctx, "SGS OFF");
    if (ls.sgs_off_option) report(ctx, " SGS OFF option used.");
  }
  ls.write_tin_requested = has(ctx, "WRITE TIN");
  // The condition reads as (write TIN or XF on) ? name : empty. Both uses need a file name, so
  // xf_option has to run before this line.
  ls.layer_tin_name = ls.write_tin_requested || xf_cache_state().xf_on ? layer_tin_name_for(ctx, "") : std::string();
  if (sgs_on) sgs("check memory", "Z_SHAPE", ctx);
  GeometryLayerCall call = layer_call(ctx, "Z_SHAPE");
  call.zpt_check_layer = st.check_layers[kCheckZshZpt];
  call.object_check_layer = st.check_layers[kCheckShObj];
  apply_layer(call);
  if (sgs_on) after_layer(ctx, "Z_SHAPE");
}

// ---- variable Z shapes -------------------------------------------------------------------

std::string varz_when(const VarZRow& r) {
  // Words the trigger of a row. a[1] holds either a code (0 for time, or one of the negative ones)
  // or the first index of a trigger cell, with b[1] as its second. For a cell, a[2] tells one cell
  // (0) from a pair (above 0). c[0] is the time or level quoted.
  const std::string v = kgc_real_text(r.c[0]);
  auto cell = [](int i, int j) {
    std::string c(1, '[');
    // Indices in the row count the padding of the domain, which is taken off for the reader: i =
    // 5, j = 9 prints as [3;7].
    c.append(std::to_string(i - 2)).append(";").append(std::to_string(j - 2)).append("]");
    return c;
  };
  std::string s;
  switch (r.a[1]) {
    case 0: s = "At time " + v + "h"; break;
    case -12: s = "After Pipe failure at 1D PF channel finishes"; break;
    case -11: s = "Water level at 1D Node exceeds " + v; break;
    case -2: s = "Water level difference across cell side exceeds " + v; break;
    case -1: s = "Depth at cell side exceeds " + v; break;
    default:
      if (r.a[2] == 0)
        s = "Water level at " + cell(r.a[1], r.b[1]) + " exceeds " + v;
      else if (r.a[2] > 0)
        s = "Water level difference between " + cell(r.a[1], r.b[1]) + " and " + cell(r.a[2], r.b[2]) + " exceeds " + v;
      else
        s = "Undefined trigger - please contact " + std::string(core::kSupportContact);
  }
  return s.substr(0, 100);
}

std::string varz_reinstate(const VarZRow& r) {
  // c[3] is the reinstatement period and c[2] the delay before it starts. Without a positive
  // period there is no reinstatement, whatever the delay.
  if (!(r.c[3] > 0)) return "Not set";
  std::string s = "Starting " + kgc_real_text(r.c[2]) +
                  "h afterwards over a period of " + kgc_real_text(r.c[3]) + "h";
  s += r.a[4] == 1 ? " repeating indefinitely" : " once only";
  return s.substr(0, 100);
}

// Lets the layer modify a copy of the elevations, then works out from the copy and the untouched
// grids how far each point moves, and stores that in the rows the layer added. The domain's own
// grids keep the level before the change.
void read_variable_z_shape(KgcContext& ctx) {
  const KgcRunSettings& rs = kgc_run_settings();
  KgcRunState& st = kgc_run_state();
  KgcLayerState& ls = kgc_layer_state();
  if (rs.gpu_solver_on) kgc_fatal("ERROR 2320 - Read GIS Variable Z Shape commands not supported in GPU solver.");
  ls.static_elevations = false;
  // This layer has its own slot outside check_layers, so the tests of open_check_layer are
  // repeated here. The quadtree solver gets no such layer.
  if (rs.solver_select != 3 && !core::str_is_blank(rs.check_file_prefix) &&
      gis_objects::check_file_wanted("<VZSH_ZPT>", 0) && st.vzsh_check_layer < 0)
    gis_objects::write_empty_gis_file("VZSH_ZPT", rs.check_file_prefix, "_check", "PL",
                                      gis_objects::output_settings().gis_output_extension, ctx.log_unit,
                                      st.vzsh_check_layer);
  if (gis_objects::check_file_wanted("<SH_OBJ>", 0)) open_check_layer(kCheckShObj, "SH_OBJ", "LR", ctx.log_unit);
  xf_option(ctx);
  ls.write_tin_requested = has(ctx, "WRITE TIN");
  ls.layer_tin_name = ls.write_tin_requested || xf_cache_state().xf_on ? layer_tin_name_for(ctx, "") : std::string();
  const KgcGrids& g = ctx.g();
  const std::array<RealGrid, 4> current{g.zh, g.zc, g.zu, g.zv};
  // Starting from a copy, not from null, makes the change zero at any point the shapes leave
  // alone.
  WorkGrids work(g.zc.nx, g.zc.ny, &current, kNullZ);
  // Rows before this one belong to earlier commands and are already finished. Going over them
  // again would add the start time to c[1] a second time.
  const std::size_t first = ls.varz_table.size();
  if (rs.sgs_active) {
    ls.sgs_off_option = true;
    core::post_message(1, "CHECK 3524 - Flat cells/faces will be used for VARIABLE Z SHAPE in SGS.");
    sgs("check memory", "Z_VARIABLE", ctx);
  }
  GeometryLayerCall call = layer_call(ctx, "Z_VARIABLE");
  call.object_check_layer = st.check_layers[kCheckShObj];
  call.modify = work.grids;
  call.varz = &ls.varz_table;
  apply_layer(call);
  if (rs.sgs_active) {
    // Unlike after_layer, the step here is a plain "modify" when the approach is not method C.
    sgs(rs.sgs_approach == 12 ? "modify method c" : "modify", "Z_VARIABLE", ctx);
    ls.sgs_off_option = false;
  }
  const Domain2D& dom = domain_2d();
  const int layer = st.vzsh_check_layer;
  for (std::size_t k = first; k < ls.varz_table.size(); ++k) {
    VarZRow& r = ls.varz_table[k];
    // For a time trigger the period becomes an end time: start 2 h and period 0.5 h give c[1] =
    // 2.5. Other triggers have no known start, so c[1] stays a period.
    if (r.a[1] == 0) r.c[1] = r.c[0] + r.c[1];
    const int i = r.a[0], j = r.b[0];
    // Kind to grid index in ZH, ZC, ZU, ZV order.
    int grid = -1;
    if (r.type == 1) grid = 0;
    else if (r.type == 2) grid = 1;
    else if (r.type == 3 || r.type == 13) grid = 2;
    else if (r.type == 4 || r.type == 14) grid = 3;
    // A row of another kind, or one outside the grid, keeps its e values as they were.
    if (grid >= 0 && current[static_cast<std::size_t>(grid)].contains(i, j)) {
      const real before = current[static_cast<std::size_t>(grid)](i, j);
      // The grids hold elevations with the sign turned. Ground at 10 is stored as -10; raised to
      // 12 it is -12 in the copy, giving e[0] = 10 and e[1] = -10 - (-12) = 2.
      r.e[0] = -static_cast<double>(before);
      r.e[1] = static_cast<double>(before) - static_cast<double>(work.grids[static_cast<std::size_t>(grid)](i, j));
    }
    // Tested only after the row is complete, because the rows are needed whether or not check
    // files are written.
    if (layer <= 0 || grid < 0) continue;
    const bool point = r.type <= 10;
    const double dz = r.e[1];
    const std::string style = gis_objects::variable_z_style(point, dz);
    // Turns the end time back into the period for the record: 2.5 - 2 = 0.5.
    const double period = r.a[1] == 0 ? r.c[1] - r.c[0] : r.c[1];
    // The change comes first, then the final elevation e[0] + dz, 12 in the example above.
    const std::string record = fixed(dz, 2, 10) + "," + fixed(r.e[0] + dz, 2, 12) + "," +
                               quoted(core::trim(point ? "Point" : "Side")) + "," + fixed(period, 2, 8) +
                               "," + quoted(core::trim(varz_when(r))) + "," +
                               quoted(core::trim(varz_reinstate(r))) + "," +
                               quoted(core::trim(ctx.line.value));
    double x = 0, y = 0, x2 = 0, y2 = 0;
    switch (r.type) {
      case 1: dom.corner_point(i, j, x, y); break;
      case 2: dom.cell_centre(i, j, x, y); break;
      case 3: dom.u_face_point(i, j, x, y); break;
      case 4: dom.v_face_point(i, j, x, y); break;
      // A side is drawn as a line between two corners: type 13 from (i-1, j) to (i, j), and type
      // 14, the only one left for the default, from (i, j-1) to (i, j).
      case 13: dom.corner_point(i - 1, j, x, y), dom.corner_point(i, j, x2, y2); break;
      default: dom.corner_point(i, j - 1, x, y), dom.corner_point(i, j, x2, y2); break;
    }
    if (point)
      gis_objects::write_check_point(layer, x, y, record, style);
    else
      gis_objects::write_check_line(layer, x, y, x2, y2, record, style);
  }
}

// ---- flow-constriction shapes ------------------------------------------------------------

void read_fc_shape(KgcContext& ctx) {
  // Runs in two passes. The first applies the inverts to the domain's Zpts and adds the rows to
  // fc_table; the second reads the obverts into work grids. The loop then joins the two for each
  // row, so it depends on both passes being done.
  const KgcRunSettings& rs = kgc_run_settings();
  const KgcRunState& st = kgc_run_state();
  KgcLayerState& ls = kgc_layer_state();
  if (rs.solver_select == 2 || rs.solver_select == 3)
    kgc_fatal("ERROR 2320 - Read GIS FC Shape commands not yet supported in VELIX or GPU solver.");
  if (gis_objects::check_file_wanted("<SH_OBJ>", 0)) open_check_layer(kCheckShObj, "SH_OBJ", "LR", ctx.log_unit);
  if (gis_objects::check_file_wanted("<ZSH_ZPT>", 0)) open_check_layer(kCheckZshZpt, "ZSH_ZPT", "P", ctx.log_unit);
  if (gis_objects::check_file_wanted("<FCSH_UVPT>", 0))
    open_check_layer(kCheckFcshUvpt, "FCSH_UVPT", "P", ctx.log_unit);
  const KgcGrids& g = ctx.g();
  // Sets the TIN options before building the call, as layer_call copies them. The suffix gives
  // each pass a TIN name of its own.
  auto pass = [&](std::string_view kind, std::string_view suffix) {
    ls.write_tin_requested = has(ctx, "WRITE TIN");
    ls.layer_tin_name = ls.write_tin_requested ? layer_tin_name_for(ctx, suffix) : std::string();
    xf_cache_state().xf_on = false;
    return layer_call(ctx, kind);
  };
  const std::size_t first = ls.fc_table.size();
  GeometryLayerCall invert = pass("FC_S1", "_Inv");
  invert.zpt_check_layer = st.check_layers[kCheckZshZpt];
  invert.object_check_layer = st.check_layers[kCheckShObj];
  invert.faces = {g.cwf[1], g.cwf[0], g.fc_bc[0], g.fc_bc[1]};
  invert.fc = &ls.fc_table;
  apply_layer(invert);

  // Filled with null so that a side no obvert shape reaches can be told from one that has a value.
  WorkGrids work(g.zc.nx, g.zc.ny, nullptr, kNullZ);
  GeometryLayerCall obvert = pass("FC_S2", "_Obv");
  obvert.modify = work.grids;
  apply_layer(obvert);

  const Domain2D& dom = domain_2d();
  const int layer = st.check_layers[kCheckFcshUvpt];
  const RealGrid& bc_u = g.fc_bc[0];
  const RealGrid& bc_v = g.fc_bc[1];
  for (std::size_t k = first; k < ls.fc_table.size(); ++k) {
    FcRow& r = ls.fc_table[k];
    // The units digit gives the side, 3 for U and 4 for V, and the tens digit the family: 23 is a
    // U side of family 2, "BD".
    const int base = r.type % 10;
    // Besides skipping rows that are not sides, this list keeps the family within 0 to 3, the
    // extent of the two tables indexed by it below.
    if (r.type != 3 && r.type != 4 && r.type != 13 && r.type != 14 && r.type != 23 && r.type != 24 && r.type != 33 &&
        r.type != 34)
      continue;
    const bool u = base == 3;
    const RealGrid& w = u ? work.zu() : work.zv();
    const RealGrid& z = u ? g.zu : g.zv;
    const bool bc = r.type == 13 || r.type == 14;
    const bool covered = w(r.i, r.j) > kNullZThreshold;
    double check = 0;
    // For types 13 and 14 the second pass gives a height above the invert, for the rest an
    // elevation, both with the sign turned. With z = -10 and w = -3 the obvert is 10 + 3 = 13 and
    // the check value is the height, 3. For the other types w = -13 gives 13 for both.
    if (bc) {
      // A side that no obvert shape covers has no opening height: its obvert stays null
      // rather than the invert raised by the null value.
      r.obvert = covered ? -static_cast<double>(z(r.i, r.j)) - static_cast<double>(w(r.i, r.j)) : 99999.0;
      check = covered ? r.obvert + static_cast<double>(z(r.i, r.j)) : 99999.0;
    } else {
      r.obvert = -static_cast<double>(w(r.i, r.j));
      check = r.obvert;
    }
    // The obvert is stored by now, so leaving out the check layer does not affect the row.
    if (layer <= 0) continue;
    double x = 0, y = 0;
    if (u)
      dom.u_face_point(r.i, r.j, x, y);
    else
      dom.v_face_point(r.i, r.j, x, y);
    const int family = r.type / 10;
    static const char* const kType[] = {"", "BC", "BD", "FD"};
    static const char* const kStyle[] = {"    Symbol (41,65280,18,\"MapInfo Symbols\",17,0)",
                                         "    Symbol (39,16776960,14,\"MapInfo Symbols\",17,0)",
                                         "    Symbol (74,65535,18,\"MapInfo Cartographic\",16,0)",
                                         "    Symbol (99,16711935,18,\"MapInfo Transportation\",16,0)"};
    double width = 0;
    const RealGrid& bcg = u ? bc_u : bc_v;
    // The lower bound avoids dividing by zero or a tiny value; such a side, and one of another
    // type, is recorded with width 0.
    if (bc && !bcg.empty() && bcg(r.i, r.j) > real(0.001))
      width = (dom.cell_a + dom.cell_a) / static_cast<double>(bcg(r.i, r.j));
    const RealGrid& cwf = u ? g.cwf[0] : g.cwf[1];
    // The grid holds the open share of the side: 0.75 is recorded as 25.0 per cent blocked.
    // Without the grid nothing is blocked.
    const double blockage = cwf.empty() ? 0.0 : (1.0 - static_cast<double>(cwf(r.i, r.j))) * 100.0;
    const std::string record = quoted(core::trim(kType[family])) + "," +
                               fixed(-static_cast<double>(z(r.i, r.j)), 2, 10) + "," + fixed(check, 2, 10) +
                               "," + fixed(blockage, 1, 6) + "," + fixed(r.flc[0], 2, 6) + "," +
                               fixed(r.flc[1], 2, 6) + "," + fixed(r.n, 3, 7) + "," + fixed(width, 2, 6) +
                               "," + quoted(core::trim(ctx.line.value));
    gis_objects::write_check_point(layer, x, y, record, kStyle[family]);
  }
}

// One invert pass changes the domain's Zpts and creates the rows, then three passes over the same
// command fill obvert 1 to 3 of those rows. The later passes write to work grids, so the ground
// keeps the inverts of the first.
void read_layered_fc_shape(KgcContext& ctx) {
  const KgcRunSettings& rs = kgc_run_settings();
  const KgcRunState& st = kgc_run_state();
  KgcLayerState& ls = kgc_layer_state();
  if (rs.gpu_solver_on) kgc_fatal("ERROR 2320 - Read GIS Layered FC Shape commands not supported in GPU solver.");
  if (gis_objects::check_file_wanted("<ZSH_ZPT>", 0)) open_check_layer(kCheckZshZpt, "ZSH_ZPT", "P", ctx.log_unit);
  if (gis_objects::check_file_wanted("<SH_OBJ>", 0)) open_check_layer(kCheckShObj, "SH_OBJ", "LR", ctx.log_unit);
  if (rs.solver_select != 3 && gis_objects::check_file_wanted("<LFCSH_UVPT>", 0))
    open_check_layer(kCheckLfcshUvpt, "LFCSH_UVPT", "P", ctx.log_unit);
  if (rs.sgs_active) {
    ls.sgs_tin_pending = true;
    ls.sgs_off_option = has(ctx, "SGS OFF");
    if (ls.sgs_off_option) report(ctx, " SGS OFF option used.");
  }
  // Must be called before each layer_call, which copies these values. The suffixes _L0 to _L3 keep
  // the TINs of the four passes apart.
  auto names = [&](const std::string& suffix) {
    ls.write_tin_requested = has(ctx, "WRITE TIN");
    ls.layer_tin_name = ls.write_tin_requested ? layer_tin_name_for(ctx, suffix) : std::string();
    xf_cache_state().xf_on = false;
  };
  names("_L0");
  // Only the rows this command adds are filled in and written below.
  const std::size_t first = ls.lfc_table.size();
  if (rs.sgs_active) sgs("check memory", "LAYERED_FC_S1", ctx);
  GeometryLayerCall invert = layer_call(ctx, "LAYERED_FC_S1");
  invert.zpt_check_layer = st.check_layers[kCheckZshZpt];
  invert.object_check_layer = st.check_layers[kCheckShObj];
  invert.lfc = &ls.lfc_table;
  apply_layer(invert);
  if (rs.sgs_active) sgs(rs.sgs_approach == 12 ? "modify method c" : "modify recalc", "LAYERED FC", ctx);

  const KgcGrids& g = ctx.g();
  const Domain2D& dom = domain_2d();
  // Made once for all three layers and not cleared between them, so a side that one pass leaves
  // alone still holds the value of the pass before.
  WorkGrids work(g.zc.nx, g.zc.ny, nullptr, kNullZ);
  const int layer_id = st.check_layers[kCheckLfcshUvpt];
  for (int layer = 1; layer <= 3; ++layer) {
    names("_L" + std::to_string(layer));
    GeometryLayerCall call = layer_call(ctx, "LAYERED_FC_S2");
    call.modify = work.grids;
    call.layer_number = layer;
    apply_layer(call);
    for (std::size_t k = first; k < ls.lfc_table.size(); ++k) {
      LfcRow& r = ls.lfc_table[k];
      const int base = r.type % 10;
      if (base != 3 && base != 4) continue;
      const bool u = base == 3;
      // The layer number is 1-based, so layer 1 goes to obvert[0]. The value keeps the turned sign
      // of the grids, unlike the obvert of a plain constriction row, and is negated when the
      // record is written.
      core::at1(r.obvert, layer) = static_cast<double>((u ? work.zu() : work.zv())(r.i, r.j));
      // The record lists all three layers, so it waits for the last pass; earlier the row would be
      // incomplete and written more than once.
      if (layer != 3 || layer_id <= 0) continue;
      double x = 0, y = 0;
      if (u)
        dom.u_face_point(r.i, r.j, x, y);
      else
        dom.v_face_point(r.i, r.j, x, y);
      std::string record = fixed(-static_cast<double>((u ? g.zu : g.zv)(r.i, r.j)), 2, 10);
      // The blockage has no decimals but keeps its point: 25 is written as "25." padded to five
      // characters.
      for (std::size_t l = 0; l < 3; ++l)
        record.append(",").append(fixed(-r.obvert[l], 2, 10)).append(",")
            .append(core::pad_left(core::format_fixed(r.blockage[l], 0) + ".", 5)).append(",")
            .append(fixed(r.flc[l], 4, 6));
      record.append(",").append(quoted(core::trim(ctx.line.value)));
      gis_objects::write_check_point(layer_id, x, y, record, "    Symbol (43,16744448,14,\"MapInfo Symbols\",17,0)");
    }
  }
}

}  // namespace kivran::geometry_control
