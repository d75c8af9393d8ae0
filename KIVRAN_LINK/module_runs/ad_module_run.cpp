/*
 * Carries the engine's fields, settings and shared workspace to the AD module's KDAD_ entry
 * points, and hands its results back as views or copies. The order is ad_start, then ad_setup_s2
 * for the domains, which records where each array will lie, then initialise_ad once the workspace
 * exists, and after that the run calls. AdLink is the state they share: the workspace pointers,
 * each domain's offsets, and buffers that must outlive a call. Offsets into the workspace count
 * from 1, so each access subtracts 1. Classic domains step through ad_sweep, while the grid solver
 * receives its start values and boundaries through kdad_start and gather_ad_boundaries.
 */
#include "module_runs/ad_module_run.h"

#include <algorithm>

#include "ad_exports.h"
#include "boundaries_2d/bc_reader.h"
#include "classic_run/classic_run.h"
#include "classic_solver/solver_grid.h"
#include "commands/control_settings.h"
#include "control_passes/first_pass_settings.h"
#include "core/text.h"
#include "geometry_control/domain_2d.h"
#include "kivran/module_reset.h"
#include "map_output/map_state.h"
#include "network_reader/network_tables.h"
#include "domain_binding/bc_reader_adapter.h"
#include "run_state/domain_grid.h"
#include "domain_binding/domain_fields.h"
#include "time_step/link_flows.h"

