/*
 * Ties 2D boundary lines to 1D nodes, lowers bed points between SX cells and gathers the cells of
 * SA and rainfall regions. For an HX line, hx_line_connections finds the connections snapped to
 * its vertices, stores them as node pairs with weights, and has connection_weights bring two
 * neighbouring pairs onto common nodes so that the vertices between can be interpolated.
 * BcReaderContext holds the current object, its vertex links and the connections; set_object must
 * come before work on an object, and the check for unused connections after the searches that mark
 * them used. Many faults only set an error flag, so that further faults can be reported before the
 * run stops. Connections, vertices and nodes are numbered from 1.
 */
#include "boundary_database/bc_connections.h"

#include <algorithm>
#include <cmath>

#include "boundary_database/bc_link_cells.h"
#include "boundary_database/bc_messages.h"
#include "core/exit_state.h"
#include "core/line_reader.h"
#include "core/messages.h"
#include "core/numbers.h"
#include "core/snapping.h"
#include "core/text.h"
#include "geometry_control/domain_2d.h"
#include "gis/geom_mod.h"
#include "gis/gis_exits.h"

namespace kivran::boundary_database {
namespace {

// A numbered message at (x, y) with an optional second line and first detail text.
void located(int blank, std::string_view line1, std::string_view line2, std::string_view detail, double x,
             double y) {
  // The detail is put in the shared message record before posting; an empty one overwrites what an
  // earlier message left there.
  core::message_record().detail(1) = detail;
  core::post_message(blank, line1, line2, {}, x, y);
}

using core::trimmed;

bool near_vertex(const BcReaderContext& c, const BcConnection& e, int v) {
  return core::snaps(e.x, e.y, core::at1(c.px, v), core::at1(c.py, v), c.snap_tolerance);
}

// The first connection of any kind at vertex v from entry `from` on (1-based), or -1.
int connection_from(const BcReaderContext& c, int v, int from) {
  for (int k = from; k <= static_cast<int>(c.connections.size()); ++k)
    if (near_vertex(c, core::at1(c.connections, k), v)) return k;
  return -1;
}

BcConnection& conn(BcReaderContext& c, int k) { return c.connections.at(core::index0(k)); }

std::string id(const BcReaderContext& c, int n) { return trimmed(node_id_of(n, c.net_ids, c.ext_ids)); }

void node_position(const BcReaderContext& c, int n, double& x, double& y) {
  x = element_ref_of(n, c.net_x, c.ext_x, c.nx1d(), c.nnet());
  y = element_ref_of(n, c.net_y, c.ext_y, c.nx1d(), c.nnet());
}

void report_2061(BcReaderContext& c, int v) {
  std::string text = "ERROR 2061 - Could not find a CN connection snapped to the end of HX line.";
  if (!core::str_is_blank(c.name)) text = trimmed(text) + "  HX Name = " + trimmed(c.name);
  located(1, text, {}, {}, core::at1(c.px, v), core::at1(c.py, v));
  c.error = true;
}

}  // namespace

// Both ends are tried against the nodes before any unit is looked at, so a node at the last vertex
// beats a unit at the first. The tolerance is strict and applies to x and y separately. far is set
// only when something is found.
int connection_line_node(std::span<const double> x, std::span<const double> y, const SnapPoints& nodes,
                         const SnapPoints& units, double tolerance, std::size_t& far) {
  if (x.empty() || y.size() < x.size()) return 0;
  const std::size_t last = x.size() - 1;
  for (const SnapPoints* set : {&nodes, &units}) {
    for (const std::size_t end : {std::size_t{0}, last}) {
      for (std::size_t k = 0; k < set->x.size() && k < set->y.size(); ++k) {
        if (std::fabs(set->x[k] - x[end]) < tolerance && std::fabs(set->y[k] - y[end]) < tolerance) {
          far = end == 0 ? last : 0;
          // Units are numbered after the nodes: with 40 nodes the third unit is returned as 43.
          return static_cast<int>(k) + 1 + (set == &units ? static_cast<int>(nodes.x.size()) : 0);
        }
      }
    }
  }
  return 0;
}

bool cn_line_connection(std::span<const double> x, std::span<const double> y, const SnapPoints& nodes,
                        const SnapPoints& units, double tolerance, const std::string& name, double f,
                        BcConnection& c) {
  std::size_t far = 0;
  const int node = connection_line_node(x, y, nodes, units, tolerance, far);
  if (node == 0) {
    core::post_message(1, "ERROR 2024 - Could not find a 1D node snapped to CN line.", "CN Name = " + name, {},
                       x.empty() ? core::kNoLocation : x[0], y.empty() ? core::kNoLocation : y[0]);
    return false;
  }
  c = BcConnection{};
  // Kind 0 marks a connection to a 1D node, the only kind set_vertex_connections accepts. Its
  // position is the line's end away from the node, which is where a boundary line has to snap.
  c.kind = 0;
  c.node = node;
  c.x = x[far];
  c.y = y[far];
  // A weight that is zero, negative or below 1e-5 counts as 1.0, so a CN line without a factor
  // carries its node in full.
  c.f = static_cast<real>(f < 1e-5 ? 1.0 : f);
  return true;
}

// To be called before a connection is added: with most = 100, 99 held pass and 100 held stop the
// run. A negative limit counts as zero.
void check_connection_room(std::size_t held, int most) {
  if (held < static_cast<std::size_t>(std::max(most, 0))) return;
  core::post_message(1, "ERROR 2023 - Exceeded maximum allowable connection (CN and SC) objects in a single 2d_bc layer.",
                     "Maximum allowed = " + std::to_string(most));
  core::gis_exits();
}

// A single snapped node is used even where the CN line names another one; the conflict is reported
// and flagged, but the node is still returned. With several snapped nodes the result is 0,
// whatever the CN line says.
int sx_object_node(int snapped, int node, int cn_node, const std::string& name, double x, double y, bool& error) {
  const std::string detail = "SX Name = " + name;
  if (snapped == 1) {
    if (cn_node != 0 && cn_node != node) {
      core::post_message(1,
                         "ERROR 2026 - 1D node snapped to 2D SX object is different to 1D node at end of CN that is "
                         "also snapped to the SX object.",
                         detail, {}, x, y);
      error = true;
    }
    return node;
  }
  if (snapped >= 2) {
    core::post_message(1, "ERROR 2027 - Found more than one 1D node snapped to 2D SX object.", detail, {}, x, y);
    error = true;
    return 0;
  }
  if (cn_node != 0) return cn_node;
  core::post_message(1, "ERROR 2028 - Could not find a CN object or 1D node snapped to 2D SX object.", detail, {}, x,
                     y);
  error = true;
  return 0;
}

bool report_unused_connections(const BcReaderContext& c, bool unused_is_error, int log_unit) {
  core::write_console_and_log(log_unit, "Checking all connection objects are used...");
  bool error = false;
  for (const BcConnection& e : c.connections) {
    if (e.used) continue;
    core::post_message(1,
                       std::string(unused_is_error ? "ERROR" : "WARNING") +
                           " 2051 - Connection object unused or not snapped to a 2D HX or 2D SX object.",
                       {}, {}, e.x, e.y);
    // Each unused connection gets its own message; the result is true only if there was one and
    // the rules treat it as an error.
    error = error || unused_is_error;
  }
  core::write_console_and_log(log_unit, "...Finished.");
  return error;
}

void BcReaderContext::set_object(std::vector<double> x, std::vector<double> y, std::string_view object_name) {
  px = std::move(x);
  py = std::move(y);
  name = std::string(object_name);
  // One fresh link per vertex, so nothing of the previous object's nodes or weights remains.
  links.assign(px.size(), VertexLink{});
}

// Takes the first connection of this kind at the vertex and marks it used, which keeps it out of
// the report of unused connections. k is its 1-based number, or -1 when there is none.
bool find_connection_at_point(BcReaderContext& c, int v, int kind, int& k) {
  for (std::size_t e = 0; e < c.connections.size(); ++e) {
    if (c.connections[e].kind == kind && near_vertex(c, c.connections[e], v)) {
      c.connections[e].used = true;
      k = static_cast<int>(e) + 1;
      return true;
    }
  }
  k = -1;
  return false;
}

bool find_connection_at_point2(BcReaderContext& c, int v, int kind, int& k) {
  return find_connection_at_point(c, v, kind, k);
}

// k1 must be a valid entry; k2 below 1 means that the vertex has a single connection.
void set_vertex_connections(BcReaderContext& c, int v, int k1, int k2) {
  // Only a connection to a 1D node may be an SC connection.
  auto to_node = [&c](int k) -> const BcConnection& {
    const BcConnection& n = conn(c, k);
    // A connection of the wrong kind is reported but still handed back, so the link gets filled
    // and checking goes on.
    if (n.kind != 0) {
      located(1, "ERROR 2062 - SC connection cannot connect to a HX line.", {}, {}, n.x, n.y);
      c.error = true;
    }
    return n;
  };
  VertexLink& l = c.link(v);
  const BcConnection& a = to_node(k1);
  l.node1 = a.node;
  l.w1 = a.f;
  if (k2 >= 1) {
    const BcConnection& b = to_node(k2);
    l.node2 = b.node;
    l.w2 = b.f;
    return;
  }
  if (std::abs(static_cast<double>(l.w1) - 1.0) > 0.0001) {
    located(1, "ERROR 2063 - Single CN connection to 1D Node must have a weighting factor (f) of 1.0.", {},
            "1D Node ID = " + id(c, l.node1), a.x, a.y);
    c.error = true;
  }
  // A single node fills both places, each with weight 1. connection_weights recognises a single
  // node by node1 == node2 and counts only one of the two weights.
  l.node2 = l.node1;
  l.w2 = real(1);
}

void swap_bc_entries(BcReaderContext& c, int v) {
  VertexLink& l = c.link(v);
  std::swap(l.node1, l.node2);
  std::swap(l.w1, l.w2);
}

// Numbers 1 to nnet are network nodes and those after them the extra ones: with 40 network nodes,
// 43 is the third extra id. Any other number gives "Unidentified".
std::string node_id_of(int n, const std::vector<std::string>& net_ids, const std::vector<std::string>& ext_ids) {
  const int nnet = static_cast<int>(net_ids.size());
  const int nx1d = static_cast<int>(ext_ids.size());
  if (n >= 1 && n <= nnet) return core::pad(core::at1(net_ids, n), 36);
  if (n > nnet && n <= nnet + nx1d) return core::pad(core::pad(ext_ids[static_cast<std::size_t>(n - nnet - 1)], 12), 36);
  return core::pad("Unidentified", 36);
}

// Numbered as in node_id_of, but the lists' own lengths are tested too, because the counts come
// separately. An unknown number gives 0.0.
double element_ref_of(int n, const std::vector<double>& net, const std::vector<double>& ext, int nx1d, int nnet) {
  if (n >= 1 && n <= nnet && n <= static_cast<int>(net.size())) return core::at1(net, n);
  if (n > nnet && n <= nnet + nx1d && n - nnet <= static_cast<int>(ext.size()))
    return ext[static_cast<std::size_t>(n - nnet - 1)];
  return 0.0;
}

// Reduces the node pairs at vertices p and q to two nodes a and b that serve the whole stretch,
// with the weight of each at either end. A false result leaves w untouched. Weights that fail the
// sum check set c.error but still return true.
bool connection_weights(BcReaderContext& c, int p, int q, StretchWeights& w) {
  const VertexLink& P = c.link(p);
  const VertexLink& Q = c.link(q);
  const int p1 = P.node1, p2 = P.node2, q1 = Q.node1, q2 = Q.node2;
  StretchWeights r;
  bool single_b = false;  // three nodes on adjacent vertices: no second node
  // Three different nodes cannot be written as one pair, so any vertex between p and q makes this
  // an error.
  auto three_nodes = [&](int a, real wap, real waq) {
    if (q - p >= 2) {
      core::post_message(1, "ERROR 2064 - Cannot interpolate along a polyline between connections that connect to "
                            "three or more 1D nodes.",
                         "Connected 1D Nodes: " + id(c, p1) + ", " + id(c, p2) + ", " + id(c, q1) + ", " + id(c, q2));
      c.error = true;
      return false;
    }
    // Nothing lies between adjacent vertices: each end keeps its own pair, and the weight
    // check below tests those pairs.
    r.a = a;
    r.wa_p = wap;
    r.wa_q = waq;
    single_b = true;
    return true;
  };
  // The order of these cases matters: the first takes four equal nodes, and the later ones rely on
  // that having been ruled out.
  if (p1 == q1 && p2 == q2 && p2 == p1) {
    // The second weights are set to 0 because a single node carries weight 1 in both places, which
    // would add up to 2.
    r = {p1, p2, P.w1, Q.w1, real(0), real(0)};
  } else if (p1 == q1 && p2 == q2) {
    r = {p1, p2, P.w1, Q.w1, P.w2, Q.w2};
  } else if (p1 == q1 && p2 != q2 && p2 == p1) {
    // P has a single node and Q shares it with another. With P on node 5 and Q on 5 (0.6) and 8
    // (0.4), a = 5 runs from 1 to 0.6 and b = 8 from 0 to 0.4.
    r = {p1, q2, P.w1, Q.w1, real(0), Q.w2};
  } else if (p1 == q1 && p2 != q2 && q2 == q1) {
    r = {p1, p2, P.w1, Q.w1, P.w2, real(0)};
  } else if (p1 != q1 && p2 == q2 && p1 == p2) {
    // The shared node is in second place here, so it becomes a and its w2 is used.
    r = {p2, q1, P.w2, Q.w2, real(0), Q.w1};
  } else if (p1 != q1 && p2 == q2 && q1 == q2) {
    r = {p2, p1, P.w2, Q.w2, P.w1, real(0)};
  } else if (p1 != q1 && p2 != q2 && p1 == p2 && q1 == q2) {
    // A different single node at each end: the weight passes from p1 wholly to q1 along the
    // stretch.
    r = {p1, q1, real(1), real(0), real(0), real(1)};
  } else if (p1 == q1) {
    if (!three_nodes(p1, P.w1, Q.w1)) return false;
  } else if (p2 == q2) {
    if (!three_nodes(p2, P.w2, Q.w2)) return false;
  } else {
    const std::string text = c.reader_tag.empty() ? "ERROR 2065 - Unresolvable connections to 1D Nodes: "
                                                  : "ERROR 2065 - " + c.reader_tag + "Unresolvable connections to 1D Nodes: ";
    const std::string line = text + id(c, p1) + ", " + id(c, p2) + ", " + id(c, q1) + ", " + id(c, q2);
    for (int n : {p1, q1, p2, q2}) {
      double x = 0, y = 0;
      node_position(c, n, x, y);
      located(1, line, {}, {}, x, y);
    }
    c.error = true;
    return false;
  }
  w = r;
  // The two weights at one end must add up to 1 within 0.0001. A failure is shown at both nodes.
  auto check_end = [&](real wa, real wb_own) {
    if (std::abs(static_cast<double>(wa) - 1.0 + static_cast<double>(wb_own)) <= 0.0001) return;
    const std::string line = "ERROR 2066 - Weighting factors do not add up to 1.0 at connections to 1D Nodes " +
                             id(c, r.a) + " and " + id(c, r.b);
    double x = 0, y = 0;
    node_position(c, r.a, x, y);
    located(1, line, {}, {}, x, y);
    node_position(c, r.b, x, y);
    located(1, line, {}, {}, x, y);
    c.error = true;
  };
  if (single_b) {
    // Each end's own pair: its two weights must add up to 1.
    r.b = p1 == q1 ? (p2 != p1 ? p2 : q2) : (p1 != p2 ? p1 : q1);
    check_end(P.w1, P.w2);
    check_end(Q.w1, Q.w2);
    w.b = r.b;
    return true;
  }
  check_end(r.wa_p, r.wb_p);
  check_end(r.wa_q, r.wb_q);
  return true;
}

// The first and the last vertex must have a connection; those between may go without. ok is only
// ever set to false, so the caller must start it as true.
void hx_line_connections(BcReaderContext& c, bool& ok) {
  if (c.nvert() < 1) return;
  int k1 = connection_from(c, 1, 1);
  if (k1 < 0) {
    report_2061(c, 1);
    ok = false;
    return;
  }
  // The search goes on behind k1, so a second connection at the same vertex is found and not the
  // first again. Both are marked used.
  int k2 = connection_from(c, 1, k1 + 1);
  conn(c, k1).used = true;
  if (k2 > 0) conn(c, k2).used = true;
  set_vertex_connections(c, 1, k1, k2);
  int p = 1;
  for (int v = 2; v <= c.nvert(); ++v) {
    k1 = connection_from(c, v, 1);
    if (k1 < 0) {
      if (v == c.nvert()) {
        report_2061(c, v);
        ok = false;
      }
      // A vertex without a connection is left open until the next connected one is found, and is
      // then filled by interpolation.
      continue;
    }
    k2 = connection_from(c, v, k1 + 1);
    conn(c, k1).used = true;
    if (k2 > 0) conn(c, k2).used = true;
    set_vertex_connections(c, v, k1, k2);
    // Lines the pair up with the one at p: with 5 and 8 at p, a pair 8 and 5 is turned round to
    // match. Where that does not help, connection_weights also looks for a match in second place.
    if (c.link(v).node1 != c.link(p).node1) swap_bc_entries(c, v);
    StretchWeights w;
    const bool resolved = connection_weights(c, p, v, w);
    if (resolved && v - p >= 2) {
      auto seg = [&](int m) {
        const auto a = core::index0(m);
        return static_cast<double>(gis::geom_distance(real(c.px[a]), real(c.py[a]), real(c.px[a + 1]), real(c.py[a + 1])));
      };
      double total = 0.0;
      for (int m = p; m < v; ++m) total += seg(m);
      // The weights below are divided by the length of the stretch, so vertices that all coincide
      // end the run here.
      if (total < 1e-5) {
        core::post_message(0, "tdist = 0 in kdrdbcf");
        gis::gisExits();
      }
      double s = 0.0;
      for (int m = p + 1; m < v; ++m) {
        // s is the distance from p to vertex m. On four equal segments with a going from 1 to 0,
        // the vertices between get w1 = 0.75, 0.5 and 0.25.
        s += seg(m - 1);
        const real r = static_cast<real>(s / total);
        VertexLink& l = c.link(m);
        l.node1 = w.a;
        l.node2 = w.b;
        l.w1 = w.wa_p + r * (w.wa_q - w.wa_p);
        l.w2 = w.wb_p + r * (w.wb_q - w.wb_p);
      }
    }
    // The next stretch starts here even if this one could not be resolved, so later faults on the
    // line are still found.
    p = v;
  }
}

void read_bc_parameter(const BcReaderContext& c, std::string_view field, real& value, real default_value,
                       bool& given) {
  if (core::str_is_blank(field)) {
    value = default_value;
    given = false;
    return;
  }
  // A fixed-width real: blanks inside the field are ignored.
  std::string packed;
  // Only the first 10 characters count, and blanks among them are dropped: "1 2.5" reads as 12.5.
  // A field with text only after the tenth character leaves packed empty and ends in the error
  // below.
  for (char ch : field.substr(0, std::min<std::size_t>(field.size(), 10)))
    if (ch != ' ') packed += ch;
  double v = 0.0;
  if (!packed.empty() && core::parse_real(packed, v)) {
    value = static_cast<real>(v);
    given = true;
    return;
  }
  const std::string text = "ERROR 2058 - Reading BC parameter value: " + trimmed(field);
  if (c.object_located && !c.px.empty())
    located(1, text, {}, {}, c.px[0], c.py[0]);
  else
    core::post_message(1, text);
  gis::gisExits();
}

// Lowers the points between neighbouring selected cells to the given bed and tells whether any was
// changed. Points on the outer edge of the selection are not touched. The lists are read up to the
// shorter length.
bool lower_sx_zpts(int domain, int sgs_arg, const std::vector<int>& ci, const std::vector<int>& cj, real bed,
                   const SxZptGrids& g, const SxLoweringSettings& s) {
  const std::size_t n = std::min(ci.size(), cj.size());
  if (n == 0) return false;
  bool lowered = false;
  std::vector<unsigned char> flag(static_cast<std::size_t>(g.nrow) * static_cast<std::size_t>(g.ncol), 0);
  auto in = [&](int i, int j) { return i >= 1 && j >= 1 && i <= g.nrow && j <= g.ncol; };
  auto at = [&](int i, int j) -> unsigned char& {
    return flag[core::index0(i) + core::index0(j) * static_cast<std::size_t>(g.nrow)];
  };
  int imin = ci[0], imax = ci[0], jmin = cj[0], jmax = cj[0];
  for (std::size_t k = 0; k < n; ++k) {
    // The grids are offset by 2 from the cell numbers, so cell (5, 7) is flagged at (7, 9). A cell
    // that falls outside is left out.
    if (in(ci[k] + 2, cj[k] + 2)) at(ci[k] + 2, cj[k] + 2) = 1;
    imin = std::min(imin, ci[k]), imax = std::max(imax, ci[k]);
    jmin = std::min(jmin, cj[k]), jmax = std::max(jmax, cj[k]);
  }
  // False outside the grid, so the loop below can ask for neighbours at the edge without a test of
  // its own.
  auto flagged = [&](int i, int j) { return in(i, j) && at(i, j) != 0; };
  const geometry_control::Domain2D& dom = geometry_control::domain_2d();
  auto lower = [&](real* grid, int i, int j, real depth, const char* label, int kind) {
    real& d = g.at(grid, i, j);
    // What is compared with the bed is depth - d. With depth 0.1, d = -5 and bed 4 the value is
    // 5.1, so amount is 1.1 and d becomes -3.9, which brings depth - d to 4. Values at or below
    // the bed stay.
    if (!(depth - d > bed)) return;
    // Must be worked out before d is overwritten, since both the report and the update below need
    // it.
    const real amount = (depth - d) - bed;
    d = depth - bed;
    lowered = true;
    double x = 0, y = 0;
    if (kind == 4) dom.v_face_point(i, j, x, y);
    else if (kind == 3) dom.u_face_point(i, j, x, y);
    else dom.corner_point(i, j, x, y);
    report_sx_lowered(label, static_cast<double>(amount), static_cast<double>(s.report_threshold), s.unit_label, 0,
                      kGridReaderRules, x, y);
    // Passed on for the ZV and ZU points only; a corner (kind 0) has no such update.
    if (s.sgs && kind != 0 && s.sgs_update != nullptr) s.sgs_update(domain, sgs_arg, kind, i, j, d, amount);
  };
  // The flagged cells run from imin + 2 to imax + 2 in grid numbers; the margin of one on each
  // side is rejected by flagged.
  for (int i = imin + 1; i <= imax + 3; ++i) {
    for (int j = jmin + 1; j <= jmax + 3; ++j) {
      if (!flagged(i, j)) continue;
      // A point is lowered only if the cells on both its sides are selected. Cells (5, 7) and (6,
      // 7) lead to ZV at (7, 9) alone; ZH needs the diagonal neighbour.
      if (flagged(i + 1, j)) lower(g.zv, i, j, s.side_wet_dry, "ZV", 4);
      if (flagged(i, j + 1)) lower(g.zu, i, j, s.side_wet_dry, "ZU", 3);
      if (flagged(i + 1, j + 1)) lower(g.zh, i, j, s.cell_wet_dry, "ZH", 0);
    }
  }
  return lowered;
}

// ---- SA and rainfall regions -------------------------------------------------------------

void RegionTables::size(int slots, int cells, int rows, int cols, int gauge_slots) {
  // Empties the tables and fixes their capacity, so it has to run before the first cell is
  // assigned and drops earlier regions if run again.
  nslot = slots;
  ncap = cells;
  nreg = 0;
  names.assign(static_cast<std::size_t>(slots), std::string());
  values.assign(static_cast<std::size_t>(slots), {});
  cell_count.assign(static_cast<std::size_t>(slots), 0);
  cell_i.assign(static_cast<std::size_t>(slots), std::vector<int>(static_cast<std::size_t>(cells), 0));
  cell_j.assign(static_cast<std::size_t>(slots), std::vector<int>(static_cast<std::size_t>(cells), 0));
  gauge_slot.assign(static_cast<std::size_t>(slots), 0);
  triggers.assign(static_cast<std::size_t>(slots), {});
  nrow = rows;
  ncol = cols;
  n_gauge_slots = gauge_slots;
  // The product is formed in size_t, so large grids do not overflow an int. A negative number of
  // gauge slots gives an empty table.
  gauge_factor.assign(static_cast<std::size_t>(rows) * static_cast<std::size_t>(cols) *
                          static_cast<std::size_t>(std::max(gauge_slots, 0)),
                      real(0));
  gauge_slots_used = 0;
}

// Rows run fastest, then columns, then slots: with 10 rows and 20 columns, (3, 2, 2) is element
// 212. An index beyond the table throws.
real& RegionTables::factor(int i, int j, int s) {
  return gauge_factor.at(core::index0(i) +
                         static_cast<std::size_t>(nrow) *
                             (core::index0(j) + static_cast<std::size_t>(ncol) * core::index0(s)));
}

namespace {

void apply_gauge(int i, int j, int slot, const RegionObject& o, RegionTables& t, bool& error) {
  if (slot < 1 || slot > t.n_gauge_slots || i < 1 || j < 1 || i > t.nrow || j > t.ncol) {
    core::post_message(1, "ERROR 2055 - Rainfall gauge table is full.", "Rainfall Gauge = " + trimmed(o.name));
    error = true;
    return;
  }
  real& f = t.factor(i, j, slot);
  // A zero factor means that the slot is still free for this cell. With one gauge per cell all
  // gauges share slot 1, so any second gauge is caught; otherwise only the same gauge applied
  // twice is.
  if (f > real(0)) {
    double x = 0, y = 0;
    geometry_control::domain_2d().cell_centre(i, j, x, y);
    if (t.one_gauge_per_cell)
      core::post_message(0, "ERROR 2070 - More than one rainfall gauge applied to 2D cell.",
                         "To apply more than one gauge use \"Rainfall Gauges == Unlimited per Cell\".", {}, x, y);
    else
      located(0, "ERROR 2070 - Same rainfall gauge applied to 2D cell more than once.", {},
              "Rainfall Gauge = " + trimmed(o.name), x, y);
    error = true;
    return;
  }
  f = o.values[0] * o.values[1];
}

}  // namespace

// Adds one cell to the region with the object's name, or opens a new region for it. Trailing
// blanks in names do not count, and the first match wins. i and j are plain cell numbers; the
// tables hold them with the offset of 2.
void assign_gauge_to_cells(int i, int j, const RegionObject& o, RegionTables& t, bool& error) {
  const std::string key(core::trim_right(o.name));
  int m = 0;
  for (int e = 1; e <= t.nreg; ++e) {
    const auto k = core::index0(e);
    if (std::string(core::trim_right(t.names[k])) != key) continue;
    // With compare_values the same name with other values is a region of its own.
    if (o.compare_values && t.values[k] != o.values) continue;
    m = e;
    break;
  }
  const int si = i + 2, sj = j + 2;
  if (m > 0) {
    const auto k = core::index0(m);
    // The last column of the cell list holds the kind marker.
    if (t.cell_count[k] >= t.ncap - 1) {
      // With ncap = 100 a region holds 99 cells; one more would overwrite the marker.
      core::post_message(1, "ERROR 2055 - Too many cells in one SA or rainfall region.",
                         "Region Name = " + trimmed(o.name));
      error = true;
      return;
    }
    const int c = ++t.cell_count[k];
    core::at1(t.cell_i[k], c) = si;
    core::at1(t.cell_j[k], c) = sj;
    if (o.gauge) apply_gauge(si, sj, t.gauge_slot[k], o, t, error);
    return;
  }
  // Below 2 there is no room for a cell and the marker together.
  if (t.nreg >= t.nslot || t.ncap < 2) {
    core::post_message(1, "ERROR 2055 - Too many SA or rainfall regions.", "Region Name = " + trimmed(o.name));
    error = true;
    return;
  }
  m = ++t.nreg;
  const auto k = core::index0(m);
  t.names[k] = o.name;
  if (o.compare_values) {
    t.values[k] = o.values;
  } else {
    t.values[k] = {};
    // Values that are not compared are replaced by a marker: -2 for a gauge region, -1 for any
    // other.
    t.values[k][0] = o.gauge ? real(-2) : real(-1);
  }
  if (o.trigger || o.po) {
    SaTriggerRecord& tr = t.triggers[k];
    // Only the first 40 characters are searched, and flow is tested before level, so a type
    // containing both "Q_" and "H_" gets code 30.
    const std::string type = o.trigger_type.substr(0, std::min<std::size_t>(o.trigger_type.size(), 40));
    if (core::str_contains_nocase(type, "F_") || core::str_contains_nocase(type, "Q_") ||
        core::str_contains_nocase(type, "Flow")) {
      tr.type_code = 30;
    } else if (core::str_contains_nocase(type, "H_") || core::str_contains_nocase(type, "Level")) {
      tr.type_code = 10;
    } else {
      // An unknown type sets the error, but the region and its trigger record are still filled in.
      core::MessageRecord& rec = core::message_record();
      rec.detail(1) = "SA Name = " + trimmed(o.name);
      rec.detail(2) = "SA PO or Trigger Type = " + trimmed(type);
      core::post_message(1, "ERROR 2362 - Could not recognise PO type in SA PO or Trigger attribute.");
      error = true;
    }
    tr.name = core::pad(o.name, 100);
    tr.location = o.trigger_location;
    tr.value = o.trigger_value;
  }
  t.cell_count[k] = 1;
  t.cell_i[k][0] = si;
  t.cell_j[k][0] = sj;
  // The last column of cell_i tells later users what kind of region this is, and assigning further
  // cells leaves it alone.
  int& marker = core::at1(t.cell_i[k], t.ncap);
  if (o.gauge) {
    marker = -1;
    ++t.gauge_slots_used;
    // With several gauges allowed, the third gauge region gets slot 3; a number beyond the table
    // is reported by apply_gauge.
    t.gauge_slot[k] = t.one_gauge_per_cell ? 1 : t.gauge_slots_used;
    apply_gauge(si, sj, t.gauge_slot[k], o, t, error);
  } else {
    // The first option that applies wins: a pit region that also has a trigger is marked -2. A
    // region with none of them gets 0.
    marker = o.sa_pit ? -2 : o.trigger ? -94 : o.po ? -95 : o.stream_only ? -17 : o.stream_default ? -16 : 0;
  }
}

}  // namespace kivran::boundary_database
