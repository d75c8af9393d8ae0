#pragma once
// Nested 2D domains in set-up stage 3: which cells of a nested domain form its edge (a ring
// of level-boundary cells that take their levels from the parent), which parent cells it
// covers (no longer computed by the parent) and which it links to (the parent cells along
// the edge of the covered area, which hold its ring and stay the parent's). The classic run
// binds the result into its domains.

#include <cstddef>
#include <cstdint>
#include <vector>

#include "classic_solver/nesting.h"
#include "classic_solver/solver_grid.h"
#include "run_state/workspace_refs.h"

namespace kivran::domain_binding {

struct NestedDomain {
  int parent = 0;
  int ratio = 2;  // nested cells along one parent cell
  std::vector<classic_solver::NestCell> ring;
  std::vector<std::size_t> parent_cells;  // the parent's link cells (grid indices)
  // Every computed cell of the nested domain and the parent cell it lies in (padded indices),
  // for the start levels.
  std::vector<std::int32_t> cell_i, cell_j, parent_i, parent_j;
};

// Entry d - 1 for domain d; a top-level domain's entry has parent 0.
std::vector<NestedDomain>& nested_domains();
const NestedDomain* nested_domain(int domain);

// The nested domains' rings, links and cell codes, from the domains' codes and the
// sub-domain region layers.
void setup_subdomains(int log_unit, const run_state::Workspace5& w);
// A nested domain's start levels from its parent.
void gather_from_parent(int domain, int parent, const run_state::Workspace5& w);

// The ring of a nested domain marked among its level-boundary cells.
void mark_nest_ring(int domain, std::vector<char>& level_marks, const classic_solver::SolverGrid& g);

// Forgets the nested domains of the last run.
void forget_nested_domains();

}  // namespace kivran::domain_binding
