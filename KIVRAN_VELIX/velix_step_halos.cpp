// The halo exchanges of a team of slabs, the reductions over the slabs, and the derived
// fields after a change of the state with their halos.

#include <algorithm>
#include <array>
#include <atomic>
#include <cstdint>
#include <vector>

#include "kivran/module_reset.h"
#include "velix_stages.h"
#include "velix_step.h"
#include "velix_step_shared.h"
#include "velix_team.h"
#include "velix_transport.h"

namespace kivran::velix::stepping {

// Halo exchanges wait only on the two neighbouring slabs. Each slab counts the
// exchanges it has reached; a slab copies its halo rows once both neighbours have
// reached the same exchange, so their rows are final. A field exchanged at one
// exchange is next written by its owner only after the following exchange (or a
// team barrier), and a neighbour reaches the following exchange only after its
// copy: so no rows change under a copy. Every slab makes the same exchanges in the
// same order. The derived fields' exchange within a step is completed later, by the
// derivatives that read them (see PendingHalo), under the same rule.
struct alignas(64) HaloCount {
  std::atomic<std::uint32_t> reached{0};
};
std::array<HaloCount, kMaxSlabs> haloCounts;

void reset_edge_counts();

void reset_halo_counts() {
  for (HaloCount& c : haloCounts) c.reached.store(0, std::memory_order_relaxed);
  reset_edge_counts();
}

// Slab s reaches its next exchange: its rows that the exchange reads are final.
std::uint32_t reach_exchange(int s) {
  std::atomic<std::uint32_t>& mine = haloCounts[static_cast<std::size_t>(s)].reached;
  const std::uint32_t exchange = mine.load(std::memory_order_relaxed) + 1;
  mine.store(exchange, std::memory_order_release);
  mine.notify_all();
  return exchange;
}

RealField::pointer field_row(RealField& f, std::size_t pitch, int r) {
  return f.data() + static_cast<std::size_t>(r) * pitch;
}

// Refreshes the two halo rows on each side of slab s from its neighbours.
void sync_fields(Model& m, int s, std::initializer_list<Member> fields) {
  const int N = static_cast<int>(m.slabs.size());
  if (N < 2) return;
  const std::uint32_t exchange = reach_exchange(s);
  if (s > 0) wait_reached(haloCounts[static_cast<std::size_t>(s - 1)].reached, exchange);
  if (s < N - 1) wait_reached(haloCounts[static_cast<std::size_t>(s + 1)].reached, exchange);
  Slab& sl = m.slabs[static_cast<std::size_t>(s)];
  const std::size_t pitch = static_cast<std::size_t>(m.nyPadded);
  const std::size_t ny = static_cast<std::size_t>(m.ny);
  auto row = [pitch](RealField& f, int r) { return field_row(f, pitch, r); };
  for (Member f : fields) {
    if ((sl.*f).empty()) continue;
    if (s > 0) {
      Slab& lo = m.slabs[static_cast<std::size_t>(s - 1)];
      std::copy_n(row(lo.*f, lo.nxExternal - 4), ny, row(sl.*f, 0));
      std::copy_n(row(lo.*f, lo.nxExternal - 3), ny, row(sl.*f, 1));
    }
    if (s < N - 1) {
      Slab& hi = m.slabs[static_cast<std::size_t>(s + 1)];
      std::copy_n(row(hi.*f, 2), ny, row(sl.*f, sl.nxExternal - 2));
      std::copy_n(row(hi.*f, 3), ny, row(sl.*f, sl.nxExternal - 1));
    }
  }
}

// Sums (or maxima) of the slabs' blocks, in slab order: the same on every slab.
std::array<std::uint32_t, 4> slabs_ui(const Model& m, bool maximum) {
  std::array<std::uint32_t, 4> out{};
  for (int i = 0; i < 4; ++i) {
    std::uint32_t v = 0;
    for (const Slab& o : m.slabs) v = maximum ? std::max(v, o.ui[i]) : v + o.ui[i];
    out[static_cast<std::size_t>(i)] = v;
  }
  return out;
}

float slabs_f(const Model& m, std::size_t i) {
  float v = 0;
  for (const Slab& o : m.slabs) v += o.f[i];
  return v;
}

// The total of one kind of a row account (field, of kinds a row) over every slab's own
// rows, in the grid's row order: the same for any split into slabs.
double rows_total(const Model& m, std::vector<double> Slab::*field, int kinds, int kind) {
  double v = 0;
  for (const Slab& o : m.slabs) {
    const std::vector<double>& rows = o.*field;
    const std::size_t K = static_cast<std::size_t>(kinds);
    for (int i = 2; i <= o.k.nx - 3 && static_cast<std::size_t>(i + 1) * K <= rows.size(); ++i)
      v += rows[static_cast<std::size_t>(i) * K + static_cast<std::size_t>(kind)];
  }
  return v;
}

// The same into slab s's copy; the caller holds the barriers around it.
void gather_f(Model& m, int s, std::size_t count) {
  Slab& sl = m.slabs[static_cast<std::size_t>(s)];
  for (std::size_t i = 0; i < count; ++i) sl.fReduced[i] = slabs_f(m, i);
}

void reduce_f(Model& m, int s, std::size_t count) {
  barrier();
  gather_f(m, s, count);
  barrier();
}

void reduce_i(Model& m, int s) {
  barrier();
  Slab& sl = m.slabs[static_cast<std::size_t>(s)];
  for (std::size_t i = 0; i < sl.iblk.size(); ++i) {
    std::int64_t v = 0;
    for (const Slab& o : m.slabs) v += o.iblk[i];
    sl.iReduced[i] = v;
  }
  barrier();
}

struct DerivedRows {
  Slab* sl;
  double dtStar, targetN;
  ControlMaxima* maxima;
  int first, end, per;
  bool lowerHaloFluxes = false;
};

void derived_block(void* p, int b) {
  const DerivedRows& t = *static_cast<const DerivedRows*>(p);
  const int r0 = t.first + b * t.per;
  stage_derived(*t.sl, r0, std::min(r0 + t.per, t.end), t.dtStar, t.targetN, t.maxima, t.lowerHaloFluxes);
}

// Whether the derivatives of a stage may fetch the derived fields they need from
// the neighbours themselves: in a team of slabs, with no transported densities and
// no bed shear of a non-Newtonian flow (those have halo fields of their own). A slab
// then forms the fluxes of its lower halo row itself (from the state of its two
// halo rows below); the only derived values it needs from a neighbour are the
// fluxes of its upper halo row, which only the derivatives of its last row read,
// so the wait for the slab above comes after the rest of its derivatives.
bool derivatives_fetch_halos(const Model& m, const Slab& sl) {
  return m.slabs.size() > 1 && !transport_on(sl) && m.k.turbulenceModel != 3;
}

// Completes the exchange for slab s: waits until both neighbours have reached it
// (so they have copied the state rows of the exchange before, which the combines of
// slab s's first and last blocks overwrite), then copies the fluxes of slab s + 1's
// first own row into slab s's upper halo row. Slab s + 1 writes them next only after
// the next exchange, which slab s reaches after its derivatives.
void complete_pending_halo(Model& m, int s, PendingHalo halo) {
  const int N = static_cast<int>(m.slabs.size());
  if (halo.exchange == 0) return;
  if (s > 0) wait_reached(haloCounts[static_cast<std::size_t>(s - 1)].reached, halo.exchange);
  if (s >= N - 1) return;
  wait_reached(haloCounts[static_cast<std::size_t>(s + 1)].reached, halo.exchange);
  Slab& sl = m.slabs[static_cast<std::size_t>(s)];
  Slab& hi = m.slabs[static_cast<std::size_t>(s + 1)];
  const std::size_t pitch = static_cast<std::size_t>(m.nyPadded), ny = static_cast<std::size_t>(m.ny);
  for (Member f : {&Slab::phi2, &Slab::phi4})
    std::copy_n(field_row(hi.*f, pitch, 2), ny, field_row(sl.*f, pitch, sl.nxExternal - 2));
}

// After a change of the state: halos, hy of the halos, derived fields and their
// halos; with leaveHalos (and derivatives_fetch_halos), the derived fields' halos
// are left to the derivatives that follow.
PendingHalo post_update(Model& m, int s, bool all_hy, bool evaluate, bool leaveHalos) {
  Slab& sl = m.slabs[static_cast<std::size_t>(s)];
  const int nx = sl.nxExternal;
  if (all_hy) stage_h_to_hy(sl, 0, nx);
  if (m.slabs.size() > 1) {
    sync_fields(m, s, {&Slab::h, &Slab::u, &Slab::v, &Slab::kt, &Slab::b});
    stage_h_to_hy(sl, 0, 2);
    stage_h_to_hy(sl, nx - 2, nx);
  }
  note_border_live(sl);
  const bool leave = leaveHalos && derivatives_fetch_halos(m, sl);
  stage_concentrations(sl);
  ControlMaxima maxima;
  DerivedRows rows{&sl, m.run.dtStar, m.run.targetN, evaluate ? &maxima : nullptr, 1, nx - 1, 0, leave && s > 0};
  rows.per = rows_per_block(s, rows.first, rows.end);
  share_blocks(s, row_blocks(rows.first, rows.end, rows.per), derived_block, &rows);
  if (evaluate) {
    sl.ui = {};
    maxima.fold_into(sl.ui);
  }
  stage_transport_fluxes(sl, m.run.dt > 0.0 ? m.run.dt : m.run.dtStar);
  if (leave) return {reach_exchange(s)};
  if (m.slabs.size() > 1) {
    sync_fields(
        m, s, {&Slab::nut, &Slab::phi2, &Slab::phi4, &Slab::phi2k, &Slab::phi4k, &Slab::phi2b, &Slab::phi4b});
    if (m.k.turbulenceModel == 3) sync_fields(m, s, {&Slab::taup});
  }
  return {};
}

// The exchanges' counts as a fresh process has them.
[[maybe_unused]] const bool kResetAdded = add_module_reset([] { reset_halo_counts(); });

}  // namespace kivran::velix::stepping
