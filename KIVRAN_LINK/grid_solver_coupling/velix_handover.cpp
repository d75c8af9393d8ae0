/*
 * Passes a model to the grid solver library in stages that share the model and two results of the
 * first stage. velix_check_bc refuses unsupported boundaries and produces the flags and the active
 * layer; velix_send_model then starts the library and sends grid, outputs and evaluation groups;
 * velix_send_bc sends level graphs, hydrographs and the cell maps that refer to them. The order
 * matters, because the options depend on the flags and a triggered source needs the group number
 * stored while the model is sent. Graphs and hydrographs are referred to by their place in the
 * sending order, so code that counts them must skip the same entries as code that sends them. A
 * failed call ends the run through check_code.
 */
#include "grid_solver_coupling/velix_handover.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <optional>
#include <type_traits>

#include "control_passes/run_logs.h"
#include "control_passes/zone_outputs.h"
#include "core/console.h"
#include "core/messages.h"
#include "core/numbers.h"
#include "core/text.h"
#include "core/units.h"
#include "gis/gis_exits.h"
#include "grid_solver_coupling/coupling_step.h"
#include "grid_solver_coupling/options_encoder.h"
#include "grid_solver_coupling/solver_exchange.h"
#include "output_formats/hazard_dispatch.h"

// Module data: none (every step works on the model it is handed).

