// The value exchange of an external 1D scheme as the engine library exports it: every
// argument by pointer, no exception across the library boundary. It works on the 1D step's
// own arrays; the workspace argument is accepted for the caller's sake.

#include <cstdint>
#include <vector>

#include "core/export_guard.h"
#include "kivran/export.h"
#include "kivran/real.h"
#include "network_hydraulics/jolda_step.h"
#include "network_outputs/jolda_link.h"
#include "network_outputs/x1d_links.h"
#include "network_reader/network_tables.h"

extern "C" {

KIVRAN_EXPORT void JOLDA_LINK(std::int32_t* action, std::int32_t* node, double* value, double* time,
                              kivran::real* /*a*/) {
  kivran::core::export_guarded([&] {
    namespace no = kivran::network_outputs;
    namespace nr = kivran::network_reader;
    if (!no::x1d_link_state().links_present) return;
    kivran::network_hydraulics::JoldaState& s = kivran::network_hydraulics::jolda_state();
    nr::Network1d& net = nr::network_1d();
    std::vector<double> initial(static_cast<std::size_t>(s.node_count()), nr::kUnset);
    for (std::size_t k = 0; k < initial.size() && k < net.nodes.size(); ++k) initial[k] = net.nodes[k].head;
    no::JoldaLinkArrays arrays{s.clock.time_hours, s.node_x1d_values, initial, s.node_x1d_accumulator};
    no::jolda_link_2(*action, *node, *value, *time, arrays);
  });
}

}  // extern "C"
