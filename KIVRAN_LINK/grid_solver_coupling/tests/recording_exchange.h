/*
 * Each entry of the exchange built here is a lambda that appends a RecordedCall to the one shared
 * Recorder, copies the arguments a test may want to check, and for calls with an error argument
 * finishes in done, which sets the code. Copying happens during the call, so the caller's arrays
 * need not outlive it. A test sets cells, gpus and codes before the code under test runs, then
 * looks the calls up through names, first or all. The record carries over from one test to the
 * next until a test assigns a fresh Recorder.
 */
#pragma once
// A stand-in for the grid solver library that records every call of the hand-over (its
// name, its integers and its reals, arrays in full) and answers with the error codes and
// device count a test sets.

#include <map>
#include <string>
#include <vector>

#include "grid_solver_coupling/solver_exchange.h"

namespace kivran::testing {

// Integers and reals go to separate lists, so the order of an integer argument relative to a real
// one is not kept; within each list the order is the one the recording lambda chose, which can
// differ from the argument order.
struct RecordedCall {
  std::string name;
  std::vector<int> ints;
  std::vector<double> reals;
};

struct Recorder {
  std::vector<RecordedCall> calls;
  std::map<std::string, int> codes;  // error code a call returns (0 when not named)
  int gpus = 0;
  // Must be set before a call whose grid contents matter: at the default 0 grid arguments are
  // neither read nor recorded. It must not exceed the length of the shortest grid array passed,
  // because grid and igrid read exactly this many elements.
  std::size_t cells = 0;  // elements of a grid argument
  std::vector<std::string> names() const {
    std::vector<std::string> n;
    for (const auto& c : calls) n.push_back(c.name);
    return n;
  }
  // The pointer leads into calls, so a further recorded call may reallocate the vector and leave
  // it dangling; look up after the run has finished. A name never recorded gives nullptr, which a
  // test should assert on before dereferencing.
  const RecordedCall* first(const std::string& name) const {
    for (const auto& c : calls)
      if (c.name == name) return &c;
    return nullptr;
  }
  // Matches come in call order, and the list is empty when there are none. The pointers have the
  // same lifetime limit as the one from first.
  std::vector<const RecordedCall*> all(const std::string& name) const {
    std::vector<const RecordedCall*> v;
    for (const auto& c : calls)
      if (c.name == name) v.push_back(&c);
    return v;
  }
};

// The static inside an inline function is one object for the whole program, so the lambdas and the
// test see the same record whichever source file they are compiled in.
inline Recorder& recorder() {
  static Recorder r;
  return r;
}

namespace rec {
// The reference holds only until the next add, whose push_back may move the elements; each lambda
// therefore fills its record before anything else is recorded.
inline RecordedCall& add(const char* name) {
  recorder().calls.push_back({name, {}, {}});
  return recorder().calls.back();
}
// The key is the bare library name: codes["velixPreRun"] = 5 makes that call return 5. Testing
// count first keeps operator[] from inserting an entry for every name asked about. The call is
// already recorded by then, so a refused call still shows up in the list.
inline void done(const char* name, int* err) {
  if (err) *err = recorder().codes.count(name) ? recorder().codes[name] : 0;
}
template <class T>
void grid(RecordedCall& c, const T* a) {
  for (std::size_t k = 0; k < recorder().cells; ++k) c.reals.push_back(static_cast<double>(a[k]));
}
inline void igrid(RecordedCall& c, const int* a) {
  for (std::size_t k = 0; k < recorder().cells; ++k) c.ints.push_back(a[k]);
}
// The reals are all of x, then all of v, then tv: n = 2 with x = {0, 1}, v = {5, 6}, tv = 9
// records {0, 1, 5, 6, 9}. So v starts at index n and tv is last. tv is read as a single value.
inline void graph(const char* name, int* kind, int* interp, int* n, real* x, real* v, int* trig, int* dir,
                  real* tv, int* err) {
  RecordedCall& c = add(name);
  c.ints = {*kind, *interp, *n, *trig, *dir};
  for (int p = 0; p < *n; ++p) c.reals.push_back(x[p]);
  for (int p = 0; p < *n; ++p) c.reals.push_back(v[p]);
  c.reals.push_back(*tv);
  done(name, err);
}
}  // namespace rec

// The lambdas capture nothing, so every exchange returned here writes to the same recorder. An
// entry not assigned below keeps whatever a default-constructed SolverExchange holds.
inline grid_solver_coupling::SolverExchange recording_exchange() {
  using namespace rec;
  grid_solver_coupling::SolverExchange x;
  // The file name becomes part of the recorded name, as in "velixSetLogFilename:a.klf", so a
  // lookup by the bare function name finds nothing. The text is taken by its length l, not by a
  // terminator, and l itself is recorded so that a wrong length shows.
  x.set_log_filename = [](const char* n, std::size_t l) { add("velixSetLogFilename").reals = {double(l)}, recorder().calls.back().name += ":" + std::string(n, l); };
  x.dll_version = [](int* a, int* b, int* c) { add("velixDLLVersion"), *a = 2, *b = 28, *c = 0; };
  x.set_timestep_history_filename = [](const char* n, std::size_t l) { add("velixSetTimestepHistoryFilename").name += ":" + std::string(n, l); };
  x.check_gpus = [](int* n) { add("velixCheckGPUs"), *n = recorder().gpus; };
  // The device ids follow the three scalars, so the id of device k is ints[3 + k] and its weight
  // reals[k].
  x.set_hardware = [](int* hw, int* n, int* peer, int* ids, double* w, int* err) {
    RecordedCall& c = add("velixSetHardware");
    c.ints = {*hw, *n, *peer};
    for (int k = 0; k < *n; ++k) c.ints.push_back(ids[k]), c.reals.push_back(w[k]);
    done("velixSetHardware", err);
  };
  // Both tables are copied whole, so ints[k] and reals[k] are slot k counted from 0, and the
  // caller must pass 64 elements in each.
  x.initialise_model = [](int* ip, real* fp, int* err) {
    RecordedCall& c = add("velixInitialiseModel");
    c.ints.assign(ip, ip + 64);
    for (int k = 0; k < 64; ++k) c.reals.push_back(fp[k]);
    done("velixInitialiseModel", err);
  };
  // Only the first array and h are kept: reals holds 2 x cells values, with h starting at index
  // cells. The unnamed arrays are never read.
  x.set_zhuv = [](real* zc, real*, real*, real*, real* h, real*, real*, int* err) {
    RecordedCall& c = add("velixSetzhuv");
    grid(c, zc), grid(c, h);
    done("velixSetzhuv", err);
  };
  x.add_plot_output = [](int* n, int* i, int* j, int* k, int* err) {
    RecordedCall& c = add("velixAddPlotOutput");
    for (int p = 0; p < *n; ++p) c.ints.insert(c.ints.end(), {i[p], j[p], k[p]});
    done("velixAddPlotOutput", err);
  };
  // The six scalars take reals 0 to 5, the eight values of d 6 to 13 and those of nv 14 to 21;
  // both arrays must hold eight elements.
  x.add_material_type = [](real* fi, real* n, real* ks, real* kappa, real* il, real* cl, real* d, real* nv, int* err) {
    RecordedCall& c = add("velixAddMaterialType");
    c.reals = {*fi, *n, *ks, *kappa, *il, *cl};
    for (int k = 0; k < 8; ++k) c.reals.push_back(d[k]);
    for (int k = 0; k < 8; ++k) c.reals.push_back(nv[k]);
    done("velixAddMaterialType", err);
  };
  // Shows only that the call was made and when; the arguments are not looked at.
  x.set_material_id_layer = [](int*, int*, int*, int* err) { add("velixSetMaterialIdLayer"), done("velixSetMaterialIdLayer", err); };
  x.set_mannings_n_layer = [](real* u, real* v, int* err) {
    RecordedCall& c = add("velixSetManningsNLayer");
    grid(c, u), grid(c, v);
    done("velixSetManningsNLayer", err);
  };
  x.set_storage_reduction_factor = [](real*, int* err) { add("velixSetStorageReductionFactor"), done("velixSetStorageReductionFactor", err); };
  x.set_flow_constriction_factors = [](real*, real*, int* err) { add("velixSetFlowConstrictionFactors"), done("velixSetFlowConstrictionFactors", err); };
  x.set_uv_form_loss_coeff = [](real*, real*, int* err) { add("velixSetUVFormLossCoeff"), done("velixSetUVFormLossCoeff", err); };
  x.set_soil_capacity = [](real*, int* err) { add("velixSetSoilCapacity"), done("velixSetSoilCapacity", err); };
  // Eight parameters are read whatever the soil type, so the caller's array must be that long even
  // for a type that uses fewer.
  x.add_soil_type = [](int* t, real* p, int* err) {
    RecordedCall& c = add("velixAddSoilType");
    c.ints = {*t};
    for (int k = 0; k < 8; ++k) c.reals.push_back(p[k]);
    done("velixAddSoilType", err);
  };
  x.set_soil_id_layer = [](int*, int* err) { add("velixSetSoilIdLayer"), done("velixSetSoilIdLayer", err); };
  x.hazard_thresholds = [](int*, real*, int* err) { add("velixHazardUserSpecifiedHazardThresholds"), done("velixHazardUserSpecifiedHazardThresholds", err); };
  x.add_var_form_loss_coeff = [](int* n, int*, int*, int*, real*, real*, real*, int* err) {
    add("velixAddVarFormLossCoeff").ints = {*n};
    done("velixAddVarFormLossCoeff", err);
  };
  // Three kinds and four values per entry: n = 2 records 6 integers and 8 reals, those of the
  // second entry starting at ints[3] and reals[4].
  x.add_var_z = [](int* n, int*, int*, int* kinds, real* tv, real*, int* err) {
    RecordedCall& c = add("velixAddVarZ");
    for (int k = 0; k < 3 * *n; ++k) c.ints.push_back(kinds[k]);
    for (int k = 0; k < 4 * *n; ++k) c.reals.push_back(tv[k]);
    done("velixAddVarZ", err);
  };
  x.add_scalar_maximum = [](int* d, real*, int* err) { add("velixAddScalarMaximum").ints = {d[0], d[1], d[2]}, done("velixAddScalarMaximum", err); };
  x.add_vector_maximum = [](int* d, real*, int* err) { add("velixAddVectorMaximum").ints = {d[0]}, done("velixAddVectorMaximum", err); };
  x.add_boundary_levelgraph = [](int* k, int* i, int* n, real* a, real* b, int* t, int* d, real* v, int* e) {
    graph("velixAddBoundaryLevelgraph", k, i, n, a, b, t, d, v, e);
  };
  x.add_hydrograph = [](int* k, int* i, int* n, real* a, real* b, int* t, int* d, real* v, int* e) {
    graph("velixAddHydrograph", k, i, n, a, b, t, d, v, e);
  };
  x.add_pit_discharge_curve = [](int* n, real* d, real* q, real*, int* err) {
    RecordedCall& c = add("velixAddPitDischargeCurve");
    c.ints = {*n};
    for (int p = 0; p < *n; ++p) c.reals.push_back(d[p]);
    for (int p = 0; p < *n; ++p) c.reals.push_back(q[p]);
    done("velixAddPitDischargeCurve", err);
  };
  x.set_active_layer = [](int* a, int* err) {
    RecordedCall& c = add("velixSetActiveLayer");
    igrid(c, a);
    done("velixSetActiveLayer", err);
  };
  x.set_stream_order = [](int*, int* err) { add("velixSetStreamOrder"), done("velixSetStreamOrder", err); };
  x.add_hydrograph_map = [](int* a, int* err) {
    RecordedCall& c = add("velixAddHydrographMap");
    igrid(c, a);
    done("velixAddHydrographMap", err);
  };
  x.add_hydrograph_weights = [](real* w, int* err) {
    RecordedCall& c = add("velixAddHydrographWeights");
    grid(c, w);
    done("velixAddHydrographWeights", err);
  };
  // Only the curve indices are kept, with no count in front, so ints.size() is the number of
  // entries.
  x.add_pipe_networks_type0 = [](int* n, int*, int*, int* curve, int*, int*, int* err) {
    RecordedCall& c = add("velixAddPipeNetworksType0");
    c.ints.assign(curve, curve + *n);
    done("velixAddPipeNetworksType0", err);
  };
  x.set_uniform_shear_stress = [](int* n, real* t, real* a, real* b, int* err) {
    RecordedCall& c = add("velixSetUniformShearStressVectorgraph");
    for (int p = 0; p < *n; ++p) c.reals.insert(c.reals.end(), {double(t[p]), double(a[p]), double(b[p])});
    done("velixSetUniformShearStressVectorgraph", err);
  };
  x.pre_run = [](real*, int* err) { add("velixPreRun"), done("velixPreRun", err); };
  // Evaluation groups: n, kind, then per point i, j, type; reals per point weight,
  // reference, a0-a2, b0-b2.
  x.add_evaluation_group = [](int* n, int* kind, int* i, int* j, real* w, real* ref, real* a, real* b, int* type,
                              int* err) {
    // After n and kind, point p has its integers from ints[2 + 3p] and its reals from reals[8p].
    // The arrays a and b hold three coefficients per point, so point 1 reads a[3] to a[5].
    RecordedCall& c = add("velixAddEvaluationGroup");
    c.ints = {*n, *kind};
    for (int p = 0; p < *n; ++p) {
      c.ints.insert(c.ints.end(), {i[p], j[p], type[p]});
      c.reals.insert(c.reals.end(), {w[p], ref[p], a[3 * p], a[3 * p + 1], a[3 * p + 2], b[3 * p], b[3 * p + 1],
                                     b[3 * p + 2]});
    }
    done("velixAddEvaluationGroup", err);
  };
  x.add_boundary_tracergraph = [](int* k, int* i, int* n, real* a, real* b, int* t, int* d, real* v, int* e) {
    graph("velixAddBoundaryTracergraph", k, i, n, a, b, t, d, v, e);
  };
  x.add_tracergraph = [](int* k, int* i, int* n, real* a, real* b, int* t, int* d, real* v, int* e) {
    graph("velixAddTracergraph", k, i, n, a, b, t, d, v, e);
  };
  // Per entry: network, pit, i, j, curve; reals multiplier, outlet factor, ordering, grade.
  x.add_pipe_networks_type1 = [](int* n, int* net, int* pit, int* i, int* j, int* curve, real* r1, real* r2,
                                 real* r3, real* r4, int* err) {
    // The count is not recorded; it is ints.size() / 5 or reals.size() / 4. A call with no entries
    // still leaves a record with both lists empty.
    RecordedCall& c = add("velixAddPipeNetworksType1");
    for (int p = 0; p < *n; ++p) {
      c.ints.insert(c.ints.end(), {net[p], pit[p], i[p], j[p], curve[p]});
      c.reals.insert(c.reals.end(), {r1[p], r2[p], r3[p], r4[p]});
    }
    done("velixAddPipeNetworksType1", err);
  };
  x.add_sx = [](int* n, int* i, int* j, int* node, int* err) {
    RecordedCall& c = add("velixAddSx");
    for (int p = 0; p < *n; ++p) c.ints.insert(c.ints.end(), {i[p], j[p], node[p]});
    done("velixAddSx", err);
  };
  x.add_hx = [](int* n, int* i, int* j, int* node, int* type, real* fx, real* fy, int* err) {
    RecordedCall& c = add("velixAddHx");
    for (int p = 0; p < *n; ++p) {
      c.ints.insert(c.ints.end(), {i[p], j[p], node[p], type[p]});
      c.reals.insert(c.reals.end(), {fx[p], fy[p]});
    }
    done("velixAddHx", err);
  };
  x.set_sgs_data = [](real* zc1, real*, real*, real*, real*, real*, real*, real*, real*, real*, real* zu7, real*,
                      real*, real*, real*, real*, real*, real* zv7, int* err) {
    // Three of the arrays, the first, one in the middle and the last, are recorded one after
    // another, each cells long, so two arguments swapped among these three show up.
    RecordedCall& c = add("velixSetSGSData");
    grid(c, zc1), grid(c, zu7), grid(c, zv7);
    done("velixSetSGSData", err);
  };
  x.set_sgs_mannings_n = [](real* zu8, real*, real*, real*, real*, real*, real*, real* zv11, int* err) {
    RecordedCall& c = add("velixSetSGSManningsNData");
    grid(c, zu8), grid(c, zv11);
    done("velixSetSGSManningsNData", err);
  };
  x.add_zadj = [](real* z, int* err) {
    RecordedCall& c = add("velixAddZadj");
    grid(c, z);
    done("velixAddZadj", err);
  };
  x.set_spatial_wrf = [](real* u, real* v, int* err) {
    RecordedCall& c = add("velixSetSpatialWrF");
    grid(c, u), grid(c, v);
    done("velixSetSpatialWrF", err);
  };
  // Plain arithmetic of the library's sub-grid curves: its own.
  x.sgs_z_area_frac = grid_solver_coupling::velix_library_exchange().sgs_z_area_frac;
  x.set_b = [](real* b, int* err) {
    RecordedCall& c = add("velixSetb");
    grid(c, b);
    done("velixSetb", err);
  };
  return x;
}

}  // namespace kivran::testing
