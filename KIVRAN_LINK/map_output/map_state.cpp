/*
 * Holds the map output's run-wide state and the storage behind its statistics. Settings, zones,
 * run state and writers each live in a function-local static, built on first use and handed out by
 * reference. Selecting a zone copies it into one working zone, which the format queries then read.
 * Each domain's store is sized as a block of zero-filled grids, and its minima are kept as XOR
 * differences from a reference until they are turned into plain values in place.
 */
#include "map_output/map_state.h"

#include <algorithm>
#include <bit>
#include <cstring>

#include "core/exit_state.h"
#include "core/fill_changed.h"
#include "core/messages.h"
#include "core/not_available.h"
#include "kivran/module_reset.h"
#include "map_output/map_output_services.h"
#include "map_output/map_writers.h"

namespace kivran::map_output {
namespace {

// A copy, not a view: changes made through current_zone() do not reach the zone list, and the next
// selection overwrites them.
MapZone g_work;  // the current zone with its working flags

MapRunSettings default_settings() {
  MapRunSettings s;
  s.sgs_map_extent.fill(2);
  s.sgs_map_extent[1] = 1;
  return s;
}

}  // namespace

MapRunSettings& map_run_settings() {
  static MapRunSettings s = default_settings();
  return s;
}

MapZones& map_zones() {
  static MapZones z;
  return z;
}

MapOutputRun& map_output_run() {
  static MapOutputRun r;
  return r;
}

MapWriters& map_writers() {
  static MapWriters w;
  return w;
}

void forget_map_output_run() {
  map_run_settings() = default_settings();
  map_zones().reset();
  map_output_run().reset();
  g_work = MapZone{};
}

// Registered during static initialisation. The writers are cleared only by this hook, since
// forget_map_output_run() leaves them installed.
[[maybe_unused]] const bool kResetAdded = add_module_reset([] {
  forget_map_output_run();
  map_writers() = MapWriters{};
});

std::int32_t MapZone::total_points() const {
  std::int32_t n = 0;
  for (std::int32_t p : domain_points) n += p;
  return n;
}

void select_output_zone(int z) {
  MapZones& zs = map_zones();
  zs.current = z;
  // An index outside the list leaves an empty working zone, so no format tests as due.
  if (z < 0 || static_cast<std::size_t>(z) >= zs.zones.size()) {
    g_work = MapZone{};
    return;
  }
  g_work = zs.zones[static_cast<std::size_t>(z)];
  // Slot 0 is the general request, not a format, so its flag stays as copied.
  for (int s = 1; s < kMapSlots; ++s) {
    const std::size_t k = static_cast<std::size_t>(s);
    g_work.due[k] = g_work.selected[k] && g_work.due[k] && (z != 0 || zs.whole_model);
  }
}

MapZone& current_zone() { return g_work; }

bool zone_format(int slot) { return g_work.due[static_cast<std::size_t>(slot)]; }

bool zone_has_mesh_or_grid() { return zone_format(kMapDat) || zone_format(kMapXmdf) || g_work.grid_outputs; }

// The store's grids are on small pages (core::small_page_zeros): the statistics are written
// only where the water has been, often a small part of the domain.

void MinimumGrid::size(std::size_t n) {
  *this = MinimumGrid{};
  bits_ = core::small_page_zeros<Bits>(n);
}

void MinimumGrid::begin_opening(std::span<const real> reference, bool negate, const Window& w) {
  opening_ = true;
  // With a short reference or an empty window the grid still opens, but reference_ stays empty and
  // each cell keeps the start value as its reference. The nx test also keeps Window::holds from
  // dividing by zero.
  if (reference.size() < bits_.size() || w.nx < 1) return;
  reference_ = reference;
  negate_ = negate;
  window_ = w;
}

// A NaN v compares false and so never lowers a cell.
bool MinimumGrid::lower(std::size_t k, double v) {
  if (plain_) {
    real* const x = plain_values() + k;
    if (!(v < *x)) return false;
    *x = static_cast<real>(v);
    return true;
  }
  // While opening, the cell is read against the start value and written against its reference.
  const real old = std::bit_cast<real>(bits_[k] ^ reference_bits(k, open_));
  const bool lowered = v < old;
  const real now = lowered ? static_cast<real>(v) : old;
  // While opening, a cell that was not lowered must be stored again too, because its reference
  // changes. Example: start 1e30, reference 2.5, v 2.5 gives equal bits, whose XOR is 0, so the
  // zero page stays untouched.
  if (lowered || opening_) core::set_changed(bits_[k], std::bit_cast<Bits>(now) ^ reference_bits(k, open_ || opening_));
  return lowered;
}

std::span<const real> MinimumGrid::values() {
  if (!plain_) {
    // Each cell in turn: its bits read before its value takes their place.
    real* const out = plain_values();
    for (std::size_t k = 0; k < bits_.size(); ++k) {
      const real value = std::bit_cast<real>(bits_[k] ^ reference_bits(k, open_));
      // Cells whose bits already equal their value are skipped, which leaves untouched zero pages
      // alone.
      if (std::bit_cast<Bits>(value) != bits_[k]) std::memcpy(out + k, &value, sizeof(real));
    }
    // Set only after the whole loop; from here reads and lower() bypass the XOR, and a second call
    // converts nothing.
    plain_ = true;
  }
  return {plain_values(), bits_.size()};
}

void MapDomainStore::size(int nx_, int ny_, int n_cutoffs_, int n_hazards, int n_derived) {
  *this = MapDomainStore{};
  nx = nx_;
  ny = ny_;
  n_cutoffs = n_cutoffs_;
  const std::size_t n = cells();
  corner_h = core::small_page_zeros<real>(n);
  speed = core::small_page_zeros<real>(2 * n);
  direction = core::small_page_zeros<real>(2 * n);
  flow_weighted = core::small_page_zeros<real>(2 * n);
  max_v_planes = core::small_page_zeros<real>(2 * n);
  max_dir_planes = core::small_page_zeros<real>(2 * n);
  // The views are taken after both planes are allocated, as they point into that memory.
  for (int p = 0; p < 2; ++p) {
    const std::size_t at = static_cast<std::size_t>(p) * n;
    max_v[static_cast<std::size_t>(p)] = std::span<real>(max_v_planes).subspan(at, n);
    max_dir[static_cast<std::size_t>(p)] = std::span<real>(max_dir_planes).subspan(at, n);
    max_h[p] = core::small_page_zeros<real>(n);
    for (auto* v : {&hazard_max[p], &hazard_time[p]})
      for (int k = 0; k < n_hazards; ++k) v->push_back(core::small_page_zeros<real>(n));
    for (auto* v : {&derived_max[p], &derived_time[p]})
      for (int k = 0; k < n_derived; ++k) v->push_back(core::small_page_zeros<real>(n));
  }
  // Zero-filled flag grids read as false only while this holds.
  static_assert(kFalse4 == 0);
  peak = core::small_page_zeros<logical4>(n);
  ever_wet = core::small_page_zeros<logical4>(n);
  for (auto* v : {&min_v, &min_dir, &sampled_corner_v, &sampled_corner_dir}) *v = core::small_page_zeros<real>(n);
  min_h.size(n);
  min_corner_h.size(n);
  min_wet = core::small_page_zeros<logical4>(n);
  // Four planes (v by p) per cut-off plus one extra slot: 2 cut-offs give 3 * 4 = 12 planes.
  time_output = core::small_page_zeros<double>(n * static_cast<std::size_t>(n_cutoffs + 1) * 4);
  route_category = core::small_page_zeros<real>(n);
}

MapDomainStore& domain_store(int domain) {
  std::vector<MapDomainStore>& s = map_output_run().stores;
  // Domains count from 1. Growing the vector can move the stores, so a reference taken earlier may
  // dangle once a higher domain is first asked for.
  if (s.size() < static_cast<std::size_t>(domain)) s.resize(static_cast<std::size_t>(domain));
  return s[static_cast<std::size_t>(domain - 1)];
}

}  // namespace kivran::map_output
