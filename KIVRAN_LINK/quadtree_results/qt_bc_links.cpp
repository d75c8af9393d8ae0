// The quadtree boundary reader's 1D links: the pit-connection pass of the network's nodes, SX
// objects and HX lines on the mesh's cells.

#include "quadtree_results/qt_bc_reader_detail.h"

#include "core/snapping.h"

namespace kivran::quadtree_results::qt_bc_detail {

// ---- the pit-connection pass ----------------------------------------------------------

void Reader::shift_node_levels(QtBcNode& n, double by) {
  // The node's levels and those of everything attached to it move by the same amount, so the
  // differences between them are kept. Attached numbers outside the table are passed over.
  for (real& v : n.levels) v = static_cast<real>(static_cast<double>(v) + by);
  for (int c : n.attached)
    if (c >= 1 && c <= static_cast<int>(net_.attached_levels.size()))
      for (real& v : net_.attached_levels[static_cast<std::size_t>(c - 1)])
        v = static_cast<real>(static_cast<double>(v) + by);
}

namespace {

// The node's mean plan area over its level range: the trapezoidal integral from row 1 to
// row k - 1 (rows 1 to 2 below three rows) over the rise; a table of no rise takes the
// first plan area.
double mean_plan_area(const QtBcNode& n) {
  // Only rows that have both a level and an area count.
  const int k = static_cast<int>(std::min(n.store_level.size(), n.store_area.size()));
  if (k < 1) return 0;
  // With levels 0, 1, 3, 10 and areas 2, 4, 4, 100, last is 3: the integral is 3 + 8 = 11 over a
  // rise of 3, a mean of 3.67, and the top row has no part in it. A single row gives last = 2,
  // beyond the table, and returns its own area.
  const int last = std::max(2, k - 1);
  if (last > k) return static_cast<double>(n.store_area[0]);
  double integral = 0;
  for (int r = 1; r < last; ++r) {
    const auto a = static_cast<std::size_t>(r - 1);
    integral += 0.5 * static_cast<double>(n.store_area[a] + n.store_area[a + 1]) *
                static_cast<double>(n.store_level[a + 1] - n.store_level[a]);
  }
  const double rise = static_cast<double>(n.store_level[static_cast<std::size_t>(last - 1)] - n.store_level[0]);
  // Written as a negated test so that a rise that is not a number also takes the first area
  // instead of being divided by.
  if (!(std::fabs(rise) > 1e-9)) return static_cast<double>(n.store_area[0]);
  return integral / rise;
}

// Starts from 0, so an empty table gives 0.
double max_plan_area(const QtBcNode& n) {
  double m = 0;
  for (real a : n.store_area) m = std::max(m, static_cast<double>(a));
  return m;
}

}  // namespace

// Spreads the node's storage evenly over the area of the SX entries from `first` to the end of the
// table, so it must run after all of the node's entries are pushed and before those of another
// node. With a largest plan area of 50 on two cells of size 10, approach 3 gives each 50 / 200 =
// 0.25 times the storage factor. A pit gets none.
void Reader::node_storage(int node, std::size_t first, bool pit) {
  double measure = 0;
  const QtBcNode& n = net_.nodes.at(static_cast<std::size_t>(node - 1));
  switch (s_.sx_storage_approach) {
    case 2: measure = 1.0; break;
    case 3: measure = max_plan_area(n); break;
    case 4: measure = mean_plan_area(n); break;
    default: measure = 0;
  }
  double area = 0;
  for (std::size_t e = first; e < q_.sx.size(); ++e) {
    q_.sx[e].width = q_.cell(q_.sx[e].cell).size;
    area += q_.sx[e].width * q_.sx[e].width;
  }
  for (std::size_t e = first; e < q_.sx.size(); ++e)
    q_.sx[e].storage = (pit || area <= 0) ? 0.0 : measure / area * static_cast<double>(s_.sx_storage_factor);
}

// Connects one 1D node to the mesh, in two modes: the sizing pass only counts nodes that land in a
// cell, and the later pass settles the bed, lowers cells and writes the SX entries. The order
// matters there: the bed is fixed first, then cells are chosen, then lowered, and only then are
// their levels copied into the entries.
void Reader::pit_node(int i) {
  QtBcNode& n = net_.nodes[static_cast<std::size_t>(i - 1)];
  const bd::PitCode parsed = bd::pit_code(n.code);
  if (parsed.passed_over) return;
  colour_ = std::uniform_real_distribution<double>(0.0, 1.0)(random_);
  const std::string &code = parsed.code, &kind = parsed.type;
  type_ = kind;
  flags_ = parsed.flags;
  bool pit = false;
  double offset = 0;
  if (kind == "SX") {
    const bd::PitConnection pc = bd::pit_connection(flags_, n.kind, s_.current_node_codes, s_.pits_by_p_flag,
                                                    static_cast<double>(s_.pit_offset), bd::kMeshReaderRules);
    pit = pc.spread_as_pit;
    offset = pc.offset;
  }
  // The offset moves the connection point down in y only, and it is 0 for anything that is not an
  // SX connection.
  const double px = n.x, py = n.y - offset;
  if (kind != "SX") {
    // A blank type and X1 ask for no connection to the mesh and are left without a message.
    if (core::trim(kind).empty() || kind == "X1") return;
    bd::report_unrecognised_connection(code.substr(0, s_.current_node_codes ? 4 : 3), px, py);
    // The error is only recorded here; pit_pass stops the run after the last node, so all
    // unrecognised codes are reported together.
    error_ = true;
    return;
  }
  const int c0 = point_cell(px, py);
  // Sizing ends here, before any level of the node or of a cell is changed, so the second pass
  // starts from the same data.
  if (sizing_) {
    if (c0 > 0)
      ++z_.nodes_in_cells;
    else
      core::post_message(1, "WARNING 2834 - 1D Node / Pit SX connection is not an active Quadtree cell.", {}, {}, px,
                         py);
    return;
  }
  // A node without levels gets a single one of -99999, which the test against -99998 below reads
  // as an unset bed.
  if (n.levels.empty()) n.levels.assign(1, real(-99999));
  double bed = static_cast<double>(n.levels[0]);
  if (c0 == 0) {
    // Outside the mesh the first level is moved to 99999 and the others by the same amount: a bed
    // of 12 is raised by 99987.
    shift_node_levels(n, -(bed - 99999.0));
    return;
  }
  const bool z_flag = str_contains_nocase(flags_, "Z"), l_flag = str_contains_nocase(flags_, "L");
  const double wd = static_cast<double>(s_.wet_dry);
  const bool bed_unset = bed < -99998.0;
  bool level_mode = l_flag || bed_unset;
  // Without L an unset bed follows the cell: ZC + wet/dry depth, as on the fixed grid.
  // Its cell drains to it by construction, whatever the rounding of the levels.
  const bool bed_from_cell = !l_flag && bed_unset;
  if (bed_from_cell) {
    // With a cell ZC of 10 and a wet/dry depth of 0.002, an unset bed becomes 10.002. The bed is
    // read back afterwards because the stored level may be rounded to its own type.
    shift_node_levels(n, q_.cell(c0).zc + wd - bed);
    bed = static_cast<double>(n.levels[0]);
    level_mode = false;
  }
  // The level the spreading is given as reference is the one the first cell will have after
  // lowering: under L the bed value is a depth to take off the cell, under Z the cell comes down
  // to the bed less the wet/dry depth.
  double target = q_.cell(c0).zc;
  if (l_flag)
    target = q_.cell(c0).zc - std::max(bed, 0.0);
  else if (z_flag && q_.cell(c0).zc + wd > bed)
    target = bed - wd;
  // The sign selects the meaning: below 0 the size is the total number of cells, so -4 asks for
  // the first cell and 3 more; above 0 the pit width is considered as well.
  const int w = n.cells_wanted;
  std::vector<int> chosen{c0};
  SxSpread sp;
  sp.node = i;
  sp.first_cell = c0;
  sp.corner_mode = pit;
  sp.reference_level = target;
  sp.limit = s_.pit_cell_limit;
  if (w < 0) {
    if (-w > s_.pit_cell_limit)
      bd::report_pit_cell_limit(s_.pit_cell_limit, std::nullopt, -w, n.x, n.y);
    // |w| cells in all: the first and |w| - 1 more, none spread for |w| of 1.
    if (-w > 1) {
      sp.extra_cells = -w - 1;
      ortis_spread_sx_connections(sp, pit_cells_, chosen);
    } else {
      // No spreading is called for a single cell, so the cell is marked with its node here.
      pit_cells_[static_cast<std::size_t>(c0 - 1)] = i;
    }
  } else if (w > 1 || q_.cell(c0).size < n.pit_width) {
    // Reached also with one cell or none wanted when the first cell is narrower than the pit; the
    // extra cells are then 0 and the width is what is left to call for more.
    sp.pit_width = n.pit_width;
    sp.extra_cells = std::max(w - 1, 0);
    ortis_spread_sx_connections(sp, pit_cells_, chosen);
  } else {
    pit_cells_[static_cast<std::size_t>(c0 - 1)] = i;
  }
  // A connection drains once one of its cells has ZC + wet/dry depth at or below the bed. A bed
  // taken from the cell counts from the start, so rounding cannot raise a false warning.
  bool drains = bed_from_cell, free_z = z_flag;
  double lowest = 99999.0;
  for (std::size_t k = 0; k < chosen.size(); ++k) {
    cell_selection::QtCell& cell = q_.cell(chosen[k]);
    if (level_mode) {
      // Applies to the first chosen cell only. With a bed value of 1.5, a ZC of 10 and a wet/dry
      // depth of 0.002, the cell drops to 8.5 and the node is shifted by 7.002, which puts its bed
      // at 8.502, the new ZC plus that depth.
      const double drop = std::max(bed, 0.0);
      const double old = cell.zc;
      cell.zc -= drop;
      // The bed follows the lowered cell; an unset bed becomes its ZC + wet/dry depth.
      shift_node_levels(n, bed < -99998.0 ? cell.zc + wd - bed : old + wd - 2 * drop);
      bed = static_cast<double>(n.levels[0]);
      drains = true;
      sgs_update(2, chosen[k], cell.zc, drop);
      level_mode = false;
      // From here the bed is a real level, so the other cells of the spread may be lowered to it
      // as if Z had been given.
      free_z = true;
      continue;
    }
    if (cell.zc + wd <= bed) {
      drains = true;
    } else if (free_z) {
      const double dz = cell.zc + wd - bed;
      // A cell that would need lowering by the limit or more is left as it is; it is still linked,
      // but does not count as draining.
      if (dz < static_cast<double>(s_.sx_zc_max_lowering)) {
        cell.zc = bed - wd;
        drains = true;
        // Follows the change of ZC, as it is passed both the new level and the amount taken off.
        sgs_update(2, chosen[k], cell.zc, dz);
        double cx = 0, cy = 0;
        cell_centre(chosen[k], cx, cy);
        lower_note("ZC", dz, cx, cy);
      } else if (!drains) {
        lowest = std::min(lowest, cell.zc);
      }
    } else if (!drains) {
      // Only collected while nothing drains, since the lowest level is used only for the message
      // that the link lies above the bed.
      lowest = std::min(lowest, cell.zc);
    }
  }
  if (!drains) link_above_bed(lowest + wd, bed, px, py);
  const std::size_t first = q_.sx.size();
  for (int c : chosen) {
    // The table's size was settled in the sizing pass, so more entries than that mean the two
    // passes disagree and the run stops.
    if (static_cast<int>(q_.sx.size()) >= z_.total_sx) internal("sx table full");
    ortis_write_bc_check_object(bcc_, colour_, c, "SX", flags_, "");
    cell_selection::QtSxEntry e;
    e.cell = c;
    e.node = i;
    // Read after the lowering loop, so the entry holds the final level of the cell.
    e.zc = q_.cell(c).zc;
    q_.sx.push_back(e);
  }
  node_storage(i, first, pit);
}

// Runs over all nodes, once for sizing and once for the real work, as sizing_ tells.
void Reader::pit_pass() {
  both(log_, sizing_ ? "Counting Quadtree pit connections..." : "Processing Quadtree pit connections...");
  if (!sizing_) {
    try {
      // One mark per cell, 0 for free, holding the number of the node that took it. It must be in
      // place before the first pit_node call, which writes to it.
      pit_cells_.assign(static_cast<std::size_t>(cell_count()), 0);
    } catch (const std::bad_alloc&) {
      fatal(core::quadtree_memory_fault("Quadtree processing of automatic SX connections"));
    }
    have_pit_cells_ = true;
  }
  for (int i = 1; i <= nnet(); ++i) pit_node(i);
  // pit_node leaves the last node's type and flags in the reader; they are cleared so that they do
  // not pass to what is read next.
  type_.clear();
  flags_.clear();
  if (sizing_) {
    // How many cells a node will spread to is not known yet, so each node in a cell reserves the
    // full limit: 10 nodes with a limit of 8 reserve 80 entries.
    z_.n_sx += z_.nodes_in_cells * s_.pit_cell_limit;
    if (z_.nodes_in_cells > 0) raise_list(s_.pit_cell_limit);
  }
  if (error_) fatal("ERROR found processing .kbc file for Quadtree model.  See messages or log file above.");
  both(log_, "... Finished");
}

// ---- SX objects -------------------------------------------------------------------------

void Reader::process_sx() {
  const int nc = static_cast<int>(cells_.size());
  core::console_line("Processing SX connection with " + itext(nc) + " cells.");
  const bool z = str_contains_nocase(flags_, "Z"), u = str_contains_nocase(flags_, "U"),
             a_flag = str_contains_nocase(flags_, "A");
  // Becomes true once a cell drains to the bed, on its own level or after lowering; until then
  // zmin keeps the lowest cell for the message.
  bool reached = false;
  double zmin = 99999.0;
  links_.set_object(o_.x, o_.y, full_name_);
  // A CN connection is the fallback for an object whose own vertices meet no single node; its node
  // and bed are prepared here for the choice below.
  const int cn = bd::sx_cn_connection(links_);
  const int cn_node = cn == 0 ? 0 : core::at1(links_.connections, cn).node;
  const double cn_bed = cn == 0 ? 0.0 : static_cast<double>(core::at1(connection_bed_, cn));
  const double tol = s_.snap_tolerance;
  // A vertex on the first point of a substitute pair stands for its second point among the
  // network's nodes; excluded nodes take no SX link; the outside units are met where they are.
  const bd::SxSnappedNodes met = bd::sx_snapped_nodes(
      o_.x.size(),
      [&](std::size_t v) {
        double px = o_.x[v], py = o_.y[v];
        for (std::size_t p = 0; p + 1 < net_.pair_x.size(); p += 2)
          if (core::snaps(net_.pair_x[p], net_.pair_y[p], px, py, tol)) {
            px = net_.pair_x[p + 1];
            py = net_.pair_y[p + 1];
            // Only the first matching pair is applied, so a substitute point is not itself
            // substituted again.
            break;
          }
        for (int k = 0; k < nnet(); ++k) {
          const QtBcNode& n = net_.nodes[static_cast<std::size_t>(k)];
          if (!n.excluded && core::snaps(n.x, n.y, px, py, tol)) return k + 1;
        }
        // Units are numbered after the network's nodes: with 40 nodes the third unit is 43. They
        // are compared with the vertex itself, not with its substitute.
        for (std::size_t e = 0; e < net_.units.size(); ++e)
          if (core::snaps(net_.units[e].x, net_.units[e].y, o_.x[v], o_.y[v], tol))
            return nnet() + static_cast<int>(e) + 1;
        return 0;
      });
  node_ = bd::sx_object_node(met.count, met.node, cn_node, full_name_, vx(), vy(), error_);
  // Without a node bed_ keeps its earlier value. One met node gives its own bed, any other case
  // the bed of the CN connection.
  if (node_ != 0) bed_ = met.count == 1 ? node_bed(met.node) : cn_bed;
  // At 1 or more the node number stands for an outside unit, and ext is its place in the unit
  // table, from 1.
  const int ext = node_ - nnet();
  if (ext >= 1) {
    if (ext > static_cast<int>(net_.units.size())) gis::gis_internal_error("[imsx>nx1dn]");
    QtBcUnit& unit = net_.units[static_cast<std::size_t>(ext - 1)];
    unit.mark = 2;
    if (unit.type != 2 && unit.type != 65)
      for (int c : cells_) {
        double cx = 0, cy = 0;
        cell_centre(c, cx, cy);
        bd::report_sx_unit_type(s_.unit_type_error, 0, cx, cy);
        // Each cell gets its own report at its centre, but the command fails only if the setting
        // makes a wrong unit type an error.
        if (s_.unit_type_error) cmd_error_ = true;
      }
  }
  const double wd = static_cast<double>(s_.wet_dry);
  const std::size_t first = q_.sx.size();
  for (int c : cells_) {
    if (static_cast<int>(q_.sx.size()) >= z_.total_sx) internal("sx table full");
    draw(c, "SX");
    cell_selection::QtCell& cell = q_.cell(c);
    cell_selection::QtSxEntry e;
    e.cell = c;
    // U and A links are stored with the node number negated; the storage step below gives them
    // none in approaches 3 and 4.
    e.node = (u || a_flag) ? -node_ : node_;
    const bd::SxCellReach r = bd::sx_cell_reach(cell.zc, wd, bed_, z, static_cast<double>(s_.sx_zc_max_lowering));
    if (r.reach == bd::SxReach::kLowered) {
      double cx = 0, cy = 0;
      cell_centre(c, cx, cy);
      lower_note("ZC", r.by, cx, cy);
      // Brings ZC + wet/dry depth exactly to the bed. This must precede the entry's own copy of ZC
      // below.
      cell.zc = bed_ - wd;
      sgs_update(2, c, cell.zc, r.by);
    }
    if (r.reach != bd::SxReach::kAbove)
      reached = true;
    else if (!reached)
      zmin = std::min(zmin, cell.zc);
    e.zc = cell.zc;
    q_.sx.push_back(e);
    if (s_.skew_losses && node_ >= 1 && node_ <= nnet()) {
      double& angle = net_.nodes[static_cast<std::size_t>(node_ - 1)].skew;
      const double b = static_cast<double>(b_), zs = static_cast<double>(s_.zero_skew);
      // The value b is in degrees: 90 on a mesh turned by 0.5 gives 1.5708 - 0.5 = 1.0708. Values
      // up to 1.01 times zero_skew count as a full turn. The angle is assigned anew for each cell,
      // so repeating this in the cell loop does not add up.
      if (b > 0 && b <= 360)
        angle = b <= 1.01 * zs ? 6.28318 - q_.angle : b * 3.14159 / 180 - q_.angle;
      if (b > 0 && b <= 360 && angle > 6.28318) angle -= 6.28318;
      // A value from -90 up to 0 is taken as the skew itself, without the mesh angle, and becomes
      // 0 when it is within 1.01 times zero_skew. A b of exactly 0 leaves the node's angle
      // unchanged.
      if (b >= -90 && b < 0) angle = b >= -1.01 * zs ? 0 : b * 3.14159 / 180;
    }
  }
  // Lowering the cells alone would leave the faces between them standing above the bed, so a
  // region with Z lowers those too.
  if (o_.region && z) {
    // Only the outer ring is searched when the region has several; the test on the face's two
    // cells below keeps out faces that border cells not in the object.
    const int nv = o_.first_ring > 0 ? o_.first_ring : static_cast<int>(o_.x.size());
    for (const char* kind : {"U", "V"}) {
      const bool is_u = kind[0] == 'U';
      std::vector<int> faces(static_cast<std::size_t>(2 * nc + 8), 0);
      int nf = 0;
      region_elements(kind, nv, o_.x.data(), o_.y.data(), 0, 0, static_cast<int>(faces.size()), nf, faces.data());
      std::vector<double>& zf = is_u ? q_.zu : q_.zv;
      for (int k = 0; k < nf; ++k) {
        const int f = faces[static_cast<std::size_t>(k)];
        const cell_selection::QtFace& face = (is_u ? q_.u_faces : q_.v_faces).at(static_cast<std::size_t>(f - 1));
        // The face holds its cells counted from 0, while cells_ counts from 1.
        auto inside = [&](int cell0) { return std::find(cells_.begin(), cells_.end(), cell0 + 1) != cells_.end(); };
        if (!inside(face.cell_a) || !inside(face.cell_b) || static_cast<std::size_t>(f) > zf.size()) continue;
        double& zv = zf[static_cast<std::size_t>(f - 1)];
        const double dz = zv + wd - bed_;
        // With a bed of 5, a depth of 0.002 and a face at 5.3, dz is 0.302 and the face goes to
        // 4.998. Faces already low enough, or needing the limit or more, are left alone.
        if (!(dz > 0 && dz < static_cast<double>(s_.sx_zc_max_lowering))) continue;
        real px[8] = {}, py[8] = {};
        cell_selection::qt_level_points(q_.level(face.level), face.i, face.j, kind, px, py);
        lower_note(is_u ? "ZU" : "ZV", dz, static_cast<double>(px[0]), static_cast<double>(py[0]));
        zv = bed_ - wd;
        sgs_update(is_u ? 3 : 4, f, zv, dz);
      }
    }
  }
  if (!reached) link_above_bed(wd + zmin, bed_, vx(), vy());
  double area = 0;
  for (std::size_t e = first; e < q_.sx.size(); ++e) {
    q_.sx[e].width = q_.cell(q_.sx[e].cell).size;
    // Set to 0 first, so that the early return below leaves the entries without storage.
    q_.sx[e].storage = 0;
    area += q_.sx[e].width * q_.sx[e].width;
  }
  // A clearly negative a_ switches storage off for this object, and a value near 0 counts as not
  // given and becomes 1.
  if (a_ <= real(-0.001)) return;
  if (a_ < real(0.001)) a_ = real(1);
  double ratio = 0;
  const bool pointlike = o_.point || o_.region;
  if (ext < 1) {
    // Without a network node behind the link there is no plan area to share out.
    const bool none = u || a_flag || node_ < 1;
    if (s_.sx_storage_approach == 4)
      ratio = (none || area <= 0) ? 0 : mean_plan_area(net_.nodes[static_cast<std::size_t>(node_ - 1)]) / area;
    else if (s_.sx_storage_approach == 3)
      ratio = (none || area <= 0) ? 0 : max_plan_area(net_.nodes[static_cast<std::size_t>(node_ - 1)]) / area;
    else if (s_.sx_storage_approach == 2)
      ratio = pointlike ? 1.0 : nc;
  } else {
    const QtBcUnit& unit = net_.units[static_cast<std::size_t>(ext - 1)];
    if (s_.sx_storage_approach == 4)
      ratio = (unit.area > real(0.001) && area > 0) ? static_cast<double>(unit.area) / area : 0;
    else if (s_.sx_storage_approach == 2 || s_.sx_storage_approach == 3)
      ratio = pointlike ? 1.0 : nc;
  }
  for (std::size_t e = first; e < q_.sx.size(); ++e)
    q_.sx[e].storage = static_cast<double>(s_.sx_storage_factor) * static_cast<double>(a_) * ratio;
}

// ---- HX lines ---------------------------------------------------------------------------

bool Reader::claim_hx_cell(int cell) {
  double x = 0, y = 0;
  cell_centre(cell, x, y);
  // True means the cell is refused, so callers skip it. The number passed is that of the entry
  // about to be added, which is why this must be called before add.
  return bd::hx_cell_refused(m_.hx_cells.at(static_cast<std::size_t>(cell - 1)), stage_.objects(),
                             static_cast<int>(q_.hx.size()) + 1, 0, qt_line_, bd::kMeshReaderRules, x, y);
}

void Reader::process_hx() {
  core::console_line("Processing HX connection with " + itext(static_cast<long long>(cells_.size())) + " cells.");
  links_.set_object(o_.x, o_.y, full_name_);
  const double wd = static_cast<double>(s_.wet_dry);
  // Appends one entry. With the same node at both ends the weight has no meaning and is set to 0;
  // otherwise it is kept within 0 to 1.
  auto add = [&](int cell, int n1, int n3, double weight, int flag) {
    if (static_cast<int>(q_.hx.size()) >= z_.total_hx) internal("hx table full");
    cell_selection::QtHxEntry e;
    e.cell = cell;
    e.node_a = n1;
    e.node_b = n3;
    e.weight = n1 == n3 ? 0 : std::clamp(weight, 0.0, 1.0);
    e.link_flag = flag;
    e.min_level = q_.cell(cell).zc + wd - 0.0001;
    q_.hx.push_back(e);
  };
  if (qt_line_) {
    ++m_.qt_lines;
    // Each QT line gets a node number of its own after the network's nodes: with 40 nodes the
    // second line is 42.
    const int v = nnet() + m_.qt_lines;
    const std::size_t at = static_cast<std::size_t>(v - 1);
    if (at < links_.net_x.size()) {
      links_.net_x[at] = vx();
      links_.net_y[at] = vy();
    }
    if (m_.qt_index < static_cast<int>(q_.qt_tables.size())) {
      cell_selection::QtFlowTable& t = q_.qt_tables[static_cast<std::size_t>(m_.qt_index)];
      t.node = v;
      t.s_flag = str_contains_nocase(flags_, "S");
    }
    for (int c : cells_) {
      if (claim_hx_cell(c)) continue;
      ortis_write_bc_check_object(bcc_, colour_, c, "QT", flags_, "");
      // Both ends are the line's own node, so the weight is 0; the flag of 1 marks the entry as
      // belonging to a QT line.
      add(c, v, v, 0, 1);
    }
    return;
  }
  bool ok = true;
  bd::hx_line_connections(links_, ok);
  if (!ok) error_ = true;
  bd::check_hx_flags(flags_, vx(), vy());
  // The flags are checked even when the connections failed, so both kinds of message appear before
  // the line is given up.
  if (!ok) return;
  const int nv = static_cast<int>(o_.x.size());
  const int room = std::max(z_.largest_list, 1);
  std::vector<int> all(static_cast<std::size_t>(room), 0), segs(static_cast<std::size_t>(room), 0);
  int n_all = 0;
  // The whole line is traversed once and each segment below picks its cells from these lists. The
  // room comes from the sizing pass; a longer result stops the run.
  get_cell_line(nv, o_.x.data(), o_.y.data(), room, n_all, all.data(), segs.data());
  std::vector<int> sc(static_cast<std::size_t>(room), 0);
  std::vector<double> frac(static_cast<std::size_t>(room), 0);
  for (int k = 2; k <= nv; ++k) {
    // Consecutive vertices must name their nodes in the same order before the weights between them
    // are taken, so this has to come before connection_weights.
    if (links_.link(k).node1 != links_.link(k - 1).node1) bd::swap_bc_entries(links_, k);
    int n = 0;
    // Vertices count from 1, so the stretch from vertex k - 1 to k is segment k - 1.
    line_cell_fractions(nv, o_.x.data(), o_.y.data(), room, n, sc.data(), frac.data(), all.data(), segs.data(), k - 1);
    if (n <= 0) continue;
    bd::StretchWeights w;
    if (!bd::connection_weights(links_, k - 1, k, w)) {
      error_ = true;
      // Goes on with the next stretch, so that one pass reports the faults of the whole line.
      continue;
    }
    for (int e = 0; e < n; ++e) {
      const int c = sc[static_cast<std::size_t>(e)];
      if (claim_hx_cell(c)) continue;
      ortis_write_bc_check_object(bcc_, colour_, c, "HX", flags_, "");
      // The fraction of the cell's centre along the stretch decides how the cell is shared between
      // the nodes at its two ends.
      const bd::HxCellShare sh = bd::hx_cell_share(w, frac[static_cast<std::size_t>(e)], bd::kMeshReaderRules);
      add(c, sh.main, sh.other, sh.weight, (sh.main == sh.other && s_.boundary_method_b) ? -1 : 0);
    }
  }
}

}  // namespace kivran::quadtree_results::qt_bc_detail
