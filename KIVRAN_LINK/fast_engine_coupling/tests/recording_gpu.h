/*
 * Fills a GpuExchange with lambdas that write to one process-wide recorder instead of a device. An
 * entry appends a GpuCall through add, copies chosen arguments into it with grid or igrid, and
 * sets the caller's error code through done. A test replaces the recorder with a fresh one, sets
 * cells and the answers it wants, installs the table, runs the code under test and reads the calls
 * back by name or order. Whole-grid lengths come from cells, so it has to be set before the first
 * grid arrives.
 */
#pragma once
// A stand-in for the GPU library that records each call of the hand-over (its name, its
// integers and reals, grids in full) and answers with the error codes and device count a
// test sets.

#include <map>
#include <string>
#include <vector>

#include "fast_engine_coupling/gpu_exchange.h"

namespace kivran::testing {

struct GpuCall {
  std::string name;
  std::vector<int> ints;
  std::vector<double> reals;
};

struct GpuRecorder {
  std::vector<GpuCall> calls;
  // Keyed by the name an entry passes to done; a key that is absent answers 0.
  std::map<std::string, int> codes;
  int gpus = 0;
  // Elements in a whole grid: the default length for grid and igrid, and the number pull_zhuv
  // fills. At 0 a whole-grid argument records nothing.
  std::size_t cells = 0;
  double pulled_bed = 10, pulled_depth = 0.5;  // what pull_zhuv hands back
  double reached = -1;                         // run_model's time on a failed run (s)
  std::map<std::size_t, std::uint32_t> nans;   // get_nan_count's counts by element
  // The pointers go into calls itself, so they hold until the next recorded call, which may move
  // the vector's storage, or until the recorder is replaced.
  std::vector<const GpuCall*> all(const std::string& name) const {
    std::vector<const GpuCall*> v;
    for (const auto& c : calls)
      if (c.name == name) v.push_back(&c);
    return v;
  }
  std::vector<std::string> names() const {
    std::vector<std::string> n;
    for (const auto& c : calls) n.push_back(c.name);
    return n;
  }
};

inline GpuRecorder& gpu_recorder() {
  static GpuRecorder r;
  return r;
}

namespace grec {
using I = std::int32_t;
// The reference is good until the next add, because push_back may reallocate; an entry therefore
// finishes filling its call before another is recorded.
inline GpuCall& add(const char* name) {
  gpu_recorder().calls.push_back({name, {}, {}});
  return gpu_recorder().calls.back();
}
// count comes first because operator[] would insert a 0 for a missing key. A null err is left
// alone. Several entries pass the shared key "x", so their answer comes from codes["x"].
inline void done(const char* name, I* err) {
  if (err) *err = gpu_recorder().codes.count(name) ? gpu_recorder().codes[name] : 0;
}
// An n of 0 stands for the whole grid, so an entry with its own count relies on that count being
// above zero. Values are appended, which lets one call hold several arrays one after the other.
template <class T>
void grid(GpuCall& c, const T* a, std::size_t n = 0) {
  if (n == 0) n = gpu_recorder().cells;
  for (std::size_t k = 0; k < n; ++k) c.reals.push_back(static_cast<double>(a[k]));
}
inline void igrid(GpuCall& c, const I* a, std::size_t n = 0) {
  if (n == 0) n = gpu_recorder().cells;
  for (std::size_t k = 0; k < n; ++k) c.ints.push_back(a[k]);
}
}  // namespace grec

inline fast_engine_coupling::GpuExchange recording_gpu() {
  using grec::I;
  using kivran::real;
  fast_engine_coupling::GpuExchange x;
  x.set_log_filename = [](const char* name, std::size_t n) { grec::add("set_log_filename").reals.push_back(double(n)), (void)name; };
  x.dll_version = [](I* a, I* b, I* c) { grec::add("dll_version"), *a = 3, *b = 1, *c = 4; };
  x.check_gpus = [](I* n) { grec::add("check_gpus"), *n = gpu_recorder().gpus; };
  x.set_hardware = [](I* hw, I* n, I* ids, I* err) {
    auto& c = grec::add("set_hardware");
    c.ints = {*hw, *n};
    for (int k = 0; k < *n; ++k) c.ints.push_back(ids[k]);
    grec::done("set_hardware", err);
  };
  x.initialise_model = [](I* ip, real* fp, I* err) {
    auto& c = grec::add("initialise_model");
    grec::igrid(c, ip, 30);
    grec::grid(c, fp, 14);
    grec::done("initialise_model", err);
  };
  // With 24 cells the beds are reals 0 to 23 and the depths 24 to 47; the two velocity grids are
  // not kept.
  x.set_zhuv = [](real* z, real* h, real*, real*, I* err) {
    auto& c = grec::add("set_zhuv");
    grec::grid(c, z), grec::grid(c, h);
    grec::done("set_zhuv", err);
  };
  x.add_plot_output = [](I* n, I* i, I* j, I* k, I* err) {
    auto& c = grec::add("add_plot_output");
    for (int p = 0; p < *n; ++p) c.ints.insert(c.ints.end(), {i[p], j[p], k[p]});
    grec::done("add_plot_output", err);
  };
  x.add_material_type = [](real* fi, real* n, real* ks, real* kappa, real* h, real* nn, I* err) {
    auto& c = grec::add("add_material_type");
    c.reals = {double(*fi), double(*n), double(*ks), double(*kappa)};
    grec::grid(c, h, 8), grec::grid(c, nn, 8);
    grec::done("add_material_type", err);
  };
  x.set_material_id_layer = [](I* ids, I* err) { grec::igrid(grec::add("set_material_id_layer"), ids), grec::done("set_material_id_layer", err); };
  x.set_mannings_n_layer = [](real* n, I* err) { grec::grid(grec::add("set_mannings_n_layer"), n), grec::done("set_mannings_n_layer", err); };
  x.set_storage_reduction_factor = [](real* f, I* err) { grec::grid(grec::add("set_storage_reduction_factor"), f), grec::done("x", err); };
  x.set_flow_constriction_factors = [](real*, real*, I* err) { grec::add("set_flow_constriction_factors"), grec::done("x", err); };
  x.set_form_loss_coeff = [](real*, I* err) { grec::add("set_form_loss_coeff"), grec::done("x", err); };
  x.set_soil_capacity = [](real*, I* err) { grec::add("set_soil_capacity"), grec::done("x", err); };
  x.add_soil_type = [](I* type, real* p, I* err) {
    auto& c = grec::add("add_soil_type");
    c.ints = {*type};
    grec::grid(c, p, 8);
    grec::done("add_soil_type", err);
  };
  x.set_soil_id_layer = [](I*, I* err) { grec::add("set_soil_id_layer"), grec::done("x", err); };
  // For n = 2 the ints are the count, 6 rows, 6 columns and 4 kinds, 17 in all, and the reals are
  // 8 triggers followed by 4 z values.
  x.add_var_z = [](I* n, I* rows, I* columns, I* kinds, real* triggers, real* z, I* err) {
    auto& c = grec::add("add_var_z");
    c.ints = {*n};
    grec::igrid(c, rows, std::size_t(3 * *n)), grec::igrid(c, columns, std::size_t(3 * *n));
    grec::igrid(c, kinds, std::size_t(2 * *n));
    grec::grid(c, triggers, std::size_t(4 * *n)), grec::grid(c, z, std::size_t(2 * *n));
    grec::done("add_var_z", err);
  };
  x.set_uk_hazard_formulation = [](I*, I*, real*, I* err) { grec::add("set_uk_hazard_formulation"), grec::done("x", err); };
  // The times take reals 0 to n - 1 and the values n to 2n - 1; the three unnamed arguments are
  // not recorded.
  x.add_boundary_levelgraph = [](I* k, I* interp, I* n, real* t, real* v, I*, I*, real*, I* err) {
    auto& c = grec::add("add_boundary_levelgraph");
    c.ints = {*k, *interp, *n};
    grec::grid(c, t, std::size_t(*n)), grec::grid(c, v, std::size_t(*n));
    grec::done("add_boundary_levelgraph", err);
  };
  x.add_hydrograph = [](I* k, I* interp, I* n, real* t, real* v, I*, I*, real*, I* err) {
    auto& c = grec::add("add_hydrograph");
    c.ints = {*k, *interp, *n};
    grec::grid(c, t, std::size_t(*n)), grec::grid(c, v, std::size_t(*n));
    grec::done("add_hydrograph", err);
  };
  x.add_pit_discharge_curve = [](I* n, real* h, real* q, I* err) {
    auto& c = grec::add("add_pit_discharge_curve");
    c.ints = {*n};
    grec::grid(c, h, std::size_t(*n)), grec::grid(c, q, std::size_t(*n));
    grec::done("add_pit_discharge_curve", err);
  };
  x.set_active_layer = [](I* s, I* err) { grec::igrid(grec::add("set_active_layer"), s), grec::done("set_active_layer", err); };
  x.set_stream_order = [](I* s, I* err) { grec::igrid(grec::add("set_stream_order"), s), grec::done("x", err); };
  x.add_hydrograph_map = [](I* s, I* err) { grec::igrid(grec::add("add_hydrograph_map"), s), grec::done("x", err); };
  x.add_hydrograph_weights = [](real* w, I* err) { grec::grid(grec::add("add_hydrograph_weights"), w), grec::done("x", err); };
  x.add_pipe_networks_type0 = [](I* n, I* i, I* j, I* k, I* oi, I* oj, I* err) {
    auto& c = grec::add("add_pipe_networks_type0");
    for (int p = 0; p < *n; ++p) c.ints.insert(c.ints.end(), {i[p], j[p], k[p], oi[p], oj[p]});
    grec::done("x", err);
  };
  x.add_pipe_networks_type1 = [](I* n, I* network, I* node, I* i, I* j, I* curve, real* r3, real* r1, real* r2,
                                  I* err) {
    auto& c = grec::add("add_pipe_networks_type1");
    for (int p = 0; p < *n; ++p) {
      c.ints.insert(c.ints.end(), {network[p], node[p], i[p], j[p], curve[p]});
      c.reals.insert(c.reals.end(), {double(r3[p]), double(r1[p]), double(r2[p])});
    }
    grec::done("x", err);
  };
  x.pre_run = [](real*, I* err) { grec::add("pre_run"), grec::done("pre_run", err); };
  // The requested time is recorded before *t can change, and t_max repeats it, as if the maxima
  // were still changing at the segment's end. With code 1 and reached at 900, a request for 1800 s
  // comes back as 900; with reached negative the request stands. err is read here directly, so it
  // must not be null.
  x.run_model = [](real* t, real*, real* t_max, real*, I* err) {
    grec::add("run_model").reals = {double(*t)};
    *t_max = *t;
    grec::done("run_model", err);
    if (*err == 1 && gpu_recorder().reached >= 0) *t = static_cast<real>(gpu_recorder().reached);
  };
  // Uniform fields in the library's terms: the bed as an elevation, positive up, and the water as
  // a depth. With the defaults, the time loop turns them into a bed depth of -10 and a level of
  // 10.5.
  x.pull_zhuv = [](real* z, real* h, real* u, real* v) {
    grec::add("pull_zhuv");
    for (std::size_t k = 0; k < gpu_recorder().cells; ++k)
      z[k] = static_cast<real>(gpu_recorder().pulled_bed), h[k] = static_cast<real>(gpu_recorder().pulled_depth),
      u[k] = v[k] = 0;
  };
  x.pull_ciscir = [](real*, real*, real*) { grec::add("pull_ciscir"); };
  x.set_gridded_rainfall = [](real*, I* err) { grec::add("set_gridded_rainfall"), grec::done("x", err); };
  // Writes the listed elements and leaves the others as the caller had them, so the array has to
  // reach the largest key.
  x.get_nan_count = [](std::uint32_t* counts) {
    grec::add("get_nan_count");
    for (const auto& [e, n] : gpu_recorder().nans) counts[e] = n;
  };
  x.get_maximums = [](real*, real*, real*, real*) { grec::add("get_maximums"); };
  x.get_hazard_maximums = [](real*, real*, real*) { grec::add("get_hazard_maximums"); };
  x.get_pipe_network1_flow_data_size = [](I* p, I* r) { grec::add("get_pipe_network1_flow_data_size"), *p = 0, *r = 0; };
  x.get_pipe_network1_flow_data = [](I*, I*, real*, real*, real*, real*, real*, real*) {
    grec::add("get_pipe_network1_flow_data");
  };
  x.finalise = [] { grec::add("finalise"); };
  return x;
}

}  // namespace kivran::testing
