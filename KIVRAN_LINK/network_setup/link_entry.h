#pragma once
// The one entry through which the 1D time step meets the 2D domains for a single 1D node:
// it picks the domains to visit, makes each current, and runs the node's exchange there,
// with the node's rows of the link index when the index is in use or by scanning the
// domain's lists when it is not. The exchange routines do the arithmetic; this entry only
// initialises the results, walks the domains and records where the node is linked.

#include <array>
#include <cstdint>
#include <string_view>

#include "core/service_records.h"
#include "kivran/export.h"
#include "kivran/real.h"
#include "network_setup/link_index.h"

namespace kivran::network_setup {

struct LinkJoldaCall {
  bool link_mode = true;  // handed unchanged to the exchange
  bool reset_results = false;
  bool flow_link = false;      // the flow form; else the level form
  bool external_node = false;  // node_number is a node of the external 1D scheme
  std::int32_t node_number = 0;
  std::string_view node_id;
  double result_1 = 0, result_2 = 0;
  bool collect_domains = false;
  std::array<std::int32_t, 2> domain_list{};  // in: [0] the domain, negative every domain
  std::int32_t domain_count = 0;
  // The run's workspaces, handed to the exchange.
  real* a = nullptr;
  std::int32_t* ia = nullptr;
  logical4* l = nullptr;
};

// One domain's exchange for the call's node (the domain already current); `rows` are the
// node's index rows (null on the scanning path); `linked` set when the node has a link there.
using LinkExchangeFn = void (*)(LinkJoldaCall& call, std::int32_t domain, const NodeLinkRows* rows, bool& linked);

// What the entry reaches beyond this folder, installed at start-up.
struct LinkJoldaServices {
  void (*make_current)(std::int32_t domain) = nullptr;
  LinkExchangeFn indexed = nullptr;   // with the node's rows
  LinkExchangeFn scanning = nullptr;  // over the domain's whole lists
  LinkExchangeFn quadtree = nullptr;  // the quadtree mesh's exchange, domain 1
  // Back to this folder's own: the domains made current as the 2D set-up does, and the
  // exchanges of the classic domains' link lists (the time-step services) in the scanning
  // form and over the node's rows; the quadtree exchange unset.
  void reset();
};
LinkJoldaServices& link_jolda_services();
KIVRAN_SERVICES(link_jolda_services, make_current, indexed, scanning, quadtree)

// What the entry reads of the run.
struct LinkJoldaRun {
  std::int32_t domain_count = 0;
  std::int32_t solver_select = 1;
  bool index_on = true;              // INDEX 1D2D LINK
  std::int32_t network_nodes = 0;    // the nodes before the external scheme's in the numbering
};
LinkJoldaRun link_jolda_run();

void kd_link_jolda(LinkJoldaCall& call, const LinkJoldaRun& run);


}  // namespace kivran::network_setup
