#pragma once
// A recording stand-in for the quadtree solver library's set-up calls: each call is kept with
// its name and the integer and real arguments it was given (lists as long as the mesh's
// counts say), and a test can make any call answer with an error code. The mesh calls stay
// the real library's.

#include <cstdint>
#include <map>
#include <string>
#include <vector>

#include "cell_selection/qt_mesh.h"
#include "quadtree_setup/mesh_library.h"

namespace kivran::testing {

struct RecordedCall {
  std::string name;
  std::vector<std::vector<std::int32_t>> ints;
  std::vector<std::vector<double>> reals;
};

struct Recorder {
  std::vector<RecordedCall> calls;
  std::map<std::string, std::int32_t> codes;  // the error code a call answers with
  std::int32_t gpus = 0;
  std::vector<std::string> names() const {
    std::vector<std::string> v;
    for (const RecordedCall& c : calls) v.push_back(c.name);
    return v;
  }
  const RecordedCall* find(const std::string& name, int nth = 0) const {
    for (const RecordedCall& c : calls)
      if (c.name == name && nth-- == 0) return &c;
    return nullptr;
  }
  int count(const std::string& name) const {
    int n = 0;
    for (const RecordedCall& c : calls) n += c.name == name;
    return n;
  }
};

inline Recorder& recorder() {
  static Recorder r;
  return r;
}

namespace rec {

inline std::size_t cells() { return cell_selection::qt_model().cells.size(); }
inline std::size_t ufaces() { return cell_selection::qt_model().u_faces.size(); }
inline std::size_t vfaces() { return cell_selection::qt_model().v_faces.size(); }

template <class T>
std::vector<std::int32_t> ints(const T* p, std::size_t n) {
  std::vector<std::int32_t> v;
  for (std::size_t k = 0; k < n; ++k) v.push_back(static_cast<std::int32_t>(p[k]));
  return v;
}
template <class T>
std::vector<double> reals(const T* p, std::size_t n) {
  std::vector<double> v;
  if (p == nullptr) return v;
  for (std::size_t k = 0; k < n; ++k) v.push_back(static_cast<double>(p[k]));
  return v;
}
inline void done(const std::string& name, std::vector<std::vector<std::int32_t>> i, std::vector<std::vector<double>> r,
                 std::int32_t* err) {
  recorder().calls.push_back({name, std::move(i), std::move(r)});
  if (err != nullptr) {
    const auto it = recorder().codes.find(name);
    *err = it == recorder().codes.end() ? 0 : it->second;
  }
}

}  // namespace rec

// The real library's table with every set-up call recorded instead of made.
inline quadtree_setup::MeshLibrary recording_library() {
  using namespace rec;
  using quadtree_setup::real;
  quadtree_setup::MeshLibrary x = quadtree_setup::ortis_library_exports();
  x.set_log_filename = [](const char* s, std::int32_t n) { done("setLogFilename " + std::string(s, static_cast<std::size_t>(n)), {}, {}, nullptr); };
  x.dll_version = [](std::int32_t* a, std::int32_t* b, std::int32_t* c) {
    *a = 1, *b = 23, *c = 0;
    done("DLLVersion", {}, {}, nullptr);
  };
  x.set_timestep_history_filename = [](const char* s, std::int32_t n) {
    done("setTimestepHistoryFilename " + std::string(s, static_cast<std::size_t>(n)), {}, {}, nullptr);
  };
  x.check_gpus = [](std::int32_t* n) {
    *n = recorder().gpus;
    done("checkGPUs", {}, {}, nullptr);
  };
  x.set_hardware = [](std::int32_t* o, std::int32_t* c, std::int32_t* ids, std::int32_t* e) {
    done("setHardware", {{*o, *c}, ints(ids, static_cast<std::size_t>(*c))}, {}, e);
  };
  x.initialise_model = [](std::int32_t* i, real* r, std::int32_t* e) { done("initialiseModel", {ints(i, 64)}, {reals(r, 64)}, e); };
  x.set_cell_mesh = [](std::int32_t* u1, std::int32_t* u2, std::int32_t* u3, std::int32_t* u4, std::int32_t* v1,
                       std::int32_t* v2, std::int32_t* v3, std::int32_t* v4, std::int32_t* m, std::int32_t* bc,
                       std::int32_t* so, real* dx, real* z1, real* z2, real* z3, real* h, std::int32_t* e) {
    const std::size_t n = cells();
    done("setCellMeshZH",
         {ints(u1, n), ints(u2, n), ints(u3, n), ints(u4, n), ints(v1, n), ints(v2, n), ints(v3, n), ints(v4, n),
          ints(m, n), ints(bc, n), ints(so, n)},
         {reals(dx, n), reals(z1, n), reals(z2, n), reals(z3, n), reals(h, n)}, e);
  };
  x.set_uface_mesh = [](std::int32_t* a, std::int32_t* b, std::int32_t* m, real* z1, real* z2, real* z3, real* u,
                        std::int32_t* e) {
    const std::size_t n = ufaces();
    done("setUFaceMeshZU", {ints(a, n), ints(b, n), ints(m, n)}, {reals(z1, n), reals(z2, n), reals(z3, n), reals(u, n)}, e);
  };
  x.set_vface_mesh = [](std::int32_t* a, std::int32_t* b, std::int32_t* m, real* z1, real* z2, real* z3, real* v,
                        std::int32_t* e) {
    const std::size_t n = vfaces();
    done("setVFaceMeshZV", {ints(a, n), ints(b, n), ints(m, n)}, {reals(z1, n), reals(z2, n), reals(z3, n), reals(v, n)}, e);
  };
  x.add_material_type = [](double* p, double* n, double* ks, double* k, double* il, double* cl, double* d, double* v,
                           std::int32_t* e) {
    done("addMaterialType", {}, {{*p, *n, *ks, *k, *il, *cl}, reals(d, 8), reals(v, 8)}, e);
  };
  x.set_mannings_n_layer = [](real* c, real* u, real* v, std::int32_t* e) {
    done("setManningsNLayer", {}, {reals(c, cells()), reals(u, ufaces()), reals(v, vfaces())}, e);
  };
  x.add_scalar_maximum = [](std::int32_t* i, real* r, std::int32_t* e) { done("addScalarMaximum", {ints(i, 3)}, {reals(r, 3)}, e); };
  x.add_vector_maximum = [](std::int32_t* i, real* r, std::int32_t* e) { done("addVectorMaximum", {ints(i, 3)}, {reals(r, 3)}, e); };
  x.hazard_thresholds = [](std::int32_t* i, real* r, std::int32_t* e) { done("hazardThresholds", {ints(i, 1)}, {reals(r, 1)}, e); };
  x.add_boundary_graph = [](std::int32_t* t, std::int32_t* ip, std::int32_t* n, double* x, double* v, std::int32_t* tr,
                            std::int32_t* s, double* l, std::int32_t* e) {
    done("addBoundaryGraph", {{*t, *ip, *n, *tr, *s}}, {reals(x, static_cast<std::size_t>(*n)), reals(v, static_cast<std::size_t>(*n)), {*l}}, e);
  };
  x.add_hydrograph = [](std::int32_t* t, std::int32_t* ip, std::int32_t* n, double* x, double* v, std::int32_t* tr,
                        std::int32_t* s, double* l, std::int32_t* e) {
    done("addHydroGraph", {{*t, *ip, *n, *tr, *s}}, {reals(x, static_cast<std::size_t>(*n)), reals(v, static_cast<std::size_t>(*n)), {*l}}, e);
  };
  x.add_hydrograph_layer = [](std::int32_t* n, std::int32_t* c, double* w, std::int32_t* e) {
    done("addHydroGraphLayer", {ints(c, static_cast<std::size_t>(*n))}, {reals(w, static_cast<std::size_t>(*n))}, e);
  };
  x.add_sx = [](std::int32_t* n, std::int32_t* c, std::int32_t* d, std::int32_t* e) {
    done("addSx", {ints(c, static_cast<std::size_t>(*n)), ints(d, static_cast<std::size_t>(*n))}, {}, e);
  };
  x.add_hx = [](std::int32_t* n, std::int32_t* c, std::int32_t* d, std::int32_t* k, std::int32_t* e) {
    const std::size_t m = static_cast<std::size_t>(*n);
    done("addHx", {ints(c, m), ints(d, m), ints(k, m)}, {}, e);
  };
  x.add_plot_output = [](std::int32_t* n, std::int32_t* c, std::int32_t* t, std::int32_t* e) {
    done("addPlotOutput", {ints(c, static_cast<std::size_t>(*n)), ints(t, static_cast<std::size_t>(*n))}, {}, e);
  };
  x.add_soil_type = [](std::int32_t* t, double* p, std::int32_t* e) { done("addSoilType", {{*t}}, {reals(p, 8)}, e); };
  x.set_soil_id_layer = [](std::int32_t* i, std::int32_t* e) { done("setSoilIdLayer", {ints(i, cells())}, {}, e); };
  x.set_soil_capacity = [](real* c, std::int32_t* e) { done("setSoilCapacity", {}, {reals(c, cells())}, e); };
  x.set_storage_reduction_factor = [](real* f, std::int32_t* e) { done("setStorageReductionFactor", {}, {reals(f, cells())}, e); };
  x.set_uv_form_loss_coeff = [](real* u, real* v, std::int32_t* e) {
    done("setUVFormLossCoeff", {}, {reals(u, ufaces()), reals(v, vfaces())}, e);
  };
  x.set_flow_constriction_factors = [](real* u, real* v, std::int32_t* e) {
    done("setFlowConstrictionFactors", {}, {reals(u, ufaces()), reals(v, vfaces())}, e);
  };
  x.set_spatial_wrf = [](real* u, real* v, std::int32_t* e) { done("setSpatialWrF", {}, {reals(u, ufaces()), reals(v, vfaces())}, e); };
  x.add_var_form_loss_coeff = [](std::int32_t* n, std::int32_t* f, std::int32_t* t, real* l, real* b, real* fl,
                                 std::int32_t* e) {
    const std::size_t m = static_cast<std::size_t>(*n);
    done("addVarFormLossCoeff", {ints(f, m), ints(t, m)}, {reals(l, 3 * m), reals(b, 3 * m), reals(fl, 3 * m)}, e);
  };
  x.add_var_z = [](std::int32_t* n, std::int32_t* i, std::int32_t* t, std::int32_t* k, double* d, double* l,
                   std::int32_t* e) {
    const std::size_t m = static_cast<std::size_t>(*n);
    done("addVarZ", {ints(i, 3 * m), ints(t, 3 * m), ints(k, 3 * m)}, {reals(d, 4 * m), reals(l, 2 * m)}, e);
  };
  x.pre_run = [](real* z, std::int32_t* e) { done("preRun", {}, {reals(z, cells())}, e); };
  x.set_cell_sgs = [](real* a, real* b, real* c, real* d, std::int32_t* e) {
    done("setCellSGSData", {}, {reals(a, cells()), reals(b, cells()), reals(c, cells()), reals(d, cells())}, e);
  };
  x.set_uface_sgs = [](real* a, real* b, real* c, real* d, real* f, real* g, real* h, std::int32_t* e) {
    const std::size_t n = ufaces();
    done("setUFaceSGSData", {}, {reals(a, n), reals(b, n), reals(c, n), reals(d, n), reals(f, n), reals(g, n), reals(h, n)}, e);
  };
  x.set_vface_sgs = [](real* a, real* b, real* c, real* d, real* f, real* g, real* h, std::int32_t* e) {
    const std::size_t n = vfaces();
    done("setVFaceSGSData", {}, {reals(a, n), reals(b, n), reals(c, n), reals(d, n), reals(f, n), reals(g, n), reals(h, n)}, e);
  };
  x.add_zadj = [](real* z, std::int32_t* e) { done("addZadj", {}, {reals(z, cells())}, e); };
  return x;
}

}  // namespace kivran::testing
