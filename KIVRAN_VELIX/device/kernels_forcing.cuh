// The forcing and link kernels of the device-code module: rain, infiltration and the
// soil store over the slab's cells (8 x 8 blocks), and the point lists of the links,
// the variable form-loss faces and the variable elevations (one block of 8 x 8 threads
// a slab). Each calls the arithmetic of one cell or one point that the CPU loops call.
// Included by velix_module.cu after its launch helpers.

#include "velix_forcing_k.h"
#include "velix_forcing_state.h"
#include "velix_links_k.h"

namespace {

using kivran::velix::MaterialType;
using kivran::velix::SoilType;
namespace lk = kivran::velix::links;

// The slab's forcing fields: the module's published ones and those a launch passes.
VELIX_DEVICE_FN kern::ForcingFields module_forcing_fields(real* h, real* ci, real* cwt, real* cml, real* dml) {
  kern::ForcingFields f;
  f.a = dc_a;
  f.mat = dc_mat;
  f.griddedSh = dc_griddedSh;
  f.h = h;
  f.hy = dc_hy;
  f.zc = dc_zc;
  f.zcs[0] = dc_zc1;
  f.zcs[1] = dc_zc2;
  f.zcs[2] = dc_zc3;
  f.zcs[3] = dc_zc4;
  f.index = reinterpret_cast<const std::uint64_t*>(dc_hyetographIndexLayer);
  f.weights = reinterpret_cast<const std::uint64_t*>(dc_hyetographWeightLayer);
  f.cml = cml;
  f.sc = dc_sc;
  f.Cb = dc_Cb;
  f.areaFactor = dc_areaFactor;
  f.rf = dc_rf;
  f.dml = dml;
  f.ir = dc_ir;
  f.ci = ci;
  f.cwt = cwt;
  f.Sb = dc_Sb;
  f.phi2ci = dc_phi2ci;
  f.phi4ci = dc_phi4ci;
  return f;
}

VELIX_DEVICE_FN kern::ForcingLookups module_lookups(const int* types, const double* source1, const double* tracer,
                                                    int nGraphs, const SoilType* soils, int nSoils,
                                                    int nMaterials) {
  kern::ForcingLookups t;
  t.types = types;
  t.source1 = source1;
  t.tracer = tracer;
  t.H = nGraphs;
  t.materials = reinterpret_cast<const MaterialType*>(dc_materialTypes);
  t.nMaterials = nMaterials;
  t.soils = soils;
  t.nSoils = nSoils;
  t.etFactor = dc_evapoTranspirationFactor;
  t.negRFApproach = dc_SGSNegRFApproach;
  t.infilApproach = dc_SGSInfilApproach;
  return t;
}

// The ordinary cell of this thread among the interior rows and columns 2 .. n-3, or -1.
VELIX_DEVICE_FN Idx launch_ordinary_cell() {
  const Idx e = launch_inner_cell(2, dc_nx - 3);
  return e >= 0 && kern::code(dc_a[e]) == 0 ? e : -1;
}


}  // namespace

// ---------------------------------------------------------------------------
// Rain and the soil store (cells). Hydrograph tables by hydrograph number (nGraphs of
// them, entry 0 unused); materials from the module's table, soils from a launch's.

extern "C" __global__ void gpu_calcRF(real dt, int* types, double* source1, double* tracer, int nGraphs,
                                      int nMaterials, real* h, real* ci, real* cml, real* dml) {
  const Idx e = launch_ordinary_cell();
  if (e < 0) return;
  const Constants k = module_constants();
  kern::rain_cell(k, module_forcing_fields(h, ci, nullptr, cml, dml),
                  module_lookups(types, source1, tracer, nGraphs, nullptr, 0, nMaterials), e, dt);
}

extern "C" __global__ void gpu_calcInfiltration(real t, real dt, real* h, real* ci, real* cwt, SoilType* soils,
                                                int nSoils, int nMaterials) {
  (void)t;
  const Idx e = launch_ordinary_cell();
  if (e < 0) return;
  const Constants k = module_constants();
  kern::infiltration_cell(k, module_forcing_fields(h, ci, cwt, nullptr, nullptr),
                          module_lookups(nullptr, nullptr, nullptr, 0, soils, nSoils, nMaterials), e, dt);
}

// Every interior cell's soil-store fluxes (0 where a side has no soil).
extern "C" __global__ void gpu_calcInterflow(real* ci, SoilType* soils, int nSoils) {
  const Idx e = launch_inner_cell(2, dc_nx - 3);
  if (e < 0) return;
  const Constants k = module_constants();
  kern::interflow_cell(k, module_forcing_fields(nullptr, ci, nullptr, nullptr, nullptr),
                       module_lookups(nullptr, nullptr, nullptr, 0, soils, nSoils, 0), e);
}

extern "C" __global__ void gpu_updateInfiltration(real dt, real* ir, real* ci, real* h, real* hy, real* cwt) {
  const Idx e = launch_ordinary_cell();
  if (e < 0) return;
  const Constants k = module_constants();
  kern::ForcingFields f = module_forcing_fields(h, ci, cwt, nullptr, nullptr);
  f.ir = ir;
  kern::update_infiltration_cell(k, f, h, hy, e, dt);
}

// The remaining capacity of every ordinary interior cell into out; other cells keep theirs.
extern "C" __global__ void gpu_calcResidualSoilCapacity(real* ci, real* out) {
  const Idx e = launch_ordinary_cell();
  if (e < 0) return;
  out[e] = kern::residual_capacity(dc_sc[e], ci[e]);
}

