// Pre-run, the run loop, the temporal schemes and the step evaluation.
// One OpenMP parallel region per call, one thread per slab; slab 0 alone writes
// the scalar run state, between team barriers that publish it to the others.

#include <omp.h>

#include <algorithm>
#include <array>
#include <atomic>
#include <bit>
#include <chrono>
#include <cmath>
#include <cstdint>
#include <memory>
#include <new>
#include <type_traits>
#include <vector>

#include "kivran/module_reset.h"
#include "velix_api.h"
#include "velix_device_step.h"
#include "velix_fibers.h"
#include "velix_forcing.h"
#include "velix_kernel_base_k.h"
#include "velix_links.h"
#include "velix_log.h"
#include "velix_outputs.h"
#include "velix_pass_loop.h"
#include "velix_pipes.h"
#include "velix_stages.h"
#include "velix_step.h"
#include "velix_team.h"
#include "velix_transport.h"

namespace kivran::velix {

using namespace stepping;

namespace {

// How many slabs a thread of the team carries: 0 chooses (see slab_groups), any
// other count groups that many neighbouring slabs on each thread (1: a thread per
// slab, as the tests of the threads' meeting points need).
std::atomic<int> slabsPerThread{0};

// The fewest interior cells a thread of a team is given when slabs are grouped: a
// slab smaller than that takes a step in a few microseconds, less than its team
// spends meeting at the step's twenty or so waits, and every thread more is one more
// that the host may preempt while the others wait.
constexpr std::size_t kThreadCells = 640;

// The first slab of each thread's group, and the slab count at the end, for a
// thread per slab.
std::vector<int> thread_per_slab(int N) {
  std::vector<int> starts(static_cast<std::size_t>(N) + 1);
  for (int s = 0; s <= N; ++s) starts[static_cast<std::size_t>(s)] = s;
  return starts;
}

// The same for the run's team: as many threads as give each at least kThreadCells
// (one at least, one per slab at most, and no more than the pacing's cap), the slabs
// split among them in runs of neighbours with about equal cells.
std::vector<int> slab_groups(const Model& m) {
  const int N = static_cast<int>(m.slabs.size());
  const int fixed = slabsPerThread.load(std::memory_order_relaxed);
  if (!kSlabFibers || N < 2 || fixed == 1) return thread_per_slab(N);
  std::vector<int> starts;
  if (fixed > 1) {
    for (int s = 0; s < N; s += fixed) starts.push_back(s);
    starts.push_back(N);
    return starts;
  }
  // A slab's cells: those its stages compute, where it leaves out the cells at rest
  // (a dry slab then rides on a neighbour's thread, and the threads go to the wet ones).
  std::vector<double> cells(static_cast<std::size_t>(N));
  double total = 0;
  for (int s = 0; s < N; ++s) {
    const Slab& sl = m.slabs[static_cast<std::size_t>(s)];
    double c = static_cast<double>(sl.nxInternal) * static_cast<double>(m.ny - 4);
    if (sl.activity.on) {
      std::size_t active = 0;
      const std::size_t W = static_cast<std::size_t>(sl.activity.words);
      for (std::size_t w = 2 * W; w + 2 * W < sl.activity.act.size(); ++w)
        active += static_cast<std::size_t>(std::popcount(sl.activity.act[w]));
      c = static_cast<double>(active);
    }
    cells[static_cast<std::size_t>(s)] = c;
    total += c;
  }
  if (!(total > 0)) return {0, N};
  int T = std::clamp(static_cast<int>(total / static_cast<double>(kThreadCells)), 1, N);
  if (m.run.teamPace.cap > 0) T = std::min(T, m.run.teamPace.cap);
  // Slab s joins group g while the cells up to its middle lie within g's share.
  starts.push_back(0);
  double before = 0;
  int last = 0;
  for (int s = 0; s < N; ++s) {
    const double middle = before + 0.5 * cells[static_cast<std::size_t>(s)];
    const int g = std::min(static_cast<int>(middle / total * T), T - 1);
    if (s > 0 && g > last) starts.push_back(s);
    last = std::max(last, g);
    before += cells[static_cast<std::size_t>(s)];
  }
  starts.push_back(N);
  return starts;
}

template <class Body>
void run_one_slab(void* body, int s) {
  (*static_cast<Body*>(body))(s);
  // A slab may still be waiting for help with its last pass.
  team_barrier();
}

// The grouping a team was formed with, and the wet cells it was last checked at (see
// groups_outgrown).
struct TeamShape {
  std::vector<int> starts;
  double wetCells = 0;
};

// Whether the team's grouping of slabs no longer fits their active cells: looked at
// only once the wet cells have moved by a quarter (and by a quarter of a thread's
// cells) since the grouping was last looked at, so that a step costs nothing
// otherwise. A flood that spreads from a few slabs gives its new wet slabs threads of
// their own as it reaches them, rather than riding on the threads that the dry slabs
// shared when the team was formed.
bool groups_outgrown(const Model& m, TeamShape& shape) {
  const double wet = static_cast<double>(m.run.wetCells), margin = 0.25 * static_cast<double>(kThreadCells);
  if (wet <= 1.25 * shape.wetCells + margin && wet + margin >= 0.8 * shape.wetCells) return false;
  shape.wetCells = wet;
  return slab_groups(m) != shape.starts;
}

// Runs body(slab) for every slab on a team of threads, each carrying a run of
// neighbouring slabs (slab_groups); false when the run time could not give that many
// threads (nothing then ran). A thread with several slabs runs each as a fiber.
// shape, when given, takes the grouping.
template <class Body>
bool run_slab_team(Model& m, Body&& body, TeamShape* shape = nullptr) {
  using B = std::remove_reference_t<Body>;
  const int N = static_cast<int>(m.slabs.size());
  std::vector<int> starts = slab_groups(m);
  if (shape) {
    shape->starts = starts;
    shape->wetCells = static_cast<double>(m.run.wetCells);
  }
  std::vector<Fiber> fibers(static_cast<std::size_t>(N));
  void* ctx = const_cast<void*>(static_cast<const void*>(&body));
  bool stacks = true;
  for (std::size_t g = 0; stacks && g + 1 < starts.size(); ++g)
    for (int s = starts[g]; stacks && starts[g + 1] - starts[g] > 1 && s < starts[g + 1]; ++s)
      stacks = make_fiber(fibers[static_cast<std::size_t>(s)], &run_one_slab<B>, ctx, s);
  if (!stacks) {
    // No stacks: a thread per slab.
    for (Fiber& f : fibers) free_fiber(f);
    starts = thread_per_slab(N);
  }
  const int T = static_cast<int>(starts.size()) - 1;
  m.teamThreads = T;
  std::atomic<int> team{0};
  reset_halo_counts();
  size_pending_blocks(m);
  omp_set_dynamic(0);
#pragma omp parallel num_threads(T)
  {
    if (omp_get_num_threads() == T) {
      const int t = omp_get_thread_num();
      if (t == 0) team = T;
      const int first = starts[static_cast<std::size_t>(t)], end = starts[static_cast<std::size_t>(t) + 1];
      teamSize = N;
      if (end - first == 1) {
        teamSlab = first;
        run_one_slab<B>(ctx, first);
      } else {
        FiberHost host;
        host.fibers = fibers.data() + first;
        host.count = end - first;
        run_fibers(host);
      }
      teamSlab = -1;
      teamSize = 0;
    }
  }
  for (Fiber& f : fibers) free_fiber(f);
  return team.load() == T;
}

// The stages of a pass on the host: each on the slab's own cells.
struct HostPassLaunch {
  static void count_sources(Model& m, int s) { count_step_sources(m, s); }
  void step_sources(Model& m, int s) const {
    stage_step_sources(m, s);
    stage_link_sources(m, s, m.run.t);
    if (newSources) note_sources(m.slabs[static_cast<std::size_t>(s)]);
  }
  static void extract_plot_output(const Model& m, Slab& sl) { velix::extract_plot_output(m, sl); }
  bool newSources;
  int (*attempt)(Model&, int) = stepping::attempt;
};

// The start of a run, after the pre-run or a restart load: the spare state matches the state
// everywhere, sealed cells included; a device slab takes the state its host fields hold.
void seal_start_state(Model& m, Slab& sl, int s) {
  copy_changed(sl.h0, sl.h);
  copy_changed(sl.u0, sl.u);
  copy_changed(sl.v0, sl.v);
  transport_copy(sl, Role::Start, Role::State);
  if (sl.device.on) push_all_to_device(sl);
  if (!m.evalGroupValue.empty()) calculate_evaluation_groups(m, s);
}

}  // namespace

// The switches the tests turn, and each slab's wetness, which a team reads at its next step.
[[maybe_unused]] const bool kResetAdded = add_module_reset([] {
  slabsPerThread = 0;
  rowSharing = RowSharing::kOn;
  slabWetness.fill(SlabWetness{});
});

void set_slabs_per_thread(int slabs) { slabsPerThread.store(std::max(slabs, 0), std::memory_order_relaxed); }

bool pace_team(TeamPace& p, int threads, int slabs, double wallSeconds, double computeSeconds,
               std::uint32_t steps) {
  if (steps < p.minSteps || !(wallSeconds >= p.minSeconds) || threads < 1) return false;
  const double pace = computeSeconds / wallSeconds;
  auto trial = [&](int cap, bool fewer) {
    p.tryingFewer = fewer;
    p.fallback = p.cap;
    p.fallbackPace = pace;
    p.cap = cap >= slabs ? 0 : cap;
    p.trying = true;
    p.windowsAtCap = 0;
  };
  if (p.trying) {
    p.trying = false;
    const bool fewer = p.tryingFewer;
    if (pace > 1.2 * p.fallbackPace) {
      // Kept: the next trial of either kind starts from the shortest wait.
      if (fewer) p.quietAfter = 4;
      else p.probeAfter = 4;
    } else {
      p.cap = p.fallback;
      if (fewer) {
        p.quietWindows = p.quietAfter;
        p.quietAfter = std::min(2 * p.quietAfter, 256);
      } else {
        p.probeAfter = std::min(2 * p.probeAfter, 256);
      }
    }
    return true;
  }
  if (p.quietWindows > 0) --p.quietWindows;
  if (threads > 1 && wallSeconds > 2.0 * computeSeconds && p.quietWindows == 0) {
    trial(std::max(1, threads / 2), true);
    return true;
  }
  if (p.cap > 0 && ++p.windowsAtCap >= p.probeAfter) trial(2 * threads, false);
  return true;
}

void fields_changed() { model().activeCellsStale = true; }

void settle_stored_volume() {
  Model& m = model();
  RunState& r = m.run;
  if (!r.volumeStale) return;
  for (Slab& sl : m.slabs)
    if (sl.volumeLeft) stage_stored_volume(sl);
  r.storedVolume = rows_total(m, &Slab::rowAmounts, kRowAmounts, kStoredVolume);
  r.volumeStale = false;
}

double graph_value(GraphRecord& g, double x) { return evaluate_graph(g, x, model().evalGroupValue); }

namespace {

void release_host_lists(Model& m) {
  for (auto* v : {&m.cellCodes, &m.hostStreamOrder}) std::vector<std::int32_t>().swap(*v);
  for (auto* v : {&m.hostHydrographIndex, &m.hostHydrographWeights}) std::vector<std::uint64_t>().swap(*v);
  m.hostListsReleased = true;
}

}  // namespace

bool restore_host_lists(Model& m, Frame& frame) {
  if (!m.hostListsReleased) return true;
  const std::size_t cells = static_cast<std::size_t>(m.nCells);
  const bool indexing = (m.switches & sw::kHydrographIndex) != 0,
             weighting = (m.switches & sw::kHydrographWeight) != 0;
  try {
    m.cellCodes.assign(cells, 0);
    m.hostStreamOrder.assign(cells, 0);
    if (indexing) m.hostHydrographIndex.assign(cells, 0);
    if (weighting) m.hostHydrographWeights.assign(cells, 0);
  } catch (const std::bad_alloc&) {
    release_host_lists(m);
    frame.fail(kAllocation, "ERROR %i: Memory allocation failure - %s", kAllocation, "base memory");
    return false;
  }
  // Each slab gives back its own columns, the first and last slab the grid's outer ones
  // too. The slabs keep each cell's code and layers as the pre-run copied them; a stream
  // order's upper half holds the cell's flood depth of the step.
  const std::size_t ny = static_cast<std::size_t>(m.ny), pitch = static_cast<std::size_t>(m.nyPadded);
  const std::size_t last = m.slabs.size() - 1;
  for (std::size_t s = 0; s <= last; ++s) {
    const Slab& sl = m.slabs[s];
    const int c0 = s == 0 ? 0 : 2, c1 = s == last ? sl.nxExternal - 1 : sl.nxInternal + 1;
    for (int c = c0; c <= c1; ++c)
      for (std::size_t y = 0; y < ny; ++y) {
        const std::size_t p = static_cast<std::size_t>(sl.externalOffset + c) * ny + y;
        const std::size_t e = static_cast<std::size_t>(c) * pitch + y;
        m.cellCodes[p] = sl.a[e];
        m.hostStreamOrder[p] = static_cast<std::int32_t>(static_cast<std::uint32_t>(sl.streamOrder[e]) & 0xFFFFu);
        if (indexing) m.hostHydrographIndex[p] = sl.hyetographIndexLayer[e];
        if (weighting) m.hostHydrographWeights[p] = sl.hyetographWeightLayer[e];
      }
  }
  m.hostListsReleased = false;
  return true;
}

void pre_run(const real* zc, int* err) {
  Model& m = model();
  Frame frame(err);
  if (!frame.require_model("velixPreRun")) return;
  if (!restore_host_lists(m, frame)) return;
  m.preRunDone = false;

  // Source-area hydrographs need at least one cell to pour into.
  const int nh = static_cast<int>(m.hydrographs.size());
  std::vector<std::uint32_t> streamCells(static_cast<std::size_t>(nh) + 1, 0);
  const bool indexing = (m.switches & sw::kHydrographIndex) != 0;
  for (int i = 2; i <= m.nx - 3; ++i)
    for (int j = 2; j <= m.ny - 3; ++j) {
      const std::size_t p = static_cast<std::size_t>(i * m.ny + j);
      if ((m.cellCodes[p] & 0xFF) != 0 || m.hostStreamOrder[p] == 0) continue;
      if (!indexing) {
        ++streamCells[0];
        continue;
      }
      for (int l = 0; l < m.nHydrographIndexLayers; ++l) {
        const int n = static_cast<int>((m.hostHydrographIndex[p] >> (16 * l)) & 0xFFFF);
        if (n > 0) ++streamCells[static_cast<std::size_t>(n - 1)];
      }
    }
  for (int k = 0; k < nh; ++k) {
    const int type = m.hydrographs[static_cast<std::size_t>(k)].bcType;
    if (type != 31 && type != 34) continue;
    if (streamCells[static_cast<std::size_t>(k)] > 0) {
      log_line("Hyetograph[%i] referenced by %i stream cells", k + 1, static_cast<int>(streamCells[k]));
      continue;
    }
    log_line(
        "Hyetograph[%i] (type SA_DEFAULT|SA_PROPORTION_TO_DEPTH) referenced by 0 stream cells, finding seed "
        "cell of "
        "lowest elevation ...",
        k + 1);
    double lowest = 1000000.0;
    int bi = -1, bj = -1;
    for (int i = 2; i <= m.nx - 3; ++i)
      for (int j = 2; j <= m.ny - 3; ++j) {
        const std::size_t p = static_cast<std::size_t>(i * m.ny + j);
        if ((m.cellCodes[p] & 0xFF) != 0) continue;
        bool refers = !indexing;
        for (int l = 0; indexing && l < m.nHydrographIndexLayers; ++l)
          refers |= static_cast<int>((m.hostHydrographIndex[p] >> (16 * l)) & 0xFFFF) == k + 1;
        if (refers && static_cast<double>(zc[p]) < lowest) {
          lowest = static_cast<double>(zc[p]);
          bi = i;
          bj = j;
        }
      }
    if (bi < 0) {
      frame.fail(kSeedCell,
                 "ERROR %i: Hyetograph[%i] (type SA_DEFAULT/SA_PROPORTION_TO_DEPTH) has no active cells",
                 kSeedCell, k + 1);
      return;
    }
    log_line(
        " ... lowest elevation of %g found at (%i, %i) for Hyetograph[%i] (type "
        "SA_DEFAULT/SA_PROPORTION_TO_DEPTH)",
        lowest, bi + 1, bj + 1, k + 1);
    m.hostStreamOrder[static_cast<std::size_t>(bi * m.ny + bj)] = 65535;
  }

  if (prepare_forcing(m, frame) != kOk) return;
  const int B = static_cast<int>(m.boundaryLevelGraphs.size());
  m.boundaryTypes.fill(0);
  for (int c = 1; c <= B; ++c)
    m.boundaryTypes[static_cast<std::size_t>(c)] = m.boundaryLevelGraphs[c - 1].bcType;
  m.run.boundaryScale = {1.0, 1.0, 1.0};
  const std::size_t fSize = std::max<std::size_t>(8, static_cast<std::size_t>(3 * B + 3));
  const std::size_t iSize = static_cast<std::size_t>(3 * B + 3);

  int failure = kOk;
  for (Slab& sl : m.slabs) {
    try {
      sl.f.assign(fSize, 0.0f);
      size_row_accounts(sl);
      sl.fReduced.assign(fSize, 0.0f);
      sl.iblk.assign(iSize, 0);
      sl.iReduced.assign(iSize, 0);
      sl.boundaryCells.clear();
    } catch (const std::bad_alloc&) {
      failure = frame.fail(kAllocation, "ERROR %i: Memory allocation failure - %s", kAllocation,
                           "internal field checking arrays");
    }
  }
  for (Slab& sl : m.slabs)
    if (failure == kOk && !size_device_reductions(sl))
      failure = frame.fail(kAllocation, "ERROR %i: Memory allocation failure - %s", kAllocation,
                           "GPU reduction blocks");
  if (failure != kOk) return;

  prepare_evaluation_groups(m);
  mark_hx_cells(m);
  std::atomic<bool> transportRefused{false};
  const bool complete = run_slab_team(m, [&](int s) {
    Slab& sl = m.slabs[static_cast<std::size_t>(s)];
    sl.computeSeconds = 0.0;
    sl.k.switches = m.switches;
    log_line("Copying active index layer to device %i memory ... ", s);
    scatter_to_slab(m, sl, sl.a, m.cellCodes.data());
    form_block_marks(sl);
    log_line("Copying stream order to %i ...", s);
    scatter_to_slab(m, sl, sl.streamOrder, m.hostStreamOrder.data());
    if (indexing) scatter_to_slab(m, sl, sl.hyetographIndexLayer, m.hostHydrographIndex.data());
    if (m.switches & sw::kHydrographWeight)
      scatter_to_slab(m, sl, sl.hyetographWeightLayer, m.hostHydrographWeights.data());
    if (m.nMaterialTypes > 0) log_line("Copying %i material types to device %i ... ", m.nMaterialTypes, s);
    if (m.nSoilTypes > 0) log_line("Copying %i soil types to device %i ... ", m.nSoilTypes, s);
    log_line("Copying switches (0x%08X) to device %i memory ... ", m.switches, s);
    publish_slab_constants(m, sl);
    const int pitch = m.nyPadded;
    for (int i = 2; i <= sl.nxExternal - 3; ++i)
      for (int j = 2; j <= m.ny - 3; ++j) {
        const int e = j + i * pitch;
        const int c = sl.a[static_cast<std::size_t>(e)] & 0xFF;
        if (c >= 1 && c <= 252) sl.boundaryCells.push_back(e);
      }
    copy_changed(sl.hy, sl.h);
    if (sl.device.on)
      convert_hy_to_h_on_device(sl);
    else
      stage_hy_to_h(sl);
    if (!(m.switches & sw::kManningsLayer)) stage_update_mannings(sl, m.materialTypes.data());
    if (m.k.turbulenceModel == 1 || m.k.turbulenceModel == 2) stage_update_mixing_length(sl);
    sync_fields(m, s, {&Slab::mnu, &Slab::mnv, &Slab::Lm});
    transport_allocate(sl);
    if (!attach_transport_buffers(sl)) transportRefused = true;
    reset_active_cells(sl, active_cells_allowed(m), true);
    post_update(m, s, true, false);
    // The device's boundary sums and evaluation groups read the state the pre-run formed
    // on the host.
    seal_start_state(m, sl, s);
    update_boundary_tables(m, s, m.run.t + 0.5 * m.run.dt);
    sl.ui = {};
    std::fill(sl.f.begin(), sl.f.end(), 0.0f);
    stage_post_process(sl, m, m.run.t, m.run.targetN);
    note_wet_cells(s, sl.ui[0]);
    team_barrier_then([&] { take_state_sums(m); });
  });
  if (!complete) {
    frame.fail(kOther, "ERROR %i: Internal error", kOther);
    return;
  }
  if (transportRefused) {
    frame.fail(kAllocation, "ERROR %i: Memory allocation failure - %s", kAllocation, "GPU transport fields");
    return;
  }
  list_source_cells(m);
  // Device slabs take what the pre-run formed in their host fields.
  if (m.hardware == 2)
    for (Slab& sl : m.slabs) push_all_to_device(sl);
  // Only a complete pre-run lets the model run. The slabs now hold the whole-model lists.
  m.preRunDone = true;
  release_host_lists(m);
  m.run.viscosityOfLm0 = false;
}

void rebuild_after_load(Model& m, bool depths_loaded, bool previous_length_loaded) {
  if (!m.preRunDone) {
    // The pre-run still derives everything from the loaded depths.
    if (!depths_loaded) for_each_slab([](Slab& sl) { stage_hy_to_h(sl); });
    return;
  }
  run_slab_team(m, [&](int s) {
    Slab& sl = m.slabs[static_cast<std::size_t>(s)];
    // A device slab is rebuilt as the pre-run builds it: on its host fields, which take
    // the device's state first (the loaded fields are on both), and go back to the
    // device after.
    if (sl.device.on) pull_all_from_device(sl);
    // h from the loaded hy once (unless the file held the depths); the loaded hy is never
    // converted back.
    if (!depths_loaded) stage_hy_to_h(sl);
    if (!(m.switches & sw::kManningsLayer) && (m.depthVaryingMaterials || (m.switches & sw::kSgsManningsN)))
      stage_update_mannings(sl, m.materialTypes.data());
    sync_fields(m, s, {&Slab::mnu, &Slab::mnv, &Slab::Lm});
    // Fluxes and viscosity of the loaded state, so the first step does not use the
    // pre-run's: of the mixing length the saved run formed them with.
    transport_allocate(sl);
    attach_transport_buffers(sl);
    reset_active_cells(sl, active_cells_allowed(m), true);
    if (previous_length_loaded) std::swap(sl.Lm, sl.Lm0);
    post_update(m, s, false, false);
    if (previous_length_loaded) std::swap(sl.Lm, sl.Lm0);
    // A device slab goes on from the loaded state the host formed, not from its own.
    seal_start_state(m, sl, s);
  });
  m.run.viscosityOfLm0 = previous_length_loaded;
  // The account goes on from the loaded water, not from the state the pre-run formed.
  for (Slab& sl : m.slabs) sl.volumeLeft = true;
  m.run.volumeStale = true;
}

void run_model(double* tEnd, double* poValues, double* tMaxUpdated, double* dtRun, int* err) {
  Model& m = model();
  open_log();
  if (!m.initialised || !m.preRunDone) {
    log_line("ERROR %i: Model not initialised or preRun - cannot start run", kOther);
    *err = kOther;
    close_log();
    return;
  }
  // The stepping loop's first stage: on device slabs it needs its device kernel.
  if (!device_stage_available(m, "gpu_evaluateModel", err)) {
    close_log();
    return;
  }
  RunState& r = m.run;
  r.stopTime = std::min(r.nextPlotOutputTime, *tEnd);
  *err = 0;
  const double t0 = r.t;
  std::atomic<bool> cont{true};
  const bool adaptive = (m.switches & sw::kAdaptive) != 0;
  const bool graphs = distributes_sources(m);
  const bool newSources = sources_each_step(m);
  // A change from outside since the last call: every slab's active cells anew.
  if (m.activeCellsStale) {
    for (Slab& sl : m.slabs) reset_active_cells(sl, active_cells_allowed(m), false);
    list_source_cells(m);
    m.activeCellsStale = false;
  }
  if (m.hardware == 2) {
    run_model_on_devices(m, tEnd, poValues, tMaxUpdated, dtRun, err);
    close_log();
    return;
  }
  if (fill_tracked_maxima(m) != kOk) {
    *err = kAllocation;
    close_log();
    return;
  }
  // Whether the team takes another step: set by one thread while the team waits at a
  // barrier, read by every slab after it.
  bool another = false;
  // The next step's length and sources, or none: by one thread, at the barrier before
  // the step (the slabs' flood counts are in).
  auto prepare_step = [&] {
    another = prepare_next_step(m, cont.load(), graphs);
  };
  // The pacing's window (TeamPace) takes in each team's run from its first meeting
  // to its end. A window judged at a step's end that gives a new cap ends the team
  // there, and the call goes on in a team formed anew.
  TeamPace& pace = r.teamPace;
  const bool paced = m.slabs.size() > 1;
  bool regroup = false;
  TeamShape shape;
  bool startedCall = false;
  Clock::time_point started{}, opened{};
  double computeOpened = 0;
  std::uint32_t stepsOpened = 0;
  // Adds the team's run since the last fold to the window.
  auto fold_window = [&] {
    const auto now = Clock::now();
    const double compute = summed_compute(m);
    pace.windowWall += std::chrono::duration<double>(now - opened).count();
    pace.windowCompute += compute - computeOpened;
    pace.windowSteps += r.iStep - stepsOpened;
    opened = now;
    computeOpened = compute;
    stepsOpened = r.iStep;
  };
  // Judges the window when it is long enough; true when that gave a new cap.
  auto judge_window = [&] {
    fold_window();
    const int cap = pace.cap;
    if (!pace_team(pace, m.teamThreads, static_cast<int>(m.slabs.size()), pace.windowWall, pace.windowCompute,
                   pace.windowSteps))
      return false;
    pace.windowWall = pace.windowCompute = 0;
    pace.windowSteps = 0;
    return pace.cap != cap;
  };
  auto slab_run = [&](int s) {
    // The call's wall-clock limit runs from its first team's start.
    team_barrier_then([&] {
      opened = Clock::now();
      computeOpened = summed_compute(m);
      stepsOpened = r.iStep;
      if (!startedCall) started = opened;
      startedCall = true;
    });
    // The accepted step's totals and run table row: by one thread, at the barrier
    // after every slab's step.
    auto finish_step = [&] {
      close_accepted_step(m, adaptive);
      if (elapsed_ms(started) > 5000.0 || *dtRun < 0) {
        cont = false;
      } else if (paced && (judge_window() || (slabsPerThread.load(std::memory_order_relaxed) == 0 &&
                                              groups_outgrown(m, shape)))) {
        cont = false;
        regroup = true;
      }
    };
    HostPassLaunch launch{newSources};
    run_slab_passes(m, s, launch, tEnd, poValues, dtRun, err, cont, another, prepare_step, finish_step);
  };
  bool complete = true;
  for (;;) {
    regroup = false;
    complete = run_slab_team(m, slab_run, &shape);
    if (complete && paced) fold_window();
    if (!complete || !regroup || std::fabs(*tEnd - r.t) <= 1e-6) break;
    ++pace.regroups;
    cont = true;
  }
  if (!complete) {
    log_line("ERROR %i: Internal error", kOther);
    *err = kOther;
  }
  if (std::fabs(r.t - *tEnd) < 1e-6)
    r.t = *tEnd;
  else
    *tEnd = r.t;
  *tMaxUpdated = r.tMaxUpdated;
  *dtRun = r.t - t0;
  if (r.t != t0 && (m.k.turbulenceModel == 1 || m.k.turbulenceModel == 2)) r.viscosityOfLm0 = true;
  close_log();
}

}  // namespace kivran::velix
