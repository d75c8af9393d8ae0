#pragma once
// The 1D/2D link cells of a quadtree model at each exchange with its library: the SX flows
// and HX levels the 1D step left in the link state pushed before a run interval, the SX
// depths (with their levels, distribution weights and side flows) and the HX net inflows
// pulled after it. The library holds every SX cell of the mesh's list, in that order; the
// flows go only through those that carry no virtual pipe pit.

#include <vector>

namespace kivran::quadtree_coupling {

struct OrtisLinkSettings {
  double wet_dry_depth = 0.002, negative_depth = -0.01;
  double flow_cutoff = 0, head_cutoff = 0;
  bool head_cutoff_on = false;
  bool negative_messages = true;
  bool face_flows = false;  // structure losses at SX or the SX head adjustment
  double t = 0;             // h, for the messages
};

// SX flows of the cells `exchanged` names (1-based positions in the mesh's SX list; the
// others send none) and every HX cell's level between its two nodes' levels, never below
// its bed plus the wet/dry depth (less 0.0001, so a cell held there stays dry).
void ortis_push_links(const std::vector<int>& exchanged, double wet_dry_depth);
// SX depths into levels (bed plus depth; -99999 dry), flow weights, head depths and side
// flows; a depth below the negative depth is counted, with WARNING 3991 when the messages
// are on. HX net inflows into the link state. Returns the negative-depth count.
int ortis_pull_links(const OrtisLinkSettings& s);
// The QT lines' flow from `from_h` to `to_h`, booked in the network's account as the inflow
// of each line's node and its outflow through the line's HX links into the mesh, whose
// account books it as their inflow. The node itself carries none of it: the line's cells
// take it.
void ortis_book_qt_lines(double from_h, double to_h);

}  // namespace kivran::quadtree_coupling
