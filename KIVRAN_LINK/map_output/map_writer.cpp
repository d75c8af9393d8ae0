/*
 * Handles one map output type for the current zone, called once per 2D domain.
 * kdwrguxf_dat_results keeps running offsets, decides whether the type is due, computes the
 * domain's values and passes them to the mesh datasets. Where the zone has grid outputs, the same
 * values also go into run.model_points, a buffer of float pairs for the whole model that is shared
 * between calls. On the last domain's call write_grid_files and the point-format writer read that
 * buffer, so domains must come in order from 1 up and the buffer must hold the current type by
 * then. File names, netCDF ids and dry-point flags are worked out here, while the raster writing
 * itself goes through the pointers in map_writers().
 */
#include "map_output/map_writer.h"

#include <algorithm>
#include <netcdf.h>

#include "core/console.h"
#include "core/exit_state.h"
#include "core/messages.h"
#include "core/numbers.h"
#include "core/paths.h"
#include "core/text.h"
#include "core/units.h"
#include "map_output/derived_grid.h"
#include "map_output/map_output_labels.h"
#include "map_output/map_output_services.h"
#include "map_output/nc_raster_writes.h"
#include "map_output/point_values.h"
#include "map_output/mesh_dataset_steps.h"

namespace kivran::map_output {
namespace {

using core::trimmed;

// Does nothing unless debug is set; otherwise the same line goes to the console and to the log
// unit.
void debug_line(const std::string& text) {
  if (!map_run_settings().debug) return;
  core::console_line(text);
  core::write_unit_line(core::message_channels().log_unit, text);
}

// The label and time text of a grid file name.
struct GridName {
  std::string label, time;
};

// Builds the general name first, then lets two special cases of the maxima pass overwrite it: type
// 30 and the time-of output of type 22. The order matters, because the later blocks replace what
// the earlier ones set.
GridName grid_name(const DomainWriteCall& c) {
  const MapRunSettings& s = map_run_settings();
  const MapZone& z = current_zone();
  const int t = c.type;
  GridName n;
  if (c.statistics_pass()) {
    n.time = c.maxima_pass() ? "Max" : "Min";
  } else {
    n.time = grid_time_text(c.call.time, z.interval_s, s.end_time);
    // Only zone 0 gets the gauge-level form, with the ordinary time text kept in brackets behind
    // the level.
    if (map_zones().current == 0 && s.gauge_levels)
      n.time = "GL" + trimmed(core::real_to_text_zero_padded(static_cast<real>(s.gauge_level), 2, s.gauge_width)) + "(" +
               n.time + ")";
  }
  // Names are stored from index 0, so type 61 takes ad_names[0]. With three names, type 64 fails
  // the size test (4 <= 3) and falls through to the general label. Types 81 to 100 work the same
  // way on ad_mass_names.
  if (t >= 61 && t <= 80 && static_cast<std::size_t>(t - 60) <= s.ad_names.size())
    n.label = trimmed(s.ad_names[static_cast<std::size_t>(t - 61)]);
  else if (t >= 81 && t <= 100 && static_cast<std::size_t>(t - 80) <= s.ad_mass_names.size())
    n.label = trimmed(s.ad_mass_names[static_cast<std::size_t>(t - 81)]);
  else
    n.label = trimmed(map_output_type_label(t, 3));
  // This type is named as a minimum although it is written in the maxima pass, so the "Max" set
  // above is replaced.
  if (c.maxima_pass() && t == 30) {
    n.time = "Min";
    n.label = "dt";
  }
  // For a time-of grid the time part of the name says which quantity or threshold the time belongs
  // to. The hazard and user flags are tested before pass.k, so k counts only when both are off.
  if (c.maxima_pass() && t == 22 && c.time_of) {
    n.label = "TMax";
    const int ncut = static_cast<int>(s.cutoffs.size());
    // The hazard index counts from 1 and hazard types follow 40, so index 2 takes the label of
    // type 42.
    if (c.pass.tmax_hazard) {
      n.time = trimmed(map_output_type_label(40 + c.pass.index, 3));
    } else if (c.pass.tmax_user) {
      const std::vector<int> listed = s.listed_tmax_types();
      // The index is clamped into the list, counting from 1. The upper bound is kept at 1 or more
      // because std::clamp needs its bounds in order; with an empty list the label of type 9 is
      // used instead.
      const int idx = std::clamp(c.pass.index, 1, static_cast<int>(std::max<std::size_t>(listed.size(), 1)));
      n.time = trimmed(map_output_type_label(listed.empty() ? 9 : listed[static_cast<std::size_t>(idx - 1)], 3));
    } else if (c.pass.k == ncut + 1) {
      // One step past the last cutoff stands for the peak: with three cutoffs, k = 4 gives "h" for
      // v = 1 and "V" otherwise.
      n.time = c.pass.v == 1 ? "h" : "V";
    } else {
      n.label = c.pass.v == 1 ? "TExc" : "TDur";
      // k counts cutoffs from 1, and a k outside the list gives 0.0 rather than reading past the
      // end. The unit text depends on cutoff_kind and the unit system: metric with kind -1 gives
      // "m", any other metric kind "m2ps".
      const double value = c.pass.k >= 1 && c.pass.k <= ncut ? s.cutoffs[static_cast<std::size_t>(c.pass.k - 1)] : 0.0;
      std::string unit = s.cutoff_kind == -1 ? (s.us_units ? "ft" : "m") : (s.us_units ? "ft2ps" : "m2ps");
      n.time = trimmed(core::real_to_text_decimals_2(value, 3)) + unit;
    }
  }
  return n;
}

// The grids go to a "grids" folder beside the prefix. That name is appended straight to the folder
// text, so any separator between them has to come from path_folder.
std::string grid_base(const std::string& prefix, const GridName& n, std::string_view middle) {
  const std::string p = trimmed(prefix) + ".asc";
  return core::path_folder(p) + "grids/" + core::file_stem(p) + "_" + n.label + std::string(middle) + n.time;
}

// The netCDF ids of the type in the zone's raster file for this call.
std::array<std::int32_t, 2> nc_ids(const DomainWriteCall& c, const NcRasterFile& nc) {
  // The first id is the type's variable and the second its direction variable, 0 where there is
  // none. A first id below 1 makes write_grid_files skip the netCDF slice.
  const std::size_t t = static_cast<std::size_t>(c.type);
  if (c.type == 22 && c.time_of) {
    const int ncut = static_cast<int>(map_run_settings().cutoffs.size());
    if (c.pass.tmax_hazard) {
      // An index of 0 wraps to the largest size_t, so the one bound test catches it as well as an
      // index past the end.
      const std::size_t i = static_cast<std::size_t>(c.pass.index - 1);
      return {i < nc.tmax_hazard_varid.size() ? nc.tmax_hazard_varid[i] : 0, 0};
    }
    if (c.pass.tmax_user) {
      const std::size_t i = static_cast<std::size_t>(c.pass.index - 1);
      return {i < nc.tmax_varid.size() ? nc.tmax_varid[i] : 0, 0};
    }
    // This test must precede the range test below: with two cutoffs the peak pass has k = 3, which
    // may also lie within kNcMaxCutoffs and would then read a cutoff's id.
    if (c.pass.k == ncut + 1) return {nc.peak_varid[static_cast<std::size_t>(c.pass.v == 1 ? 0 : 1)], 0};
    // The cutoff ids are indexed by k itself, not k - 1, while the second index is v - 1, so v has
    // to be 1 or more here.
    if (c.pass.k >= 1 && c.pass.k <= kNcMaxCutoffs)
      return {nc.cutoff_varid[static_cast<std::size_t>(c.pass.k)][static_cast<std::size_t>(c.pass.v - 1)], 0};
    return {0, 0};
  }
  if (t > static_cast<std::size_t>(kNcTypes)) return {0, 0};
  if (c.statistics_pass()) return c.maxima_pass() ? nc.max_varid[t] : nc.min_varid[t];
  return nc.type_varid[t];
}

}  // namespace

std::string grid_time_text(double hours, double interval_s, double end_time_h) {
  const std::string_view format = interval_s < 121.0 ? "HHHH:MM:SS" : interval_s < 7201.0 ? "HHHH:MM" : "HHHH";
  std::string text = trimmed(core::time_to_text(hours, format, '_', 40));
  // The choice rests on the end of the run, not on this time, so all names of one run are
  // shortened alike and keep the same form.
  if (end_time_h < 999.9 && text.size() >= 3) text.erase(0, 3);
  return text;
}

namespace {

// The values of a type at the zone's points: the quadtree solver's come from its mesh.
PointValues point_values(const PointValuesCall& pc, const MapDomainInput& in, const MapDomainStore& st, int zone) {
  if (map_run_settings().solver_select != 3) return compute_point_values(pc, in, st);
  PointValues pv;
  pv.vector = is_vector_type(pc.type);
  // Only hazard types can be rounded, and of those only the ones whose slot does not keep
  // fractions. The slot id is looked up from the type less 40.
  pv.rounding = is_hazard_type(pc.type) && !hazard_keeps_fractions(hazard_slot_id(pc.type - 40));
  need(map_writers().quadtree_point_values, "Map output of the quadtree solver is")(pc.type, zone, pc.statistics_pass,
                                                                                    pv.vector, pc.pass, pv.values,
                                                                                    pv.vectors);
  return pv;
}

// The dry points of the domain's share of the whole model's buffer, once per domain and call:
// a point whose depth (the statistic's in a statistics pass) is not above the domain's
// wet/dry depth.
void mark_dry_points(const DomainWriteCall& c, const MapDomainInput& in, const MapDomainStore& st,
                     std::int32_t offset, std::int32_t n_points) {
  MapOutputRun& run = map_output_run();
  const std::size_t d = static_cast<std::size_t>(std::max(in.domain, 1) - 1);
  // The key holds the time and both statistic flags but neither type nor zone, so later types and
  // other zones of the same call reuse the flags already made for this domain.
  const MapOutputRun::DryState state{c.call.time, c.call.final_output, c.call.maxima_output};
  // New entries get a time of -1.0e30 so that a first call at time 0 with both flags off does not
  // look like one already done.
  if (run.dry_state.size() <= d) run.dry_state.resize(d + 1, MapOutputRun::DryState{-1.0e30, false, false});
  if (run.dry_state[d] == state) return;
  run.dry_state[d] = state;
  PointValuesCall pc;
  // Type 2 is the depth. The statistics flag makes it the statistic's depth, as the grids of that
  // pass need.
  pc.type = 2;
  pc.statistics_pass = c.statistics_pass();
  pc.n_points = n_points;
  const std::size_t end = static_cast<std::size_t>(offset) + static_cast<std::size_t>(std::max(n_points, 0));
  if (map_run_settings().solver_select != 3) {
    if (run.model_point_dry.size() < end) run.model_point_dry.resize(end, 0);
    compute_dry_points(pc, in, st,
                       std::span<std::uint8_t>(run.model_point_dry).subspan(static_cast<std::size_t>(offset),
                                                                            end - static_cast<std::size_t>(offset)));
    return;
  }
  // The quadtree's mesh decides the number of points, so the buffer is sized from the values
  // returned and not from n_points.
  const PointValues depth = point_values(pc, in, st, 0);
  const std::size_t n = depth.values.size();
  if (run.model_point_dry.size() < static_cast<std::size_t>(offset) + n)
    run.model_point_dry.resize(static_cast<std::size_t>(offset) + n, 0);
  // A point without a value is not marked dry. A depth equal to the wet/dry depth is: with 0.5 for
  // both, the flag is 1. Because the test is a negated "greater than", a NaN depth counts as dry
  // too.
  for (std::size_t p = 0; p < n; ++p)
    run.model_point_dry[static_cast<std::size_t>(offset) + p] =
        depth.values[p] != kMapPointNoValue && !(static_cast<double>(depth.values[p]) > in.wet_dry_depth) ? 1 : 0;
}

// The values of the call's type at the domain's zone-0 points, from `offset` on in the whole
// model's buffer, in the output units. The grid and classic schemes write them there
// straight; the quadtree's come from its mesh and are copied in. Gives back the values the
// mesh datasets write when `keep` (own arrays, rounded; a vector type's pairs are the
// buffer's own and left empty).
PointValues buffer_point_values(const PointValuesCall& pc, const MapDomainInput& in, const MapDomainStore& st,
                                std::int32_t offset, bool keep) {
  MapOutputRun& run = map_output_run();
  if (map_run_settings().solver_select == 3) {
    PointValues pv = point_values(pc, in, st, 0);
    finish_point_values(pc.type, pv, true, offset);
    return pv;
  }
  const std::size_t n = static_cast<std::size_t>(std::max(pc.n_points, 0));
  // Each point takes two floats, so every position is doubled. An offset of 100 with 50 points
  // covers floats 200 to 299, and the buffer grows to at least 300. It is never shrunk here, so
  // the shares of other domains stay in place.
  const std::size_t first = 2 * static_cast<std::size_t>(offset);
  if (run.model_points.size() < first + 2 * n) run.model_points.resize(first + 2 * n, 0.0f);
  const std::span<float> out = std::span<float>(run.model_points).subspan(first, 2 * n);
  compute_paired_point_values(pc, in, st, out);
  PointValues pv;
  pv.vector = is_vector_type(pc.type);
  pv.rounding = is_hazard_type(pc.type) && !hazard_keeps_fractions(hazard_slot_id(pc.type - 40));
  // A scalar sits in the first float of each pair. Rounding is applied to this copy alone; the
  // grid writers are told to round through whole_numbers instead.
  if (keep && !pv.vector) {
    pv.values.resize(n);
    for (std::size_t p = 0; p < n; ++p) pv.values[p] = out[2 * p];
    round_point_values(pv.rounding, pv.values);
  }
  return pv;
}

// The types that describe the water itself: its level, depth, speed and flow and the
// quantities formed from them.
bool water_state_type(int t) {
  return (t >= 1 && t <= 4) || t == 9 || t == 10 || t == 23 || t == 24 || is_hazard_type(t) || (t >= 51 && t <= 52) ||
         t == 54;
}

// The formats whose grid calls carry the dry flags. The high-resolution formats are left out, as
// HrGridCall has no such field.
bool grid_format_due() {
  return zone_format(kMapAsc) || zone_format(kMapFlt) || zone_format(kMapGis) || zone_format(kMapNc);
}

}  // namespace

void write_grid_files(const DomainWriteCall& c) {
  const MapRunSettings& s = map_run_settings();
  MapZone& z = current_zone();
  MapOutputRun& run = map_output_run();
  const int t = c.type;
  const bool vector = is_vector_type(t);
  const bool stats = c.statistics_pass();
  // One time is added for all types of an output time: once time_updated is set, later types write
  // at the same time index. Statistics passes add none.
  if (zone_format(kMapNc) && !stats && !z.nc.time_updated) {
    kdwrtnc_add_time(z.nc, c.call.time, s.nc_time_units);
    // Keep the zone record in step with its working copy.
    map_zones().zones[static_cast<std::size_t>(map_zones().current)].nc.time_updated = true;
    map_zones().zones[static_cast<std::size_t>(map_zones().current)].nc.time_count = z.nc.time_count;
  }
  // Every zone's grids are cut from the whole model's points (a zone's triangles select its
  // part), so the buffer always holds the whole model's count, whatever the zone's own mesh.
  const std::int32_t n_points = map_zones().zones.front().total_points();
  // The span is cut to the shorter of the buffer and the model's count of pairs, so it can hold
  // fewer than n_points pairs.
  const std::span<const float> points(run.model_points.data(), std::min(run.model_points.size(), 2 * static_cast<std::size_t>(n_points)));
  // Inside a dry cell the grids keep the cell's own value of the water's state, whatever their
  // cell size; the ground, the rain, the soils and the times of a time output are interpolated
  // as they are.
  std::span<const std::uint8_t> dry;
  if (!c.time_of && water_state_type(t))
    dry = std::span<const std::uint8_t>(run.model_point_dry.data(),
                                        std::min(run.model_point_dry.size(), static_cast<std::size_t>(n_points)));
  const bool rounding = is_hazard_type(t) && !hazard_keeps_fractions(hazard_slot_id(t - 40));
  // Vector types are interpolated whatever the setting. For the others, setting 3 turns
  // interpolation off and setting 2 keeps it for type 1 only; any other value leaves it on.
  const bool interpolate = vector || (s.grid_interpolation != 3 && (s.grid_interpolation != 2 || t == 1));
  core::ExitState& ex = core::exit_state();
  constexpr std::array<int, 4> kSlots = {kMapAsc, kMapFlt, kMapGis, kMapNc};
  // k is the format number the grid writer expects (1 ASC, 2 FLT, 3 GIS, 4 netCDF), while slot is
  // the zone's own index for that format. The two must not be interchanged.
  for (int k = 1; k <= 4; ++k) {
    const int slot = kSlots[static_cast<std::size_t>(k - 1)];
    if (!zone_format(slot) || z.request[static_cast<std::size_t>(slot)][static_cast<std::size_t>(t)] <= 0) continue;
    if (!stats && s.maxima_only_for_grid) continue;
    // In a statistics pass -99 takes the place of the time count, and it reaches the netCDF writer
    // as time_index.
    if (stats) z.nc.time_count = -99;
    const GridName name = grid_name(c);
    MapGridCall g;
    g.format = k;
    g.base = grid_base(z.prefix, name, "_");
    g.zone = map_zones().current;
    g.points = points;
    g.n_points = n_points;
    g.dry = dry;
    g.ground = t == 12;
    g.interpolate = interpolate;
    g.whole_numbers = rounding;
    g.scalar = !vector;
    g.vector_kind = t == 3 ? 1 : t == 4 ? 2 : t == 16 ? 3 : 0;
    // Only this format carries a layer name and a readable label. For vector types the word
    // "Vector" in the label becomes "Magnitude".
    if (k == 3) {
      g.layer_extension = "_" + name.label;
      std::string label = trimmed(map_output_type_label(t, 2));
      if (vector) label = core::str_replace_first_nocase(label, "Vector", "Magnitude");
      g.label = label;
    }
    if (k == 4) {
      const std::array<std::int32_t, 2> ids = nc_ids(c, z.nc);
      // Without a variable for this type in the file there is nothing to write to, so the slice is
      // dropped before the writer is called.
      if (ids[0] < 1) continue;
      g.ncid = z.nc.ncid;
      g.varid = ids[0];
      g.direction_varid = ids[1];
      g.time_index = z.nc.time_count;
      debug_line("Writing netcdf output for n = " + trimmed(core::int_to_text(t)));
      debug_line("NCID = " + trimmed(core::int_to_text(g.ncid)));
      debug_line("variable id1 = " + trimmed(core::int_to_text(g.varid)));
      debug_line("variable id2 = " + trimmed(core::int_to_text(g.direction_varid)));
      debug_line("ntimes = " + trimmed(core::int_to_text(g.time_index)));
    }
    // Lets the writer create the grids folder. Afterwards the flag goes back to the run's default,
    // not to the value it had before the call.
    ex.create_folders = true;
    need(map_writers().map_grid, "The grid map output writer is")(g);
    ex.create_folders = ex.create_folders_default;
    if (k == 4) debug_line("Finished writing netcdf output for n = " + trimmed(core::int_to_text(t)));
  }

  if (!zone_format(kMapHrasc) && !zone_format(kMapHrflt)) return;
  // Runs before the request tests below, so the level grid is handed over whenever the zone has a
  // high-resolution format, even if type 1 itself is not requested.
  if (t == 1)
    need(map_writers().hr_level_grid, "The high-resolution grid writer is")(map_zones().current, points,
                                                                           s.solver_select == 3);
  constexpr std::array<int, 2> kHrSlots = {kMapHrasc, kMapHrflt};
  for (int k = 1; k <= 2; ++k) {
    const int slot = kHrSlots[static_cast<std::size_t>(k - 1)];
    if (!zone_format(slot) || z.request[static_cast<std::size_t>(slot)][static_cast<std::size_t>(t)] <= 0) continue;
    if (!stats && s.maxima_only_for_grid) continue;
    if (vector) continue;
    const GridName name = grid_name(c);
    if (name.label == "Time") continue;
    HrGridCall h;
    h.format = k;
    h.base = grid_base(z.prefix, name, "_HR_");
    h.label = name.label;
    h.zone = map_zones().current;
    h.points = points;
    h.quadtree = s.solver_select == 3;
    ex.create_folders = true;
    need(map_writers().hr_grid, "The high-resolution grid writer is")(h);
    ex.create_folders = ex.create_folders_default;
  }
}

// Must be called for each domain from 1 to n_domains, skipped types included, since the offsets
// build up from call to call and the whole-model files are written only on the last one.
void kdwrguxf_dat_results(const DomainWriteCall& c, const MapDomainInput& in, const MapDomainStore& st) {
  const MapRunSettings& s = map_run_settings();
  MapOutputRun& run = map_output_run();
  MapZone& z = current_zone();
  const int t = c.type;
  const int zone = map_zones().current;
  const std::size_t tt = static_cast<std::size_t>(t);

  // Running indices, before any test, so that a skipped type keeps them right.
  if (in.domain == 1) {
    run.activity_start_index = 1;
    run.point_offset = 0;
  } else {
    // Each domain adds the counts of the one before it. With 100, 50 and 30 points the point
    // offsets are 0, 100 and 150. The activity index starts at 1 instead and counts corners,
    // unless gux_resolution is 3, when it counts points.
    const std::size_t prev = static_cast<std::size_t>(in.domain - 2);
    auto of = [&](const std::vector<std::int32_t>& v) { return prev < v.size() ? v[prev] : 0; };
    run.activity_start_index += z.gux_resolution == 3 ? of(z.domain_points) : of(z.domain_corners);
    run.point_offset += of(z.domain_points);
  }

  // 2.-3. The request level of the type.
  int w = -1;
  const bool waterride = zone_format(kMapWrb) || zone_format(kMapWrr) || zone_format(kMapWrc);
  // These formats need types 1 and 3, and in the maxima pass the hazards they list, even when
  // nothing else asks for them. The minima pass adds no such request.
  if (waterride && !(c.statistics_pass() && !c.maxima_pass())) {
    if (t == 1 || t == 3) w = 1;
    if (is_hazard_type(t) && c.statistics_pass()) {
      const auto& r = z.waterride_hazard[static_cast<std::size_t>(t - 40)];
      if (r[0] > 0 || r[1] > 0) w = 1;
    }
  }
  // A negative level means nobody wants the type, while 0 is already enough to go on. Zone 0 goes
  // by its general request, other zones by the highest of their own formats.
  const int r = zone == 0 ? std::max(w, z.general[tt])
                          : std::max({w, z.t3[tt], z.xmdf_slot[tt], z.dat_unit[tt]});

  // Skipping.
  auto written_in_pass = [&] {
    // The types of the first two tests are written for both maxima and minima; those of the last
    // line only for maxima.
    if (t == 1 || t == 2 || t == 3 || t == 21 || t == 51) return true;
    if (is_constituent_type(t, s.constituents)) return true;
    if (!c.maxima_pass()) return false;
    return t == 9 || t == 23 || t == 24 || t == 30 || t == 22 || (t >= 41 && t <= 40 + hazard_slot_count());
  };
  const bool point_formats =
      zone_format(kMapT3) || zone_format(kMapWrb) || zone_format(kMapWrr) || zone_format(kMapWrc) || zone_format(kMapKgo);
  // Type 22 gets through only as a time-of output, and together with written_in_pass only in the
  // maxima pass. A time-of call for another type is always skipped.
  const bool skip = (c.time_of && !(c.statistics_pass() && t == 22 && r >= 0)) || r < 0 || (t == 22 && !c.time_of) ||
                    (c.statistics_pass() && !written_in_pass());
  if (skip) {
    // The last type still ends the output time of the point formats.
    if (t == kMapTypes && in.domain == in.n_domains && point_formats)
      need(map_writers().point_formats, "The flood-viewer, Blue Kenue and .kgo writers are")(
          t, c.call, c.statistic_selector, std::span<const float>(run.model_points));
    return;
  }

  // 6.-7. The values and the domain's share of the mesh datasets.
  const bool xmdf = z.xmdf_slot[tt] > 0 && zone_format(kMapXmdf);
  const bool dat = z.dat_unit[tt] > 0 && zone_format(kMapDat);
  MeshDatasetCall m;
  m.type = t;
  m.time = c.call.time;
  m.statistic_selector = c.statistic_selector;
  m.zone = zone;
  m.domain = in.domain;
  m.activity_start_index = run.activity_start_index;
  m.vector = is_vector_type(t);
  // The dataset's step is opened once, ahead of the first domain's portion, and completed by
  // kFinish after the last.
  if (xmdf && in.domain == 1) {
    m.stage = MeshStage::kInitStep;
    mesh_dataset(m);
  }
  bool computed = false;
  // Zone 0 computes its values even when no mesh dataset wants them, because the grids and point
  // formats read them from the shared buffer.
  if (zone == 0 || dat || xmdf) {
    PointValuesCall pc;
    pc.type = t;
    pc.statistics_pass = c.statistics_pass();
    pc.pass = c.pass;
    pc.i_mxo = c.i_mxo;
    const std::size_t d = static_cast<std::size_t>(in.domain - 1);
    // Zone 0 takes all of the domain's points, so a count will do; any other zone passes the list
    // of its own points.
    if (zone == 0)
      pc.n_points = d < z.domain_points.size() ? z.domain_points[d] : static_cast<std::int32_t>(in.points_i.size());
    else if (d < z.point_index.size())
      pc.zone_points = z.point_index[d];
    const bool buffered = zone == 0 && z.grid_outputs;
    PointValues pv;
    if (buffered) {
      pv = buffer_point_values(pc, in, st, run.point_offset, dat || xmdf);
    } else {
      pv = point_values(pc, in, st, zone);
      finish_point_values(t, pv, false, run.point_offset);
    }
    if (zone == 0 && grid_format_due()) mark_dry_points(c, in, st, run.point_offset, pc.n_points);
    computed = true;
    if (dat || xmdf) {
      m.stage = MeshStage::kDomainPortion;
      m.values = pv.values;
      m.vectors = pv.vectors;
      // A vector type's pairs written straight into the buffer are read there.
      if (buffered && pv.vector && pv.vectors.empty())
        m.vectors = std::span<const float>(run.model_points)
                        .subspan(2 * static_cast<std::size_t>(run.point_offset),
                                 2 * static_cast<std::size_t>(std::max(pc.n_points, 0)));
      // A quadtree zone's mesh of quadrilaterals holds its corners only, numbered before its
      // cells.
      const std::size_t d0 = static_cast<std::size_t>(in.domain - 1);
      // Values are cut to n and vectors to 2 * n, as vectors are stored in pairs. Both cuts are
      // capped at the size present, since either span may be empty.
      if (s.solver_select == 3 && z.gux_resolution != 1 && z.gux_resolution != 3 && d0 < z.domain_corners.size()) {
        const std::size_t n = static_cast<std::size_t>(std::max(z.domain_corners[d0], 0));
        m.values = m.values.first(std::min(n, m.values.size()));
        m.vectors = m.vectors.first(std::min(2 * n, m.vectors.size()));
      }
      mesh_dataset(m);
    }
  }
  // A zone's grids and point formats take their values from the whole model's buffer, which
  // must hold this type now, whatever the whole model itself asks for.
  if (zone != 0 && z.grid_outputs) {
    // run.point_offset counts this zone's points and does not fit the whole model's buffer, so the
    // offset is summed again from zone 0's counts. With 100 and 50 points in the first two
    // domains, domain 3 starts at 150.
    const std::vector<std::int32_t>& model = map_zones().zones.front().domain_points;
    const std::size_t d = static_cast<std::size_t>(in.domain - 1);
    std::int32_t offset = 0;
    for (std::size_t k = 0; k < d && k < model.size(); ++k) offset += model[k];
    PointValuesCall pc;
    pc.type = t;
    pc.statistics_pass = c.statistics_pass();
    pc.pass = c.pass;
    pc.i_mxo = c.i_mxo;
    pc.n_points = d < model.size() ? model[d] : static_cast<std::int32_t>(in.points_i.size());
    buffer_point_values(pc, in, st, offset, false);
    if (grid_format_due()) mark_dry_points(c, in, st, offset, pc.n_points);
  }
  // Everything below needs the shares of all domains, which are complete only now.
  if (in.domain != in.n_domains) return;

  // Last domain: the 1D part and the dataset's range.
  if (computed && (dat || xmdf) && s.solver_select >= 1) {
    MapWriters& wr = map_writers();
    if (wr.wll_results != nullptr && z.wll_output) wr.wll_results(c.call);
  }
  if (xmdf) {
    m.stage = MeshStage::kFinish;
    m.values = {};
    m.vectors = {};
    mesh_dataset(m);
  }

  // Files built from the whole model.
  write_grid_files(c);
  if (point_formats) {
    const std::span<const float> all(run.model_points);
    need(map_writers().point_formats, "The flood-viewer, Blue Kenue and .kgo writers are")(t, c.call,
                                                                                          c.statistic_selector, all);
  }
}

}  // namespace kivran::map_output
