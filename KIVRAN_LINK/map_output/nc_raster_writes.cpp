/*
 * Puts output times and rasters of the working domain into a netCDF map file that is already
 * defined. kdwrtnc_add_time opens a new slot on the time axis and raises time_updated;
 * kdwrtnc_cc_res then writes a time-varying quantity into that last slot, so the time has to be
 * added first. Maxima and times of maximum go to variables of their own and need no slot. The
 * netCDF status codes are handed to nc_map_check.
 */
#include "map_output/nc_raster_writes.h"

#include <netcdf.h>

#include <algorithm>
#include <array>
#include <cstddef>
#include <string>

#include "control_passes/zone_outputs.h"
#include "core/console.h"
#include "core/exit_state.h"
#include "core/line_reader.h"
#include "gis_objects/domain_2d.h"

namespace kivran::map_output {
namespace {

constexpr float kFill = -999.0f;
constexpr std::uint8_t kOutside = 255;

[[noreturn]] void internal_error(int log_unit, std::string_view what) {
  core::write_console_and_log(log_unit, "Should not be here kdwrtnc_cc_res [" + std::string(what) +
                                            "], please contact " + std::string(core::kSupportContact));
  core::gis_exits();
}

// Types that carry a value at dry cells: rainfall, bed, source flow and the accounts.
bool valued_when_dry(std::int32_t type) {
  return type == 11 || type == 12 || type == 14 || type == 15 || (type >= 25 && type <= 30);
}

// Looks up a 1-based index; 0 stands for no variable, which later makes kdwrtnc_cc_res return
// without writing.
std::int32_t entry1(const auto& ids, std::int32_t index) {
  return index >= 1 && static_cast<std::size_t>(index) <= ids.size()
             ? ids[static_cast<std::size_t>(index) - 1]
             : 0;
}

}  // namespace

void nc_put_static_time(const NcRasterFile& file, std::int32_t static_time_varid, double value) {
  const std::size_t index = 0;
  nc_map_check(nc_put_var1_double(file.ncid, static_time_varid, &index, &value),
               "nf90_put_var (static_time)");
}

void kdwrtnc_add_time(NcRasterFile& file, double time, std::int32_t time_units) {
  const double value = nc_time_in_units(time, time_units);
  file.time_updated = true;
  ++file.time_count;
  control_passes::note_netcdf_kept(file.ncid);
  // The count has already been raised, so the first call makes it 1 and writes element 0.
  const std::size_t index = static_cast<std::size_t>(file.time_count - 1);
  nc_map_check(nc_put_var1_double(file.ncid, file.time_varid, &index, &value), "nf90_put_var (time)");
}

void kdwrtnc_cc_res(NcRasterFile& file, int log_unit, std::int32_t type, const CcTarget& target,
                    std::int32_t n_cutoffs, std::span<const std::uint8_t> status, std::span<float> values1,
                    std::span<float> values2) {
  std::array<std::int32_t, 2> ids{};
  bool temporal = false;
  // A time of maximum before a cut-off of the time-output pass, both before a maximum.
  const bool cutoff = target.time_output_mode && !target.tmax_user && !target.tmax_hazard;
  if (target.tmax_user) {
    ids[0] = entry1(file.tmax_varid, target.index);
  } else if (target.tmax_hazard) {
    ids[0] = entry1(file.tmax_hazard_varid, target.index);
  } else if (cutoff) {
    // With 3 cut-offs, k from 1 to 3 picks a cut-off variable and k = 4 the time of peak.
    if (target.k == n_cutoffs + 1) {
      ids[0] = file.peak_varid[target.v == 1 ? 0 : 1];
    } else if (target.k >= 1 && target.k <= kNcMaxCutoffs) {
      ids[0] = file.cutoff_varid[static_cast<std::size_t>(target.k)][target.v == 2 ? 1 : 0];
    }
  } else if (type >= 1 && type <= kNcTypes) {
    if (target.maximum) {
      ids = file.max_varid[static_cast<std::size_t>(type)];
    } else {
      ids = file.type_varid[static_cast<std::size_t>(type)];
      temporal = true;
      // Without a slot of its own the raster would land on that of an earlier time, so the run
      // ends instead.
      if (!file.time_updated) internal_error(log_unit, "not time_updated");
    }
  }
  const bool pair_target = !target.tmax_user && !target.tmax_hazard && !cutoff;
  const bool vector = pair_target && (type == 3 || type == 4 || type == 16);

  const gis_objects::Domain2D& d = gis_objects::domain_2d();
  const int i1 = d.out_i_first, i2 = d.out_i_last, j1 = d.out_j_first, j2 = d.out_j_last;
  const std::size_t dim_i = static_cast<std::size_t>(std::max(d.nx, 0));
  // The shortest of the three spans bounds the indices used below.
  const std::size_t cells = std::min({status.size(), values1.size(), values2.size()});
  const bool dry_valued = valued_when_dry(type);
  for (int j = j1; j <= j2; ++j) {
    for (int i = i1; i <= i2; ++i) {
      const std::size_t k = static_cast<std::size_t>(j - 1) * dim_i + static_cast<std::size_t>(i - 1);
      if (k >= cells) continue;
      // A cell of status 0 keeps its rainfall but loses its depth; status 255 blanks both.
      if (dry_valued ? status[k] == kOutside : status[k] != 1) values1[k] = values2[k] = kFill;
    }
  }
  // The blanking comes before this return, so the caller's arrays are changed even when nothing is
  // written.
  if (ids[0] < 1) return;
  if (vector && ids[1] < 1) internal_error(log_unit, "varid2<1");
  if (i2 < i1 || j2 < j1) return;
  // The window straight from the padded grid: netCDF order (time, col, row), row fastest,
  // the row step 1 and the column step the leading dimension.
  const std::size_t n_rows = static_cast<std::size_t>(i2 - i1 + 1),
                    n_cols = static_cast<std::size_t>(j2 - j1 + 1);
  const std::size_t first = static_cast<std::size_t>(j1 - 1) * dim_i + static_cast<std::size_t>(i1 - 1);
  const std::size_t last = static_cast<std::size_t>(j2 - 1) * dim_i + static_cast<std::size_t>(i2 - 1);
  // The far corner has the highest index of the window, so this one test covers the whole read.
  if (last >= cells) return;
  std::array<std::size_t, 3> start{}, count{};
  std::array<std::ptrdiff_t, 3> imap{};
  int n = 0;
  // A time dimension, real or static, comes first and moves the two space dimensions along by one;
  // a static one has only element 0.
  if (temporal || file.has_static_time) {
    start[0] = temporal ? static_cast<std::size_t>(std::max(file.time_count - 1, 0)) : 0;
    count[0] = 1;
    imap[0] = 0;
    n = 1;
  }
  start[static_cast<std::size_t>(n)] = 0;
  count[static_cast<std::size_t>(n)] = n_cols;
  // With a leading dimension of 10, column c and row r of the window are read from values[first +
  // 10 * c + r], so the padding is stepped over without a packed copy.
  imap[static_cast<std::size_t>(n)] = static_cast<std::ptrdiff_t>(dim_i);
  start[static_cast<std::size_t>(n + 1)] = 0;
  count[static_cast<std::size_t>(n + 1)] = n_rows;
  imap[static_cast<std::size_t>(n + 1)] = 1;
  const auto put = [&](std::int32_t varid, std::span<float> values) {
    nc_map_check(
        nc_put_varm_float(file.ncid, varid, start.data(), count.data(), nullptr, imap.data(), &values[first]),
        "nf90_put_var (CC adding results)");
  };
  put(ids[0], values1);
  if (vector) put(ids[1], values2);
}

}  // namespace kivran::map_output
