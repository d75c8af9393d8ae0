#pragma once
// The check of an external 1D scheme against the network's X1D items (the network records
// that stand for its nodes and channels): each pass matches the items by identifier,
// reports what cannot be matched, puts the network's items into the external order, copies
// the external values, renumbers the water-level-line references that point at them and
// writes a check layer. The node pass also fills the external nodes' index of the 1D/2D
// links, so that the per-node exchange finds an external node's row.

#include <cstdint>
#include <string>
#include <vector>

namespace kivran::network_setup {

// The network's X1D items of one pass (position j at [j - 1]) and what the pass writes.
struct X1dItems {
  std::vector<std::string> id;  // 12 characters
  std::vector<double> x, y;
  std::vector<std::int32_t> external, network;  // written: the pair's external item, former position
  // Node pass: copied from the external node.
  std::vector<double> bed_level, spill_level, node_value;
  std::vector<std::int32_t> junction_type, unit_type;
  // Channel pass: the symbol's direction (degrees) and the copied value.
  std::vector<double> angle, chan_value;
  std::int32_t count() const { return static_cast<std::int32_t>(id.size()); }
};

// The external scheme's own list of one pass (item k at [k - 1]).
struct X1dExternal {
  std::vector<std::string> id;
  std::vector<double> bed_level, spill_level, node_value;
  std::vector<std::int32_t> junction_type, unit_type;
  std::vector<double> chan_value;
  std::int32_t count() const { return static_cast<std::int32_t>(id.size()); }
};

struct X1dCheckCall {
  int log_unit = 0;
  bool node_pass = false;
  // Water-level lines: two references per line to X1D positions (0 or negative: none).
  bool wll_present = false;
  std::vector<std::int32_t>* wll_ref_1 = nullptr;
  std::vector<std::int32_t>* wll_ref_2 = nullptr;
  // The check layer: its file prefix and extension.
  std::string check_prefix, gis_ext = ".mif";
};

void kd_x1d_check(const X1dCheckCall& call, X1dItems& items, const X1dExternal& ext, bool& error_flag);

}  // namespace kivran::network_setup
