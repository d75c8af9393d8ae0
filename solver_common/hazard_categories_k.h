/*
 * Turns a cell's depth, speed and unit flow into a hazard number for the scheme that `type`
 * selects. hazard_value holds the schemes; types 110 and 111 go through hazard_rating, which adds
 * debris_factor in its second formula. Nothing is kept between calls. What `desc` and `params`
 * mean depends on the type: desc[1] can be a formula number, a material or a count of categories.
 */
#pragma once
// Hazard categories and ratings that both solver libraries map: depth, speed and their
// product against each scheme's thresholds, in metres and metres per second.

#include <cstdint>

#include "host_device_k.h"

#define HAZARD_HD KIVRAN_HD_INLINE

namespace kivran::solvers {

// `fast` outranks the depth bands: with option 2, d = 0.2 gives 0 at V = 1 but 1 at V = 2.5. An
// option outside 1 to 4 takes params[0] as the factor at any depth and speed.
template <class T>
HAZARD_HD T debris_factor(int option, T d, T V, const T* params) {
  const bool fast = d > T(0.1) && V > T(2);
  switch (option) {
    case 1:
      return fast || d > T(0.75) ? T(0.5) : T(0);
    case 2:
      return fast ? T(1) : d <= T(0.25) ? T(0) : d <= T(0.75) ? T(0.5) : T(1);
    case 3:
      return fast ? T(1) : d <= T(0.25) ? T(0) : T(1);
    case 4:
      return fast ? T(1) : d <= T(0.25) ? T(0.5) : T(1);
    default:
      return params[0];
  }
}

// A formula number other than 1 or 2 gives 0, which type 111 turns into category 0. The result is
// metric; type 110 does the scaling.
template <class T>
HAZARD_HD T hazard_rating(const std::int32_t* desc, const T* params, T d, T V) {
  if (desc[1] == 1) return d * (V + T(1.5));
  if (desc[1] == 2) return d * (V + T(0.5)) + debris_factor(desc[2], d, V, params);
  return T(0);
}

// Hazard category (or rating) of types 101 to 161 from depth d, speed V and unit flow q,
// all in metres; e is the factor that turned the model's units into metres, materialId the
// cell's material for the land-use category. The user table of type 161 reads at most 63
// of its 64 coefficients.
template <class T>
HAZARD_HD T hazard_value(T g, int type, const std::int32_t* desc, const T* params, T d, T V, T q,
                      T e, std::int32_t materialId) {
  // The first test that holds returns, so the order of the tests is part of each scheme: some run
  // from the mildest category up, others from the worst down. The limits are metric literals, so
  // unscaled input would land in the wrong category.
  switch (type) {
    case 101:
      if (d <= T(0)) return 0;
      if (V > T(2) || d > T(1)) return 3;
      if (V + T(3.33333) * d < T(2.66667)) return 1;
      if (V + T(3.33333) * d <= T(3.33333)) return 2;
      return 3;
    case 102:
      if (d <= T(0)) return 0;
      if (V > T(2)) return 5;
      // Worst first: d = 1.2 with V = 1 and q = 1.2 returns 4 here, though its depth alone would
      // give 3.
      if (q > T(1)) return 4;
      if (d > T(1)) return 3;
      if (V + T(3.3) * d > T(2.64)) return 2;
      return 1;
    case 103:
      if (d <= T(0)) return 0;
      if (V > T(2.4)) return 7;
      if (q > T(2)) return 6;
      if (V > T(2) || q > T(1)) return 5;
      if (d > T(2)) return 4;
      if (d > T(1)) return 3;
      if (V + T(3.3) * d > T(2.64)) return 2;
      return 1;
    case 104:
      if (d <= T(0)) return 0;
      if (d <= T(0.3) && V <= T(0.38)) return 1;
      // The cell must also lie under a sloping line: d = 0.5, V = 0.6 gives 0.884, over 0.82, and
      // so falls through to category 3.
      if (d <= T(0.6) && V <= T(0.8) && T(0.64) * V + d <= T(0.82)) return 2;
      if (d <= T(1.2) && V <= T(1.5) && T(0.69) * V + d <= T(1.38)) return 3;
      return 4;
    case 105:
      if (d <= T(0)) return 0;
      if (d <= T(0.35) && V <= T(1.5) && q <= T(0.35)) return 1;
      return 2;
    case 106:
      if (d <= T(0)) return 0;
      if (d <= T(0.4) && q <= T(0.4)) return 1;
      if (d <= T(0.8) && q <= T(0.8)) return 2;
      return 3;
    case 107:
      if (d <= T(0)) return 0;
      if (V <= T(2) && T(6.66667) * d + V <= T(3)) return 1;
      if (V <= T(2) && T(3.33333) * d + V <= T(2.66667)) return 2;
      if (V <= T(2) && d <= T(2) && q <= T(1)) return 3;
      return 4;
    case 108:
      if (d <= T(0)) return 0;
      if (V <= T(0.5) && d <= T(0.3)) return 1;
      if (V <= T(2) && T(4) * d + V <= T(3.2)) return 2;
      if (V <= T(2) && d <= T(2) && q <= T(1)) return 3;
      if (V <= T(2.5) && d <= T(2.5) && q <= T(2.5)) return 4;
      return 5;
    case 109:
      if (d <= T(0)) return 2;
      if (V <= T(1) && d <= T(1) && q <= T(0.3)) return 2;
      if (V <= T(1.5) && d <= T(1.5) && q <= T(1.5)) return 3;
      if (V <= T(3) && d <= T(3) && q <= T(3)) return 4;
      return 5;
    case 110:
      // The rating carries the length factor twice, in depth and in speed, hence e squared. With e
      // = 0.3048 a metric rating of 1 becomes about 10.76.
      return hazard_rating(desc, params, d, V) / (e * e);
    case 111: {
      const T hr = hazard_rating(desc, params, d, V);
      if (hr <= T(0)) return 0;
      if (hr <= T(0.75)) return 1;
      if (hr <= T(1.25)) return 2;
      if (hr <= T(2.5)) return 3;
      return 4;
    }
    case 112:
    case 113: {
      // Type 112 returns this rating scaled, type 113 sorts it in metric form: d = 0.5, V = 1
      // gives 0.75 + 1 = 1.75, category 3.
      const T hr2 = d * (V + T(0.5)) + (d < T(0.25) ? T(0.5) : T(1));
      if (type == 112) return hr2 / (e * e);
      if (hr2 <= T(0)) return 0;
      if (hr2 <= T(0.75)) return 1;
      if (hr2 <= T(1.25)) return 2;
      if (hr2 <= T(2)) return 3;
      return 4;
    }
    case 121:
      if (d <= T(0)) return 0;
      if (q < T(0.2)) return 1;
      if (q < T(0.4)) return 2;
      if (q < T(0.6)) return 3;
      if (q < T(0.84)) return 4;
      return 5;
    case 122:
      if (d <= T(0)) return 0;
      if (q < T(0.2) && d < T(0.2)) return 1;
      if (q < T(0.4) && d < T(0.4)) return 2;
      if (q < T(0.6) && d < T(0.6)) return 3;
      if (q < T(0.84) && d < T(0.84)) return 4;
      return 5;
    case 123:
      if (d <= T(0)) return 0;
      if (q < T(0.4) && d < T(0.4)) return 1;
      if (q < T(0.8) && d < T(0.8)) return 2;
      return 3;
    case 124:
      if (d <= T(0)) return 0;
      if (d >= T(4) || V >= T(4) || q >= T(4)) return 6;
      if (d >= T(2) || V >= T(2) || q >= T(1)) return 5;
      if (d >= T(1.2) || q >= T(0.6)) return 4;
      if (d >= T(0.5)) return 3;
      if (d >= T(0.3) || q >= T(0.3)) return 2;
      return 1;
    case 127:
      // The material is tested before the depth, so a cell of another material is 0 even when wet,
      // while a dry cell of the chosen one is 1. With g = 9.81 and d = 0.2, V = 1 gives a head of
      // 0.251 (category 2) and V = 2 gives 0.404 (category 3).
      if (materialId != desc[1]) return 0;
      if (d <= T(0)) return 1;
      if (d + V * V / (T(2) * g) < T(0.3)) return 2;
      return 3;
    case 128:
      if (d <= T(0)) return 0;
      if (V > T(2.5) || d > T(2.5) || q > T(2.5)) return 5;
      if (V > T(2) || d > T(2) || q > T(1)) return 4;
      if (T(4) * d + V > T(3.2)) return 3;
      if (V > T(0.5) || d > T(0.3)) return 2;
      return 1;
    case 129:
      if (d <= T(0)) return 0;
      if (d < T(0.5) && V < T(1.5) && q < T(0.6)) return 1;
      if (d < T(2) && V < T(2) && q < T(0.8)) return 2;
      if (d < T(2) && V < T(2) && q < T(1.2)) return 3;
      return 4;
    case 131:
      // Types 131 to 133 give 0 up to the depth params[0], not just at 0.
      if (d <= params[0]) return 0;
      if (q > T(1.2) || d > T(1.2) || V > T(3)) return 4;
      if (q > T(0.8)) return 3;
      if (q > T(0.6)) return 2;
      return 1;
    case 132:
      if (d <= params[0]) return 0;
      if (q > T(0.6) || d > T(0.5) || V > T(3)) return 4;
      if (q > T(0.4)) return 3;
      return 1;
    case 133:
      return d <= params[0] ? T(0) : T(4);
    case 141:
      if (d <= T(0)) return 0;
      if (d < T(0.5) && q < T(0.5)) return 1;
      if (d < T(1.5) && q < T(1.5)) return 2;
      return 3;
    case 142:
      if (d <= T(0)) return 0;
      if (d < T(0.3) && V < T(0.4) && q < T(0.25)) return 1;
      if (d < T(0.6) && V < T(0.8) && q < T(0.4)) return 2;
      if (d < T(1.2) && V < T(1.5) && q < T(0.6)) return 3;
      return 4;
    case 145:
      if (d <= T(0)) return 0;
      if (d < T(0.4) && V < T(0.5) && q < T(0.2)) return 1;
      if (d < T(0.8) && V < T(2) && q < T(0.5)) return 2;
      if (d < T(1.8) && V < T(2) && q < T(1.5)) return 3;
      if (V < T(4) && q < T(2.5)) return 4;
      return 5;
    case 151:
      if (d <= T(0)) return 0;
      if (d <= T(0.1)) return 1;
      if (d < T(0.5) && V < T(1)) return 2;
      if (d < T(1) && V < T(2) && q < T(1)) return 3;
      return 4;
    case 161: {
      if (d <= T(0)) return 0;
      const int n = desc[1];
      for (int i = 1; i <= n - 1 && i <= 21; ++i) {
        // Row i holds the limits of depth, speed and unit flow for category i, and a cell must be
        // below all three. The first row that fits wins, so rows must run from mild to severe.
        // With n = 4 the rows take params[0] to params[8], and a wet cell that fits none gets 4.
        const T* lim = params + 3 * (i - 1);
        if (d < lim[0] && V < lim[1] && q < lim[2]) return static_cast<T>(i);
      }
      return static_cast<T>(n);
    }
    default:
      return T(-1e37);
  }
}

}  // namespace kivran::solvers
