/*
 * Connects the run's settings, domain records and workspace to the KDAD_ entry points of the
 * advection-dispersion engine, which take their arguments by address with the string lengths at
 * the end. What the engine reports for a domain is kept in the single record behind ad_link(). The
 * order matters: ad_start makes fresh domain records, ad_setup_s2 fills one per domain with
 * offsets and counts, and initialise_ad sizes the dispersion tables from those counts before the
 * engine reads its control files into them. ad_finalise_domain closes a domain.
 */
#include "stages/ad_wiring.h"

#include <algorithm>

#include "ad_exports.h"
#include "classic_solver/solver_grid.h"
#include "commands/control_settings.h"
#include "control_passes/first_pass_settings.h"
#include "core/text.h"
#include "geometry_control/domain_2d.h"
#include "kivran/module_reset.h"
#include "map_output/map_state.h"
#include "stages/dimension_pass.h"
#include "stages/domain_fields.h"

namespace kivran::stages {

namespace gc = geometry_control;

namespace {

// Four blanks, one character element of length 4, passed when the caller has no character array so
// that the engine still gets a valid address.
char kNoText[4] = {' ', ' ', ' ', ' '};
constexpr std::size_t kNameWidth = 40;

// Registers the reset during static initialisation; the variable exists only so that the call can
// be made at namespace scope. The reset replaces the whole record, so no offsets or counts of an
// earlier run survive it.
[[maybe_unused]] const bool kResetAdded = add_module_reset([] { ad_link() = AdLink{}; });

// The test for domain >= 1 has to stay ahead of the cast, which would turn a negative number into
// a huge index.
bool ad_in(int domain) {
  const commands::ControlSettings& cs = commands::control_settings();
  return cs.modules.ad_active && domain >= 1 && core::at1(cs.modules.ad_domain, static_cast<std::size_t>(domain));
}

int n_domains() { return commands::control_settings().domains.two_d_domain_count; }

// Gives the highest domain number with the module on, or 0 when there is none: with domains 1 and
// 3 of 4 on, it gives 3.
int last_ad_domain() {
  int last = 0;
  for (int d = 1; d <= n_domains(); ++d)
    if (ad_in(d)) last = d;
  return last;
}

std::string ad_control_file(int d) {
  return core::trimmed(core::at1(commands::control_settings().modules.ad_control_file, static_cast<std::size_t>(d)));
}
std::string bc_control_file(int d) {
  return core::trimmed(core::at1(commands::control_settings().files.bc_control_file, static_cast<std::size_t>(d)));
}

// Domain numbers are 1-based, so domain 1 is list[0]. A number outside the list falls back to the
// current domain instead of indexing past the end.
const gc::Domain2D& domain_entry(int d) {
  const std::vector<gc::Domain2D>& list = gc::domains_2d().list;
  if (d < 1 || static_cast<std::size_t>(d) > list.size()) return gc::domain_2d();
  return list[static_cast<std::size_t>(d - 1)];
}

// The engine's tables (100, C) for the run's largest constituent count.
void size_tables(AdLink& l) {
  // Starting from 1 keeps the tables from being empty when no domain has a constituent. Counts of
  // 0, 2 and 3 give c = 3, and each table then holds KDAD_DOMAIN_ROWS * 3 zeros.
  std::int32_t c = 1;
  for (const AdLink::Domain& d : l.domains) c = std::max(c, d.count);
  const std::size_t n = static_cast<std::size_t>(KDAD_DOMAIN_ROWS) * static_cast<std::size_t>(c);
  l.long_disp.assign(n, real(0));
  l.trans_disp.assign(n, real(0));
  l.min_dispersion.assign(n, real(0));
}

}  // namespace

// Built on first use and shared by all the functions here; callers get a reference to the one
// record, so their changes are seen everywhere.
AdLink& ad_link() {
  static AdLink l;
  return l;
}

void ad_start(const commands::EndStageServices::ModuleStart& s, const commands::EndStageServices::AdStart& a) {
  const commands::ControlSettings& cs = commands::control_settings();
  // The flags are copied into four-byte logicals held in locals, because the engine takes the
  // address of each one and a C++ bool has another size.
  const logical4 save_check = to_logical4(s.save_date_check), save_error = to_logical4(s.save_date_error),
                 projection_error = to_logical4(s.projection_check_error), verbose = to_logical4(cs.files.verbose_on);
  const std::string none, name = core::trimmed(s.log_prefix);
  // Both tests are needed before element 0 is read, since a positive count alone does not prove
  // that the list has an entry.
  const std::string text = a.bc_event_source_count > 0 && !a.bc_event_source_text.empty() ? a.bc_event_source_text[0] : none;
  const std::string value = a.bc_event_source_count > 0 && !a.bc_event_source_name.empty() ? a.bc_event_source_name[0] : none;
  const std::int32_t count = a.bc_event_source_count, width = a.real_width, scheme = a.solver_select;
  // The string lengths follow the other arguments in the same order as the strings themselves. A
  // string added or moved in this call needs its length added or moved to match.
  KDAD_INITIALISE_S1(s.control_file.data(), name.data(), s.log_prefix.data(), &save_check, s.save_extension.data(),
                     &save_error, s.check_file_prefix.data(), none.data(), s.mi_projection.data(), &projection_error,
                     a.bc_database_file.data(), text.data(), value.data(), &count, &width,
                     s.gis_output_extension.data(), s.shp_projection.data(), &verbose, &scheme, s.control_file.size(),
                     name.size(), s.log_prefix.size(), s.save_extension.size(), s.check_file_prefix.size(),
                     none.size(), s.mi_projection.size(), a.bc_database_file.size(), text.size(), value.size(),
                     s.gis_output_extension.size(), s.shp_projection.size());
  // Drops whatever the records held, so this has to run before ad_setup_s2 fills them. At least
  // one record is made, even with no 2D domain.
  ad_link().domains.assign(static_cast<std::size_t>(std::max(n_domains(), 1)), AdLink::Domain{});
  ad_link().mass_file = name + "_ADmass.csv";
}

// Asks the engine for the constituent names of one domain and replaces the caller's list with
// them. mass_balance goes both ways: its value on entry is passed in and the engine's answer comes
// back.
void ad_scan_for_constituents(const std::string& control_file, int domain, int& count,
                              std::vector<std::string>& names, bool& mass_balance) {
  const std::size_t cells = static_cast<std::size_t>(KDAD_DOMAIN_ROWS) * KDAD_SCAN_NAME_COLUMNS;
  std::string table(cells * kNameWidth, ' ');
  const std::int32_t d = domain;
  std::int32_t n = 0;
  logical4 mass = to_logical4(mass_balance);
  KDAD_SCAN_FOR_CONS(control_file.data(), &d, &n, table.data(), &mass, control_file.size(), kNameWidth);
  count = n;
  mass_balance = is_true(mass);
  names.clear();
  for (int c = 1; c <= n; ++c) {
    // The table is stored by columns, a row per domain and a column per constituent. Domain 2,
    // constituent 3 is element 1 + 2 * KDAD_DOMAIN_ROWS, and its text starts at 40 times that.
    const std::size_t e = static_cast<std::size_t>(d - 1) + static_cast<std::size_t>(c - 1) * KDAD_DOMAIN_ROWS;
    names.push_back(core::trimmed(table.substr(e * kNameWidth, kNameWidth)));
  }
}

void ad_setup_s2(int domain, std::int64_t np, std::int64_t mp, std::int64_t next[5]) {
  AdLink& l = ad_link();
  // Only ever grows the list, so records already filled for other domains are kept.
  if (l.domains.size() < static_cast<std::size_t>(n_domains())) l.domains.resize(static_cast<std::size_t>(n_domains()));
  const gc::Domain2D& dom = domain_entry(domain);
  const std::string adcf = ad_control_file(domain), kbc = bc_control_file(domain), none;
  const logical4 on = kTrue4;
  // The grid has two extra lines on each side, so the cells start at 3 and number nx - 4: with np
  // = 104 there are 100, from 3 to 102.
  const std::int32_t d = domain, count_n = n_domains(), nx = static_cast<std::int32_t>(np),
                     ny = static_cast<std::int32_t>(mp), first = 3, cells_i = nx - 4, cells_j = ny - 4,
                     oi = dom.offset_i, oj = dom.offset_j, spare = 0, last = last_ad_domain();
  const real size = static_cast<real>(dom.cell_a), size_2 = static_cast<real>(dom.cell_b),
             angle = static_cast<real>(dom.angle);
  const double x0 = dom.x0, y0 = dom.y0;
  const GridRunState& run = grid_run_state();
  const double mx = run.message_x, my = run.message_y;
  // Two columns of KDAD_DOMAIN_ROWS entries: the concentration offsets first, then those of the
  // name cells. Domain 2 reads elements 1 and 1 + KDAD_DOMAIN_ROWS.
  std::vector<std::int64_t> offsets(2 * KDAD_DOMAIN_ROWS, 0);
  std::vector<std::int64_t> mass(static_cast<std::size_t>(KDAD_DOMAIN_ROWS) * KDAD_SCAN_NAME_COLUMNS, 0);
  std::int64_t bc_type = 0, bc_first = 0, bc_times = 0, bc_values = 0, bc_points = 0;
  std::int32_t count = 0, b = 0, p = 0, s = 0, unit = 0;
  real divisor = real(1);
  std::string word(8, ' ');
  logical4 write_mass = kFalse4;
  // The five entries of next are passed by address, so what the engine writes there goes straight
  // back to the caller.
  KDAD_SETUP_S2(&on, adcf.data(), &d, &count_n, kbc.data(), none.data(), none.data(), none.data(), &nx, &ny, &first,
                &first, &cells_i, &cells_j, &oi, &oj, &size, &size_2, &angle, &x0, &y0, &spare, &spare,
                offsets.data(), &last, &count, &mx, &my, mass.data(), &bc_type, &bc_first, &b, &p, &s, &bc_times,
                &bc_values, &bc_points, &divisor, word.data(), &write_mass, &unit, &next[0], &next[1], &next[2],
                &next[3], &next[4], adcf.size(), kbc.size(), none.size(), none.size(), none.size(), word.size());
  AdLink::Domain& r = l.domains[static_cast<std::size_t>(domain - 1)];
  r.on = true;
  r.conc = offsets[static_cast<std::size_t>(domain - 1)];
  r.name_cells = offsets[static_cast<std::size_t>(domain - 1 + KDAD_DOMAIN_ROWS)];
  r.count = count;
  r.mass_now.clear();
  // Bounded by the table's columns as well as by the count, so the copy cannot read past the mass
  // table. Stepping by KDAD_DOMAIN_ROWS stays on this domain's row.
  for (int c = 1; c <= count && c <= KDAD_SCAN_NAME_COLUMNS; ++c)
    r.mass_now.push_back(mass[static_cast<std::size_t>(domain - 1) + static_cast<std::size_t>(c - 1) * KDAD_DOMAIN_ROWS]);
  r.bc_type = bc_type;
  r.bc_first_slot = bc_first;
  r.bc_times = bc_times;
  r.bc_values = bc_values;
  r.bc_points = bc_points;
  r.bc_count = b;
  r.bc_max_points = p;
  r.bc_slot_count = s;
  // The divisor, word, switch and unit are held once for the run, so each call overwrites what the
  // previous domain's call left.
  l.mass_divisor = divisor;
  l.mass_unit_word = word;
  l.write_mass = is_true(write_mass);
  l.mass_unit = unit;
}

void initialise_ad(const Workspace5& w) {
  AdLink& l = ad_link();
  // Must come before the loop, which hands the engine the addresses of these tables; resizing them
  // later could move their storage.
  size_tables(l);
  const int n = n_domains();
  char* c = w.c != nullptr ? w.c : kNoText;
  for (int d = 1; d <= n; ++d) {
    if (!ad_in(d)) continue;
    // Makes d the current domain, so that domain_2d() on the next line describes it and not the
    // domain of the previous pass.
    gc::kdinit_2d_domain(d);
    const gc::Domain2D& dom = gc::domain_2d();
    const std::string adcf = ad_control_file(d), kbc = bc_control_file(d);
    const std::int32_t domain = d, count = n, nx = dom.nx, ny = dom.ny, first = 3, cells_i = dom.n_rows,
                       cells_j = dom.n_cols, oi = dom.offset_i, oj = dom.offset_j;
    const real size = static_cast<real>(dom.cell_a), size_2 = static_cast<real>(dom.cell_b),
               angle = static_cast<real>(dom.angle), depth = static_cast<real>(dom.wet_dry_depth);
    const double x0 = dom.x0, y0 = dom.y0;
    KDAD_RDINPF(adcf.data(), &domain, &count, kbc.data(), &nx, &ny, &first, &first, &cells_i, &cells_j, &oi, &oj,
                &size, &size_2, &angle, &x0, &y0, &depth, l.long_disp.data(), l.trans_disp.data(),
                l.min_dispersion.data(), w.a, w.ia, w.l, w.d, c, adcf.size(), kbc.size(), 4);
  }
  const control_passes::FirstPassSettings& fp = control_passes::first_pass_settings();
  // The check layers are written only when a check file prefix is set.
  if (!core::str_is_blank(fp.check_file_prefix)) {
    for (int d = 1; d <= n; ++d) {
      gc::kdinit_2d_domain(d);
      const gc::Domain2D& dom = gc::domain_2d();
      const classic_solver::SolverGrid g = classic_solver::SolverGrid::of(dom);
      const std::span<real> zc = real_field(d, WsField::kZC, w, g);
      const std::span<std::int32_t> code = int_field(d, WsField::kCode, w, g);
      // This loop visits every domain, including those without the module, and the flag tells the
      // engine which kind it has.
      const logical4 on = to_logical4(ad_in(d));
      const std::int32_t domain = d, count = n, nx = dom.nx, ny = dom.ny, last_i = dom.last_row,
                         last_j = dom.last_col, oi = dom.offset_i, oj = dom.offset_j;
      const double x0 = dom.x0, y0 = dom.y0, a = dom.a, b = dom.b;
      KDAD_WRGIS(&domain, &count, &on, code.data(), zc.data(), &nx, &ny, &last_i, &last_j, &oi, &oj, &x0, &y0, &a, &b,
                 w.a, w.ia, w.l, w.d, c, 4);
    }
  }
  // The same values the morphology module's second start receives.
  const map_output::MapRunSettings& m = map_output::map_run_settings();
  const std::int32_t gauge = m.gauge_levels ? 1 : 0, zero = 0;
  const double cutoff = m.map_cutoff_depth;
  KDAD_INITIALISE_S2(&gauge, &cutoff, &zero, &zero, &zero, &zero);
}

void ad_domain_current(std::int32_t* domain) { KDAD_INIT_2D_DOMAIN(domain); }

// nx and ny come from the current domain, not from the number passed in, so the caller has to make
// that domain current first if they are to match.
void ad_finalise_domain(std::int32_t domain, std::int32_t n_domains, const WorkspaceRefs& w) {
  gc::Domain2D& dom = gc::domain_2d();
  const std::int32_t nx = dom.nx, ny = dom.ny;
  KDAD_FINALISE(&domain, &n_domains, &nx, &ny, w.a, w.ia, w.l, w.d, w.c != nullptr ? w.c : kNoText, w.c_len);
}

}  // namespace kivran::stages
