#pragma once
// Set-up stage 3's share of the 1D/2D coupling: the checks and links of an outside 1D
// scheme handed over by a host program, the index of HX and SX cells per 1D node, and the
// four exchange files that record what an outside scheme's nodes exchanged with the 2D
// domains. The checks and the index itself belong to the 1D subsystems and are reached
// through OutsideLinkServices.

#include <array>
#include <cstdint>
#include <span>
#include <string>
#include <vector>

#include "core/service_records.h"
#include "classic_run/link_exchange.h"
#include "stages/setup_s3.h"

namespace kivran::stages {

// What the control-file passes found of the outside scheme in the model.
struct OutsideModelCounts {
  std::int32_t nodes = 0;       // outside 1D nodes the control file refers to
  std::int32_t channels = 0;    // outside channels
  std::int32_t wll_points = 0;  // outside water-level-line points
  bool has_1d_domain = false;
};

struct OutsideLinkServices {
  OutsideModelCounts (*model_counts)() = nullptr;
  // Host channel and node IDs against the model's; set `errors` on a mismatch. `scratch`
  // is a work array sized for the larger of the two lists.
  void (*check_channels)(const OutsideScheme& x, std::span<double> scratch, bool& errors) = nullptr;
  void (*check_nodes)(const OutsideScheme& x, std::span<double> scratch, bool& errors) = nullptr;
  void (*alloc_x1d_link_index)(std::int32_t host_nodes) = nullptr;
  // Links the outside nodes through the 1D network (ULMA hosts); fills the link kinds and
  // the host's per-node array.
  void (*link_x1d_to_network)(const OutsideScheme& x, std::vector<std::int32_t>& link_kinds,
                              const run_state::Workspace5& w) = nullptr;
  void (*write_wll_check_layers)(const OutsideScheme& x, std::int32_t wll_points, bool& wll_errors) = nullptr;
  // HX/SX index: counts reset; first pass per domain (0: the quadtree mesh) giving the
  // largest HX and SX counts per node so far; the index reserved; second pass per domain.
  void (*reset_link_counts)() = nullptr;
  void (*fill_link_index)(int domain, const run_state::Workspace5& w, std::int32_t& max_hx, std::int32_t& max_sx) = nullptr;
  void (*alloc_hx_sx_link_index)(int n_domains) = nullptr;
  void (*check_link_limits)(int domain, const run_state::Workspace5& w) = nullptr;
  // Back to the stage's own: the link index of the 1D set-up over each domain's boundary slots
  // (HX: first line end, second line end, receiving node; SX: the signed node), the
  // external scheme's node index, the checks over the model's X1D nodes and channels and
  // the links of its nodes to the 1D network. The quadtree mesh's lists are not yet kept.
  void reset();
};
OutsideLinkServices& outside_link_services();
KIVRAN_SERVICES(outside_link_services, model_counts, check_channels, check_nodes, alloc_x1d_link_index,
                link_x1d_to_network, write_wll_check_layers, reset_link_counts, fill_link_index,
                alloc_hx_sx_link_index, check_link_limits)

// The outside scheme's checks and links (host mode). Sets `errors` from the ID checks and
// `wll_errors` from the water-level-line check; `link_kinds` is cleared, then filled for
// ULMA hosts with a 1D domain. The host's node count is read from `x`.
void outside_scheme_checks(const OutsideScheme& x, std::vector<std::int32_t>& link_kinds, const run_state::Workspace5& w,
                           bool ulma_host, bool& errors, bool& wll_errors);

// The HX and SX cells of every 1D node indexed, per domain (or once for the quadtree mesh).
void index_hx_sx_links(int log_unit, const run_state::Workspace5& w, int n_domains, bool quadtree,
                       std::span<const std::string> domain_names, void (*make_current)(int));

// The external scheme's water-level lines for the control-file passes (read under Method B):
// counted in the first pass, read into their table and checked in pass 3, their points
// read; a drawn line tied to the external channels it crosses.
void count_x1d_wll_layer(int log_unit, const std::string& value, const std::string& folder, std::int32_t& lines,
                         std::int32_t& max_points, std::int32_t& regions, bool& error);
void read_x1d_wll_layer(int log_unit, const std::string& value, const std::string& folder, bool& error);
void write_x1d_wll_check_layer(int log_unit, bool& error);
void read_x1d_wll_points(int log_unit, const std::string& value, const std::string& folder, bool& error);
void snap_x1d_wlls(std::int32_t channel, std::span<const double> x, std::span<const double> y, std::int32_t us_node,
                   std::int32_t ds_node);

// The 1D/2D mass-balance layer's drawing of a node's linked 2D cells (every domain's HX and
// SX cells of the node): gathered once per layer, then written per node.
void prepare_node_cells();
std::int32_t write_node_cells(int layer, std::int32_t node);

// Units of the four exchange files, in the order: 2D flows to the outside nodes, heads
// from the 2D cells, heads to the 2D cells, flows from the outside nodes (0: not open).
std::array<int, 4>& exchange_file_units();
// Opens the four exchange files after `base` (the check-file prefix, or the simulation
// name when that is blank).
void open_exchange_files(const std::string& check_prefix, const std::string& simulation_name);
void close_exchange_files();
// Hands the open exchange files to the link exchange's check rows.
void attach_exchange_files(classic_run::LinkContext& ctx);

}  // namespace kivran::stages
