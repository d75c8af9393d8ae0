#pragma once
// The library's operations behind its C exports (exports.cpp converts and guards).

#include <cstddef>
#include <cstdint>
#include <vector>

#include "velix_state.h"

namespace kivran::velix {

// Frame, version and history file.
void set_log_filename(const char* name, std::size_t length);
void set_timestep_history_filename(const char* name, std::size_t length);
void dll_version(int* major, int* minor, int* patch);

// Devices and hardware.
void check_gpus(int* count);
void set_hardware(int hardware, int count, int peer, const int* ids, const double* weights, int* err);

// Model options and initialisation.
void initialise_model(const std::int32_t* intOptions, const real* realOptions, int* err);
// The interior columns of each slab: the weights' shares, each at least kMinSlabColumns;
// fewer slabs than n when the columns cannot give every slab its minimum.
inline constexpr int kMinSlabColumns = 4;
std::vector<int> split_interior_columns(const double* fractions, int n, int w);
const char* format_model_time(double t);

// Initial state and sub-grid inputs.
void set_zhuv(const real* zc, const real* zu, const real* zv, const real* zh, const real* h, const real* u,
              const real* v, int* err);
void set_sgs_data(const real* const* arrays18, int* err);
void set_sgs_mannings_data(const real* const* arrays8, int* err);

// Cell layers.
void set_active_layer(const std::int32_t* codes, int* err);
void set_material_id_layer(const std::int32_t* cell, const std::int32_t* uFace, const std::int32_t* vFace,
                           int* err);
void set_soil_id_layer(const std::int32_t* soil, int* err);
void set_soil_capacity(const real* capacity, int* err);
void set_mannings_n_layer(const real* nU, const real* nV, int* err);
void add_hydrograph_map(const std::int32_t* numbers, int* err);
void add_hydrograph_weights(const real* weights, int* err);
void set_storage_reduction_factor(const real* factors, int* err);
void set_flow_constriction_factors(const real* uFactor, const real* vFactor, int* err);

// Materials and soils.
void add_material_type(real fractionImpervious, real n, real Ks, real kappa, real initialLoss,
                       real continuingLoss, const real* depths, const real* nValues, int* err);
void add_soil_type(int infiltrationType, const real* params, int* err);

// Graphs and thresholds.
enum class GraphList { kHydrograph, kTracergraph, kBoundaryLevel, kBoundaryTracer };
void add_graph(GraphList list, int bcType, int interpolationType, int nPoints, const real* t,
               const real* data, int triggerIndex, int triggerDirection, real triggerValue, int* err);
void set_uniform_shear_stress_vectorgraph(int nPoints, const real* t, const real* tauX, const real* tauY,
                                          int* err);
void set_hazard_thresholds(const std::int32_t* index, const real* threshold, int* err);

// Stepping.
void pre_run(const real* zc, int* err);
// The whole-model cell codes, stream orders and hydrograph layers as the last pre-run
// read them, taken back from the slabs where the pre-run released them; false (the
// allocation failure logged and stored) when there is no memory for them.
class Frame;
bool restore_host_lists(Model& m, Frame& frame);
void run_model(double* tEnd, double* poValues, double* tMaxUpdated, double* dtRun, int* err);
void run_stats(std::int32_t* counts, double* stats, double* deviceLoads);
void finalise();
// A call into the library changed, or may have changed, the fields the stages read:
// the next run call forms the slabs' active cells anew.
void fields_changed();
// The stored volume of the last step, where its post-process left the sum out: before
// anything reads it, or changes the state it is summed from.
void settle_stored_volume();

// Result pulls: which slab field(s) make up one output grid.
enum class Pull {
  kZc,
  kZu,
  kZv,
  kZh,
  kHy,
  kU,
  kV,
  kH,
  kElev,
  kNut,
  kMnu,
  kMnv,
  kRf,
  kSs,
  kDtMin,
  kEMax,
  kTMax,
  kCr,
  kCml,
  kCk,
  kLm,
  kCb
};
void pull_grid(Pull what, real* grid);
void pull_nan_count(std::int32_t* counts);
void pull_hazard_exceedance(int index, real* tFirst, real* tCumulative);

// Slab helpers shared by the input and run code.
// Runs fn(slab) once for every slab, one OpenMP thread per slab.
template <class Fn>
void for_each_slab(Fn&& fn);
// Copies a whole-model array (x * ny + y) into one slab's field, padding with 0.
template <class Dst, class Src, class A>
void scatter_to_slab(const Model& m, Slab& sl, std::vector<Dst, A>& field, const Src* grid);

}  // namespace kivran::velix

#include "velix_slab_io.h"
