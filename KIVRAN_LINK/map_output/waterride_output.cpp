/*
 * Each point type of an output time passes through here on its way to Blue Kenue frames, the flood
 * viewer's files or the .kgo records. Blue Kenue values are written at once, while the flood
 * viewer's values collect in the zone's buffers until end_viewer_output_time writes them. A maxima
 * pass must begin with type code 1, because that call loads the block reserved in the file and
 * later types only overwrite their own quantities. WaterRideZone::size has to run before any of
 * this, as the buffers are indexed without being grown.
 */
#include "map_output/waterride_output.h"

#include <algorithm>
#include <cstdio>
#include <new>

#include "core/console.h"
#include "core/not_available.h"
#include "core/exit_state.h"
#include "core/line_reader.h"
#include "core/messages.h"
#include "core/units.h"
#include "kivran/module_reset.h"
#include "map_output/gux_dat_file.h"
#include "map_output/map_byte_record.h"

namespace kivran::map_output {
namespace {

ViewerServices g_services;

// A module reset replaces the whole record, so the grid service has to be installed again
// afterwards.
[[maybe_unused]] const bool kResetAdded = add_module_reset([] { g_services = ViewerServices{}; });

constexpr int kMaxima = 1;

[[noreturn]] void internal(const char* where) {
  core::console_line(std::string("Should not be here [") + where + "] - please contact support.");
  core::gis_exits();
}

using core::not_available;

// The path is returned as a copy, so it outlives the unit's record. A unit without a record still
// yields readable text for a message, such as "on unit 12".
std::string file_of(int unit) {
  const core::UnitFile* f = core::unit_file(unit);
  return f != nullptr ? f->path() : "on unit " + std::to_string(unit);
}

void debug(const WaterRideCall& c, const std::string& text) {
  if (c.debug) core::write_console_and_log(c.log_unit, text);
}

bool hazard(int code) { return code >= 41 && code <= 50; }

// A point past the pairs (a water-level line's vertex: the mesh numbers them after the 2D
// points, whose values alone the pairs hold) reads 0, as a point the pairs were padded for.
float pair_member(const ViewerCall& v, std::int32_t model_point, int member) {
  // Pairs lie flat, so member 1 of model point 3 is at 2 * 2 + 1 = 5. For a point below 1 the cast
  // wraps to a huge index, and the test of model_point in the return keeps it from being used.
  const std::size_t k = 2 * static_cast<std::size_t>(model_point - 1) + static_cast<std::size_t>(member);
  return model_point >= 1 && k < v.pairs.size() ? v.pairs[k] : 0.0f;
}
float first(const ViewerCall& v, std::int32_t model_point) { return pair_member(v, model_point, 0); }
float second(const ViewerCall& v, std::int32_t model_point) { return pair_member(v, model_point, 1); }

// Reopens a viewer file for direct read-write access where its maxima lie.
void reopen_direct(int& unit) {
  // The name has to be fetched before the close, since it is looked up through the open unit.
  const std::string name = file_of(unit);
  core::close_unit(unit);
  core::open_unit(unit, "DX", name, 0);
}

void seek(int unit, std::int64_t offset) {
  core::UnitFile* f = core::unit_file(unit);
  // Offsets are counted in bytes from the start of the file. Failure ends the run, so the callers
  // go on to read or write without testing the position.
  if (f == nullptr || f->handle() == nullptr || std::fseek(f->handle(), static_cast<long>(offset), SEEK_SET) != 0) {
    core::post_message(1, "ERROR 0094 - Unable to write the map output file " + file_of(unit),
                       "The place of the maxima cannot be reached.");
    core::gis_exits();
  }
}

void read_at(int unit, std::int64_t offset, std::span<float> out) {
  seek(unit, offset);
  core::UnitFile* f = core::unit_file(unit);
  // A short read is treated as a failure: the block is taken whole or the run ends, so a partly
  // loaded buffer is never written back.
  if (std::fread(out.data(), sizeof(float), out.size(), f->handle()) != out.size()) {
    core::post_message(1, "ERROR 2455 - Could not read back the maxima of map output file " + file_of(unit));
    core::gis_exits();
  }
}

void write_at(int unit, std::int64_t offset, std::span<const float> values) {
  seek(unit, offset);
  write_map_bytes(unit, values.data(), values.size_bytes(), true);
}

void write_floats(int unit, std::span<const float> values) {
  write_map_bytes(unit, values.data(), values.size_bytes(), true);
}

// Flags the points of the zone's active triangles.
void flag_points(std::vector<std::uint8_t>& flags, const ZoneTriangles& t) {
  // Flags left from an earlier type are cleared first, because the active triangles can differ
  // from one call to the next.
  std::fill(flags.begin(), flags.end(), std::uint8_t{0});
  for (std::size_t e = 0; e < t.triangles.size(); ++e) {
    if (t.active[e] != 1) continue;
    for (const std::int32_t n : t.triangles[e])
      if (n >= 1 && static_cast<std::size_t>(n) <= flags.size()) flags[static_cast<std::size_t>(n - 1)] = 1;
  }
}

// Quantity q of every point no value, then the first (or second) member of the flagged ones.
void copy_quantity(std::vector<float>& values, std::size_t stride, std::size_t q, const std::vector<std::uint8_t>& flags,
                   const ViewerCall& v, const ZonePoints& points, bool second_member) {
  // Values are stored point by point: with a stride of 6, quantity 3 of point 2 is element 1 * 6 +
  // 3 = 9.
  for (std::int32_t p = 1; p <= points.n_points; ++p) {
    float& out = values[static_cast<std::size_t>(p - 1) * stride + q];
    // The no-value mark goes in before the flag is tested, so a point that has left the active
    // triangles does not keep the value of an earlier time.
    out = kViewerNoValue;
    if (flags[static_cast<std::size_t>(p - 1)] != 1) continue;
    const std::int32_t m = points.model(p);
    out = second_member ? second(v, m) : first(v, m);
  }
}

void point_file(WaterRideZone& w, const ViewerCall& v, const ZonePoints& points, const ZoneTriangles& t) {
  const bool maxima = v.statistic == kMaxima;
  std::size_t q = 1;
  if (v.code == 1) {
    // The stored block is read back before anything is changed, because this function never fills
    // quantity 0 and the closing call rewrites all six. Reading it later would wipe out quantities
    // already set in this pass.
    if (maxima && w.wrb_unit > 0) {
      reopen_direct(w.wrb_unit);
      // The block position counts 4-byte words from 1, so word 11 becomes byte offset 40.
      read_at(w.wrb_unit, (w.wrb_block_word - 1) * 4, w.point_values);
    }
  } else if (v.code == 3) {
    flag_points(w.point_flags, t);
    copy_quantity(w.point_values, kViewerQuantities, 2, w.point_flags, v, points, false);
    copy_quantity(w.point_values, kViewerQuantities, 3, w.point_flags, v, points, true);
    return;
  } else if (hazard(v.code)) {
    // Current records carry quantities 1 to 3 only, so a hazard has a place in the maxima alone:
    // quantity 4 for formula 0, otherwise 5.
    if (!maxima) return;
    q = v.hazard_formula == 0 ? 4 : 5;
  } else {
    internal("wrn");
  }
  flag_points(w.point_flags, t);
  copy_quantity(w.point_values, kViewerQuantities, q, w.point_flags, v, points, false);
}

// Planes are numbered from 1 and follow each other in one buffer. With 10 columns and 5 rows,
// plane 3 covers elements 100 to 149.
std::span<float> plane(WaterRideZone& w, int p) {
  const auto n = static_cast<std::size_t>(w.wrr_cols) * static_cast<std::size_t>(w.wrr_rows);
  return std::span<float>(w.wrr_grid).subspan(static_cast<std::size_t>(p - 1) * n, n);
}

void fill(WaterRideZone& w, const ZonePoints& points, int member, std::span<const float> pairs, int p,
          bool ground = false) {
  // The service pointer is null until start-up code installs it, so it is tested before the call.
  if (g_services.wrr_grid_fill == nullptr) not_available("The flood viewer's grid interpolation is");
  g_services.wrr_grid_fill(points.zone, member, pairs, plane(w, p), ground);
}

// Every zone fills the window its header declares, through the zone's own triangles.
void grid_file(WaterRideZone& w, const ViewerCall& v, const WaterRideCall& c, const ZonePoints& points) {
  const bool maxima = v.statistic == kMaxima;
  if (v.code == 1) {
    if (maxima && w.wrr_unit > 0) {
      debug(c, "Temporarily closing .wrr");
      reopen_direct(w.wrr_unit);  // "FAST" or not, the same direct read-write access here
    }
    debug(c, "WRR calling grid interpolation.");
    // Plane 1 holds the current water level, but in the maxima it is kept for the bed, which moves
    // the peak level to plane 2.
    fill(w, points, 1, c.pairs, maxima ? 2 : 1);
    debug(c, "   Finished grid interpolation.");
    if (!maxima) return;
    debug(c, "WRR finished and setting elevations.");
    // The mesh's node values may reach past the points of the buffer (the water-level lines'
    // nodes after the model's): only the buffer's own points take their bed.
    const std::size_t first = static_cast<std::size_t>(std::max<std::int64_t>(c.point_offset, 0));
    // Counts the pairs left from the zone's first point onwards. With 20 floats and an offset of 8
    // there are 10 - 8 = 2, so at most two bed levels are copied; an offset past the end gives 0
    // instead of wrapping.
    const std::size_t room = c.pairs.size() / 2 > first ? c.pairs.size() / 2 - first : 0;
    // This replaces the levels in the caller's own buffer, which is why plane 2 has to be filled
    // first. The second member of each pair is left alone.
    for (std::size_t k = 0; k < std::min(c.point_bed.size(), room); ++k) c.pairs[2 * (first + k)] = c.point_bed[k];
    debug(c, "WRR finished setting elevations.");
    debug(c, "WRR calling wrr_grid_interp (finished).");
    fill(w, points, 1, c.pairs, 1, true);
    debug(c, "Done wrr_grid_interp (finished).");
  } else if (v.code == 3) {
    // The two components take neighbouring planes: 3 and 4 in the maxima, 2 and 3 in the current
    // values.
    const int p = maxima ? 3 : 2;
    debug(c, "Calling VX wrr_grid_interp: wrr_indv = " + std::to_string(p));
    fill(w, points, 1, c.pairs, p);
    debug(c, "Done VX wrr_grid_interp: wrr_indv = " + std::to_string(p));
    debug(c, "Calling VY wrr_grid_interp: (wrr_indv = " + std::to_string(p + 1));
    fill(w, points, 2, c.pairs, p + 1);
    debug(c, "Done VY wrr_grid_interp: (wrr_indv = " + std::to_string(p + 1));
  } else if (hazard(v.code)) {
    if (!maxima) return;
    const int p = v.hazard_formula == 0 ? 5 : 6;
    debug(c, "Calling wrr_grid_interp (wrr_indv = " + std::to_string(p) + ").");
    fill(w, points, 1, c.pairs, p);
    debug(c, "Done wrr_grid_interp (wrr_indv = " + std::to_string(p) + ").");
  } else {
    internal("wrrn");
  }
}

void tin_file(WaterRideZone& w, const ViewerCall& v, const ZonePoints& points, const ZoneTriangles& t) {
  const bool maxima = v.statistic == kMaxima;
  // The TIN file's current records start at element 0, where the point file's start at 1, so
  // current levels go to 0 and peak levels to 1.
  std::size_t q = 0;  // quantity - 1
  if (v.code == 1) {
    if (maxima && w.wrc_unit > 0) {
      // As with the point file, the reserved block is loaded before the peaks are replaced, which
      // preserves element 0 for the closing write.
      reopen_direct(w.wrc_unit);
      read_at(w.wrc_unit, w.wrc_block_offset, w.wrc_values);
    }
    q = maxima ? 1 : 0;
  } else if (hazard(v.code)) {
    if (!maxima) return;
    q = v.hazard_formula == 0 ? 4 : 5;
  } else if (v.code == 3) {
    flag_points(w.wrc_flags, t);
    const std::size_t x = maxima ? 2 : 1;
    copy_quantity(w.wrc_values, kViewerQuantities, x, w.wrc_flags, v, points, false);
    copy_quantity(w.wrc_values, kViewerQuantities, x + 1, w.wrc_flags, v, points, true);
    return;
  } else {
    internal("wrn");
  }
  flag_points(w.wrc_flags, t);
  copy_quantity(w.wrc_values, kViewerQuantities, q, w.wrc_flags, v, points, false);
}

// Quantities [from, to) of every point, point by point.
std::vector<float> quantities(const std::vector<float>& values, std::int32_t n, std::size_t from, std::size_t to) {
  // The range is half open. Two points with from = 1 and to = 4 give elements 1, 2, 3, 7, 8 and 9,
  // so the values of one point stay together.
  std::vector<float> out;
  out.reserve(static_cast<std::size_t>(n) * (to - from));
  for (std::int32_t p = 0; p < n; ++p)
    for (std::size_t q = from; q < to; ++q) out.push_back(values[static_cast<std::size_t>(p) * kViewerQuantities + q]);
  return out;
}

void keep_number_closed(int& unit) {
  // The number is saved before the close and put back after it, whatever the close does to its
  // argument.
  const int number = unit;
  core::close_unit(unit);
  unit = number;  // closed, but the zone keeps its number: nothing more is written
}

}  // namespace

ViewerServices& viewer_services() { return g_services; }

void WaterRideZone::size(std::int32_t n_points) {
  // A negative count gives empty buffers. The grid's columns and rows must already be set when
  // this is called, as the plane buffer is sized from them.
  const auto n = static_cast<std::size_t>(std::max(n_points, 0));
  point_values.assign(n * kViewerQuantities, kViewerNoValue);
  point_flags.assign(n, 0);
  wrc_vertices = n_points;
  wrc_values.assign(n * kViewerQuantities, kViewerNoValue);
  wrc_flags.assign(n, 0);
  wrr_grid.assign(static_cast<std::size_t>(std::max(wrr_cols, 0)) * static_cast<std::size_t>(std::max(wrr_rows, 0)) *
                      kViewerQuantities,
                  kViewerNoValue);
}

void write_blue_kenue_values(BlueKenueFiles& files, const ViewerCall& v, const BlueKenueCall& b,
                             const ZonePoints& points) {
  if (!b.due || v.code == 22 || (v.code == 12 && b.static_bed) || b.gauge_levels || b.entry <= 0) return;
  if (v.statistic == -1) return;  // minima have no Blue Kenue file
  const bool vector = dat_type_is_vector(v.code);
  const bool maxima = v.statistic == kMaxima;
  // The index adds 2 for maxima and 1 for a vector type, so a maximum vector goes to file 3 and a
  // current scalar to file 0.
  BlueKenueFile& f = files[static_cast<std::size_t>((maxima ? 2 : 0) + (vector ? 1 : 0))];
  if (f.unit <= 0) return;
  const double time = maxima ? 0.0 : v.time;
  // The head is written once per frame. Further types going to the same file before the output
  // time closes add only their values under it.
  if (f.frame_start) {
    const core::date_record d = core::add_time_delta(b.start, time, core::kUnitHours);
    f.frame_start = false;
    ByteRecord head;
    head.put<std::int32_t>(f.frame_count++).put<std::int32_t>(b.completed_steps);
    for (const std::int32_t x : {d.year, d.month, d.day, d.hour, d.minute, d.second, 0}) head.put<std::int32_t>(x);
    write_map_record(f.unit, head);
  }
  // A vector frame holds the first member of every point and then the second member of every
  // point, not alternating pairs.
  std::vector<float> out;
  for (int member = 0; member < (vector ? 2 : 1); ++member)
    for (std::int32_t p = 1; p <= points.n_points; ++p)
      out.push_back(member == 0 ? first(v, points.model(p)) : second(v, points.model(p)));
  write_floats(f.unit, out);
}

void write_waterride_values(WaterRideZone& w, const ViewerCall& v, const WaterRideCall& c, const ZonePoints& points,
                            const ZoneTriangles& t) {
  if (v.statistic == -1) return;  // the flood viewer keeps no minima
  if (c.wrb) point_file(w, v, points, t);
  if (c.wrr) grid_file(w, v, c, points);
  if (c.wrc) tin_file(w, v, points, t);
}

void end_viewer_output_time(BlueKenueFiles& bk, WaterRideZone& w, const ViewerCall& v, const WaterRideCall& c,
                            const ZonePoints& points, bool first_domain) {
  // The frame flags are set again before the minima return, so every pass that reaches this call
  // lets the next write begin a new frame.
  for (BlueKenueFile& f : bk) f.frame_start = true;
  if (v.statistic == -1) return;
  const bool maxima = v.statistic == kMaxima;
  const float time = static_cast<float>(v.time);
  if (c.wrb && w.wrb_unit > 0) {
    if (maxima) {
      // The same offset and buffer as in the read are used, so the block is replaced in place and
      // keeps its length.
      write_at(w.wrb_unit, (w.wrb_block_word - 1) * 4, w.point_values);
      keep_number_closed(w.wrb_unit);
    } else {
      write_floats(w.wrb_unit, std::span<const float>(&time, 1));
      // Only quantities 1 to 3 follow the time. Four points add 12 reals to it, and quantity 0
      // stays out of the current records.
      write_floats(w.wrb_unit, quantities(w.point_values, points.n_points, 1, 4));
    }
  }
  if (c.wrr && w.wrr_unit > 0) {
    const auto row = static_cast<std::size_t>(w.wrr_cols);
    if (maxima) {
      debug(c, "Writing maximum data to .wrr file...");
      // The offset runs on through rows and planes without gaps. With 10 columns a row takes 40
      // bytes, so with 5 rows plane 2 begins 200 bytes into the block.
      std::int64_t offset = w.wrr_block_offset;
      for (int p = 1; p <= kViewerQuantities; ++p)
        for (std::int32_t r = 0; r < w.wrr_rows; ++r, offset += static_cast<std::int64_t>(row * sizeof(float)))
          write_at(w.wrr_unit, offset, plane(w, p).subspan(static_cast<std::size_t>(r) * row, row));
      debug(c, "   Done writing maximum data to .wrr file...");
    } else {
      write_floats(w.wrr_unit, std::span<const float>(&time, 1));
      debug(c, "Writing temporal data to .wrr file...");
      for (int p = 1; p <= 3; ++p)
        for (std::int32_t r = 0; r < w.wrr_rows; ++r)
          write_floats(w.wrr_unit, plane(w, p).subspan(static_cast<std::size_t>(r) * row, row));
      debug(c, "Done writing temporal data to .wrr file...");
    }
  }
  if (c.wrc && first_domain && w.wrc_unit > 0) {
    if (maxima) {
      write_at(w.wrc_unit, w.wrc_block_offset, w.wrc_values);
      return;
    }
    write_floats(w.wrc_unit, std::span<const float>(&time, 1));
    write_floats(w.wrc_unit, quantities(w.wrc_values, points.n_points, 0, 3));
  }
}

void write_kgo_values(int code, double time, int zone, const KgoPoints& points, const KgoMesh& mesh) {
  const KgoZoneFiles& f = kgo_state().work;
  // Codes 3, 4 and 16 need two reals per value, so their work array is twice the padded count.
  const std::size_t c = code == 3 || code == 4 || code == 16 ? 2 : 1;
  std::vector<float> reals;
  std::vector<std::uint8_t> bytes;
  try {
    // The padded counts: the records carry every value up to them.
    reals.resize(static_cast<std::size_t>(f.real_count) * c);
    bytes.resize(static_cast<std::size_t>(f.byte_count));
  } catch (const std::bad_alloc&) {
    core::post_message(1, "ERROR 2366 - Could not allocate temporary memory (RAM) for processing KGO output.");
    core::gis_exits();
  }
  kdwrkgo_data(code, time, zone, points, mesh, reals, bytes);
}

}  // namespace kivran::map_output