namespace kivran::module_runs {

namespace gc = geometry_control;
namespace rs = kivran::run_state;

namespace {

// Stands in for the text workspace when there is none, so the module still gets a valid address of
// four characters. It is not const because the calls take a writable pointer.
char kNoText[4] = {' ', ' ', ' ', ' '};
constexpr std::size_t kNameWidth = 40;

// Replacing the record also drops the cached boundary masks and link lists, which are otherwise
// built once and kept for the whole run.
[[maybe_unused]] const bool kResetAdded = add_module_reset([] { ad_link() = AdLink{}; });

bool ad_in(int domain) {
  const commands::ControlSettings& cs = commands::control_settings();
  // The order of the tests matters: the domain number is checked before it is used as an index
  // from 1.
  return cs.modules.ad_active && domain >= 1 && core::at1(cs.modules.ad_domain, static_cast<std::size_t>(domain));
}

int n_domains() { return commands::control_settings().domains.two_d_domain_count; }

int last_ad_domain() {
  // Stays 0 when no domain uses the module.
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

const gc::Domain2D& domain_entry(int d) {
  const std::vector<gc::Domain2D>& list = gc::domains_2d().list;
  // A number outside the list falls back to the current domain's record, so the caller gets a
  // valid reference in either case.
  if (d < 1 || static_cast<std::size_t>(d) > list.size()) return gc::domain_2d();
  return list[static_cast<std::size_t>(d - 1)];
}

// The engine's tables (100, C) for the run's largest constituent count.
void size_tables(AdLink& l) {
  // Starting at 1 keeps the tables from being empty when no domain has a constituent. With 100
  // rows and a largest count of 3, each table holds 300 values.
  std::int32_t c = 1;
  for (const AdLink::Domain& d : l.domains) c = std::max(c, d.count);
  const std::size_t n = static_cast<std::size_t>(KDAD_DOMAIN_ROWS) * static_cast<std::size_t>(c);
  l.long_disp.assign(n, real(0));
  l.trans_disp.assign(n, real(0));
  l.min_dispersion.assign(n, real(0));
}

// The cells of domain d's boundary lines (every level and flow line kind, a flow line that
// the reader turned into a level link included), one flag per padded cell: the module treats a slot on such a cell as the end of a line boundary and
// holds it as a boundary cell; any other slot cell is a source area.
const std::vector<logical4>& line_cells(int domain, const classic_solver::SolverGrid& g) {
  AdLink& l = ad_link();
  const std::size_t k = static_cast<std::size_t>(domain - 1);
  // The outer list grows on demand, so domains may be asked for in any order.
  if (l.line_cells.size() <= k) l.line_cells.resize(k + 1);
  std::vector<logical4>& mask = l.line_cells[k];
  // A mask of the right size is taken as finished. Boundary slots added after the first call for a
  // domain are therefore not picked up until a reset.
  if (mask.size() == g.cells()) return mask;
  mask.assign(g.cells(), kFalse4);
  const std::vector<boundaries_2d::BcSlots>& all = domain_binding::domain_bc_slots();
  // A domain without a slot list keeps an all-false mask, which is still valid to pass on.
  if (k < all.size())
    for (const boundaries_2d::BcKind kind : {boundaries_2d::kHT, boundaries_2d::kHS, boundaries_2d::kHQ,
                                             boundaries_2d::kQT, boundaries_2d::kQC, boundaries_2d::kVT,
                                             boundaries_2d::kVC, boundaries_2d::kVG, boundaries_2d::kHX})
      for (const boundaries_2d::BcSlot& c : all[k][kind])
        if (g.inside(c.i, c.j)) mask[g.at(c.i, c.j)] = kTrue4;
  return mask;
}

// The friction of each cell as the module reads it, r with Manning's n = 1/sqrt(r), from the
// classic fields' 1/n; the buffer is sized once per domain.
const real* friction_of(int domain, std::span<const real> inverse_n, std::size_t cells) {
  // Manning's n = 0.05 arrives as 20 and is stored as 400, from which 1/sqrt(400) gives 0.05
  // again.
  AdLink& l = ad_link();
  const std::size_t k = static_cast<std::size_t>(domain - 1);
  if (l.friction.size() <= k) l.friction.resize(k + 1);
  std::vector<real>& r = l.friction[k];
  if (r.size() != cells) r.assign(cells, real(0));
  // Copying stops at the shorter length. Cells beyond the source keep the 0 they were given when
  // the buffer was sized.
  const std::size_t n = std::min(cells, inverse_n.size());
  // The squares are computed again at each call, so a change in the classic fields reaches the
  // module at its next step.
  for (std::size_t p = 0; p < n; ++p) r[p] = inverse_n[p] * inverse_n[p];
  return r.data();
}

// The wet cells of a classic domain as the module reads them: the wet cells and the wet
// boundary cells whose level the engine imposes; the buffer is sized once per domain.
const logical4* wet_of(const classic_solver::ClassicDomain<real>& d) {
  AdLink& l = ad_link();
  const std::size_t k = static_cast<std::size_t>(d.number - 1), cells = d.g.cells();
  if (l.wet.size() <= k) l.wet.resize(k + 1);
  std::vector<logical4>& w = l.wet[k];
  if (w.size() != cells) w.assign(cells, kFalse4);
  // The shortest of the three lengths bounds the loop, so a field that is not allocated leaves the
  // flags as they were instead of being read past its end.
  const std::size_t n = std::min({cells, d.f.cwet.size(), d.f.hbc.size()});
  // Only the lowest bit of either flag counts: 0 and 1 give wet, whereas 2 and 0 give dry. The
  // result is always one of the two standard logical values.
  for (std::size_t p = 0; p < n; ++p) w[p] = ((d.f.cwet[p] | d.f.hbc[p]) & 1) != 0 ? kTrue4 : kFalse4;
  return w.data();
}

// Domain d's SX cells as the 1D/2D links list them, and each node's upstream node: the
// upstream end of the first channel, in the network's order, that ends at the node. Nodes
// of an external 1D scheme (numbered after the network's own) have none. Built once, at the
// domain's first step; the links are in place from set-up on.
const AdLink::Exchange& exchange_of(int domain) {
  AdLink& l = ad_link();
  const std::size_t k = static_cast<std::size_t>(domain - 1);
  if (l.exchange.size() <= k) l.exchange.resize(k + 1);
  AdLink::Exchange& x = l.exchange[k];
  if (x.built) return x;
  // Marked as built before the work starts, so a domain without any SX cell is not searched again
  // at every step.
  x.built = true;
  std::int32_t nodes = 0;
  if (static_cast<std::size_t>(domain) <= time_step::link_run().domains.size())
    for (const time_step::SxLink& s : time_step::domain_links(domain).sx) {
      if (s.node < 1) continue;  // the drainage host's own cells
      x.node.push_back(s.node);
      x.i.push_back(s.i);
      x.j.push_back(s.j);
      nodes = std::max(nodes, s.node);
    }
  // Without SX cells the upstream table is not needed and stays empty; call_calcs then passes
  // counts of 0.
  if (x.node.empty()) return x;
  network_reader::Network1d& net = network_reader::network_1d();
  // The smaller of the network's count and its stored nodes is used, so a channel end accepted
  // below always refers to a stored node.
  const std::int32_t own = std::min<std::int32_t>(network_reader::network_node_count(),
                                                  static_cast<std::int32_t>(net.nodes.size()));
  // The table has to cover the SX nodes as well as the network's. With a highest SX node of 12 and
  // 9 network nodes it gets 12 entries, and the last three stay -1.
  nodes = std::max(nodes, own);
  x.upstream.assign(static_cast<std::size_t>(nodes), -1);
  const std::int32_t channels = std::min<std::int32_t>(net.channel_count, static_cast<std::int32_t>(net.channels.size()));
  for (std::int32_t c = 1; c <= channels; ++c) {
    const network_reader::Channel1d& ch = net.channel(c);
    if (ch.ds_node < 1 || ch.ds_node > own || ch.us_node < 1 || ch.us_node > own) continue;
    std::int32_t& up = x.upstream[static_cast<std::size_t>(ch.ds_node - 1)];
    // Only an empty entry is filled, so the first channel wins. If channels 4 to 7 and 5 to 7 come
    // in that order, node 7 keeps 4 as its upstream node.
    if (up < 1) up = ch.us_node;
  }
  return x;
}

// One step call with the engine's fields and the domain's SX cells.
struct CalcsFields {
  // These pointers own nothing and are meant for a single call. A later domain can make the cached
  // lists grow and move, so a filled record should not be kept between steps.
  const logical4* wet = nullptr;
  const logical4* boundary = nullptr;
  const real *sa = nullptr, *sx = nullptr, *h = nullptr;
  real *u = nullptr, *v = nullptr;
  const real *zh = nullptr, *zc = nullptr, *zu = nullptr, *zv = nullptr, *friction = nullptr;
  const AdLink::Exchange* exchange = nullptr;
};
void call_calcs(bool initial, bool stage1, const CalcsFields& f, const classic_solver::SolverGrid& g, real dx,
                real dy, real t_hours, real dt, int domain) {
  const rs::Workspace5& w = ad_link().w;
  // The module takes its arguments by address, so constants and converted flags need named
  // variables that live until the call returns.
  const logical4 first = to_logical4(initial), s1 = to_logical4(stage1);
  const std::int32_t n1 = g.nx, n2 = g.ny, r = g.i2, c = g.j2, zero = 0, dom = domain, none = -1;
  const real nil = real(0);
  char text[36];
  std::fill(std::begin(text), std::end(text), ' ');
  // All three conditions are needed: a link record, at least one SX cell and the flow field. If
  // one is missing, both counts are 0 and the lists point at single placeholder values.
  const bool sx = f.exchange != nullptr && !f.exchange->node.empty() && f.sx != nullptr;
  const std::int32_t sx_count = sx ? static_cast<std::int32_t>(f.exchange->node.size()) : 0,
                     node_count = sx ? static_cast<std::int32_t>(f.exchange->upstream.size()) : 0;
  const std::int32_t* sx_node = sx ? f.exchange->node.data() : &zero;
  const std::int32_t* sx_i = sx ? f.exchange->i.data() : &zero;
  const std::int32_t* sx_j = sx ? f.exchange->j.data() : &zero;
  const std::int32_t* upstream = sx ? f.exchange->upstream.data() : &none;
  // The argument order is fixed by the module, and several neighbours share a type, so a swapped
  // pair would still compile. The last two values are the lengths of the blank text and of the
  // character workspace.
  KDAD_CALCS(&first, &s1, f.wet, f.boundary, f.boundary, &nil, f.sa, f.sx, f.h, f.u, f.v, f.zh, f.zc, f.zu, f.zv,
             f.friction, &nil, &n1, &n2, &r, &c, &dx, &dy, &t_hours, &dt, &zero, &nil, &zero, &nil, &zero, &nil,
             sx_node, sx_i, sx_j, &sx_count, text, upstream, &node_count, w.a, w.ia, w.l, w.d,
             w.c != nullptr ? w.c : kNoText, &dom, sizeof text, 4);
}

// A classic domain's fields; second_level: the levels and velocities of time level 2.
CalcsFields classic_fields(classic_solver::ClassicDomain<real>& d, bool second_level) {
  CalcsFields f;
  f.wet = wet_of(d);
  f.boundary = line_cells(d.number, d.g).data();
  f.sa = d.f.qsrc.data();
  f.sx = d.f.qlnk.data();
  // Level, U and V must come from the same time level; the flag switches them together so that
  // they cannot be mixed.
  f.h = second_level ? d.f.h2.data() : d.f.h1.data();
  f.u = second_level ? d.f.u2.data() : d.f.u1.data();
  f.v = second_level ? d.f.v2.data() : d.f.v1.data();
  f.zh = d.f.dh.data();
  f.zc = d.f.dc.data();
  f.zu = d.f.du.data();
  f.zv = d.f.dv.data();
  f.friction = friction_of(d.number, d.x.mc, d.g.cells());
  // The link list is attached only if the link flow field covers the whole padded grid, because
  // the module is given SX cell positions to use with it.
  if (d.f.qlnk.size() >= d.g.cells()) f.exchange = &exchange_of(d.number);
  return f;
}

}  // namespace

AdLink& ad_link() {
  // Created at first use, so the reset registration and every caller reach the same object
  // regardless of start-up order.
  static AdLink l;
  return l;
}

void ad_start(const commands::EndStageServices::ModuleStart& s, const commands::EndStageServices::AdStart& a) {
  const commands::ControlSettings& cs = commands::control_settings();
  const logical4 save_check = to_logical4(s.save_date_check), save_error = to_logical4(s.save_date_error),
                 projection_error = to_logical4(s.projection_check_error), verbose = to_logical4(cs.files.verbose_on);
  const std::string none, name = core::trimmed(s.log_prefix);
  // The first event source is used only if the count and the list both say there is one; otherwise
  // empty text is passed, with length 0.
  const std::string text = a.bc_event_source_count > 0 && !a.bc_event_source_text.empty() ? a.bc_event_source_text[0] : none;
  const std::string value = a.bc_event_source_count > 0 && !a.bc_event_source_name.empty() ? a.bc_event_source_name[0] : none;
  const std::int32_t count = a.bc_event_source_count, width = a.real_width, scheme = a.solver_select;
  // Text goes over as a pointer, with its length at the end of the call. The lengths follow the
  // order of the strings, so a string added or moved needs the same change in both places.
  KDAD_INITIALISE_S1(s.control_file.data(), name.data(), s.log_prefix.data(), &save_check, s.save_extension.data(),
                     &save_error, s.check_file_prefix.data(), none.data(), s.mi_projection.data(), &projection_error,
                     a.bc_database_file.data(), text.data(), value.data(), &count, &width,
                     s.gis_output_extension.data(), s.shp_projection.data(), &verbose, &scheme, s.control_file.size(),
                     name.size(), s.log_prefix.size(), s.save_extension.size(), s.check_file_prefix.size(),
                     none.size(), s.mi_projection.size(), a.bc_database_file.size(), text.size(), value.size(),
                     s.gis_output_extension.size(), s.shp_projection.size());
  // Earlier domain records are discarded and at least one is made, so this must precede
  // ad_setup_s2, which fills them in.
  ad_link().domains.assign(static_cast<std::size_t>(std::max(n_domains(), 1)), AdLink::Domain{});
  ad_link().mass_file = name + "_ADmass.csv";
}

void ad_scan_for_constituents(const std::string& control_file, int domain, int& count,
                              std::vector<std::string>& names, bool& mass_balance) {
  // The table has one name of fixed width for each domain row and constituent column, filled with
  // blanks so that unused entries trim to nothing.
  const std::size_t cells = static_cast<std::size_t>(KDAD_DOMAIN_ROWS) * KDAD_SCAN_NAME_COLUMNS;
  std::string table(cells * kNameWidth, ' ');
  const std::int32_t d = domain;
  std::int32_t n = 0;
  // This flag goes both ways: the caller's value is passed in, and what the module leaves there is
  // returned.
  logical4 mass = to_logical4(mass_balance);
  KDAD_SCAN_FOR_CONS(control_file.data(), &d, &n, table.data(), &mass, control_file.size(), kNameWidth);
  count = n;
  mass_balance = is_true(mass);
  names.clear();
  for (int c = 1; c <= n; ++c) {
    // Domains vary fastest in the table. With 100 rows, constituent 3 of domain 2 is entry 1 + 2 *
    // 100 = 201, which starts at character 8040.
    const std::size_t e = static_cast<std::size_t>(d - 1) + static_cast<std::size_t>(c - 1) * KDAD_DOMAIN_ROWS;
    names.push_back(core::trimmed(table.substr(e * kNameWidth, kNameWidth)));
  }
}

void ad_setup_s2(int domain, std::int64_t np, std::int64_t mp, std::int64_t next[5]) {
  AdLink& l = ad_link();
  // Growing the list keeps the records of domains already set up, so this can be called for one
  // domain after another.
  if (l.domains.size() < static_cast<std::size_t>(n_domains())) l.domains.resize(static_cast<std::size_t>(n_domains()));
  const gc::Domain2D& dom = domain_entry(domain);
  const std::string adcf = ad_control_file(domain), kbc = bc_control_file(domain), none;
  const logical4 on = kTrue4;
  // The grid sizes include two padding cells on each side. A size of 104 leaves 100 cells, running
  // from 3 to 102.
  const std::int32_t d = domain, count_n = n_domains(), nx = static_cast<std::int32_t>(np),
                     ny = static_cast<std::int32_t>(mp), first = 3, cells_i = nx - 4, cells_j = ny - 4,
                     oi = dom.offset_i, oj = dom.offset_j, spare = 0, last = last_ad_domain();
  const real size = static_cast<real>(dom.cell_a), size_2 = static_cast<real>(dom.cell_b),
             angle = static_cast<real>(dom.angle);
  const double x0 = dom.x0, y0 = dom.y0;
  const rs::GridRunState& run = rs::grid_run_state();
  const double mx = run.message_x, my = run.message_y;
  // Two columns with a row per domain: the first gives the start of the concentrations, the second
  // the start of the names. Both are picked out below by the domain's row.
  std::vector<std::int64_t> offsets(2 * KDAD_DOMAIN_ROWS, 0);
  std::vector<std::int64_t> mass(static_cast<std::size_t>(KDAD_DOMAIN_ROWS) * KDAD_SCAN_NAME_COLUMNS, 0);
  std::int64_t bc_type = 0, bc_first = 0, bc_times = 0, bc_values = 0, bc_points = 0;
  std::int32_t count = 0, b = 0, p = 0, s = 0, unit = 0;
  real divisor = real(1);
  std::string word(8, ' ');
  logical4 write_mass = kFalse4;
  KDAD_SETUP_S2(&on, adcf.data(), &d, &count_n, kbc.data(), none.data(), none.data(), none.data(), &nx, &ny, &first,
                &first, &cells_i, &cells_j, &oi, &oj, &size, &size_2, &angle, &x0, &y0, &spare, &spare,
                offsets.data(), &last, &count, &mx, &my, mass.data(), &bc_type, &bc_first, &b, &p, &s, &bc_times,
                &bc_values, &bc_points, &divisor, word.data(), &write_mass, &unit, &next[0], &next[1], &next[2],
                &next[3], &next[4], adcf.size(), kbc.size(), none.size(), none.size(), none.size(), word.size());
  // The results are copied out of the local tables here, because those tables vanish on return and
  // later calls find the arrays only through this record.
  AdLink::Domain& r = l.domains[static_cast<std::size_t>(domain - 1)];
  r.on = true;
  r.conc = offsets[static_cast<std::size_t>(domain - 1)];
  r.name_cells = offsets[static_cast<std::size_t>(domain - 1 + KDAD_DOMAIN_ROWS)];
  r.count = count;
  r.mass_now.clear();
  for (int c = 1; c <= count && c <= KDAD_SCAN_NAME_COLUMNS; ++c)
    r.mass_now.push_back(mass[static_cast<std::size_t>(domain - 1) + static_cast<std::size_t>(c - 1) * KDAD_DOMAIN_ROWS]);
  // The size follows from the space between the last mass array's start and next[0], divided by 4.
  // A start of 1001 and a next[0] of 5001 give 1000 cells; without a mass array it is 0.
  r.mass_cells = r.mass_now.empty() || r.mass_now.back() < 1 ? 0 : (next[0] - r.mass_now.back()) / 4;
  r.bc_type = bc_type;
  r.bc_first_slot = bc_first;
  r.bc_times = bc_times;
  r.bc_values = bc_values;
  r.bc_points = bc_points;
  r.bc_count = b;
  r.bc_max_points = p;
  r.bc_slot_count = s;
  // These four belong to the run and not to a domain, so the values from the last domain set up
  // are the ones that remain.
  l.mass_divisor = divisor;
  l.mass_unit_word = word;
  l.write_mass = is_true(write_mass);
  l.mass_unit = unit;
}

namespace {

// The grid files of each constituent's concentration and mass carry the constituent's name,
// as the module holds it (40 characters a constituent in the text workspace), the mass's
// with "_Mass" after it. Every AD domain holds the same constituents in the same order, so
// the first names them for all.
void name_constituent_maps(const AdLink& l) {
  map_output::MapRunSettings& s = map_output::map_run_settings();
  // Both lists are emptied before the workspace is tested, so names from an earlier call do not
  // survive when there is no text.
  s.ad_names.clear();
  s.ad_mass_names.clear();
  if (l.w.c == nullptr) return;
  for (const AdLink::Domain& d : l.domains) {
    if (!d.on || d.name_cells < 1) continue;
    // The text offset counts blocks of four characters from 1, so block 11 starts at character 40.
    // One name of 40 characters fills ten blocks.
    const char* cells = l.w.c + 4 * (d.name_cells - 1);
    for (int k = 1; k <= d.count; ++k) {
      const std::string name =
          core::trimmed(std::string_view(cells + static_cast<std::size_t>(k - 1) * kNameWidth, kNameWidth));
      s.ad_names.push_back(name);
      s.ad_mass_names.push_back(name + "_Mass");
    }
    return;
  }
}

}  // namespace

void initialise_ad(const rs::Workspace5& w) {
  AdLink& l = ad_link();
  // The workspace is stored first, since the naming step below and all later run calls read it
  // from the link record.
  l.w = w;
  // The tables depend on the constituent counts from ad_setup_s2 and must be in place before their
  // addresses go to KDAD_RDINPF.
  size_tables(l);
  const int n = n_domains();
  char* c = w.c != nullptr ? w.c : kNoText;
  for (int d = 1; d <= n; ++d) {
    if (!ad_in(d)) continue;
    // Makes domain d the current one; the reference taken next is only right for d after this
    // call.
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
  // Follows the input calls for all domains, as the names are taken from the text workspace those
  // calls receive.
  name_constituent_maps(l);
  const control_passes::FirstPassSettings& fp = control_passes::first_pass_settings();
  // Check output is skipped for a blank prefix. Otherwise all domains are passed, those without
  // the module too, and a flag tells the module which ones it covers.
  if (!core::str_is_blank(fp.check_file_prefix)) {
    for (int d = 1; d <= n; ++d) {
      gc::kdinit_2d_domain(d);
      const gc::Domain2D& dom = gc::domain_2d();
      const classic_solver::SolverGrid g = classic_solver::SolverGrid::of(dom);
      const std::span<real> zc = domain_binding::real_field(d, rs::WsField::kZC, w, g);
      const std::span<std::int32_t> code = domain_binding::int_field(d, rs::WsField::kCode, w, g);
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

void ad_run_start(int domain) {
  classic_run::ClassicRun& run = classic_run::current_run();
  // A number outside the run's classic domains is ignored, so the caller need not test for it.
  if (domain < 1 || static_cast<std::size_t>(domain) > run.domains.size()) return;
  classic_solver::ClassicDomain<real>& d = run.domains[static_cast<std::size_t>(domain - 1)];
  // The initial call uses the fields of time level 1 and the domain's own clock and step.
  call_calcs(true, false, classic_fields(d, false), d.g, d.s.dx, d.s.dy, static_cast<real>(d.time_hours), d.s.dt,
             domain);
}

void ad_sweep(classic_solver::ClassicDomain<real>& d) {
  // The U sweep opens a 2D step: it starts from the level the V sweep last computed.
  const bool first_half = d.u_sweep;
  // One flag sets both the stage and the time level: a U sweep goes out as stage 1 with level 2
  // fields, a V sweep as the other stage with level 1 fields.
  call_calcs(false, first_half, classic_fields(d, first_half), d.g, d.s.dx, d.s.dy,
             static_cast<real>(d.time_hours), d.s.dt, d.number);
}

void gather_ad_boundaries(grid_solver_coupling::VelixModel& m) {
  const AdLink& l = ad_link();
  const rs::Workspace5& w = l.w;
  grid_solver_coupling::VelixDomain& d = m.domain;
  // Both lists are emptied before the early returns, so a model without the module is left with no
  // boundaries rather than old ones.
  d.ad_boundaries.clear();
  d.ad_rows.clear();
  const int domain = 1;  // the grid solver takes one 2D domain
  if (static_cast<std::size_t>(domain) > l.domains.size() || w.a == nullptr || w.ia == nullptr) return;
  const AdLink::Domain& r = l.domains[static_cast<std::size_t>(domain - 1)];
  if (!r.on) return;
  // One row per slot of the first constituent (the grid solver carries one tracer); each
  // boundary names the row of its first slot.
  const std::size_t points = static_cast<std::size_t>(std::max(r.bc_max_points, 1));
  for (int s = 1; s <= r.bc_slot_count; ++s) {
    grid_solver_coupling::VelixSeries row;
    const std::size_t e = static_cast<std::size_t>(s - 1);
    // The offset and the slot number both count from 1; here e is already reduced, so only the
    // offset still loses 1.
    row.n = w.ia[r.bc_points - 1 + static_cast<std::int64_t>(e)];
    // Limits the copy to the space a slot has. With room for 10 points, a count of 12 copies 10
    // and a negative count copies none.
    const std::size_t n = static_cast<std::size_t>(std::clamp(row.n, 0, static_cast<int>(points)));
    // Each slot takes a fixed stretch of the series, however many points it uses. With 10 points
    // per slot, slot 3 begins 20 values after the first.
    const real* t = w.a + (r.bc_times - 1) + static_cast<std::int64_t>(e * points);
    const real* v = w.a + (r.bc_values - 1) + static_cast<std::int64_t>(e * points);
    row.x.assign(t, t + n);
    row.y.assign(v, v + n);
    d.ad_rows.push_back(std::move(row));
  }
  for (int b = 1; b <= r.bc_count; ++b) {
    grid_solver_coupling::VelixAdBoundary e;
    e.kind = w.ia[r.bc_type - 1 + (b - 1)];
    e.row = w.ia[r.bc_first_slot - 1 + (b - 1)];
    d.ad_boundaries.push_back(e);
  }
}

void kdad_start(grid_solver_coupling::VelixModel& m) {
  const AdLink& l = ad_link();
  grid_solver_coupling::VelixDomain& d = m.domain;
  const int domain = 1;  // the grid solver takes one 2D domain
  // The grid description is built from the current domain, so domain 1 has to be made current
  // before the sizes are read.
  gc::kdinit_2d_domain(domain);
  const classic_solver::SolverGrid g = classic_solver::SolverGrid::of(gc::domain_2d());
  const std::size_t n = g.cells();
  // The start call reads the wet state only: every active cell counts as wet.
  std::vector<logical4> wet(n, kFalse4);
  for (std::size_t p = 0; p < n && p < d.code.size(); ++p) wet[p] = to_logical4(d.code[p] != 0);
  CalcsFields f;
  f.wet = wet.data();
  f.boundary = line_cells(domain, g).data();
  // A field shorter than the grid is passed as null, so its length is never overstated to the
  // module.
  auto at_least = [n](std::span<real> s) { return s.size() >= n ? s.data() : nullptr; };
  f.h = at_least(d.h);
  f.u = at_least(d.u);
  f.v = at_least(d.v);
  f.zh = at_least(d.zh);
  f.zc = at_least(d.zc);
  f.zu = at_least(d.zu);
  f.zv = at_least(d.zv);
  const gc::Domain2D& dom = gc::domain_2d();
  // The step length is 0 and no source, friction or link fields are set, so their pointers stay
  // null and the SX counts are 0.
  call_calcs(true, false, f, g, static_cast<real>(dom.cell_a), static_cast<real>(dom.cell_b),
             static_cast<real>(commands::control_settings().times.start_time), real(0), domain);
  if (static_cast<std::size_t>(domain) > l.domains.size() || l.w.a == nullptr) return;
  const AdLink::Domain& r = l.domains[static_cast<std::size_t>(domain - 1)];
  // This is a view into the workspace, not a copy: it shows the first constituent's values after
  // the start call, and is valid only as long as the workspace is.
  if (r.on) d.ad_start = std::span<real>(l.w.a + (r.conc - 1), n);
}

std::span<const real> ad_concentrations(int domain, std::size_t cells) {
  const AdLink& l = ad_link();
  if (domain < 1 || static_cast<std::size_t>(domain) > l.domains.size() || l.w.a == nullptr) return {};
  const AdLink::Domain& r = l.domains[static_cast<std::size_t>(domain - 1)];
  if (!r.on || r.count < 1) return {};
  // Constituents follow one another, each over the full grid. With 1000 cells, the second starts
  // at element 1000, so the caller must pass the same padded cell count the module used.
  return std::span<const real>(l.w.a + (r.conc - 1), cells * static_cast<std::size_t>(r.count));
}

std::vector<std::span<const real>> ad_masses(int domain, std::size_t cells) {
  const AdLink& l = ad_link();
  std::vector<std::span<const real>> out;
  if (domain < 1 || static_cast<std::size_t>(domain) > l.domains.size() || l.w.a == nullptr) return out;
  const AdLink::Domain& r = l.domains[static_cast<std::size_t>(domain - 1)];
  // The arrays are offered only if their recorded size equals the caller's grid; otherwise the
  // result is empty.
  if (!r.on || r.mass_cells != static_cast<std::int64_t>(cells)) return out;
  // Constituents without a mass array are left out, so a position in the result matches the
  // constituent number only when all of them have one.
  for (const std::int64_t at : r.mass_now)
    if (at >= 1) out.emplace_back(l.w.a + (at - 1), cells);
  return out;
}

void ad_domain_current(std::int32_t* domain) { KDAD_INIT_2D_DOMAIN(domain); }

void ad_finalise_domain(std::int32_t domain, std::int32_t n_domains, const rs::WorkspaceRefs& w) {
  // The sizes come from the current domain and not from the number passed in, so the caller must
  // have made that domain current.
  gc::Domain2D& dom = gc::domain_2d();
  const std::int32_t nx = dom.nx, ny = dom.ny;
  KDAD_FINALISE(&domain, &n_domains, &nx, &ny, w.a, w.ia, w.l, w.d, w.c != nullptr ? w.c : kNoText, w.c_len);
}

}  // namespace kivran::module_runs
