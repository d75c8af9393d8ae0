/*
 * Turns the 1D step's four kinds of request about a node into a LinkJoldaCall record and hands it
 * to whatever service g_service holds. The flags link_mode and flow_link tell the forms apart, and
 * result_1 and result_2 carry the numbers in for an exchange and out for a query. The node's plan
 * area travels outside the record itself, in a static workspace that the record points to.
 */
#include "network_hydraulics/jolda_links.h"

#include "core/not_available.h"
#include "core/numbers.h"
#include "kivran/module_reset.h"
#include "network_hydraulics/head_solve.h"
#include "network_hydraulics/jolda_step.h"
#include "network_reader/network_tables.h"
#include "time_step/link_flows.h"

namespace kivran::network_hydraulics {

namespace {

JoldaLinkService fresh_service();
JoldaLinkService g_service = fresh_service();

[[maybe_unused]] const bool kResetAdded = add_module_reset([] { g_service.reset(); });

// An H boundary's HX cells in a classic domain take the boundary's level as a 1D link, never
// as a link between two 2D domains: their kind is the value given.
void mark_classic_hx_entries(std::int32_t node, std::int32_t value, std::int32_t domain) {
  // Domains count from 1; a number outside the classic domains' list has no HX list here and is
  // passed over.
  if (domain < 1 || static_cast<std::size_t>(domain) > time_step::link_run().domains.size()) return;
  for (time_step::HxLink& l : time_step::domain_links(domain).hx)
    if (l.node_a == node || l.node_b == node || l.receiving == node) l.kind = value;
}

void run_link_entry(network_setup::LinkJoldaCall& call) {
  network_setup::kd_link_jolda(call, network_setup::link_jolda_run());
}

// The real workspace slot (element 16) through which a flow exchange carries the node's
// plan area.
std::array<real, 16> g_plan_area_slot{};

network_setup::LinkJoldaCall node_call(std::int32_t node) {
  network_setup::LinkJoldaCall c;
  c.node_number = node;
  const network_reader::Network1d& net = network_reader::network_1d();
  // A node outside the reader's table still goes out, by number alone and without an id.
  if (node >= 1 && static_cast<std::size_t>(node) <= net.nodes.size())
    c.node_id = core::at1(net.nodes, node).id;
  c.a = g_plan_area_slot.data();
  return c;
}

void send(network_setup::LinkJoldaCall& c) { core::need(g_service.call, "The 1D/2D link service is")(c); }

LinkQuery query(std::int32_t node, std::int32_t domain, bool flow) {
  network_setup::LinkJoldaCall c = node_call(node);
  c.link_mode = true;
  c.reset_results = true;
  c.flow_link = flow;
  c.collect_domains = domain <= 0;
  c.domain_list = {domain <= 0 ? -1 : domain, 0};
  c.result_1 = -1.0;  // no report for a node without HX cells
  send(c);
  LinkQuery q;
  // The answer is read crosswise: the value from result_2, the cell count from result_1.
  q.value = c.result_2;
  q.cells = c.result_1;
  // Only a search hands the domains back; a query of one domain leaves domains and count at 0.
  if (domain <= 0) {
    q.domains = c.domain_list;
    q.count = c.domain_count;
  }
  return q;
}

JoldaLinkService fresh_service() {
  JoldaLinkService s;
  s.reset();
  return s;
}

}  // namespace

void JoldaLinkService::reset() {
  call = &run_link_entry;
  mark_hx_entries = &mark_classic_hx_entries;
}

JoldaLinkService& jolda_link_service() { return g_service; }

LinkQuery sx_query(std::int32_t node, std::int32_t domain) { return query(node, domain, false); }
LinkQuery hx_query(std::int32_t node, std::int32_t domain) { return query(node, domain, true); }

void link_flow_exchange(std::int32_t node, std::int32_t domain, double inflow, double sign,
                        double plan_area) {
  if (domain <= 0) return;
  network_setup::LinkJoldaCall c = node_call(node);
  c.flow_link = true;
  c.result_1 = inflow;
  c.result_2 = sign;
  c.domain_list = {domain, 0};
  // The record already points at this slot, so the area has to be in place before send; it stays
  // there until the next flow exchange overwrites it.
  g_plan_area_slot[15] = static_cast<real>(plan_area);
  send(c);
}

void link_level_exchange(std::int32_t node, std::int32_t domain, double level, double threshold) {
  if (domain <= 0) return;
  network_setup::LinkJoldaCall c = node_call(node);
  c.result_1 = level;
  c.result_2 = threshold;
  c.domain_list = {domain, 0};
  send(c);
}

double sx_level_at(std::int32_t node, std::int32_t domain) { return sx_query(node, domain).value; }

double qx_flow_at(std::int32_t node, std::int32_t domain) { return hx_query(node, domain).value; }

}  // namespace kivran::network_hydraulics