namespace kivran::grid_solver_coupling {

namespace detail {

std::string itxt(std::int64_t v) { return std::string(core::trim(core::int8_to_text(v))); }
std::string rtxt(double v) { return std::string(core::trim(core::real_to_text(static_cast<real>(v)))); }

// Negative dimensions count as zero, so a domain without a grid gives empty arrays. Each factor is
// widened before the product: 50000 by 50000 cells is 2.5 billion, more than an int holds.
std::size_t cells(const VelixDomain& d) {
  return static_cast<std::size_t>(std::max(d.ni, 0)) * static_cast<std::size_t>(std::max(d.nj, 0));
}
// Takes one-based i and j and stores i fastest: with ni = 10, cell (3, 2) is element 12. There is
// no range check here, so callers test i and j against ni and nj first when these come from
// boundary entries or regions.
std::size_t at(const VelixDomain& d, int i, int j) {
  return core::index0(j) * static_cast<std::size_t>(d.ni) + core::index0(i);
}

// Ends the run, so callers carry on below it as if the condition they tested cannot hold;
// velix_send_bc relies on this for a triggered source without a group.
void should_not_be_here(const std::string& what) {
  core::console_line("Should not be here [" + what + "]. Please contact " + std::string(core::kSupportContact) + ".");
  gis::gisExits();
}

}  // namespace detail

using namespace detail;

namespace {
SolverExchange& lib() { return solver_exchange(); }
}  // namespace

// The console gets the line in any case, the run log only once its unit number is positive, so
// this can be called before a log is open. With `blank` set the text is indented by one space in
// both places.
void both(const std::string& text, bool blank) {
  const std::string line = blank ? " " + text : text;
  core::console_line(line);
  const int unit = control_passes::run_logs().log_unit;
  if (unit > 0) core::write_unit_line(unit, line);
}

// Declared noreturn: callers dereference or divide straight after a failed test without a branch
// of their own, so gisExits must not come back.
[[noreturn]] void refuse(const std::string& line1, const std::string& line2, const std::string& line3) {
  core::post_message(1, line1, line2, line3);
  gis::gisExits();
}

// Zero means success. The message is built by the caller before this test, so its text must be
// valid to evaluate on a successful call too.
void check_code(int err, const std::string& message, const std::string& extra) {
  if (err == 0) return;
  refuse(message, "VELIX\tERROR Code (see velix.klf) = " + itxt(err), extra);
}

// ---- boundary check and active layer ----------------------------------------------------

const char* const kQtLineWithoutCells = "ERROR 2442 - No active cells found along QT boundary line.";

// The computed cells of a QT line's region, handed one by one to `take` when given.
template <class Computed, class Take = void (*)(int, int)>
int qt_line_cells(const VelixDomain& d, const VelixBcEntry& e, Computed computed, Take take = nullptr) {
  // A region number outside the table counts as a line without cells, which both callers turn into
  // a refusal.
  if (e.j < 1 || e.j > static_cast<int>(d.regions.size())) return 0;
  const VelixRegion& r = d.regions[static_cast<std::size_t>(e.j - 1)];
  int n = 0;
  for (std::size_t c = 0; c < r.i.size() && c < r.j.size(); ++c) {
    if (!computed(r.i[c], r.j[c])) continue;
    // The default callback is a null function pointer, and the type test removes the call at
    // compile time so it is never invoked. A callback therefore has to be a lambda or other
    // functor: a plain function pointer of this type would be taken as no callback.
    if constexpr (!std::is_same_v<Take, void (*)(int, int)>) take(r.i[c], r.j[c]);
    ++n;
  }
  return n;
}

// Fills the active layer with three sorts of value: 255 for a cell that is not computed, 0 for a
// computed cell, and a level graph's number for a boundary cell. Level entries are marked in a
// full pass before sources are looked at, so that the `computed` test sees every boundary cell as
// taken. velix_send_bc must be given this same layer, since its own test for source cells reads
// it.
BcFlags velix_check_bc(VelixModel& m, std::vector<std::int32_t>& active) {
  VelixDomain& d = m.domain;
  BcFlags f;
  both("Checking boundary data to be sent...");
  active.assign(cells(d), 0);
  for (int j = 1; j <= d.nj; ++j)
    for (int i = 1; i <= d.ni; ++i) {
      // A cell must lie in the window i1..i2, j1..j2 and have a code of at least 1; the border
      // cells outside the window are switched off whatever their code.
      const bool inside = i >= d.i1 && i <= d.i2 && j >= d.j1 && j <= d.j2;
      if (!inside || d.code[at(d, i, j)] < 1) active[at(d, i, j)] = 255;
    }
  // Level graphs in entry order; an entry without a series shares the last one's number.
  int graphs = 0;
  for (const VelixBcEntry& e : d.entries) {
    if (e.kind != 1 && e.kind != 3) continue;
    const auto& table = e.kind == 1 ? d.ht : d.hq;
    // The same test decides in velix_send_bc whether a graph is sent, so the number written here
    // is the graph's place in the sending order. Entries with a series, without one, and with one
    // again get 1, 1 and 2, and two graphs are sent. Changing one test without the other would tie
    // cells to the wrong graph.
    if (e.k >= 1 && e.k <= static_cast<int>(table.size()) && table[e.k - 1].n > 0) ++graphs;
    // This overwrites a 255 as well, so a boundary entry on a cell outside the window or with a
    // code below 1 still carries its graph number.
    if (e.i >= 1 && e.i <= d.ni && e.j >= 1 && e.j <= d.nj) active[at(d, e.i, e.j)] = graphs;
  }
  auto computed = [&](int i, int j) {
    return i >= 1 && i <= d.ni && j >= 1 && j <= d.nj && active[at(d, i, j)] == 0;
  };
  static const char* const kRefused[10] = {nullptr, nullptr, "HS", nullptr, "QC", "VT", "VC", nullptr, nullptr, "VG"};
  for (const VelixBcEntry& e : d.entries) {
    if (e.kind >= 0 && e.kind < 10 && kRefused[e.kind] != nullptr)
      refuse("ERROR 2441 - 2D " + std::string(kRefused[e.kind]) + " boundaries not yet supported for VELIX Solver.");
    // The library runs one domain: a link to another has nothing at its far end.
    if (e.kind == kBcLink2d) refuse("ERROR 2441 - 2D/2D link boundaries not yet supported for VELIX Solver.");
    if (e.kind == kBcQtLine) {
      // Counting without a callback: the cells are only placed in the layers later, by
      // velix_send_bc, once the line's hydrograph number is known.
      if (qt_line_cells(d, e, computed) == 0) refuse(kQtLineWithoutCells);
      f.indexing = true;
      continue;
    }
    if (e.kind != 8) continue;
    const int s = e.i;
    const VelixRegion* r = e.j >= 1 && e.j <= static_cast<int>(d.regions.size()) ? &d.regions[e.j - 1] : nullptr;
    // The global sources (-1, -2) and the single-cell source, whose e.i is a positive column
    // number, need the cell maps without a count of cells.
    if (s == -1 || s == -2 || s >= 1) {
      f.indexing = true;
    } else if (s == -4) {
      int n = 0;
      if (r)
        for (std::size_t c = 0; c < r->i.size(); ++c) n += computed(r->i[c], r->j[c]) ? 1 : 0;
      // Region rainfall is the one source that can carry a weight per cell, so it alone asks for
      // the weight layers. With no computed cell in the region neither flag is set on its account,
      // and the run goes on after a warning.
      if (n > 0)
        f.indexing = f.weighting = true;
      else
        core::post_message(1, "WARNING 2442 - No active cells found within RF boundary.");
    } else if ((s >= -17 && s <= -11) || (s >= -27 && s <= -21) || s == -94) {
      // These two codes take only cells with a stream order above zero. Without a stream order
      // layer no cell qualifies, and the empty test comes first so the layer is not indexed when
      // it has no elements.
      const bool stream_only = s == -17 || s == -27;
      int n = 0;
      if (r)
        for (std::size_t c = 0; c < r->i.size(); ++c)
          if (computed(r->i[c], r->j[c]) &&
              (!stream_only || (!d.stream_order.empty() && d.stream_order[at(d, r->i[c], r->j[c])] > 0)))
            ++n;
      // Only a warning at this stage; velix_send_bc repeats the count for an entry that has a
      // series and ends the run if it is still zero.
      if (n == 0)
        core::post_message(1, stream_only ? "WARNING 2442 - No active cells that fall on a stream found within SA boundary."
                                          : "WARNING 2442 - No active cells found within SA boundary.");
      else
        f.indexing = true;
    }
  }
  both("...Finished checking boundary data to be sent to VELIX", false);
  return f;
}

// ---- model start -------------------------------------------------------------------------

std::string library_file_name(const VelixSettings& s, const std::string& suffix) {
  std::string name = std::string(core::trim(s.log_base)) + suffix;
  // The drive is replaced only in a name that starts with a letter and a colon: with output drive
  // D, "C:\runs\a" becomes "D:\runs\a" plus the suffix. A relative or network path stays as it is,
  // and a blank output drive means no replacement.
  if (s.output_drive != ' ' && name.size() >= 2 && name[1] == ':' && std::isalpha(static_cast<unsigned char>(name[0])))
    name[0] = s.output_drive;
  return name;
}

namespace {

// Settles the device list before the library sees it and writes the result back to the settings:
// the GPU list is cut to the devices found and an empty split is filled with zeros. On CPU `count`
// is the number of threads, on GPU the number of device ids left.
void send_hardware(VelixSettings& s) {
  int hardware = 1;
  int count = s.cpu_threads;
  if (s.hardware_gpu) {
    hardware = 2;
    int n = 0;
    lib().check_gpus(&n);
    both("Found " + itxt(n) + " usable GPU devices.");
    if (n <= 0) refuse("ERROR 2785 - No GPU devices found, enabled or compatible.");
    const int requested = static_cast<int>(s.gpu_devices.size());
    if (requested > n) {
      core::post_message(1, "WARNING 2784 - Reducing requested number of GPU devices (" + itxt(requested) +
                                ") down to available number of devices (" + itxt(n) + ").");
      s.gpu_devices.resize(static_cast<std::size_t>(n));
    }
    count = static_cast<int>(s.gpu_devices.size());
  }
  // Compared after the GPU list has been cut, so the warning refers to the devices in use. An
  // empty split is not a mismatch, which is why it is filled only afterwards.
  if (!s.device_split.empty() && static_cast<int>(s.device_split.size()) != count)
    core::post_message(1,
                       "WARNING 2480 - Number of devices in \"VELIX Device Split ==\" command does not match number "
                       "of devices / threads.",
                       "Number of devices used: " + itxt(count) + " Number of devices in device split: " +
                           itxt(static_cast<std::int64_t>(s.device_split.size())));
  if (s.device_split.empty()) s.device_split.assign(static_cast<std::size_t>(std::max(count, 1)), 0.0);
  // The library reads one id per device or thread: on CPU threads the ids are their positions.
  std::vector<int> ids = s.gpu_devices;
  for (int k = static_cast<int>(ids.size()); k < std::max(count, 1); ++k) ids.push_back(k);
  std::vector<double> weights = s.device_split;
  // A short split is padded with zeros because the library is told `count` entries: four threads
  // with a split of 0.5, 0.5 send 0.5, 0.5, 0, 0. A longer split keeps its extra entries, which
  // lie past `count`.
  if (static_cast<int>(weights.size()) < count) weights.resize(static_cast<std::size_t>(count), 0.0);
  int peer = s.peer_to_peer > 0 ? 1 : 0;
  int err = 0;
  lib().set_hardware(&hardware, &count, &peer, ids.data(), weights.data(), &err);
  check_code(err, hardware == 2 ? "ERROR 2440 - GPU Graphics card is incompatible with solver or error in "
                                  "initialisation occurred."
                                : "ERROR 2440 - Failed to initialise VELIX solver on CPU.");
  both(hardware == 2 ? "GPU memory initialised and graphics card is compatible with VELIX solver."
                     : "CPU memory initialised.",
       false);
}

template <class S>
void negate(S& grid) {
  for (auto& v : grid) v = -v;
}

// The model keeps ground elevations with the sign reversed, so a bed at 10 is held as -10, and the
// library is given them upright. The arrays are flipped in place around the call instead of being
// copied.
void send_elevations(VelixModel& m) {
  VelixDomain& d = m.domain;
  const double wd = m.settings.wet_dry_depth;
  both("Sending elevation data and initial conditions...");
  // Cells outside the window keep exactly the wet/dry depth; the loop below then replaces the
  // value inside it.
  std::fill(d.d.begin(), d.d.end(), static_cast<real>(wd));
  for (int j = d.j1; j <= d.j2; ++j)
    for (int i = d.i1; i <= d.i2; ++i) {
      const std::size_t e = at(d, i, j);
      // With the bed stored negated, level plus zc is the depth: level 12.5 over zc = -10 gives
      // 2.5. A dry cell starts 0.0001 below the wet/dry depth, for example 0.0019 when that depth
      // is 0.002, so it begins just under the threshold instead of on it.
      d.d[e] = std::max(d.h[e] + d.zc[e], static_cast<real>(wd - 0.0001));
    }
  negate(d.zc), negate(d.zu), negate(d.zv), negate(d.zh);
  int err = 0;
  lib().set_zhuv(d.zc.data(), d.zu.data(), d.zv.data(), d.zh.data(), d.d.data(), d.u.data(), d.v.data(), &err);
  // The sign has to be put back before anything else reads the bed: the route points in the
  // evaluation groups and the sink curves in velix_send_bc both count on the negated form.
  negate(d.zc), negate(d.zu), negate(d.zv), negate(d.zh);
  check_code(err, "ERROR 2440 - Problem with sending cell centred elevation data.");
  both("...Finished sending elevation data and initial conditions", false);
}

// Builds one long row table: first the model's own points, then a depth row for each level point,
// then a level and depth pair for each line cell, then the line faces. The row numbers kept in
// coupling_run() are zero-based positions in this table, so new kinds of row must be appended
// without shifting those already recorded.
void send_plot_output(VelixDomain& d) {
  const int p = static_cast<int>(d.po_i.size());
  coupling_run().po_rows = 0;
  coupling_run().po_depth_rows.clear();
  if (p <= 0) {
    both("No plot output locations to send.");
    return;
  }
  both("Sending any plot output locations...");
  // Level points (a gauge's among them) take the library's level; a depth point its depth,
  // over the bed of its own time, so that a bed that moves during the run does not shift the
  // depths reported before. Each level cell (a point's, a line's or a region's) has a depth
  // row after the table's own, from which its bed at each time is its level less its depth.
  std::vector<int> is(d.po_i), js(d.po_j), kinds(d.po_kind);
  CouplingRun& r = coupling_run();
  // A value of -1 marks a point without a depth row. With point kinds 10, 3 and 18 on valid cells,
  // the table has three rows of its own, the first point gets depth row 3, the second -1 and the
  // third 4.
  r.po_depth_rows.assign(static_cast<std::size_t>(p), -1);
  for (int q = 0; q < p; ++q) {
    // `k` refers into `kinds`, which the push_back at the end of the pass may move in memory, so
    // it must not be used after that append.
    int& k = kinds[static_cast<std::size_t>(q)];
    if (k == 11 || k == 12 || k == 13 || k == 18) k = 10;
    if (k != 10 || d.po_i[q] < 1 || d.po_j[q] < 1) continue;
    r.po_depth_rows[static_cast<std::size_t>(q)] = static_cast<int>(kinds.size());
    is.push_back(d.po_i[q]), js.push_back(d.po_j[q]), kinds.push_back(16);
  }
  r.po_line_rows.assign(static_cast<std::size_t>(p), {});
  for (std::size_t q = 0; q < d.po_line_cells.size() && q < static_cast<std::size_t>(p); ++q)
    for (const auto& [i, j] : d.po_line_cells[q]) {
      const int level_row = static_cast<int>(kinds.size());
      is.push_back(i), js.push_back(j), kinds.push_back(10);
      is.push_back(i), js.push_back(j), kinds.push_back(16);
      // The level row's number was taken before either append, so its depth partner is the next
      // row; the two appends have to stay together and in this order.
      r.po_line_rows[q].emplace_back(level_row, level_row + 1);
    }
  r.po_face_rows.assign(static_cast<std::size_t>(p), {});
  for (std::size_t q = 0; q < d.po_line_faces.size() && q < static_cast<std::size_t>(p); ++q)
    for (const VelixDomain::LineFaceRow& f : d.po_line_faces[q]) {
      r.po_face_rows[q].emplace_back(static_cast<int>(kinds.size()), f.factor);
      is.push_back(f.i), js.push_back(f.j), kinds.push_back(f.kind);
    }
  // Only these copies become zero-based, after the last append, so that every row is shifted
  // exactly once; the model's own lists stay one-based.
  for (int& i : is) --i;
  for (int& j : js) --j;
  int n = static_cast<int>(kinds.size()), err = 0;
  r.po_rows = n;
  lib().add_plot_output(&n, is.data(), js.data(), kinds.data(), &err);
  check_code(err, "ERROR 2440 - Problem with sending any plot output data.");
  both("Finished sending any plot output locations", false);
}

}  // namespace

// Must run after velix_check_bc, whose flags go into the options, and before velix_send_bc. The
// file names are set before the model is initialised, and the grid, plot points, groups, ground
// and outputs follow it.
void velix_send_model(VelixModel& m, const BcFlags& flags) {
  VelixSettings& s = m.settings;
  SolverExchange& x = lib();
  both("Sending VELIX .klf filename...");
  const std::string log_name = library_file_name(s, ".velix.klf");
  x.set_log_filename(log_name.c_str(), log_name.size());
  both("Identifying VELIX solver...");
  int major = 0, minor = 0, patch = 0;
  x.dll_version(&major, &minor, &patch);
  both("VELIX Solver Build: " + itxt(major) + "." + itxt(minor) + "." + itxt(patch), false);
  both("Sending VELIX time history .velix.dt.csv filename...");
  const std::string dt_name = library_file_name(s, ".velix.dt.csv");
  x.set_timestep_history_filename(dt_name.c_str(), dt_name.size());
  if (s.defaults_version < 2017)
    core::post_message(1, "WARNING 2786 - KIVRAN VELIX solver specified with \"Defaults\" command set to Pre 2017.",
                       "Prior to 2017 KIVRAN VELIX was not released.");
  both("Sending initialisation data to VELIX...");
  GridSolverOptions options = velix_options(m, flags);
  send_hardware(s);
  // Overrides are applied to the options before they are encoded into the slots; after that point
  // a change to `options` would no longer reach the library.
  replace_development_options(options, s, [](const std::string& line) { both(line, false); });
  solver_options::IntSlots ints;
  solver_options::RealSlots<real> reals;
  solver_options::encode(options, ints, reals);
  int err = 0;
  x.initialise_model(ints.data(), reals.data(), &err);
  check_code(err, "ERROR 2440 - Failed to initialise VELIX parameters.");
  both("Parameters initialised.", false);
  both("...Finished sending initialisation data", false);
  m.summary_timestep = options.timestep;
  m.summary_nan_warnings = 0;
  m.restart_load_value = -99.0;
  // A display cell of 0, 0 stands for no display, since cells are counted from 1.
  m.stats_display_cell[0] = s.display_water_level ? s.display_cell[0] : 0;
  m.stats_display_cell[1] = s.display_water_level ? s.display_cell[1] : 0;
  send_elevations(m);
  send_plot_output(m.domain);
  velix_send_evaluation_groups(m);
  send_ground(m);
  send_output_settings(m);
}

// ---- output settings and variable geometry -----------------------------------------------

PackedVarZ pack_variable_z(const std::vector<VelixVariableZ>& points) {
  // Flattens the points into parallel arrays with a fixed stride: three rows, three columns, three
  // kinds, four values and two elevations per point. The library gets only the number of points,
  // so each pass must append exactly these amounts or every later point would be read from the
  // wrong place.
  PackedVarZ p;
  for (const VelixVariableZ& z : points) {
    p.rows.insert(p.rows.end(), {z.ints3[0], z.ints3[1], z.ints3[2]});
    p.cols.insert(p.cols.end(), {z.ints5[0], z.ints5[1], z.ints5[2]});
    p.kinds.insert(p.kinds.end(), {z.kind, z.recovery_duration > 0 && z.ints5[4] == 1 ? 99999 : 1, z.shape});
    // A time trigger (kind 0) is read by the library as the change's start and end times,
    // both in seconds; the others start when their trigger fires and run for the duration.
    const bool timed = z.ints5[1] == 0;
    // For a time trigger at 2 h with a duration of 0.5 h this gives 7200 and 9000, a start and an
    // end. For other triggers the value is a threshold and is not scaled, while the duration still
    // is: 1.5 and 0.5 h give 1.5 and 1800.
    const real start = timed ? z.trigger * real(3600) : z.trigger;
    const real second = timed ? (z.trigger + z.duration) * real(3600) : z.duration * real(3600);
    p.values.insert(p.values.end(), {start, second, z.recovery_delay * real(3600), z.recovery_duration * real(3600)});
    p.elevations.insert(p.elevations.end(), {z.base, z.change});
  }
  return p;
}

void send_output_settings(VelixModel& m) {
  VelixDomain& d = m.domain;
  const VelixSettings& s = m.settings;
  SolverExchange& x = lib();
  int err = 0;
  // Time output cutoffs.
  const int t = static_cast<int>(d.time_cutoffs.size());
  if (t <= 0) {
    both("No Time Output Cutoff Depth(s) to transfer...");
  } else {
    both("Transferring Time Output Cutoff Threshold(s)...");
    int index = 0;
    // A cutoff on anything but the default refers to a tracked maximum by its one-based place in
    // scalar_maxima; 0 remains for the default. With maxima 23 and then the cutoff's code, the
    // index is 2. The maxima are sent further down in the same list order, so that list must not
    // be reordered in between.
    if (d.time_cutoff_kind != -1) {
      const int h = d.time_cutoff_kind - 100;
      const int c = control_passes::map_type_solver_code(h);
      const auto it = std::find(d.scalar_maxima.begin(), d.scalar_maxima.end(), c);
      if (it == d.scalar_maxima.end())
        refuse("ERROR 2473 - Time Output Cutoff " + output_formats::hazard_label(h) + " specified without " +
               output_formats::hazard_label(h) + " as Map Output Data Type.");
      index = static_cast<int>(it - d.scalar_maxima.begin()) + 1;
    }
    std::vector<int> indices(static_cast<std::size_t>(t), index);
    std::vector<real> values(d.time_cutoffs.begin(), d.time_cutoffs.end());
    x.hazard_thresholds(indices.data(), values.data(), &err);
    check_code(err, "ERROR 2323 - Problem with sending Time Output Cutoff Depth(s).");
    both("...Finished transferring Time Output Cutoff Depth(s).", false);
  }
  // Layered flow constrictions: the list ends at the first object without a row.
  if (d.layered_fc.empty()) {
    both("No Layered Flow Constriction data to transfer...");
  } else {
    both("Transferring Layered Flow Constriction data...");
    std::vector<int> rows, cols, types;
    std::vector<real> h, ad, fl;
    for (const VelixLayeredFc& o : d.layered_fc) {
      if (o.row == 0) break;
      rows.push_back(o.row), cols.push_back(o.column), types.push_back(o.type);
      // Three levels, blockages and losses per object, so those of object k, counted from zero,
      // start at 3k in each array.
      h.insert(h.end(), o.levels, o.levels + 3);
      ad.insert(ad.end(), o.blockage, o.blockage + 3);
      fl.insert(fl.end(), o.losses, o.losses + 3);
    }
    int n = static_cast<int>(rows.size());
    x.add_var_form_loss_coeff(&n, rows.data(), cols.data(), types.data(), h.data(), ad.data(), fl.data(), &err);
    check_code(err, "ERROR 2763 - Problem with sending Layered Flow Constriction data");
    both("...Finished transferring Layered Flow Constriction data.", false);
  }
  // Variable z shapes.
  if (d.variable_z.empty()) {
    both("No Variable Z Shapes to transfer...");
  } else {
    both("Preparing Variable Z Shapes for VELIX...");
    PackedVarZ p = pack_variable_z(d.variable_z);
    both("... Finished preparing Variable Z Shapes data...");
    both("Transferring Variable Z Shapes data...");
    int n = static_cast<int>(d.variable_z.size());
    x.add_var_z(&n, p.rows.data(), p.cols.data(), p.kinds.data(), p.values.data(), p.elevations.data(), &err);
    check_code(err, "ERROR 2764 - Problem with sending Variable Z Shape data");
    both("... Finished transferring Variable Z Shapes data...");
  }
  // Tracked maxima.
  std::array<int, 64> descriptor{};
  std::array<real, 64> params{};
  if (d.scalar_maxima.empty()) {
    both("No tracking scalar maximums settings to transfer...");
  } else {
    both("Transferring tracking scalar maximums settings...");
    for (const int type : d.scalar_maxima) {
      // The two arrays are reused for every type and cleared each time, so that a type which sets
      // no parameters does not inherit those of the one before.
      descriptor.fill(0), params.fill(0);
      descriptor[0] = type;
      if (type == 23 || type == 24) {
        params[0] = static_cast<real>(s.bss_cutoff_depth);
      } else if (type >= 110 && type <= 113) {
        descriptor[1] = s.uk_formula;
        descriptor[2] = s.uk_land_use;
        params[0] = static_cast<real>(s.uk_debris_factor);
      } else if (type == 127) {
        both("Checking ZTMR road materical ID for VELIX model...");
        for (std::size_t k = 0; k < d.materials.size(); ++k)
          if (d.materials[k].id == 100) {
            // The one-based position of the material in the list, not its id: ids 1, 5, 100 give
            // 3. If no material has the id 100 the slot keeps its 0.
            descriptor[1] = static_cast<int>(k) + 1;
            break;
          }
      } else if (type >= 131 && type <= 133) {
        params[0] = static_cast<real>(s.zp_cutoff_depths[type - 131]);
      } else if (type == 161) {
        both("Checking user defined hazard thresholds for VELIX model...");
        descriptor[1] = s.user_hazard_categories;
        // n categories are parted by n - 1 rows of three limits: four categories fill params[0] to
        // params[8]. The cap of ten rows keeps the use at 30 of the 64 slots.
        for (int r = 1; r <= s.user_hazard_categories - 1 && r <= 10; ++r)
          for (int c = 0; c < 3; ++c) params[3 * (r - 1) + c] = static_cast<real>(s.user_hazard_rows[r - 1][c]);
      }
      x.add_scalar_maximum(descriptor.data(), params.data(), &err);
      check_code(err, "ERROR 2767 - Problem with sending tracking scalar maximums settings.",
                 "Data Type Code = " + itxt(type));
      both("... Finished transferring tracking scalar maximums settings...");
    }
  }
  if (d.vector_maxima.empty()) {
    both("No tracking vector maximums settings to transfer...");
  } else {
    both("Transferring tracking vector maximums settings...");
    for (const int type : d.vector_maxima) {
      descriptor.fill(0), params.fill(0);
      descriptor[0] = type;
      x.add_vector_maximum(descriptor.data(), params.data(), &err);
      check_code(err, "ERROR 2767 - Problem with sending tracking vector maximums settings.",
                 "Data Type Code = " + itxt(type));
      both("... Finished transferring tracking vector maximums settings...");
    }
  }
}

// ---- boundaries ---------------------------------------------------------------------------

namespace {

constexpr int kMaxSources = 4;

// The layers of a cell's sources over the domain: a layer is made (its weights 1) when the
// first cell reaches it, so a model whose cells take one source each holds one layer.
struct SourceMaps {
  const VelixDomain& d;
  std::vector<std::vector<std::int32_t>> index;  // per layer in use, ni * nj
  std::vector<std::vector<real>> weight;         // per layer in use, ni * nj
  std::vector<std::uint8_t> slot;                // the cell's layer less 1
  int layers = 1;
  explicit SourceMaps(const VelixDomain& dom) : d(dom), slot(cells(dom), 0) { open_layer(); }
  // Index 0 means no source on the cell, and the weight starts at 1 so that sources without
  // weights count in full when the weight layers are sent.
  void open_layer() {
    index.emplace_back(cells(d), 0);
    weight.emplace_back(cells(d), real(1));
  }
  // The cell's next free layer (1-based): a cell with four sources already ends the run.
  int next(int i, int j) {
    // `slot` points at the highest layer the cell has used. If that layer is still free it is
    // returned, otherwise the cell moves up one. A cell under global rainfall 1 and in a source
    // region with hydrograph 3 holds 1 in layer 1 and 3 in layer 2, while cells with the rainfall
    // alone hold 0 in layer 2.
    const std::size_t e = at(d, i, j);
    int l = slot[e] + 1;
    if (core::at1(index, l)[e] > 0) {
      ++l;
      if (l > kMaxSources)
        refuse("ERROR 2443 - Exceeded limit of more than " + itxt(kMaxSources) +
               " different source inflows on a single cell for VELIX Solver.");
      // One new layer is always enough, because a cell climbs one layer at a time and so can be at
      // most one above those already open.
      if (l > layers) open_layer();
      layers = std::max(layers, l);
      slot[e] = static_cast<std::uint8_t>(l - 1);
    }
    return l;
  }
  // `number` must be above 0: next() takes a layer holding 0 as free, and the following source
  // would overwrite it.
  void put(int i, int j, int number, real w = real(1)) {
    const int l = next(i, j);
    const std::size_t e = at(d, i, j);
    core::at1(index, l)[e] = number;
    core::at1(weight, l)[e] = w;
  }
};

// Scales the model's own table, not a copy, so the series holds seconds afterwards: 0.5 h becomes
// 1800.
void to_seconds(VelixSeries& s, real f) {
  for (real& t : s.x) t *= f;
}

}  // namespace

// Walks the entries in order, sending each series and noting in `maps` which cells it feeds; the
// maps go out after the walk. Because series are converted and divided in place, the model's
// tables are no longer in their input units afterwards, and the function is meant to run once on a
// loaded model.
void velix_send_bc(VelixModel& m, const BcFlags& flags, std::vector<std::int32_t>& active) {
  VelixDomain& d = m.domain;
  const VelixSettings& s = m.settings;
  SolverExchange& x = lib();
  both("Sending boundary data to VELIX...");
  both("Allocating " + itxt(static_cast<std::int64_t>(d.ni) * d.nj * 48 / 1000) +
       "Kb memory for temporary VELIX arrays Stage 2...");
  SourceMaps maps(d);
  const int nsh = static_cast<int>(d.sh.size());
  if (nsh > 0) both("Allocating memory for temporary SH or SD VELIX arrays...");
  std::vector<int> sink_i, sink_j, curve, source_i, source_j;
  // The count of hydrographs sent also serves as the number of the latest one, which is what the
  // cell maps store. Sources that send before placing their cells use this count, those that place
  // first use the count plus one.
  int hydrographs = 0, err = 0;
  std::optional<TracerPairing> tracer;
  if (s.ad_on) {
    tracer.emplace(m);
    tracer->pre_check();
  }
  // The library takes every argument by address, so the unused trigger arguments need variables to
  // point at.
  int zero = 0;
  real none = 0;
  auto computed = [&](int i, int j) {
    return i >= 1 && i <= d.ni && j >= 1 && j <= d.nj && active[at(d, i, j)] == 0;
  };
  auto series = [&](std::vector<VelixSeries>& table, int k) -> VelixSeries* {
    return k >= 1 && k <= static_cast<int>(table.size()) ? &table[k - 1] : nullptr;
  };
  auto add_hydrograph = [&](int code, int interpolation, VelixSeries& row, int trigger, int direction, real value,
                            const std::string& message) {
    int n = row.n;
    x.add_hydrograph(&code, &interpolation, &n, row.x.data(), row.y.data(), &trigger, &direction, &value, &err);
    check_code(err, message);
    ++hydrographs;
  };
  for (const VelixBcEntry& e : d.entries) {
    switch (e.kind) {
      case 1: {
        VelixSeries* row = series(d.ht, e.k);
        if (row == nullptr || row->n <= 0) break;
        // Level against time, so x is converted to seconds. The stage-discharge curve sent under
        // approach 2 below has no times in x and is passed unscaled.
        to_seconds(*row, real(3600));
        int code = 1, interpolation = 2, n = row->n;
        x.add_boundary_levelgraph(&code, &interpolation, &n, row->x.data(), row->y.data(), &zero, &zero, &none, &err);
        check_code(err, "ERROR 2447 - Sending HT hydrograph to VELIX.");
        if (tracer) tracer->ht();
        break;
      }
      case 3: {
        VelixSeries* row = series(d.hq, e.k);
        if (row == nullptr || row->n <= 0) break;
        int interpolation = 2;
        if (s.hq_approach == 1) {
          int code = 3, n = 2;
          // The automatic form needs no curve: the row's slope is sent as a two-point series that
          // holds the same value from the start to the end of the run.
          real t[2] = {static_cast<real>(s.start_time * 3600.0), static_cast<real>(s.end_time * 3600.0)};
          real v[2] = {row->slope, row->slope};
          x.add_boundary_levelgraph(&code, &interpolation, &n, t, v, &zero, &zero, &none, &err);
          check_code(err, "ERROR 2447 - Sending automatic HQ hydrograph to VELIX Solver.");
          if (tracer) tracer->hq(code);
        } else if (s.hq_approach == 2) {
          int code = 2, n = row->n;
          x.add_boundary_levelgraph(&code, &interpolation, &n, row->x.data(), row->y.data(), &zero, &zero, &none,
                                    &err);
          check_code(err, "ERROR 2447 - Sending HQ curve to VELIX Solver.");
          if (tracer) tracer->hq(code);
        } else {
          refuse("ERROR - should not be here [velix_send_bc - HQ_type]. Please contact " +
                     std::string(core::kSupportContact) + ".",
                 "VELIX\tERROR Code (see velix.klf) = " + itxt(err));
        }
        break;
      }
      case 2: case 4: case 5: case 6: case 9: {
        static const char* const kNames[10] = {"", "", "HS", "", "QC", "VT", "VC", "", "", "VG"};
        refuse("ERROR 2441 - " + std::string(kNames[e.kind]) + " boundaries not yet supported for VELIX Solver.");
      }
      case 8: {
        int sub = e.i;
        VelixSeries* row = series(d.sources, e.k);
        if (row == nullptr) break;
        const VelixRegion* region =
            e.j >= 1 && e.j <= static_cast<int>(d.regions.size()) ? &d.regions[e.j - 1] : nullptr;
        int trigger = 0, direction = 0;
        real trigger_value = 0;
        if (sub == -94) {
          // The group the evaluation groups made for this entry's own trigger.
          if (e.trigger_group < 1) should_not_be_here("SA TRIGGER without group");
          // The group number was stored by velix_send_evaluation_groups during velix_send_model.
          // From here the entry is treated as sub-type -11, with the group, a direction of 1 and
          // the region's level passed along with its hydrograph.
          trigger = e.trigger_group;
          direction = 1;
          trigger_value = region ? region->trigger_level : real(0);
          sub = -11;
        }
        if (sub == -1 || sub == -2) {
          to_seconds(*row, real(3600));
          if (sub == -1)
            add_hydrograph(21, 2, *row, 0, 0, 0, "ERROR 2448 - Sending global ST hydrograph to VELIX.");
          else
            add_hydrograph(11, s.stepped_rainfall ? 1 : 2, *row, 0, 0, 0,
                           "ERROR 2449 - Sending global RF hydrograph to VELIX Solver.");
          if (tracer && sub == -2) tracer->rf(11, s.stepped_rainfall ? 1 : 2);
          for (int i = d.i1; i <= d.i2; ++i)
            for (int j = d.j1; j <= d.j2; ++j)
              if (computed(i, j)) maps.put(i, j, hydrographs);
        } else if (sub == -4) {
          to_seconds(*row, real(3600));
          add_hydrograph(12, s.stepped_rainfall ? 1 : 2, *row, 0, 0, 0, "ERROR 2442 - Sending RF hyetograph to VELIX Solver.");
          if (tracer) tracer->rf(12, s.stepped_rainfall ? 1 : 2);
          if (region) {
            const std::vector<real>* w =
                region->weight_layer >= 1 && region->weight_layer <= static_cast<int>(d.rf_weights.size())
                    ? &d.rf_weights[region->weight_layer - 1]
                    : nullptr;
            // Cells that are not computed are left out of the map. Without a valid weight layer
            // each cell takes the rainfall in full.
            for (std::size_t c = 0; c < region->i.size(); ++c)
              if (computed(region->i[c], region->j[c]))
                maps.put(region->i[c], region->j[c], hydrographs,
                         w ? (*w)[at(d, region->i[c], region->j[c])] : real(1));
          }
        } else if ((sub >= -17 && sub <= -11) || (sub >= -27 && sub <= -21)) {
          const bool rainfall = sub <= -21;
          const bool stream_only = sub == -17 || sub == -27;
          const int interpolation = rainfall && s.stepped_rainfall ? 1 : 2;
          // The cells are placed before the hydrograph is sent, because the flow may first have to
          // be divided by the number of cells found. Nothing may add another hydrograph in
          // between, or the cells would point at that one.
          const int number = hydrographs + 1;
          int n = 0;
          if (region)
            for (std::size_t c = 0; c < region->i.size(); ++c) {
              const int i = region->i[c], j = region->j[c];
              if (!computed(i, j)) continue;
              if (stream_only && (d.stream_order.empty() || d.stream_order[at(d, i, j)] <= 0)) continue;
              maps.put(i, j, number);
              ++n;
            }
          if (n == 0)
            refuse(stream_only ? "ERROR 2442 - No active cells that fall on a stream found within SA region."
                   : (sub == -13 || sub == -23) ? "ERROR 2442 - No pit cells found within SA region."
                                                : "ERROR 2442 - No active cells found within SA region.");
          int code = 31;
          // Chooses how the region's flow is spread. Defaults before 2016 override the sub-type;
          // after that the -12, -22 and stream types take 32, the -13 and -23 types 33, and the
          // rest 34 or 31 depending on the proportion-to-depth setting.
          if (s.defaults_version < 2016) {
            core::post_message(1, "WARNING 2787 - SA boundary applied as SA ALL due to use of \"Defaults\" command");
            code = 32;
          } else if (sub == -12 || sub == -22 || stream_only) {
            code = 32;
          } else if (sub == -13 || sub == -23) {
            code = 33;
          } else {
            code = s.sa_proportion_to_depth ? 34 : 31;
          }
          // Under these two codes each mapped cell receives its own even share: a flow of 12 over
          // 48 cells is sent as 0.25. Under 31 and 34 the undivided flow is sent. The zero count
          // has been refused above, so the division is defined.
          if (code == 32 || code == 33)
            for (int p = 0; p < row->n; ++p) row->y[static_cast<std::size_t>(p)] /= static_cast<real>(n);
          to_seconds(*row, real(3600));
          add_hydrograph(code, interpolation, *row, trigger, direction, trigger_value,
                         "ERROR 2443 - Sending SA hydrograph to VELIX Solver.");
          if (tracer) tracer->sa(code, interpolation, trigger, direction, trigger_value);
        } else if (sub >= 1) {
          to_seconds(*row, real(3600));
          add_hydrograph(22, 2, *row, 0, 0, 0, "ERROR 2440 - Sending ST hydrograph to VELIX Solver.");
          // For a positive sub-type e.i and e.j are the cell's own column and row, not a code and
          // a region. The hydrograph is sent even when the cell lies off the grid, so later
          // numbers do not depend on this test.
          if (sub <= d.ni && e.j >= 1 && e.j <= d.nj) maps.put(sub, e.j, hydrographs);
        }
        break;
      }
      case kBcQtLine: {
        // The line's whole flow, a volume rate, as a rate of depth shared evenly by its
        // computed cells: the volume that comes in is the table's, whatever the line's wetting.
        VelixSeries* row = series(d.sources, e.k);
        if (row == nullptr || row->n <= 0) break;
        const int number = hydrographs + 1;
        const int n = qt_line_cells(d, e, computed, [&](int i, int j) { maps.put(i, j, number); });
        if (n == 0) refuse(kQtLineWithoutCells);
        // A flow of 6 on a line of 4 computed cells of 5 by 5 is multiplied by 1 / (4 * 25) = 0.01
        // and sent as 0.06 per cell; over the line's area of 100 that is 6 again.
        const real share = real(1) / (static_cast<real>(n) * static_cast<real>(d.dx * d.dy));
        for (int p = 0; p < row->n; ++p) row->y[static_cast<std::size_t>(p)] *= share;
        to_seconds(*row, real(3600));
        add_hydrograph(32, 2, *row, 0, 0, 0, "ERROR 2440 - Sending QT hydrograph to VELIX Solver.");
        break;
      }
      case 10: {
        if (nsh <= 0) should_not_be_here("nsh < 0");
        VelixSeries* row = series(d.sh, e.k);
        if (row == nullptr) break;
        const int n = std::abs(row->n);
        std::vector<real> depths(static_cast<std::size_t>(std::max(n, 1)), 0), flows(depths.size(), 0);
        for (int p = 0; p < n; ++p) {
          // The sign of n tells what x holds. Positive: levels, turned into depths with the
          // negated bed, so level 12 over zc = -10 gives 2. Negative: depths already, used as they
          // are, with the count taken from the absolute value.
          depths[p] = row->n > 0 ? row->x[p] + d.zc[at(d, e.i, e.j)] : row->x[p];
          flows[p] = row->y[p] * static_cast<real>(d.dx * d.dy);
        }
        int count = n;
        real coefficient = 0;
        x.add_pit_discharge_curve(&count, depths.data(), flows.data(), &coefficient, &err);
        check_code(err, "ERROR 2439 - Sending QH or depth-discharge hydrograph to VELIX Solver.");
        sink_i.push_back(e.i), sink_j.push_back(e.j);
        // Curves are numbered from 1 in the order sent here. The five sink lists grow together,
        // one element per curve, since they are later passed with a single count.
        curve.push_back(static_cast<int>(curve.size()) + 1);
        source_i.push_back(row->source_i), source_j.push_back(row->source_j);
        break;
      }
      default: break;
    }
  }
  if (tracer) tracer->report_unused();
  // The cell layers, once every level graph and hydrograph they name exists.
  both("Sending active/inactive cell data to VELIX...");
  x.set_active_layer(active.data(), &err);
  check_code(err, "ERROR 2438 - Sending active layer to VELIX Solver.");
  both("...Finished sending active/inactive cell data to VELIX Solver.");
  if (d.stream) {
    both("Sending stream order data to VELIX Solver...");
    x.set_stream_order(d.stream_order.data(), &err);
    check_code(err, "ERROR 2438 - Sending stream order data to VELIX Solver.");
    both("...Finished sending stream order data to VELIX Solver.");
  } else {
    both("No stream order data to send to VELIX Solver.");
  }
  // Layers go out from 1 upwards, each map followed at once by its weights if any region rainfall
  // asked for them. The weights then go with every layer, including those that hold only
  // unweighted sources, whose cells keep the 1 they were given.
  if (flags.indexing)
    for (int l = 1; l <= maps.layers; ++l) {
      x.add_hydrograph_map(core::at1(maps.index, l).data(), &err);
      check_code(err, "ERROR 2437 - Sending hydrograph mapping to VELIX Solver.");
      if (flags.weighting) {
        std::vector<real>& w = core::at1(maps.weight, l);
        x.add_hydrograph_weights(w.data(), &err);
        const auto [lo, hi] = std::minmax_element(w.begin(), w.end());
        check_code(err, "ERROR 2436 - Sending hydrograph weights to VELIX Solver.",
                   "Hydrograph weights range from " + rtxt(*lo) + " to " + rtxt(*hi));
      }
    }
  if (!sink_i.empty()) {
    int c = static_cast<int>(sink_i.size());
    x.add_pipe_networks_type0(&c, sink_i.data(), sink_j.data(), curve.data(), source_i.data(), source_j.data(), &err);
    check_code(err, "ERROR 2435 - Sending Type 0 pits and SH locations to VELIX Solver.");
    d.pit_curves += c;
  }
  if (d.wind && d.wind_kind == 1) {
    both("Sending global wind shear stress data to VELIX Solver...");
    // A run's global wind has no series here: its stress over every cell reaches the library
    // as the gridded stress of each exchange.
    if (!d.wind_t.empty()) {
      const std::size_t n = d.wind_t.size();
      std::vector<real> t(n), tx(n), ty(n);
      // Turns the wind by minus the grid's angle, from the input axes into the grid's own. With
      // the grid turned a quarter circle anticlockwise, a stress of (1, 0) becomes (0, -1).
      const double c = std::cos(-d.angle), sn = std::sin(-d.angle);
      for (std::size_t p = 0; p < n; ++p) {
        t[p] = static_cast<real>(d.wind_t[p] * 3600.0);
        tx[p] = static_cast<real>(d.wind_x[p] * c - d.wind_y[p] * sn);
        ty[p] = static_cast<real>(d.wind_x[p] * sn + d.wind_y[p] * c);
      }
      int count = static_cast<int>(n);
      x.set_uniform_shear_stress(&count, t.data(), tx.data(), ty.data(), &err);
      check_code(err, "ERROR 2436 - Sending global wind shear stress to VELIX Solver.");
    }
  } else {
    both("No global wind shear stress data to send to VELIX Solver.");
  }
  both("...Finished sending boundary data to VELIX Solver.", false);
}

}  // namespace kivran::grid_solver_coupling
