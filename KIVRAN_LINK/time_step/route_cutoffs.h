#pragma once
// Route cut-offs: at every step, for each route and each of its cut-off values, whether an
// element of the route in the working 2D domain carries a depth, depth x velocity,
// velocity or energy above the value; when the route was first and last cut, how long it
// has been cut and where it was cut first.

#include <cstdint>
#include <span>

#include "geometry_control/kgc_layer_state.h"
#include "kivran/real.h"

namespace kivran::time_step {

using kivran::real;

// Route element kinds.
inline constexpr std::int32_t kRouteCell = 2;
inline constexpr std::int32_t kRouteUFace = 3;
inline constexpr std::int32_t kRouteVFace = 4;

// Cut-off types: what an element's value is.
enum RouteCutOffType : std::int32_t { kCutDepth = 1, kCutHazard = 2, kCutVelocity = 3, kCutEnergy = 4 };

// The working domain's fields at the second time level, F(i, j) with the first index
// fastest on the padded grid. Flags are tested on their lowest bit.
struct RouteFields {
  int nx = 0, ny = 0;
  std::span<const real> h2, u2, v2;
  std::span<const real> dc, du, dv;           // bed depths below datum
  std::span<const real> wfu, wfv, dmu, dmv;   // width factors and maximum flow depths
  std::span<const real> ctlu, ctlv;           // face control states
  std::span<const std::int8_t> cact;  // a byte each
  std::span<const std::int8_t> uwet, vwet;  // a byte each
};

struct RouteSettings {
  bool free_overfall = false;
  real kappa = real(0.8);
  bool plain_face = true;   // faces without depth caps or width factors
  real control_limit = real(3.0);
  real g = real(9.81);
  int domain = 1;           // the working domain
  double time = 0.0;        // hours
  double step = 0.0;        // the main 2D time step, seconds
  // The working domain's frame: origin and a = cell cos, b = cell sin of its orientation.
  double x0 = 0.0, y0 = 0.0, a = 1.0, b = 0.0;
};

// An element's value for cut-off type `type`: -1 for a dry cell or a closed face. An element
// kind other than cell, U face or V face ends the run.
real route_element_value(const RouteFields& f, const RouteSettings& s, const geometry_control::RouteElement& e,
                         std::int32_t type);

// Where an element of the working domain lies: the centre of its cell or face.
void route_element_location(const geometry_control::RouteElement& e, const RouteSettings& s, double& x, double& y);
// A cut-off record's update for a value above its cut-off at time `hours`: the first cut
// records the time and the place of element `e`; every cut adds `seconds` to the duration.
void record_route_cut(geometry_control::RouteCutOffRecord& rec, const geometry_control::RouteElement& e,
                      const RouteSettings& s, double hours, double seconds);

// One call for the working domain. A route cut in several domains in one step counts that
// step's time once.
void track_route_cutoffs(const RouteFields& f, const RouteSettings& s, geometry_control::RouteTable& routes);

}  // namespace kivran::time_step
