/*
 * Sizes, allocates and frees the sample arrays that Method C keeps for cells, faces and corners.
 * The order matters: the frequencies are checked, one level's pair is made the working one, memory
 * is estimated from that pair, and then the arrays are built from it. These steps share the single
 * store in the sub-grid state, so changing the working frequency after allocation does not resize
 * the records. The quadtree path relies on an earlier check and drops the old level's arrays
 * before building new ones. Release is split in two: corners with materials, and cells with faces.
 */
#include "subgrid_preprocessing/mc_store.h"

#include <algorithm>
#include <new>
#include <string>

#include "commands/control_settings.h"
#include "core/line_reader.h"
#include "core/messages.h"
#include "core/text.h"
#include "core/units.h"
#include "geometry_control/domain_2d.h"
#include "kivran/module_reset.h"
#include "subgrid_sampling/sgs_data.h"

namespace kivran::subgrid_preprocessing {

namespace sg = kivran::subgrid_sampling;

namespace {

void both(int log_unit, const std::string& text) { core::write_console_and_log(log_unit, text); }
std::string txt(std::int64_t v) { return std::to_string(v); }


// The corner frequency of a level frequency: the ratio's share, truncated, made odd.
int corner_frequency(int f, double ratio) {
  // With f odd and the ratio at most 1 the result cannot exceed f: 9 at ratio 0.5 gives 4.5, cut
  // to 4 and raised to 5, while 11 gives 5 directly. A ratio of 0 gives 0, which counts as even
  // and becomes 1.
  int z = static_cast<int>(f * ratio);
  if (z % 2 == 0) ++z;
  return std::max(z, 1);
}

}  // namespace

void sgs_check_sample_frequency(int log_unit, int n_levels) {
  // Bound by reference, so the corrections below land in the control settings themselves, where
  // sgs_set_level_frequency later reads them.
  auto& f = commands::control_settings().extras.sgs_sample_frequency;
  both(log_unit, "Checking SGS Sample Frequency for memory allocation...");
  if (f[0] <= 0) sg::sgs_fatal("ERROR 3531 - SGS Sample Frequency not set for SGS Approach == Method C.");
  const int n = std::clamp(n_levels, 1, std::min<int>(static_cast<int>(f.size()), sg::kMaxSgsLevels));
  const double ratio = std::clamp(sg::sgs_settings(1).zh_sample_ratio, 0.0, 1.0);
  // Carries the value as entered, before limiting. A level that inherits it passes through the
  // same corrections: 200 followed by an unset level ends as 127 for both.
  std::int32_t carried = f[0];
  std::string line = " SGS Sample Frequency == ";
  for (int level = 1; level <= n; ++level) {
    std::int32_t& v = f[static_cast<std::size_t>(level - 1)];
    if (v <= 0) {
      v = carried;
      core::post_message(0, "CHECK 3532 - SGS sample frequency not set for quadtree level " + txt(level) +
                                ", set to " + txt(carried));
    } else {
      carried = v;
    }
    // Limiting comes before the odd step. Both limits are odd, so an even value that gets past
    // here lies between 4 and 126, and adding one cannot leave the range: 10 becomes 11.
    if (v < 3) {
      core::post_message(0, "CHECK 3506 - Limiting SGS sample frequency to lower limit of 3, from " + txt(v));
      v = 3;
    } else if (v > 127) {
      core::post_message(0, "CHECK 3506 - Limiting SGS sample frequency to upper limit of 127, from " + txt(v));
      v = 127;
    }
    if (v % 2 == 0) {
      core::post_message(0, "CHECK 3533 - Changing SGS sample frequency to an odd number " + txt(v + 1) +
                                ", from " + txt(v));
      ++v;
    }
    // Derived from the corrected frequency, so it must stay after the limits and the odd step. The
    // ratio comes from the first settings entry for each level.
    mc_sample_store().level_zh_frequency[static_cast<std::size_t>(level - 1)] = corner_frequency(v, ratio);
    line += (level > 1 ? ", " : "") + txt(v);
  }
  if (log_unit > 0) core::write_unit_line(log_unit, line);
}

int& sgs_current_level() {
  // Returned by reference so that the level allocation can assign it; the overload without a level
  // reads it back.
  static int level = 1;
  return level;
}

namespace {
// Puts the level back to 1 on a module reset, since a function's static variable would otherwise
// keep the last quadtree level.
[[maybe_unused]] const bool kResetAdded = add_module_reset([] { sgs_current_level() = 1; });
}  // namespace

void sgs_set_level_frequency() { sgs_set_level_frequency(sgs_current_level()); }

void sgs_set_level_frequency(int level) {
  const auto& f = commands::control_settings().extras.sgs_sample_frequency;
  // Levels count from 1 and the arrays from 0, and a level out of range is clamped to the nearest
  // valid one. The level being sampled is not changed here.
  const std::size_t l = static_cast<std::size_t>(std::clamp(level, 1, sg::kMaxSgsLevels) - 1);
  sg::SgsSampleStore& s = mc_sample_store();
  s.frequency = l < f.size() ? f[l] : f[0];
  s.zh_frequency = s.level_zh_frequency[l];
  s.frequency_sq = s.frequency * s.frequency;
  // The lattice lookup reads the same counts.
  sg::SgsState& st = sg::sgs_state();
  st.sample_count_face = s.frequency;
  st.sample_count_cell = s.frequency_sq;
  st.sample_count_corner = s.zh_frequency;
}

void sgs_estimate_memory(int log_unit, std::int64_t nx, std::int64_t ny, std::int64_t& reals,
                         std::int64_t& integers) {
  both(log_unit, "Estimating memory (RAM) requirement...");
  const sg::SgsSampleStore& s = mc_sample_store();
  const std::int64_t f = s.frequency, z = s.zh_frequency, p = nx * ny;
  // Per grid position: f*f cell samples, f on each of two faces and z*z at the corner, plus one
  // real for each of the four records. With f = 11 and z = 5 that is 122 + 24 + 26 = 172 reals.
  const std::int64_t r = p * (f * f + 1 + 2 * (f + 1) + z * z + 1), i = 12 * p;
  const std::int64_t mb = (r * static_cast<std::int64_t>(sizeof(real)) + 4 * i) / 1000000;
  both(log_unit, "Memory required " + core::pad_left(txt(mb), 10) + " Mb.");
  // Added to the caller's running totals, not assigned, so the caller must start them at a defined
  // value.
  reals += r;
  integers += i;
}

namespace {

// The store over an nx by ny padded grid at the working frequencies, every record holding
// its element's indices and the grid's cell size.
void allocate_store(int log_unit, std::int64_t nx, std::int64_t ny) {
  const sg::SgsSettings set = sg::sgs_settings(1);
  const bool breaklines = commands::control_settings().extras.sgs_breakline_detection;
  sg::SgsSampleStore& s = mc_sample_store();
  // Kept because sgs_release_after_setup takes no log unit and uses this one.
  s.log_unit = log_unit;
  const int f = s.frequency, z = s.zh_frequency;
  const std::size_t n = static_cast<std::size_t>(nx) * static_cast<std::size_t>(ny);
  // Ordered by element kind, counted from 1: cell, u face, v face, corner. Reordering the kinds
  // would break the lookup by kind - 1.
  const int counts[4] = {f * f, f, f, z * z};
  const real cell = static_cast<real>(geometry_control::domain_2d().cell_a);
  try {
    for (int kind = sg::kCell; kind <= sg::kCorner; ++kind) {
      sg::SgsSampleTable& t = s.of(kind);
      t.nx = static_cast<int>(nx);
      t.ny = static_cast<int>(ny);
      t.records.assign(n, sg::SgsSampleRecord{});
    }
    // Sized only when breakline detection is on.
    if (breaklines) s.breakline_delta.assign(n, real(0));
  } catch (const std::bad_alloc&) {
    sg::sgs_fatal("ERROR 3500 - Could not allocate memory (RAM) for SGS elevations [sgs_elev].");
  }
  try {
    for (int i = 1; i <= nx; ++i)
      for (int j = 1; j <= ny; ++j)
        for (int kind = sg::kCell; kind <= sg::kCorner; ++kind) {
          sg::SgsSampleRecord& r = s.of(kind).at(i, j);
          const std::size_t m = static_cast<std::size_t>(counts[kind - 1]);
          r.zsgs.assign(m, real(0));
          r.zsgs_flag.assign(m, 0);
          // Only face records hold material ids, and only with materials on; elsewhere the vector
          // stays empty.
          if (set.material_on && (kind == sg::kUFace || kind == sg::kVFace)) r.mat_id.assign(m, 0);
          r.n = counts[kind - 1];
          r.i = i;
          r.j = j;
          r.cell_size = cell;
        }
  } catch (const std::bad_alloc&) {
    sg::sgs_fatal("ERROR 3500 - Could not allocate memory (RAM) for SGS elevations [zsgs].");
  }
  if (set.material_on) {
    both(log_unit, "Allocating memory (RAM) for storing Materials at SGS sampling points (SGS Approach == Method C)");
    // f samples along a cell side leave f - 1 gaps, and the frequency check keeps f at 3 or more,
    // so the divisor is at least 2. A cell of 10 with f = 11 gives a spacing of 1.
    s.vx_spacing = static_cast<double>(cell) / (f - 1);
    s.vx_nmxd = static_cast<int>(nx) * (f - 1) + 4;
    s.vx_mmxd = static_cast<int>(ny) * (f - 1) + 4;
    try {
      s.vx_mat_id.assign(static_cast<std::size_t>(s.vx_nmxd) * static_cast<std::size_t>(s.vx_mmxd), 0);
    } catch (const std::bad_alloc&) {
      sg::sgs_fatal("ERROR 3500 - Could not allocate memory (RAM) for SGS Materials [sgs_vx_mat_id].");
    }
  }
}

}  // namespace

void sgs_allocate_elevations(int log_unit, std::int64_t nx, std::int64_t ny, std::int64_t& reals,
                             std::int64_t& integers) {
  both(log_unit, "");
  both(log_unit, "Allocating memory (RAM) for storing elevations at SGS sampling points (SGS Approach == Method C)");
  sgs_check_sample_frequency(log_unit, 1);
  sgs_set_level_frequency(1);
  sgs_estimate_memory(log_unit, nx, ny, reals, integers);
  allocate_store(log_unit, nx, ny);
  both(log_unit, "...Done");
}

void sgs_allocate_level_elevations(int log_unit, int level, std::int64_t nx, std::int64_t ny) {
  both(log_unit, "");
  both(log_unit, "Allocating memory (RAM) for storing elevations at SGS sampling points (SGS Approach == Method C)");
  // Recorded so that a later call without a level, such as the one in read_xf_sgs_zpts, picks this
  // level's frequencies.
  sgs_current_level() = level;
  sgs_set_level_frequency(level);
  // The totals are local and dropped on return; here the estimate serves only the log.
  std::int64_t reals = 0, integers = 0;
  sgs_estimate_memory(log_unit, nx, ny, reals, integers);
  // The previous level's samples go before this level's are held.
  sg::SgsSampleStore& s = mc_sample_store();
  for (int kind = sg::kCell; kind <= sg::kCorner; ++kind) s.of(kind) = sg::SgsSampleTable{};
  // Swapping with an empty vector gives the memory back, whereas clear() would keep the capacity.
  std::vector<real>().swap(s.breakline_delta);
  std::vector<std::int32_t>().swap(s.vx_mat_id);
  allocate_store(log_unit, nx, ny);
  both(log_unit, "...Done");
}

int sgs_allocate(int log_unit, std::int64_t nx, std::int64_t ny, std::int64_t& reals, std::int64_t& integers) {
  // Only a failed coefficient allocation comes back as a status; a failed sample store goes
  // through sgs_fatal instead.
  const int status = sg::sgs_allocate_coefficients(log_unit, nx, ny, reals, integers);
  if (status != 0) return status;
  const commands::ExtrasSettings& ex = commands::control_settings().extras;
  if (ex.sgs && ex.sgs_approach == sg::kMethodC) sgs_allocate_elevations(log_unit, nx, ny, reals, integers);
  return 0;
}

void sgs_release_elevations_partial(int log_unit) {
  both(log_unit, "");
  both(log_unit,
       "Partially releasing memory (RAM) for storing elevations at SGS sampling points (SGS Approach == Method C)");
  sg::SgsSampleStore& s = mc_sample_store();
  // Cell and face samples stay in place here; sgs_release_elevations drops those.
  s.of(sg::kCorner) = sg::SgsSampleTable{};
  std::vector<std::int32_t>().swap(s.vx_mat_id);
  both(log_unit, "... Done");
}

void sgs_release_elevations(int log_unit) {
  both(log_unit, "");
  both(log_unit, "De-allocating memory (RAM) for storing elevations at SGS sampling points (SGS Approach == Method C)");
  sg::SgsSampleStore& s = mc_sample_store();
  for (int kind = sg::kCell; kind <= sg::kVFace; ++kind) s.of(kind) = sg::SgsSampleTable{};
  std::vector<real>().swap(s.breakline_delta);
  both(log_unit, "... Done");
}

void sgs_release_after_setup() { sgs_release_elevations_partial(mc_sample_store().log_unit); }

}  // namespace kivran::subgrid_preprocessing
