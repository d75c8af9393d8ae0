#include "network_outputs/jolda_link.h"
// Module data: none.

#include <algorithm>
#include <cstdlib>

#include "core/console.h"
#include "core/exit_state.h"
#include "core/numbers.h"
#include "core/text.h"

namespace kivran::network_outputs {

void jolda_link_2(std::int32_t action, std::int32_t node, double& value, double& time, const JoldaLinkArrays& a) {
  if (action != 1 && action != 2 && action != 11 && action != 12) {
    core::console_line();
    core::console_line("Invalid action [jolda_link_2].");
    core::gis_exits();
  }
  const std::int64_t n = std::llabs(static_cast<std::int64_t>(node));
  const auto count = static_cast<std::int64_t>(
      std::min({a.external.size(), a.volume.size(), a.initial_level.size()}));
  // A number from outside is never used to index the arrays unchecked.
  if (n < 1 || n > count) {
    core::console_line();
    core::console_line("Invalid node " + std::string(core::trim(core::int_to_text(node))) + ", not 1 to " +
                       std::string(core::trim(core::int_to_text(static_cast<std::int32_t>(count)))) +
                       " [jolda_link_2].");
    core::gis_exits();
  }
  const auto k = core::index0(n);
  if (action == 1) {
    value = a.initial_level[k];
    time = a.jolda_time;
    return;
  }
  if (action == 2) {
    value = a.volume[k][0];
    a.volume[k][0] = 0.0;
    time = a.jolda_time;
    return;
  }
  std::array<double, 4>& e = a.external[k];
  if (time > e[3]) {
    e[0] = e[1];
    e[2] = e[3];
    e[1] = value;
    e[3] = time;
    return;
  }
  core::console_line();
  core::console_line("External 1D level/flow not at a later time." + core::edit_f(time, 16, 8) +
                     core::edit_f(e[3], 16, 8));
}

}  // namespace kivran::network_outputs
