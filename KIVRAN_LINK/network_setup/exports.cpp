// The per-node 1D/2D link exchange as the engine library exports it: every argument by
// pointer, the node ID's length last, no exception across the library boundary.

#include <cstddef>
#include <cstdint>
#include <string>

#include "core/export_guard.h"
#include "kivran/export.h"
#include "kivran/real.h"
#include "network_setup/link_entry.h"

using kivran::is_true;
using kivran::logical4;
using kivran::real;

extern "C" {

// Copies the arguments into a call record, runs the exchange on the shared run state and copies
// the changed values back. Both results, the domain list and its count go in and out, so the
// caller must set them beforehand. The arrays a, ia and l are handed on as pointers, not copied
// here.
KIVRAN_EXPORT void KDLINKJOLDA(logical4* link_mode, logical4* reset_results, logical4* flow_link,
                               logical4* external_node, std::int32_t* node_number, const char* node_id,
                               double* result_1, double* result_2, logical4* collect_domains,
                               std::int32_t* domain_list, std::int32_t* domain_count, real* a, std::int32_t* ia,
                               logical4* l, std::size_t node_id_len) {
  kivran::core::export_guarded([&] {
    namespace ns = kivran::network_setup;
    const std::string id = kivran::core::export_text_in(node_id, node_id_len);
    ns::LinkJoldaCall c;
    c.link_mode = is_true(*link_mode);
    c.reset_results = is_true(*reset_results);
    c.flow_link = is_true(*flow_link);
    c.external_node = is_true(*external_node);
    c.node_number = *node_number;
    c.node_id = id;
    c.result_1 = *result_1;
    c.result_2 = *result_2;
    c.collect_domains = is_true(*collect_domains);
    // Exactly two entries are read and later written back, whatever domain_count says, so the
    // caller's array must hold at least two.
    c.domain_list = {domain_list[0], domain_list[1]};
    c.domain_count = *domain_count;
    c.a = a;
    c.ia = ia;
    c.l = l;
    // If this throws, the copying back below is skipped and the caller's scalars and domain list
    // keep their values.
    ns::kd_link_jolda(c, ns::link_jolda_run());
    *result_1 = c.result_1;
    *result_2 = c.result_2;
    domain_list[0] = c.domain_list[0];
    domain_list[1] = c.domain_list[1];
    *domain_count = c.domain_count;
  });
}

}  // extern "C"
