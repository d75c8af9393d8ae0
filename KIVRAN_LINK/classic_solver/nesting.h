#pragma once
// The exchange between a nested domain and its parent in the classic half step. The parent
// keeps the cells along the edge of the nested domain's region (its link cells) and leaves
// the cells inside to the nested domain. The nested domain's edge is a ring of level-boundary
// cells lying in the parent's link cells: at the start of each of its sweeps the ring takes
// the parent's level at each ring cell's centre (a plane through the parent cells around it,
// and linear in time over the parent's half step); at the end the flow that left the ring into
// the nested domain's own cells, as its continuity took it, is what the link cell the ring
// cell lies in gave.
//
// The parent sweeps first, so its solve cannot know what the nested domain will take: it takes
// out at the rate the nested domain last took, and after each sweep of the nested domain the
// link cell's level is put right at once by the difference for the time that sweep covered.
// Taken a half step late in full, the exchange rang against a nested domain that steps more
// often than its parent; put right at once in full, the link cell's level would swing by a
// half step's flow between what the ring sees and what the parent keeps. What one domain
// gains the other loses, and the difference is booked as the parent's source, so the two
// volume accounts together close.

#include <array>
#include <cstddef>
#include <cstdint>
#include <vector>

#include "kivran/real.h"

namespace kivran::classic_solver {

// One ring cell of a nested domain.
struct NestCell {
  int i = 0, j = 0;             // in the nested domain's padded grid
  std::size_t slot = 0;         // the parent link cell it lies in, in NestLink::parent_cells
  std::array<std::size_t, 9> from{};  // parent cells whose levels it takes
  std::array<double, 9> weight{};     // and their weights (summing to 1)
  int n_from = 0;
};

// A nested domain's link to its parent (parent 0: none).
struct NestLink {
  int parent = 0;
  std::vector<NestCell> cells;
  std::vector<std::size_t> parent_cells;  // the parent's link cells, as indices of its grid
  // Per link cell: the rate (m3/s) it gave the nested domain in the nested domain's last
  // sweep; the m3 the parent's solve takes out over its current half step at that rate; and
  // the m3 the parent's solves took out that no sweep of the nested domain has answered yet.
  std::vector<double> rate, expected, unanswered;
  double answered_to = 0;     // the share of the parent's current half step answered so far
  std::vector<double> swept;  // scratch: what each gave in the nested domain's sweep just done
  // m3 the link cells' levels were put right by since the parent's account last booked them:
  // water they received and water they gave.
  double corrected_in = 0, corrected_out = 0;
};

template <class T>
struct ClassicDomain;

// The three steps of a sweep: a nested domain's ring from its parent (at the sweep's start),
// a parent's source of what its nested domains took or gave over its last half step (at its
// sweep's start), and what the nested domain's ring gave its own cells, with the parent's
// link cells put right (at the nested domain's sweep's end).
void nest_from_parent(ClassicDomain<real>& d);
void nest_from_children(ClassicDomain<real>& d);
void nest_to_parent(ClassicDomain<real>& d);

// The net flow (m3/s) out of ring cell (i, j) into the domain's computed cells in the sweep
// just done, as its continuity took it.
double nest_ring_outflow(const ClassicDomain<real>& d, int i, int j);

}  // namespace kivran::classic_solver
