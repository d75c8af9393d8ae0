#include "core/snapping.h"

#include "core/numbers.h"
#include "core/text.h"

namespace kivran::core {

std::int32_t find_node_at_xy(double px, double py, std::span<const double> node_x,
                             std::span<const double> node_y, std::span<const std::string> node_ids,
                             std::int32_t count, std::size_t id_length, std::string& id, double tolerance) {
  for (std::int32_t n = 1; n <= count; ++n) {
    if (!snaps(px, py, at1(node_x, n), at1(node_y, n), tolerance)) continue;
    id = pad(at1(node_ids, n), id_length);
    return n;
  }
  id.assign(id_length, ' ');
  return -1;
}

}  // namespace kivran::core
