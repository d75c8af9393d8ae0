#pragma once
// Set-up stage 3's checks after each domain's start state: automatic HQ tables, the boundary
// cells of a domain checked against its cell flags, the classic scheme's row lists and start
// face flags, and the face factors of flow constrictions; then the steps that only concern
// models with features of their own (2D/2D or 1D/2D links, structure groups), which cost
// nothing for a model without them and stop with the numbered message when a model needs
// one not built here.

#include <array>
#include <span>
#include <cstdint>
#include <utility>
#include <vector>

#include "boundaries_2d/auto_hq.h"
#include "boundaries_2d/bc_check_inputs.h"
#include "boundaries_2d/init_2d.h"
#include "run_state/auto_hq_cells.h"
#include "classic_solver/cell_face_flags.h"
#include "classic_solver/fc_face_factors.h"
#include "kivran/real.h"
#include "classic_run/classic_domain_grids.h"
#include "stages/setup_s3.h"

namespace kivran::stages {

// One domain's boundary cells, cell markers and options for the boundary cell check (the
// boundary reader's and the check's kind enumerations cannot meet in one file: the check's
// own header is included by the check's caller alone).
struct BcCheckInput {
  boundaries_2d::BcCellLists lists;  // padded (i, j); SH two per entry
  int nrow = 0, ncol = 0;  // padded extents, i fastest
  // boundary = the boundary cell flag (code 2 and 2D/2D link cells); activity 1 = computed
  // cells (codes 1, 3, 4); activity 2 = cells taking part in the computation; null = code 0.
  std::vector<char> boundary, active1, active2, null_cell;
  boundaries_2d::BcCheckOptions options;
};

struct BcCheckResult {
  std::vector<std::array<std::int32_t, 4>> combined;  // code, position, i, j
  std::vector<char> level, flow;                      // the markers, as the grid
};

// Runs the boundary cell check on one domain; sets `errors` on any fault found.
BcCheckResult run_bc_cell_check(const BcCheckInput& in, bool& errors);

// The check's input for domain d from its boundary slots and start state.
BcCheckInput bc_check_input(int domain);

// The hook: the current domain's input checks (automatic HQ tables first); sets `errors`.
// With the classic scheme it also lists each row's cells.
void check_domain_2d_input(int domain, int log_unit, const run_state::Workspace5& w, bool& errors);
// The hook after the checks: the classic start state's face flags (unless a restart file gave
// them) and the face factors of flow constrictions.
void set_domain_start_faces(int domain, const run_state::Workspace5& w);

// What the classic scheme keeps of each domain beyond its start state (index domain - 1);
// filled by the input checks.
using classic_run::ClassicDomainGrids;
std::vector<ClassicDomainGrids>& classic_domain_grids();

// The run's settings of automatic HQ tables for the current domain.
boundaries_2d::HqSettings auto_hq_settings();

// The run's settings of the face flags, for domain d.
classic_solver::CellFaceSettings<real> cell_face_settings(int domain);

// The check's result for each domain (index domain - 1), for the solver's set-up.
std::vector<BcCheckResult>& bc_check_results();

// Whether domain d links to the 1D network or to other 2D domains.
bool domain_has_links(int domain);

// The hook: the link check layers of domain d. A model without links gets its empty
// "1D_TO_2D" layer; one with links stops, their node tables not being in this build.
void write_domain_link_checks(int domain, const run_state::Workspace5& w, bool& errors);


}  // namespace kivran::stages
