// Global values, legacy geometry files, check layers and codes/materials by cell.

#include <cmath>
#include <tuple>
#include <string>
#include <vector>

#include "core/console.h"
#include "core/exit_state.h"
#include "core/line_reader.h"
#include "core/messages.h"
#include "core/not_available.h"
#include "core/numbers.h"
#include "core/text.h"
#include "core/units.h"
#include "geometry_control/domain_2d.h"
#include "geometry_control/kgc_commands.h"
#include "geometry_control/kgc_reader.h"
#include "geometry_control/xf_assign.h"
#include "geometry_control/xf_cache.h"
#include "gis/geom_mod.h"
#include "gis/gis_close.h"
#include "gis/gis_header_read.h"
#include "gis/gis_layer_table.h"
#include "gis/gis_object.h"
#include "gis/gis_open.h"

namespace kivran::geometry_control {

namespace {

using core::str_contains_nocase;

// A point at or below the threshold counts as having no value yet. The Z grids hold elevations
// with the sign reversed, so an elevation of 12.5 is stored as -12.5.
bool specified(real s) { return s > kNullZThreshold; }

// The first `n` numbers of a blank- or comma-separated value; false when there are fewer.
bool read_numbers(std::string_view text, std::size_t n, std::vector<double>& out) {
  const std::vector<std::string> items = core::free_form_items(text);
  if (items.size() < n) return false;
  // Items after the first `n` are ignored. When an item cannot be parsed `out` is already resized,
  // so its contents mean nothing after a false return.
  out.assign(n, 0.0);
  for (std::size_t k = 0; k < n; ++k)
    if (!core::parse_real(core::trim(items[k]), out[k])) return false;
  return true;
}

double read_one(const KgcContext& ctx) {
  std::vector<double> v;
  // The next line relies on this call not returning, since `v` can still be empty here.
  if (!read_numbers(ctx.line.value, 1, v)) kgc_bad_parameters(ctx);
  return v[0];
}

// The result is at least 10 characters wide, so 1.5 becomes five blanks and 1.500; the messages
// that put it straight after "of" get their gap from that padding.
std::string fixed10(double v) { return core::pad_left(core::format_fixed(v, 3), 10); }

// Indices start at 1 and cover the whole padded grid, so callers also touch the padding cells, not
// just those of the domain.
void each_cell(const KgcGrids& g, auto&& fn) {
  for (int j = 1; j <= g.code.ny; ++j)
    for (int i = 1; i <= g.code.nx; ++i) fn(i, j);
}

void open_report(const KgcContext& ctx, const std::string& path, bool unformatted) {
  const std::string cmd(core::trim(ctx.line.command));
  core::write_unit_line(ctx.log_unit, "");
  core::write_unit_line(ctx.log_unit, "Opening " + cmd + " File: " + path);
  core::console_line(" Opening " + cmd + " File: " + path);
  (void)unformatted;
}

void reading_report(const KgcContext& ctx, const std::string& path) {
  const std::string cmd(core::trim(ctx.line.command));
  core::write_unit_line(ctx.log_unit, "Reading " + cmd + " File: " + path);
  core::console_line(" Reading " + cmd + " File: " + path);
}

}  // namespace

void refuse_under_sgs(const KgcContext& ctx) {
  if (!kgc_run_settings().sgs_active) return;
  kgc_fatal("ERROR 3517 - " + std::string(core::trim(ctx.line.command)) + " not supported yet in SGS. Please contact " +
            std::string(core::kSupportContact));
}

// ---- legacy geometry files ----------------------------------------------------------------

void read_kgf(KgcContext& ctx) {
  const KgcRunSettings& rs = kgc_run_settings();
  if (rs.solver_select == 2 || rs.solver_select == 3)
    kgc_fatal("ERROR 2320 - Read KGF command not yet supported in VELIX or GPU solver.");
  const std::string path = kgc_value_path(ctx);
  open_report(ctx, path, true);
  // Checked before the file is opened, so a run without the reader stops with no unit left open.
  core::need(kgc_services().read_legacy_geometry, "The legacy geometry file reader is");
  int unit = 0;
  core::open_unit(unit, "UI", path, 0);
  reading_report(ctx, path);
  const KgcGrids& g = ctx.g();
  kgc_services().read_legacy_geometry(unit, ctx.log_unit, ctx.g());
  core::close_unit(unit);
  const Domain2D& dom = domain_2d();
  // The corners of cell (i, j) are zh at (i, j), (i-1, j), (i, j-1) and (i-1, j-1). Cells in row
  // or column 3 therefore need corners at index 2, which are copied here from index 3.
  g.zh(2, 2) = g.zh(3, 3);
  for (int j = dom.first_col; j <= dom.last_col; ++j) g.zh(2, j) = g.zh(3, j);
  for (int i = dom.first_row; i <= dom.last_row; ++i) g.zh(i, 2) = g.zh(i, 3);
  // After the legacy read the material number is taken from `fric`, rounded half away from zero,
  // so 2.5 becomes 3. This has to come before apply_material_srf, which in these handlers follows
  // every change of the materials.
  each_cell(g, [&](int i, int j) { g.mat[0](i, j) = round_half_away(static_cast<double>(g.fric(i, j))); });
  apply_material_srf(g);
}

// Reads one cell per record after the header: row, column, code, elevation, material and `cnm`. A
// record with fewer than six numbers, a blank one included, closes the unit and is reported as a
// bad data line. If a cell appears twice, the later record wins.
void read_kga(KgcContext& ctx) {
  const KgcRunSettings& rs = kgc_run_settings();
  if (rs.solver_select == 2) kgc_fatal("ERROR 2320 - Read KGA command not yet supported in VELIX or GPU solver.");
  const std::string path = kgc_value_path(ctx);
  open_report(ctx, path, false);
  int unit = 0;
  core::open_unit(unit, "I ", path, 0);
  core::UnitFile* f = core::unit_file(unit);
  std::string record;
  if (f != nullptr) f->read_line(record);  // the header
  reading_report(ctx, path);
  const KgcGrids& g = ctx.g();
  ctx.data_line = 0;
  while (f != nullptr && f->read_line(record)) {
    ++ctx.data_line;
    std::vector<double> v;
    if (!read_numbers(record, 6, v)) {
      core::close_unit(unit);
      kgc_bad_data_line(ctx);
    }
    const int i = static_cast<int>(v[0]), j = static_cast<int>(v[1]);
    // A record that fails the check is skipped and reading goes on, with `errors_found` handed
    // over to note the problem.
    if (!check_cell_in_domain(ctx.log_unit, i, j, kNoCoordinate, kNoCoordinate, ctx.line.command, true,
                              ctx.errors_found))
      continue;
    const int pi = i + kDomainPadding, pj = j + kDomainPadding;
    const real z = static_cast<real>(-v[3]);
    g.code(pi, pj) = static_cast<std::int32_t>(v[2]);
    g.zh(pi, pj) = z;
    g.mat[0](pi, pj) = static_cast<std::int32_t>(std::trunc(v[4]));
    g.cnm(pi, pj) = static_cast<real>(v[5]);
    // A cell writes only its own upper corner, so the low edge of the grid has to be filled from
    // the first row and column. The record "1, 4, 1, 12.5, 3, 0.03" puts -12.5 in zh at its own
    // padded cell and also at row 2 of the same column.
    if (i == 1) g.zh(2, pj) = z;
    if (j == 1) g.zh(pi, 2) = z;
    if (i == 1 && j == 1) g.zh(2, 2) = z;
  }
  core::close_unit(unit);
  apply_material_srf(g);
}

// ---- global values ------------------------------------------------------------------------

void set_route_cut_off_value(KgcContext& ctx) {
  // Kept as text without parsing, cut to 120 characters; the type below is kept the same way, cut
  // to 40.
  kgc_run_state().route_cut_off_value = core::str_adjustl_trim(ctx.line.value).substr(0, 120);
}

void set_route_cut_off_type(KgcContext& ctx) {
  kgc_run_state().route_cut_off_type = core::str_adjustl_trim(ctx.line.value).substr(0, 40);
}

// Applies one number to the whole grid named by the command. The number is read before any grid is
// touched. It is then used as `rv` for real grids, as `iv` rounded half away from zero for integer
// grids (1.5 gives 2), and with its sign reversed for Z grids.
void set_global_value(KgcContext& ctx) {
  const KgcRunSettings& rs = kgc_run_settings();
  KgcRunState& st = kgc_run_state();
  // The const covers only the set of grids: cells are still written through it, here and in the
  // other handlers.
  const KgcGrids& g = ctx.g();
  const std::string& c = ctx.line.command;
  const double v = read_one(ctx);
  const real rv = static_cast<real>(v);
  const std::int32_t iv = round_half_away(v);
  core::write_console_and_log(ctx.log_unit, "global value of" + fixed10(v) + " being applied");

  // Words are matched anywhere in the command and the first match wins, so a longer phrase must be
  // tested before a word it contains: this one before CODE, and ZERO ABOVE ZC inside the CODE
  // branch. A new word needs a place where no earlier test catches it.
  if (str_contains_nocase(c, "CODE AND CLEAN ZPT")) {
    refuse_under_sgs(ctx);
    g.code.fill(1);
    each_cell(g, [&](int i, int j) {
      if (!specified(g.zc(i, j))) g.code(i, j) = 0;
    });
    // A side without a value takes the mean of the specified centres beside it.
    auto mean_side = [](real& side, real a, real b) {
      // Sides that already have a value are kept. With centres -10 and -12 the side becomes -11,
      // and with only one centre specified it takes that one. With neither it is left for the fill
      // below.
      if (specified(side)) return;
      const int n = int(specified(a)) + int(specified(b));
      if (n == 0) return;
      side = ((specified(a) ? a : 0) + (specified(b) ? b : 0)) / static_cast<real>(n);
    };
    for (int i = 2; i <= g.code.nx; ++i)
      for (int j = 2; j <= g.code.ny; ++j) {
        mean_side(g.zu(i, j - 1), g.zc(i, j - 1), g.zc(i, j));
        mean_side(g.zv(i - 1, j), g.zc(i - 1, j), g.zc(i, j));
      }
    // Must come after the means, because a centre filled here would count as specified and be
    // averaged into the sides.
    each_cell(g, [&](int i, int j) {
      for (const RealGrid* z : {&g.zh, &g.zc, &g.zu, &g.zv})
        if (!specified((*z)(i, j))) (*z)(i, j) = -rv;
    });
  } else if (str_contains_nocase(c, "CODE")) {
    if (str_contains_nocase(c, "ZERO ABOVE ZC")) {
      each_cell(g, [&](int i, int j) {
        // The stored sign is reversed for the test: with a value of 50, a centre stored as -62 is
        // elevation 62, so the cell gets code 0.
        if (-g.zc(i, j) > rv) g.code(i, j) = 0;
      });
      each_cell(g, [&](int i, int j) {
        // The fill reaches back to i-1 and j-1, so the first row and column cannot be handled.
        // Cells just set to code 0 pass nothing on to their points.
        if (i < 2 || j < 2 || g.code(i, j) <= 0) return;
        const real zc = g.zc(i, j);
        for (auto [grid, a, b] : {std::tuple{&g.zh, i, j}, std::tuple{&g.zh, i - 1, j}, std::tuple{&g.zh, i, j - 1},
                                  std::tuple{&g.zh, i - 1, j - 1}, std::tuple{&g.zu, i, j}, std::tuple{&g.zu, i, j - 1},
                                  std::tuple{&g.zv, i, j}, std::tuple{&g.zv, i - 1, j}})
          if (!specified((*grid)(a, b))) (*grid)(a, b) = zc;
      });
    } else {
      g.code.fill(iv);
    }
  } else if (str_contains_nocase(c, "MAT")) {
    if (!rs.materials_file_given)
      kgc_fatal("ERROR 2011 - Using Set Mat == command when no materials file has been specified.");
    for (const IntGrid& m : g.mat) m.fill(iv);
    if (rs.sgs_active && rs.sgs_materials_on && rs.sgs_approach == 12) {
      core::need(kgc_services().sgs_set_zpts_vx_b, "Sub-grid materials are")(ctx.log_unit, iv);
    }
    apply_material_srf(g);
  } else if (rs.soils_file_given && str_contains_nocase(c, "SOIL")) {
    g.soil.fill(iv);
  } else if (str_contains_nocase(c, "GWL")) {
    if (!rs.soils_file_given) kgc_fatal("ERROR 2520 - Using Set GWL command when no soil data has been specified.");
    g.soil_values[1].fill(rv);
  } else if (str_contains_nocase(c, "GWD")) {
    if (!rs.soils_file_given) kgc_fatal("ERROR 2520 - Using Set GWD command when no soil data has been specified.");
    g.soil_values[2].fill(rv);
  } else if (str_contains_nocase(c, "FRIC")) {
    if (rs.solver_select == 2 || rs.solver_select == 3)
      kgc_fatal("ERROR 2320 - Set FRIC commands not yet supported in VELIX or GPU solver.");
    g.fric.fill(rv);
    // The value is also kept on the domain, so both places have to change together.
    domain_2d().fric_value = static_cast<double>(rv);
  } else if (str_contains_nocase(c, "IWL")) {
    g.iwl.fill(rv);
    st.global_iwl[domains_2d().current] = rv;
  } else if (str_contains_nocase(c, "CnM")) {
    g.cnm.fill(rv);
  } else if (str_contains_nocase(c, "CWF")) {
    for (const RealGrid& w : g.cwf) w.fill(rv);
  } else if (str_contains_nocase(c, "FLC")) {
    // With FLC/L the value is multiplied by `cell_a` first: 0.1 with a `cell_a` of 5 fills the
    // grid with 0.5.
    const real f = str_contains_nocase(c, "FLC/L") ? rv * static_cast<real>(domain_2d().cell_a) : rv;
    g.flc[0].fill(f);
    if (!rs.gpu_solver_on) g.flc[1].fill(f);
  } else if (str_contains_nocase(c, "ZPT") || str_contains_nocase(c, "Z PT")) {
    // The grids take the reversed sign while the sub-grid services below are given `rv` as
    // entered; the two must not be mixed up.
    for (const RealGrid* z : {&g.zh, &g.zc, &g.zu, &g.zv}) z->fill(-rv);
    if (rs.sgs_active) {
      KgcServices& sv = kgc_services();
      if (rs.sgs_approach == 12) {
        core::need(sv.sgs_set_zpts_vx, "Sub-grid elevations are")(ctx.log_unit, rv);
      } else {
        core::need(sv.sgs_init_domain_arrays, "Sub-grid elevations are")(domains_2d().current, rv);
      }
    }
  } else if (str_contains_nocase(c, "SRF")) {
    g.srf.fill(rv);
    st.srf_present = true;
  } else if (str_contains_nocase(c, "WrF")) {
    // Under solver 2 or 3 the factors are filled without looking at the weir flag, and the weir
    // state is left unchanged.
    if (rs.solver_select != 2 && rs.solver_select != 3) {
      if (!rs.weir_factors_on)
        kgc_fatal("ERROR 2082 - Trying to apply weir factors, but weir flag in .kcf file is switched off.");
      st.weir_default = 0;
      st.weir_from_geometry = 1;
    }
    for (const RealGrid& w : g.wrf) w.fill(rv);
  } else {
    kgc_fatal("ERROR 2083 - Unrecognisable SET command.");
  }
}

namespace {
// Fills only points that have no value yet, so it belongs after the commands that set real
// elevations. For land only, a cell takes part when its code is 0, which means the codes must be
// in place first. Each cell fills the four points at its own index, not the corners it shares at
// i-1 or j-1.
void default_points(KgcContext& ctx, bool land_only) {
  const KgcGrids& g = ctx.g();
  const double v = read_one(ctx);
  core::write_console_and_log(ctx.log_unit,
                              "of" + fixed10(v) +
                                  (land_only ? " being applied to previously unspecified LAND CELL Z points"
                                             : " being applied to previously unspecified Z points"));
  const real s = static_cast<real>(-v);
  each_cell(g, [&](int i, int j) {
    if (land_only && g.code(i, j) != 0) return;
    for (const RealGrid* z : {&g.zh, &g.zu, &g.zv, &g.zc})
      if (!specified((*z)(i, j))) (*z)(i, j) = s;
  });
}
}  // namespace

void default_z(KgcContext& ctx) { default_points(ctx, false); }
void default_land_z(KgcContext& ctx) { default_points(ctx, true); }

void external_bndy(KgcContext& ctx) {
  std::vector<double> v;
  if (!read_numbers(ctx.line.value, 4, v)) kgc_bad_parameters(ctx);
  // Only whole numbers pass, and the size limit keeps both the casts and the added padding within
  // int.
  for (double x : v)
    if (x != std::trunc(x) || std::fabs(x) > 1e9) kgc_bad_parameters(ctx);
  int n1 = static_cast<int>(v[0]), m1 = static_cast<int>(v[1]), n2 = static_cast<int>(v[2]), m2 = static_cast<int>(v[3]);
  auto i6 = [](int x) { return core::pad_left(std::to_string(x), 6); };
  core::write_console_and_log(ctx.log_unit, " from" + i6(n1) + "," + i6(m1) + " to" + i6(n2) + "," + i6(m2));
  n1 += kDomainPadding;
  m1 += kDomainPadding;
  n2 += kDomainPadding;
  m2 += kDomainPadding;
  int count = 0;
  real dn = 0, dm = 0;
  gis::cell_line_steps(n1, m1, n2, m2, count, dn, dm);
  const KgcGrids& g = ctx.g();
  // The sums start one step back because the loop adds the step before using it, and the half
  // turns truncation into rounding. With a step of 0.4 the sums run 0.5, 0.9, 1.3, 1.7, giving
  // offsets 0, 0, 1, 1. The sign of the half follows the step, so a negative step mirrors this.
  real acc_n = (dn >= 0 ? real(0.5) : real(-0.5)) - dn;
  real acc_m = (dm >= 0 ? real(0.5) : real(-0.5)) - dm;
  bool reported = false;
  for (int k = 0; k < count; ++k) {
    acc_n += dn;
    acc_m += dm;
    const int i = n1 + core::trunc_index(acc_n);
    const int j = m1 + core::trunc_index(acc_m);
    // A cell beyond the grid is reported once per line and never written.
    if (!g.code.contains(i, j)) {
      if (!reported) {
        core::post_message(1, "ERROR 2159 - EXTERNAL BNDY cell [" + std::to_string(i - kDomainPadding) + ";" +
                                  std::to_string(j - kDomainPadding) + "] lies outside the grid.",
                           "Command: " + std::string(core::trim(ctx.line.raw)));
        ctx.errors_found = true;
        reported = true;
      }
      continue;
    }
    g.code(i, j) = 2;
  }
}

// ---- check layers and codes/materials by cell ----------------------------------------------

namespace {
void check_layers(KgcContext& ctx, std::string_view kind) {
  // The full path replaces the value in the context, cut to the length of a control line, so later
  // users of this line see the path and not the text as entered.
  ctx.line.value = kgc_value_path(ctx).substr(0, core::kControlLineLength);
  KgcServices& sv = kgc_services();
  core::need(sv.write_grid_check_layers, "The grid check layers are")(kind, ctx.line.value, ctx.log_unit,
                                                                      ctx.g());
}
}  // namespace

void write_check_layers_domains(KgcContext& ctx) { check_layers(ctx, "domains"); }
void write_check_layers_grid(KgcContext& ctx) { check_layers(ctx, "grid"); }
void write_check_layers_zpts(KgcContext& ctx) { check_layers(ctx, "zpts"); }

// Sets code and material cell by cell from a layer's attributes, without using any geometry. Each
// record gives row, column, code and material; when a cell appears more than once the last record
// wins.
void read_rowcol_grid(KgcContext& ctx) {
  const KgcRunSettings& rs = kgc_run_settings();
  const KgcRunState& st = kgc_run_state();
  ctx.line.value = kgc_value_path(ctx).substr(0, core::kControlLineLength);
  if (rs.bed_resistance_interrogate)
    kgc_fatal("ERROR 2085 - Read MID or RowCol Grid command cannot be used with Bed Resistance Cell Sides == "
              "INTERROGATE");
  if (!rs.materials_file_given)
    kgc_fatal("ERROR 2011 - Using Read RowCol Grid == command when no materials file has been specified.");
  const std::string cmd(core::trim(ctx.line.command));
  const std::string& path = ctx.line.value;
  core::write_unit_line(ctx.log_unit, "");
  core::write_unit_line(ctx.log_unit, "Opening " + cmd + " File: " + path);
  core::console_line("Opening " + cmd + " File: " + path);
  int id = gis::OpenGIS(path, "", "I ", true);
  core::write_unit_line(ctx.log_unit, "Reading " + cmd + " File: " + path);
  core::console_line(" Reading " + cmd + " File: " + path);
  gis::gisReadHeader(id);
  const KgcGrids& g = ctx.g();
  gis::GisLayer& layer = gis::gis_layer_table()[id];
  int count = 0;
  ctx.data_line = 0;
  std::string record;
  // A MapInfo layer is read as plain text lines from its attribute unit and ends when no line is
  // left. A shapefile goes through the object reader instead. Any other kind leaves the loop at
  // once with no cells read.
  for (;;) {
    if (layer.end_of_data) break;
    if (layer.kind == gis::kKindMapInfo) {
      core::UnitFile* mid = core::unit_file(layer.mif.mid_unit);
      if (mid == nullptr || !mid->read_line(record)) break;
      if (core::str_is_blank(record)) continue;
    } else if (layer.kind == gis::kKindShapefile) {
      gis::GisObject obj;
      record.assign(gis::kMaxRecordText, ' ');
      if (!gis::gisReadRecord(id, obj, record, gis::kMaxRecordText)) {
        // A false return does not by itself mean the end: unless the layer says so, only this
        // record is passed over.
        if (layer.end_of_data) break;
        continue;
      }
    } else {
      break;
    }
    // Counted before parsing, so `data_line` already points at the record if it turns out to be
    // bad. Blank lines of a MapInfo layer are not counted.
    ++count;
    ctx.data_line = count;
    if (count % 10000 == 0) core::console_text(core::pad_left(std::to_string(count), 8));
    std::vector<double> v;
    if (!read_numbers(record, 4, v)) {
      gis::gisCloseLayer(id);
      kgc_bad_data_line(ctx);
    }
    // The offsets turn the file's numbering into that of the domain: row 105 with an offset of 100
    // is row 5. Padding is added only after the check, which works on unpadded numbers.
    const int n = static_cast<int>(v[0]) - st.rowcol_offset_n, m = static_cast<int>(v[1]) - st.rowcol_offset_m;
    if (!check_cell_in_domain(ctx.log_unit, n, m, kNoCoordinate, kNoCoordinate, cmd, true,
                              ctx.errors_found))
      continue;
    g.code(n + kDomainPadding, m + kDomainPadding) = static_cast<std::int32_t>(v[2]);
    g.mat[0](n + kDomainPadding, m + kDomainPadding) = static_cast<std::int32_t>(v[3]);
  }
  core::console_line(core::pad_left(std::to_string(count), 8) + " Grid cells read");
  gis::gisCloseLayer(id);
  apply_material_srf(g);
}

}  // namespace kivran::geometry_control
