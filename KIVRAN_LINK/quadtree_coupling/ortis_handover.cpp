/*
 * Hands a finished quadtree model to the solver library and leaves it ready to step.
 * ortis_initialise drives the stages in a fixed order: log names and hardware, options, mesh,
 * roughness and tracked maxima, boundaries, links, sub-grid and optional layers, then the pre-run,
 * after which setup records are dropped. A stage typically flattens the model's records into plain
 * columns, passes their pointers through the library's function table and stops the run on a
 * nonzero error code. The stages share the model itself, the coupling flags in g_state and the
 * per-cell boundary numbers, which one stage fills and a later one sends and empties. Order
 * matters because several stages rewrite model data that the next ones read.
 */
#include "quadtree_coupling/ortis_handover.h"

#include <algorithm>
#include <cmath>
#include <functional>
#include <limits>
#include <new>

#include "cell_selection/qt_elements.h"
#include "cell_selection/qt_mesh.h"
#include "commands/control_settings.h"
#include "control_passes/zone_outputs.h"
#include "core/console.h"
#include "core/exit_state.h"
#include "core/large_pages.h"
#include "core/line_reader.h"
#include "core/messages.h"
#include "core/not_available.h"
#include "core/numbers.h"
#include "core/text.h"
#include "grid_solver_coupling/coupling_step.h"
#include "grid_solver_coupling/solver_exchange.h"
#include "grid_solver_coupling/options_encoder.h"
#include "grid_solver_coupling/velix_handover.h"
#include "kivran/module_reset.h"
#include "kivran/solver_options.h"
#include "quadtree_coupling/ortis_handover_steps.h"
#include "quadtree_results/qt_corner_values.h"
#include "quadtree_results/qt_results.h"
#include "quadtree_results/qt_varz_store.h"
#include "quadtree_setup/mesh_library.h"
#include "quadtree_setup/qt_mesh_data.h"

