/*
 * Samples mesh results onto a zone's regular grid and appends them to binary files built from
 * 64-byte blocks. write_kgo_geometry comes first: it fixes the padded counts, decides which hazard
 * slots are stored as bytes and writes the headers. kdwrkgo_data then adds one record per slot and
 * output time, using those same counts, units and byte flags. Both work on the zone held in
 * g_state.work, so that zone must be in place before either is called.
 */
#include "map_output/kgo_output.h"

#include <algorithm>
#include <cmath>
#include <vector>

#include "core/console.h"
#include "core/exit_state.h"
#include "kivran/module_reset.h"
#include "map_output/map_byte_record.h"

namespace kivran::map_output {
namespace {

KgoState g_state;

// The bool exists only so that static initialisation registers the reset, which puts every unit
// back to -1.
[[maybe_unused]] const bool kResetAdded = add_module_reset([] { g_state.reset(); });

[[noreturn]] void internal(const char* where) {
  core::console_line(std::string("Should not be here [") + where + "] - please contact support.");
  core::gis_exits();
}

// Slots with two components need real_work twice as long, and a second file for the direction.
int components_of(int slot) { return slot == 3 || slot == 4 || slot == 16 ? 2 : 1; }

// Hazard formulas whose values are not small whole categories stay 4-byte reals.
bool hazard_as_bytes(std::int32_t id) { return id != 0 && id != 10 && id != 12 && id != 40; }

// Expects n of 0 or more: with a multiple of 64, 65 becomes 128, while 0 and 64 stay as they are.
std::int64_t round_up(std::int64_t n, std::int64_t multiple) { return (n + multiple - 1) / multiple * multiple; }

struct HeaderKind {
  std::int32_t kind = 0;
  bool bytes = false;  // 1-byte values
};

void write_header(int unit, const HeaderKind& h, const KgoZoneFiles& f) {
  const KgoState& st = g_state;
  const std::int64_t count = h.bytes ? f.byte_count : f.real_count;
  // Start and end are in hours and the interval in seconds: 0 to 3 h at 900 s gives 12 steps, so
  // 13 times. The 0.0001 added below keeps a quotient just under a whole number from losing a step
  // when it is truncated.
  const double steps = (static_cast<double>(f.end) - static_cast<double>(f.start)) /
                       (static_cast<double>(f.interval) / 3600.0);
  const std::int32_t n_times = static_cast<std::int32_t>(steps + 0.0001) + 1;
  ByteRecord r;
  // Block 1: layout, kind, widths, the number of output times and the statistics held.
  r.put<std::int32_t>(2).put<std::int32_t>(h.kind).put<std::int32_t>(st.widths.block);
  r.put<std::int32_t>(h.bytes ? 1 : 4).put<std::int32_t>(h.bytes ? 1 : 0).put<std::int32_t>(0).put<std::int32_t>(1);
  r.put<std::int32_t>(n_times).put<std::int32_t>(f.stats_code).put_n<std::int32_t>(0, 7);
  // Block 2: the padded value count.
  r.put<std::int64_t>(count).put_n<std::int64_t>(0, 7);
  // Block 3: the output times.
  r.put<float>(f.start).put<float>(f.end).put<float>(f.interval).put_n<float>(0.0f, 13);
  // Block 4: the null value.
  if (h.bytes)
    r.put_n<std::uint8_t>(0, 8);
  else
    r.put<float>(kKgoNull).put<float>(0.0f);
  // Either branch above puts 8 bytes, so seven doubles complete the 64-byte block.
  r.put_n<double>(0.0, 7);
  write_map_record(unit, r);
}

void write_geometry_blocks(int unit, const KgoGrid& g, double cell_size, std::int64_t count) {
  const KgoZoneFiles& f = g_state.work;
  ByteRecord r;
  // Block 5: the grid's shape, y points first.
  r.put<std::int32_t>(g.n_y).put<std::int32_t>(g.n_x).put_n<std::int32_t>(0, 6);
  // The true number of points goes first, then the padded count that gives each record's real
  // length.
  r.put<std::int64_t>(f.cell_count).put<std::int64_t>(count).put_n<std::int64_t>(0, 2);
  // Block 6: where it lies.
  r.put<double>(g.x0).put<double>(g.y0).put<double>(cell_size).put<double>(cell_size).put_n<double>(0.0, 4);
  write_map_record(unit, r);
}

void header_file(int unit, const HeaderKind& h, const KgoGrid& g, double cell_size) {
  const KgoState& st = g_state;
  // The records are always built from 1-byte and 4-byte values, so a header that promised other
  // widths would not match them.
  if (h.bytes && st.widths.integer_width != 1) internal("kgo i1wd");
  if (!h.bytes && st.widths.real_width != 4) internal("kgo r48");
  write_header(unit, h, st.work);
  write_geometry_blocks(unit, g, cell_size, h.bytes ? st.work.byte_count : st.work.real_count);
}

// One 4-byte time and 15 zeros make a full 64-byte block.
ByteRecord time_block(double time) {
  ByteRecord r;
  r.put<float>(static_cast<float>(time)).put_n<float>(0.0f, 15);
  return r;
}

// The caller passes bytes already padded to whole blocks. The summary block is all zeros here, as
// byte files carry no range.
void write_byte_record(int unit, double time, std::span<const std::uint8_t> bytes) {
  ByteRecord r = time_block(time);
  r.put_all(bytes);
  r.put_n<float>(0.0f, 16);
  write_map_record(unit, r);
}

void write_real_record(int unit, double time, std::span<const float> values) {
  float lo = kKgoNoneMin, hi = kKgoNoneMax;
  for (const float v : values) {
    // Written as a negated test so that a NaN is left out of the range along with the nulls. If no
    // value remains, the summary keeps its starting pair, with the minimum above the maximum.
    if (!(v > kKgoNull)) continue;
    lo = std::min(lo, v);
    hi = std::max(hi, v);
  }
  ByteRecord r = time_block(time);
  r.put_all(values);
  r.put<float>(lo).put<float>(hi).put_n<float>(0.0f, 14);
  write_map_record(unit, r);
}

// The value at a point of triangle e from the vertex values of one member; the null when a
// vertex has none (past the points of the buffer, as the water-level lines' nodes after the
// model's are, or the null itself).
float interpolate(const KgoMesh& m, std::int32_t e, int member, float s, float t) {
  const std::array<std::int32_t, 3> v = m.geometry->triangle(e);
  std::array<float, 3> a{};
  for (std::size_t k = 0; k < 3; ++k) {
    // Vertex 5, member 2 is at 2 * 4 + 2 - 1 = 9. For a vertex below 1 the index wraps, so the
    // next line tests the vertex before it reads the value.
    const std::size_t at = static_cast<std::size_t>(2 * (v[k] - 1) + member - 1);
    if (v[k] < 1 || at >= m.values.size() || !(m.values[at] > -99998.0f)) return kKgoNull;
    a[k] = m.values[at];
  }
  // t = 0 gives the third vertex, t = 1 runs from the first (s = 0) to the second (s = 1). With
  // vertex values 2, 4, 1 and s = t = 0.5: 1 + 0.5 * (1 + 0.5 * 2) = 2.
  return a[2] + t * ((a[0] - a[2]) + s * (a[1] - a[0]));
}

bool active(const KgoMesh& m, std::int32_t e) {
  // The test for e > 0 must come first, because a point outside the mesh has e = 0 and would index
  // before the array.
  return e > 0 && (m.active.empty() || m.active[static_cast<std::size_t>(e - 1)] == 1);
}

bool valid(const KgoMesh& m, std::int32_t e, int zone) {
  if (!active(m, e)) return false;
  // The whole model returns before membership is read, so that table matters only for zones from 1
  // up.
  if (zone == 0) return true;
  return m.membership[static_cast<std::size_t>((zone - 1) * m.membership_stride + (e - 1))] > 0;
}

// Visits the points in file order (y fastest), with their file index.
template <class F> void each_point(const KgoPoints& p, F&& fn) {
  // k follows the file order while at() gives the sampling index, where x is fastest: with 3
  // points in y, point (2, 1) has file index 3 but sampling index 1.
  std::size_t k = 0;
  for (std::int32_t x = 1; x <= p.n_x; ++x)
    for (std::int32_t y = 1; y <= p.n_y; ++y) fn(k++, p.at(x, y));
}

}  // namespace

KgoState& kgo_state() { return g_state; }

void write_kgo_geometry(const double& cell_size, const KgoGrid& grid, std::span<const std::int32_t> hazard_ids) {
  KgoZoneFiles& f = g_state.work;
  f.cell_count = static_cast<std::int64_t>(grid.n_x) * grid.n_y;
  // The padding is worked out in bytes: 100 points need 400 bytes, rounded up to 448, so 112
  // reals, or 128 values as bytes.
  f.real_count = round_up(4 * f.cell_count, kKgoBlock) / 4;
  f.byte_count = round_up(f.cell_count, kKgoBlock);
  if (f.units[0][0] >= 0) header_file(f.units[0][0], {0, true}, grid, cell_size);
  for (int slot = 1; slot <= kKgoSlots; ++slot) {
    const auto s = static_cast<std::size_t>(slot);
    HeaderKind h{1000 + slot, false};
    // A hazard slot takes its kind from its formula: slot 43 with id 7 becomes 3007 and is stored
    // as bytes. A slot with no id in the list keeps 1000 plus its number and its earlier byte
    // flag.
    if (slot >= 41 && slot <= 50) {
      const auto k = static_cast<std::size_t>(slot - 41);
      if (k < hazard_ids.size()) {
        h.kind = 3000 + hazard_ids[k];
        f.byte_slot[s] = hazard_as_bytes(hazard_ids[k]);
      }
    }
    h.bytes = f.byte_slot[s];
    if (f.units[s][0] >= 0) header_file(f.units[s][0], h, grid, cell_size);
    // Directions are always reals, whatever the byte flag of the slot.
    if (f.units[s][1] >= 0) header_file(f.units[s][1], {2000 + slot, false}, grid, cell_size);
  }
}

void kdwrkgo_data(int slot, double time, int zone, const KgoPoints& points, const KgoMesh& mesh,
                  std::span<float> real_work, std::span<std::uint8_t> byte_work) {
  const KgoZoneFiles& f = g_state.work;
  if (slot < 1 || slot > kKgoSlots) internal("kdwrkgo_data slot");
  const auto s = static_cast<std::size_t>(slot);
  const int nc = components_of(slot);
  const auto n_bytes = static_cast<std::size_t>(f.byte_count), n_reals = static_cast<std::size_t>(f.real_count);
  if (byte_work.size() < n_bytes || real_work.size() < n_reals * static_cast<std::size_t>(nc) ||
      static_cast<std::int64_t>(points.n_x) * points.n_y != f.cell_count)
    internal("kdwrkgo_data sizes");

  // The flags go out with slot 1 before the unit test below, so they are written even when slot 1
  // has no value file. They use active() alone and ignore the zone.
  if (slot == 1 && f.units[0][0] >= 1) {
    std::fill_n(byte_work.begin(), n_bytes, std::uint8_t{0});
    each_point(points, [&](std::size_t k, std::size_t p) { byte_work[k] = active(mesh, points.element[p]) ? 1 : 0; });
    write_byte_record(f.units[0][0], time, byte_work.first(n_bytes));
  }
  if (f.units[s][0] < 1) return;

  if (f.byte_slot[s]) {
    // Zero serves for both the padding and the points without a value.
    std::fill_n(byte_work.begin(), n_bytes, std::uint8_t{0});
    each_point(points, [&](std::size_t k, std::size_t p) {
      const std::int32_t e = points.element[p];
      if (!valid(mesh, e, zone)) return;
      const float v = interpolate(mesh, e, 1, points.s[p], points.t[p]);
      if (v == kKgoNull) return;
      // Rounded to the nearest whole number and kept as a signed byte: 2.6 is stored as 3, and -1
      // as the byte 255.
      byte_work[k] = static_cast<std::uint8_t>(static_cast<std::int8_t>(std::lround(v)));
    });
    write_byte_record(f.units[s][0], time, byte_work.first(n_bytes));
    return;
  }

  std::span<float> first = real_work.first(n_reals);
  std::span<float> second = nc == 2 ? real_work.subspan(n_reals, n_reals) : std::span<float>{};
  // Points skipped below and the padding at the end keep the null, which the record's range then
  // ignores.
  std::fill(real_work.begin(), real_work.begin() + static_cast<std::ptrdiff_t>(n_reals * nc), kKgoNull);
  each_point(points, [&](std::size_t k, std::size_t p) {
    const std::int32_t e = points.element[p];
    if (!valid(mesh, e, zone)) return;
    const float u = interpolate(mesh, e, 1, points.s[p], points.t[p]);
    if (nc == 1) {
      first[k] = u;
      return;
    }
    const float w = interpolate(mesh, e, 2, points.s[p], points.t[p]);
    // A vector with both components within 0.001 of zero stays null, as it has no useful
    // direction. Components 3 and 4 give a magnitude of 5 and an angle of about 0.927 radians from
    // the first component.
    if (u > -99998.999f && w != kKgoNull && (std::fabs(u) > 0.001f || std::fabs(w) > 0.001f)) {
      first[k] = std::sqrt(u * u + w * w);
      second[k] = std::atan2(w, u);
    }
  });
  write_real_record(f.units[s][0], time, first);
  if (nc == 2) {
    if (f.units[s][1] < 1) {
      core::console_line("Should not be here [kdwrkgo_data vector fu 0].");
      return;
    }
    write_real_record(f.units[s][1], time, second);
  }
}

}  // namespace kivran::map_output
