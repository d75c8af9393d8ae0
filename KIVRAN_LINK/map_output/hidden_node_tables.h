#pragma once
// Level-area tables of the hidden 1D nodes of 2D-2D link lines. Every vertex of a link line
// is a hidden node; the 2D cells along the line (the domain's HX cells, here link cells) each
// name the two nodes at the ends of their segment. Each node's storage is the plan area of
// its link cells below a level, over every domain, from the cells' bed elevations. Built in
// two passes over the 2D domains in order: the first finds each node's lowest and highest
// bed and counts its cells; the second builds the levels and areas, and the last domain
// closes each table and prepares it for interpolation.

#include <array>
#include <cstdint>
#include <span>
#include <string>

namespace kivran::map_output {

// A table holds up to 30 levels and a top point.
inline constexpr int kMinHiddenNodeTableCapacity = 31;

// "LINK 2D2D APPROACH": METHOD A to D.
enum Link2D2DMethod : int { kLinkMethodA = 1, kLinkMethodB = 2, kLinkMethodC = 3, kLinkMethodD = 4 };

// The 1D node arrays the tables go into, indexed by node number (1-based); the per-node
// columns hold `table_capacity` values each, node n's from (n - 1) * table_capacity.
struct HiddenNodeArrays {
  int table_capacity = 0;
  std::span<double> level, area;              // table levels and areas
  std::span<std::int32_t> points;             // table points
  std::array<std::span<double>, 3> coeff;     // interpolation coefficients
  std::span<std::int32_t> spline;             // 0: linear
  std::span<double> initial_level;
  std::span<const double> x, y;               // where located messages go
};

// One domain's link cells and what the tables read of the domain.
struct DomainLinkCells {
  bool has_link_cells = false;
  std::span<const std::int32_t> kind;            // 1 or 2
  std::span<const std::int32_t> primary_node, secondary_node;
  std::span<const std::int32_t> on_secondary;    // 4-byte logicals: the cell's own node is its secondary
  std::span<const std::int32_t> cell_i, cell_j;  // padded indices
  std::span<const double> weight;
  // Kind-1 nodes of the domain and their factors.
  std::span<const std::int32_t> kind1_nodes;
  std::span<const double> kind1_factor;
  std::span<const double> bed_depth;  // below datum at cell centres, padded, leading dimension dim_i
  int dim_i = 0;
  double initial_water_level = 0;
  std::string name;  // 12 characters
};

struct HiddenNodeRun {
  int first_hidden_node = 1;  // the network's node count plus 1
  int hidden_node_count = 0;
  int method = kLinkMethodD;
  double global_stability_factor = 1.0;  // at least 0.001
  bool from_restart = false;
  int domain = 1;      // the working domain's number
  int n_domains = 1;
};

// One pass for the working domain (geometry_control::domain_2d gives its cell sizes). A table
// capacity below 31 with hidden nodes ends the run before anything is written.
void setup_2d2d_links(bool first_pass, const DomainLinkCells& cells, const HiddenNodeRun& run,
                      HiddenNodeArrays& nodes);

}  // namespace kivran::map_output
