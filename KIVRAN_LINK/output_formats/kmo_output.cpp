/*
 * Writes gridded results as binary files made of 64-byte blocks. The header writer must run first:
 * it counts the points of each domain, pads the counts to whole blocks and leaves them in the
 * shared state, from which the step writers size their buffers. For each output time the domains
 * then arrive one by one, the first preceded by a time block and the last followed by a closing
 * block. One step writer takes raw cell arrays and the other takes prepared results with a status
 * per point. The running extremes are kept in the shared state between those calls.
 */
#include "output_formats/kmo_output.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <string>

#include "control_passes/build_identity.h"
#include "control_passes/zone_outputs.h"
#include "core/console.h"
#include "core/exit_state.h"
#include "core/messages.h"
#include "core/numbers.h"
#include "gis_objects/domain_2d.h"
#include "kivran/module_reset.h"
#include "map_output/gux_dat_file.h"
#include "output_formats/hazard_dispatch.h"

namespace kivran::output_formats {
namespace {

namespace cp = kivran::control_passes;

KmoState g_kmo;
[[maybe_unused]] const bool kResetAdded = add_module_reset([] { g_kmo.reset(); });

std::size_t at(int i) { return static_cast<std::size_t>(i); }

constexpr int kTypeTimeOutputs = 22;

// One 64-byte block built item by item.
struct Block {
  std::string bytes;
  // The type of the argument sets the number of bytes appended, in the machine's byte order.
  // Nothing pads the block, so the callers' items and zeros have to add up to 64 bytes; a field
  // added without removing a zero shifts everything after it.
  template <class T> Block& put(T v) {
    char b[sizeof v];
    std::memcpy(b, &v, sizeof v);
    bytes.append(b, sizeof v);
    return *this;
  }
  template <class T> Block& zeros(int n) {
    for (int k = 0; k < n; ++k) put(T(0));
    return *this;
  }
};

int unit(int type, int slot) { return cp::zone_outputs().work.tmo_units[at(type)][at(slot)]; }

void write(int u, const std::string& bytes, bool flush = false) {
  map_output::write_map_bytes(u, bytes.data(), bytes.size(), flush);
}

[[noreturn]] void stop(const std::string& text) {
  core::console_line(text);
  core::gis_exits();
}

// Rounds n items up to whole blocks and returns items, not bytes. For 100 floats, 400 bytes become
// 7 blocks or 448 bytes, which gives 112; 100 flags give 128. The item width must divide the block
// size, and 0 stays 0.
std::int64_t padded(std::int64_t n, int width) {
  const std::int64_t block = g_kmo.block_size;
  return block * ((n * width + block - 1) / block) / width;
}

// Four general blocks are followed by two for each domain, so three domains make a header of 640
// bytes. A new field has to take the place of one of the zeros.
void write_header(int u, bool flags, std::int32_t code) {
  const KmoState& s = g_kmo;
  const auto n_domains = static_cast<std::int32_t>(s.domains.size());
  Block b;
  b.put<std::int32_t>(s.mesh_kind).put<std::int32_t>(flags ? 0 : code).put<std::int32_t>(s.block_size);
  b.put<std::int32_t>(flags ? 1 : 4).put<std::int32_t>(flags ? 1 : 0).put<std::int32_t>(0).put(n_domains);
  b.put(kmo_output_times(s.start, s.end, s.interval)).put(s.statistics_mode).put<std::int32_t>(0);
  b.put(control_passes::build_identity().build_number).zeros<std::int32_t>(5);
  b.put<std::int64_t>(flags ? s.total_flags : s.total_values).zeros<std::int64_t>(7);
  b.put(s.start).put(s.end).put(s.interval).zeros<float>(13);
  const bool quadtree = s.mesh_kind == 3;
  // These marks must agree with what the step writers store. The 255 is the status -1 seen as an
  // unsigned byte.
  if (flags) {
    b.put<std::uint8_t>(0).put<std::uint8_t>(quadtree ? 255 : 0).zeros<std::uint8_t>(6).zeros<double>(7);
  } else {
    b.put(kKmoMissing).put(0.0f);
    if (quadtree) b.put(kKmoQuadtreeInactive).put(0.0f).zeros<double>(6);
    else b.zeros<double>(7);
  }
  for (const KmoDomainCounts& d : s.domains) {
    b.put(d.ncols).put(d.nrows).zeros<std::int32_t>(6);
    b.put(d.points).put(flags ? d.padded_flags : d.padded_values).zeros<std::int64_t>(2);
    b.put(d.x).put(d.y).put(d.dx).put(d.dy).put(d.angle).zeros<double>(3);
  }
  write(u, b.bytes, true);
}

std::string time_block(double time) {
  Block b;
  b.put(static_cast<float>(time)).zeros<float>(15);
  return b.bytes;
}

// Domains are numbered from 1. The list is empty until kmo_write_header has run, so a step written
// before it ends the run here.
const KmoDomainCounts& counts(int domain) {
  if (domain < 1 || at(domain) > g_kmo.domains.size())
    stop("Should not be here [kmo domain] - please contact " + std::string(core::kSupportContact) + ".");
  return g_kmo.domains[at(domain - 1)];
}

// Writes one domain's values to a value file, with the time block before domain 1 and the
// extremes after the last.
void write_values(int u, int slot_index, double time, int domain, bool last, const std::vector<float>& values) {
  float& lo = g_kmo.minimum[at(slot_index)];
  float& hi = g_kmo.maximum[at(slot_index)];
  // Domain 1 opens an output time, restarting the extremes that later domains add to. The domains
  // must therefore come in order, with the last flag on the final one, or the time or closing
  // block ends up in the wrong place.
  if (domain == 1) {
    lo = 9.0e29f, hi = -9.0e29f;
    write(u, time_block(time));
  }
  for (float v : values) {
    if (v > kKmoMissing) lo = std::min(lo, v), hi = std::max(hi, v);
  }
  map_output::write_map_bytes(u, values.data(), values.size() * sizeof(float));
  if (last) {
    Block b;
    b.put(lo).put(hi).zeros<float>(14);
    write(u, b.bytes, true);
  }
}

void write_flags(int u, double time, int domain, bool last, const std::vector<std::uint8_t>& flags) {
  if (domain == 1) write(u, time_block(time));
  map_output::write_map_bytes(u, flags.data(), flags.size());
  if (last) {
    Block b;
    write(u, b.zeros<float>(16).bytes, true);
  }
}

}  // namespace

KmoState& kmo_state() { return g_kmo; }

std::int32_t kmo_output_times(float start, float end, float interval) {
  // Counts the start as well: 0 to 3 hours at 900 s is 12 intervals and 13 times. The small
  // addition keeps a quotient just below a whole number from losing a time. The interval must not
  // be zero.
  return static_cast<std::int32_t>((end - start) / (interval / 3600.0f) + 0.0001f) + 1;
}

std::int32_t kmo_dataset_code(int t, bool second) {
  if (t == 1 || t == 2) return t;
  if (t == 3) return second ? 4 : 3;
  // Types 41 to 50 stand for hazard entries 1 to 10. Type 42 reads code[2], and formula id 31
  // there gives 3031.
  if (t >= 41 && t <= 50) return 3000 + cp::zone_outputs().hazards.code[at(t - 40)];
  return (second ? 2000 : 1000) + t;
}

void kmo_write_header() {
  KmoState& s = g_kmo;
  // The step writers store one-byte flags and four-byte floats whatever the settings say, so other
  // widths would make the padded counts disagree with the data.
  if (s.flag_width != 1)
    stop("Should not be here [kmo i1wd] - please contact " + std::string(core::kSupportContact) + ".");
  if (s.value_width != 4)
    stop("Should not be here [kmo r48] - please contact " + std::string(core::kSupportContact) + ".");
  s.domains.clear();
  s.total_values = s.total_flags = 0;
  auto count = [&](KmoDomainCounts k) {
    k.points = std::int64_t(k.ncols) * k.nrows;
    k.padded_values = padded(k.points, s.value_width);
    k.padded_flags = padded(k.points, s.flag_width);
    s.total_values += k.padded_values;
    s.total_flags += k.padded_flags;
    s.domains.push_back(k);
  };
  if (s.mesh_kind == 3) {
    for (const KmoDomainCounts& k : s.quadtree_levels) count(k);
  } else {
    for (const gis_objects::Domain2D& d : gis_objects::domains_2d().list) {
      KmoDomainCounts k;
      k.ncols = std::max(0, d.out_j_last - d.out_j_first + 1);
      k.nrows = std::max(0, d.out_i_last - d.out_i_first + 1);
      const double c = d.out_j_first, r = d.out_i_first;
      // A window that starts at column 3 and row 3 keeps x0 and y0 as its origin. Each further
      // column adds a to x and b to y; each further row takes b from x and adds a to y.
      k.x = d.x0 + d.a * (c - 3) - d.b * (r - 3);
      k.y = d.y0 + d.a * (r - 3) + d.b * (c - 3);
      k.dx = d.cell_a;
      k.dy = d.cell_b;
      k.angle = d.angle;
      count(k);
    }
  }
  // The headers have to wait until the domains are counted, since each carries the totals and the
  // number of domains.
  if (unit(0, 0) >= 0) write_header(unit(0, 0), true, 0);
  for (int slot = 0; slot <= 1; ++slot) {
    for (int t = 1; t <= cp::kMapOutputTypes; ++t) {
      if (unit(t, slot) >= 0) write_header(unit(t, slot), false, kmo_dataset_code(t, slot == 1));
    }
  }
}

void kdwrguxf_kmo(int t, double time, const KmoDomainCells& c) {
  if (t < 1 || t > cp::kMapOutputTypes || unit(t, 0) < 0) return;  // no file for the type
  // The time outputs come with every zone's maxima; the grid's cells hold none of them.
  if (t == kTypeTimeOutputs) return;
  const KmoDomainCounts& k = counts(c.domain);
  // Both indices count from 1, and i runs fastest in memory. With a row length of 100, i = 3 and j
  // = 2 give element 102.
  auto idx = [&](int i, int j) { return core::index0(j) * at(c.row_length) + at(i - 1); };
  // The flags travel with type 1. If that type has no value file, the function has already
  // returned and no flags are written.
  if (t == 1 && unit(0, 0) >= 0) {
    std::vector<std::uint8_t> flags(static_cast<std::size_t>(k.padded_flags), 0);
    std::size_t p = 0;
    // In the file j runs fastest, the reverse of memory. The window must be the one counted for
    // the header, as p is not checked against the padded size.
    for (int i = c.i_first; i <= c.i_last; ++i) {
      for (int j = c.j_first; j <= c.j_last; ++j, ++p) {
        const std::size_t q = idx(i, j);
        const double cut = c.cell_cutoff.empty() ? std::max(0.0, c.cutoff) : double(c.cell_cutoff[q]);
        // The bed is held as negated elevation, so adding it gives the depth: level 10.5 and bed
        // -10.2 make 0.3.
        const double depth = double(c.level[q]) + double(c.bed[q]);
        flags[p] = (c.wet[q] & 1) != 0 && cut < depth ? 1 : 0;
      }
    }
    write_flags(unit(0, 0), time, c.domain, c.last_domain, flags);
  }
  if (t > 4)
    stop("Should not be here - kdwrguxf_kmo - n.  Please contact " + std::string(core::kSupportContact));
  // Types 3 and 4 fill both files: the magnitude into the first, the direction into the second.
  for (int slot = 0; slot <= 1; ++slot) {
    if (slot == 1 && (t < 3 || unit(t, 1) < 0)) break;
    std::vector<float> values(static_cast<std::size_t>(k.padded_values), kKmoMissing);
    std::size_t p = 0;
    for (int i = c.i_first; i <= c.i_last; ++i) {
      for (int j = c.j_first; j <= c.j_last; ++j, ++p) {
        const std::size_t q = idx(i, j);
        if ((c.wet[q] & 1) != 0) {
          switch (t) {
            case 1: values[p] = static_cast<float>(c.level[q]); break;
            case 2: values[p] = static_cast<float>(std::max(0.0, double(c.level[q]) + double(c.bed[q]))); break;
            default: {
              const std::span<const real> a = slot == 0 ? c.first : c.second;
              values[p] = a.empty() ? 0.0f : static_cast<float>(a[q]);
            }
          }
        } else if (c.code[q] > 0) {
          // A dry cell with a positive code gets its ground elevation as water level and 0 for the
          // other types. Cells with other codes keep the missing value.
          values[p] = t == 1 ? static_cast<float>(-c.bed[q]) : 0.0f;
        }
      }
    }
    // The extremes have 202 places, 101 for each file slot, so the second file of type 3 uses
    // place 104.
    write_values(unit(t, slot), t + 101 * slot, time, c.domain, c.last_domain, values);
  }
}

void kmo_write_values(int t, double time, const KmoDomainResults& r) {
  if (t < 1 || t > cp::kMapOutputTypes || unit(t, 0) < 0) return;
  const KmoDomainCounts& k = counts(r.domain);
  const std::size_t n = static_cast<std::size_t>(k.points);
  // Points beyond the end of the status list count as -1, that is inactive.
  auto status = [&](std::size_t p) { return p < r.status.size() ? r.status[p] : std::int8_t(-1); };
  if (t == 1 && unit(0, 0) >= 0 && r.quadtree) {
    std::vector<std::uint8_t> flags(static_cast<std::size_t>(k.padded_flags), 0);
    // Quadtree flags keep the status itself, with -1 stored as 255; the grid's flags below are
    // reduced to 0 and 1.
    for (std::size_t p = 0; p < n; ++p) flags[p] = static_cast<std::uint8_t>(status(p));
    write_flags(unit(0, 0), time, r.domain, r.last_domain, flags);
  } else if (t == 1 && unit(0, 0) >= 0) {
    std::vector<std::uint8_t> flags(static_cast<std::size_t>(k.padded_flags), 0);
    for (std::size_t p = 0; p < n; ++p) flags[p] = status(p) >= 0 ? 1 : 0;
    write_flags(unit(0, 0), time, r.domain, r.last_domain, flags);
  }
  for (int slot = 0; slot <= 1; ++slot) {
    if (slot == 1 && unit(t, 1) < 0) break;
    const std::span<const float> a = slot == 0 ? r.first : r.second;
    std::vector<float> values(static_cast<std::size_t>(k.padded_values), kKmoMissing);
    // Points without a result, and the padding behind them, keep the missing value.
    for (std::size_t p = 0; p < n && p < a.size(); ++p) {
      const std::uint8_t s = static_cast<std::uint8_t>(status(p));
      // On the quadtree a value is written just for status 1, while on the grid any status from 0
      // up will do.
      if (r.quadtree) values[p] = s == 1 ? a[p] : s == 255 ? kKmoQuadtreeInactive : kKmoMissing;
      else values[p] = status(p) >= 0 ? a[p] : kKmoMissing;
    }
    write_values(unit(t, slot), t + 101 * slot, time, r.domain, r.last_domain, values);
  }
}

void check_kmo_types(int solver_select) {
  if (solver_select != 1) return;
  const cp::ZoneOutputs& z = cp::zone_outputs();
  if (z.zones.empty()) return;
  const cp::MapOutputState& s = z.zones[0].state;
  // Starts at 5 because kdwrguxf_kmo handles types 1 to 4 and stops the run on a higher one. The
  // first such type with a file ends the run.
  for (int t = 5; t <= cp::kMapOutputTypes; ++t) {
    if (t == kTypeTimeOutputs) continue;  // comes with the maxima, never asked for
    if (s.tmo_units[at(t)][0] < 0 && s.tmo_units[at(t)][1] < 0) continue;
    core::post_message(1, "ERROR 0114 - KMO output of map output type " + std::to_string(t) + " (" +
                              map_output::dat_type_code(t) + ") is not available with the classic solver.",
                       "The classic solver writes KMO water level, depth, velocity and unit flow (h, d, V, q).");
    core::gis_exits();
  }
}

}  // namespace kivran::output_formats
