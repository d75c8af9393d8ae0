#pragma once
// What the 1D boundary reader and the plot detail reader reach through a pointer: the
// rainfall losses of the gridded inputs, installed at start-up, and the legacy plot-file
// readers, the 1D folders' own from the start and after reset() (a test may stand in for
// them). A service that is needed but missing ends the run with ERROR 0090 naming it.

#include <cstdint>
#include <span>
#include <string>
#include <string_view>

#include "core/service_records.h"
#include "kivran/real.h"

namespace kivran::boundary_database {

struct Bc1dServices {
  // Initial and continuing losses on depths per interval; moves times to interval middles.
  void (*check_rainfall_start)(real initial_loss, real continuing_loss, std::int32_t n, std::span<real> depths,
                               std::span<real> times, std::span<real> losses) = nullptr;
  // Legacy plot files: formatted (by name), numbered (by kind and number), unformatted.
  void (*read_plot_file)(const std::string& file, const std::string& detail, const std::string& name_format,
                         std::span<real> x, std::span<real> y, int limit, int& count, bool& exists) = nullptr;
  void (*find_plot_in_file)(const std::string& file, const std::string& kind, const std::string& kind_format,
                            int number, std::span<real> x, std::span<real> y, int limit, int& count,
                            bool& exists) = nullptr;
  void (*rdunfd)(const std::string& file, const std::string& detail, std::span<real> x, std::span<real> y,
                 int limit, int& count, bool& exists) = nullptr;
  // The plot-file readers back, the rainfall losses unset.
  void reset();
};
Bc1dServices& bc_1d_services();
KIVRAN_SERVICES(bc_1d_services, check_rainfall_start, read_plot_file, find_plot_in_file, rdunfd)

// The 1D fatal exit of structure_hydraulics.
[[noreturn]] void jolda_abort(std::string_view text);

}  // namespace kivran::boundary_database