namespace kivran::quadtree_coupling {

using namespace handover_steps;

namespace {

// One entry per cell: the 0-based number of the level boundary that holds it, or -1 for none.
// ortis_prepare_boundary_cells fills it and ortis_send_mesh sends and then empties it, so it holds
// nothing useful outside that stretch.
std::vector<std::int32_t> g_bc_index;
// The flags and step counters the hand-over leaves for later steps. ortis_coupling_state gives it
// out by reference, so a change made by a caller is seen here as well.
OrtisCouplingState g_state;
// Registered while statics are initialised, so a module reset brings both back to their starting
// state. Without it a flag such as minimum_dt, which the hand-over sets but does not clear, would
// carry over into the next run of the same process.
[[maybe_unused]] const bool kResetAdded = add_module_reset([] {
  g_bc_index.clear();
  g_state.reset();
});

// The library's hydrograph type of an HX line's inflow: the flow spread over its cells by
// their area, as over the cells of a source area, and booked as the inflow of the line's HX
// links.
constexpr std::int32_t kQtLineInflowType = 35;

// For branches that valid settings do not reach: tells the user on the console and ends the run.
// The [[noreturn]] mark holds because gis_exits ends the process, so callers need no code after
// it.
[[noreturn]] void should_not_be_here(const std::string& what) {
  core::console_line();
  core::console_line("Should not be here " + what + " Please contact " + std::string(core::kSupportContact) + ".");
  core::gis_exits();
}

// The KMO map output samples the mesh through its level maps, its faces and the cells' faces
// at every output time.
bool kmo_output() {
  for (const control_passes::ZoneOutputRecord& z : control_passes::zone_outputs().zones)
    if (z.settings.format[control_passes::kSlotTmo]) return true;
  return false;
}

// The library holds the mesh now: what of the engine's records no later step reads goes. The
// map outputs' corner interpolation of high resolution and the breaklines' corner levels read
// the faces' levels, the KMO output the whole face; every other step after this one reads a
// face's cells alone.
void release_setup_records(cs::QtModel& q) {
  // Must come after the last send and after the corner values are made: the sends read the cells'
  // faces, the storage factors and the n values that may be dropped here. Each release has its own
  // condition, so an output added later that reads one of these records has to be added to that
  // condition too.
  const bool kmo = kmo_output();
  const bool face_levels_read =
      kmo || commands::control_settings().map_output.hr_interpolation_approach > 0 || !q.breaks.empty();
  // Narrowing is decided for the whole model: one zone with the KMO output, a high-resolution
  // interpolation approach above 0 or a single breakline keeps the full face records everywhere.
  if (!face_levels_read) q.narrow_face_records();
  // The high-resolution grid outputs find their cells through the maps as well.
  bool hr_grids = false;
  for (const control_passes::ZoneOutputRecord& z : control_passes::zone_outputs().zones)
    hr_grids = hr_grids || z.settings.format[control_passes::kSlotHrasc] || z.settings.format[control_passes::kSlotHrflt];
  if (!kmo && !hr_grids) q.release_level_maps();
  // The cells' faces: the KMO output's corners and the SX links' outflow over a group's edge.
  if (!kmo && q.sx.empty()) q.release_cell_faces();
  // The storage factors are the library's alone; the cells' n only the pull for the outputs
  // of n, bed shear stress and stream power writes and reads again.
  core::release_storage(q.cell_srf);
  // With manning_pulled set the cells' n array stays allocated, because the pull for the outputs
  // writes into it again during the run.
  if (!q.options.manning_pulled) core::release_storage(q.cell_manning_n);
}

}  // namespace

OrtisCouplingState& ortis_coupling_state() { return g_state; }

// po_detail changes the wording alone, that is, which log file the user is pointed to; the
// library's code is appended the same way in both cases.
std::string code_detail(std::int32_t err, bool po_detail) {
  return std::string(po_detail ? "VELIX ERROR Code (see ortis.klf) = " : "VELIX\tERROR Code (see velix.klf) = ") +
         itxt(err);
}

// The common frame of a library stage: the start line, the error test, the finish line. Empty
// texts are left out, so a caller that has already made its library call can pass two empty
// strings and use this as the error test alone. A nonzero code stops the run before the finish
// line, so that line in the log means the stage succeeded.
void library_step(int log_unit, const std::string& start, bool blank, std::int32_t err, const std::string& error,
                  const std::string& finish, bool po_detail) {
  if (!start.empty()) {
    if (blank) both(log_unit, "");
    both(log_unit, start);
  }
  if (err != 0) stop(error, code_detail(err, po_detail));
  if (!finish.empty()) both(log_unit, finish);
}

// ---- files, hardware, options ------------------------------------------------------------

void ortis_set_log_files(int log_unit, OrtisInputs& in, std::int32_t& gpu_count) {
  blank_both(log_unit, "Sending Quadtree .klf filename...");
  // The name is held in a local for the length of the call, as the library gets a bare pointer and
  // a character count. The same pattern serves the step history's name below.
  const std::string log = grid_solver_coupling::library_file_name(in.s, ".velix.klf");
  call(lib().set_log_filename, "The quadtree library's log is")(log.c_str(), static_cast<std::int32_t>(log.size()));
  blank_both(log_unit, "Identifying Quadtree solver...");
  std::int32_t a = 0, b = 0, c = 0;
  call(lib().dll_version, "The quadtree library's version is")(&a, &b, &c);
  both(log_unit, "Quadtree Solver Build: " + itxt(a) + "." + itxt(b) + "." + itxt(c));
  blank_both(log_unit, "Sending Quadtree time history .velix.dt.csv filename...");
  const std::string dt = grid_solver_coupling::library_file_name(in.s, ".velix.dt.csv");
  call(lib().set_timestep_history_filename, "The quadtree library's step history is")(
      dt.c_str(), static_cast<std::int32_t>(dt.size()));
  // A CPU run does not ask for devices and leaves gpu_count as the caller set it;
  // ortis_set_hardware looks at the count for a GPU run alone.
  if (in.s.hardware_gpu) {
    std::int32_t n = 0;
    call(lib().check_gpus, "The quadtree library's GPU listing is")(&n);
    blank_both(log_unit, "Found " + itxt(n) + " usable GPU devices.");
    gpu_count = n;
  }
  blank_both(log_unit, "Finished stage 0 inititalisation.");
}

void ortis_set_hardware(int log_unit, OrtisInputs& in, std::int32_t gpu_count) {
  grid_solver_coupling::VelixSettings& s = in.s;
  // Option 1 with a count of 1 is the CPU choice and stands unless the GPU branch replaces it with
  // option 2. Either way the quadtree solver runs on one device, so larger requests are cut down
  // with a warning instead of stopping the run.
  std::int32_t option = 1, count = 1;
  if (s.hardware_gpu) {
    if (gpu_count < 1) stop("ERROR 2785 - No GPU devices found, enabled or compatible.");
    const int requested = static_cast<int>(s.gpu_devices.size());
    if (requested >= 2) {
      core::post_message(1, "WARNING 2803 - When running Quadtree solver on GPU, only a single GPU can be used.  "
                            "Reduced from: " + itxt(requested));
      // The request is cut in both places that hold it, the run's own settings and the control
      // settings, so that later readers agree. With three devices listed, the first is kept, the
      // warning says "Reduced from: 3" and both counts become 1.
      s.gpu_devices.resize(1);
      commands::control_settings().solver.gpu_device_count = 1;
    }
    option = 2;
    // An empty device list still counts as one device; together with the 0 pushed into ids below,
    // a GPU run that names no device uses device 0.
    count = static_cast<std::int32_t>(std::max<std::size_t>(s.gpu_devices.size(), 1));
  } else if (s.cpu_threads >= 2) {
    core::post_message(1, "WARNING 2803 - When running Quadtree solver on CPU, only a single CPU can be used.  "
                          "Reduced from: " + itxt(s.cpu_threads));
    s.cpu_threads = 1;
    commands::control_settings().solver.cpu_threads = 1;
  }
  std::vector<std::int32_t> ids(s.gpu_devices.begin(), s.gpu_devices.end());
  // Keeps ids.data() pointing at a real entry, since an empty vector may give a null pointer. The
  // library gets the ids on a CPU run too.
  if (ids.empty()) ids.push_back(0);
  std::int32_t err = 0;
  call(lib().set_hardware, "The quadtree library's hardware is")(&option, &count, ids.data(), &err);
  library_step(log_unit, "", false, err,
               s.hardware_gpu ? "ERROR 2440 - GPU Graphics card is incompatible with solver or error in initialisation "
                                "occurred."
                              : "ERROR 2440 - Failed to initialise Quadtree solver on CPU.",
               s.hardware_gpu ? "GPU memory initialised and graphics card is compatible with Quadtree solver."
                              : "CPU memory initialised.");
}

// Gathers what the mesh knows into one record, lets the options code shared with the grid solver
// turn it into solver options, then adds the quadtree's own counts. It reads
// g_state.cumulative_rainfall, so ortis_initialise has to set the state's flags before it gets
// here.
grid_solver_coupling::QuadtreeSolverOptions ortis_build_options(int log_unit, OrtisInputs& in) {
  grid_solver_coupling::VelixSettings& s = in.s;
  const cs::QtModel& q = qt_model();
  const cs::QtOptions& o = q.options;
  // The finest cell size found in the mesh is preferred; when it is zero or negative the first
  // cell size of the settings takes its place, so the options are not worked out from an unset
  // size.
  const grid_solver_coupling::MeshOptionSources mesh{
      .library = "ORTIS_initialise",
      .spatial_order = 2,
      .plot_output_times = s.plot_output_times,
      .soils = o.has_soil,
      .area_width_loss = o.has_srf || o.has_cwf || o.has_flc || o.has_lfc,
      .cumulative_rain = g_state.cumulative_rainfall,
      .sgs = o.sgs_on,
      .time_cutoffs = static_cast<std::int32_t>(in.time_cutoffs.size()),
      .scalar_maxima = static_cast<std::int32_t>(in.scalar_maxima.size()),
      .vector_maxima = static_cast<std::int32_t>(in.vector_maxima.size()),
      .smallest_cell = q.finest_cell_size > 0 ? q.finest_cell_size : s.cell_size[0],
      .constant_viscosity_alone = false,
      .materials = &in.materials,
  };
  grid_solver_coupling::QuadtreeSolverOptions op;
  // Assigns through a reference to the base class, so the shared part alone is overwritten and the
  // quadtree's own fields keep their defaults until they are set below. The function passed along
  // is how a problem in the shared options ends the run: the line is logged, then the process
  // exits.
  static_cast<grid_solver_coupling::SharedSolverOptions&>(op) =
      grid_solver_coupling::shared_solver_options(s, mesh, [log_unit](const std::string& line) {
        both(log_unit, line);
        core::gis_exits();
      });
  op.cells = static_cast<std::int32_t>(nc());
  op.u_faces = static_cast<std::int32_t>(nu());
  op.v_faces = static_cast<std::int32_t>(nv());
  // Set but not cleared here: once the options ask for the minimum step, the flag holds until the
  // module reset.
  if (op.minimum_dt == 1) g_state.minimum_dt = true;
  return op;
}

void ortis_send_options(int log_unit, OrtisInputs& in) {
  grid_solver_coupling::VelixSettings& s = in.s;
  blank_both(log_unit, "Sending initialisation data to ORTIS...");
  grid_solver_coupling::QuadtreeSolverOptions op = ortis_build_options(log_unit, in);
  // The computed step limits stay for the later stages.
  commands::ControlSettings& settings = commands::control_settings();
  // Read after ortis_build_options, because the limits are worked out while the options are built;
  // copying them earlier would keep the values from before that.
  settings.times.timestep_minimum = static_cast<real>(s.timestep_minimum);
  settings.times.timestep_maximum = static_cast<real>(s.timestep_maximum);
  // Development replacements go in after the ordinary options and before encode, so a replaced
  // value is the one that reaches the slots.
  grid_solver_coupling::replace_development_options(op, s, [log_unit](const std::string& line) { both(log_unit, line); });
  // The library takes no option record but two flat arrays, one of integers and one of reals;
  // encode puts each option at its place in them.
  solver_options::IntSlots ints;
  solver_options::RealSlots<real> reals;
  solver_options::encode(op, ints, reals);
  step(
      log_unit, "",
      [&](std::int32_t* err) {
        call(lib().initialise_model, "The quadtree library's model start is")(ints.data(), reals.data(), err);
      },
      "ERROR 2440 - Failed to initialise Quadtree parameters.", "Parameters initialised.");
  // The step counters start afresh with the model: no repeated steps yet, and the current step is
  // the one the options give, ahead of any the library chooses.
  g_state.repeated_steps = 0;
  g_state.current_timestep = static_cast<real>(op.timestep);
}

// ---- mesh, boundaries --------------------------------------------------------------------

void ortis_prepare_boundary_cells(int log_unit, const OrtisInputs& in) {
  (void)log_unit;
  // Numbers the level boundaries and writes each number to its cells, then settles which cells the
  // stream inflows use. It has to run before ortis_send_mesh, which sends the numbers, and before
  // ortis_send_bc, which reads the inflow types and cell lists changed here.
  cs::QtModel& q = qt_model();
  g_bc_index.assign(nc(), -1);
  int k = -1;
  auto mark = [&](const std::vector<int>& cells) {
    // Counts up once per boundary, before its cells are looked at, so a boundary with no cells
    // still takes a number. ortis_send_bc adds one graph per boundary in the same order, HT before
    // HQ, and the numbers must match it: with two HT and one HQ, the HT cells get 0 and 1 and the
    // HQ cells get 2.
    ++k;
    for (int c : cells) {
      // Cell numbers are 1-based, so 0 and anything beyond the cell count are passed over without
      // a message.
      if (c < 1 || static_cast<std::size_t>(c) > nc()) continue;
      std::int32_t& slot = g_bc_index[core::index0(c)];
      // The first boundary to claim a cell keeps it. A later claim, even a repeat within the same
      // boundary, changes nothing and is reported at the cell.
      if (slot == -1) {
        slot = k;
        continue;
      }
      const cs::QtCell& cell = q.cell(c);
      real x[4], y[4];
      cs::qt_level_points(q.level(cell.level), cell.i, cell.j, "C", x, y);
      core::post_message(1, "WARNING 2807 - Trying to apply more than 1 level boundary to cell.", {}, {},
                         static_cast<double>(x[0]), static_cast<double>(y[0]));
    }
  };
  // HT first, then HQ. Swapping these loops, or the matching ones in ortis_send_bc, would tie
  // cells to the wrong graphs.
  for (const cs::QtHtBoundary& b : q.ht) mark(b.cells);
  for (const cs::QtHqBoundary& b : q.hq) mark(b.cells);
  if (!in.stream_layer) return;
  for (cs::QtSaInflow& sa : q.sa) {
    // Inflows of another stream mode keep the type and cells they arrived with.
    if (sa.stream_mode != 2) continue;
    // Collects the inflow's cells that lie on a stream, meaning a stream order of 1 or more, in
    // their original order.
    std::vector<int> kept;
    for (int c : sa.cells)
      if (c >= 1 && static_cast<std::size_t>(c) <= nc() && q.cell(c).stream_order >= 1) kept.push_back(c);
    if (!kept.empty()) {
      // The list shrinks to the stream cells: {5, 9, 12} with only 9 on a stream becomes {9}. Type
      // 32 makes ortis_send_bc divide the flow by the area of the cells left here, so the list
      // must be final before that.
      std::fill(sa.cells.begin(), sa.cells.end(), 0);
      std::copy(kept.begin(), kept.end(), sa.cells.begin());
      sa.cells.resize(kept.size());
      sa.type = 32;
    } else {
      // No stream cell was found: the list stays whole and the type becomes 31, whose flow is sent
      // undivided. The warning is placed at the first cell if that cell is valid, and otherwise
      // goes out with no location.
      double px = core::kNoLocation, py = core::kNoLocation;
      if (!sa.cells.empty() && sa.cells[0] >= 1 && static_cast<std::size_t>(sa.cells[0]) <= nc()) {
        const cs::QtCell& cell = q.cell(sa.cells[0]);
        real x[4], y[4];
        cs::qt_level_points(q.level(cell.level), cell.i, cell.j, "C", x, y);
        px = static_cast<double>(x[0]);
        py = static_cast<double>(y[0]);
      }
      core::post_message(1, "WARNING 2208 - No active cells along streams within SA inflow " + core::trimmed(sa.name) +
                                ".  Will use lowest cell.", {}, {}, px, py);
      sa.type = 31;
    }
  }
}

void ortis_send_mesh(int log_unit) {
  cs::QtModel& q = qt_model();
  const std::size_t n = nc();
  // Covers a mesh whose size differs from the prepared index, or an index never prepared: all
  // cells then go out with no level boundary, and the library does not read past the end of the
  // array.
  if (g_bc_index.size() != n) g_bc_index.assign(n, -1);
  // The model keeps each cell's faces together, while the library wants one array per face
  // position. Slots 0 to 3 become the four U faces and 4 to 7 the four V faces, so cell k's third
  // V face is slots[6][k].
  std::array<std::vector<std::int32_t>, 8> slots;
  for (std::size_t s = 0; s < 4; ++s) {
    slots[s].resize(n);
    slots[4 + s].resize(n);
    for (std::size_t k = 0; k < n; ++k) {
      const cs::QtCellFaces& f = q.faces_of(static_cast<int>(k) + 1);
      slots[s][k] = f.u[s];
      slots[4 + s][k] = f.v[s];
    }
  }
  // The columns follow the order of the cell list, as do the slots and the boundary index, so
  // entry k means the same cell in each array of the call below.
  std::vector<std::int32_t> mat = column<std::int32_t>(q.cells, [](const cs::QtCell& c) { return c.material; });
  std::vector<std::int32_t> so = column<std::int32_t>(q.cells, [](const cs::QtCell& c) { return c.stream_order; });
  std::vector<real> dx = column<real>(q.cells, [](const cs::QtCell& c) { return c.size; });
  std::vector<real> z = column<real>(q.cells, [](const cs::QtCell& c) { return c.zc; });
  std::vector<real> h = column<real>(q.cells, [](const cs::QtCell& c) { return c.depth; });
  const char* failed = "ERROR 2440 - Failed to send data to Quadtree solver.";
  step(
      log_unit, "Sending cell centre data to Quadtree solver...",
      [&](std::int32_t* err) {
        call(lib().set_cell_mesh, "The quadtree library's cell data are")(
            slots[0].data(), slots[1].data(), slots[2].data(), slots[3].data(), slots[4].data(), slots[5].data(),
            slots[6].data(), slots[7].data(), mat.data(), g_bc_index.data(), so.data(), dx.data(), z.data(), z.data(),
            z.data(), h.data(), err);
      },
      failed, "Finished sending cell centre data to Quadtree solver...");
  // The library holds the cells' level-boundary numbers now; nothing else reads them.
  g_bc_index = {};
  // One routine for both face directions, since the two library calls take the same arguments. The
  // ground levels come from a list kept beside the faces and not from the face records.
  auto faces = [&](const std::vector<cs::QtFace>& list, const std::vector<double>& ground, bool u) {
    std::vector<std::int32_t> a = column<std::int32_t>(list, [](const cs::QtFace& f) { return f.cell_a; });
    std::vector<std::int32_t> b = column<std::int32_t>(list, [](const cs::QtFace& f) { return f.cell_b; });
    std::vector<std::int32_t> m = column<std::int32_t>(list, [](const cs::QtFace& f) { return f.material; });
    std::vector<real> e(list.size(), real(0));
    // Runs to the shorter of the two lists: a face with no ground level keeps 0, and levels beyond
    // the last face are ignored.
    for (std::size_t k = 0; k < list.size() && k < ground.size(); ++k) e[k] = static_cast<real>(ground[k]);
    // Every face starts at rest.
    std::vector<real> v(list.size(), real(0));
    const std::string kind = u ? "cell U Face data to Quadtree solver..." : "cell V Face data to ORTIS...";
    step(
        log_unit, "Sending " + kind,
        [&](std::int32_t* err) {
          auto fn = u ? lib().set_uface_mesh : lib().set_vface_mesh;
          call(fn, "The quadtree library's face data are")(a.data(), b.data(), m.data(), e.data(), e.data(), e.data(),
                                                           v.data(), err);
        },
        failed, "Finished sending " + kind);
  };
  faces(q.u_faces, q.zu, true);
  faces(q.v_faces, q.zv, false);
}

// Sends what belongs to the whole model: roughness, either by material or as n values, then the
// tracked maxima, then the time output cut-offs. The maxima come before the cut-offs because a
// cut-off can refer to a scalar maximum by its position in the list.
void ortis_send_global_data(int log_unit, const OrtisInputs& in) {
  cs::QtModel& q = qt_model();
  if (in.material_roughness) {
    both(log_unit, " Transferring material parameters...");
    if (in.materials.empty()) stop("ERROR 2322 - No materials found.");
    if (!in.s.cell_sides_interrogate)
      stop("ERROR 2320 - Quadtree Solver only compatible with \"Bed Resistance Cell Sides == Interrogate\".");
    // Each material with too long a curve is reported before the run ends, so the user sees them
    // together. A curve of 8 entries passes and one of 9 does not; the filling loop further down
    // writes into arrays of 8 and relies on this check.
    bool long_table = false;
    for (const grid_solver_coupling::VelixMaterial& m : in.materials)
      if (m.has_curve() && m.curve_depths.size() > 8) {
        core::post_message(1, "ERROR 2322 - Limit of 8 entries for Manning n vs depth curve exceeded for Material " +
                                  itxt(m.id));
        long_table = true;
      }
    if (long_table) core::gis_exits();
    std::array<double, 8> depths{}, values{};
    for (const grid_solver_coupling::VelixMaterial& m : in.materials) {
      if (m.id <= 0) continue;
      double p = m.fraction_impervious, n = m.n, ks = m.ks, kappa = m.kappa;
      // A negative initial loss is sent as 0; the continuing loss goes as it is.
      double il = std::max(m.initial_loss, 0.0), cl = m.continuing_loss;
      if (m.has_curve()) {
        // With a depth curve the single n gives way to -1 and the curve carries the roughness.
        // Both arrays are cleared first, so a short curve is followed by zeros and not by the
        // entries of an earlier material.
        n = -1.0;
        depths.fill(0.0);
        values.fill(0.0);
        for (std::size_t k = 0; k < m.curve_depths.size(); ++k) {
          depths[k] = m.curve_depths[k];
          // The curve is sent as reciprocals of n: 0.05 becomes 20. An n of zero, or a depth with
          // no matching value, is sent as 0, which avoids the division.
          values[k] = k < m.curve_values.size() && m.curve_values[k] != 0.0 ? 1.0 / m.curve_values[k] : 0.0;
        }
      }
      std::int32_t err = 0;
      call(lib().add_material_type, "The quadtree library's materials are")(&p, &n, &ks, &kappa, &il, &cl,
                                                                              depths.data(), values.data(), &err);
      if (err != 0)
        stop("ERROR 2323 - Problem with sending Material Parameters for Material ID " + itxt(m.id) + ".",
             code_detail(err));
    }
    both(log_unit, "...Finished transferring Material Parameters.");
  } else {
    both(log_unit, " Transferring Manning n values...");
    // Cells and faces are counted differently here: manning_n_of takes a 1-based cell number,
    // hence k + 1, while face_manning_n takes the 0-based place in the face list.
    std::vector<real> cn(nc()), un(nu()), vn(nv());
    for (std::size_t k = 0; k < cn.size(); ++k) cn[k] = static_cast<real>(q.manning_n_of(static_cast<int>(k) + 1));
    for (std::size_t k = 0; k < un.size(); ++k) un[k] = static_cast<real>(q.face_manning_n(true, k));
    for (std::size_t k = 0; k < vn.size(); ++k) vn[k] = static_cast<real>(q.face_manning_n(false, k));
    if (in.extra_diagnostics) {
      core::console_line("Manning n values for centres range from " + range_text(cn));
      core::console_line("Manning n values for u-faces range from " + range_text(un));
      core::console_line("Manning n values for v-faces range from " + range_text(vn));
    }
    std::int32_t err = 0;
    call(lib().set_mannings_n_layer, "The quadtree library's n layer is")(cn.data(), un.data(), vn.data(), &err);
    if (err != 0) stop("ERROR 2323 - Problem with sending Manning n values.", code_detail(err));
    both(log_unit, "...Finished transferring Mannings n values.");
  }

  // Adds the tracked maxima one call at a time, in list order. Each call carries the code in
  // ids[0], and a few scalar codes need further ids or coefficients in the remaining places;
  // vector codes send the code alone.
  auto maxima = [&](const std::vector<int>& codes, bool scalar) {
    const std::string kind = scalar ? "scalar" : "vector";
    if (codes.empty()) {
      both(log_unit, " No tracking " + kind + " maximums settings to transfer...");
      return;
    }
    both(log_unit, " Transferring tracking " + kind + " maximums settings...");
    for (int c : codes) {
      std::array<std::int32_t, 64> ids{};  // the library reads 64 ids and 64 coefficients
      std::array<real, 64> par{};
      ids[0] = c;
      if (scalar) {
        const grid_solver_coupling::VelixSettings& s = in.s;
        if (c == 23 || c == 24) {
          par[0] = static_cast<real>(s.bss_cutoff_depth);
        } else if (c >= 110 && c <= 113) {
          ids[1] = s.uk_formula;
          ids[2] = s.uk_land_use;
          par[0] = static_cast<real>(s.uk_debris_factor);
        } else if (c == 127) {
          both(log_unit, " Checking ZTMR road materical ID for Quadtree model...");
          for (std::size_t k = 0; k < in.materials.size(); ++k)
            if (in.materials[k].id == 100) {
              ids[1] = static_cast<std::int32_t>(k) + 1;
              break;
            }
        } else if (c >= 131 && c <= 133) {
          // The three codes pick their own depth by offset: 131 takes entry 0, 132 entry 1 and 133
          // entry 2.
          par[0] = static_cast<real>(s.zp_cutoff_depths[c - 131]);
        } else if (c == 161) {
          both(log_unit, " Checking user defined hazard thresholds for Quadtree model...");
          ids[1] = s.user_hazard_categories;
          // The rows number one less than the categories, and at most 10 are sent. They lie end to
          // end, three values each: row 2, second value, goes to par[3 * 1 + 1] = par[4], and ten
          // rows fill 30 of the 64 places.
          for (int r = 1; r < s.user_hazard_categories && r <= 10; ++r)
            for (int k = 0; k < 3; ++k)
              par[static_cast<std::size_t>(3 * (r - 1) + k)] =
                  static_cast<real>(s.user_hazard_rows[static_cast<std::size_t>(r - 1)][static_cast<std::size_t>(k)]);
        }
      }
      std::int32_t err = 0;
      auto fn = scalar ? lib().add_scalar_maximum : lib().add_vector_maximum;
      call(fn, "The quadtree library's tracked maxima are")(ids.data(), par.data(), &err);
      if (err != 0)
        stop("ERROR 2767 - Problem with sending tracking " + kind + " maximums settings.",
             "VELIX\tERROR Code (see ortis.klf) = " + itxt(err), "Data Type Code = " + itxt(c));
    }
    both(log_unit, "... Finished transferring tracking " + kind + " maximums settings...");
  };
  maxima(in.scalar_maxima, true);
  maxima(in.vector_maxima, false);

  // Leaves the function, so anything added below this point is skipped for a run without cut-off
  // depths.
  if (in.time_cutoffs.empty()) {
    both(log_unit, " No Time Output Cutoff Depth(s) to transfer...");
    return;
  }
  both(log_unit, " Transferring Time Output Cutoff Depth(s)...");
  // One entry per cut-off depth: 0 when the cut-offs have no tracked quantity of their own (kind
  // -1), otherwise the place of that quantity among the scalar maxima.
  std::vector<std::int32_t> at(in.time_cutoffs.size(), 0);
  if (in.time_cutoff_kind != -1) {
    const int code = in.time_cutoff_kind;
    // The place is 1-based so that 0 can mean not found. With scalar maxima {23, 110, 131} and
    // kind 110 the place is 2, matching the order in which the maxima were added above.
    int place = 0;
    for (std::size_t k = 0; k < in.scalar_maxima.size(); ++k)
      if (in.scalar_maxima[k] == code) {
        place = static_cast<int>(k) + 1;
        break;
      }
    // A cut-off on a quantity that is not tracked cannot be resolved, so the run stops. The
    // message takes its label from the caller's function if there is one, else "hazard" and the
    // code less 100.
    if (place == 0) {
      const std::string label = in.hazard_label != nullptr ? core::trimmed(in.hazard_label(code - 100))
                                                           : "hazard " + itxt(code - 100);
      stop("ERROR 2473 - Time Output Cutoff " + label + " specified without " + label + " as Map Output Data Type.");
    }
    std::fill(at.begin(), at.end(), place);
  }
  std::vector<real> depths = column<real>(in.time_cutoffs, [](double d) { return d; });
  std::int32_t err = 0;
  call(lib().hazard_thresholds, "The quadtree library's time output cut-offs are")(at.data(), depths.data(), &err);
  if (err != 0) stop("ERROR 2323 - Problem with sending Time Output Cutoff Depth(s).", code_detail(err));
  both(log_unit, "...Finished transferring Time Output Cutoff Depth(s).");
}

// Sends the boundaries group by group: HT and HQ as boundary graphs, then SA, rainfall and QT
// inflows as hydrographs, each followed by the cells it feeds. Runs once per model, since it
// converts the HT, SA and RF series in place.
void ortis_send_bc(int log_unit, const OrtisInputs& in) {
  cs::QtModel& q = qt_model();
  both(log_unit, " Sending boundary data to ORTIS...");
  // Sends one table of pairs, as a boundary graph or as a hydrograph. The two kinds differ in the
  // function called and in the trigger value, 0 or -1. The vectors are taken by value so that they
  // can be padded here without touching the caller's.
  auto graph = [&](bool boundary, std::int32_t type, std::int32_t interpolation, std::vector<double> t,
                   std::vector<double> v, const std::string& error, bool blank_detail) {
    // Taken before the padding below: an empty series is announced with a count of 0 while its
    // pointers still lead to a real entry.
    std::int32_t n = static_cast<std::int32_t>(std::min(t.size(), v.size()));
    std::int32_t trigger = boundary ? 0 : -1, sense = 0, err = 0;
    double level = 0.0;
    if (t.empty()) t.push_back(0.0), v.push_back(0.0);
    auto fn = boundary ? lib().add_boundary_graph : lib().add_hydrograph;
    call(fn, "The quadtree library's boundary graphs are")(&type, &interpolation, &n, t.data(), v.data(), &trigger,
                                                           &sense, &level, &err);
    if (err != 0) stop(error, code_detail(err, blank_detail));
  };
  auto layer = [&](std::vector<std::int32_t> cells, const std::string& error) {
    // Each cell gets a weight of 1. The call names no hydrograph, so a layer has to be sent
    // straight after the hydrograph it belongs to; the callers below keep that order.
    std::int32_t n = static_cast<std::int32_t>(cells.size()), err = 0;
    std::vector<double> w(cells.size(), 1.0);
    if (cells.empty()) cells.push_back(0), w.push_back(0.0);
    call(lib().add_hydrograph_layer, "The quadtree library's hydrograph layers are")(&n, cells.data(), w.data(), &err);
    if (err != 0) stop(error, code_detail(err, true));
  };
  auto seconds = [](cs::QtSeries& s) {
    // Turns the series' times from hours into seconds in the model itself and returns a copy: 1.5
    // becomes 5400. Calling it twice on one series would multiply by 3600 twice.
    std::vector<double> t;
    for (int k = 0; k < s.n && static_cast<std::size_t>(k) < s.time.size(); ++k) {
      s.time[static_cast<std::size_t>(k)] *= real(3600);
      t.push_back(static_cast<double>(s.time[static_cast<std::size_t>(k)]));
    }
    return t;
  };
  auto values = [](const cs::QtSeries& s) {
    // Stops at the series' own count or at the end of the stored values, whichever comes first, so
    // a count larger than the data does no harm.
    std::vector<double> v;
    for (int k = 0; k < s.n && static_cast<std::size_t>(k) < s.value.size(); ++k)
      v.push_back(static_cast<double>(s.value[static_cast<std::size_t>(k)]));
    return v;
  };
  // One graph per HT boundary, in list order: that order is the number
  // ortis_prepare_boundary_cells wrote to the cells.
  for (cs::QtHtBoundary& b : q.ht) {
    std::vector<double> t = seconds(b.series);
    graph(true, 1, 2, t, values(b.series), "ERROR 2447 - Sending HT hydrograph to VELIX.", false);
  }
  if (!q.hq.empty()) {
    const int approach = in.s.hq_approach;
    for (const cs::QtHqBoundary& b : q.hq) {
      // Approach 1 has no curve, just a slope: it goes as a graph of two points with the same
      // value, at the run's start and end in seconds, so it is constant over the run.
      if (approach == 1) {
        const double slope = static_cast<double>(b.slope);
        graph(true, 3, 2, {in.s.start_time * 3600.0, in.s.end_time * 3600.0}, {slope, slope},
              "ERROR 2447 - Sending HQ hydrograph to VELIX.", false);
      } else if (approach == 2) {
        // Here the pairs are flow and level, not time and value, so nothing is converted to
        // seconds.
        std::vector<double> flow, level;
        for (int k = 0; k < b.curve.n && static_cast<std::size_t>(k) < b.curve.flow.size(); ++k) {
          flow.push_back(static_cast<double>(b.curve.flow[static_cast<std::size_t>(k)]));
          level.push_back(static_cast<double>(b.curve.level[static_cast<std::size_t>(k)]));
        }
        graph(true, 2, 2, flow, level, "ERROR 2447 - Sending HQ curve to Quadtree Solver.", false);
      } else {
        stop("ERROR - should not be here [ortis_send_bc - HQ_type]. Please contact " +
                 std::string(core::kSupportContact) + ".",
             code_detail(0));
      }
    }
  }
  for (cs::QtSaInflow& sa : q.sa) {
    std::vector<double> t = seconds(sa.series);
    // These two types are sent as flow per unit of area. The values are changed in the model: over
    // four cells of size 10 the area is 400, and a flow of 2 becomes 0.005. Other types go as they
    // are.
    if (sa.type == 32 || sa.type == 33) {
      double area = 0.0;
      for (int c : sa.cells)
        if (c >= 1 && static_cast<std::size_t>(c) <= nc()) area += q.cell(c).size * q.cell(c).size;
      // With no valid cell the area is 0 and the values stay undivided.
      if (area > 0)
        for (int k = 0; k < sa.series.n && static_cast<std::size_t>(k) < sa.series.value.size(); ++k)
          sa.series.value[static_cast<std::size_t>(k)] =
              static_cast<real>(static_cast<double>(sa.series.value[static_cast<std::size_t>(k)]) / area);
    }
    const char* error = "ERROR 2443 - Sending SA hydrograph to Quadtree Solver.";
    graph(false, sa.type, 2, t, values(sa.series), error, true);
    layer(std::vector<std::int32_t>(sa.cells.begin(), sa.cells.end()), error);
  }
  const std::int32_t interpolation = in.s.stepped_rainfall ? 1 : 2;
  // A QT line's cells stand for its HX link, whose cells take no rain.
  const std::vector<std::uint8_t> line_cells = ortis_qt_line_cells();
  // True for a cell outside the flag array as well, so a cell is left out of the rain only when it
  // is marked as a QT line's cell.
  const auto rained_on = [&](std::int32_t c) {
    return !(c >= 1 && static_cast<std::size_t>(c) <= line_cells.size() && line_cells[static_cast<std::size_t>(c - 1)]);
  };
  for (cs::QtRfBoundary& rf : q.rf) {
    std::vector<std::int32_t> cells;
    std::int32_t type = 0;
    // Kind 2 rains on the boundary's own cells and kind 1 on the whole mesh, both less the QT line
    // cells. Another kind is named on the console and skipped, before its times are converted.
    if (rf.kind == 2) {
      type = 12;
      for (const int c : rf.cells)
        if (rained_on(c)) cells.push_back(c);
    } else if (rf.kind == 1) {
      type = 11;
      for (std::size_t c = 1; c <= nc(); ++c)
        if (rained_on(static_cast<std::int32_t>(c))) cells.push_back(static_cast<std::int32_t>(c));
    } else {
      core::console_line("Should not be here [ortis_send_bc - rf_type]");
      continue;
    }
    std::vector<double> t = seconds(rf.series);
    graph(false, type, interpolation, t, values(rf.series),
          "ERROR 2443 - Sending RF hydrograph time-series to Quadtree Solver.", true);
    layer(cells, "ERROR 2443 - Sending RF hydrograph cells to Quadtree Solver.");
  }
  // A QT line without "A" is an inflow: its flow spread over its cells by their area, as the
  // grid solver takes it, and booked as the inflow of the line's HX links. Its node carries
  // none of it, so it can neither hold the line's water nor draw the basin's through the
  // cells.
  for (const cs::QtFlowTable& f : q.qt_tables) {
    // A table takes part when it is active and has a node; the node number is what ties it to its
    // HX entries below.
    if (!f.active || f.node < 1) continue;
    std::vector<std::int32_t> cells;
    double area = 0.0;
    for (const cs::QtHxEntry& e : q.hx)
      if (ortis_qt_line_cell(e) && e.node_a == f.node && e.cell >= 1 &&
          static_cast<std::size_t>(e.cell) <= nc()) {
        cells.push_back(e.cell);
        area += q.cell(e.cell).size * q.cell(e.cell).size;
      }
    // With no cells, or no area to divide by, nothing is sent for this line.
    if (cells.empty() || !(area > 0)) continue;
    std::vector<double> t, v;
    // The shortest of the stated row count and the two columns; a negative count is taken as 0.
    const std::size_t rows =
        std::min({static_cast<std::size_t>(std::max(f.npts, 0)), f.col1.size(), f.col2.size()});
    for (std::size_t k = 0; k < rows; ++k) {
      // Unlike the series above, the table is converted in the copy, so f.col1 keeps its hours for
      // whoever reads it later.
      t.push_back(3600.0 * static_cast<double>(f.col1[k]));
      v.push_back(static_cast<double>(f.col2[k]) / area);
    }
    const char* error = "ERROR 2443 - Sending QT hydrograph to Quadtree Solver.";
    graph(false, kQtLineInflowType, 2, t, v, error, true);
    layer(cells, error);
  }
}

// ---- links and plot output ---------------------------------------------------------------

void ortis_send_sx(int log_unit, const OrtisInputs& in) {
  // This storage approach has no counterpart on the quadtree, so the run ends here before any link
  // is sent.
  if (in.s.sx_storage_approach == 1)
    should_not_be_here("[ortis_send_sx - SXS_1D_NA].");
  const cs::QtModel& q = qt_model();
  std::vector<std::int32_t> cells = column<std::int32_t>(q.sx, [](const cs::QtSxEntry& e) { return e.cell; });
  // The sign of an SX node is dropped in the copy that is sent; the model's entry keeps it.
  std::vector<std::int32_t> nodes = column<std::int32_t>(q.sx, [](const cs::QtSxEntry& e) { return std::abs(e.node); });
  std::int32_t n = static_cast<std::int32_t>(cells.size());
  step(
      log_unit, "Sending SX locations...",
      [&](std::int32_t* err) { call(lib().add_sx, "The quadtree library's SX links are")(&n, cells.data(), nodes.data(), err); },
      "ERROR 2440 - With Quadtree Solver adding SX locations.", " Finished sending SX locations.");
}

// True for an HX entry whose flag is 1 in size and whose first node carries an active QT table.
// The sign is ignored because ortis_send_bc asks before ortis_send_hx has made the flags positive,
// and both must get the same answer for a cell to be neither lost nor sent twice.
bool ortis_qt_line_cell(const cs::QtHxEntry& e) {
  if (std::abs(e.link_flag) != 1) return false;
  for (const cs::QtFlowTable& f : qt_model().qt_tables)
    if (f.active && f.node >= 1 && f.node == e.node_a) return true;
  return false;
}

// A lookup by cell, so that the rain loops need not search the HX list for each one. Cell c is at
// [c - 1]; HX entries outside the mesh are ignored.
std::vector<std::uint8_t> ortis_qt_line_cells() {
  const cs::QtModel& q = qt_model();
  std::vector<std::uint8_t> flags(q.cells.size(), 0);
  for (const cs::QtHxEntry& e : q.hx)
    if (e.cell >= 1 && static_cast<std::size_t>(e.cell) <= flags.size() && ortis_qt_line_cell(e))
      flags[static_cast<std::size_t>(e.cell - 1)] = 1;
  return flags;
}

// The places in q.hx of the links the library is given, in the order ortis_send_hx sends them:
// entry p of the result is the library's link p, counted from 0. Where QT lines are present the
// two numberings differ, so code matching the library's links to q.hx has to go through this list.
std::vector<std::size_t> ortis_library_hx() {
  std::vector<std::size_t> held;
  const cs::QtModel& q = qt_model();
  for (std::size_t k = 0; k < q.hx.size(); ++k)
    if (!ortis_qt_line_cell(q.hx[k])) held.push_back(k);
  return held;
}

void ortis_send_hx(int log_unit) {
  cs::QtModel& q = qt_model();
  // Changes the model and not just a copy: after this the flags are positive for later readers
  // too.
  for (cs::QtHxEntry& e : q.hx) e.link_flag = std::abs(e.link_flag);
  // The QT lines' cells are inflow cells (ortis_send_bc): a model of no other HX line has
  // none for the library.
  const std::vector<std::size_t> held = ortis_library_hx();
  // Tests the filtered list and not q.hx, as a model can have HX entries that all belong to QT
  // lines.
  if (held.empty()) return;
  std::vector<std::int32_t> cells, nodes, kinds;
  for (const std::size_t k : held) {
    cells.push_back(q.hx[k].cell);
    nodes.push_back(q.hx[k].node_a);
    kinds.push_back(q.hx[k].link_flag);
  }
  std::int32_t n = static_cast<std::int32_t>(cells.size());
  step(
      log_unit, "Sending HX locations...",
      [&](std::int32_t* err) {
        call(lib().add_hx, "The quadtree library's HX links are")(&n, cells.data(), nodes.data(), kinds.data(), err);
      },
      "ERROR 2440 - With Quadtree Solver adding HX locations.", " Finished sending HX locations.");
}

// Sends the plot output places as pairs of element and kind, in the order of po_elements. The last
// argument makes an error message point to the other log file.
void ortis_send_po(int log_unit) {
  const cs::QtModel& q = qt_model();
  std::vector<std::int32_t> el = column<std::int32_t>(q.po_elements, [](const cs::QtPoElement& e) { return e.element; });
  std::vector<std::int32_t> ty = column<std::int32_t>(q.po_elements, [](const cs::QtPoElement& e) { return e.kind; });
  std::int32_t n = static_cast<std::int32_t>(el.size());
  step(
      log_unit, "Sending Plot Output locations...",
      [&](std::int32_t* err) {
        call(lib().add_plot_output, "The quadtree library's plot output is")(&n, el.data(), ty.data(), err);
      },
      "ERROR 2440 - Sending Plot Output locations to Quadtree Solver.", " Finished sending Plot Output locations.",
      true);
}

// ---- sub-grid data -----------------------------------------------------------------------

// With the sampling's lowest-sample elevations a face below the higher of its two cells is
// reported (CHECK 3520): each one at its place with the face warning on, else once for the
// first found; no elevation changes.
void ortis_check_sgs_faces(int log_unit, bool warning_on) {
  const cs::QtModel& q = qt_model();
  blank_both(log_unit, "Checking SGS Cell Face Data...");
  const auto f12 = [](double v) { return core::pad_left(core::format_fixed(v, 3), 12); };
  // Shared by both scans: with the warning off, a hit among the U faces ends that scan and makes
  // the V scan return at once, leaving one general message. With it on, found does not stop the
  // search.
  bool found = false;
  auto scan = [&](const std::vector<cs::QtFace>& faces, const std::vector<double>& z, const char* letter,
                  const char* low, const char* high) {
    for (std::size_t k = 0; k < faces.size(); ++k) {
      if (found && !warning_on) return;
      const cs::QtFace& f = faces[k];
      // A negative cell number means there is no cell on that side, so there is nothing to
      // compare; the numbers are used directly as 0-based places in q.cells. Faces without an
      // elevation are passed over too.
      if (f.cell_a < 0 || f.cell_b < 0 || k >= z.size()) continue;
      const double a = q.cells[static_cast<std::size_t>(f.cell_a)].zc, b = q.cells[static_cast<std::size_t>(f.cell_b)].zc;
      const double e = z[k], top = std::max(a, b);
      // Compares with the higher cell: for cells at 10.2 and 10.5 and a face at 10.3, the face is
      // 0.2 below the top and is reported, although it is above the lower cell. Equal levels pass.
      if (!(top > e)) continue;
      found = true;
      if (!warning_on) return;
      real x = 0, y = 0;
      cs::cell_face_coords(static_cast<int>(k + 1), letter, &x, &y);
      const std::string l(letter);
      core::post_message(1,
                         "CHECK 3520 - Minimum " + l + " elevation must be higher than the minimum cell centre elevations "
                         "on both sides in SGS. ZCmin " + low + " = " + f12(a) + ", Z" + l + "min = " + f12(e) + ", ZCmin " +
                             high + " = " + f12(b),
                         "Z" + l + " will be raised by " + f12(top - e), {}, static_cast<double>(x), static_cast<double>(y));
    }
  };
  scan(q.u_faces, q.zu, "U", "left", "right");
  scan(q.v_faces, q.zv, "V", "lower", "upper");
  if (found && !warning_on)
    core::post_message(1,
                       "CHECK 3520 - Found SGS cell face that has minimum Face elevation lower than the minimum cell "
                       "centre elevations on both sides.");
}

void ortis_send_sgs(int log_unit, const OrtisInputs& in) {
  // The face check belongs to approach 2 alone and runs before the sends, so its messages come
  // ahead of any library error.
  if (in.s.sgs_approach == 2) ortis_check_sgs_faces(log_unit, in.sgs_face_warning);
  quadtree_setup::QtElementData& d = quadtree_setup::qt_mesh_data().data;
  // A table of the sampling, as many entries as the list it belongs to (zeros where the
  // sampling left it short).
  auto table = [](std::vector<std::vector<real>>& t, std::size_t k, std::size_t n) -> real* {
    // Grows the table in place and returns its buffer, with at least one entry so that the pointer
    // is valid for an empty list. Several calls fill the arguments of one library call; growing
    // the outer list moves the inner vectors, but their buffers stay where they are, so pointers
    // already returned remain good.
    if (t.size() <= k) t.resize(k + 1);
    if (t[k].size() < std::max<std::size_t>(n, 1)) t[k].resize(std::max<std::size_t>(n, 1), real(0));
    return t[k].data();
  };
  step(
      log_unit, "Sending SGS Cell Data...",
      [&](std::int32_t* err) {
        call(lib().set_cell_sgs, "The quadtree library's sub-grid cell data are")(
            table(d.sgs_cell, 0, nc()), table(d.sgs_cell, 1, nc()), table(d.sgs_cell, 2, nc()),
            table(d.sgs_cell, 3, nc()), err);
      },
      "ERROR 2440 - Sending SGS cell data.", " Finished sending SGS Cell Data.");
  // The U and V faces differ in the library function and the texts; both send seven tables, each
  // as long as the face list.
  auto faces = [&](std::vector<std::vector<real>>& t, std::size_t n, bool u) {
    step(
        log_unit, u ? "Sending SGS U Face Data..." : "Sending SGS V Face Data...",
        [&](std::int32_t* err) {
          call(u ? lib().set_uface_sgs : lib().set_vface_sgs, "The quadtree library's sub-grid face data are")(
              table(t, 0, n), table(t, 1, n), table(t, 2, n), table(t, 3, n), table(t, 4, n), table(t, 5, n),
              table(t, 6, n), err);
        },
        u ? "ERROR 2440 - Sending SGS U face data." : "ERROR 2440 - Sending SGS V face data.",
        u ? " Finished sending SGS U Face Data." : " Finished sending SGS V Face Data.");
  };
  faces(d.sgs_u, nu(), true);
  faces(d.sgs_v, nv(), false);
  // The roughness tables are optional, and the function ends here when the sampling did not ask
  // for them.
  if (!qt_model().options.sgs_face_extra) return;
  // The faces' roughness over their sampled depths: both calls, one test.
  blank_both(log_unit, "Sending SGS Mannings n data...");
  std::int32_t err = 0;
  call(lib().set_uface_sgs_mannings, "The quadtree library's sub-grid roughness is")(
      table(d.sgs_u_extra, 0, nu()), table(d.sgs_u_extra, 1, nu()), table(d.sgs_u_extra, 2, nu()),
      table(d.sgs_u_extra, 3, nu()), &err);
  call(lib().set_vface_sgs_mannings, "The quadtree library's sub-grid roughness is")(
      table(d.sgs_v_extra, 0, nv()), table(d.sgs_v_extra, 1, nv()), table(d.sgs_v_extra, 2, nv()),
      table(d.sgs_v_extra, 3, nv()), &err);
  library_step(log_unit, "", false, err, "ERROR 3529 - Sending SGS Mannings n data to Quadtree Solver.", "");
}

void ortis_send_zadj(int log_unit, const OrtisInputs& in) {
  const cs::QtModel& q = qt_model();
  const int method = in.s.sgs_depth_output;
  blank_both(log_unit, "Allocating temporary memory for sending output depth adjustment values...");
  std::vector<real> z_adj;
  try {
    // At least one entry, so the library gets a valid pointer even for a model with no cells.
    z_adj.assign(std::max<std::size_t>(nc(), 1), real(0));
  } catch (const std::bad_alloc&) {
    stop("ERROR 2146 - Could not allocate temporary memory for sending output depth adjustment values");
  }
  // Each cell's chosen output ground above its lowest sample.
  for (std::size_t k = 0; k < nc(); ++k) {
    const cs::QtCell& c = q.cells[k];
    const cs::QtCellSgs& g = q.cell_sgs(static_cast<int>(k) + 1);
    // Starts from the cell's own level, so a method not listed below gives an adjustment of 0.
    // Methods 2 to 4 pick a stored level of the sampling.
    double ground = c.zc;
    if (method == 2) ground = g.sgs_exact;
    if (method == 3) ground = g.sgs_mean;
    if (method == 4) ground = g.sgs_median;
    // Method 5 has its level worked out from the bed, the cell's four sub-grid values and the
    // chosen percentile. The bed and percentile are copied to locals because the function takes
    // addresses.
    if (method == 5) {
      const double bed = c.zc, f = in.s.sgs_percentile;
      call(grid_solver_coupling::solver_exchange().sgs_z_area_frac, "The sub-grid area fraction levels are")(
          &bed, &g.sgs[0], &g.sgs[1], &g.sgs[2], &g.sgs[3], &f, &ground);
    }
    // Sent as a difference and not as a level: an output ground of 10.45 over a cell at 10.2 gives
    // 0.25.
    z_adj[k] = static_cast<real>(ground - c.zc);
  }
  step(
      log_unit, "Sending output depth adjustment values z_adj data...",
      [&](std::int32_t* err) { call(lib().add_zadj, "The quadtree library's output depth adjustment is")(z_adj.data(), err); },
      "ERROR 2323 - Problem with sending output depth adjustment values to VELIX Solver.",
      "...Finished transferring output depth adjustment values (z_adj).");
}

// The library's last check and preparation before stepping. The cell levels go in through an array
// it can write to, and whatever it leaves there becomes the model's level.
void ortis_prerun(int log_unit) {
  cs::QtModel& q = qt_model();
  std::vector<real> z = column<real>(q.cells, [](const cs::QtCell& c) { return c.zc; });
  step(
      log_unit, "Calling Quadtree Pre Run Stage...",
      [&](std::int32_t* err) { call(lib().pre_run, "The quadtree library's pre-run is")(z.data(), err); },
      "ERROR 2440 - Failed at Quadtree Pre Run Stage.", "... Finished Quadtree Pre Run Stage.");
  // Copies the levels back, so later steps work with those the library uses. They have passed
  // through the build's real, so even an unchanged level can come back rounded.
  for (std::size_t k = 0; k < q.cells.size() && k < z.size(); ++k) q.cells[k].zc = static_cast<double>(z[k]);
}

// ---- the whole hand-over -----------------------------------------------------------------

void ortis_initialise(int log_unit, OrtisInputs& in) {
  // Runs the whole hand-over once, in an order the stages depend on. New data for the library
  // belongs before ortis_prerun, and new readers of the setup records before
  // release_setup_records.
  cs::QtModel& q = qt_model();
  const cs::QtOptions& o = q.options;
  blank_both(log_unit, "Starting Quadtree initialisation");
  // Every reader of the library's mesh (the element pulls into the engine's records, the line
  // traversals of the location readers, the mesh file) has run by now; the hand-over sends
  // the engine's records and the step reads the library's state alone. The mesh's lists and
  // lookups go before the state is made.
  if (lib().free_mesh != nullptr) lib().free_mesh();
  // Carries the device count from the log stage, which asks the library, to the hardware stage,
  // which tests it.
  std::int32_t gpus = 0;
  ortis_set_log_files(log_unit, in, gpus);
  ortis_set_hardware(log_unit, in, gpus);
  if (in.corner_interpolation != 3) stop("ERROR 2805 - Map Output Corner Interpolation must be Method C for Quadtree.");
  // These flags are set before the options are sent, because ortis_build_options reads the
  // cumulative rainfall flag from the state.
  g_state.constituents = in.constituents >= 1;
  if (g_state.constituents) quadtree_setup::allocate_cnm(log_unit);
  g_state.eddy_output = in.eddy_output;
  g_state.gridded_rainfall = o.want_gridded_rainfall;
  g_state.cumulative_rainfall = o.want_rainfall_output;
  g_state.material_loss = o.want_material_loss;
  ortis_send_options(log_unit, in);
  quadtree_setup::allocate_output_data(log_unit);
  // Comes before both sends it feeds: the mesh takes the boundary numbers, and the boundary stage
  // takes the inflow types and cell lists.
  ortis_prepare_boundary_cells(log_unit, in);
  ortis_send_mesh(log_unit);
  ortis_send_global_data(log_unit, in);
  // Comes before ortis_send_hx, which leaves out the QT lines' cells on the ground that their
  // inflow has been sent here.
  ortis_send_bc(log_unit, in);
  if (in.make_domain_current != nullptr) in.make_domain_current();
  blank_both(log_unit, "Initialising 1D Virtual Pipe data for Quadtree Solver...");
  if (in.virtual_pipes) core::need(in.send_virtual_pipes, "1D virtual pipes on the quadtree are")(log_unit);
  both(log_unit, "...Finished initialising 1D Virtual Pipe data for Quadtree Solver.");
  quadtree_results::ortis_allocate_results(log_unit);
  // Storage for maxima is made only when the run keeps them; the kinds repeat the lists sent to
  // the library, in the same order.
  if (in.s.store_maximums) {
    quadtree_results::QtTrackedKinds kinds;
    kinds.scalar_first = in.scalar_maxima;
    kinds.scalar_second = in.scalar_maxima_types;
    kinds.vector = in.vector_maxima;
    for (double d : in.time_cutoffs) kinds.cutoff_depths.push_back(static_cast<real>(d));
    kinds.cutoff_id = in.time_cutoff_kind;
    quadtree_results::ortis_allocate_maximums(log_unit, kinds);
  }
  // The boundary reader's SX and HX cells are the links' presence.
  if (o.has_sx || !q.sx.empty()) ortis_send_sx(log_unit, in);
  // Either the option or the presence of entries is enough. With the option set and no entries,
  // ortis_send_hx finds nothing to send and returns.
  if (o.has_hx || !q.hx.empty()) ortis_send_hx(log_unit);
  if (!q.po_elements.empty()) {
    ortis_send_po(log_unit);
    // The library fills every plot-output entry at each of its plot-output times.
    grid_solver_coupling::coupling_run().po_values.assign(
        q.po_elements.size() * static_cast<std::size_t>(std::max(in.s.plot_output_times + 5, 1)), 0.0);
  }
  if (in.send_evaluation_groups != nullptr) in.send_evaluation_groups(log_unit);
  if (o.has_soil) ortis_send_soils(log_unit, in);
  if (o.has_srf) ortis_send_srf(log_unit, in);
  if (o.sgs_on) ortis_send_sgs(log_unit, in);
  if (o.has_lfc) {
    if (q.lfc.empty()) {
      core::post_message(1, "WARNING 2806 - No Layered Flow Constriction Points active in Quadtree Mesh.");
    } else {
      blank_both(log_unit, "Found " + itxt(static_cast<std::int64_t>(q.lfc.size())) +
                               " Layered Flow Constriction Points in Quadtree Mesh.");
      ortis_send_lfc(log_unit);
    }
  }
  // Counts the points that landed in the mesh, which can be none even though the option is set;
  // that case gives a warning, not a stop.
  const int n_varz = static_cast<int>(quadtree_results::ortis_varz_store().elements.size());
  if (!o.has_variable_z) {
    blank_both(log_unit, "No Variable Z Shapes to transfer...");
  } else if (n_varz < 1) {
    core::post_message(1, "WARNING 2806 - No variable Z Shape points active in Quadtree Mesh.");
  } else {
    blank_both(log_unit, "Found " + itxt(n_varz) + " Variable Z Shape Points in Quadtree Mesh.");
    ortis_send_varz(log_unit);
  }
  if (o.has_flc)
    ortis_send_flc(log_unit, in);
  else
    blank_both(log_unit, "No Form Loss Coefficients (FLC) to transfer...");
  if (o.has_cwf)
    ortis_send_cwf(log_unit, in);
  else
    blank_both(log_unit, "No Cell Width Factors (CWF) to transfer...");
  if (o.has_wrf)
    ortis_send_wrf(log_unit, in);
  else
    blank_both(log_unit, "No Spatialy varying Weir Factors (WrF) to transfer...");
  // Values 2 to 5 are the methods ortis_send_zadj knows; for others the output ground stays at the
  // cell level and nothing needs sending.
  if (o.sgs_on && in.s.sgs_depth_output >= 2 && in.s.sgs_depth_output <= 5)
    ortis_send_zadj(log_unit, in);
  else
    blank_both(log_unit, "No output depth adjustment values (z_adj) to transfer...");
  // Has to follow the sends above, as it closes the input stage, and to come before the corner
  // values, because it may change the cell levels.
  ortis_prerun(log_unit);
  // A test run ends here and not earlier, so that the library has been given the full input and
  // has passed its pre-run.
  if (in.s.test_run) {
    core::need(in.end_test_run, "The end of a test run is")();
    core::stop_process(0);
  }
  // Made from the cells after the pre-run has written its levels back, and before the release
  // below drops setup records.
  quadtree_results::ortis_corner_values_from_cells();
  release_setup_records(q);
  blank_both(log_unit, "Finished Quadtree Mesh Initialisation.");
}

// Can be asked for before the library is loaded: with no version function in the table the numbers
// stay 0 and the text reads 0.0.0. It is padded to 40 characters.
std::string ortis_version_string() {
  std::int32_t a = 0, b = 0, c = 0;
  if (lib().dll_version != nullptr) lib().dll_version(&a, &b, &c);
  return core::pad("Quadtree Version: " + itxt(a) + "." + itxt(b) + "." + itxt(c), 40);
}

}  // namespace kivran::quadtree_coupling