// ---------------------------------------------------------------------------
// Point lists: j[] the row of each point along ny, i[] its column along nx on the
// whole grid; i0 the slab's first column. A point the slab's interior does not hold is
// read as 0 and written nowhere. The reads go over the block's threads; the writes
// walk the list in its order on the block's first thread, since points may share a
// cell (their sources add up, a later level sees an earlier one's depth) and the sums
// must come out in the host's order.

// Depth (hy), the four face fluxes and the concentration of each point's cell; fluxes
// and conc may be null.
extern "C" __global__ void gpu_extractSxDepths(int i0, int n, int* j, int* i, real* depth, real* fluxes,
                                               real* conc) {
  const Constants k = module_constants();
  const Idx s = k.nyPadded;
  for (int q = block_thread(); q < n; q += block_threads()) {
    const Idx e = lk::point_element(k, i0, dc_nx, j[q], i[q]);
    const bool held = e >= 0;
    depth[q] = held ? dc_hy[e] : real(0);
    if (fluxes) {
      fluxes[4 * q] = held ? dc_phi2[e - s] : real(0);
      fluxes[4 * q + 1] = held ? dc_phi2[e] : real(0);
      fluxes[4 * q + 2] = held ? dc_phi4[e - 1] : real(0);
      fluxes[4 * q + 3] = held ? dc_phi4[e] : real(0);
    }
    if (conc) conc[q] = held && dc_Cb ? dc_Cb[e] : real(0);
  }
}

// Adds each point's flow (reals, or doubles when flowDoubles) to sx; with tracerIn and
// outflow (and the tracer fields), the tracer the points bring and take.
extern "C" __global__ void gpu_calcSxSources(int i0, int n, int* j, int* i, void* flow, int flowDoubles,
                                             real* tracerIn, real* outflow) {
  if (block_thread() != 0) return;
  const Constants k = module_constants();
  for (int q = 0; q < n; ++q) {
    const real Q = flowDoubles ? static_cast<real>(static_cast<const double*>(flow)[q]) : static_cast<const real*>(flow)[q];
    lk::add_point_source(k, dc_sx, lk::point_element(k, i0, dc_nx, j[q], i[q]), Q);
  }
  if (!tracerIn || !outflow || !dc_Sb || !dc_Cb) return;
  for (int q = 0; q < n; ++q)
    lk::add_point_tracer(k, dc_Sb, dc_Cb, lk::point_element(k, i0, dc_nx, j[q], i[q]), tracerIn[q], outflow[q]);
}

// The net inflow through the four faces of each HX point's cell (0 for a sealed one).
extern "C" __global__ void gpu_extractHxSources(int i0, int n, int* j, int* i, real* out) {
  const Constants k = module_constants();
  for (int q = block_thread(); q < n; q += block_threads()) {
    const Idx e = lk::point_element(k, i0, dc_nx, j[q], i[q]);
    out[q] = e >= 0 && kern::code(dc_a[e]) != 255 ? lk::net_face_inflow(dc_phi2, dc_phi4, e, k.nyPadded) : real(0);
  }
}

// The depths (hy, h) of the HX points' cells from their imposed levels.
extern "C" __global__ void gpu_setHxLevels(int i0, int n, int* j, int* i, real* level, int* type, real* fx,
                                           real* fy, real* h, real* u, real* v) {
  if (block_thread() != 0) return;
  const Constants k = module_constants();
  const real* zcs[4] = {dc_zc1, dc_zc2, dc_zc3, dc_zc4};
  for (int q = 0; q < n; ++q) {
    const Idx e = lk::point_element(k, i0, dc_nx, j[q], i[q]);
    if (e < 0) continue;
    lk::set_hx_cell(k, dc_zc, dc_hy, h, u, v, dc_a, zcs, e, level[q], type[q], fx[q], fy[q]);
  }
}

// Width factor and form loss of every variable form-loss face the slab holds (col[]
// along nx, row[] along ny; 3 levels, blockages and losses an object).
extern "C" __global__ void gpu_calcVarFC(int i0, int n, int* col, int* row, int* type, real* h3, real* a3,
                                         real* f3, real* h, real* u, real* v) {
  if (block_thread() != 0) return;
  const Constants k = module_constants();
  const lk::FormLossFields f{h,   dc_hy, dc_zc,         dc_zu,         dc_zv,         u,
                             v,   dc_uFlowWidth, dc_vFlowWidth, dc_uFormLoss, dc_vFormLoss};
  for (int q = 0; q < n; ++q) lk::variable_form_loss_object(k, f, i0, dc_nx, col, row, type, h3, a3, f3, q);
}

// The elevation each variable elevation point takes this step (value[q]; NaN: none)
// into the slab's copy of its cell, halo rows included; the points' state machines run
// on the host, over the levels of whichever slab holds their trigger cells.
extern "C" __global__ void gpu_calcVarZ(int i0, int n, kivran::velix::VarZPoint* points, double* value) {
  if (block_thread() != 0) return;
  const Idx s = dc_nyPadded;
  for (int q = 0; q < n; ++q) {
    const double z = value[q];
    const kivran::velix::VarZPoint& p = points[q];
    const int r = p.m[0] - i0;
    if (z != z || r < 0 || r >= dc_nx) continue;
    real* field = nullptr;
    switch (p.type[0]) {
      case 1:
        field = dc_zh;
        break;
      case 2:
        field = dc_zc;
        break;
      case 3:
      case 13:
        field = dc_zu;
        break;
      case 4:
      case 14:
        field = dc_zv;
        break;
      default:
        break;
    }
    if (field) field[r * s + p.n[0]] = static_cast<real>(z);
  }
}
