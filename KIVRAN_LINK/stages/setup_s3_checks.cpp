#include "stages/setup_s3_checks.h"

#include <algorithm>
#include <cstddef>
#include <string>

#include "commands/control_settings.h"
#include "commands/pass2.h"
#include "control_passes/first_pass_settings.h"
#include "control_passes/run_logs.h"
#include "core/text.h"
#include "geometry_control/domain_2d.h"
#include "gis_objects/link_check_layers.h"
#include "stages/bc_reader_adapter.h"
#include "stages/init_2d_adapter.h"
#include "stages/stage_services.h"

namespace kivran::stages {
namespace {

namespace b2 = kivran::boundaries_2d;

std::vector<char> marks(const b2::Flags& f, std::size_t n) {
  std::vector<char> out(n, 0);
  for (std::size_t k = 0; k < n && k < f.size(); ++k) out[k] = f[k] != 0 ? 1 : 0;
  return out;
}

const b2::BcSlots& slots_of(int domain) {
  static const b2::BcSlots none;
  const std::vector<b2::BcSlots>& all = domain_bc_slots();
  return domain >= 1 && static_cast<std::size_t>(domain) <= all.size() ? all[static_cast<std::size_t>(domain - 1)]
                                                                        : none;
}

bool has_automatic_hq(const b2::BcSlots& slots) {
  for (const b2::BcSlot& s : slots[b2::kHQ])
    if (s.slope > 0) return true;
  return false;
}

}  // namespace

std::vector<BcCheckResult>& bc_check_results() {
  static std::vector<BcCheckResult> r;
  return r;
}

BcCheckInput bc_check_input(int domain) {
  const commands::ControlSettings& cs = commands::control_settings();
  const b2::BcSlots& slots = slots_of(domain);
  BcCheckInput in;
  // The reader's slot kinds in the check's kind order.
  static constexpr b2::BcKind kOrder[11] = {b2::kHT, b2::kHS, b2::kHQ, b2::kHX, b2::kQT, b2::kQC,
                                            b2::kST, b2::kSH, b2::kVG, b2::kVT, b2::kVC};
  for (std::size_t k = 0; k < 11; ++k) {
    for (const b2::BcSlot& s : slots[kOrder[k]]) {
      in.cells[k].emplace_back(s.i, s.j);
      // SH and SD sources carry their second cell with them.
      if (kOrder[k] == b2::kSH) in.cells[k].emplace_back(s.node1, s.node2);
      ++in.nbc;
    }
  }
  const Workspace5 none{};
  const b2::Init2dDomain& d = init_2d_domain(domain, none);
  const b2::Init2dGrids& g = d.grids;
  in.nrow = d.g.nx;
  in.ncol = d.g.ny;
  const std::size_t n = d.g.cells();
  in.boundary = marks(g.bc_cell_flag, n);
  in.active1 = marks(g.further_cell_flag, n);
  in.active2 = marks(g.wet_flag, n);
  in.null_cell.assign(n, 0);
  for (std::size_t k = 0; k < n && k < g.code.size(); ++k) in.null_cell[k] = g.code[k] == 0 ? 1 : 0;
  in.classic = cs.solver_select == 1;
  in.null_cell_checks = cs.interface.null_cell_checks;
  in.first_i = d.g.i1;
  in.last_i = d.g.i2;
  in.first_j = d.g.j1;
  in.last_j = d.g.j2;
  return in;
}

void check_domain_2d_input(int domain, int /*log_unit*/, const Workspace5& w, bool& errors) {
  const commands::ControlSettings& cs = commands::control_settings();
  const bool classic = cs.solver_select == 1;
  // Automatic HQ tables are made here with the classic scheme, or the grid solver taking
  // the whole line's flow; their generator is not wired into this stage yet.
  if ((classic || cs.solver.velix_hq_boundary_approach == 2) && has_automatic_hq(slots_of(domain)))
    service_not_available("Calculating automatic HQ boundaries is");
  BcCheckResult r = run_bc_cell_check(bc_check_input(domain), errors);
  std::vector<BcCheckResult>& all = bc_check_results();
  if (all.size() < static_cast<std::size_t>(domain)) all.resize(static_cast<std::size_t>(domain));
  all[static_cast<std::size_t>(domain - 1)] = std::move(r);
  // Faults found are reported first: the stage stops on them after the last domain.
  if (errors) return;
  // The classic scheme's per-row counts and face flags, and layered flow constrictions,
  // are not set up by this stage yet: a model that needs them stops rather than runs
  // without them.
  if (classic) service_not_available("The classic scheme's cell and face flag set-up is");
  if (!init_2d_domain(domain, w).lfc.empty()) service_not_available("Layered flow constriction face factors are");
}

bool domain_has_links(int domain) {
  const commands::ControlSettings& cs = commands::control_settings();
  if (cs.domains.linkage_1d2d || cs.solver.virtual_pipe) return true;
  const b2::BcSlots& slots = slots_of(domain);
  if (!slots[b2::kHX].empty() || !slots[b2::kSX].empty() || !slots[b2::kQtHx].empty()) return true;
  const Workspace5 none{};
  return init_2d_domain(domain, none).link.n_link_lines > 0;
}

void write_domain_link_checks(int domain, const Workspace5& /*w*/, bool& /*errors*/) {
  // The links' node tables belong to the 1D network set-up, which is not in this build; a
  // model without links still gets its (empty) link check layer.
  if (domain_has_links(domain)) service_not_available("The 1D/2D and 2D/2D link tables are");
  const commands::ControlSettings& cs = commands::control_settings();
  const geometry_control::Domain2D& g = geometry_control::domain_2d();
  gis_objects::DomainFrame frame;
  frame.number = domain;
  frame.n_domains = std::max<int>(cs.domains.two_d_domain_count, 1);
  frame.name = g.name;
  frame.nx = g.nx;
  frame.ny = g.ny;
  gis_objects::LinkCheckSettings settings;
  settings.check_prefix = std::string(core::trim(control_passes::first_pass_settings().check_file_prefix));
  if (settings.check_prefix.empty()) return;
  gis_objects::LinkNodes nodes;
  gis_objects::write_link_check_layers(control_passes::run_logs().log_unit, frame, gis_objects::LinkCells{}, nodes,
                                       {}, {}, settings);
}

bool domain_has_structure_links(int domain) {
  const std::vector<commands::PlotOutputTables>& tables = commands::domain_plot_outputs().tables;
  if (domain < 1 || static_cast<std::size_t>(domain) > tables.size()) return false;
  const commands::PlotOutputTables& t = tables[static_cast<std::size_t>(domain - 1)];
  if (t.structure_counter > 0) return true;
  // Flow lines (QS lines among them) and volume reporting regions are what the linking
  // pass works on; HU, HD and point items only matter beside a QS line.
  for (const commands::PoEntry& e : t.entries)
    if ((e.type >= 30 && e.type <= 39) || e.type == 56) return true;
  return false;
}

void setup_domain_structure_groups(int domain, int /*log_unit*/, const Workspace5& /*w*/, std::int32_t& /*groups*/) {
  // A domain without flow lines, reporting regions or structure groups has nothing to link
  // and adds no group; the linking of one that has them is not wired into this build.
  if (domain_has_structure_links(domain))
    service_not_available("Linking plot output to structure groups and reporting locations is");
}

void install_s3_checks() {
  bc_check_results().clear();
  s3_services().check_2d_input = &check_domain_2d_input;
  s3_services().write_link_check_layers = &write_domain_link_checks;
  s3_services().setup_structure_groups = &setup_domain_structure_groups;
}

}  // namespace kivran::stages
