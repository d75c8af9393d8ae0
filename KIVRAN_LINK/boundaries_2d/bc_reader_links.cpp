// The boundary control reader's links to 1D: SX cells and their node beds, HX cells with their
// node shares, losses and units, SH/SD source links, and the automatic pit/node connections.

#include <algorithm>
#include <cmath>

#include "boundary_database/bc_cell_picker.h"
#include "boundary_database/bc_link_cells.h"
#include "boundaries_2d/bc_reader.h"
#include "boundaries_2d/bc_reader_detail.h"
#include "core/messages.h"
#include "core/numbers.h"
#include "core/snapping.h"
#include "core/text.h"
#include "gis/gis_exits.h"
#include "gis_objects/lookup_routines.h"

namespace kivran::boundaries_2d::reader_detail {

void Reader::pit_phase() {
  std::vector<BcNode>& list = nodes();
  for (std::size_t k = 0; k < list.size(); ++k) pit_node(list[k], static_cast<int>(k) + 1);
  both("");
  both("Finished processing automatic 1D/2D pit/node (SX) connections for Domain " + c_.domain_name + ".");
  both("Number automatic pit/node connections connected = " + itext(x_.n[kSX]));
  both("Number automatic pit/node connections ignored = " + itext(c_.ignored_pits));
  rows(true);
}

void Reader::pit_node(BcNode& n, int k) {
  const bd::PitCode parsed = bd::pit_code(n.connection);
  if (parsed.passed_over) return;
  const std::string &code = parsed.code, &type = parsed.type, &flags = parsed.flags;
  const bool new_marks = c_.defaults_year >= 2010;
  const bool connected = new_marks ? code.substr(0, 2) == "><" : core::str_upper(code) == "SXXX";
  const bool last = c_.domain == c_.n_domains;
  if (type != "SX" && !connected) {
    if (last)
      core::post_message(1, "WARNING 2124 - No 2D connection specified for pit or node.", {}, {}, n.x, n.y);
    return;
  }
  const bd::PitConnection pc =
      bd::pit_connection(flags, n.kind, new_marks, c_.defaults_year >= 2008, c_.pit_offset, bd::kGridReaderRules);
  const bool pit = pc.pit, pit_rule = pc.spread_as_pit;
  const double px = n.x, py = n.y - pc.offset;
  const bd::SizingGrid& g = c_.grid;
  bd::BcCell cell;
  const bool inside = picker_.point_cell(px, py, cell);
  const int i0 = cell.i, j0 = cell.j;
  const int L = c_.sx_slots_per_boundary;
  if (!inside || !active(i0, j0)) {
    if (inside) {
      ++c_.ignored_pits;
      c_.spare_sx += L - 1;
    }
    if (last && !connected)
      core::post_message(
          1,
          std::string(inside ? "WARNING 2122" : "WARNING 2123") +
              " - Pit or node does not connect to an active cell within any 2D domain - 2D link ignored.",
          {}, {}, px, py);
    return;
  }
  if (connected) {
    core::post_message(1,
                       "WARNING 2037 - Pit or node already connected to another 2D domain - link to Domain " +
                           c_.domain_name + " ignored.",
                       {}, {}, px, py);
    ++c_.ignored_pits;
    c_.spare_sx += L - 1;
    return;
  }
  n.connection = new_marks ? "><" + flags : "SXXX";
  n.domain_link = c_.domain;
  // How many cells, and which: the node's own, then the best neighbour of those chosen.
  int wanted = 1;
  if (L > 1) {
    wanted = n.spread < 0 ? -n.spread : n.spread + static_cast<int>(static_cast<double>(n.width) / g.dj) + 1;
    if (wanted > L) {
      bd::report_pit_cell_limit(L, n.width, wanted, n.x, n.y);
      wanted = L;
    }
    wanted = std::max(wanted, 1);
  }
  c_.spare_sx += L - wanted;
  std::vector<bd::WalkVertex> chosen{{i0, j0, 0, 0}};
  const double z0 = elevation(i0, j0);
  const bool side_only = !pit_rule && c_.sx_node_method_b;
  while (static_cast<int>(chosen.size()) < wanted) {
    int bi = 0, bj = 0;
    double best = 0;
    bool have_preferred = false, have_any = false;
    int fi = 0, fj = 0;
    double fallback = 0;
    for (const bd::WalkVertex& c : chosen) {
      for (int di = -1; di <= 1; ++di) {
        for (int dj = -1; dj <= 1; ++dj) {
          if ((di == 0 && dj == 0) || (side_only && di != 0 && dj != 0)) continue;
          const int ci = c.i + di, cj = c.j + dj;
          if (ci < 1 || cj < 1 || ci > g.n_rows || cj > g.n_cols || !active(ci, cj)) continue;
          if (std::any_of(chosen.begin(), chosen.end(),
                          [&](const bd::WalkVertex& w) { return w.i == ci && w.j == cj; }))
            continue;
          const double z = elevation(ci, cj);
          const bool preferred = pit_rule ? z > z0 : z <= z0;
          if (preferred && (!have_preferred || (pit_rule ? z < best : z > best))) {
            have_preferred = true;
            best = z;
            bi = ci, bj = cj;
          }
          if (!have_any || (pit_rule ? z > fallback : z < fallback)) {
            have_any = true;
            fallback = z;
            fi = ci, fj = cj;
          }
        }
      }
    }
    if (!have_any) {
      double cx = 0, cy = 0;
      cell_centre(i0, j0, cx, cy);
      const bd::SpreadShortfall counts{n.width, wanted, static_cast<int>(chosen.size())};
      bd::report_spread_shortfall(pit_rule, &counts, cx, cy);
      gis::gisExits();
    }
    chosen.push_back(have_preferred ? bd::WalkVertex{bi, bj, 0, 0} : bd::WalkVertex{fi, fj, 0, 0});
  }
  Object o;
  o.type = o.stored = o.shown_type = "SX";
  o.flags = flags;
  o.name = "1D Pit " + std::string(core::trim(n.id));
  o.automatic = true;
  o.region = true;  // the chosen cells, each applied
  o.vertices = chosen;
  o.x = {px, px};
  o.y = {py, py};
  o.location = "from a 1D pit object";
  sx_auto_ = true;
  sx_node_ = k;
  sx_pit_ = pit;
  sx_adjust_ = n.bed < real(-99998) || str_contains_nocase(flags, "L");
  sx_force_z_ = !pit_rule && !c_.sx_node_method_b;
  x_.links.set_object(o.x, o.y, o.name);
  bd::WalkSettings ws;
  process(o, ws);
  sx_auto_ = sx_force_z_ = false;
}

void Reader::sx_object(Object& o) {
  sx_reached_ = false;
  sx_first_cell_ = true;
  sx_low_ = 99999;
  if (sx_auto_) {
    object_node_ = sx_node_;
    sx_bed_ = core::at1(nodes(), sx_node_).bed;
    return;
  }
  object_node_ = 0;
  if (o.fixed) {
    object_node_ = fixed_node_;
    double bed = 0;
    if (node_bed(object_node_, bed)) sx_bed_ = static_cast<real>(bed);
    return;
  }
  bd::BcReaderContext& L = x_.links;
  const int cn = bd::sx_cn_connection(L);
  const int cn_node = cn == 0 ? 0 : core::at1(L.connections, cn).node;
  const bd::SxSnappedNodes met = bd::sx_snapped_nodes(
      static_cast<std::size_t>(L.nvert()),
      [&](std::size_t v) {
        const double px = L.px[v], py = L.py[v], tol = c_.snap_tolerance;
        for (std::size_t n = 0; n < nodes().size(); ++n)
          if (core::snaps(nodes()[n].x, nodes()[n].y, px, py, tol)) return static_cast<int>(n) + 1;
        for (std::size_t u = 0; u < units().size(); ++u)
          if (core::snaps(units()[u].x, units()[u].y, px, py, tol)) return n_net() + static_cast<int>(u) + 1;
        return 0;
      });
  const double fx = o.x.empty() ? core::kNoLocation : o.x[0], fy = o.y.empty() ? core::kNoLocation : o.y[0];
  bool error = false;
  object_node_ = bd::sx_object_node(met.count, met.node, cn_node, o.name, fx, fy, error);
  if (error) x_.deferred_error = true;
  double bed = 0;
  if (node_bed(object_node_, bed)) sx_bed_ = static_cast<real>(bed);
}

void Reader::sx_cell(Object& o, int i, int j) {
  BcDomainFields& f = c_.fields;
  const std::size_t at = f.at(i + 2, j + 2);
  double cx = 0, cy = 0;
  cell_centre(i, j, cx, cy);
  const bool inside = in_grid(i, j);
  if (inside && f.code != nullptr && f.code[at] < 1) {
    f.code[at] = 1;
    core::post_message(1, "WARNING 2117 - Inactive 2D cell made active by 2D SX link.", {}, {}, cx, cy);
  }
  const bool first = sx_first_cell_;
  sx_first_cell_ = false;
  if (const int u = unit_of(object_node_); u > 0) {
    // A unit of the outside package gives the cells its head: only its head boundaries can.
    BcUnit& un = unit(u);
    un.used = 2;
    if (un.type != 2 && un.type != 65) {
      bd::report_sx_unit_type(c_.sx_unit_type_error, 1, cx, cy);
      if (c_.sx_unit_type_error) x_.deferred_error = true;
    }
  }
  if (!inside || f.zc == nullptr || object_node_ <= 0) return;
  real& zc = f.zc[at];
  auto set_zc = [&](double elev) {
    const double lowered = -static_cast<double>(zc) - elev;
    zc = static_cast<real>(-elev);
    if (f.zc_copy != nullptr) f.zc_copy[at] = zc;
    if (c_.sgs && c_.sgs_z_by_flag != nullptr)
      c_.sgs_z_by_flag(c_.domain, 0, 2, i + 2, j + 2, zc, static_cast<real>(lowered));
  };
  const double wd = f.wet_dry;
  if (sx_auto_ && first && sx_adjust_) {
    BcNode& n = core::at1(nodes(), object_node_);
    const double F = n.bed;
    double shift = F;
    if (str_contains_nocase(o.flags, "L")) {
      const double p = std::max(0.0, F);
      set_zc(-static_cast<double>(zc) - p);
      shift = p;
    }
    const double E = -static_cast<double>(zc) + wd;
    n.bed = static_cast<real>(n.bed - shift + E);
    for (real& v : n.levels) v = static_cast<real>(v - shift + E);
    // A pit's tables are levels too: they keep their place against the moved bed.
    if (sx_pit_ && c_.node_tables != nullptr) {
      std::vector<std::vector<real>>& rows = *c_.node_tables;
      for (const int t : n.tables)
        if (t >= 1 && t <= static_cast<int>(rows.size()))
          for (real& v : core::at1(rows, t)) v = static_cast<real>(v - shift + E);
    }
    sx_bed_ = n.bed;
    sx_reached_ = true;
    return;
  }
  const double e = -static_cast<double>(zc), B = sx_bed_;
  const bd::SxCellReach r =
      bd::sx_cell_reach(e, wd, B, str_contains_nocase(o.flags, "Z") || sx_force_z_, c_.sx_zc_limit);
  if (r.reach == bd::SxReach::kLowered) {
    set_zc(B - wd);
    bd::report_sx_lowered("ZC", r.by, c_.report_threshold, c_.unit_label, 1, bd::kGridReaderRules, cx, cy);
  }
  if (r.reach != bd::SxReach::kAbove)
    sx_reached_ = true;
  else if (!sx_reached_)
    sx_low_ = std::min(sx_low_, e);
}

void Reader::end_sx_object(const Object& o) {
  const BcDomainFields& f = c_.fields;
  if (f.zc == nullptr || object_node_ <= 0 || sx_reached_ || x_.deferred_error || sx_low_ >= 99999) return;
  const double wd = f.wet_dry, B = sx_bed_;
  bd::report_sx_above_bed(c_.sx_zc_error, sx_low_ + wd, B, bd::kGridReaderRules,
                          o.x.empty() ? core::kNoLocation : o.x[0], o.y.empty() ? core::kNoLocation : o.y[0]);
  if (c_.sx_zc_error) {
    if (sx_auto_ || o.fixed)
      x_.deferred_error = true;
    else
      ++pending_error_2050_;
  }
}

void Reader::sh_object(Object& o) {
  sh_p_ = sh_q_ = -1;
  if (o.fixed) return;
  bd::BcReaderContext& L = x_.links;
  const double fx = o.x.empty() ? core::kNoLocation : o.x[0], fy = o.y.empty() ? core::kNoLocation : o.y[0];
  for (int v = 1; v <= L.nvert(); ++v) {
    int k = -1;
    if (!bd::find_connection_at_point2(L, v, 1, k)) continue;
    const bd::BcConnection& e = core::at1(L.connections, k);
    if (e.node > 0) {
      sh_p_ = e.node;
      sh_q_ = -1;
    } else {
      const auto [i, j] =
          bd::cell_of_local(static_cast<double>(e.f), core::at1(sc_value_, k), c_.grid.di, c_.grid.dj);
      if (i < 1 || j < 1 || i > c_.grid.n_rows || j > c_.grid.n_cols) {
        core::post_message(1, "ERROR 2029 - 2D SH/SD SC connection must be to a cell in the same 2D domain.",
                           {}, {}, fx, fy);
        x_.deferred_error = true;
      } else {
        sh_p_ = i + 2;
        sh_q_ = j + 2;
      }
    }
    return;
  }
  core::post_message(1, "CHECK 2098 - Could not find a SC connection snapped to SH or SD boundary.",
                     "Water in/out of SH or SD boundary will be created/lost.",
                     "SH or SD Boundary Name = " + o.name, fx, fy);
}

void Reader::hx_cell(Object& o, int i, int j, int segment) {
  const int id = i * 10000 + j;
  double cx = 0, cy = 0;
  cell_centre(i, j, cx, cy);
  if (bd::hx_cell_refused(hx_at_[id], std::max(1, x_.hx_objects), x_.n[kHX] + 1, hx_at_object_start_, o.converted_qt,
                          bd::kGridReaderRules, cx, cy)) {
    ++applied_;
    return;
  }
  // Shares of the cell along its segment (vertices segment-1 and segment).
  bd::BcReaderContext& L = x_.links;
  const int q = std::max(segment, 2), p = q - 1;
  double frac = 0;
  if (!o.fixed && !o.point && q <= static_cast<int>(o.vertices.size())) {
    const bd::WalkVertex& a = core::at1(o.vertices, p);
    const bd::WalkVertex& b = core::at1(o.vertices, q);
    double S = std::hypot(b.u - a.u, b.v - a.v);
    if (S < 1e-4) S = 1e-4;  // such segments are passed over by the walk
    const double u = (j - 0.5) * c_.grid.dj, v = (i - 0.5) * c_.grid.di;
    const double d1 = std::hypot(u - a.u, v - a.v), d2 = std::hypot(u - b.u, v - b.v);
    frac = c_.line_cell_method_d ? (S * S + d1 * d1 - d2 * d2) / (2 * S * S) : 0.0;
  } else if (o.fixed && o.vertices.size() == 2) {
    // A fixed-field line: the cell's place among the line's n cells, (m - 0.5) / n.
    std::vector<bd::Cell> cells;
    bd::WalkSettings cc;
    cc.centre_to_centre = true;
    bd::segment_cells(cc, o.vertices[0], o.vertices[1], cells);
    const auto at = std::find(cells.begin(), cells.end(), bd::Cell{i, j});
    if (!cells.empty() && at != cells.end())
      frac = (static_cast<double>(at - cells.begin()) + 0.5) / static_cast<double>(cells.size());
  }
  if (++x_.n[kHX] > requested(c_, kHX)) too_many(bd::too_many_tables("HX"));
  ++x_.nbc;
  BcSlot s;
  s.id = id;
  s.i = i + 2;
  s.j = j + 2;
  s.flags = o.flags;
  s.object = x_.hx_objects;
  s.domain = c_.domain;
  s.link_kind = o.converted_qt ? 1 : o.link_2d ? 2 : 0;
  s.factor = static_cast<real>(std::max(o.a, 1.0));
  s.method = 1;
  if (str_contains_nocase(o.flags, "S") || s.link_kind != 0) s.method = 0;
  if (str_contains_nocase(o.flags, "V") && s.link_kind == 0) s.method = 2;
  if (str_contains_nocase(o.flags, "2") && !o.converted_qt) s.method = 3;
  bd::StretchWeights w;
  if (q <= L.nvert() && bd::connection_weights(L, p, q, w)) {
    const bd::HxCellShare share = bd::hx_cell_share(w, frac, bd::kGridReaderRules);
    s.node1 = s.flow_node = share.main;
    s.node2 = share.other;
    s.weight = static_cast<real>(share.weight);
  } else if (L.error) {
    x_.deferred_error = true;
  }
  hx_losses(o, i, j);
  if (!units().empty()) hx_units(s, i, j);
  if (s.link_kind == 0) hx_levels(o, s, i, j);
  write_check_cell(o, i, j);
  ++applied_;
  slots()[kHX].push_back(std::move(s));
  if (c_.verbose) both(bc_read_row(x_, "Just Read:"));
}

// ZC of an HX cell against the 1D bed it takes its level from.
void Reader::hx_levels(const Object& o, BcSlot& s, int i, int j) {
  BcDomainFields& f = c_.fields;
  double b1 = 0, b2 = 0;
  if (!in_grid(i, j) || f.zc == nullptr || !node_bed(s.node1, b1)) return;
  if (!node_bed(s.node2, b2)) b2 = b1;
  const double w = s.weight, bed = (1 - w) * b1 + w * b2;
  const std::size_t at = f.at(i + 2, j + 2);
  real& zc = f.zc[at];
  const double ground = -static_cast<double>(zc), wd = f.wet_dry;
  double cx = 0, cy = 0;
  cell_centre(i, j, cx, cy);
  if (bed > ground + wd - 0.0001) {
    if (str_contains_nocase(o.flags, "Z")) {
      const double r = bed - (ground + wd - 0.0001);
      zc = static_cast<real>(-(bed - wd + 0.0001));
      if (f.zc_copy != nullptr) f.zc_copy[at] = zc;
      bed_changed();
      core::post_message(
          1, "CHECK 2109 - Raised HX ZC Zpt by " + core::format_fixed(r, 2) + "m to 1D bed level.", {}, {},
          cx, cy);
    } else {
      const auto txt = [](double v) {
        return std::string(core::trim(core::real_to_text(static_cast<real>(v))));
      };
      const std::string level = c_.hx_zc_check ? "ERROR" : "WARNING";
      core::post_message(1, level + " 2044 - 2D HX cell ZC level is below 1D bed level.",
                         "2D ZC Level = " + txt(ground), "1D Bed Level = " + txt(bed),
                         o.fixed ? core::kNoLocation : cx, o.fixed ? core::kNoLocation : cy);
      if (c_.hx_zc_check) x_.deferred_error = true;
    }
  }
  if (str_contains_nocase(o.flags, "L") && f.zu != nullptr && f.zv != nullptr) {
    // Faces below the cell are raised to it (ZU, ZV hold negated levels too).
    const int ip = i + 2, jp = j + 2;
    for (real* face :
         {&f.zu[f.at(ip, jp)], &f.zu[f.at(ip, jp - 1)], &f.zv[f.at(ip, jp)], &f.zv[f.at(ip - 1, jp)]})
      if (*face > zc) {
        *face = zc;
        bed_changed();
      }
  }
}

// The form loss of a new HX cell, and its weir factor under the classic scheme. A link line
// between two 2D domains joins one body of water: its `a` weighs the storage of the line's
// nodes and is no loss (taken as one, it cost a velocity head on either side of the line).
void Reader::hx_losses(const Object& o, int i, int j) {
  BcDomainFields& f = c_.fields;
  if (!in_grid(i, j)) return;
  const int ip = i + 2, jp = j + 2;
  const real loss = (o.link_2d ? real(0) : static_cast<real>(o.a)) + c_.hx_additional_flc;
  if (f.flc != nullptr) f.flc[f.at(ip, jp)] += loss;
  if (c_.grid_solver) return;
  if (f.flc_u != nullptr) f.flc_u[f.at(ip, jp)] += loss, f.flc_u[f.at(ip, jp - 1)] += loss;
  if (f.flc_v != nullptr) f.flc_v[f.at(ip, jp)] += loss, f.flc_v[f.at(ip - 1, jp)] += loss;
  // The weir factor is the b the object was given, before any HQ slope default.
  if (o.b_read <= 0.001) return;
  if (!c_.weirs_on) stop("ERROR 2082 - Specified HX weir factor but weirs are disabled in .kcf file.");
  const real wf = static_cast<real>(o.b_read);
  if (f.wrf_u != nullptr) f.wrf_u[f.at(ip, jp)] = wf, f.wrf_u[f.at(ip, jp - 1)] = wf;
  if (f.wrf_v != nullptr) f.wrf_v[f.at(ip, jp)] = wf, f.wrf_v[f.at(ip - 1, jp)] = wf;
}

// An HX cell on units of the outside river package sends its flow to the upstream unit of
// the pair, which must be a river unit; a cell between a unit and a network node cannot be
// assigned.
void Reader::hx_units(BcSlot& s, int i, int j) {
  const int u1 = unit_of(s.node1), u2 = unit_of(s.node2);
  if (u1 == 0 && u2 == 0) return;
  double cx = 0, cy = 0;
  cell_centre(i, j, cx, cy);
  if (u1 > 0) unit(u1).used = std::max(unit(u1).used, 1);
  const auto network = [&](int node) { return node >= 1 && node <= n_net(); };
  if ((u1 > 0 && network(s.node2)) || (u2 > 0 && network(s.node1))) {
    core::post_message(1,
                       "ERROR 2204 - Could not assign ULMA unit node to 2D HX cell.  Check that HX line is not "
                       "also connected to KIVRAN 1D Node.",
                       {}, {}, cx, cy);
    x_.deferred_error = true;
    return;
  }
  int lo = u1 > 0 ? u1 : u2, hi = u2 > 0 ? u2 : u1;
  if (lo > hi) std::swap(lo, hi);
  int chosen = 0;
  if (lo == hi)
    chosen = unit(lo).type == 19 || lo == 1 ? lo : lo - 1;
  else if (hi == lo + 1)
    chosen = lo;
  else
    chosen = unit_of(n_net() + unit(hi).upstream);
  if (chosen == 0) {
    core::post_message(1, "ERROR 2042 - Cannot find upstream ULMA unit node for 2D HX cell.",
                       "Check for missing or unsnapped CN lines.", {}, cx, cy);
    x_.deferred_error = true;
    return;
  }
  s.flow_node = n_net() + chosen;
  if (unit(chosen).type != 19) {
    if (c_.ulma_method_b) s.node1 = s.node2 = s.flow_node;
    core::post_message(1, "ERROR 2043 - Flow from 2D HX cell has been assigned to an ULMA non-RIVER unit.",
                       "Flows from 2D HX cells can only be assigned to ULMA RIVER units.", {}, cx, cy);
    x_.deferred_error = true;
  }
}

}  // namespace kivran::boundaries_2d::reader_detail
