#pragma once
// The 1D step's side of the 1D/2D link: the four forms in which it asks the link service
// about one node (the SX query, the HX query, the flow exchange, the level exchange), the
// phases and head-solve queries installed over them, and the service itself, the run's link
// entry unless a test or a coupling installs another.

#include <array>
#include <cstdint>

#include "core/service_records.h"
#include "network_setup/link_entry.h"

namespace kivran::network_hydraulics {

// What a query found: the domains that hold the node (the first two) and their count, and the
// query's value (the 2D level of an SX query, the HX flow of an HX query) with the SX query's
// linked cell count.
struct LinkQuery {
  std::array<std::int32_t, 2> domains{0, 0};
  std::int32_t count = 0;
  double value = 0.0;
  double cells = 0.0;
};

// The service every form goes through, and the marking of an H boundary's HX cells (the
// node's entries in that domain's HX list given `value`).
struct JoldaLinkService {
  void (*call)(network_setup::LinkJoldaCall& call) = nullptr;
  void (*mark_hx_entries)(std::int32_t node, std::int32_t value, std::int32_t domain) = nullptr;
  void reset();  // the run's link entry; the marking of the classic domains' lists
};
JoldaLinkService& jolda_link_service();
KIVRAN_SERVICES(jolda_link_service, call, mark_hx_entries)

// SX query over every domain (search) or one domain (`domain` > 0, no search).
LinkQuery sx_query(std::int32_t node, std::int32_t domain = 0);
// HX query over every domain (search) or the one domain given.
LinkQuery hx_query(std::int32_t node, std::int32_t domain = 0);
// The node's flow shared among its SX cells in `domain` (0: nothing); `sign` -1 for the
// network's nodes, 1 for an explicit list; the plan area travels with it.
void link_flow_exchange(std::int32_t node, std::int32_t domain, double inflow, double sign, double plan_area);
// The node's level as the boundary of its HX cells in `domain`, active above `threshold`.
void link_level_exchange(std::int32_t node, std::int32_t domain, double level, double threshold);

// The head solve's two queries of the 2D model at a node's links.
double sx_level_at(std::int32_t node, std::int32_t domain);
double qx_flow_at(std::int32_t node, std::int32_t domain);

}  // namespace kivran::network_hydraulics
