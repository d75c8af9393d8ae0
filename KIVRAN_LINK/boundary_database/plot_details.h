#pragma once
// The x/y series of one plot of a legacy 1D plot file, the reader chosen by the file's
// name and the plot named by a short plot-detail text.

#include <span>
#include <string>

#include "kivran/real.h"

namespace kivran::boundary_database {

inline constexpr std::size_t kPlotDetailLength = 20;

// `count` is set by the chosen reader; a detail it cannot use leaves it as it was.
void pltdet(const std::string& file, const std::string& detail, std::span<real> x, std::span<real> y, int limit,
            int& count);

}  // namespace kivran::boundary_database
