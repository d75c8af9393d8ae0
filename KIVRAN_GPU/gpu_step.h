#pragma once
// The step kernels of one slab: on CPU hardware each an OpenMP loop over the slab's rows
// calling the cell arithmetic of the *_k.h headers, on GPU hardware a launch of the device
// kernel that calls the same arithmetic for its cell. Reductions fold into the 256 integer
// slots of a quarter (by maximum or by sum), so any thread count and any order of blocks
// give the same bits. Nothing here allocates, opens a file or throws.

#include <cstdint>

#include "gpu_state.h"

namespace kivran::gpu {

using u32 = std::uint32_t;
inline constexpr int kSlots = 256;
// Cells of a slab from which its loops are shared among threads.
inline constexpr int kParallelCells = 8192;

// out = a + c * b over every stored cell of slab d (out may be a or b).
void combine1(int d, const real* a, real c, const real* b, real* out);
// out = c1 * a + c2 * b.
void combine2(int d, real c1, const real* a, real c2, const real* b, real* out);

void derivs_spatial(int d, real t, real dt, const real* h, const real* u, const real* v, real* hDot, real* uDot, real* vDot,
                    u32* block);
void add_gridded_rainfall(int d, const real* h, real* hDot);
void add_hyetograph_rainfall(int d, const real* h, real* hDot);
void add_infiltration(int d, real t, real dt, const real* h, const real* ci, const real* cwt, real* hDot, real* ciDot);
void evaluate_model(int d, const real* h, const real* u, const real* v, u32* block);
void post_process_step(int d, real t, real volumeScale, real* h, real* u, real* v, u32* block);
void depth_exceedance(int d, real t, real dt, real threshold, const real* h, real* tFirst, real* tCum);
void increment_cumulative_wet_time(int d, real dt, const real* ciStart, const real* ci, real* cwt);
void count_flood_cells(int d, int k, real threshold, const real* h, u32* so, u32* block);
// The variable flow constrictions (their face layers from the depth) and the variable bed
// levels (their movement and triggers) of slab d.
void calc_var_fc(int d, int n, const real* h);
void calc_var_z(int d, int n, const real* h, real t);
// Plot output (types 10, 20, 23, 24, 25, 31, 32) and evaluation points of slab d.
void extract_plot_output(int d, int n, const std::int32_t* j, const std::int32_t* i, const std::int32_t* type,
                         const real* h, const real* u, const real* v, real* out);
void extract_evaluation_points(int d, int n, const std::int32_t* j, const std::int32_t* i, const std::int32_t* type,
                               const real* h, const real* u, const real* v, real* out);
// The depth of each of n points (0 where slab d does not hold it inside), and the flows of
// n points added into slab d's depth derivative, in point order.
void extract_pit_h(int d, int n, const real* h, const std::int32_t* j, const std::int32_t* i, real* out);
void add_point_sources(int d, int n, const std::int32_t* j, const std::int32_t* i, const real* q, real* hDot);
// The residual soil capacity of slab d into out (ring 0, unlimited 99999).
void residual_soil_capacity(int d, const real* ci, real* out);

}  // namespace kivran::gpu
