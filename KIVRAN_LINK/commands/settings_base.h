#pragma once
// What every record of the run settings shares: the fixed capacities, per-domain arrays
// indexed by domain number 1..100 through at1().

#include <array>
#include <cstdint>

#include "core/numbers.h"

namespace kivran::commands {

using core::at1;

inline constexpr int kMaxDomains = 100;
inline constexpr int kMaxDomainLevels = 10;
inline constexpr int kMaxCalibrationFiles = 10;
inline constexpr int kMaxEventSources = 100;
inline constexpr int kDefaultsLevelBuild = 202011;

template <class T>
using PerDomain = std::array<T, kMaxDomains>;

}  // namespace kivran::commands
