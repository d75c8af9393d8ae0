/*
 * Takes the model's inputs from the caller, checks many of them, and stores them in the state
 * arrays and host tables. Values per cell or face pass through put_cells and put_faces, which turn
 * the mesh's numbering into the state's order, and lists of element numbers are translated the
 * same way so that they still name the same elements. set_cell_mesh fixes that order and so has to
 * come before the other element inputs. Soil types likewise come before the layer of soil numbers
 * that refers to them.
 */
#include "ortis_inputs.h"

#include <algorithm>
#include <cmath>
#include <vector>

#include "ortis_block_sweeps.h"
#include "ortis_order.h"
#include "ortis_solver_log.h"
#include "ortis_stages.h"

namespace kivran::ortis {

namespace {

double d(real v) { return static_cast<double>(v); }
std::size_t cells() { return static_cast<std::size_t>(solver().m.o.nCells); }
std::size_t faces(bool u) { return static_cast<std::size_t>(u ? solver().m.o.nUFaces : solver().m.o.nVFaces); }

// Copies a table of n values into an array of the state; an array the model's options did
// not ask for takes nothing.
template <class T>
void put(StateArray& to, const T* from, std::size_t n) {
  if (to.p && from) copy_array(to.p, from, n, sizeof(T), kToDevice);
}
// The same for a value of every cell or of every face of one direction, in the mesh's
// numbering, into the state's order.
template <class T>
void put_cells(StateArray& to, const T* from) {
  put_elements(to, from, cells(), sizeof(T), Elements::kCells);
}
template <class T>
void put_faces(bool u, StateArray& to, const T* from) {
  put_elements(to, from, faces(u), sizeof(T), u ? Elements::kUFaces : Elements::kVFaces);
}
// A list of elements of one kind given by number, as places in the state.
std::vector<i32> places(const i32* numbers, std::size_t n, Elements kind) {
  std::vector<i32> out(numbers, numbers + n);
  places_of(out.data(), n, kind);
  return out;
}

// The order the state keeps the elements in, fixed by the first element input: on CPU
// hardware with blocks, block by block (ortis_order.h), from the cells' slots and sizes.
void fix_element_order(Model& m, const i32* const slots[8], const real* dx) {
  // A later mesh call keeps the first order, since arrays already filled and lists already
  // translated depend on it.
  if (m.orderFixed) return;
  m.orderFixed = true;
  m.order = ElementOrder{};
  // An order left empty stands for the mesh's own numbering. The GPU, a model without blocks and a
  // layout that cannot be built all end up with it.
  if (!on_cpu() || m.blockSize <= 0) return;
  MeshLinks links;
  links.nCells = cells(), links.nUFaces = faces(true), links.nVFaces = faces(false), links.dx = dx;
  for (int k = 0; k < 8; ++k) links.slot[k] = slots[k];
  BlockLayout layout;
  if (!build_block_layout(layout, m.blockSize, links)) return;
  ElementOrder o;
  block_element_order(layout, o.of[0], o.of[1], o.of[2]);
  const std::size_t counts[3] = {links.nCells, links.nUFaces, links.nVFaces};
  for (int k = 0; k < 3; ++k) {
    // The order is taken only if it names every element exactly once; any doubt returns with
    // m.order still empty. of gives the element at a place and at gives the place of an element:
    // of = {2, 0, 1} makes at = {1, 2, 0}.
    if (o.of[k].size() != counts[k]) return;
    o.at[k].assign(counts[k], -1);
    for (std::size_t p = 0; p < counts[k]; ++p) {
      const std::size_t e = static_cast<std::size_t>(o.of[k][p]);
      // A negative element turns into a huge unsigned number and fails the range test, and a place
      // already set shows a duplicate. With the right count and neither of these, no element can
      // be left out.
      if (e >= counts[k] || o.at[k][e] >= 0) return;
      o.at[k][e] = static_cast<i32>(p);
    }
  }
  m.order = std::move(o);
}

void ok(i32* error) {
  if (error) *error = 0;
}

}  // namespace

// The integers are eight face slots (four u, four v), then cc_mat, cc_bc and cc_so; the reals are
// dx, two spares, z and hy. The option counts must be set already, since they give the length of
// each array.
void set_cell_mesh(const i32* const ints[11], const real* const reals[5], i32* error) {
  Model& m = solver().m;
  const std::size_t n = cells();
  Tables& t = m.t;
  // These host copies stay in the mesh's numbering whatever order the state takes, so code such as
  // add_hydrograph_layer can index them by cell number less one.
  t.host_cc_bc.assign(ints[9], ints[9] + n);
  t.host_cc_so.assign(ints[10], ints[10] + n);
  t.host_cc_dx.assign(reals[0], reals[0] + n);
  t.host_cc_z.assign(reals[3], reals[3] + n);
  // How many cells each refinement level holds, counted in halvings below the largest cell.
  real dxMax = 0;
  for (real dx : t.host_cc_dx) dxMax = std::max(dxMax, dx);
  unsigned counts[32] = {};
  unsigned largest = 0;
  for (real dx : t.host_cc_dx) {
    // Adding 0.5 before the floor rounds to the nearest level, so a small error in the logarithms
    // does no harm. A 2.5 m cell under a largest of 10 m gives 2 and is logged as level 3.
    const double level = std::floor(std::log(d(dx) / d(dxMax)) / -std::log(2.0) + 0.5);
    // Passes over a NaN or infinite level, as a zero dx would give, before the conversion to
    // unsigned, which is undefined for such values.
    if (!(level >= 0 && level < 32)) continue;
    const unsigned k = static_cast<unsigned>(level);
    ++counts[k];
    largest = std::max(largest, k);
  }
  log_line("Mesh refinement composition:");
  for (unsigned k = 0; k <= largest; ++k) log_line("    level %u, number cells = %u", k + 1, counts[k]);
  Arrays& a = m.a;
  // Has to come before the first put, as every placement below uses the order set here.
  fix_element_order(m, ints, reals[0]);
  StateArray* intArrays[11] = {&a.cc_uf1, &a.cc_uf2, &a.cc_uf3, &a.cc_uf4, &a.cc_vf1, &a.cc_vf2,
                               &a.cc_vf3, &a.cc_vf4, &a.cc_mat, &a.cc_bc,  &a.cc_so};
  // The second and third reals are spare slots of the interface: no stage reads them, so the
  // state does not keep them (their arrays are never made and put_cells passes them by).
  StateArray* realArrays[5] = {&a.cc_dx, &a.cc_spare1, &a.cc_spare2, &a.cc_z, &a.cc_hy};
  // The face slots name faces by their places in the state.
  for (int k = 0; k < 8; ++k)
    if (ints[k]) put_cells(*intArrays[k], places(ints[k], n, k < 4 ? Elements::kUFaces : Elements::kVFaces).data());
  // These three hold properties, not element numbers, so their values are stored unchanged and
  // just their positions follow the state's order.
  for (int k = 8; k < 11; ++k) put_cells(*intArrays[k], ints[k]);
  for (int k = 0; k < 5; ++k) put_cells(*realArrays[k], reals[k]);
  // The links have changed, so blocks made from the former ones no longer apply; on the GPU new
  // ones are built at once.
  forget_blocks(m);
  if (on_gpu()) {
    // The device keeps the mesh's own order: its blocks come from the links as given.
    MeshLinks links;
    links.nCells = n, links.nUFaces = faces(true), links.nVFaces = faces(false), links.dx = reals[0];
    for (int k = 0; k < 8; ++k) links.slot[k] = ints[k];
    build_device_blocks(m, links);
  }
  ok(error);
}

// Serves both directions: a u-face links cells c1 and c2, a v-face c3 and c4. The cell numbers
// become places in the state, which is why the cell mesh must have been set first.
void set_face_mesh(bool u, const i32* const ints[3], const real* const reals[4], i32* error) {
  forget_blocks(solver().m);
  Arrays& a = solver().m.a;
  const std::size_t n = faces(u);
  StateArray* intArrays[3] = {u ? &a.uf_c1 : &a.vf_c3, u ? &a.uf_c2 : &a.vf_c4, u ? &a.uf_mat : &a.vf_mat};
  // The first two reals are spare slots, not kept (as the cells' two).
  StateArray* realArrays[4] = {u ? &a.uf_spare1 : &a.vf_spare1, u ? &a.uf_spare2 : &a.vf_spare2,
                               u ? &a.uf_z : &a.vf_z, u ? &a.uf_u : &a.vf_v};
  // A null list is passed over here because places would read through it.
  for (int k = 0; k < 2; ++k)
    if (ints[k]) put_faces(u, *intArrays[k], places(ints[k], n, Elements::kCells).data());
  put_faces(u, *intArrays[2], ints[2]);
  for (int k = 0; k < 4; ++k) put_faces(u, *realArrays[k], reals[k]);
  ok(error);
}

void set_cell_sgs(const real* const z[4], i32* error) {
  Arrays& a = solver().m.a;
  StateArray* to[4] = {&a.cc_z1, &a.cc_z2, &a.cc_z3, &a.cc_z4};
  for (int k = 0; k < 4; ++k) put_cells(*to[k], z[k]);
  ok(error);
}

// Fills entries 0 to 6 of the direction's zs arrays; set_face_sgs_mannings fills 7 to 10 of the
// same set.
void set_face_sgs(bool u, const real* const z[7], i32* error) {
  Arrays& a = solver().m.a;
  for (std::size_t k = 0; k < 7; ++k) put_faces(u, u ? a.uf_zs[k] : a.vf_zs[k], z[k]);
  ok(error);
}

// Called once per direction. Without the kSgs switch the values are ignored and the call still
// reports success; with it, the first call raises kSgsFaceN for the whole model.
void set_face_sgs_mannings(bool u, const real* const z[4], i32* error) {
  Model& m = solver().m;
  if (m.switches & sw::kSgs) {
    m.switches |= sw::kSgsFaceN;
    if (u) log_line("Setting uFace SGS Material coefficients");
    for (std::size_t k = 0; k < 4; ++k) put_faces(u, u ? m.a.uf_zs[7 + k] : m.a.vf_zs[7 + k], z[k]);
  }
  ok(error);
}

// Takes no values and changes nothing in the model; the caller gets a warning in the log.
void set_kl(i32* error) {
  SolverFrame frame(error);
  log_line("WARNING: two-parameter turbulence models not yet implemented");
}

void set_b(const real* c, i32* error) {
  SolverFrame frame(error);
  Model& m = solver().m;
  // Refused with an error, so that the caller learns the field was not taken.
  if (!(m.switches & sw::kAdvection)) {
    frame.fail(kSolverOther, "ERROR %i: model not initialised with advection field", kSolverOther);
    return;
  }
  put_cells(m.a.cc_c, c);
}

// Scalar and vector fields share this code but have separate tables and counts. Each field owns a
// row of 64 term ids and 64 coefficients, so the caller must pass 64 of both even if fewer are
// used.
void add_maximum(bool scalar, const i32* ids, const real* coeffs, i32* error) {
  SolverFrame frame(error);
  Model& m = solver().m;
  Tables& t = m.t;
  unsigned& n = scalar ? t.nScalarRegistered : t.nVectorRegistered;
  const unsigned capacity = static_cast<unsigned>(scalar ? m.o.nScalarMaximums : m.o.nVectorMaximums);
  // The second test guards the copies below against a table shorter than the option promises:
  // field n = 2 needs 64 * 3 = 192 entries.
  if (n >= capacity || (scalar ? t.scalarMaxTermIds : t.vectorMaxTermIds).size() < 64 * (n + 1)) {
    frame.fail(kSolverOther, scalar ? "ERROR %u: Limit of %u scalar maximum fields already reached"
                                    : "ERROR %u: Limit of %u vector maximum fields already reached",
               static_cast<unsigned>(kSolverOther), capacity);
    return;
  }
  std::copy(ids, ids + 64, (scalar ? t.scalarMaxTermIds : t.vectorMaxTermIds).begin() + 64 * n);
  std::copy(coeffs, coeffs + 64, (scalar ? t.scalarMaxTermCoeffs : t.vectorMaxTermCoeffs).begin() + 64 * n);
  // Counted once both rows are in, so a registered field is a complete one.
  ++n;
}

void set_hazard_thresholds(const i32* index, const real* threshold, i32* error) {
  Tables& t = solver().m.t;
  // The length comes from the model's table, not from the caller, who must supply that many
  // indices and thresholds.
  for (std::size_t k = 0; k < t.cutoffThreshold.size(); ++k) {
    t.cutoffHazardIndex[k] = index[k];
    t.cutoffThreshold[k] = threshold[k];
    log_line("Sequential hazard index %i threshold[%i] = %g", static_cast<int>(k), index[k], d(threshold[k]));
  }
  ok(error);
}

// Groups are appended, and their points lie one group after another in flat tables. The hardware
// copies are made by prepare_evaluation_groups, so a group has to be added before that runs.
void add_evaluation_group(i32 nPoints, i32 groupType, const i32* elements, const double* factors,
                          const double* pointValues, const double* data1, const double* data2, const i32* kinds,
                          i32* error) {
  SolverFrame frame(error);
  Model& m = solver().m;
  Tables& t = m.t;
  log_line("Adding evaluation group %i with %i points", static_cast<int>(t.groupSizes.size()) + 1, nPoints);
  if (nPoints < 0) {
    frame.fail(kSolverOther, "ERROR %i: evaluation group number of points must be >= 0", kSolverOther);
    return;
  }
  // An element outside the mesh would be read past its array by the group extraction: a
  // cell quantity (1 to 11) names a cell, 101 to 115 a u-face and 201 to 215 a v-face.
  for (i32 i = 0; i < nPoints; ++i) {
    const i32 k = kinds[i];
    const int count = k >= 1 && k <= 11      ? m.o.nCells
                      : k >= 101 && k <= 115 ? m.o.nUFaces
                      : k >= 201 && k <= 215 ? m.o.nVFaces
                                             : -1;
    if (count >= 0 && (elements[i] < 1 || elements[i] > count)) {
      frame.fail(kSolverOther, "ERROR %i: evaluation group point %i, element %i is not in the mesh", kSolverOther, i,
                 elements[i]);
      return;
    }
  }
  const std::size_t n = static_cast<std::size_t>(nPoints);
  // Storing starts after the last check, so a refused group leaves all the tables at matching
  // lengths.
  t.groupSizes.push_back(nPoints);
  t.groupTypes.push_back(groupType);
  t.groupElements.insert(t.groupElements.end(), elements, elements + n);
  for (std::size_t i = 0; i < n; ++i) {
    const i32 k = kinds[i];
    const Elements kind = k > 100 && k <= 115 ? Elements::kUFaces : k > 200 && k <= 215 ? Elements::kVFaces : Elements::kCells;
    // The numbers stay 1-based, because group_point takes one off before it indexes; the final 1
    // tells places_of so.
    places_of(&t.groupElements[t.groupElements.size() - n + i], 1, kind, 1);
  }
  t.groupFactors.insert(t.groupFactors.end(), factors, factors + n);
  t.groupPointValues.insert(t.groupPointValues.end(), pointValues, pointValues + n);
  // Three values per point: those of point i start at 3 * i, which is where the extraction reads
  // them.
  t.groupPointData1.insert(t.groupPointData1.end(), data1, data1 + 3 * n);
  t.groupPointData2.insert(t.groupPointData2.end(), data2, data2 + 3 * n);
  t.groupElementKinds.insert(t.groupElementKinds.end(), kinds, kinds + n);
}

bool in_mesh(i32 cell) { return cell >= 1 && cell <= solver().m.o.nCells; }

// Reports the first number out of range and stops there. A count of zero or less passes, so the
// caller has to check the count itself.
bool cells_in_mesh(SolverFrame& frame, i32 n, const i32* cells, const char* what) {
  for (i32 i = 0; i < n; ++i)
    if (!in_mesh(cells[i])) {
      frame.fail(kSolverOther, "ERROR %i: %s %i, cell %i is not in the mesh", kSolverOther, what, i, cells[i]);
      return false;
    }
  return true;
}

// The tag serves the log alone; the grid depends on nothing but n.
Grid logged_grid_for(i32 n, const char* tag) {
  unsigned total = 0;
  const Grid g = grid_for(static_cast<std::size_t>(n), &total);
  log_line("totalBlocks = %u, %s_nBlocksX = %u, %s_nBlocksY = %u", total, tag, g.x, tag, g.y);
  return g;
}

// Unlike evaluation groups, a second call replaces the earlier points instead of adding to them.
void add_plot_output(i32 nPoints, const i32* cells, const i32* types, i32* error) {
  SolverFrame frame(error);
  Model& m = solver().m;
  Tables& t = m.t;
  log_line("Adding %u plot output points", static_cast<unsigned>(nPoints));
  // No points would leave a grid of no blocks to sample on.
  if (nPoints < 1) {
    frame.fail(kSolverOther, "ERROR %i: number of plot output points must be > 0", kSolverOther);
    return;
  }
  if (!cells_in_mesh(frame, nPoints, cells, "plot output point")) return;
  m.nPlotOutputPoints = nPoints;
  t.poGrid = logged_grid_for(nPoints, "po");
  const std::size_t n = static_cast<std::size_t>(nPoints);
  t.plotOutputInd.resize(n);
  // A point's element is a u-face for the u-face flux and area, a v-face for the v-face
  // ones, else a cell.
  for (std::size_t i = 0; i < n; ++i) {
    // Kept 0-based here, so places_of is called without the base of 1 that the evaluation groups
    // pass.
    t.plotOutputInd[i] = cells[i] - 1;
    const Elements kind = types[i] == 31 || types[i] == 33   ? Elements::kUFaces
                          : types[i] == 32 || types[i] == 34 ? Elements::kVFaces
                                                             : Elements::kCells;
    places_of(&t.plotOutputInd[i], 1, kind);
  }
  t.plotOutputType.assign(types, types + n);
  t.plotOutputData.assign(n, 0.0);
}

// A model made without the rainfall array takes nothing and still reports success.
void set_gridded_rainfall(const real* rainfall, i32* error) {
  put_cells(solver().m.a.cc_grf, rainfall);
  ok(error);
}

// Two frames of stress are held, each with its time. Without the external stress switch the call
// does nothing and reports success.
void set_gridded_shear_stress(double time, const real* u, const real* v, i32* error) {
  Model& m = solver().m;
  if (!(m.switches & sw::kExternalStress)) {
    ok(error);
    return;
  }
  SolverFrame frame(error);
  log_line("Setting gridded shear stresses ...");
  // The frame of the older time is replaced.
  const bool first = m.shearStressTime1 > m.shearStressTime0;
  // With frames at 0 and 600 s, a new one for 1200 s goes into frame 0; the next then finds 1200
  // against 600 and goes into frame 1. Equal times replace frame 1. The time is written to the
  // same frame as the values, or the choice would go wrong on the next call.
  put_faces(true, first ? m.a.uf_tauU0 : m.a.uf_tauU1, u);
  put_faces(false, first ? m.a.vf_tauV0 : m.a.vf_tauV1, v);
  (first ? m.shearStressTime0 : m.shearStressTime1) = time;
}

void set_spatial_weir_factors(const real* u, const real* v, i32* error) {
  Model& m = solver().m;
  // A model without spatial weir factors ignores them and reports success, where the soil and area
  // factor calls fail instead.
  if (!(m.switches & sw::kSpatialWeir)) {
    ok(error);
    return;
  }
  SolverFrame frame(error);
  log_line("Setting spatially varying weir factors ...");
  put_faces(true, m.a.uf_wrf, u);
  put_faces(false, m.a.vf_wrf, v);
}

void add_z_adjustment(const real* zAdj, i32* error) {
  SolverFrame frame(error);
  Model& m = solver().m;
  if (!m.o.sgsAdjust()) {
    frame.fail(kSolverOther, "ERROR %i: model not initialised with output depth adjustment factors", kSolverOther);
    return;
  }
  log_line("Setting output depth adjustment values ...");
  put_cells(m.a.cc_z_adj, zAdj);
}

// A material's number is its position in the list, counted from 1, so the order of the calls
// decides which number means which material.
void add_material(const double v[6], const double nDepths[8], const double nValues[8], i32* error) {
  SolverFrame frame(error);
  Tables& t = solver().m.t;
  const int id = static_cast<int>(t.materials.size()) + 1;
  log_line("Adding material %u", static_cast<unsigned>(id));
  const char* const lines[6] = {"    p = %f", "    n = %f", "    Ks = %f", "    kappa = %f", "    il = %f", "    cl = %f"};
  for (int k = 0; k < 6; ++k) log_line(lines[k], v[k]);
  Material mat;
  mat.fractionImpervious = v[0];
  mat.manningsN = v[1];
  mat.ks = v[2];
  mat.kappa = v[3];
  mat.il = v[4];
  mat.cl = v[5];
  // A negative Manning's n marks a depth-dependent roughness. The mark itself stays in manningsN,
  // and the eight depth and value pairs are read in this case alone.
  if (v[1] < 0) {
    log_line("Adding material number %3i, fraction impervious = %6.4f, depth dependent mannings n:", id, v[0]);
    for (int k = 0; k < 8; ++k) {
      mat.nDepths[k] = nDepths[k];
      mat.nValues[k] = nValues[k];
      log_line("  h = %7.3f m , n = %6.3f", nDepths[k], nValues[k]);
    }
  } else {
    log_line("Adding material number %3i, fraction impervious = %6.4f, mannings n = %6.3f", id, v[0], v[1]);
  }
  // This only logs the choice; what is stored is ks and kappa, with no separate flag.
  if (v[2] > 0) log_line("    uses log roughness, Ks = %g, kappa = %g", v[2], v[3]);
  t.materials.push_back(mat);
}

namespace {
// The soil calls need the infiltration fields; the factor calls the factor layers.
bool needs(SolverFrame& frame, std::uint32_t bit, const char* call) {
  if (solver().m.switches & bit) return true;
  frame.fail(kSolverOther, bit == sw::kInfiltration ? "ERROR %i: %s called without infiltration fields requested"
                                                    : "ERROR %i: %s called without area width and form loss factor layers requested",
             kSolverOther, call);
  return false;
}
}  // namespace

// Soils are numbered from 1 in the order they are added, and set_soil_ids refers to them by that
// number. All eight parameters are read and kept whatever the type.
void add_soil(i32 type, const double params[8], i32* error) {
  SolverFrame frame(error);
  Tables& t = solver().m.t;
  if (!needs(frame, sw::kInfiltration, "ortisAddSoilType")) return;
  log_line("Adding soil number %3i, infiltrationType = %i", static_cast<int>(t.soilTypes.size()) + 1, type);
  if (type < 0 || type > 3) {
    frame.fail(kSolverOther, "ERROR %i: Soil infiltrationType %i unkown", kSolverOther, type);
    return;
  }
  log_line("    infiltrationType = %i", type);
  Soil soil;
  soil.infiltrationType = type;
  for (int k = 0; k < 8; ++k) {
    soil.params[k] = params[k];
    log_line("    param[%i] = %g", k, params[k]);
  }
  t.soilTypes.push_back(soil);
}

void set_soil_ids(const i32* ids, i32* error) {
  SolverFrame frame(error);
  Model& m = solver().m;
  if (!needs(frame, sw::kInfiltration, "ortisSetSoilIdLayer")) return;
  log_line("Setting soil layer ...");
  const int S = static_cast<int>(m.t.soilTypes.size());
  // One slot more than there are soils, because 0 is also a valid number. With two soils the cells
  // may hold 0, 1 or 2.
  std::vector<long> counts(static_cast<std::size_t>(S) + 1, 0);
  for (std::size_t c = 0; c < cells(); ++c) {
    if (ids[c] < 0 || ids[c] > S) {
      frame.fail(kSoilNumber, "ERROR %i: soil number %i not in range [0..%i]", kSoilNumber, ids[c], S);
      return;
    }
    ++counts[static_cast<std::size_t>(ids[c])];
  }
  for (int k = 1; k <= S; ++k)
    if (counts[static_cast<std::size_t>(k)] > 0)
      log_line("Soil type %3i referenced by %10i cells", k, static_cast<int>(counts[static_cast<std::size_t>(k)]));
  // Reached after every cell has passed, so a bad number leaves the former layer in place.
  put_cells(m.a.cc_soilId, ids);
}

void set_soil_capacity(const real* capacity, i32* error) {
  SolverFrame frame(error);
  Model& m = solver().m;
  if (!needs(frame, sw::kInfiltration, "ortisSetSoilCapacity")) return;
  log_line("Setting soil capacity ...");
  // The whole layer is searched before any of it is stored, so a negative value does not leave
  // half a layer behind.
  if (std::any_of(capacity, capacity + cells(), [](real v) { return v < 0; })) {
    frame.fail(kSoilCapacity, "ERROR %i: Negative soil capacity", kSoilCapacity);
    return;
  }
  put_cells(m.a.cc_sc, capacity);
}

// The switch is raised for the model as a whole, so cells, u-faces and v-faces are all given in
// one call.
void set_mannings_layer(const real* cellN, const real* uN, const real* vN, i32* error) {
  SolverFrame frame(error);
  Model& m = solver().m;
  log_line("Setting gridded Mannings n");
  m.switches |= sw::kManningsLayer;
  put_cells(m.a.cc_n, cellN);
  put_faces(true, m.a.uf_n, uN);
  put_faces(false, m.a.vf_n, vN);
}

void set_area_factors(const real* factors, i32* error) {
  SolverFrame frame(error);
  Model& m = solver().m;
  if (!needs(frame, sw::kWidthFormLoss, "ortisSolver_setStorageReductionFactor")) return;
  log_line("Setting cell area factors ...");
  real least = real(1);
  for (std::size_t c = 0; c < cells(); ++c) {
    // The lower limit keeps out zero as well as negative factors, unlike the width factors, where
    // zero is allowed.
    if (factors[c] < real(0.0001)) {
      frame.fail(kAreaFactor, "ERROR %i: Cell area factors must be >= 0.0001", kAreaFactor);
      return;
    }
    least = std::min(least, factors[c]);
  }
  put_cells(m.a.cc_areaFactor, factors);
  log_line("Cell area factors set - minimum value was %g", d(least));
}

namespace {
// The least and greatest value of the u-face and of the v-face factors (1e37 and 0 when
// there are none); false at the first negative one, before anything is stored.
bool scan_faces(const real* u, const real* v, real lo[2], real hi[2]) {
  const real* given[2] = {u, v};
  for (int k = 0; k < 2; ++k) {
    lo[k] = real(1e37);
    hi[k] = 0;
    for (std::size_t f = 0; f < faces(k == 0); ++f) {
      if (given[k][f] < 0) return false;
      lo[k] = std::min(lo[k], given[k][f]);
      hi[k] = std::max(hi[k], given[k][f]);
    }
  }
  return true;
}
}  // namespace

// Both directions are scanned before either is stored, so a negative v-face factor leaves the
// u-face factors untouched too.
void set_width_factors(const real* u, const real* v, i32* error) {
  SolverFrame frame(error);
  Model& m = solver().m;
  if (!needs(frame, sw::kWidthFormLoss, "ortisSolver_setFlowConstrictionFactors")) return;
  log_line("Setting flow width factors ...");
  real lo[2], hi[2];
  if (!scan_faces(u, v, lo, hi)) {
    frame.fail(kWidthFactor, "ERROR %i: Flow width factors must be >= 0", kWidthFactor);
    return;
  }
  put_faces(true, m.a.uf_flowWidth, u);
  put_faces(false, m.a.vf_flowWidth, v);
  log_line("Flow width factors set - uFaces: minimum %g, maximum %g", d(lo[0]), d(hi[0]));
  log_line("                       - vFaces: minimum %g, maximum %g", d(lo[1]), d(hi[1]));
}

void set_form_losses(const real* u, const real* v, i32* error) {
  SolverFrame frame(error);
  Model& m = solver().m;
  if (!needs(frame, sw::kWidthFormLoss, "ortisSolver_setUVFormLossCoeff")) return;
  log_line("Setting u and v form loss factors ...");
  real lo[2], most[2];
  if (!scan_faces(u, v, lo, most)) {
    frame.fail(kFormLossFactor, "ERROR %i: Form loss factors must be >= 0", kFormLossFactor);
    return;
  }
  // The two directions are logged as one maximum; the least values from the scan are not needed
  // here.
  const real hi = std::max(most[0], most[1]);
  put_faces(true, m.a.uf_formLoss, u);
  put_faces(false, m.a.vf_formLoss, v);
  log_line("u and v form loss factors set - maximum value was %g", d(hi));
}

// May succeed only once per model, as the switch it raises makes a second call fail. Each listed
// face brings a type and three levels, three widths and three losses.
void add_var_form_loss(i32 n, const i32* faceNumbers, const i32* types, const real* levels, const real* widths,
                       const real* losses, i32* error) {
  SolverFrame frame(error);
  Model& m = solver().m;
  if (!needs(frame, sw::kWidthFormLoss, "ortisSolver_addVarFormLossCoeff")) return;
  if (m.switches & sw::kVarFormLoss) {
    frame.fail(kSolverOther, "ERROR %i: VarFC already specified", kSolverOther);
    return;
  }
  // A face outside the mesh would be written past its array by the constriction stage.
  for (i32 k = 0; k < n; ++k) {
    // These types name u-faces and all others v-faces. The same list is used again when the
    // numbers are translated, and the two must agree, or a number checked against one direction
    // would be looked up in the other.
    const bool uFace = types[k] == 3 || types[k] == 13 || types[k] == 23 || types[k] == 33 || types[k] == 103;
    if (faceNumbers[k] < 1 || static_cast<std::size_t>(faceNumbers[k]) > faces(uFace)) {
      frame.fail(kSolverOther, "ERROR %i: variable form loss face %i is not in the mesh", kSolverOther, faceNumbers[k]);
      return;
    }
  }
  if (n < 0) {
    frame.fail(kSolverOther, "ERROR %i: number of variable form loss faces must be >= 0", kSolverOther);
    return;
  }
  log_line("Adding variable form loss factors ...");
  m.switches |= sw::kVarFormLoss;
  m.t.nVarFC = n;
  Arrays& a = m.a;
  const std::size_t count = static_cast<std::size_t>(n);
  bool allocated = alloc_array(a.varFCFaces, count, 4);
  // Every array is tried even after a failure, and one failure is enough to refuse the call.
  allocated = alloc_array(a.varFCTypes, count, 4) && allocated;
  allocated = alloc_array(a.varFCLevels, 3 * count, sizeof(real)) && allocated;
  allocated = alloc_array(a.varFCWidths, 3 * count, sizeof(real)) && allocated;
  allocated = alloc_array(a.varFCFormLosses, 3 * count, sizeof(real)) && allocated;
  if (!allocated) {
    frame.fail(kAllocation, "ERROR %i: Memory allocation failure", kAllocation);
    return;
  }
  std::vector<i32> placed(faceNumbers, faceNumbers + count);
  for (std::size_t k = 0; k < count; ++k) {
    const bool uFace = types[k] == 3 || types[k] == 13 || types[k] == 23 || types[k] == 33 || types[k] == 103;
    // Numbers remain 1-based after translation, as the final 1 asks.
    places_of(&placed[k], 1, uFace ? Elements::kUFaces : Elements::kVFaces, 1);
  }
  // These tables are indexed by position in the list, not by face, so they are copied as they
  // stand and put_faces would be wrong for them. Row k of the levels, widths and losses starts at
  // 3 * k if the caller lays them out face by face.
  put(a.varFCFaces, placed.data(), count);
  put(a.varFCTypes, types, count);
  put(a.varFCLevels, levels, 3 * count);
  put(a.varFCWidths, widths, 3 * count);
  put(a.varFCFormLosses, losses, 3 * count);
}

}  // namespace kivran::ortis
