// The quadtree library's C interface: arguments by address, text lengths by value, and no
// exception crosses the boundary: one that escapes an export is queued as a mesh error.

#include <new>

#include "kivran/export.h"
#include "ortis_mesh.h"
#include "ortis_mesh_api.h"
#include "ortis_solver_api.h"
#include "ortis_solver_log.h"
#include "ortis_solver_setup.h"
#include "ortis_state.h"
#include "ortis_inputs.h"
#include "ortis_groups.h"
#include "ortis_prerun.h"
#include "ortis_pulls.h"
#include "ortis_sources.h"
#include "ortis_restart.h"
#include "ortis_run.h"

namespace ot = kivran::ortis;
using R = kivran::real;

namespace {

// Runs fn at once and turns an escaping exception into an entry of the mesh error queue. It
// returns nothing and has no access to an export's own error argument, so after a throw that
// argument holds whatever fn had stored in it by then; the failure itself is found through the
// queue.
template <class Fn>
void guarded(Fn&& fn) {
  try {
    // Handlers are tried from the top down, so the ones that name a cause must stay above the
    // catch-all, which would otherwise take every exception.
    fn();
  } catch (const ot::TcpuMemoryException& e) {
    // The format is a fixed string and e.where goes in through %s, so a percent sign in the place
    // name is printed as text and not read as a conversion.
    ot::queue_error(ot::kErrMemory, 0.0, 0.0, "CPU memory allocation failed in %s", e.where);
  } catch (const std::bad_alloc&) {
    // std::bad_alloc carries no place of its own, so the fixed words "operator new" fill the %s
    // that e.where fills above.
    ot::queue_error(ot::kErrMemory, 0.0, 0.0, "CPU memory allocation failed in %s", "operator new");
  } catch (...) {
    // An exception of any other type ends here with its own text dropped, since catch (...) gives
    // no object to read a message from.
    ot::queue_error(ot::kErrOther, 0.0, 0.0, "Internal error");
  }
}

// A solver export: a failure that escapes it becomes a numbered line and result.
template <class Fn>
void solver_call(std::int32_t* err, Fn&& fn) {
  // The second argument is the handler for a failure: its flag chooses between the allocation code
  // and the general one. err is captured by value, as a pointer, so the handler reports to the
  // same address the export was given.
  kivran::solvers::catching(fn, [err](bool allocation) {
    // The frame is built inside the handler, so a call that ends normally does not create one
    // here. Exports without an error argument pass nullptr, and the frame must therefore accept a
    // null address.
    ot::SolverFrame frame(err);
    // Each code is passed twice: first as the result, then as the value for %i in the text. The
    // two must be changed together, or the printed number and the returned one would differ.
    if (allocation)
      frame.fail(ot::kAllocation, "ERROR %i: Memory allocation failure", ot::kAllocation);
    else
      frame.fail(ot::kSolverOther, "ERROR %i: Internal error", ot::kSolverOther);
  });
}

// Stores the address of the list's own storage, with no copy made. The caller's pointer is good
// only while the list keeps that storage, and writing through it changes the mesh. A null p is
// ignored.
void pointer(double** p, const ot::TList<double>& list) {
  if (p) *p = list.data;
}

}  // namespace

