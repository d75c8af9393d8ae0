#pragma once
// The atmospheric forcing of the working 2D domain of the classic scheme at one time: wind
// speed and direction at every cell and the surface stress at every U and V face, from the
// domain's WT wind boundaries (stations combined at each cell with up to three weights) or
// from a parametric cyclone moving along its track (pressure field, gradient wind with a
// translation term, surface reduction, inflow angle and a background wind).
//
// Fields cover the padded grid, F(i, j) with the first index fastest; i runs along the
// grid's y axis, j along its x axis; U face (i, j) lies between cells (i, j) and (i, j+1),
// V face (i, j) between (i, j) and (i+1, j). Arithmetic is in 8-byte reals.

#include <cstdint>
#include <span>
#include <vector>

#include "boundaries_2d/init_2d.h"
#include "classic_solver/solver_grid.h"
#include "geometry_control/domain_2d.h"
#include "gis_objects/check_settings.h"
#include "kivran/real.h"

namespace kivran::time_step {

using kivran::real;

// Values of one cyclone track point, in this order.
inline constexpr int kTrackFields = 14;
enum TrackField : int {
  kTrackTime = 0,          // hours, ascending
  kTrackCentralPressure,   // Pc
  kTrackAmbientPressure,   // Pn
  kTrackRadiusMaxWind,     // Rm
  kTrackProfileExponent,   // B
  kTrackAirDensity,        // used when above 1
  kTrackReductionFactor,   // used when above 0.01
  kTrackAngleOffset,       // of the translation term, degrees
  kTrackTranslationFactor,
  kTrackBackgroundSpeed,
  kTrackBackgroundDirection,  // degrees, map axes
  kTrackUnused,
  kTrackEyeX,
  kTrackEyeY,
};

// The working domain's wind, pressure and stress fields. wdsin and wdcos are left in map
// axes. astu and astv are the further surface stresses that set-up prepares; they are
// added to the wind stress and never changed here.
struct WindFields {
  std::span<real> wspd, wdsin, wdcos, patm, exu, exv, tauu, tauv;
  std::span<const real> astu, astv;
};

// The domain's WT stations, as set-up leaves them (times in hours; speed, and the sine and
// cosine of the direction in the domain's axes; coefficients per interval), and how each
// cell combines them: three planes of the padded grid, plane m holding slot m's station
// number (1-based; 0 marks an empty slot) and its weight. The remembered interval and each
// station's values at the last time are kept here from call to call.
struct WindStations {
  std::span<const boundaries_2d::WindPoint> points;
  std::span<const std::int32_t> cell_station;
  std::span<const real> cell_weight;
  std::vector<std::int32_t> interval;    // per station, 1-based
  std::vector<double> speed, sin, cos;   // per station, at the last time
};

// The cyclone track: n_points points of `stride` values (kTrackFields used), point 1 first.
struct CycloneTrack {
  std::span<const real> values;
  int n_points = 0;
  int stride = kTrackFields;
};

// Run settings and the working domain's frame.
struct WindSettings {
  double rho_air = 1.25;       // "DENSITY OF AIR"
  double rho_water = 1025.0;   // "DENSITY OF WATER"
  double latitude = 0.0;       // its sign chooses the hemisphere
  double coriolis = 0.0;       // f, as the sweeps use it
  bool cyclone = false, no_pressure = false, no_wind = false;
  // The domain's origin, rotation (radians) and spacing: cell_a along j, cell_b along i.
  gis_objects::GridPlacement frame;
};

// The run's settings and the frame of domain d.
WindSettings wind_settings_of_run(const geometry_control::Domain2D& d);

// Sets the forcing at time t (hours): the stations when the domain has any, else the
// cyclone when one is defined, else nothing. A station or a track of fewer than two points,
// or whose first or last two times are equal, a cell whose weights do not sum to 1 (within
// 0.01) and a cell naming a station the domain does not have are logged as numbered errors
// and end the run. The working domain must be current (message locations).
void interp_wind(double t, const WindFields& f, WindStations& stations, const CycloneTrack& track,
                 const classic_solver::SolverGrid& g, const WindSettings& s);

}  // namespace kivran::time_step
