// The cell arithmetic of the step kernels where a table of cases says more than a model
// run: Manning's n from a material, the control numbers' slot values, the hazard bands.

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "gpu_kernels_k.h"

namespace {

namespace kk = kivran::gpu::kern;
using kivran::real;
using kivran::gpu::DeviceConstants;
using kivran::gpu::MaterialType;

constexpr double kTol = KIVRAN_DOUBLE ? 1e-12 : 1e-6;

double n_of(const MaterialType& m, double depth, double slope) {
  DeviceConstants k;
  k.g = real(9.81);
  MaterialType table[1] = {m};
  k.materialTypes = table;
  return static_cast<double>(kk::material_n(k, 1, real(depth), real(slope)));
}

TEST(GpuKernels, ManningsNFromConstantTableAndLogLaw) {
  MaterialType constant{};
  constant.manningsN = real(0.03);
  MaterialType three{};
  three.manningsN = -1;
  const real h3[3] = {real(0.1), real(0.5), real(1.0)}, n3[3] = {real(0.05), real(0.03), real(0.02)};
  for (int t = 0; t < 3; ++t) three.hTable[t] = h3[t], three.nTable[t] = n3[t];
  MaterialType full{};
  full.manningsN = -1;
  for (int t = 0; t < 8; ++t) full.hTable[t] = real(t + 1), full.nTable[t] = real(0.08 - 0.01 * t);
  MaterialType log{};
  log.manningsN = real(0.01), log.roughnessHeight = real(0.1), log.kappa = real(0.41);
  MaterialType logFloor = log;
  logFloor.manningsN = real(0.05);
  // The log law at 1 m and slope 0.001: u* = 0.0990 m/s, z0 = 1.1e-6 / u* + 0.1 / 30.
  const double ustar = std::sqrt(0.001 * 9.81), lawN = 0.41 / ((std::log(1.0 / (1.1e-7 / ustar + 0.1 / 30)) - 1) * std::sqrt(9.81));
  struct Case {
    const char* what;
    const MaterialType* m;
    double depth, expected;
  } cases[] = {
      {"constant", &constant, 0.4, 0.03},
      {"below the first depth", &three, 0.05, 0.05},
      {"between depths", &three, 0.3, 0.04},
      {"past the last depth of a short table", &three, 2.0, 0.02},
      {"between the 7th and 8th depths", &full, 7.5, 0.015},
      {"past the last depth of a full table", &full, 9.0, 0.01},
      {"log law", &log, 1.0, lawN},
      {"log law under its floor", &logFloor, 1.0, 0.05},
  };
  EXPECT_NEAR(lawN, 0.02783, 1e-5);
  for (const Case& c : cases) EXPECT_NEAR(n_of(*c.m, c.depth, 0.001), c.expected, KIVRAN_DOUBLE ? 1e-9 : 1e-5) << c.what;
}

TEST(GpuKernels, ControlNumbersSaturateBelowTheInstabilityMark) {
  struct Case {
    real scaled;
    std::uint32_t slot;
  } cases[] = {
      {real(0), 0u},
      {real(5.9), 5u},
      {real(4294967296.0 + 4096.0), 0xFFFFFFFEu},  // 2^32 and more: never wraps to a small number
      {real(1e20), 0xFFFFFFFEu},
      {std::numeric_limits<real>::infinity(), 0xFFFFFFFEu},
      {std::numeric_limits<real>::quiet_NaN(), 0xFFFFFFFEu},
      {real(-3), 0u},
  };
  for (const Case& c : cases) EXPECT_EQ(kk::slot_value(c.scaled), c.slot) << static_cast<double>(c.scaled);
}

TEST(GpuKernels, UkHazardBands) {
  auto word = [](std::uint32_t formula, std::uint32_t landUse) { return formula << 24 | landUse << 16; };
  struct Case {
    std::uint32_t landUse;
    double V, d, df;  // the debris factor the bands give
  } cases[] = {
      // Fast and deep first: d 0.2 with V 2.5.
      {1, 2.5, 0.2, 0.5}, {2, 2.5, 0.2, 1.0}, {3, 2.5, 0.2, 1.0}, {4, 2.5, 0.2, 1.0},
      // V 2.0 is not fast; d 0.25 is the low band, d 0.75 the middle one.
      {1, 2.0, 0.25, 0.0}, {4, 2.0, 0.25, 0.5}, {2, 1.0, 0.75, 0.5}, {3, 1.0, 0.75, 1.0},
      {1, 1.0, 0.8, 0.5}, {2, 1.0, 0.8, 1.0},
      // A dry cell under the conservative class.
      {4, 0.0, 0.0, 0.5},
  };
  for (const Case& c : cases) {
    const double r = static_cast<double>(kk::hazard_rating(word(2, c.landUse), real(c.V), real(c.d)));
    EXPECT_NEAR(r, c.d * (c.V + 0.5) + c.df, kTol * 10) << "class " << c.landUse << " V " << c.V << " d " << c.d;
  }
  EXPECT_NEAR(static_cast<double>(kk::hazard_rating(word(1, 3), real(2), real(0.5))), 0.5 * 3.5, kTol);
  EXPECT_NEAR(static_cast<double>(kk::hazard_rating(0, real(2), real(0.5))), 1.0, kTol);
  // The largest debris factor fills the low 16 bits exactly.
  EXPECT_NEAR(static_cast<double>(kk::hazard_rating(word(2, 0) | 65535u, real(0), real(1))), 1000.5, 1e-3);
}

}  // namespace