extern "C" {

// Scalars arrive by address and are read inside the lambda, so x0, y0, dx, nx and ny must all be
// valid addresses. mask and error are handed on as they are. With C linkage the symbol carries no
// parameter types, so a changed order or type here still links with old callers and must be
// changed on both sides.
KIVRAN_EXPORT void ortisMesh_addLayer(double* x0, double* y0, double* dx, std::uint32_t* nx, std::uint32_t* ny,
                                      std::int8_t* mask, std::int32_t* error) {
  guarded([&] { ot::add_layer(*x0, *y0, *dx, *nx, *ny, mask, error); });
}
// The counts go on as addresses, for calculate to fill. A caller needs them to size the arrays it
// gives to the pull exports below, which take no lengths.
KIVRAN_EXPORT void ortisMesh_calculate(std::int32_t* nCells, std::int32_t* nUFaces, std::int32_t* nVFaces,
                                       std::int32_t* nCorners, std::int32_t* error) {
  guarded([&] { ot::calculate(nCells, nUFaces, nVFaces, nCorners, error); });
}
// A null index is allowed and becomes -1; any other value is passed on unchanged. The final
// integer, taken by value, is left unnamed because it is not read, yet it has to stay in the
// signature for callers that pass it. The length that get_error works with is the one given by
// address.
KIVRAN_EXPORT void ortisMesh_getError(std::int32_t* index, std::int32_t* code, double* xy, char* message,
                                      std::int32_t* length, std::int32_t) {
  guarded([&] { ot::get_error(index ? *index : -1, code, xy, message, length); });
}
// Addresses handed out earlier by exports such as ortisMesh_c_x refer to the mesh's own lists, so
// a caller should not go on using them after this call.
KIVRAN_EXPORT void ortisMesh_free() {
  guarded([] { ot::free_mesh(); });
}

// Twelve arrays in a fixed order, eight of them face indices of the same type. The compiler cannot
// notice two that are swapped, so the order here, in the call and in the caller must agree.
KIVRAN_EXPORT void ortisMesh_pullCellData(std::int32_t* uf1, std::int32_t* uf2, std::int32_t* uf3, std::int32_t* uf4,
                                          std::int32_t* vf1, std::int32_t* vf2, std::int32_t* vf3, std::int32_t* vf4,
                                          double* dx, std::int32_t* level, std::int32_t* i, std::int32_t* j) {
  guarded([&] { ot::pull_cell_data(uf1, uf2, uf3, uf4, vf1, vf2, vf3, vf4, dx, level, i, j); });
}
KIVRAN_EXPORT void ortisMesh_pullCellCorners(std::int32_t* corners) {
  guarded([&] { ot::pull_cell_corners(corners); });
}
KIVRAN_EXPORT void ortisMesh_pullUFaceData(std::int32_t* c1, std::int32_t* c2, std::int32_t* level, std::int32_t* i,
                                           std::int32_t* j) {
  guarded([&] { ot::pull_uface_data(c1, c2, level, i, j); });
}
KIVRAN_EXPORT void ortisMesh_pullVFaceData(std::int32_t* c3, std::int32_t* c4, std::int32_t* level, std::int32_t* i,
                                           std::int32_t* j) {
  guarded([&] { ot::pull_vface_data(c3, c4, level, i, j); });
}
KIVRAN_EXPORT void ortisMesh_pullCornerData(std::int32_t* cells, std::int32_t* uFaces, std::int32_t* vFaces) {
  guarded([&] { ot::pull_corner_data(cells, uFaces, vFaces); });
}
// The four coordinate exports share pull_coords and differ only in the pair of lists they name.
// mesh() is called inside the lambda, so an exception from it is also caught by guarded.
KIVRAN_EXPORT void ortisMesh_pullCellCoords(double* x, double* y) {
  guarded([&] { ot::pull_coords(ot::mesh().c_x, ot::mesh().c_y, x, y); });
}
KIVRAN_EXPORT void ortisMesh_pullUFaceCoords(double* x, double* y) {
  guarded([&] { ot::pull_coords(ot::mesh().uf_x, ot::mesh().uf_y, x, y); });
}
KIVRAN_EXPORT void ortisMesh_pullVFaceCoords(double* x, double* y) {
  guarded([&] { ot::pull_coords(ot::mesh().vf_x, ot::mesh().vf_y, x, y); });
}
KIVRAN_EXPORT void ortisMesh_pullCornerCoords(double* x, double* y) {
  guarded([&] { ot::pull_coords(ot::mesh().corner_x, ot::mesh().corner_y, x, y); });
}
// These six give direct access to a coordinate list, where the pull exports take arrays supplied
// by the caller. Corners have no such export; their coordinates go through
// ortisMesh_pullCornerCoords.
KIVRAN_EXPORT void ortisMesh_c_x(double** p) { pointer(p, ot::mesh().c_x); }
KIVRAN_EXPORT void ortisMesh_c_y(double** p) { pointer(p, ot::mesh().c_y); }
KIVRAN_EXPORT void ortisMesh_uf_x(double** p) { pointer(p, ot::mesh().uf_x); }
KIVRAN_EXPORT void ortisMesh_uf_y(double** p) { pointer(p, ot::mesh().uf_y); }
KIVRAN_EXPORT void ortisMesh_vf_x(double** p) { pointer(p, ot::mesh().vf_x); }
KIVRAN_EXPORT void ortisMesh_vf_y(double** p) { pointer(p, ot::mesh().vf_y); }

// Traversal takes two calls: this one reports a count through nCells, which the caller needs to
// size the arrays for ortisMesh_pullCellList. The pull takes no traverse handle, so it can only
// refer to state the library keeps between the calls.
KIVRAN_EXPORT void ortisMesh_calcCellTraverse(std::uint32_t* nPoints, double* x, double* y, std::int32_t* nCells) {
  guarded([&] { ot::cell_traverse(*nPoints, x, y, nCells); });
}
KIVRAN_EXPORT void ortisMesh_pullCellList(std::int32_t* cells, std::int32_t* segments) {
  guarded([&] { ot::pull_cell_list(cells, segments); });
}
// Works in the same two steps, with ortisMesh_pullFaceLists as the second. nPoints is a signed
// integer here but unsigned in ortisMesh_calcCellTraverse, so the two declarations are not
// interchangeable.
KIVRAN_EXPORT void ortisMesh_calcLineTraverse(std::int32_t* nPoints, double* x, double* y, std::int32_t* nFaces) {
  guarded([&] { ot::line_traverse(*nPoints, x, y, nFaces); });
}
KIVRAN_EXPORT void ortisMesh_pullFaceLists(std::int32_t* faces, std::int32_t* signs) {
  guarded([&] { ot::pull_face_lists(faces, signs); });
}

KIVRAN_EXPORT void ortisMesh_writeVTK(double* z, double* h, double* u, double* v, double* nut) {
  guarded([&] { ot::write_vtk(z, h, u, v, nut); });
}
KIVRAN_EXPORT void ortisMesh_writeLayerVTK(double* x0, double* y0, double* dx, std::uint32_t* nx, std::uint32_t* ny,
                                           std::int8_t* mask) {
  guarded([&] { ot::write_layer_vtk(*x0, *y0, *dx, *nx, *ny, mask); });
}
// The name comes with an explicit length, so it need not end in a zero byte as far as this
// boundary is concerned; append_vtk_scalar gets both.
KIVRAN_EXPORT void ortisMesh_appendVTKScalar(double* values, char* name, std::int32_t length) {
  guarded([&] { ot::append_vtk_scalar(values, name, length); });
}
KIVRAN_EXPORT void ortisMesh_appendVTKVector(double* u, double* v, char* name, std::int32_t length) {
  guarded([&] { ot::append_vtk_vector(u, v, name, length); });
}

// Solver set-up.
KIVRAN_EXPORT void ortisSolver_setLogFilename(const char* name, std::int32_t nameLength) {
  // There is no error argument to report through, hence nullptr: a caller gets no result code if
  // this fails. The same holds for every solver export below that passes nullptr.
  solver_call(nullptr, [&] { ot::set_solver_log_filename(name, nameLength); });
}
// error is used on two paths: solver_version receives it for what it reports itself, and
// solver_call writes to it when an exception escapes. The exports below that have an error
// argument follow the same pattern.
KIVRAN_EXPORT void ortisSolver_DLLVersion(std::int32_t* major, std::int32_t* minor, std::int32_t* error) {
  solver_call(error, [&] { ot::solver_version(major, minor, error); });
}
KIVRAN_EXPORT void ortisSolver_setTimestepHistoryFilename(const char* name, std::int32_t nameLength) {
  solver_call(nullptr, [&] { ot::set_solver_history_filename(name, nameLength); });
}
KIVRAN_EXPORT void ortisSolver_checkGPUs(std::int32_t* nDevices) {
  solver_call(nullptr, [&] { ot::check_gpus(nDevices); });
}
// option and count are read here and passed by value, while deviceIds stays an address because it
// is an array; count is the only size that goes with it.
KIVRAN_EXPORT void ortisSolver_setHardware(std::int32_t* option, std::int32_t* count, std::int32_t* deviceIds,
                                           std::int32_t* error) {
  solver_call(error, [&] { ot::set_hardware(*option, *count, deviceIds, error); });
}
KIVRAN_EXPORT void ortisSolver_initialiseModel(std::int32_t* iOptions, kivran::real* rOptions, std::int32_t* error) {
  solver_call(error, [&] { ot::initialise_model(iOptions, rOptions, error); });
}
// Model inputs: the mesh, sub-grid curves, maxima and thresholds.
KIVRAN_EXPORT void ortisSolver_setCellMeshZH(std::int32_t* uf1, std::int32_t* uf2, std::int32_t* uf3, std::int32_t* uf4,
                                             std::int32_t* vf1, std::int32_t* vf2, std::int32_t* vf3, std::int32_t* vf4,
                                             std::int32_t* mat, std::int32_t* bc, std::int32_t* so, R* dx, R* spare1,
                                             R* spare2, R* z, R* hy, std::int32_t* error) {
  // set_cell_mesh finds each array by its position: 0 to 7 are the faces, 8 is mat, 9 is bc and 10
  // is so. A new array has to be added here and in set_cell_mesh at the same position.
  const std::int32_t* ints[11] = {uf1, uf2, uf3, uf4, vf1, vf2, vf3, vf4, mat, bc, so};
  // dx stands first, so z is at 3 and hy at 4. Both tables live on this call's stack, so the
  // callee may keep the array addresses they hold but not the address of a table.
  const R* reals[5] = {dx, spare1, spare2, z, hy};
  solver_call(error, [&] { ot::set_cell_mesh(ints, reals, error); });
}
KIVRAN_EXPORT void ortisSolver_setUFaceMeshZU(std::int32_t* c1, std::int32_t* c2, std::int32_t* mat, R* spare1,
                                              R* spare2, R* z, R* u, std::int32_t* error) {
  // Faces have no dx, so positions differ from the cell tables: z is at 2 here, not 3, and the
  // velocity is at 3.
  const std::int32_t* ints[3] = {c1, c2, mat};
  const R* reals[4] = {spare1, spare2, z, u};
  // The flag picks the direction, true for u-faces and false for v-faces, so one function serves
  // both. The same convention runs through the sub-grid and pull exports for faces.
  solver_call(error, [&] { ot::set_face_mesh(true, ints, reals, error); });
}
KIVRAN_EXPORT void ortisSolver_setVFaceMeshZV(std::int32_t* c3, std::int32_t* c4, std::int32_t* mat, R* spare1,
                                              R* spare2, R* z, R* v, std::int32_t* error) {
  // Must keep the layout of the u-face tables, c3 and c4 taking the places of c1 and c2, because
  // set_face_mesh reads both directions by the same positions.
  const std::int32_t* ints[3] = {c3, c4, mat};
  const R* reals[4] = {spare1, spare2, z, v};
  solver_call(error, [&] { ot::set_face_mesh(false, ints, reals, error); });
}
KIVRAN_EXPORT void ortisSolver_setCellSGSData(R* z1, R* z2, R* z3, R* z4, std::int32_t* error) {
  // Curve numbers start at 1 and positions at 0, so z1 is z[0] and z4 is z[3].
  const R* z[4] = {z1, z2, z3, z4};
  solver_call(error, [&] { ot::set_cell_sgs(z, error); });
}
KIVRAN_EXPORT void ortisSolver_setUFaceSGSData(R* z1, R* z2, R* z3, R* z4, R* z5, R* z6, R* z7, std::int32_t* error) {
  // Seven curves for a face against four for a cell. With the four of
  // ortisSolver_setUFaceSGSManningsData they make eleven, the size of uf_zs in ortis_arrays.h.
  const R* z[7] = {z1, z2, z3, z4, z5, z6, z7};
  solver_call(error, [&] { ot::set_face_sgs(true, z, error); });
}
KIVRAN_EXPORT void ortisSolver_setVFaceSGSData(R* z1, R* z2, R* z3, R* z4, R* z5, R* z6, R* z7, std::int32_t* error) {
  const R* z[7] = {z1, z2, z3, z4, z5, z6, z7};
  solver_call(error, [&] { ot::set_face_sgs(false, z, error); });
}
KIVRAN_EXPORT void ortisSolver_setUFaceSGSManningsData(R* z8, R* z9, R* z10, R* z11, std::int32_t* error) {
  // Numbering continues from the first seven but positions start again at 0: curve m is z[m - 8],
  // so z8 is z[0] and z11 is z[3].
  const R* z[4] = {z8, z9, z10, z11};
  solver_call(error, [&] { ot::set_face_sgs_mannings(true, z, error); });
}
KIVRAN_EXPORT void ortisSolver_setVFaceSGSManningsData(R* z8, R* z9, R* z10, R* z11, std::int32_t* error) {
  const R* z[4] = {z8, z9, z10, z11};
  solver_call(error, [&] { ot::set_face_sgs_mannings(false, z, error); });
}
// The two array arguments are unnamed and not read; set_kl gets only error. They remain in the
// signature so that error is still the third argument for callers.
KIVRAN_EXPORT void ortisSolver_setkl(R*, R*, std::int32_t* error) {
  solver_call(error, [&] { ot::set_kl(error); });
}
KIVRAN_EXPORT void ortisSolver_setb(R* c, std::int32_t* error) {
  solver_call(error, [&] { ot::set_b(c, error); });
}
// Scalar and vector maxima share add_maximum, true meaning scalar. They are read back through
// separate exports, ortisSolver_pullScalarMaximum and ortisSolver_pullVectorMaximum.
KIVRAN_EXPORT void ortisSolver_addScalarMaximum(std::int32_t* ids, R* coeffs, std::int32_t* error) {
  solver_call(error, [&] { ot::add_maximum(true, ids, coeffs, error); });
}
KIVRAN_EXPORT void ortisSolver_addVectorMaximum(std::int32_t* ids, R* coeffs, std::int32_t* error) {
  solver_call(error, [&] { ot::add_maximum(false, ids, coeffs, error); });
}
KIVRAN_EXPORT void ortisSolver_hazardUserSpecifiedHazardThresholds(std::int32_t* index, R* threshold,
                                                                   std::int32_t* error) {
  solver_call(error, [&] { ot::set_hazard_thresholds(index, threshold, error); });
}

// Materials, soils and the cell and face factors.
KIVRAN_EXPORT void ortisSolver_addMaterialType(double* p, double* n, double* ks, double* kappa, double* il, double* cl,
                                               double* nDepths, double* nValues, std::int32_t* error) {
  // The six scalars are copied in the order of the leading members of Material, so ks, kappa, il
  // and cl are at 2 to 5 in both. They are read before solver_call starts, so all six addresses
  // must be valid.
  const double v[6] = {*p, *n, *ks, *kappa, *il, *cl};
  solver_call(error, [&] { ot::add_material(v, nDepths, nValues, error); });
}
KIVRAN_EXPORT void ortisSolver_addSoilType(std::int32_t* type, double* params, std::int32_t* error) {
  solver_call(error, [&] { ot::add_soil(*type, params, error); });
}
KIVRAN_EXPORT void ortisSolver_setSoilIdLayer(std::int32_t* ids, std::int32_t* error) {
  solver_call(error, [&] { ot::set_soil_ids(ids, error); });
}
KIVRAN_EXPORT void ortisSolver_setSoilCapacity(R* capacity, std::int32_t* error) {
  solver_call(error, [&] { ot::set_soil_capacity(capacity, error); });
}
// Cells, u-faces and v-faces are different element sets with their own counts, so the three arrays
// generally differ in length.
KIVRAN_EXPORT void ortisSolver_setManningsNLayer(R* cellN, R* uN, R* vN, std::int32_t* error) {
  solver_call(error, [&] { ot::set_mannings_layer(cellN, uN, vN, error); });
}
KIVRAN_EXPORT void ortisSolver_setStorageReductionFactor(R* factors, std::int32_t* error) {
  solver_call(error, [&] { ot::set_area_factors(factors, error); });
}
KIVRAN_EXPORT void ortisSolver_setFlowConstrictionFactors(R* u, R* v, std::int32_t* error) {
  solver_call(error, [&] { ot::set_width_factors(u, v, error); });
}
KIVRAN_EXPORT void ortisSolver_setUVFormLossCoeff(R* u, R* v, std::int32_t* error) {
  solver_call(error, [&] { ot::set_form_losses(u, v, error); });
}
// n is the one count for all five arrays, passed by value, and the arrays are handed on untouched.
KIVRAN_EXPORT void ortisSolver_addVarFormLossCoeff(std::int32_t* n, std::int32_t* faces, std::int32_t* types,
                                                   R* levels, R* widths, R* losses, std::int32_t* error) {
  solver_call(error, [&] { ot::add_var_form_loss(*n, faces, types, levels, widths, losses, error); });
}
// Time series and the hydrograph layers.
KIVRAN_EXPORT void ortisSolver_addHydroGraph(std::int32_t* bcType, std::int32_t* interpolationType, std::int32_t* nPoints,
                                             double* t, double* data, std::int32_t* triggerIndex,
                                             std::int32_t* triggerDirection, double* triggerValue, std::int32_t* error) {
  // The four graph exports take identical arguments and differ only in the GraphList value, which
  // says which list the series joins. Swapping two of these values would still compile and would
  // file the series under the wrong list.
  solver_call(error, [&] {
    ot::add_graph(ot::GraphList::kHydrograph, *bcType, *interpolationType, *nPoints, t, data, *triggerIndex,
                  *triggerDirection, *triggerValue, error);
  });
}
KIVRAN_EXPORT void ortisSolver_addBoundaryGraph(std::int32_t* bcType, std::int32_t* interpolationType,
                                                std::int32_t* nPoints, double* t, double* data,
                                                std::int32_t* triggerIndex, std::int32_t* triggerDirection,
                                                double* triggerValue, std::int32_t* error) {
  solver_call(error, [&] {
    ot::add_graph(ot::GraphList::kBoundary, *bcType, *interpolationType, *nPoints, t, data, *triggerIndex,
                  *triggerDirection, *triggerValue, error);
  });
}
KIVRAN_EXPORT void ortisSolver_addBoundaryTracerGraph(std::int32_t* bcType, std::int32_t* interpolationType,
                                                      std::int32_t* nPoints, double* t, double* data,
                                                      std::int32_t* triggerIndex, std::int32_t* triggerDirection,
                                                      double* triggerValue, std::int32_t* error) {
  solver_call(error, [&] {
    ot::add_graph(ot::GraphList::kBoundaryTracer, *bcType, *interpolationType, *nPoints, t, data, *triggerIndex,
                  *triggerDirection, *triggerValue, error);
  });
}
KIVRAN_EXPORT void ortisSolver_addHydroTracerGraph(std::int32_t* bcType, std::int32_t* interpolationType,
                                                   std::int32_t* nPoints, double* t, double* data,
                                                   std::int32_t* triggerIndex, std::int32_t* triggerDirection,
                                                   double* triggerValue, std::int32_t* error) {
  solver_call(error, [&] {
    ot::add_graph(ot::GraphList::kHydroTracer, *bcType, *interpolationType, *nPoints, t, data, *triggerIndex,
                  *triggerDirection, *triggerValue, error);
  });
}
// Both stress components share one time array, so sx and sy need a value for each of the nPoints
// times. The series are double whatever kivran::real is, so a caller's real arrays fit only if the
// types match.
KIVRAN_EXPORT void ortisSolver_setUniformShearStressVectorgraph(std::int32_t* nPoints, double* t, double* sx, double* sy,
                                                                std::int32_t* error) {
  solver_call(error, [&] { ot::set_shear_stress(*nPoints, t, sx, sy, error); });
}
KIVRAN_EXPORT void ortisSolver_addHydroGraphLayer(std::int32_t* nCells, std::int32_t* cells, double* shares,
                                                  std::int32_t* error) {
  solver_call(error, [&] { ot::add_hydrograph_layer(*nCells, cells, shares, error); });
}
// Drainage and the 1D connections.
KIVRAN_EXPORT void ortisSolver_addPitDischargeCurve(std::int32_t* nPoints, double* depths, double* discharges,
                                                    double* coefficient, std::int32_t* error) {
  solver_call(error, [&] { ot::add_pit_curve(*nPoints, depths, discharges, *coefficient, error); });
}
KIVRAN_EXPORT void ortisSolver_addPipeNetworksType0(std::int32_t* nsh, std::int32_t* pitCells, std::int32_t* pitCurves,
                                                    std::int32_t* outletCells, std::int32_t* error) {
  solver_call(error, [&] { ot::add_pipes0(*nsh, pitCells, pitCurves, outletCells, error); });
}
KIVRAN_EXPORT void ortisSolver_addPipeNetworksType1(std::int32_t* nsh, std::int32_t* networkIds, std::int32_t* nodeIds,
                                                    std::int32_t* pointCells, std::int32_t* pointCurves,
                                                    double* pointValues1, double* pointValues2, double* pointValues3,
                                                    double* pointValues4, std::int32_t* error) {
  // Gathers the four value arrays in order, so pointValues1 is values[0]. The table itself is
  // const as well, so add_pipes1 can change neither the values nor which array stands where.
  const double* const values[4] = {pointValues1, pointValues2, pointValues3, pointValues4};
  solver_call(error, [&] { ot::add_pipes1(*nsh, networkIds, nodeIds, pointCells, pointCurves, values, error); });
}
KIVRAN_EXPORT void ortisSolver_addSx(std::int32_t* nSx, std::int32_t* cells, std::int32_t* ids, std::int32_t* error) {
  solver_call(error, [&] { ot::add_sx(*nSx, cells, ids, error); });
}
KIVRAN_EXPORT void ortisSolver_addHx(std::int32_t* nHx, std::int32_t* cells, std::int32_t* nodes, std::int32_t* types,
                                     std::int32_t* error) {
  solver_call(error, [&] { ot::add_hx(*nHx, cells, nodes, types, error); });
}
// triggerData and levels are doubles, while the other three arrays are integers; n is the only
// size passed.
KIVRAN_EXPORT void ortisSolver_addVarZ(std::int32_t* n, std::int32_t* ids, std::int32_t* triggers, std::int32_t* kinds,
                                       double* triggerData, double* levels, std::int32_t* error) {
  solver_call(error, [&] { ot::add_var_z(*n, ids, triggers, kinds, triggerData, levels, error); });
}
// The push and pull exports of the 1D connections take no counts, so their arrays must match what
// was set up beforehand through exports such as ortisSolver_addSx and ortisSolver_addHx.
KIVRAN_EXPORT void ortisSolver_pushSxSources(double* flows, double* concentrations) {
  solver_call(nullptr, [&] { ot::push_sx_sources(flows, concentrations); });
}

// Evaluation groups, plot output and the gridded inputs.
KIVRAN_EXPORT void ortisSolver_pullSxDepths(double* depths, double* faceFlows, double* concentrations) {
  solver_call(nullptr, [&] { ot::pull_sx_depths(depths, faceFlows, concentrations); });
}
KIVRAN_EXPORT void ortisSolver_pullHxSources(double* flows) {
  solver_call(nullptr, [&] { ot::pull_hx_sources(flows); });
}
KIVRAN_EXPORT void ortisSolver_pushHxLevels(double* levels) {
  solver_call(nullptr, [&] { ot::push_hx_levels(levels); });
}
KIVRAN_EXPORT void ortisSolver_pushvarZ1dLevels(double* levels) {
  solver_call(nullptr, [&] { ot::push_var_z_1d_levels(levels); });
}
KIVRAN_EXPORT void ortisSolver_pullPipeNetworkType1Outflows(double* outflows) {
  solver_call(nullptr, [&] { ot::pull_pipe_network1_outflows(outflows); });
}
// Eight pointers, of which only nPoints and groupType are read here. The other arrays go on as
// addresses without a check.
KIVRAN_EXPORT void ortisSolver_addEvaluationGroup(std::int32_t* nPoints, std::int32_t* groupType, std::int32_t* elements,
                                                  double* factors, double* pointValues, double* pointData1,
                                                  double* pointData2, std::int32_t* elementKinds, std::int32_t* error) {
  solver_call(error, [&] {
    ot::add_evaluation_group(*nPoints, *groupType, elements, factors, pointValues, pointData1, pointData2,
                             elementKinds, error);
  });
}
KIVRAN_EXPORT void ortisSolver_addPlotOutput(std::int32_t* nPoints, std::int32_t* cells, std::int32_t* types,
                                             std::int32_t* error) {
  solver_call(error, [&] { ot::add_plot_output(*nPoints, cells, types, error); });
}
KIVRAN_EXPORT void ortisSolver_setGriddedRainfall(R* rainfall, std::int32_t* error) {
  solver_call(error, [&] { ot::set_gridded_rainfall(rainfall, error); });
}
// time is one double for the whole pair of grids, so the u and v stresses of a call belong to the
// same moment.
KIVRAN_EXPORT void ortisSolver_setGriddedShearStress(double* time, R* uStress, R* vStress, std::int32_t* error) {
  solver_call(error, [&] { ot::set_gridded_shear_stress(*time, uStress, vStress, error); });
}
KIVRAN_EXPORT void ortisSolver_setSpatialWrF(R* uWeirFactors, R* vWeirFactors, std::int32_t* error) {
  solver_call(error, [&] { ot::set_spatial_weir_factors(uWeirFactors, vWeirFactors, error); });
}
KIVRAN_EXPORT void ortisSolver_addZadj(R* zAdj, std::int32_t* error) {
  solver_call(error, [&] { ot::add_z_adjustment(zAdj, error); });
}
KIVRAN_EXPORT void ortisSolver_preRun(R* cellElevations, std::int32_t* error) {
  solver_call(error, [&] { ot::pre_run(cellElevations, error); });
}
// Unlike most scalars above, tEnd and the other times stay addresses, so run_model can write to
// them as well as read them. The caller's variables must therefore be writable.
KIVRAN_EXPORT void ortisSolver_runModel(double* tEnd, double* plotOutput, double* tLastMaximum, double* advanced,
                                        std::int32_t* error) {
  solver_call(error, [&] { ot::run_model(tEnd, plotOutput, tLastMaximum, advanced, error); });
}
KIVRAN_EXPORT void ortisSolver_runStats(std::int32_t* stats, double* out) {
  solver_call(nullptr, [&] { ot::run_stats(stats, out); });
}
KIVRAN_EXPORT void ortisSolver_saveRestartFile(const char* name, std::int32_t* error, std::int32_t nameLength) {
  // A negative length is set to 0 before the cast. Without that, -1 would wrap to the largest
  // std::size_t and the name would seem to run far past its end.
  solver_call(error, [&] { ot::save_restart_file(name, static_cast<std::size_t>(nameLength > 0 ? nameLength : 0), error); });
}
// The text length comes last and by value, after error, although the name comes first; a caller
// must keep that order. The name length is clamped as in ortisSolver_saveRestartFile.
KIVRAN_EXPORT void ortisSolver_loadRestartFile(const char* name, std::int32_t* nCells, std::int32_t* nUFaces,
                                               std::int32_t* nVFaces, R* time, R* dtStar, std::int32_t* loadZ,
                                               std::int32_t* error, std::int32_t nameLength) {
  solver_call(error, [&] {
    ot::load_restart_file(name, static_cast<std::size_t>(nameLength > 0 ? nameLength : 0), nCells, nUFaces, nVFaces,
                          time, dtStar, loadZ, error);
  });
}
KIVRAN_EXPORT void ortisSolver_pullCellZHUV(R* z, R* hy, R* u, R* v) {
  solver_call(nullptr, [&] { ot::pull_cell_zhuv(z, hy, u, v); });
}
KIVRAN_EXPORT void ortisSolver_pullCellhAve(R* hAve) {
  solver_call(nullptr, [&] { ot::pull_cell_h(hAve); });
}
// Both face pulls use pull_face_zv, and the flag decides which direction's elements are read, so
// the arrays must be sized for that direction: u-faces here, v-faces in ortisSolver_pullVFaceZV.
KIVRAN_EXPORT void ortisSolver_pullUFaceZU(R* z, R* u) {
  solver_call(nullptr, [&] { ot::pull_face_zv(true, z, u); });
}
KIVRAN_EXPORT void ortisSolver_pullVFaceZV(R* z, R* v) {
  solver_call(nullptr, [&] { ot::pull_face_zv(false, z, v); });
}
KIVRAN_EXPORT void ortisSolver_pullCellNut(R* nut) {
  solver_call(nullptr, [&] { ot::pull_cell_nut(nut); });
}
KIVRAN_EXPORT void ortisSolver_pullCellLm(R* lm) {
  solver_call(nullptr, [&] { ot::pull_cell_lm(lm); });
}
KIVRAN_EXPORT void ortisSolver_pullb(R* b) {
  solver_call(nullptr, [&] { ot::pull_b(b); });
}
KIVRAN_EXPORT void ortisSolver_pullManningsNLayer(R* cellN, R* uN, R* vN) {
  solver_call(nullptr, [&] { ot::pull_mannings(cellN, uN, vN); });
}
KIVRAN_EXPORT void ortisSolver_pullrf(R* rf) {
  solver_call(nullptr, [&] { ot::pull_rf(rf); });
}
KIVRAN_EXPORT void ortisSolver_pullcr(R* cr) {
  solver_call(nullptr, [&] { ot::pull_cr(cr); });
}
KIVRAN_EXPORT void ortisSolver_pullcml(R* cml) {
  solver_call(nullptr, [&] { ot::pull_cml(cml); });
}
KIVRAN_EXPORT void ortisSolver_pullss(R* ss) {
  solver_call(nullptr, [&] { ot::pull_ss(ss); });
}
KIVRAN_EXPORT void ortisSolver_pullciscir(R* ci, R* residual, R* ir) {
  solver_call(nullptr, [&] { ot::pull_ci_sc_ir(ci, residual, ir); });
}
KIVRAN_EXPORT void ortisSolver_pullNanCount(std::int32_t* counts) {
  solver_call(nullptr, [&] { ot::pull_nan_count(counts); });
}
KIVRAN_EXPORT void ortisSolver_pulldtMin(R* dtMin) {
  solver_call(nullptr, [&] { ot::pull_dt_min(dtMin); });
}
KIVRAN_EXPORT void ortisSolver_pullMaximums(R* eMax, R* uMax, R* vMax, R* eTimeMax, R* uTimeMax) {
  solver_call(nullptr, [&] { ot::pull_maximums(eMax, uMax, vMax, eTimeMax, uTimeMax); });
}
// index is passed on as an address and gets no default here, unlike the null index that
// ortisMesh_getError replaces by -1.
KIVRAN_EXPORT void ortisSolver_pullScalarMaximum(std::int32_t* index, R* maximum, R* time) {
  solver_call(nullptr, [&] { ot::pull_scalar_maximum(index, maximum, time); });
}
KIVRAN_EXPORT void ortisSolver_pullVectorMaximum(std::int32_t* index, R* u, R* v, R* time) {
  solver_call(nullptr, [&] { ot::pull_vector_maximum(index, u, v, time); });
}
KIVRAN_EXPORT void ortisSolver_pullHazardExceedance(std::int32_t* index, R* first, R* duration) {
  solver_call(nullptr, [&] { ot::pull_hazard_exceedance(index, first, duration); });
}
KIVRAN_EXPORT void ortisSolver_pullEvaluationGroupData(double* groupValues, std::int32_t* groupIndices) {
  solver_call(nullptr, [&] { ot::pull_evaluation_group_data(groupValues, groupIndices); });
}
// Takes no arrays, so nothing can be returned to the caller through its arguments.
KIVRAN_EXPORT void ortisSolver_pullkl() {
  solver_call(nullptr, [&] { ot::pull_kl(); });
}
// Gives the node and time counts first, so that the caller can size the arrays of
// ortisSolver_pullPipeNetwork1FlowData, which receives no sizes.
KIVRAN_EXPORT void ortisSolver_getPipeNetwork1FlowDataSize(std::int32_t* nNodes, std::int32_t* nTimes) {
  solver_call(nullptr, [&] { ot::pipe_network1_flow_data_size(nNodes, nTimes); });
}
KIVRAN_EXPORT void ortisSolver_pullPipeNetwork1FlowData(std::int32_t* netId, std::int32_t* nodeId, R* minFlow,
                                                        R* minFlowTime, R* maxFlow, R* maxFlowTime, R* levelSeries,
                                                        R* flowSeries) {
  solver_call(nullptr, [&] {
    ot::pull_pipe_network1_flow_data(netId, nodeId, minFlow, minFlowTime, maxFlow, maxFlowTime, levelSeries,
                                     flowSeries);
  });
}
// Has no error argument, so a failure during the shutdown gives the caller no code; solver_call
// still keeps the exception from crossing the boundary.
KIVRAN_EXPORT void ortisSolver_finalise() {
  solver_call(nullptr, [&] { ot::finalise_solver(); });
}

}  // extern "C"
