// The optional per-element arrays of a quadtree run, each sized once from the mesh counts for
// the feature that needs it, after a report of the memory it takes.

#include <algorithm>
#include <cstdint>
#include <new>
#include <string>
#include <vector>

#include "cell_selection/fixed_format.h"
#include "commands/control_settings.h"
#include "core/console.h"
#include "core/numbers.h"
#include "core/text.h"
#include "core/units.h"
#include "quadtree_setup/qt_mesh_data.h"
#include "quadtree_setup/qt_setup_detail.h"

namespace kivran::quadtree_setup {

using cell_selection::qt_model;

namespace {

// Sizes the optional arrays of the shared qt_mesh_data() from the number of cells, faces and
// corners in qt_model(), which must therefore be complete beforehand. An allocate function looks
// at its option, reports the memory to the console and log, and passes its vectors to take, which
// ends the run if memory is short. The reported figures are worked out by hand from the element
// counts, apart from the vectors themselves, so the two have to be changed together.
constexpr std::int64_t R = sizeof(real);

struct Counts {
  std::size_t nc, nu, nv, nh;
};
// Read afresh on each call, so nothing has to be updated when the mesh changes. The u and v face
// counts are separate because they can differ.
Counts counts() {
  const QtModel& q = qt_model();
  return {q.cells.size(), q.u_faces.size(), q.v_faces.size(), q.corners.size()};
}

// Screen and log get separate texts because their wording can differ slightly, as for the soil
// data. A log unit of 0 or below means console only.
void both(int log_unit, std::string_view screen, std::string_view log) {
  core::console_line();
  core::console_line(screen);
  if (log_unit > 0) {
    core::write_unit_line(log_unit, "");
    core::write_unit_line(log_unit, log);
  }
}

void plain(int log_unit, std::string_view text) {
  core::console_line(text);
  if (log_unit > 0) core::write_unit_line(log_unit, text);
}

// Divides by 1000 and drops the rest: 2500600 bytes print as 2500kB. and 999 bytes as 0kB.
std::string kb(std::int64_t bytes) { return core::trimmed(core::int8_to_text(bytes / 1000)) + "kB."; }

void report(int log_unit, std::string_view name, std::int64_t bytes) {
  const std::string line = "Allocating memory for Quadtree " + std::string(name) + ", memory required " + kb(bytes);
  both(log_unit, line, line);
}

// Sizes every array of a feature, or ends the run naming it.
template <class... V>
void take(std::string_view failure, std::size_t n, V&... arrays) {
  // assign replaces what the vectors held, so a second call for the same feature clears its values
  // to zero as well as resizing. The vectors may differ in element type.
  try {
    (arrays.assign(n, {}), ...);
  } catch (const std::bad_alloc&) {
    setup_fatal("ERROR 2801 - Unable to allocate memory for " + std::string(failure));
  }
}

// A negative count becomes 0; cast directly to the unsigned type it would ask for an enormous
// array.
std::size_t size_of(std::int64_t n) { return static_cast<std::size_t>(std::max<std::int64_t>(n, 0)); }

}  // namespace

void allocate_output_data(int log_unit) {
  const cell_selection::QtOptions& o = qt_model().options;
  QtElementData& d = qt_mesh_data().data;
  const Counts c = counts();
  const auto nc = static_cast<std::int64_t>(c.nc);
  // The factor 2 stands for the two arrays sized below, one real each for a cell.
  if (o.want_rainfall_output) {
    report(log_unit, "rainfall output data", 2 * nc * R);
    take("Quadtree rainfall output data", c.nc, d.rain_rate, d.rain_total);
  }
  if (o.want_gridded_rainfall) {
    report(log_unit, "gridded rainfall data", nc * R);
    take("Quadtree gridded rainfall data", c.nc, d.gridded_rain);
  }
  if (o.want_dt_minimum) {
    report(log_unit, "dt minimum output data", nc * R);
    take("Quadtree dt minimum output data", c.nc, d.dt_minimum);
  }
  if (o.want_material_loss) {
    report(log_unit, "material loss output data", nc * R);
    take("Quadtree material loss output data", c.nc, d.material_loss);
  }
  if (o.want_vector_cutoff) {
    // Counted at one byte a cell, so there is no factor for the size of a real.
    report(log_unit, "map output vector cutoff", nc);
    take("map output vector cutoff", c.nc, d.vector_cutoff);
  }
}

namespace {

// One real for each u face and each v face, for a feature the run has on.
void allocate_face_factors(int log_unit, bool on, std::string_view report_name, std::string_view take_name,
                           std::vector<real>& u, std::vector<real>& v) {
  // With the feature off the vectors are left as they are. Otherwise both face sets go into one
  // report, and 300 u faces with 320 v faces show as 620 reals, but each vector gets its own
  // length.
  if (!on) return;
  const Counts c = counts();
  report(log_unit, report_name, static_cast<std::int64_t>(c.nu + c.nv) * R);
  take(take_name, c.nu, u);
  take(take_name, c.nv, v);
}

}  // namespace

void allocate_cwf(int log_unit) {
  QtElementData& d = qt_mesh_data().data;
  allocate_face_factors(log_unit, qt_model().options.has_cwf, "cell width factor data",
                        "Quadtree cell width factor data", d.cwf_u, d.cwf_v);
}

void allocate_wrf(int log_unit) {
  QtElementData& d = qt_mesh_data().data;
  allocate_face_factors(log_unit, qt_model().options.has_wrf, "Spatially Varying Weir Factors (WrF) data",
                        "Quadtree Spatially Varying Weir Factors (WrF)", d.wrf_u, d.wrf_v);
}

void allocate_soil(int log_unit) {
  if (!qt_model().options.has_soil) return;
  const Counts c = counts();
  QtElementData& d = qt_mesh_data().data;
  // Three reals and a four-byte id for each cell: with four-byte reals that makes 16 bytes, so
  // 100000 cells report 1600kB.
  const std::string size = kb(static_cast<std::int64_t>(c.nc) * (3 * R + 4));
  both(log_unit, "Allocating memory for Quadtree soil  data, memory required " + size,
       "Allocating memory for Quadtree soil data, memory required " + size);
  take("Quadtree soil data", c.nc, d.soil_id, d.soil_a, d.soil_b, d.soil_c);
}

void allocate_srf(int log_unit) {
  if (!qt_model().options.has_srf) return;
  report(log_unit, "SRF values", static_cast<std::int64_t>(counts().nc) * R);
}

void allocate_flc(int log_unit) {
  if (!qt_model().options.has_flc) return;
  const Counts c = counts();
  QtElementData& d = qt_mesh_data().data;
  report(log_unit, "FLC values", static_cast<std::int64_t>(c.nu + c.nv) * R);
  take("Quadtree FLC data", c.nu, d.flc_u);
  take("Quadtree FLC data", c.nv, d.flc_v);
}

void allocate_cnm(int log_unit) {
  QtElementData& d = qt_mesh_data().data;
  // Called at set-up and again at the solver's start: the second call finds it done.
  if (d.cnm_allocated) return;
  // The cells and faces hold the values (their manning_n): no array of its own is kept.
  const Counts c = counts();
  // No vector is assigned here, so values already held in manning_n are not disturbed.
  report(log_unit, "CnM data", static_cast<std::int64_t>(c.nc + c.nu + c.nv) * R);
  d.cnm_allocated = true;
}

void allocate_sgs(int log_unit, std::int64_t& tally, const QtSgsSettings& settings) {
  const cell_selection::QtOptions& o = qt_model().options;
  QtElementData& d = qt_mesh_data().data;
  if (o.sgs_on) {
    const Counts c = counts();
    both(log_unit, "Allocating memory for Quadtree SGS data...", "Allocating memory for Quadtree SGS data...");
    // The factors 8, 11, 11 and 4 are the table counts passed to tables below and must follow
    // them. A million each of cells, u faces, v faces and corners make 34 million reals, or 136 Mb
    // at four bytes. tally grows by the number of reals, not bytes.
    const std::int64_t e = 8 * static_cast<std::int64_t>(c.nc) + 11 * static_cast<std::int64_t>(c.nu) +
                           11 * static_cast<std::int64_t>(c.nv) + 4 * static_cast<std::int64_t>(c.nh);
    plain(log_unit, "Memory required " + cell_selection::i_field(e * R / 1000000, 10) + " Mb.");
    tally += e;
    constexpr std::string_view kSgs = "Quadtree SGS data";
    // The first index picks the quantity and the second the element, so sgs_cell[k][i] is quantity
    // k of cell i. A failure in the middle of the tables ends the run like one in take.
    auto tables = [&](std::vector<std::vector<real>>& t, std::size_t count, std::size_t n) {
      try {
        t.assign(count, std::vector<real>(n, 0));
      } catch (const std::bad_alloc&) {
        setup_fatal("ERROR 2801 - Unable to allocate memory for " + std::string(kSgs));
      }
    };
    tables(d.sgs_cell, 8, c.nc);
    tables(d.sgs_u, 11, c.nu);
    tables(d.sgs_v, 11, c.nv);
    tables(d.sgs_corner, 4, c.nh);
    if (o.sgs_face_extra) {
      tables(d.sgs_u_extra, 4, c.nu);
      tables(d.sgs_v_extra, 4, c.nv);
    }
    take(kSgs, c.nc, d.sgs_out_z, d.sgs_out_depth);
    take(kSgs, c.nh, d.sgs_out_corner);
    if (settings.breakline_detection) take("Quadtree SGS Breakline Detetction", c.nc, d.sgs_breakline);
    if (settings.cell_averaged_depth) {
      take("Quadtree SGS cell avergaed depth output", c.nc, d.sgs_cell_avg_depth);
      take("Quadtree SGS cell avergaed depth output", c.nh, d.sgs_cell_avg_corner);
    }
    if (o.sgs_high_res_output) {
      // One block of cells more than there are output zones, so there is a block even without
      // zones: two zones give 3 * nc values.
      const std::size_t zones = size_of(commands::control_settings().output_zone_count()) + 1;
      take("Quadtree SGS high resolution output", c.nh, d.sgs_high_res_corner);
      take("Quadtree SGS high resolution output", c.nc * zones, d.sgs_high_res_a, d.sgs_high_res_b);
    }
  }
  plain(log_unit, "...Done");
  // The fill below also runs over sgs_high_res_corner, which may have been left empty when the
  // high-resolution output is off; it then does nothing.
  if (!o.sgs_on) return;
  // The output fields start as no value; the sub-grid tables the hand-over fills start at 0
  // (they were sized so).
  for (std::vector<real>* v : {&d.sgs_out_z, &d.sgs_out_depth, &d.sgs_out_corner, &d.sgs_high_res_corner})
    std::fill(v->begin(), v->end(), real(-99999.0));
}

void allocate_lfc(int log_unit, std::int64_t sides) {
  if (qt_model().options.has_lfc) {
    QtElementData& d = qt_mesh_data().data;
    const std::size_t n = size_of(sides);
    // Nine reals a side come from the three arrays of length 3 * n, and the eight bytes cover the
    // element and type entries. With four-byte reals 1000 sides report 44kB.
    report(log_unit, "layered flow constriction data", static_cast<std::int64_t>(n) * (9 * R + 8));
    take("Quadtree layered flow constriction data", n, d.lfc_element, d.lfc_type);
    // Three consecutive sets of values fit for each side, so the length must stay three times that
    // of lfc_element.
    take("Quadtree layered flow constriction data", 3 * n, d.lfc_level, d.lfc_blockage, d.lfc_loss);
  }
  plain(log_unit, "   Done.");
}

void allocate_varz(int log_unit, std::int64_t points) {
  if (qt_model().options.has_variable_z) {
    QtElementData& d = qt_mesh_data().data;
    // The caller gives the number of points, and the arrays hold one, two, three or four values
    // for each of them. A negative number leaves them empty.
    const std::size_t n = size_of(points);
    report(log_unit, "variable Z shape data", static_cast<std::int64_t>(n) * (6 * R + 10));
    constexpr std::string_view kVarz = "Quadtree variable Z shape data";
    take(kVarz, 3 * n, d.varz_a, d.varz_b, d.varz_c);
    take(kVarz, 4 * n, d.varz_z);
    take(kVarz, 2 * n, d.varz_t);
    take(kVarz, n, d.varz_d);
    take(kVarz, 2 * n, d.varz_r);
    take(kVarz, n, d.varz_e, d.varz_f);
    // The shapes' levels start as no value until their points are read.
    for (std::vector<real>* v : {&d.varz_z, &d.varz_t, &d.varz_r}) std::fill(v->begin(), v->end(), real(-99999.0));
    // Starts again from 0 together with the freshly cleared arrays.
    d.varz_stored = 0;
  }
  plain(log_unit, "   Done.");
}

}  // namespace kivran::quadtree_setup
