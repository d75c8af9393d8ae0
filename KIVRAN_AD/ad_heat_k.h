#pragma once
// The surface heat exchange of one wet cell over one step: short-wave and long-wave
// radiation in, the water's own long-wave radiation out, evaporation and sensible heat,
// spread over the cell's depth and held within the heat constituent's bounds.

#include <algorithm>
#include <cmath>

namespace kivran::ad {

// The five quantities of a met polygon at one time, in their fixed order.
template <class T>
struct MetValues {
  T air_temperature;    // degrees Celsius
  T relative_humidity;  // fraction, 1 = saturated
  T wind_speed;
  T short_wave;
  T long_wave;
};

// t: water temperature (degrees Celsius); h: water depth; dt: seconds; dx, dy: cell sizes.
template <class T>
inline T heat_exchange_cell(T t, T h, T dt, T dx, T dy, const MetValues<T>& m, T t_min, T t_max) {
  const T tk = t + T(273.2);
  const T at = m.air_temperature;
  const T e = std::pow(T(10), (T(0.03477) * at + T(0.7859)) / (T(0.00412) * at + T(1)) - T(3));
  const T evap = (m.relative_humidity - T(1)) * T(4011.1456) * (T(0.622) * e / T(101300)) * m.wind_speed;
  const T flux = T(0.92) * m.short_wave - T(5.4432e-8) * tk * tk * tk * tk + T(0.7) * m.long_wave +
                 (evap <= T(0) ? evap : T(0)) + T(1.6401056) * m.wind_speed * (at - t);
  const T next = t + dt * dx * dy * flux / (h * T(4173803.34723) * dx * dy);
  return std::min(std::max(next, t_min), t_max);
}

}  // namespace kivran::ad
