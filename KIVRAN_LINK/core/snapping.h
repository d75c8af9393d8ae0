#pragma once
// Whether two points of a 1D model are one place: within the snap tolerance of each other
// in X and in Y (a square about the point, open at its edges), in 8-byte reals whatever
// the build's real, as every 1D reader snaps.

#include <cmath>
#include <cstddef>
#include <cstdint>
#include <span>
#include <string>

namespace kivran::core {

inline bool snaps(double x1, double y1, double x2, double y2, double tolerance) {
  return std::abs(x1 - x2) < tolerance && std::abs(y1 - y2) < tolerance;
}

// The first node (1-based, in node order) of the first `count` that snaps to the point,
// with its ID cut or padded to `id_length` in `id`; -1 and a blank ID when none does.
std::int32_t find_node_at_xy(double px, double py, std::span<const double> node_x,
                             std::span<const double> node_y, std::span<const std::string> node_ids,
                             std::int32_t count, std::size_t id_length, std::string& id, double tolerance);

}  // namespace kivran::core
