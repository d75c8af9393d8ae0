/*
 * Supplies each domain's wind fields to the shared wind routine and reads them back for plot
 * output. Both entry points reach a domain's record through `start`, which fills it on first use
 * and afterwards returns it as it stands. The records and the one cyclone track live in a single
 * function-local static, so a reset drops them together. Under an external stress file no forcing
 * is computed here; the plot call itself fills the cells it needs.
 */
#include "classic_run/classic_wind.h"

#include <algorithm>
#include <vector>

#include "boundaries_2d/init_2d.h"
#include "geometry_control/domain_2d.h"
#include "kivran/module_reset.h"
#include "output_formats/cyclone_track.h"
#include "time_step/wind.h"
#include "core/not_available.h"
#include "gridded_inputs/cell_geometry.h"
#include "gridded_inputs/stress_input.h"

namespace kivran::classic_run {

namespace {

namespace cs = kivran::classic_solver;
namespace ts = kivran::time_step;

// What one domain's wind keeps beside its bound fields, for the run.
struct DomainWind {
  std::vector<real> wspd, wdsin, wdcos, patm, astu, astv;
  // Three slots to a cell, as for the weights, so both hold 3 * n values.
  std::vector<std::int32_t> cell_station;
  std::vector<real> cell_weight;
  ts::WindStations stations;
  bool started = false;
};

struct ClassicWind {
  std::vector<DomainWind> domains;  // [domain - 1]
  std::vector<real> track;          // the cyclone track, point after point
};
ClassicWind& classic_wind() {
  static ClassicWind w;
  return w;
}

[[maybe_unused]] const bool kResetAdded = add_module_reset(&reset_classic_wind);

// The sweeps read the explicit forcing and the stresses through read-only views of storage
// the run owns; the wind is what writes them.
std::span<real> writable(std::span<const real> s) { return {const_cast<real*>(s.data()), s.size()}; }

// Growing the vector for a higher domain number can move the records, so use the returned
// reference before starting another domain. Domain 3 as the first call gives k = 2 and three
// records, two of them not yet started.
DomainWind& start(const cs::ClassicDomain<real>& d) {
  ClassicWind& w = classic_wind();
  const auto k = static_cast<std::size_t>(d.number - 1);
  if (w.domains.size() <= k) w.domains.resize(k + 1);
  DomainWind& x = w.domains[k];
  if (x.started) return x;
  const std::size_t n = d.g.cells();
  for (std::vector<real>* v : {&x.wspd, &x.wdsin, &x.wdcos, &x.patm, &x.astu, &x.astv}) v->assign(n, real(0));
  const auto* owner = static_cast<const boundaries_2d::Init2dDomain*>(d.owner);
  if (owner != nullptr) x.stations.points = owner->bc.wt;
  // More than one station needs each cell's stations and weights from their triangulation,
  // which set-up has then made; a single station forces every cell alike.
  if (x.stations.points.size() > 1) core::not_available("Wind from more than one WT boundary is");
  x.cell_station.assign(3 * n, 0);
  x.cell_weight.assign(3 * n, real(0));
  x.stations.cell_station = x.cell_station;
  x.stations.cell_weight = x.cell_weight;
  // The rows are laid end to end, so the point count is the size divided by `kTrackFields`; an
  // empty table gives 0 points.
  if (w.track.empty())
    for (const output_formats::CycloneTrackRow& r : output_formats::cyclone_track_table())
      for (double v : r) w.track.push_back(static_cast<real>(v));
  x.started = true;
  return x;
}

}  // namespace

void classic_interp_wind(cs::ClassicDomain<real>& d) {
  DomainWind& x = start(d);
  ts::WindFields f;
  f.wspd = x.wspd;
  f.wdsin = x.wdsin;
  f.wdcos = x.wdcos;
  f.patm = x.patm;
  f.exu = writable(d.f.exu);
  f.exv = writable(d.f.exv);
  f.tauu = writable(d.f.tauu);
  f.tauv = writable(d.f.tauv);
  f.astu = x.astu;
  f.astv = x.astv;
  ts::CycloneTrack track;
  track.values = classic_wind().track;
  track.n_points = static_cast<int>(classic_wind().track.size() / ts::kTrackFields);
  ts::interp_wind(d.time_hours, f, x.stations, track, d.g,
                  ts::wind_settings_of_run(geometry_control::domain_2d()));
}

ClassicWindView classic_wind_output(const cs::ClassicDomain<real>& d, double t,
                                    std::span<const commands::PoEntry> objects) {
  if (d.step.wind) {
    const DomainWind& x = start(d);
    return {x.wspd, x.wdcos, x.wdsin};
  }
  if (!d.step.external_stress) return {};
  DomainWind& x = start(d);
  for (const commands::PoEntry& e : objects) {
    if (e.type < 40 || e.type > 42) continue;
    // The second cell wins when it is set: i1 = 5 with i2 = 9 reads column 9, with i2 = 0 column
    // 5.
    const int i = e.i2 > 0 ? e.i2 : e.i1, j = e.j2 > 0 ? e.j2 : e.j1;
    if (!d.g.inside(i, j)) continue;
    const gridded_inputs::WindAtTime w =
        gridded_inputs::stress_wind_at(gridded_inputs::cell_centre_x(i, j), gridded_inputs::cell_centre_y(i, j), t);
    const std::size_t k = d.g.at(i, j);
    x.wspd[k] = static_cast<real>(w.speed);
    // Calm wind has no direction, so both factors become 0 instead of dividing by zero. A speed of
    // 5 with x = 3 gives 0.6.
    x.wdcos[k] = static_cast<real>(w.speed > 0 ? w.x / w.speed : 0.0);
    x.wdsin[k] = static_cast<real>(w.speed > 0 ? w.y / w.speed : 0.0);
  }
  // Cells no entry reads keep their earlier values, zero at first.
  return {x.wspd, x.wdcos, x.wdsin};
}

void reset_classic_wind() { classic_wind() = ClassicWind{}; }

}  // namespace kivran::classic_run
