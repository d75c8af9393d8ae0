/*
 * Copies the set-up's one-based tables into plain vectors and small records that the 1D step can
 * read without going back to the reader. Counts and row numbers are held to what the tables
 * contain, so an absent entry becomes a default or "none". Boundaries go into the head solve's
 * record, structure data is assembled per channel on request, and curves are gathered into one
 * store that callers reach through structure_curves(). In that store the columns are filled first
 * and the views into them last, so loading again invalidates pointers handed out earlier.
 */
#include "network_hydraulics/network_inputs.h"

#include <algorithm>

#include "boundary_database/bc_1d_tables.h"
#include "core/numbers.h"
#include "kivran/module_reset.h"
#include "network_outputs/pit_inlet_tables.h"
#include "network_outputs/special_channel_steps.h"
#include "network_reader/channel_structures.h"

namespace kivran::network_hydraulics {

namespace {

namespace bd = kivran::boundary_database;
namespace nr = kivran::network_reader;
namespace no = kivran::network_outputs;

StructureCurves g_curves;
// The constant is there for its initialiser, which registers the reset; its value is not used.
[[maybe_unused]] const bool kResetAdded = add_module_reset([] { g_curves.reset(); });

// Entries 1 .. used of a table, each as the head solve's curve with its ramp (parameter 1).
std::vector<HeadCurve> curves_of(const bd::Bc1dTable& src, int used) {
  // The accessors are called through a non-const reference, but nothing here assigns through it.
  bd::Bc1dTable& t = const_cast<bd::Bc1dTable&>(src);
  // A used count of 7 in a table of 5 entries gives 5 curves, and a negative count gives none.
  std::vector<HeadCurve> out(static_cast<std::size_t>(std::clamp(used, 0, t.entries())));
  for (int k = 1; k <= static_cast<int>(out.size()); ++k) {
    HeadCurve& c = core::at1(out, k);
    // One point count cuts all five columns, so a curve's levels, values and coefficients stay
    // equally long.
    const auto n = static_cast<std::size_t>(std::clamp(core::at1(t.n_points, k), 0, t.max_points));
    const auto take = [n](std::span<const real> v) { return std::vector<real>(v.begin(), v.begin() + static_cast<std::ptrdiff_t>(n)); };
    c.x = take(t.xs(k));
    c.v = take(t.ys(k));
    c.b = take(t.coefs(k, 1));
    c.c = take(t.coefs(k, 2));
    c.d = take(t.coefs(k, 3));
    c.spline = core::at1(t.spline, k) != 0;
    c.ramp_hours = static_cast<double>(core::at1(t.p1, k));
  }
  return out;
}

}  // namespace

// The boundary lists are replaced as a whole, so a second load does not append to the first. The
// per-node arrays are written in place and must already be sized, which is why this runs after the
// head solve data has been allocated.
void load_head_boundaries(const bd::Bc1dTables& t, HeadSolveData& h) {
  HeadBoundaries& b = h.boundaries;
  b = HeadBoundaries{};
  const bd::Bc1dCounts& u = t.used;
  const auto hs = static_cast<std::size_t>(std::clamp<int>(u.hs, 0, static_cast<int>(t.hs_coef.size())));
  for (std::size_t k = 0; k < hs; ++k) {
    // The completion stage has turned the periods into angular frequencies and the lead into radians.
    const std::array<real, 6>& a = t.hs_coef[k];
    HarmonicLevel l{a[0], a[1], a[2], a[3], a[4], a[5], 0.0};
    // A harmonic entry beyond the ramp list gets a ramp of 0 hours.
    l.ramp_hours = k < t.hs_p1.size() ? static_cast<double>(t.hs_p1[k]) : 0.0;
    b.harmonic.push_back(l);
  }
  b.level_series = curves_of(t.ht, u.ht);
  b.level_of_flow = curves_of(t.hq, u.hq);
  const auto qs = static_cast<std::size_t>(std::clamp<int>(u.qs, 0, static_cast<int>(t.qs_p2.size())));
  for (std::size_t k = 0; k < qs; ++k)
    b.constant_flow.push_back({static_cast<double>(t.qs_p2[k]), static_cast<double>(t.qs_p1[k])});
  b.flow_series = curves_of(t.qt, u.qt);
  b.flow_of_level = curves_of(t.qh, u.qh);

  // There is one name per flow series whatever the length of the table's list: with 4 series and 2
  // names, series 3 and 4 keep the default, and names past the last series are dropped.
  h.qt_region_names.assign(b.flow_series.size(), "");
  for (std::size_t r = 0; r < h.qt_region_names.size() && r < t.qt_names.size(); ++r) h.qt_region_names[r] = t.qt_names[r];

  const auto nodes = std::min(h.bc_type.size(), t.node_kind.size());
  for (std::size_t n = 0; n < nodes; ++n) {
    h.bc_type[n] = t.node_kind[n];
    for (std::size_t s = 0; s < static_cast<std::size_t>(kNodeListLength); ++s) {
      const std::size_t e = n * kNodeListLength + s;
      h.bc_entries[n][s] = e < t.node_bc_slots.size() ? t.node_bc_slots[e] : 0;
      // The two flat lists have different strides: kNodeListLength for the entries above,
      // slots_per_node here. With 4 slots per node, slot 1 of the node at index 2 is element 2 * 4
      // + 1 = 9.
      const std::size_t q = n * static_cast<std::size_t>(t.slots_per_node) + s;
      // The slot test is needed besides the size test. With 3 slots per node, s = 3 of the first
      // node would give q = 3, which is inside the list but is the next node's first slot.
      const bool in = static_cast<int>(s) < t.slots_per_node && q < t.qt_slots.size();
      h.qt_refs[n][s] = in ? t.qt_slots[q] : 0;
      // The filter is the first character of the flag, or a blank when the slot has none.
      const char f = in && q < t.qt_slot_flags.size() && !t.qt_slot_flags[q].empty() ? t.qt_slot_flags[q][0] : ' ';
      h.qt_filters[n][s] = f;
    }
  }
}

namespace {

// The first culvert (C, I or R) in channel order that leaves the pit's outlet node.
void pit_outlet(const nr::Network1d& net, const nr::Channel1d& pit, ChannelStructureInputs& in) {
  for (std::int32_t c = 1; c <= net.channel_count && static_cast<std::size_t>(c) <= net.channels.size(); ++c) {
    const nr::Channel1d& o = core::at1(net.channels, c);
    if (o.us_node != pit.ds_node || (o.kind != 2 && o.kind != 3 && o.kind != 7)) continue;
    const nr::LevelTable1d& t = o.section;
    if (t.rows() < 2 || t.columns.size() <= nr::kSectionStorageWidth) continue;
    // Depth is the rise between the first two table rows: levels 10.0 and 10.6 give 0.6, and kind
    // 2 takes that same 0.6 as its width.
    const real depth = t.level[1] - t.level[0];
    const real width = o.kind == 2 ? depth : t.columns[nr::kSectionStorageWidth].front();
    // A culvert without a positive depth and width is passed over and the search goes on. If none
    // qualifies, outlet_pipe stays false and the outlet sizes stay 0.
    if (depth <= 0 || width <= 0) continue;
    in.outlet_pipe = true;
    in.outlet_width = width;
    in.outlet_depth = depth;
    return;
  }
}

}  // namespace

// Builds the record afresh from the channel's row and the shared structure tables. The channel
// number must be a valid one-based index; where several entries name the same channel, the first
// is taken.
ChannelStructureInputs channel_structure_inputs(const nr::Network1d& net, std::int32_t channel) {
  ChannelStructureInputs in;
  const nr::Channel1d& ch = core::at1(net.channels, channel);
  nr::StructureTables& st = nr::structure_tables();
  const no::SpecialChannelTables& sp = no::special_channel_tables();
  // The finished weir values (coefficients folded with their adjustment) when the set-up made
  // them, else the row as read.
  if (sp.values_finished)
    for (const no::WeirEntry& w : sp.weirs)
      if (w.channel == channel && !in.has_weir) {
        for (std::size_t k = 0; k < w.c.size(); ++k) in.weir.w[k] = static_cast<real>(w.c[k]);
        in.has_weir = true;
      }
  // This is also the fallback when finished values exist but none of them belongs to this channel.
  if (!in.has_weir && ch.weir_row >= 1 && ch.weir_row <= static_cast<std::int32_t>(st.weirs.size())) {
    in.weir.w = st.weir(ch.weir_row).e;
    in.has_weir = true;
  }
  if (ch.culvert_row >= 1 && ch.culvert_row <= static_cast<std::int32_t>(st.culverts.size())) {
    const nr::CulvertParameterRow& r = st.culvert(ch.culvert_row);
    in.culvert_coef = {r.height_contraction, r.width_contraction, r.entry_loss, r.exit_factor};
    // The culvert row's barrel count takes precedence over the channel's own, and a count below 1
    // is read as one barrel.
    in.barrels = std::max(r.barrels, 1);
    in.has_culvert = true;
  } else {
    in.barrels = std::max(ch.barrels, 1);
  }
  // A neighbour number outside the network becomes 0, meaning none: with 40 channels, 41 gives 0.
  const auto valid = [&](std::int32_t c) { return c >= 1 && c <= net.channel_count ? c : 0; };
  in.inline_us = valid(ch.primary_us_channel);
  in.inline_ds = valid(ch.primary_ds_channel);
  for (std::size_t e = 0; e < 2; ++e)
    in.angles[e].assign(ch.manhole_angles[e].begin(), ch.manhole_angles[e].end());
  for (const no::VgEntry& v : sp.vgs)
    if (v.channel == channel && !in.has_vargeo) {
      for (std::size_t k = 0; k < v.v.size(); ++k) in.vargeo[k] = static_cast<real>(v.v[k]);
      in.has_vargeo = true;
    }
  in.curve = ch.curve_index > 0 ? ch.curve_index : 0;
  const std::int32_t k = ch.kind;
  const std::array<real, 2> u = nr::area_multipliers(ch);
  // Kinds outside these ranges keep the default of 1, so multiplying by units leaves their area
  // unchanged.
  if (k == 5 || (k >= 8 && k <= 10) || (k >= 12 && k <= 20) || (k >= 23 && k <= 25)) in.units = u[1];
  if (k >= 23 && k <= 25) {
    in.width_units = u[0];
    in.width = ch.structure_width;
  }
  if (k >= 23 && k <= 25 && ch.pit_channel) pit_outlet(net, ch, in);
  return in;
}

StructureCurves& structure_curves() { return g_curves; }

// Gives null for a channel outside the table or without a loss curve. The stored number is a
// one-based position in refs, where the pit curves come first: after 3 pit curves, the second
// bridge curve is number 5. The pointer lasts until the next load or reset.
const structure_hydraulics::CurveRef* StructureCurves::bridge_loss(std::int32_t channel) const {
  if (channel < 1 || static_cast<std::size_t>(channel) > bridge_curve.size()) return nullptr;
  const std::int32_t k = core::at1(bridge_curve, channel);
  return k >= 1 && static_cast<std::size_t>(k) <= refs.size() ? &core::at1(refs, k) : nullptr;
}

namespace {

template <class X, class Y, class C>
void add_curve(StructureCurves& out, const X& x, const Y& y, const C& b, const C& c, const C& d, std::size_t rows,
               bool spline) {
  const auto col = [rows](const auto& v) {
    // Columns shorter than the curve are filled up with zeros, so 3 coefficients on a 4-row curve
    // leave 0 in the last row.
    std::vector<real> r(rows, real(0));
    for (std::size_t k = 0; k < rows && k < v.size(); ++k) r[k] = static_cast<real>(v[k]);
    return r;
  };
  out.x.push_back(col(x));
  out.y.push_back(col(y));
  out.b.push_back(col(b));
  out.c.push_back(col(c));
  out.d.push_back(col(d));
  // Every column list grows by one on each call, so one index addresses the same curve in all of
  // them.
  out.segment.push_back(1);
  out.spline.push_back(spline);
}

}  // namespace

void load_structure_curves(const nr::Network1d& net, StructureCurves& out) {
  out.reset();
  for (const no::PitInletCurve& c : no::pit_inlet_curves()) {
    add_curve(out, c.depth, c.discharge, c.slope, c.c1, c.c2, std::min(c.depth.size(), c.discharge.size()), c.spline);
    // These three lists grow for pit curves alone, so they may be indexed only below pit_curves.
    out.flow_area.push_back(static_cast<real>(c.flow_area));
    out.orifice_factor.push_back(static_cast<real>(c.extrapolation_coefficient));
    out.orifice_width.push_back(static_cast<real>(c.entry_width));
  }
  // Must be taken before the bridges add their curves to the same lists.
  out.pit_curves = static_cast<std::int32_t>(out.x.size());
  const auto channels = static_cast<std::size_t>(std::max(net.channel_count, 0));
  out.bridge_curve.assign(channels, 0);
  // A bridge channel without an entry keeps these neutral factors and zero losses.
  out.bridge_coef.assign(channels, {1, 0, 0, 1});
  const no::SpecialChannelTables& sp = no::special_channel_tables();
  for (std::int32_t e = 1; e <= sp.n_bridge_entries && static_cast<std::size_t>(e) <= sp.bridges.size(); ++e) {
    const no::BridgeEntry& b = core::at1(sp.bridges, e);
    if (b.channel < 1 || static_cast<std::size_t>(b.channel) > channels) continue;
    core::at1(out.bridge_coef, b.channel) = {static_cast<real>(b.inverse_factor),
                                             static_cast<real>(b.entrance_loss),
                                             static_cast<real>(b.exit_loss), static_cast<real>(b.deck_term)};
    // The coefficients above are kept even when the bridge has no loss curve; its curve number
    // then stays 0.
    if (b.n_points < 1) continue;
    add_curve(out, b.levels, b.losses, b.slope, b.c1, b.c2, static_cast<std::size_t>(b.n_points), b.spline);
    // The size after adding is the new curve's one-based number.
    core::at1(out.bridge_curve, b.channel) = static_cast<std::int32_t>(out.x.size());
  }
  // Views once every column has its place.
  out.refs.resize(out.x.size());
  for (std::size_t k = 0; k < out.refs.size(); ++k) {
    structure_hydraulics::CurveRef& r = out.refs[k];
    r.cv.x = out.x[k];
    r.cv.y = out.y[k];
    r.cv.b = out.b[k];
    r.cv.c = out.c[k];
    r.cv.d = out.d[k];
    r.cv.n = static_cast<int>(out.x[k].size());
    // The cached segment is shared by pointer, so adding a curve after this loop could leave it
    // dangling, and a copy of the whole store would still point into the original.
    r.seg = &out.segment[k];
    r.spline = out.spline[k];
  }
}

// The table points at this object's cached rows, so the copy must outlive the table and must not
// be moved while it is in use.
structure_hydraulics::MatrixTable FlowMatrixCopy::table() {
  structure_hydraulics::MatrixTable t;
  t.axis1 = axis1;
  t.axis2 = axis2;
  t.n1 = static_cast<std::int32_t>(axis1.size());
  t.n2 = static_cast<std::int32_t>(axis2.size());
  t.row1 = &row1;
  t.row2 = &row2;
  t.flow = flow;
  t.area = area;
  return t;
}

bool copy_flow_matrix(const nr::Channel1d& ch, FlowMatrixCopy& out) {
  out = FlowMatrixCopy{};
  const nr::StructureTables& st = nr::structure_tables();
  if (ch.matrix_number < 1 || ch.matrix_number > static_cast<std::int32_t>(st.matrices.size())) return false;
  const nr::FlowMatrix& m = core::at1(st.matrices, ch.matrix_number);
  // Flow and area need one row for each value of the second axis, otherwise the channel is treated
  // as having no matrix.
  if (m.q.size() != m.y2.size() || m.area.size() != m.y2.size()) return false;
  out.axis1 = m.y1;
  out.axis2 = m.y2;
  for (std::int32_t r = 0; r < m.rows(); ++r) {
    // Rows are laid end to end, the first axis running fastest: with 3 values on it, the second
    // row starts at element 3.
    out.flow.insert(out.flow.end(), core::at1(m.q, r + 1).begin(), core::at1(m.q, r + 1).end());
    out.area.insert(out.area.end(), core::at1(m.area, r + 1).begin(), core::at1(m.area, r + 1).end());
  }
  return true;
}

}  // namespace kivran::network_hydraulics
