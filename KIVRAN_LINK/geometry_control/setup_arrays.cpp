#include "geometry_control/setup_arrays.h"

#include <algorithm>
#include <cmath>

#include "core/console.h"
#include "core/numbers.h"
#include "core/text.h"

namespace kivran::geometry_control {

namespace {
std::size_t entries(int dim1, int dim2) {
  return dim1 > 0 && dim2 > 0 ? static_cast<std::size_t>(dim1) * static_cast<std::size_t>(dim2) : 0;
}
}  // namespace

void count_active_per_row(const IntGrid& grid, std::span<std::int32_t> counts, const IntGrid& lists,
                          const GridWindow& w) {
  for (int m = w.j_first; m <= w.j_last; ++m) {
    std::int32_t& c = core::at1(counts, m);
    c = 0;
    for (int n = w.i_first; n <= w.i_last; ++n) {
      if (grid(n, m) > 0) {
        ++c;
        lists(c, m) = n;
      }
    }
  }
}

void flags_from_codes(int dim1, int dim2, std::int32_t* flags, const std::int32_t* codes) {
  const std::size_t n = entries(dim1, dim2);
  for (std::size_t k = 0; k < n; ++k) {
    if (codes[k] == 0)
      flags[k] = 0;
    else if (codes[k] == 2)
      flags[k] = 1;
  }
}

void sign_mask_from_codes(int dim1, int dim2, std::int32_t* out, const std::int32_t* codes) {
  const std::size_t n = entries(dim1, dim2);
  for (std::size_t k = 0; k < n; ++k) out[k] = codes[k] < 1 ? -1 : 1;
}

void set_all_ones(int dim1, int dim2, std::int32_t* grid) { std::fill_n(grid, entries(dim1, dim2), 1); }

void gather_by_ij(std::span<const std::int32_t> i, std::span<const std::int32_t> j, std::span<double> values,
                  int count, const double* grid, int ld) {
  for (std::size_t t = 0; t < static_cast<std::size_t>(std::max(count, 0)); ++t)
    values[t] = grid[core::index0(i[t]) + core::index0(j[t]) * static_cast<std::size_t>(ld)];
}

void kdsd_setup_ortis(const OrtisNesting& nest, const IntGrid& parent, const IntGrid& child) {
  core::console_line("kdsd_setup_ortis");
  child.fill(0);
  const int r = static_cast<int>(std::lround(nest.ratio));
  if (r >= 1) {
    const GridWindow& pw = nest.parent;
    const GridWindow& cw = nest.child;
    for (int jp = pw.j_first; jp <= pw.j_last; ++jp) {
      const int j0 = r * (jp - nest.offset_j - nest.border_j) + nest.border_j + 1;
      if (j0 < cw.j_first || j0 > cw.j_last) continue;
      for (int ip = pw.i_first; ip <= pw.i_last; ++ip) {
        if (parent(ip, jp) != 0) continue;
        const int i0 = r * (ip - nest.offset_i - nest.border_i) + nest.border_i + 1;
        if (i0 < cw.i_first || i0 > cw.i_last) continue;
        // The whole block under the parent cell, as far as the child grid reaches.
        for (int j = std::max(j0, 1); j <= std::min(j0 + r - 1, child.ny); ++j)
          for (int i = std::max(i0, 1); i <= std::min(i0 + r - 1, child.nx); ++i) child(i, j) = 1;
      }
    }
  }
  core::console_line("kdsd_setup_ortis");
}

int count_code11_entries(std::span<const std::int32_t> types, std::vector<std::string>& names,
                         std::span<const std::string> level_records,
                         std::span<const std::string> flow_records) {
  std::size_t c = static_cast<std::size_t>(std::count(types.begin(), types.end(), 11));
  auto put = [&](std::string_view prefix, const std::string& name) {
    std::string text = std::string(prefix);
    text.append(core::trim_right(name));
    if (names.size() <= c) names.resize(c + 1);
    names[c] = core::pad(text.substr(0, 32), 32);
    ++c;
  };
  for (const std::string& s : level_records) put("H_", s);
  for (const std::string& s : flow_records) put("Q_", s);
  return static_cast<int>(c);
}

}  // namespace kivran::geometry_control
