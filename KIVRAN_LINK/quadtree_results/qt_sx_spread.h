#pragma once
// Spreading one SX connection from its first cell over neighbouring quadtree cells: cells
// that share a face with those already connected (face mode, preferring the highest ZC at
// or below the reference level) or a corner (corner mode, preferring the lowest ZC above
// it), one at a time, until the cells span the pit width and the extra cells are added.

#include <vector>

namespace kivran::quadtree_results {

// Appends value to list (distinct positive values, in order of first appearance).
void add_unique_id(int value, std::vector<int>& list);

struct SxSpread {
  int node = 0;        // 1D node being connected
  int first_cell = 0;  // 1-based mesh cell
  bool corner_mode = false;
  double pit_width = 0;  // 0: by count alone
  int extra_cells = 0;
  double reference_level = 0;
  int limit = 10;  // no node gets more cells than this, whatever the mode
};

// `owner` holds per cell (cell c at [c - 1]) the node connected to it, 0 for none; the
// chosen cells are given to s.node (a cell of another node is taken over). `cells` returns
// the connected cells, the first cell first. ERROR 2217 ends the run when no neighbour is
// left to take.
void ortis_spread_sx_connections(const SxSpread& s, std::vector<int>& owner, std::vector<int>& cells);

}  // namespace kivran::quadtree_results
