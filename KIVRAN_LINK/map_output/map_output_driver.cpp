/*
 * Steers the map output of one call. The first call prepares statistics, unit factors and headers.
 * An output time opens the XMDF files of the zones due, runs the ordinary or final outputs, then
 * closes those files and syncs the NetCDF ones; between output times only the preprocessing runs.
 * What is due is read from the currently selected zone, which many helpers change, so code selects
 * its zone again before asking. Work on the 2D domains goes through for_each_domain, which sets up
 * each domain before using its fields.
 */
#include "map_output/map_output_driver.h"

#include <functional>
#include <netcdf.h>

#include "core/console.h"
#include "core/copy_mode.h"
#include "core/exit_state.h"
#include "core/messages.h"
#include "core/not_available.h"
#include "core/numbers.h"
#include "core/text.h"
#include "core/units.h"
#include "gis_objects/domain_2d.h"
#include "map_output/derived_grid.h"
#include "map_output/map_output_labels.h"
#include "map_output/map_output_services.h"
#include "map_output/map_preprocess.h"
#include "map_output/map_writer.h"
#include "map_output/mesh_point_output.h"
#include "map_output/own_value_writers.h"
#include "map_output/xmdf_output_file.h"
#include "map_output/mesh_dataset_steps.h"

namespace kivran::map_output {
namespace {

void debug_line(const std::string& text) {
  if (!map_run_settings().debug) return;
  core::console_line(text);
  core::write_unit_line(core::message_channels().log_unit, text);
}

std::string num(int n) { return std::string(core::trim(core::int_to_text(n))); }

int n_zones() { return static_cast<int>(map_zones().zones.size()); }
MapZone& zone_record(int z) { return map_zones().zones[static_cast<std::size_t>(z)]; }

// Zone 0 writes map output only while the whole model's map output is on.
bool zone_writes(int z) { return z != 0 || map_zones().whole_model; }

// The two run-wide preprocessing flags: formats read at the corners of the mesh, formats read
// at the cell centres.
void preprocessing_flags(bool& corners, bool& centres) {
  corners = centres = false;
  for (int zi = 0; zi < n_zones(); ++zi) {
    if (!zone_writes(zi)) continue;
    const MapZone& z = zone_record(zi);
    // Slot 0 is not a format, so the scan starts at 1.
    for (int s = 1; s < kMapSlots; ++s) {
      if (!z.selected[static_cast<std::size_t>(s)]) continue;
      const bool mesh = s == kMapXmdf || s == kMapDat;
      // A zone with only XMDF at high or low resolution sets neither flag, cell-centred NetCDF
      // sets only centres, and T3 sets both.
      if (s != kMapKmo && s != kMapCc && !(mesh && z.high_or_low_res())) corners = true;
      if (!mesh) centres = true;
    }
  }
}

void for_each_domain(const std::function<void(MapDomainInput&)>& f) {
  for (int d = 1; d <= map_run_settings().n_domains; ++d) {
    // The domain is initialised before its input is gathered, and the input lasts only for the one
    // call of f.
    gis_objects::kdinit_2d_domain(d);
    MapDomainInput in = map_domain_input(d);
    f(in);
  }
}

void netcdf_sync(const NcRasterFile& f) {
  // No open file means nothing to sync.
  if (f.ncid <= 0) return;
  const int status = nc_sync(f.ncid);
  if (status == NC_NOERR) return;
  MapOutputServices& s = map_output_services();
  // A registered check takes over the handling of the status; without one, the message and the
  // exit follow here.
  if (s.netcdf_check != nullptr) {
    s.netcdf_check(status, "nf90_sync");
    return;
  }
  core::post_message(1, "ERROR 2720 - With NETCDF call nf90_sync",
                     std::string("    Netcdf error message: ") + nc_strerror(status));
  core::gis_exits();
}

void preprocess_domains(const MapCall& call) {
  const MapRunSettings& s = map_run_settings();
  bool corners = false, centres = false;
  preprocessing_flags(corners, centres);
  // The flags come from the formats selected, not from those due now, because this also runs
  // between output times.
  if (s.solver_select == 3 || !(corners || centres)) return;
  for_each_domain([&](MapDomainInput& in) {
    debug_line("Calling kdwrguxf_preprocess, for domain: " + num(in.domain));
    PreprocessCall p;
    p.time = call.time;
    p.final_output = call.final_output;
    p.mesh_formats = corners;
    p.grid_formats = centres;
    kdwrguxf_preprocess(p, in, domain_store(in.domain));
    debug_line("Finished kdwrguxf_preprocess, for domain: " + num(in.domain));
  });
}

void first_call_setup(const MapCall& call) {
  const MapRunSettings& s = map_run_settings();
  MapOutputRun& run = map_output_run();
  bool any_maxima = false, any_minima = false;
  for (int z = 0; z < n_zones(); ++z) {
    if (!zone_writes(z)) continue;
    any_maxima = any_maxima || zone_record(z).maxima;
    any_minima = any_minima || zone_record(z).minima;
  }
  // Statistics need both a zone that asks for them and the run-wide switch.
  if ((any_maxima && s.maxima) || (any_minima && s.minima))
    for_each_domain([](MapDomainInput& in) { init_map_statistics(in, domain_store(in.domain)); });
  set_output_unit_factors();
  for (int z = 0; z < n_zones(); ++z) {
    if (!zone_writes(z)) continue;
    MapZone& zr = zone_record(z);
    // The file is not kept open between output times: write_map_output opens it again whenever the
    // format is due.
    if (zr.selected[kMapXmdf]) close_xmdf_output(zr.xmdf_file_id);
    if (zr.selected[kMapDat] || zr.selected[kMapT3])
      for_each_domain([&](MapDomainInput& in) { mesh_headers(z, in); });
    if (s.morphology) need(map_writers().morphology_header, "The morphology map output is")(zr.prefix);
  }
  run.first_call = false;
  // The range starts reversed, with the maximum below the minimum, to mark that no level has been
  // seen yet.
  run.max_level = -99999.0;
  run.min_level = 99999.0;
  (void)call;
}

bool any_due(int slot) {
  for (int z = 0; z < n_zones(); ++z) {
    // Leaves the zone it stopped at selected, or the last zone when none is due, so callers must
    // select their own zone afterwards.
    select_output_zone(z);
    if (zone_format(slot)) return true;
  }
  return false;
}

void ordinary_output(const MapCall& call) {
  const MapRunSettings& s = map_run_settings();
  MapWriters& w = map_writers();
  debug_line("Processing outputs at time.");
  debug_line("Activating output zone.");
  select_output_zone(0);
  debug_line("Done activating output zone.");

  if (s.tau_output && s.gridded_stress && s.solver_select == 2) {
    debug_line("Updating tau output grid");
    for (int d = 1; d <= s.n_domains; ++d) need(w.tau_grid, "The gridded shear-stress output is")(d, call.time);
    debug_line("Done updating tau output grid");
  }

  const bool mesh_due = any_due(kMapDat) || any_due(kMapXmdf);
  // any_due has moved the selection, and the wll_output test below is meant for zone 0.
  select_output_zone(0);
  if (mesh_due || current_zone().wll_output) {
    if (s.wll_1d) {
      debug_line("Calling jowrguxf_from_kivran.");
      need(w.wll_action, "The 1D water-level-line map output is")(call);
    }
    if (s.wll_layer) {
      debug_line("Calling jowrguxf.");
      need(w.wll_results, "The 1D water-level-line map output is")(call);
      debug_line("Done jowrguxf.");
    }
  }

  // Comes after the 1D water-level-line steps and before the writers below, which take the same
  // domain stores.
  preprocess_domains(call);

  select_output_zone(0);
  // These two formats are tested on zone 0 alone, as they cover the whole model.
  if (zone_format(kMapCc) || zone_format(kMapKmo)) {
    const bool cc = zone_format(kMapCc), kmo = zone_format(kMapKmo);
    if (cc) {
      MapZone& z0 = zone_record(0);
      // The flag is cleared at the start of each output time, so finding it set means the time was
      // already added; a second entry would put values and times out of step.
      if (z0.cc.time_updated) {
        const std::string text = "Should not be here [kdwrtnc_add_time (1)]";
        core::console_line(text);
        core::write_unit_line(core::message_channels().log_unit, text);
        core::gis_exits();
      }
      nc_add_time(z0.cc, call.time);
      z0.cc.time_updated = true;
    }
    select_output_zone(0);
    for (int t = 1; t <= kMapTypes; ++t) {
      // Type 22 is left out here, as are types the zone did not ask for.
      if (t == 22 || current_zone().general[static_cast<std::size_t>(t)] <= 0) continue;
      // The quadtree's levels are sampled from its mesh, not from a domain's grid.
      if (s.solver_select == 3) {
        if (kmo) need(w.quadtree_kmo, "The KMO map output of the quadtree solver is")(t, call.time, false);
        continue;
      }
      for_each_domain([&](MapDomainInput& in) {
        // Sized afresh in each pass, since the domains can differ in their number of cells.
        std::vector<std::uint8_t> mask(in.cells());
        std::vector<float> v(in.cells()), v2(in.cells());
        derive_map_output_grid(t, false, in, domain_store(in.domain), TimePass{}, s.derived_plane[static_cast<std::size_t>(t)],
                               mask, v, v2);
        if (cc && s.solver_select != 3) {
          debug_line("Starting cell centred NetCDF write for n = " + num(t));
          nc_cc_values(t, call, TimePass{}, in, mask, v, v2);
          debug_line("Finished cell centred .nc write.");
        }
        if (kmo) kmo_values(t, call, TimePass{}, in, v, v2);
      });
    }
  }

  // Each zone's cell files, whether or not the whole model writes its own.
  if (any_due(kMapWrc)) {
    for (int z = 0; z < n_zones(); ++z) {
      select_output_zone(z);
      for_each_domain([&](MapDomainInput& in) { need(w.wrc_step, "The .WRC output is")(z, call, in); });
    }
  }

  bool points_prepared = false;
  // Types are the outer loop so that every zone has written type 25 before its accumulator is
  // cleared at the end of that pass.
  for (int t = 1; t <= kMapTypes; ++t) {
    for (int z = 0; z < n_zones(); ++z) {
      select_output_zone(z);
      if (!zone_has_mesh_or_grid()) continue;
      const bool mesh = zone_format(kMapDat) || zone_format(kMapXmdf);
      // Counting with the first type gives one count per output time, however many types follow.
      // The stored record and the selected zone each carry the number.
      if (t == 1) {
        ++zone_record(z).output_count;
        ++current_zone().output_count;
      }
      if (mesh)
        for_each_domain([&](MapDomainInput& in) {
          dataset_step(t, call, 0, TimePass{}, {}, in);
        });
      if (!current_zone().high_or_low_res()) {
        for_each_domain([&](MapDomainInput& in) {
          DomainWriteCall c;
          c.type = t;
          c.call = call;
          c.i_mxo = s.derived_plane[static_cast<std::size_t>(t)];
          kdwrguxf_dat_results(c, in, domain_store(in.domain));
        });
      } else if (mesh) {
        // The first zone written on these meshes at this time brings the points up to date.
        const bool prepare = t == 1 && !points_prepared;
        for_each_domain([&](MapDomainInput& in) {
          // Each domain gets its own copy, so a change made by the call for one domain does not
          // reach the next.
          bool first = prepare;
          xmdf_map_output(t, first, call, TimePass{}, in);
        });
        // With two such zones, the first gets prepare = true for type 1 and the second false;
        // later types get false everywhere.
        points_prepared = points_prepared || t == 1;
      }
    }
    // The MB1 accumulator restarts once every zone has written it.
    if (t == 25)
      for_each_domain([](MapDomainInput& in) {
        // The smaller of the two sizes is used, so an empty accumulator is simply left alone.
        const std::size_t n = std::min(in.cells(), in.mb.size());
        std::fill(in.mb.begin(), in.mb.begin() + static_cast<std::ptrdiff_t>(n), real(0));
      });
  }

  select_output_zone(0);
  if (s.morphology)
    for_each_domain([&](MapDomainInput& in) { need(w.morphology_step, "The morphology map output is")(call, in); });

  // Starts one largest step early, with the step turned from seconds into hours: a start of 5 h
  // and a step of 36 s begin the test after 4.99 h.
  if (s.auto_terminate && call.time > s.auto_terminate_start - s.largest_step_s / 3600.0) {
    for (int d = 1; d <= s.n_domains; ++d) {
      // For solver 1 the copy must be made before the assessment of the same domain.
      if (s.solver_select == 1) need(w.auto_terminate_copy, "The auto terminate test is")(d);
      need(w.auto_terminate_assess, "The auto terminate test is")(d, call.time);
    }
  }
}

}  // namespace

MapDomainInput map_domain_input(int d) {
  MapDomainInput in;
  need(map_writers().domain_input, "The 2D domain fields of the map output are")(d, in);
  // Set after the callback, so these two hold whatever the callback wrote.
  in.domain = d;
  in.n_domains = map_run_settings().n_domains;
  MapDomainStore& st = domain_store(d);
  // The store is sized only when the grid's shape differs, so what it holds survives from call to
  // call.
  if (st.nx != in.nx || st.ny != in.ny) {
    const MapRunSettings& s = map_run_settings();
    st.size(in.nx, in.ny, static_cast<int>(s.cutoffs.size()), hazard_slot_count(), s.derived_planes);
  }
  // Fields the domain does not supply fall back on the store's own. This has to follow the sizing,
  // so that they refer to the arrays at their final size.
  if (in.corner_h.empty()) in.corner_h = st.corner_h;
  if (in.speed.empty()) in.speed = st.speed;
  if (in.direction.empty()) in.direction = st.direction;
  return in;
}

void set_output_unit_factors() {
  const MapRunSettings& s = map_run_settings();
  std::array<float, kMapTypes + 1>& f = map_output_run().unit_factors;
  // Types without a case below, and all types in other unit modes, keep a factor of 1.
  f.fill(1.0f);
  if (s.output_units_mode != 1 && s.output_units_mode != 2) return;
  for (int c = 1; c <= kMapTypes; ++c) {
    double p = 1.0;
    switch (c) {
      case 1: case 2: case 3: case 9: case 12: case 16: case 29: case 51: case 53: p = 3.280833333; break;
      case 4: case 7: case 52: p = 10.76386736; break;
      case 15: p = 35.31445483; break;
      case 27: case 28: p = 0.03937; break;
      default:
        // Hazard types are numbered from 41, so type 43 asks for slot 3. Only formula id 0 gets
        // the larger factor.
        if (is_hazard_type(c)) p = hazard_slot_id(c - 40) == 0 ? 10.76386736 : 1.0;
        break;
    }
    const float single = static_cast<float>(p);
    // Mode 2 is the inverse of mode 1: type 1 has 3.280833 in mode 1 and about 0.3048 in mode 2.
    f[static_cast<std::size_t>(c)] = s.output_units_mode == 1 ? single : 1.0f / single;
  }
}

void write_map_output(const MapCall& call) {
  MapOutputRun& run = map_output_run();
  if (run.first_call) {
    first_call_setup(call);
    // The first call normally ends after the set-up; it goes on to write only when its time has
    // reached kNeverTest.
    if (call.time < kNeverTest) return;
  }
  run.exceedances = 0;
  run.within_tolerance = 0;
  const MapRunSettings& s = map_run_settings();
  // The quadtree solver's values come from its mesh, written through its one 2D domain; the
  // cell-centred formats read a domain's own grid, which the quadtree does not fill.
  if (s.solver_select == 3 && (any_due(kMapCc) || any_due(kMapWrc)))
    core::not_available("Cell-centred map output of the quadtree solver is");

  if (!call.output_due && !call.final_output) {
    const int preparing = preparing_zone();
    // A negative number means no zone needs its points prepared; zone 0 is then selected and the
    // preparation is skipped.
    select_output_zone(std::max(preparing, 0));
    MapWriters& w = map_writers();
    if (preparing >= 0)
      for_each_domain([&](MapDomainInput& in) {
        bool first = true;
        xmdf_map_output(1, first, call, TimePass{}, in);
      });
    select_output_zone(0);
    // Runs at these calls too, so that the preprocessing sees the steps between output times and
    // not only the ones written.
    preprocess_domains(call);
    return;
  }

  // The levels' range is the output time's own: each step's extremes are that step's.
  run.max_level = -99999.0;
  run.min_level = 99999.0;

  // The zone pass.
  for (int z = 0; z < n_zones(); ++z) {
    select_output_zone(z);
    MapZone& zr = zone_record(z);
    // Clearing the flag allows exactly one time entry to be added during this output time.
    if (z == 0 && zone_format(kMapCc)) zr.cc.time_updated = false;
    if (zone_format(kMapXmdf)) {
      // The file id is kept in the zone's record, where the closing pass at the end finds it. The
      // file must be open before its datasets group can be.
      open_xmdf_output(zr.xmdf_file, zr.xmdf_file_id);
      open_xmdf_datasets_group(zr.xmdf_file_id, zr.xmdf_group);
      core::log_file_io(zr.xmdf_file, "O");
    }
    if (zone_format(kMapNc)) zr.nc.time_updated = false;
  }

  bool anything_due = false;
  for (int z = 0; z < n_zones() && !anything_due; ++z) {
    select_output_zone(z);
    for (int k = 1; k < kMapSlots; ++k) anything_due = anything_due || zone_format(k);
  }
  // Final outputs need a format that is due. The ordinary path is taken regardless, since its
  // shear-stress, morphology and auto-terminate steps do not depend on one.
  if (call.final_output) {
    debug_line("Processing final outputs.");
    if (anything_due) final_outputs(call);
  } else {
    ordinary_output(call);
  }

  for (int z = 0; z < n_zones(); ++z) {
    select_output_zone(z);
    MapZone& zr = zone_record(z);
    if (zone_format(kMapXmdf)) {
      close_xmdf_output(zr.xmdf_file_id);
      // The group belonged to the file just closed, so its handle must not be used again.
      zr.xmdf_group = 0;
    }
    // The NetCDF files stay open, so the sync is what brings this output time to disk.
    if (zone_format(kMapNc)) netcdf_sync(zr.nc);
    if (zone_format(kMapCc)) netcdf_sync(zr.cc);
  }
  // The point buffer serves one output time: every type fills it afresh, so it is given back
  // until the next.
  std::vector<float>().swap(run.model_points);
}

}  // namespace kivran::map_output
