#include "classic_run/classic_account.h"

#include <algorithm>
#include <memory>
#include <vector>

#include "boundaries_2d/bc_reader.h"
#include "core/large_pages.h"
#include "kivran/module_reset.h"
#include "network_reader/network_tables.h"
#include "classic_run/classic_boundaries.h"
#include "geometry_control/domain_2d.h"
#include "time_step/classic_mass_balance.h"
#include "time_step/mass_balance.h"

namespace kivran::classic_run {

namespace {

namespace cs = kivran::classic_solver;
namespace ts = kivran::time_step;
namespace b2 = kivran::boundaries_2d;

// Boundary-list kinds the account books as head boundaries.
constexpr std::int32_t kListHT = 1, kListHS = 2, kListHQ = 3, kListHX = 7;

// What the account of a domain keeps of its own: the level at the start of the half step (only
// where a level is shorter than the grid), the boundary cells' net outflow, the booking
// scratch, the cell errors and the listed cells. The grids are zeros until written.
struct AccountStore {
  core::ZeroedArray<std::int32_t> scratch;
  core::ZeroedArray<real> start, net, errors;
  std::vector<std::int32_t> kind, link, ci, cj;
  // The HX cells' links: booked as a head boundary (1, a converted QT line) or as an exchange
  // with the node that takes their flow; the volume each 1D node exchanged.
  std::vector<std::int32_t> link_kind, link_node;
  std::vector<real> node_exchange;
  std::vector<std::size_t> prescribed;  // the cells of constant-flow and velocity boundaries
};

std::vector<std::unique_ptr<AccountStore>>& stores() {
  static std::vector<std::unique_ptr<AccountStore>> s;
  return s;
}

[[maybe_unused]] const bool kResetAdded = add_module_reset([] { stores().clear(); });

AccountStore& store_of(const cs::ClassicDomain<real>& d) {
  std::vector<std::unique_ptr<AccountStore>>& s = stores();
  const auto k = static_cast<std::size_t>(d.number - 1);
  if (s.size() <= k) s.resize(k + 1);
  if (!s[k]) {
    s[k] = std::make_unique<AccountStore>();
    AccountStore& a = *s[k];
    const std::size_t n = d.g.cells();
    a.scratch.assign(n, 0);
    // A copy of the start levels only where a level is shorter than the grid.
    if (std::min(d.f.h1.size(), d.f.h2.size()) < n) a.start.assign(n, real(0));
    a.net.assign(n, real(0));
    a.errors.assign(3 * n, real(0));
    // The level boundaries of the domain, as its boundary file listed them.
    if (const b2::BcSlots* listed = classic_bc_slots(d.number)) {
      const b2::BcSlots& slots = *listed;
      for (const auto& [kind, code] : {std::pair{b2::kHT, kListHT}, std::pair{b2::kHS, kListHS}, std::pair{b2::kHQ, kListHQ}})
        for (const b2::BcSlot& c : slots[kind]) {
          if (!d.g.inside(c.i, c.j)) continue;
          a.kind.push_back(code);
          a.link.push_back(0);
          a.ci.push_back(c.i);
          a.cj.push_back(c.j);
        }
      // A converted QT line's cells are no link: they take the line's flow as a source.
      for (const b2::BcSlot& c : slots[b2::kHX]) {
        if (!d.g.inside(c.i, c.j) || b2::qt_line_cell(c)) continue;
        a.kind.push_back(kListHX);
        a.link_kind.push_back(0);
        a.link_node.push_back(c.flow_node != 0 ? c.flow_node : c.node1);
        a.link.push_back(static_cast<std::int32_t>(a.link_kind.size()));
        a.ci.push_back(c.i);
        a.cj.push_back(c.j);
      }
      // The network steps the nodes it generated for the boundary lines with its own.
      a.node_exchange.assign(static_cast<std::size_t>(std::max(network_reader::network_1d().total_node_count, 0)),
                             real(0));
      for (const b2::BcKind kind : {b2::kQC, b2::kVT, b2::kVC})
        for (const b2::BcSlot& c : slots[kind])
          if (d.g.inside(c.i, c.j)) a.prescribed.push_back(d.g.at(c.i, c.j));
      std::sort(a.prescribed.begin(), a.prescribed.end());
      a.prescribed.erase(std::unique(a.prescribed.begin(), a.prescribed.end()), a.prescribed.end());
    }
    // A nested domain's edge is a level boundary to its account: what crosses it the parent
    // books as its source.
    for (const cs::NestCell& c : d.nest.cells) {
      if (!d.g.inside(c.i, c.j)) continue;
      a.kind.push_back(kListHT);
      a.link.push_back(0);
      a.ci.push_back(c.i);
      a.cj.push_back(c.j);
    }
  }
  return *s[k];
}

// The account reads the solver's fields; it writes only its own arrays and, in the corrector,
// the levels.
template <class T>
geometry_control::GridView<T> view(std::span<const T> s, const cs::SolverGrid& g, std::size_t plane = 0) {
  T* p = s.size() >= (plane + 1) * g.cells() ? const_cast<T*>(s.data()) + plane * g.cells() : nullptr;
  return {p, g.nx, g.ny};
}
template <class T>
geometry_control::GridView<T> view(std::span<T> s, const cs::SolverGrid& g, std::size_t plane = 0) {
  return view(std::span<const T>(s), g, plane);
}

// The arrays of domain d with the levels of time level 1 (after a U half step or inside a U
// sweep) or 2, the other level as the start.
ts::ClassicBalanceArrays arrays_of(cs::ClassicDomain<real>& d, AccountStore& a, bool level_1) {
  const cs::SolverGrid& g = d.g;
  const cs::SweepFields<real>& f = d.f;
  ts::ClassicBalanceArrays r;
  r.excluded = view(f.hbc, g);  // levels imposed: their water is booked by the boundary flows
  r.counted = view(f.cact, g);
  // Dry cells hold their rain and the wet/dry film: counted with their sources' inflow, so
  // that water a cell holds as it dries or wets stays in the account.
  r.counted_no_sink = view(f.cdry, g);
  r.evaluate_boundary = view(f.cact, g);
  r.faces = {view(f.uwet, g), view(f.vwet, g), view(f.cact, g), view(f.du, g), view(f.dv, g),
             view(f.wfu, g),  view(f.wfv, g),  view(f.dmu, g),  view(f.dmv, g)};
  r.bc_kind = a.kind, r.bc_link = a.link, r.bc_i = a.ci, r.bc_j = a.cj;
  r.link_kind = a.link_kind, r.link_node = a.link_node, r.node_exchange = a.node_exchange;
  r.network_nodes = static_cast<std::int32_t>(a.node_exchange.size());
  r.h = view(level_1 ? f.h1 : f.h2, g);
  r.u = view(level_1 ? f.u1 : f.u2, g);
  r.v = view(level_1 ? f.v1 : f.v2, g);
  // The other level is the start's: the account only reads it. A level shorter than the grid
  // is read from a copy whose cells past it are zeros.
  std::span<const real> other = level_1 ? f.h2 : f.h1;
  if (other.size() >= g.cells()) {
    r.h_start = view(other, g);
  } else {
    std::copy(other.begin(), other.end(), a.start.begin());
    r.h_start = view(std::span<real>(a.start), g);
  }
  r.source = view(f.qsrc, g);
  r.sx = {view(f.qlnk, g, 0), view(f.qlnk, g, 1)};
  r.d = view(f.dc, g);
  r.net_outflow = view(std::span<real>(a.net), g);
  r.scratch = view(std::span<std::int32_t>(a.scratch), g);
  r.cell_error = {view(std::span<real>(a.errors), g, 0), view(std::span<real>(a.errors), g, 1),
                  view(std::span<real>(a.errors), g, 2)};
  r.row_count = f.row_count;
  r.row_cells = {const_cast<std::int32_t*>(f.row_cells.data()), g.nx, g.ny};
  r.storage_factor = view(f.stor, g);
  r.half_step = d.step_seconds / 2.0;
  if (!f.qfu.empty() && !f.qfv.empty()) {
    r.qfu = view(f.qfu, g), r.qfv = view(f.qfv, g);
    r.kept_flows = true;
  }
  return r;
}

// The flow that the faces of constant-flow and velocity boundaries carry into the solved
// water, as the step's head rates (m3/s). A boundary cell's own faces are the ones its
// velocity is imposed on: one whose cell the solve takes brings water in from beyond the
// grid's edge, one whose cell it does not take hands the water to the solved cell across it.
// Where the sweep kept the flows its continuity took, the face books that flow; otherwise
// the depth is the face's bed below the level of the solved side, as the level solve carries
// it. A face between two solved cells, or two unsolved ones, moves water inside the account
// or outside it and books nothing.
void book_prescribed_faces(const cs::ClassicDomain<real>& d, const AccountStore& a, bool level_1) {
  if (a.prescribed.empty()) return;
  const cs::SolverGrid& g = d.g;
  const cs::SweepFields<real>& f = d.f;
  const std::span<const real> h = level_1 ? f.h1 : f.h2, u = level_1 ? f.u1 : f.u2, v = level_1 ? f.v1 : f.v2;
  auto solved = [&](int i, int j) { return g.inside(i, j) && cs::flag_set(f.cwet[g.at(i, j)]); };
  double inflow = 0;
  for (const std::size_t c : a.prescribed) {
    const int i = static_cast<int>(c % static_cast<std::size_t>(g.nx)) + 1;
    const int j = static_cast<int>(c / static_cast<std::size_t>(g.nx)) + 1;
    const bool own = solved(i, j);
    for (const bool u_face : {true, false}) {
      const int ia = u_face ? i : i + 1, ja = u_face ? j + 1 : j;
      if (own == solved(ia, ja)) continue;
      const std::span<const real> kept = u_face ? f.qfu : f.qfv;
      double q = 0;
      if (c < kept.size()) {
        q = static_cast<double>(kept[c]);
      } else {
        const double velocity = static_cast<double>(u_face ? u[c] : v[c]);
        const double bed = static_cast<double>(u_face ? f.du[c] : f.dv[c]);
        const double depth = bed + static_cast<double>(own ? h[c] : h[g.at(ia, ja)]);
        if (velocity == 0 || !(depth > 0)) continue;
        q = velocity * depth * static_cast<double>(u_face ? d.s.dy : d.s.dx);
      }
      inflow += own ? -q : q;
    }
  }
  const int domain = std::clamp(geometry_control::domains_2d().current, 1, ts::kMaxMassBalanceDomains);
  ts::Flows2D& r = ts::mass_balance_ledger_2d().entries[static_cast<std::size_t>(domain)].rates;
  if (inflow > 0)
    r.h_in += inflow;
  else
    r.h_out += -inflow;
}

// What the parent's link cells were put right by, after its nested domains' sweeps, since its
// account last booked it, as its source rates (level rates over the half step; the account
// makes them volumes).
void book_nest_corrections(cs::ClassicDomain<real>& d) {
  const double area = static_cast<double>(d.s.dx) * static_cast<double>(d.s.dy);
  const double half = static_cast<double>(d.s.dt) / 2.0;
  if (!(area > 0.0) || !(half > 0.0)) return;
  const int domain = std::clamp(geometry_control::domains_2d().current, 1, ts::kMaxMassBalanceDomains);
  ts::Flows2D& r = ts::mass_balance_ledger_2d().entries[static_cast<std::size_t>(domain)].rates;
  for (cs::ClassicDomain<real>* c : d.children) {
    r.ss_in += c->nest.corrected_in / (half * area);
    r.ss_out += c->nest.corrected_out / (half * area);
    c->nest.corrected_in = c->nest.corrected_out = 0;
  }
}

}  // namespace

void classic_account(cs::ClassicDomain<real>& d, bool u_order) {
  AccountStore& a = store_of(d);
  ts::ClassicBalanceArrays arrays = arrays_of(d, a, u_order);
  ts::ClassicBalanceMode mode;
  mode.first_sweep = u_order;
  // The first sweep of a step clears the step's rates, the second books them.
  if (!u_order) {
    book_prescribed_faces(d, a, u_order);
    book_nest_corrections(d);
  }
  ts::classic_row_update(arrays, mode, ts::face_depth_rule_from_control(), ts::corrector_settings_from_control());
  if (u_order) {
    book_prescribed_faces(d, a, u_order);
    book_nest_corrections(d);
  }
}

void classic_account_corrector(cs::ClassicDomain<real>& d) {
  AccountStore& a = store_of(d);
  ts::ClassicBalanceArrays arrays = arrays_of(d, a, d.u_sweep);
  ts::ClassicBalanceMode mode;
  mode.corrector_only = true;
  ts::classic_row_update(arrays, mode, ts::face_depth_rule_from_control(), ts::corrector_settings_from_control());
}

void reset_classic_account() { stores().clear(); }

}  // namespace kivran::classic_run
