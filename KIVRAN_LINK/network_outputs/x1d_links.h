#pragma once
// Links of 1D nodes to the nodes of an external 1D scheme: each link point is matched to
// the 1D node at its position, which takes the external node's level (X1DH) or flow (X1DQ)
// by its Conn attribute. Every node that asks for a link must get one, and an external node
// or a 1D node is linked once only.

#include <cstdint>
#include <span>
#include <string>

namespace kivran::network_outputs {

// The external link points, point i at [i - 1].
struct X1dLinkPoints {
  std::span<const std::int32_t> external;  // the external node of each point (1-based)
  std::span<const double> x, y;
  std::span<const std::string> id;  // the external node's ID (12 characters)
};

// Whether any external link was made in the run; the value exchange does nothing without.
struct X1dLinkState {
  bool links_present = false;
  void reset() { *this = X1dLinkState{}; }
};
X1dLinkState& x1d_link_state();

// Links the points to network_1d()'s nodes. `slots` (one per external node) get +n for an
// X1DH link of node n and -n for an X1DQ link; `kinds` (one per point) 3 for X1DH, 4 for
// X1DQ. Errors are all reported, then end the run.
void link_x1d_to_network(int log_unit, const X1dLinkPoints& points, std::span<std::int32_t> slots,
                         std::span<std::int32_t> kinds);

}  // namespace kivran::network_outputs
