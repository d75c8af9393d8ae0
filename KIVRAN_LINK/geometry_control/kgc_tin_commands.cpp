// TIN surfaces onto the elevation points of the working domain: a TIN file sampled by the
// TIN reader (with its XF cache), a TIN built from GIS layers, and the TIN reader's
// settings.

#include <algorithm>
#include <string>
#include <vector>

#include "core/console.h"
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
#include "gis/gis_tracking.h"
#include "gis_objects/check_settings.h"

namespace kivran::geometry_control {

std::string kgc_real_text(double v);

std::string grid_name_tag(int domain);
void open_check_layer(int slot, std::string_view code, std::string_view letters, int log_unit);
std::string layer_tin_name_for(const KgcContext& ctx, std::string_view suffix);

namespace {

using core::str_contains_nocase;

using core::trimmed;
// The flag is stored on each call, so a command without SGS OFF clears what an earlier command
// left set.
void sgs_off_option(KgcContext& ctx) {
  KgcLayerState& ls = kgc_layer_state();
  ls.sgs_off_option = has(ctx, "SGS OFF");
  if (ls.sgs_off_option) report(ctx, " SGS OFF option used.");
}

// The numbers of the value; fewer than n is the common parameter error.
std::vector<double> numbers(const KgcContext& ctx, std::size_t n) {
  const std::vector<std::string> items = core::free_form_items(ctx.line.value);
  std::vector<double> v(n, 0.0);
  for (std::size_t k = 0; k < n; ++k)
    if (k >= items.size() || !core::parse_real(core::trim(items[k]), v[k])) kgc_bad_parameters(ctx);
  return v;
}

}  // namespace

// Counts the tin models that size the cache layers in read_tin_zpt. With at least one super_tin
// the result is the sum of their member lines, otherwise the number of plain tin blocks: two plain
// tins and one super_tin listing three members give 3.
int count_px3_tin_models(int log_unit, const std::string& path) {
  int unit = 0;
  core::open_unit(unit, "I ", path, 0);
  core::UnitFile* f = core::unit_file(unit);
  core::write_console_and_log(log_unit, "Scanning PX3 TIN file to determine number of tin models...");
  core::console_text("Reading line number: ");
  long long lines = 0;
  int top_level = 0, members = 0, super_tins = 0;
  std::string line;
  // Reads into the shared line and counts it; a unit with no file behind it looks like the end of
  // the file, so the scan then finds nothing.
  auto next = [&]() {
    if (f == nullptr || !f->read_line(line)) return false;
    if (++lines % 100000 == 0) core::console_text(core::pad_left(std::to_string(lines), 12));
    return true;
  };
  while (next()) {
    // Has to be tested before the plain case, because "super_tin {" also contains "tin {".
    if (str_contains_nocase(line, "super_tin {")) {
      ++super_tins;
      bool more = true;
      // When the file ends before the member list opens, more is false and the scan stops without
      // adding members for this block.
      while ((more = next()) && !str_contains_nocase(line, "tins {")) {
      }
      if (!more) break;
      // Member lines up to the closing brace; an unclosed list leaves out the file's last
      // line.
      int pending = 0;
      bool closed = false;
      while (next()) {
        if (str_contains_nocase(line, "}")) {
          closed = true;
          break;
        }
        ++pending;
      }
      // Five lines read before the file ends count as 4; the lower limit of 0 covers a list with
      // no lines at all, which would give -1.
      members += closed ? pending : std::max(pending - 1, 0);
      if (!closed) break;
    } else if (str_contains_nocase(line, "tin {")) {
      ++top_level;
    }
  }
  core::console_line();
  core::write_console_and_log(log_unit,
                              "...Finished scanning, found " + std::to_string(top_level) + " tin models.");
  core::close_unit(unit);
  return super_tins > 0 ? members : top_level;
}

void tin_setting(KgcContext& ctx) {
  KgcLayerState& ls = kgc_layer_state();
  const std::string& c = ctx.line.command;
  const std::string& v = ctx.line.value;
  if (str_contains_nocase(c, "TIN COINCIDENT POINT DISTANCE")) {
    const double d = numbers(ctx, 1)[0];
    // Zero or a negative distance becomes 1e-6.
    kgc_run_state().tin_coincident_distance = std::max(d, 1e-6);
    report(ctx, "of " + trimmed(core::real_to_text_precise(d)) + " being used.");
  } else if (str_contains_nocase(c, "PX3A READ APPROACH") || str_contains_nocase(c, "TIN APPROACH")) {
    const bool px3a = str_contains_nocase(c, "PX3A READ APPROACH");
    int method = 0;
    if (str_contains_nocase(v, "METHOD A"))
      method = 1;
    else if (str_contains_nocase(v, "METHOD B"))
      method = 2;
    else
      kgc_bad_parameters(ctx);
    // The PX3A setting keeps the method number, 1 or 2, while the other keeps only whether method
    // B was chosen.
    if (px3a)
      ls.px3a_read_approach = method;
    else
      ls.tin_approach_b = method == 2;
    core::console_line(method == 1 ? "METHOD A" : "METHOD B");
  } else {
    const std::vector<double> a = numbers(ctx, 2);
    ls.tin_angle_first = std::max(a[0], 1e-6);
    // The second angle is stored with 180 added, which has to come off again for the report: an
    // input of 5 is kept as 185 and shown as 5.
    ls.tin_angle_second_plus_180 = std::max(a[1], 1e-6) + 180.0;
    report(ctx, "of " + kgc_real_text(ls.tin_angle_first) + " and " +
                    kgc_real_text(ls.tin_angle_second_plus_180 - 180.0) +
                    " being used.");
  }
}

// Sets the elevations either from a valid cache or by calling the TIN reader, and after the reader
// writes a new cache when caching is on. The options and cache flags live in shared state, so they
// are set afresh before either path uses them.
void read_tin_zpt(KgcContext& ctx) {
  const KgcRunSettings& rs = kgc_run_settings();
  KgcRunState& st = kgc_run_state();
  KgcLayerState& ls = kgc_layer_state();
  XfCacheState& xf = xf_cache_state();
  const std::string cmd = trimmed(ctx.line.command);
  core::startup_timer_stage("Start Read TIN " + cmd);
  const std::string file = core::path_join(ctx.folder, core::trim(core::get_field(ctx.line.value, '|', 1)));
  const std::string clip_field = trimmed(core::get_field(ctx.line.value, '|', 2));
  ls.clip_layer_given = !clip_field.empty();
  ls.clip_layer_name = ls.clip_layer_given ? core::path_join(ctx.folder, clip_field) : std::string();
  st.zpt_add = has(ctx, "ADD");
  st.zpt_min = has(ctx, "MIN") || has(ctx, "LOWER");
  st.zpt_max = has(ctx, "MAX") || has(ctx, "RAISE");
  xf_option(ctx);
  xf.xf_valid = false;
  xf.xf_read_failed = false;
  // The cache reader tells a TIN's sub-grid block by the command.
  xf.command = ctx.line.command;
  xf.domain = domains_2d().current;
  // The digest has to be taken before this command changes an elevation; without sub-grid sampling
  // it is 0.
  xf.zpts_before = rs.sgs_active ? zpts_digest(ctx.g()) : 0;
  if (xf.xf_on) {
    // The suffix keeps caches of different domains and real sizes apart: an 8-byte real gives the
    // domain tag followed by .xf8, and .xf8.sgs under sub-grid sampling.
    std::string suffix = grid_name_tag(domains_2d().current) + ".xf" + std::to_string(sizeof(real));
    if (rs.sgs_active) suffix += ".sgs";
    xf.xf_file_name.clear();
    xf.xf_valid = gis::gisTrackInputLayer(ctx.log_unit, file, xf.xf_file_name, suffix, rs.xf_name_tag, true);
  }
  core::write_unit_line(ctx.log_unit, "");
  if (rs.sgs_active) {
    ls.sgs_tin_pending = true;
    ls.sgs_zpt_add = st.zpt_add;
    sgs_off_option(ctx);
  }
  const Domain2D& dom = domain_2d();
  // Four points per cell, for ZC, ZU, ZV and ZH: a domain of 10 by 20 needs 800.
  const std::size_t per_layer = 4 * static_cast<std::size_t>(dom.nx) * static_cast<std::size_t>(dom.ny);
  xf.xf_points.clear();
  // Goes round again when opening the cache returns false. After a failed read the cache is first
  // marked invalid, so the surface is then sampled from the TIN file instead.
  for (;;) {
    if (xf.xf_read_failed) {
      core::post_message(1, "WARNING 2235 - Unknown error reading XF file [Loc B].  XF file not read.");
      xf.xf_valid = false;
      xf.xf_read_failed = false;
    }
    xf.xf_point_count = 0;
    // With no cache to fill, point records are allocated only for the clip step further down.
    if (!xf.xf_on) {
      if (ls.clip_layer_given) xf.xf_points.assign(per_layer, XfPoint{});
      break;
    }
    xf.cache_layers = 1;
    // The scan reads the whole file, so it is made only for a .px3a file without a valid cache; a
    // count of 0 still gives one layer.
    if (!xf.xf_valid && core::file_extension_lower(file) == ".px3a")
      xf.cache_layers = std::max(1, count_px3_tin_models(ctx.log_unit, file));
    if (open_xf_zpt_cache(kXfKindTinOrGridA, ctx.log_unit)) break;
  }
  const KgcGrids& g = ctx.g();
  XfTargets targets;
  targets.reals = {g.zc, g.zu, g.zv, g.zh};
  const std::string clip = ls.clip_layer_given ? ls.clip_layer_name : std::string();
  if (xf.xf_valid) {
    if (rs.sgs_active)
      sgs(rs.sgs_approach == 12 ? "store elevations" : "update values", "", ctx);
    else
      asssign_xf_zpts(2, kModeElevations, targets, clip, ctx.log_unit);
  } else {
    report(ctx, " Processing TIN File: " + file);
    ls.layer_tin_name = "dummy";
    ls.zpt_modified_count = 0;
    KgcLayerServices& sv = kgc_layer_services();
    core::need(sv.read_tin_surface, "The TIN reader is");
    TinSurfaceCall call;
    call.file = file;
    call.log_unit = ctx.log_unit;
    call.grids = ctx.grids;
    call.add = st.zpt_add;
    call.minimum = st.zpt_min;
    call.maximum = st.zpt_max;
    call.xf_on = xf.xf_on;
    call.xf_valid = xf.xf_valid;
    call.clip = ls.clip_layer_given;
    call.points = &xf.xf_points;
    // The capacity is the size of the vector at this moment, so its allocation in the loop above
    // must come first.
    call.capacity = static_cast<int>(xf.xf_points.size());
    call.domain = domains_2d().current;
    call.sgs_active = rs.sgs_active;
    sv.read_tin_surface(call);
    ls.zpt_modified_count = call.modified;
    xf.xf_point_count = call.count;
    if (rs.sgs_active) {
      if (rs.sgs_approach == 12) {
        sgs("store elevations", file, ctx);
      } else {
        sgs("tin to sgs", "", ctx);
      }
      report(ctx, " Modified " + trimmed(core::int_to_text(ls.zpt_modified_count)) + " SGS Zpts");
    } else if (ls.clip_layer_given) {
      // With a clip layer the sampled points go through the same assignment as cached ones, which
      // is given the path of the clip layer.
      asssign_xf_zpts(2, kModeElevations, targets, clip, ctx.log_unit);
    } else {
      report(ctx, " Modified " + trimmed(core::int_to_text(ls.zpt_modified_count)) + " Zpts");
    }
    // Under sub-grid sampling the cache holds the sampled elements' records.
    if (xf.xf_on) write_xf_zpt_cache(ctx.log_unit, rs.sgs_active ? xf.xf_point_count : call.count, rs.sgs_active);
  }
  xf.xf_points.clear();
  // Clearing alone keeps the capacity, and the vector sits in shared state that outlives this
  // command, so the memory is asked back as well.
  xf.xf_points.shrink_to_fit();
  if (rs.sgs_active) sgs("free", "", ctx);
  core::startup_timer_stage("End Read TIN " + cmd);
}

// Turns the options into a call record and leaves the building of the surface to the geometry
// layer reader. In contrast to read_tin_zpt it opens and writes no cache itself but passes the
// switch on.
void create_tin_zpt(KgcContext& ctx) {
  const KgcRunSettings& rs = kgc_run_settings();
  KgcLayerState& ls = kgc_layer_state();
  XfCacheState& xf = xf_cache_state();
  const std::string cmd = trimmed(ctx.line.command);
  core::startup_timer_stage("Start Create TIN Zpt " + cmd);
  int check_id = -1;
  xf_option(ctx);
  if (rs.sgs_active) {
    ls.sgs_tin_pending = true;
    sgs_off_option(ctx);
  }
  ls.write_tin_requested = has(ctx, "WRITE TIN");
  // A written TIN and a cache both need the name; otherwise it is emptied, so that none is left
  // from an earlier command.
  ls.layer_tin_name = ls.write_tin_requested || xf.xf_on ? layer_tin_name_for(ctx, "") : std::string();
  if (gis_objects::check_file_wanted("<SH_OBJ>", 0)) {
    open_check_layer(kCheckShObj, "SH_OBJ", "LR", ctx.log_unit);
    check_id = kgc_run_state().check_layers[kCheckShObj];
  }
  KgcLayerServices& sv = kgc_layer_services();
  core::need(sv.read_geometry_gis_layer, "The geometry layer reader is");
  const KgcGrids& g = ctx.g();
  GeometryLayerCall call;
  call.value = ctx.line.value;
  call.command = ctx.line.command;
  call.folder = ctx.folder;
  call.log_unit = ctx.log_unit;
  call.object_check_layer = check_id;
  // The order here is ZH, ZC, ZU, ZV, not the ZC, ZU, ZV, ZH of the targets in read_tin_zpt, so
  // the two lists are not interchangeable.
  call.modify = {g.zh, g.zc, g.zu, g.zv};
  call.current = call.modify;
  call.kind = "Z_CREATE_TIN";
  call.layer_tin_name = ls.layer_tin_name;
  call.write_tin = ls.write_tin_requested;
  call.xf_on = xf.xf_on;
  call.grids = ctx.grids;
  sv.read_geometry_gis_layer(call);
  core::startup_timer_stage("End Create TIN Zpt " + cmd);
}

}  // namespace kivran::geometry_control
