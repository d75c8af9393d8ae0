#pragma once
// The inputs a model is described by after its initialisation, each checked whole before
// anything is stored: the cell layers and type tables, the time series and the layers that
// tie cells to them, the face factors and moving objects, the sampled points, and the
// pre-run that carries what the host collected to every slab.

#include <cstdint>

#include "gpu_state.h"

namespace kivran::gpu {

using i32 = std::int32_t;

// Cell layers, materials and soils (every layer nCells entries, index row * ny + position).
void set_zhuv(const real* z, const real* h, const real* u, const real* v, i32* error);
void set_active_layer(const i32* codes, i32* error);
void set_material_id_layer(const i32* ids, i32* error);
void set_soil_id_layer(const i32* ids, i32* error);
void add_material_type(const real* fractionImpervious, const real* manningsN, const real* roughnessHeight,
                       const real* kappa, const real* hTable, const real* nTable, i32* error);
void add_soil_type(const i32* infiltrationType, const real* param, i32* error);
void set_mannings_n_layer(const real* n, i32* error);
void set_storage_reduction_factor(const real* factors, i32* error);
void set_soil_capacity(const real* capacity, i32* error);
void set_gridded_rainfall(const real* rate, i32* error);

// A factor 0 to 1 (or a form loss, with its own scale) as 16 bits.
inline std::uint16_t encode_fraction(double value, double scale) {
  return static_cast<std::uint16_t>(value * scale + 0.4999);
}
inline constexpr double kFractionScale = 65535.0;
inline constexpr double kFormLossScale = 10000.0;

// Hydrographs, boundary level graphs and the layers that tie cells to hydrographs.
void add_hydrograph(const i32* type, const i32* interpolation, const i32* nPoints, const real* tData,
                    const real* data, const i32* triggerIndex, const i32* triggerDirection,
                    const real* triggerValue, i32* error);
void add_boundary_level_graph(const i32* type, const i32* interpolation, const i32* nPoints, const real* tData,
                              const real* data, const i32* triggerIndex, const i32* triggerDirection,
                              const real* triggerValue, i32* error);
void add_hydrograph_map(const i32* numbers, i32* error);
void add_hydrograph_weights(const real* weights, i32* error);
void set_stream_order(const i32* orders, i32* error);
// The series' value at model time t (seconds); a trigger reads the evaluation group values
// (nGroups of them). Walks from the last segment used: no allocation.
real time_series_value(TimeSeries& series, real t, const real* groupValues, int nGroups);

// Face factors, form losses and variable Z.
void set_flow_constriction_factors(const real* u, const real* v, i32* error);
void set_form_loss_coeff(const real* f, i32* error);
void set_uv_form_loss_coeff(const real* u, const real* v, i32* error);
void add_var_form_loss_coeff(const i32* nVarFC, const i32* rows, const i32* columns, const i32* types,
                             const real* depths, const real* widths, const real* formLosses, i32* error);
void add_var_z(const i32* nVarZ, const i32* rows, const i32* columns, const i32* kinds, const real* triggers,
               const real* elevations, i32* error);

// Plot output points and evaluation groups.
void add_plot_output(const i32* nPoints, const i32* columns, const i32* rows, const i32* types, i32* error);
void add_evaluation_group(const i32* nPoints, const i32* mode, const i32* columns, const i32* rows,
                          const i32* types, i32* error);

// The last step of set-up: stream cells per hydrograph, seed cells, the upload of what the
// host collected.
void pre_run(const real* z, i32* error);

}  // namespace kivran::gpu
