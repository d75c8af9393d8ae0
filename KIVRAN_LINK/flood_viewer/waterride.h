#pragma once
// Grid result files for the flood viewer: the header written at set-up, the values of
// one output time appended during the run, and the block of maxima written at the end
// into the space the header reserved.

#include <cstdint>
#include <span>
#include <string>

#include "core/units.h"
#include "kivran/real.h"

namespace kivran::flood_viewer {

inline constexpr float kWrrEmpty = -9999.99f;
inline constexpr std::int32_t kWrrHeaderBytes = 116;  // also where the block of maxima starts
inline constexpr int kWrrMaxItems = 6;                // values per cell in the block of maxima

// The domain's active window in cell indices (two ghost cells each side: the first
// cell of the grid proper is 3). i runs along the grid y axis, j along its x axis.
struct WrrWindow {
  int i1 = 3, i2 = 3, j1 = 3, j2 = 3;
  int rows() const { return i2 - i1 + 1; }
  int cols() const { return j2 - j1 + 1; }
};

// Where the domain lies in the world.
struct WrrFrame {
  double x0 = 0, y0 = 0;  // domain origin
  double cx = 1, cy = 0;  // per-cell step along the domain's x axis
  double dx = 1, dy = 1;  // cell size along x and y
  double rotation = 0;    // radians
  WrrWindow window;
};

// Cell arrays of the working domain, row-major over the whole grid (ghost cells
// included): cell (i, j), both from 1, is element (i-1)*cols + (j-1).
struct WrrCells {
  int rows = 0, cols = 0;
  std::span<const std::int32_t> active;  // nonzero: active
  std::span<const std::int32_t> wet;     // nonzero: wet
  std::span<const std::int32_t> status;
  std::span<const real> bed_depth;  // below datum
  std::span<const real> level, speed, direction;
  std::size_t at(int i, int j) const {
    return static_cast<std::size_t>(i - 1) * static_cast<std::size_t>(cols) +
           static_cast<std::size_t>(j - 1);
  }
};

// The header: identity, length, window corner and size, cell sizes, item counts,
// rotation, both code lists, then the empty block of maxima (six values per cell).
// Throws std::invalid_argument for an empty window or code lists of the wrong length.
std::string wrr_header_bytes(const WrrFrame& frame, std::span<const std::int32_t> max_codes,
                             std::span<const std::int32_t> step_codes);
void write_wrr_header(core::UnitFile& file, const WrrFrame& frame,
                      std::span<const std::int32_t> max_codes,
                      std::span<const std::int32_t> step_codes);

// One output time. `buffer` holds n planes of rows x cols values over the window
// (plane-major, rows from the window's first); planes 1-3 of active wet cells are
// filled here, everything else is left as the caller prepared it.
void fill_wrr_step(const WrrFrame& frame, const WrrCells& cells, std::span<float> buffer, int n);
// The time (hours) then each cell's n values, rows from the last down, columns from the first.
std::string wrr_step_bytes(const WrrWindow& window, float time, std::span<const float> buffer,
                           int n);
void write_wrr_step(core::UnitFile& file, const WrrFrame& frame, const WrrCells& cells, float time,
                    std::span<float> buffer, int n);

// The final block: maxima in planes 1-4 and the hazard planes 5 and 6. `hazards` holds
// one grid layer (rows x cols of the whole grid) per entry of `hazard_codes`.
void fill_wrr_final(const WrrFrame& frame, const WrrCells& cells, std::span<const real> hazards,
                    std::span<const std::int32_t> hazard_codes, std::span<float> buffer, int n);
// Writes the block into the reserved space at byte `offset` of the file at `path`. The
// block holds exactly six values per cell whatever n is: a larger n would run over the
// first output times, a smaller one would leave the block misaligned, so planes past n
// are written empty and planes past six are left out.
void write_wrr_final_block(const std::string& path, std::int64_t offset, const WrrWindow& window,
                           std::span<const float> buffer, int n);

}  // namespace kivran::flood_viewer
