/*
 * Couples the grid to an outside 1D model: SX points pour flows into cells and HX points impose
 * water levels on them. Set-up calls validate a point list once and give each slab the whole list,
 * so index k means the same point in the model, in the slabs and in the caller's arrays. A pull
 * has each slab write values for the points it holds and 0 for the rest into its staging buffer,
 * then sums the slabs. A push stores the 1D side's values in the slabs; SX flows are applied
 * later, step by step, while HX levels change the cells at once. HX inflows are summed per attempt
 * and counted only on acceptance.
 */
#include "velix_links.h"

#include <omp.h>

#include <algorithm>
#include <new>

#include "velix_api.h"
#include "velix_device_forcing.h"
#include "velix_links_k.h"
#include "velix_log.h"
#include "velix_pipes.h"

namespace kivran::velix {

namespace {

using links::T;

// Adds q to the inflow or the outflow total of a pair; the double build adds in
// double precision before storing back into the 4-byte total.
void add_total(std::array<float, 4>& totals, int pair, real q, real value) {
  // Pair 0 uses slots 0 (in) and 1 (out), pair 1 slots 2 and 3. Outflows are kept as positive
  // amounts: pair 1 with q = -2.5 and value = -2.5 adds 2.5 to slot 3.
  const std::size_t slot = static_cast<std::size_t>(2 * pair + (q > real(0) ? 0 : 1));
  const real add = q > real(0) ? value : -value;
  totals[slot] = static_cast<float>(static_cast<real>(totals[slot]) + add);
}

// Copies the two halo columns on each side of every slab from its neighbours.
void refresh_halos(Model& m, RealField Slab::*field) {
  const std::size_t pitch = static_cast<std::size_t>(m.nyPadded);
  auto col = [pitch](RealField& f, int c) { return f.begin() + static_cast<std::ptrdiff_t>(c * pitch); };
  // Slabs overlap by four columns. With lo.nxExternal = 10, lo's columns 6 and 7 fill hi's 0 and
  // 1, and hi's 2 and 3 fill lo's 8 and 9. The outer halos of the first and last slab are not
  // touched.
  for (std::size_t s = 0; s + 1 < m.slabs.size(); ++s) {
    Slab& lo = m.slabs[s];
    Slab& hi = m.slabs[s + 1];
    for (int c = 0; c < 2; ++c) {
      std::copy_n(col(lo.*field, lo.nxExternal - 4 + c), pitch, col(hi.*field, c));
      std::copy_n(col(hi.*field, 2 + c), pitch, col(lo.*field, lo.nxExternal - 2 + c));
    }
  }
}

// Adds each point's flow (volume per second) as a source rate of its cell.
template <class F>
void add_point_sources(Slab& sl, std::size_t n, const std::int32_t* rows, const std::int32_t* cols,
                       const F* flow) {
  // Points outside this slab give element -1 and are skipped by the callee. The rates are added,
  // so several points in one cell accumulate.
  for (std::size_t k = 0; k < n; ++k)
    links::add_point_source(sl.k, sl.sx.data(), links::slab_element(sl, rows[k], cols[k]), static_cast<T>(flow[k]));
}

// The SX tracer of the step: an inflow brings its own flux, an outflow takes the
// cell's concentration. The push keeps the two apart for every cell, so points that
// share a cell follow the rule one by one: a larger outflow beside an inflow does
// not drop the inflow's tracer, nor does a larger inflow hide the outflow's loss.
void add_sx_tracer(Slab& sl, const SlabLinks& t) {
  for (std::size_t k = 0; k < t.sxI.size(); ++k)
    links::add_point_tracer(sl.k, sl.Sb.data(), sl.Cb.data(), links::slab_element(sl, t.sxI[k], t.sxJ[k]),
                            t.sxTracerIn[k], t.sxOutflow[k]);
}

// Stores 1-based link cells 0-based with their nodes, warning of those outside
// the grid's interior (they stay in the list).
void store_points(const Model& m, int n, const std::int32_t* i, const std::int32_t* j,
                  const std::int32_t* node, const char* warning, std::vector<std::int32_t>& I,
                  std::vector<std::int32_t>& J, std::vector<std::int32_t>& Node) {
  const std::size_t N = static_cast<std::size_t>(n);
  I.assign(N, 0);
  J.assign(N, 0);
  Node.assign(node, node + n);
  // An off-grid point keeps its place because dropping it would shift every later index against
  // the caller's arrays. Later lookups skip it, since no slab's interior holds it.
  for (std::size_t k = 0; k < N; ++k) {
    if (points::off_grid_1based(m, i[k], j[k])) log_line(warning, static_cast<int>(k), i[k], j[k]);
    const points::Cell c = points::from_1based(i[k], j[k]);
    I[k] = c.row;
    J[k] = c.col;
  }
}

}  // namespace

double* link_staging(Slab& sl, std::size_t n) {
  // The buffer only grows and is not cleared, so a caller must write every value it later gathers.
  // A later, larger request can move the storage and invalidate earlier pointers.
  if (sl.links.staging.size() < n) sl.links.staging.resize(n);
  return sl.links.staging.data();
}

void gather_link_staging(Model& m, std::size_t n, std::size_t from, real* out) {
  // A plain sum is enough because a point's cell lies in the interior of at most one slab and the
  // others stage 0 for it. A point that no slab holds comes out as 0.
  std::fill(out, out + n, real(0));
  for (const Slab& sl : m.slabs)
    for (std::size_t k = 0; k < n; ++k) out[k] = out[k] + static_cast<real>(sl.links.staging[from + k]);
}

void extract_link_depths(const Slab& sl, int n, const std::int32_t* rows, const std::int32_t* cols,
                         double* depth) {
  if (sl.device.on) {
    device_extract_link_depths(sl, n, rows, cols, depth);
    return;
  }
  for (int k = 0; k < n; ++k) {
    const links::Idx e = links::slab_element(sl, rows[k], cols[k]);
    depth[k] = e < 0 ? 0.0 : static_cast<double>(sl.hy[e]);
  }
}

void add_sx(int n, const std::int32_t* i, const std::int32_t* j, const std::int32_t* node, int* err) {
  Model& m = model();
  Frame frame(err);
  if (!frame.require_model("velixAddSx")) return;
  LinkTables& L = m.links;
  log_line("Adding %i sx connections ...", n);
  // This also sets the kSx switch, so it must come before the tables are touched: a refused second
  // call leaves the first list intact.
  if (!claim_once(m, frame, sw::kSx, n, "ERROR %i: sx connections already specified",
                  "ERROR %i: nSx must be > 0"))
    return;
  const std::size_t N = static_cast<std::size_t>(n);
  L.nSx = n;
  store_points(m, n, i, j, node, "WARNING: Sx cell %i, (%i, %i) is off grid", L.sxI, L.sxJ, L.sxNode);
  L.sxSameCell.assign(N, -1);
  L.sxSource.assign(N, real(0));
  L.sxTracerSource.assign(N, real(0));
  L.sxOutflow.assign(N, real(0));
  // Links a point to the lowest-numbered earlier point in its cell. If points 4, 7 and 9 share a
  // cell, both 7 and 9 get 4, never a chain; -1 marks a point that is the first in its cell.
  // push_sx_sources relies on the link always pointing backwards.
  for (std::size_t k = 0; k < N; ++k) {
    for (std::size_t p = 0; p < k; ++p)
      if (L.sxI[p] == L.sxI[k] && L.sxJ[p] == L.sxJ[k]) {
        log_line("WARNING: SX point %i (%i %i) is in same cell as point %i", static_cast<int>(k), L.sxI[k],
                 L.sxJ[k], static_cast<int>(p));
        L.sxSameCell[k] = static_cast<std::int32_t>(p);
        break;
      }
  }
  fill_slabs(m, err, "pipe network type 2", [&](Slab& sl, int s) {
    log_line("Copying pipe network type 2 data data to device %i ...", s);
    SlabLinks& t = sl.links;
    t.sxI = L.sxI;
    t.sxJ = L.sxJ;
    t.sxDepth.assign(N, real(0));
    t.sxSource.assign(N, real(0));
    // Four face fluxes per point, stored together: point k owns entries 4k to 4k + 3.
    t.sxFaceFlux.assign(4 * N, real(0));
    t.sxTracer.assign(N, real(0));
    t.sxTracerIn.assign(N, real(0));
    t.sxOutflow.assign(N, real(0));
  });
}

void add_hx(int n, const std::int32_t* i, const std::int32_t* j, const std::int32_t* node,
            const std::int32_t* type, const real* fx, const real* fy, int* err) {
  Model& m = model();
  Frame frame(err);
  if (!frame.require_model("velixAddHx")) return;
  LinkTables& L = m.links;
  if (!claim_once(m, frame, sw::kHx, n, "ERROR %i: Hx connection already specified",
                  "ERROR %i: nHx must be > 0"))
    return;
  log_line("Adding %i Hx connections ...", n);
  const std::size_t N = static_cast<std::size_t>(n);
  L.nHx = n;
  store_points(m, n, i, j, node, "WARNING: Hx cell %i, (%i, %i) is off grid", L.hxI, L.hxJ, L.hxNode);
  // The tables are held per slab in the same point order, with type, fx and fy parallel to the
  // cell indices, so that push_hx_levels can read them all with one index.
  fill_slabs(m, err, "Hx", [&](Slab& sl, int s) {
    log_line("Copying Hx data data to device %i ...", s);
    SlabLinks& t = sl.links;
    t.hxJ = L.hxJ;
    t.hxI = L.hxI;
    t.hxType.assign(type, type + N);
    t.fxHx.assign(fx, fx + N);
    t.fyHx.assign(fy, fy + N);
    t.hxSource.assign(N, real(0));
    t.hxLevel.assign(N, real(0));
  });
}

void set_uv_form_loss_coeff(const real* uLoss, const real* vLoss, int* err) {
  Model& m = model();
  Frame frame(err);
  if (!frame.require_switch("velixSetUVFormLossCoeff", sw::kAreaWidthLoss, kLossLayers)) return;
  log_line("Setting u and v form loss factors ...");
  real largest = 0;
  // Every value is checked before any slab is written, so a negative factor leaves the earlier
  // losses in place.
  for (int c = 0; c < m.nCells; ++c)
    for (const real x : {uLoss[c], vLoss[c]}) {
      if (x < real(0)) {
        frame.fail(kFormLoss, "ERROR %i: Form loss factors must be >= 0", kFormLoss);
        return;
      }
      largest = std::max(largest, x);
    }
  for_each_slab([&](Slab& sl) {
    log_line("Copying form loss factors to device %i ...", slab_number(m, sl));
    scatter_to_slab(m, sl, sl.uFormLoss, uLoss);
    scatter_to_slab(m, sl, sl.vFormLoss, vLoss);
  });
  log_line("u and v form loss factors set - maximum value was %g", static_cast<double>(largest));
}

void add_var_form_loss_coeff(int n, const std::int32_t* col, const std::int32_t* row,
                             const std::int32_t* type, const real* h, const real* ad, const real* fl,
                             int* err) {
  Model& m = model();
  Frame frame(err);
  if (!frame.require_switch("velixAddVarFormLossCoeff", sw::kAreaWidthLoss, kLossLayers)) return;
  if (!claim_once(m, frame, sw::kVarFormLoss, n, "ERROR %i: VarFC already specified",
                  "ERROR %i: nVarFC must be > 0"))
    return;
  log_line("Adding variable form loss factors ...");
  m.links.nVarFC = n;
  const std::size_t N = static_cast<std::size_t>(n);
  // The 0-based shift is made on copies; the caller's arrays stay 1-based.
  std::vector<std::int32_t> cols(col, col + N), rows(row, row + N);
  for (auto& c : cols) --c;
  for (auto& r : rows) --r;
  fill_slabs(m, err, "variable form loss", [&](Slab& sl, int) {
    SlabLinks& t = sl.links;
    t.varFC_m = cols;
    t.varFC_n = rows;
    t.varFC_type.assign(type, type + N);
    // Each object owns three consecutive values in h, ad and fl: object 2 reads entries 6 to 8.
    t.varFC_h.assign(h, h + 3 * N);
    t.varFC_ad.assign(ad, ad + 3 * N);
    t.varFC_fl.assign(fl, fl + 3 * N);
  });
}

void set_stream_order(const std::int32_t* order, int* err) {
  Model& m = model();
  Frame frame(err);
  if (!frame.require_model("velixSetStreamOrder") || !restore_host_lists(m, frame)) return;
  // The whole array is checked first, so one bad value leaves the stored stream order unchanged.
  for (int c = 0; c < m.nCells; ++c)
    if (order[c] < 0 || order[c] > 65534) {
      frame.fail(kStreamOrder, "ERROR %i: streamOrder must be in range 0..65534", kStreamOrder);
      return;
    }
  log_line("Setting stream order ...");
  std::copy_n(order, m.nCells, m.hostStreamOrder.begin());
}

void pull_sx_depths(real* depth, real* faceFlux, real* tracer) {
  Model& m = model();
  const LinkTables& L = m.links;
  if (L.nSx <= 0) return;
  const std::size_t N = static_cast<std::size_t>(L.nSx);
  const bool withTracer = (m.switches & sw::kTracer) && tracer;  // an absent array is skipped
  const bool devices = on_devices(m);
  for_each_slab([&](Slab& sl) {
    SlabLinks& t = sl.links;
    // Staging layout: depths in [0, N), face fluxes in [N, 5N), tracer in [5N, 6N). For N = 3
    // these are entries 0-2, 3-14 and 15-17. The gathers below use the same offsets.
    double* staged = link_staging(sl, 6 * N);
    if (devices) {
      device_extract_sx_depths(sl, withTracer);
    } else {
      const links::Idx pitch = sl.k.nyPadded;
      for (std::size_t k = 0; k < N; ++k) {
        const links::Idx e = links::slab_element(sl, t.sxI[k], t.sxJ[k]);
        // Points this slab does not hold must write 0 rather than be skipped: the slab sums would
        // otherwise pick up values left from an earlier pull or push.
        const bool held = e >= 0;
        t.sxDepth[k] = held ? sl.hy[e] : real(0);
        // Flux order per point is low column face, high column face, low row face, high row face.
        // A face's flux is stored with the cell on its low side, hence e - pitch and e - 1.
        t.sxFaceFlux[4 * k] = held ? sl.phi2[e - pitch] : real(0);
        t.sxFaceFlux[4 * k + 1] = held ? sl.phi2[e] : real(0);
        t.sxFaceFlux[4 * k + 2] = held ? sl.phi4[e - 1] : real(0);
        t.sxFaceFlux[4 * k + 3] = held ? sl.phi4[e] : real(0);
        if (withTracer) t.sxTracer[k] = held && !sl.Cb.empty() ? sl.Cb[e] : real(0);
      }
    }
    std::copy(t.sxDepth.begin(), t.sxDepth.end(), staged);
    std::copy(t.sxFaceFlux.begin(), t.sxFaceFlux.end(), staged + N);
    if (withTracer) std::copy(t.sxTracer.begin(), t.sxTracer.end(), staged + 5 * N);
  });
  gather_link_staging(m, N, 0, depth);
  gather_link_staging(m, 4 * N, N, faceFlux);
  if (withTracer) gather_link_staging(m, N, 5 * N, tracer);
}

void push_sx_sources(const real* flow, const real* concentration) {
  Model& m = model();
  LinkTables& L = m.links;
  const bool withTracer = (m.switches & sw::kTracer) && concentration;  // an absent array is skipped
  // The totals describe the latest push only and are reset even when there are no SX points.
  L.sxFlowTotals = {};
  if (withTracer) L.sxTracerTotals = {};
  for (std::size_t k = 0; k < static_cast<std::size_t>(L.nSx); ++k) {
    const real q = flow[k];
    // Nodes numbered above n1dNodes are counted in the second pair of totals, the others in the
    // first.
    const int pair = L.sxNode[k] > m.n1dNodes ? 1 : 0;
    add_total(L.sxFlowTotals, pair, q, q);
    const std::int32_t first = L.sxSameCell[k];
    // A cell shared by several points takes their sum through its first point.
    auto merge = [&](std::vector<real>& table, real value) {
      // The first point assigns, which also discards the previous push's sum, and later ones add
      // to it; this works because first < k. If points 2 and 5 share a cell with flows 3 and -1,
      // entry 2 becomes 3 and then 2, and entry 5 becomes 0.
      if (first < 0) {
        table[k] = value;
      } else {
        table[static_cast<std::size_t>(first)] += value;
        table[k] = real(0);
      }
    };
    merge(L.sxSource, q);
    if (withTracer) {
      // The tracer total uses the pushed concentration for outflows too, unlike the source table
      // below.
      const real c = q * concentration[k];
      add_total(L.sxTracerTotals, pair, q, c);
      // An outflow's pushed concentration is not the water that leaves: its tracer
      // is taken at the cell's concentration when the step runs.
      merge(L.sxTracerSource, q > real(0) ? c : real(0));
      // Inflow and outflow are merged separately. With flows 3 and -1 in one cell and
      // concentration 10, the tracer source is 30 and the outflow -1, although the net flow is 2.
      merge(L.sxOutflow, q > real(0) ? real(0) : q);
    }
  }
  if (L.nSx <= 0) return;
  for_each_slab([&](Slab& sl) {
    sl.links.sxSource = L.sxSource;
    if (withTracer) {
      sl.links.sxTracer = L.sxTracerSource;
      sl.links.sxTracerIn = L.sxTracerSource;
      sl.links.sxOutflow = L.sxOutflow;
    }
  });
}

// The net inflow through the faces of an HX point's cell e: none outside the slab or on a
// closed cell.
namespace {
real hx_cell_inflow(const Slab& sl, links::Idx e) {
  // Positive when the cell gains water: column faces bringing 5 in and 2 out and row faces
  // bringing 1 in and 3 out give 5 - 2 + 1 - 3 = 1.
  return e >= 0 && kern::code(sl.a[e]) != 255 ? links::net_face_inflow(sl.phi2.data(), sl.phi4.data(), e, sl.k.nyPadded)
                                              : real(0);
}
}  // namespace

void pull_hx_sources(real* inflow) {
  Model& m = model();
  const LinkTables& L = m.links;
  if (L.nHx <= 0) return;
  const std::size_t N = static_cast<std::size_t>(L.nHx);
  const bool devices = on_devices(m);
  for_each_slab([&](Slab& sl) {
    SlabLinks& t = sl.links;
    double* staged = link_staging(sl, N);
    if (devices)
      device_extract_hx_sources(sl);
    else
      for (std::size_t k = 0; k < N; ++k) t.hxSource[k] = hx_cell_inflow(sl, links::slab_element(sl, t.hxI[k], t.hxJ[k]));
    for (std::size_t k = 0; k < N; ++k) staged[k] = static_cast<double>(t.hxSource[k]);
  });
  gather_link_staging(m, N, 0, inflow);
}

void pull_hx_exchange_inflows(real* inflow) {
  Model& m = model();
  const LinkTables& L = m.links;
  if (L.nHx <= 0) return;
  const std::size_t N = static_cast<std::size_t>(L.nHx);
  bool stepped = true;
  // One slab without an accepted step is enough to fall back to the current inflows, because its
  // mean would need a division by zero or a table not yet sized.
  for (const Slab& sl : m.slabs) stepped = stepped && sl.links.hxTime > 0 && sl.links.hxTaken.size() == N;
  if (!stepped) return pull_hx_sources(inflow);
  for_each_slab([&](Slab& sl) {
    const SlabLinks& t = sl.links;
    double* staged = link_staging(sl, N);
    // Accumulated volume over accumulated time. This is a mean flow only if an attempt's stage
    // weights add up to its dt: for dt = 2, weights 1 and 1 with inflows 3 and 5 give 8 / 2 = 4.
    for (std::size_t k = 0; k < N; ++k) staged[k] = t.hxTaken[k] / t.hxTime;
  });
  gather_link_staging(m, N, 0, inflow);
}

void begin_hx_attempt(Slab& sl) {
  SlabLinks& t = sl.links;
  if (t.hxI.empty()) return;
  // Zeroing here drops whatever a rejected attempt summed, so a retried step does not count its
  // stages twice.
  t.hxAttempt.assign(t.hxI.size(), 0.0);
}

void add_hx_stage_inflows(Slab& sl, int row_begin, int row_end, double weight) {
  SlabLinks& t = sl.links;
  // Does nothing until begin_hx_attempt has sized the sums for the current point list.
  if (t.hxI.empty() || t.hxAttempt.size() != t.hxI.size()) return;
  const links::Idx pitch = sl.k.nyPadded;
  for (std::size_t k = 0; k < t.hxI.size(); ++k) {
    const links::Idx e = links::slab_element(sl, t.hxI[k], t.hxJ[k]);
    if (e < 0) continue;
    // Elements run along a column first, so the division recovers the slab column: pitch 100 and e
    // = 1234 give column 12, row 34. Callers sharing a stage must pass ranges that do not overlap,
    // or a point is counted twice.
    const links::Idx col = e / pitch;
    if (col < row_begin || col >= row_end) continue;
    t.hxAttempt[k] += static_cast<double>(hx_cell_inflow(sl, e)) * weight;
  }
}

void add_device_hx_stage_inflows(Slab& sl, double weight) {
  SlabLinks& t = sl.links;
  if (t.hxI.empty() || t.hxAttempt.size() != t.hxI.size()) return;
  // Sized and zeroed before the device call, so no value from the previous stage can carry over
  // into this one.
  t.hxStage.assign(t.hxI.size(), real(0));
  device_extract_hx_stage(sl, t.hxStage);
  for (std::size_t k = 0; k < t.hxI.size(); ++k) {
    const links::Idx e = links::slab_element(sl, t.hxI[k], t.hxJ[k]);
    if (e < 0) continue;
    t.hxAttempt[k] += static_cast<double>(t.hxStage[k]) * weight;
  }
}

void accept_hx_attempt(Slab& sl, double dt) {
  SlabLinks& t = sl.links;
  if (t.hxI.empty() || t.hxAttempt.size() != t.hxI.size()) return;
  if (t.hxTaken.size() != t.hxI.size()) t.hxTaken.assign(t.hxI.size(), 0.0);
  // The attempt is added but not cleared, so a second call without begin_hx_attempt in between
  // would count it again. Sum and time must advance together for the mean to hold.
  for (std::size_t k = 0; k < t.hxI.size(); ++k) t.hxTaken[k] += t.hxAttempt[k];
  t.hxTime += dt;
}

void push_hx_levels(const real* level) {
  Model& m = model();
  const LinkTables& L = m.links;
  // A new exchange: the cells' inflows are summed from here.
  for (Slab& sl : m.slabs) {
    // Comes before the device branch so that both paths restart the mean. With hxTime at 0,
    // pull_hx_exchange_inflows returns current inflows until a step is accepted.
    std::fill(sl.links.hxTaken.begin(), sl.links.hxTaken.end(), 0.0);
    sl.links.hxTime = 0;
  }
  if (on_devices(m)) {
    device_push_hx_levels(level);
    return;
  }
  if (L.nHx <= 0) return;
  const std::size_t N = static_cast<std::size_t>(L.nHx);
  for_each_slab([&](Slab& sl) {
    SlabLinks& t = sl.links;
    t.hxLevel.assign(level, level + N);
    const Constants& k = sl.k;
    // List order matters: smoothing reads the neighbours' hy, which an earlier point of this loop
    // may just have set. When two points name the same cell, the later one decides its depth.
    for (std::size_t p = 0; p < N; ++p) {
      const links::Idx e = links::slab_element(sl, t.hxI[p], t.hxJ[p]);
      if (e < 0) continue;
      const T* zcs[4] = {sl.zcs[0].data(), sl.zcs[1].data(), sl.zcs[2].data(), sl.zcs[3].data()};
      links::set_hx_cell(k, sl.zc.data(), sl.hy.data(), sl.h.data(), sl.u.data(), sl.v.data(), sl.a.data(), zcs, e,
                         t.hxLevel[p], t.hxType[p], t.fxHx[p], t.fyHx[p]);
    }
  });
  // Only interior cells were set, so the neighbouring slabs' halo copies of h and hy are out of
  // date. The copy touches two slabs at a time and therefore runs after the slab workers.
  if (m.slabs.size() > 1) {
    refresh_halos(m, &Slab::h);
    refresh_halos(m, &Slab::hy);
  }
}

void mark_hx_cells(Model& m) {
  const LinkTables& L = m.links;
  for (std::size_t k = 0; k < static_cast<std::size_t>(L.nHx); ++k) {
    const points::Cell c{L.hxI[k], L.hxJ[k]};
    if (points::off_grid(m, c)) continue;
    std::int32_t& word = m.cellCodes[points::grid_index(m, c)];
    // Replaces only the low byte and keeps the higher bits: 0x0300 becomes 0x03FE for code 254.
    // For points sharing a cell the last one wins.
    word = (word & ~0xFF) | (L.hxNode[k] > m.n1dNodes ? 253 : 254);
  }
}

void stage_link_sources(Model& m, int s, double t) {
  if (m.slabs[static_cast<std::size_t>(s)].device.on) {
    device_stage_link_sources(m, s, t);
    return;
  }
  if (!(m.switches & sw::kAnySource)) return;
  Slab& sl = m.slabs[static_cast<std::size_t>(s)];
  SlabLinks& tl = sl.links;
  // The point sources are added with +=, so without this reset the previous step's rates would
  // pile up.
  std::fill(sl.sx.begin(), sl.sx.end(), real(0));
  if (m.switches & sw::kPipes0) {
    // Staging must come first, since it prepares the flows that the next line pours into sx.
    stage_pipe_network_type0(m, s);
    add_point_sources(sl, tl.pn0Flow.size(), tl.pn0I.data(), tl.pn0J.data(), tl.pn0Flow.data());
  }
  if (m.switches & sw::kPipes1) {
    stage_pipe_network_type1(m, s, t);
    add_point_sources(sl, tl.pn1Flow.size(), tl.pn1I.data(), tl.pn1J.data(), tl.pn1Flow.data());
  }
  if (m.switches & sw::kSx) {
    // Points merged into an earlier one carry 0 here, so a shared cell still receives its summed
    // flow once.
    add_point_sources(sl, tl.sxSource.size(), tl.sxI.data(), tl.sxJ.data(), tl.sxSource.data());
    if ((m.switches & sw::kTracer) && !sl.Sb.empty() && !sl.Cb.empty()) add_sx_tracer(sl, tl);
  }
}

void add_link_totals(Model& m) {
  RunState& r = m.run;
  const LinkTables& L = m.links;
  const bool pipes = (m.switches & sw::kPipes1) != 0;
  const float given = pipes ? L.pn1Given : 0.0f, taken = pipes ? L.pn1Taken : 0.0f;
  // A pit of type 0 takes its flow out at its sink cell and gives it back at a source cell
  // on the grid; a source off the grid (a 1D node, or none) gives it nowhere here.
  const bool pits = (m.switches & sw::kPipes0) != 0;
  const double given0 = pits ? L.pn0Given : 0.0, taken0 = pits ? L.pn0Taken : 0.0;
  // Flow rates become volumes through dt: 2 from SX, 1 from type 1 pipes and 0.5 from pits over dt
  // = 4 add 14. The totals accumulate, so this may run only once per accepted step.
  r.linkTotals[0] += (static_cast<double>(L.sxFlowTotals[0] + given) + given0) * r.dt;
  r.linkTotals[1] += (static_cast<double>(L.sxFlowTotals[1] + taken) + taken0) * r.dt;
  // The second pair, for nodes above n1dNodes, receives SX flows only; pipe and pit flows go into
  // the first pair.
  r.linkTotals[2] += static_cast<double>(L.sxFlowTotals[2]) * r.dt;
  r.linkTotals[3] += static_cast<double>(L.sxFlowTotals[3]) * r.dt;
}

// Assigning a fresh object resets counts, totals and lists together, so no count can outlive the
// list it describes.
void release_links(Model& m) { m.links = LinkTables{}; }

}  // namespace kivran::velix
