// The 1D links handed to the grid solver library: the virtual pipe pits (the library routes
// their water itself) and the SX and HX cells. The library numbers SX and HX cells in the
// order received; the coupling step maps them back through the non-VP SX list and the
// engine's HX order.

#include <string>
#include <vector>

#include "core/console.h"
#include "core/messages.h"
#include "core/numbers.h"
#include "gis/gis_exits.h"
#include "grid_solver_coupling/solver_exchange.h"
#include "grid_solver_coupling/velix_handover.h"

namespace kivran::grid_solver_coupling {

using namespace detail;

namespace {

constexpr int kVirtualInlet = 25, kVirtualOutlet = 26;

// Inlets and outlets both become pits, though only inlets decide which curves are sent.
bool virtual_pit(const VelixChannel& c) {
  return c.virtual_pipe && (c.type == kVirtualInlet || c.type == kVirtualOutlet);
}

}  // namespace

void velix_init_virtual_pipes(VelixModel& m) {
  both("Initialising 1D Virtual Pipe data for VELIX Solver...");
  velix_send_virtual_pipes(m);
  both("...Finished initialising 1D Virtual Pipe data for VELIX Solver.", false);
}

// Works in three steps whose order matters: curves are sent first and numbered, pits then refer to
// those numbers, and the SX cells that no pit took are listed last in non_vp_sx. Run it before
// velix_send_sx, which sends just that list.
void velix_send_virtual_pipes(VelixModel& m) {
  VelixDomain& d = m.domain;
  SolverExchange& x = solver_exchange();
  both("Sending any 1D Virtual Pipe data to VELIX Solver...");
  const int nsx = static_cast<int>(d.sx.size());
  if (nsx >= 1) both("Allocating memory for temporary pit VELIX arrays...");
  // Marks each SX cell taken by a pit; the unmarked ones form the non-VP list at the end.
  std::vector<bool> used(static_cast<std::size_t>(nsx), false);
  // Curves: only those an inlet pit uses, each once, numbered on from the pits and drains.
  const int nc = static_cast<int>(d.pit_curve_table.size());
  // The library's number for each curve of the table, 0 for a curve that was not sent.
  std::vector<int> number(static_cast<std::size_t>(nc), 0);
  int sent = 0, err = 0;
  for (int c = 1; c <= nc; ++c) {
    bool inlet = false;
    for (const VelixChannel& ch : d.channels) inlet = inlet || (ch.type == kVirtualInlet && ch.virtual_pipe && ch.curve == c);
    if (!inlet) continue;
    VelixPitCurve& curve = core::at1(d.pit_curve_table, c);
    // Counts on from the domain's running total, which is not reset here: with 4 curves already
    // counted and table curves 1 and 3 in use, the numbers become 5, 0, 6.
    core::at1(number, c) = ++d.pit_curves;
    ++sent;
    // The shorter of the two columns sets the length, so neither is read past its end.
    int n = static_cast<int>(std::min(curve.depths.size(), curve.flows.size()));
    x.add_pit_discharge_curve(&n, curve.depths.data(), curve.flows.data(), &curve.coefficient, &err);
    check_code(err, "ERROR 2439 - Sending pit depth-discharge hydrograph to VELIX Solver.");
  }
  both("Sent " + itxt(sent) + " virtual pipe pit depth-discharge curves to VELIX Solver.");
  // Pits: one entry per SX cell of the pit's node, by channel and then by SX cell.
  std::vector<int> network, pit, ci, cj, curves;
  std::vector<real> multiplier, outlet, ordering, grade;
  // The pit number sent is v, the channel's 1-based place among all channels, not its place among
  // the pits.
  for (int v = 1; v <= static_cast<int>(d.channels.size()); ++v) {
    const VelixChannel& ch = core::at1(d.channels, v);
    if (!virtual_pit(ch)) continue;
    for (int k = 1; k <= nsx; ++k) {
      const VelixSxCell& sx = core::at1(d.sx, k);
      // A pit channel 7 whose node has SX cells 2 and 5 gives two entries, both with pit number 7.
      // A pit without an SX cell gives none and its record is not looked at.
      if (sx.node != ch.node) continue;
      if (ch.record < 1 || ch.record > static_cast<int>(d.vp_records.size())) should_not_be_here("vpnotIO");
      const VelixVpRecord& r = core::at1(d.vp_records, ch.record);
      int c = 0;
      switch (r.kind) {
        case 1:
          // An outlet pit whose curve no inlet uses gets 0 here, since that curve was never sent.
          // The other two kinds use negative codes, which cannot clash with a curve number.
          c = ch.curve >= 1 && ch.curve <= nc ? core::at1(number, ch.curve) : 0;
          break;
        case 2: c = -1; break;
        case 3: c = -2; break;
        default: should_not_be_here("vpIO");
      }
      // An SX cell can belong to one pit only. Two pit channels on the same node would both claim
      // its cells and end here.
      if (core::at1(used, k)) should_not_be_here("sxvpp");
      core::at1(used, k) = true;
      // The nine arrays grow together, so one position describes one pit entry in all of them.
      network.push_back(r.network), pit.push_back(v), ci.push_back(sx.i), cj.push_back(sx.j), curves.push_back(c);
      multiplier.push_back(r.flow_multiplier), outlet.push_back(r.outlet_factor), ordering.push_back(r.ordering_level);
      // The grade is looked up by node, with 0 for a node that the grade array does not cover.
      grade.push_back(ch.node >= 1 && ch.node <= static_cast<int>(d.inlet_grade.size())
                          ? core::at1(d.inlet_grade, ch.node)
                          : real(0));
    }
  }
  if (!pit.empty()) {
    int n = static_cast<int>(pit.size());
    both("Sending " + itxt(n) + " virtual pipe pits to VELIX Solver...");
    x.add_pipe_networks_type1(&n, network.data(), pit.data(), ci.data(), cj.data(), curves.data(), multiplier.data(),
                              outlet.data(), ordering.data(), grade.data(), &err);
    check_code(err, "ERROR 2435 - Sending pits, SX and SH locations to VELIX Solver.");
  } else {
    core::console_line(" No VELIX virtual pipe pits to send.");
  }
  // Rebuilt on each call, so cells from an earlier handover do not linger.
  d.non_vp_sx.clear();
  if (nsx >= 1) {
    // Ascending order is what later maps the library's numbers back: with 5 SX cells and 2 and 4
    // taken by pits the list is 1, 3, 5, so the library's second SX cell is domain cell 3.
    for (int k = 1; k <= nsx; ++k)
      if (!core::at1(used, k)) d.non_vp_sx.push_back(k);
    both("Indexed " + itxt(static_cast<std::int64_t>(d.non_vp_sx.size())) + " non-VP SX cells from a total of " +
         itxt(nsx) + " SX cells.");
  }
  both("...Finished sending 1D Virtual Pipe data to VELIX Solver.", false);
}

// Sends the cells in the order of non_vp_sx. An empty list, also one that was not built yet, ends
// with a message and no call to the library.
void velix_send_sx(VelixModel& m) {
  const VelixDomain& d = m.domain;
  both("Sending SX locations...");
  int n = static_cast<int>(d.non_vp_sx.size());
  if (n < 1) {
    both("...No non-VP SX locations to send.", false);
    return;
  }
  both("Allocating memory for temporary SX VELIX arrays...");
  std::vector<int> i, j, node;
  // Each k is a 1-based index into d.sx, so the list must stem from the current set of SX cells.
  for (const int k : d.non_vp_sx) {
    const VelixSxCell& c = core::at1(d.sx, k);
    i.push_back(c.i), j.push_back(c.j), node.push_back(c.node);
  }
  int err = 0;
  solver_exchange().add_sx(&n, i.data(), j.data(), node.data(), &err);
  check_code(err, "ERROR 2765 - Sending SX locations to VELIX Solver.");
  both("...Finished sending " + itxt(n) + " non-VP SX locations.", false);
}

void velix_send_hx(VelixModel& m) {
  const VelixDomain& d = m.domain;
  const VelixSettings& s = m.settings;
  both("Sending HX locations...");
  int n = static_cast<int>(d.hx.size());
  if (n < 1) {
    both("...No HX locations to send.", false);
    return;
  }
  both("Allocating memory for temporary HX data arrays...");
  std::vector<int> i, j, node, type;
  std::vector<real> fx, fy;
  for (const VelixHxCell& c : d.hx) {
    // Only the cell's first node is sent; the second one has a bearing on the type flag alone.
    i.push_back(c.i), j.push_back(c.j), node.push_back(c.node);
    // The fractions are read only when the method is on and both grids exist; otherwise the
    // library gets zeros, so the arrays keep one entry per cell.
    const bool grids = s.oblique_method_1 && !d.face_fraction_x.empty() && !d.face_fraction_y.empty();
    fx.push_back(grids ? d.face_fraction_x[at(d, c.i, c.j)] : real(0));
    fy.push_back(grids ? d.face_fraction_y[at(d, c.i, c.j)] : real(0));
    // The level is corrected by the velocity head where the cell asks for it, and under
    // METHOD B where both its nodes are the same.
    type.push_back(c.kind == 1 || (c.node == c.node2 && s.boundary_approach == 2) ? 1 : 0);
  }
  int err = 0;
  // The cells go in the order of d.hx, which any mapping back from the library's HX numbers relies
  // on.
  solver_exchange().add_hx(&n, i.data(), j.data(), node.data(), type.data(), fx.data(), fy.data(), &err);
  check_code(err, "ERROR 2765 - Sending HX locations to VELIX Solver.");
  both("...Finished sending HX locations.", false);
}

}  // namespace kivran::grid_solver_coupling
