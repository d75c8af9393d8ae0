#include "map_output/final_outputs.h"

#include <algorithm>
#include <new>
#include <string>
#include <string_view>

#include "core/console.h"
#include "core/not_available.h"
#include "core/exit_state.h"
#include "core/line_reader.h"
#include "core/messages.h"
#include "core/units.h"
#include "gis_objects/domain_2d.h"
#include "kivran/module_reset.h"
#include "map_output/map_writers.h"
#include "map_output/own_value_writers.h"

namespace kivran::map_output {
namespace {

constexpr std::int32_t kTimeType = 22;
constexpr std::int32_t kTimeRequested = 99;
constexpr std::int32_t kMaxima = 1, kMinima = -1;

using core::need;

FinalOutputWriters& w() { return final_output_writers(); }

void select_zone(std::int32_t z) { need(w().select_zone, "Output zone selection is")(z); }
void select_domain(std::int32_t d) { need(w().select_domain, "2D domain selection is")(d); }

bool external(const FinalRun& run) { return run.solver_select == 2 || run.solver_select == 3; }

bool any_mesh_due(const FinalRun& run) {
  for (const FinalZone& z : run.zones)
    if (z.dat || z.xmdf) return true;
  return false;
}

// The 1D water-level lines of the maxima or minima.
void water_level_lines(const FinalRun& run, FinalPass pass) {
  select_zone(0);
  pass.zone = 0;
  if (!(any_mesh_due(run) || (!run.zones.empty() && run.zones.front().wll_output))) return;
  if (run.wll_defined) need(w().xmdf_wll_action, "The water-level-line map output is")(pass);
  if (run.wll_gis) need(w().xmdf_write_wll_results, "The water-level-line map output is")(pass);
}

// The derived grid of a type with its cell-centred and KMO writes, for the zone now current.
// The maxima of the types go to KMO only when the zone's KMO output keeps maxima; the time
// passes always do.
void derived_values(const FinalZone& zone, const FinalPass& pass, bool two_d, bool time_pass) {
  need(w().derive_map_output_grid, "The map output's derived grids are")(pass);
  if (two_d && zone.cc) need(w().kdwrtnc_cc_res, "The cell-centred netCDF output is")(pass);
  const bool kmo_maxima = zone.kmo_statistics == 1 || zone.kmo_statistics == 3;
  if (zone.kmo && (time_pass || kmo_maxima)) need(w().kmo_write_values, "The KMO map output is")(pass);
}

// Each 2D domain, or each quadtree level with the quadtree solver.
template <typename Body>
void each_domain_or_level(const FinalRun& run, Body body) {
  if (run.solver_select == 3) {
    for (std::int32_t level = 1; level <= run.n_quadtree_levels; ++level) {
      need(w().select_quadtree_level, "Quadtree level selection is")(level);
      body(level, false);
    }
    return;
  }
  for (std::int32_t d = 1; d <= run.n_domains; ++d) {
    select_domain(d);
    body(d, true);
  }
}

// The derived maxima and the cell-centred and KMO values.
void derived_maxima(const FinalRun& run, FinalPass pass) {
  if (!run.preprocess || run.zones.empty()) return;
  const FinalZone& z0 = run.zones.front();
  // The quadtree's KMO maxima are sampled from its mesh, level by level.
  if (run.solver_select == 3 && z0.kmo && (z0.kmo_statistics == 1 || z0.kmo_statistics == 3))
    for (std::int32_t t = 1; t <= 100; ++t)
      if (t != kTimeType && z0.requests[static_cast<std::size_t>(t)] && final_type_passes(t, run, false))
        need(map_writers().quadtree_kmo, "The KMO map output of the quadtree solver is")(t, final_call_time(), true);
  each_domain_or_level(run, [&](std::int32_t d, bool two_d) {
    pass.domain = d;
    if (two_d) need(w().kdwrguxf_preprocess, "The final map output's corner values are")(pass);
    if (!(z0.kmo || z0.cc)) return;
    for (std::int32_t t = 1; t <= 100; ++t) {
      if (t == kTimeType || !z0.requests[static_cast<std::size_t>(t)] || !final_type_passes(t, run, false))
        continue;
      pass.type = t;
      derived_values(z0, pass, two_d, false);
    }
  });
}

// The WaterRIDE .WRC maxima.
void wrc_maxima(const FinalRun& run, FinalPass pass) {
  select_zone(0);
  for (std::size_t z = 0; z < run.zones.size(); ++z) {
    if (!run.zones[z].wrc) continue;
    for (std::int32_t d = 1; d <= run.n_domains; ++d) {
      pass.zone = static_cast<std::int32_t>(z);
      pass.domain = d;
      need(w().write_wrc_maxima, "The WRC map output is")(pass);
    }
  }
}

// The dataset steps of every 2D domain of the zone now current, then its state copied back.
void dataset_steps(const FinalRun& run, FinalPass pass, std::int32_t kind, bool with_time_cells) {
  for (std::int32_t d = 1; d <= run.n_domains; ++d) {
    select_domain(d);
    pass.domain = d;
    auto step = need(w().map_output_dataset_step, "The map output's dataset steps are");
    if (!with_time_cells) {
      step(pass, kind, {});
      continue;
    }
    // The cells of the window that reached cut-off k carry a value.
    const gis_objects::Domain2D& dom = gis_objects::domain_2d();
    const std::int32_t rows = std::max(dom.out_i_last - dom.out_i_first + 1, 0);
    const std::int32_t cols = std::max(dom.out_j_last - dom.out_j_first + 1, 0);
    std::vector<std::int32_t> flags;
    try {
      flags.assign(static_cast<std::size_t>(rows) * static_cast<std::size_t>(cols), 0);
    } catch (const std::bad_alloc&) {
      core::post_message(1, "ERROR 2146 - Could not allocate memory (RAM) for temporary time cell flags.");
      core::gis_exits();
    }
    auto cell_time = need(w().time_output_cell_time, "The time outputs are");
    for (std::int32_t j = 0; j < cols; ++j)
      for (std::int32_t i = 0; i < rows; ++i)
        if (cell_time(d, dom.out_i_first + i, dom.out_j_first + j, pass.time.k) > -9.0e28)
          flags[static_cast<std::size_t>(j) * static_cast<std::size_t>(rows) + static_cast<std::size_t>(i)] =
              -1;
    step(pass, kind, flags);
  }
  need(w().copy_dataset_state, "The map output's dataset state is")(pass.zone);
}

std::int32_t corner_field(const FinalRun& run) { return external(run) || run.corner_method_a ? 1 : 2; }

void domain_writers(const FinalRun& run, FinalPass pass) {
  for (std::int32_t d = 1; d <= run.n_domains; ++d) {
    select_domain(d);
    pass.domain = d;
    need(w().kdwrguxf_dat_results, "The per-domain map writer is")(pass, corner_field(run));
  }
}

void mesh_writers(const FinalRun& run, FinalPass pass) {
  for (std::int32_t d = 1; d <= run.n_domains; ++d) {
    select_domain(d);
    pass.domain = d;
    need(w().write_xmdf_map_output, "The GUX mesh map output is")(pass);
  }
}

// Maxima step 4 and minima step 4: the statistic of every type, zone by zone. The minima
// take every type; their per-domain writers run in the first pass only.
void type_statistics(const FinalRun& run, FinalPass pass, std::int32_t kind, bool domain_writes) {
  for (std::int32_t t = 1; t <= 100; ++t) {
    if (kind == kMaxima && !final_type_passes(t, run, true)) continue;
    pass.type = t;
    for (std::size_t z = 0; z < run.zones.size(); ++z) {
      const FinalZone& zone = run.zones[z];
      if (!zone.mesh_formats()) continue;
      pass.zone = static_cast<std::int32_t>(z);
      select_zone(pass.zone);
      // A step's head and flags without the values behind them would leave a .dat file
      // that no reader can step past: a pass that writes no values opens no steps.
      // The mesh-point writer writes only when the end of the run is an output time.
      const bool writes = domain_writes && (!zone.gux() || run.output_due);
      if (writes) dataset_steps(run, pass, kind, false);
      if (!writes) continue;
      if (!zone.gux()) {
        domain_writers(run, pass);
      } else {
        mesh_writers(run, pass);
      }
    }
  }
}

// One pass of a time output (cut-off or time of peak) or a time of maximum.
void time_pass(const FinalRun& run, FinalPass pass, std::string_view gux_console, std::string_view gux_log) {
  pass.type = kTimeType;
  need(w().set_time_output_request, "The time outputs' request is")(kTimeRequested);
  select_zone(0);
  pass.zone = 0;
  if (!run.zones.empty() && (run.zones.front().kmo || run.zones.front().cc)) {
    each_domain_or_level(run, [&](std::int32_t d, bool two_d) {
      pass.domain = d;
      derived_values(run.zones.front(), pass, two_d, true);
    });
  }
  const bool cutoff = pass.time.k >= 1 && pass.time.k <= run.n_cutoffs;
  const bool peak = pass.time.k == run.n_cutoffs + 1 && !pass.time.tmax_user && !pass.time.tmax_hazard;
  for (std::size_t z = 0; z < run.zones.size(); ++z) {
    const FinalZone& zone = run.zones[z];
    if (!zone.mesh_formats()) continue;
    if (peak && !(pass.time.v == 1 ? zone.peak_h : zone.peak_v)) continue;
    pass.zone = static_cast<std::int32_t>(z);
    select_zone(pass.zone);
    dataset_steps(run, pass, kMaxima, cutoff && !pass.time.tmax_user && !pass.time.tmax_hazard);
    if (zone.gux()) {
      if (gux_console.empty()) {
        mesh_writers(run, pass);
      } else {
        core::console_line(gux_console);
        core::write_unit_line(run.log_unit, gux_log);
      }
    } else {
      domain_writers(run, pass);
    }
  }
}

// The times of maximum of the user-selected quantities or of the hazards.
void times_of_maximum(const FinalRun& run, const FinalPass& pass, std::int32_t n, bool hazards,
                      std::string_view heading, std::string_view gux_console, std::string_view gux_log) {
  if (n < 1) return;
  core::write_console_and_log(run.log_unit, heading);
  for (std::int32_t r = 1; r <= n; ++r) {
    FinalPass t = pass;
    (hazards ? t.time.tmax_hazard : t.time.tmax_user) = true;
    t.time.index = r;
    time_pass(run, t, gux_console, gux_log);
  }
}

void maxima_call(const FinalRun& run) {
  FinalPass pass;
  pass.maxima_output = true;
  water_level_lines(run, pass);
  derived_maxima(run, pass);
  wrc_maxima(run, pass);
  type_statistics(run, pass, kMaxima, true);
  if (run.time_outputs) {
    // From the corner values on, the writers take the time outputs' mode.
    pass.time.time_output_mode = true;
    for (std::int32_t d = 1; d <= run.n_domains; ++d) {
      select_domain(d);
      need(w().time_output_corners, "The time outputs' corner values are")(d);
    }
    const std::int32_t n = run.n_cutoffs;
    for (std::int32_t p = 1; p <= 2 * n + 2; ++p) {
      if (p == 2 * n + 2 && external(run) && !run.track_time) continue;
      FinalPass t = pass;
      t.time.k = p <= n ? p : p <= 2 * n ? p - n : n + 1;
      t.time.v = (p <= n || p == 2 * n + 1) ? 1 : 2;
      time_pass(run, t, {}, {});
    }
  }
  if (run.track_time) {
    times_of_maximum(run, pass, run.n_user_tmax, false,
                     "Processing time of maximum user selected output (E, BSS, SP)",
                     "Time of maximum user selected output (E, BSS, SP) not available for GUX High Res",
                     "Time of maximum user selected output (E, BSS, SP) not available for GUX High Res");
    times_of_maximum(run, pass, run.hazard_slot_count, true, "Processing time of maximum hazards",
                     "Time of maximum hazard not available for GUX High Res",
                     "Time of maximum hazard  not available for GUX High Res");
  }
}

void minima_call(const FinalRun& run) {
  // The solver libraries track maxima only: their runs write no minima.
  if (run.solver_select != 1 || run.fast_engine) return;
  for (bool time_output_mode : {false, true}) {
    FinalPass pass;
    pass.maxima_output = false;
    pass.time.time_output_mode = time_output_mode;
    const bool first = !time_output_mode;
    water_level_lines(run, pass);
    if (run.preprocess) {
      for (std::int32_t d = 1; d <= run.n_domains; ++d) {
        select_domain(d);
        pass.domain = d;
        need(w().kdwrguxf_preprocess, "The final map output's corner values are")(pass);
      }
    }
    if (first) {
      select_zone(0);
      if (!run.zones.empty() && run.zones.front().kmo) {
        for (std::int32_t t = 1; t <= 100; ++t) {
          for (std::int32_t d = 1; d <= run.n_domains; ++d) {
            select_domain(d);
            FinalPass k = pass;
            k.type = t;
            k.domain = d;
            need(w().kdwrguxf_kmo, "The KMO map output is")(k);
          }
        }
      }
    }
    type_statistics(run, pass, kMinima, first);
  }
}

}  // namespace

FinalOutputWriters& final_output_writers() {
  static FinalOutputWriters writers = own_final_output_writers();
  return writers;
}

void FinalOutputWriters::reset() { *this = own_final_output_writers(); }

[[maybe_unused]] const bool kResetAdded = add_module_reset([] { final_output_writers().reset(); });

bool final_type_passes(std::int32_t t, const FinalRun& run, bool write_stage) {
  if (run.solver_select == 1 && !run.fast_engine) return true;
  if (write_stage && t == 100) return true;
  const bool hazard = t >= 41 && t <= 50 && t - 40 <= run.hazard_slot_count;
  const std::int32_t id = hazard ? run.hazard_ids[static_cast<std::size_t>(t - 40)] : -1;
  if (run.fast_engine)
    return t == 1 || t == 2 || t == 3 || t == 12 || t == 51 || (hazard && (id == 0 || id == 10));
  if (!external(run)) return true;
  switch (t) {
    case 1:
    case 2:
    case 3:
    case 9:
    case 12:
    case 23:
    case 24:
    case 51:
      return true;
    case 30:
      return run.minimum_dt_output;
    default:
      return hazard && id >= 0;
  }
}

void write_final_map_output(const FinalRun& run, bool maxima_output) {
  if (run.debug) core::write_console_and_log(run.log_unit, "Processing final outputs.");
  if (maxima_output)
    maxima_call(run);
  else
    minima_call(run);
}

}  // namespace kivran::map_output
