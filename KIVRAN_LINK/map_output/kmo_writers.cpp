/*
 * Hands one type's values for one domain to the KMO writers held in the map output services. With
 * solver_select 1 the full cell fields go over with their wetness and cut-off depths. Otherwise,
 * and for all statistics, only the window's points go, each with a status taken from a mask.
 */
#include "map_output/kmo_writers.h"

#include <vector>

#include "map_output/derived_grid.h"
#include "map_output/map_output_services.h"
#include "map_output/map_writers.h"

namespace kivran::map_output {
namespace {

// The output window's cells, rows outermost, as the KMO files list them.
template <class F>
void window_points(const MapDomainInput& in, F&& f) {
  for (int i = in.out_i_first; i <= in.out_i_last; ++i)
    for (int j = in.out_j_first; j <= in.out_j_last; ++j) f(in.at(i, j));
}

void write_results(int type, double time, const MapDomainInput& in, std::span<const std::uint8_t> mask,
                   std::span<const float> value, std::span<const float> value_2) {
  KmoDomainResults r;
  r.domain = in.domain;
  r.last_domain = in.domain == in.n_domains;
  std::vector<float> first, second;
  std::vector<std::int8_t> status;
  // All three lists grow in the same visit, so equal positions in them refer to the same cell. A
  // cell past the end of a field gets 0, and one without a mask entry gets status -1.
  window_points(in, [&](std::size_t k) {
    first.push_back(k < value.size() ? value[k] : 0.0f);
    second.push_back(k < value_2.size() ? value_2[k] : 0.0f);
    status.push_back(k < mask.size() && mask[k] == 1 ? std::int8_t{0} : std::int8_t{-1});
  });
  r.first = first;
  r.second = second;
  r.status = status;
  need(map_output_services().kmo_write_values, "The KMO map output is")(type, time, r);
}

void write_cells(int type, double time, const MapDomainInput& in, std::span<const float> value,
                 std::span<const float> value_2) {
  KmoDomainCells c;
  c.domain = in.domain;
  c.last_domain = in.domain == in.n_domains;
  c.row_length = in.nx;
  // The fields are passed whole, with the row length, so these limits are what confines the output
  // to the window.
  c.i_first = in.out_i_first, c.i_last = in.out_i_last;
  c.j_first = in.out_j_first, c.j_last = in.out_j_last;
  c.level = in.h;
  c.bed = in.zc;
  c.wet = in.wet;
  c.code = in.code;
  c.cutoff = map_run_settings().map_cutoff_depth;
  c.cell_cutoff = in.sgs_cutoff;
  // The writer reads the build's real; the derived grids are 4-byte reals.
  const std::vector<real> first(value.begin(), value.end()), second(value_2.begin(), value_2.end());
  c.first = first;
  c.second = second;
  need(map_output_services().kdwrguxf_kmo, "The KMO map output is")(type, time, c);
}

}  // namespace

void write_kmo_output_time(int type, double time, const MapDomainInput& in, std::span<const float> value,
                           std::span<const float> value_2) {
  if (map_run_settings().solver_select == 1) {
    write_cells(type, time, in, value, value_2);
    return;
  }
  // An external solver's cells have a value where they are wet beyond the cut-off depth.
  std::vector<std::uint8_t> mask(in.cells(), 0);
  window_points(in, [&](std::size_t k) {
    // Turns the 0-based index back into 1-based cell numbers: with nx = 10, index 23 is i = 4, j =
    // 3.
    const int i = static_cast<int>(k % static_cast<std::size_t>(in.nx)) + 1;
    const int j = static_cast<int>(k / static_cast<std::size_t>(in.nx)) + 1;
    const bool wet = k < in.wet.size() && (in.wet[k] & 1) != 0;
    // The bed is held as a depth below datum, so adding it to the level gives the water depth:
    // level 5 and zc -3 make 2.
    const double depth = (k < in.h.size() ? static_cast<double>(in.h[k]) : 0.0) +
                         (k < in.zc.size() ? static_cast<double>(in.zc[k]) : 0.0);
    if (wet && depth > cell_cutoff_depth(in, type, i, j)) mask[k] = 1;
  });
  write_results(type, time, in, mask, value, value_2);
}

// The caller's mask decides which cells have a value, not the wetness at this moment.
void write_kmo_statistic(int type, double time, const MapDomainInput& in, std::span<const std::uint8_t> mask,
                         std::span<const float> value, std::span<const float> value_2) {
  write_results(type, time, in, mask, value, value_2);
}

void write_kmo_final_cells(int type, double time, const MapDomainInput& in) {
  const MapRunSettings& s = map_run_settings();
  // The range test also protects the use of type as an index into derived_plane below.
  if (s.solver_select != 1 || type < 1 || type > kMapTypes) return;  // only the classic scheme keeps its cells
  std::vector<std::uint8_t> mask(in.cells());
  std::vector<float> v(in.cells()), v2(in.cells());
  // The call needs a mask, but it is not passed on: write_cells sends the wetness from the input
  // instead.
  derive_map_output_grid(type, false, in, domain_store(in.domain), TimePass{},
                         s.derived_plane[static_cast<std::size_t>(type)], mask, v, v2);
  write_cells(type, time, in, v, v2);
}

}  // namespace kivran::map_output
