// The device branches of the forcing and link stages on GPU hardware.

#include "velix_device_forcing.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <string>
#include <type_traits>

#include "solver_devices.h"
#include "velix_api.h"
#include "velix_forcing.h"
#include "velix_links.h"
#include "velix_log.h"
#include "velix_pipes.h"
#include "velix_team.h"

namespace kivran::velix {

namespace {

constexpr const char* kSource = "velix_device_forcing.cpp";

cuda::Result checked(cuda::Result code, int line) { return solvers::checked(code, kSource, line); }

void make_current(const Slab& sl) {
  checked(cuda::Driver::instance().context_set_current(sl.device.context), __LINE__);
}

DeviceBuffer* find_buffer(Slab& sl, const void* host) {
  for (DeviceBuffer& b : sl.device.buffers)
    if (b.host == host) return &b;
  return nullptr;
}

// The device address of a host field of the slab (0 for an empty or an absent one).
template <class V>
cuda::DevicePtr at(const Slab& sl, const V& v) {
  return v.empty() ? 0 : device_address(sl, v.data());
}

// Publishes a device address under a name of the slab's module, when the module has it.
void publish_address(Slab& sl, const std::string& name, cuda::DevicePtr address) {
  cuda::Driver& drv = cuda::Driver::instance();
  cuda::DevicePtr global = 0;
  std::size_t bytes = 0;
  if (drv.module_global(&global, &bytes, sl.device.module, name.c_str()) != cuda::kSuccess) return;
  const std::uint64_t value = address;
  checked(drv.copy_to_device(global, &value, sizeof value), __LINE__);
}

// A launch of one block of 8 x 8 threads (the point-list kernels), through the cell
// launcher's machinery.
void launch_points(Slab& sl, const char* kernel, void** arguments) { launch_block(sl, kernel, arguments); }

// One element of a host field from its device buffer.
template <class V>
void pull_element(Slab& sl, V& field, std::size_t e) {
  if (field.empty() || e >= field.size()) return;
  const cuda::DevicePtr d = device_address(sl, field.data());
  if (!d) return;
  checked(cuda::Driver::instance().copy_to_host(&field[e], d + e * sizeof(field[0]), sizeof(field[0])), __LINE__);
}

// Rows [row, row + 2) of a slab's device field to and from the same rows of a host
// staging field of the slab's shape.
void pull_rows(Slab& sl, cuda::DevicePtr field, real* staging, int row) {
  const std::size_t pitch = static_cast<std::size_t>(sl.k.nyPadded), off = static_cast<std::size_t>(row) * pitch;
  make_current(sl);
  checked(cuda::Driver::instance().copy_to_host(staging + off, field + off * sizeof(real), 2 * pitch * sizeof(real)),
          __LINE__);
}
void push_rows(Slab& sl, cuda::DevicePtr field, const real* staging, int row) {
  const std::size_t pitch = static_cast<std::size_t>(sl.k.nyPadded), off = static_cast<std::size_t>(row) * pitch;
  make_current(sl);
  checked(cuda::Driver::instance().copy_to_device(field + off * sizeof(real), staging + off, 2 * pitch * sizeof(real)),
          __LINE__);
}

// The two halo rows on each side of every slab from its neighbours' own rows, through
// the slabs' staging fields (the host fields keep their values).
void refresh_device_halos(Model& m, RealField Slab::*field) {
  const std::size_t pitch = static_cast<std::size_t>(m.nyPadded);
  for (std::size_t s = 0; s + 1 < m.slabs.size(); ++s) {
    Slab& lo = m.slabs[s];
    Slab& hi = m.slabs[s + 1];
    const cuda::DevicePtr a = at(lo, lo.*field), b = at(hi, hi.*field);
    real* A = lo.scratch.data();
    real* B = hi.scratch.data();
    if (!a || !b || lo.scratch.size() < lo.cells || hi.scratch.size() < hi.cells) continue;
    const int top = lo.nxExternal - 4;
    pull_rows(lo, a, A, top);
    pull_rows(hi, b, B, 2);
    std::copy_n(A + static_cast<std::size_t>(top) * pitch, 2 * pitch, B);
    std::copy_n(B + 2 * pitch, 2 * pitch, A + static_cast<std::size_t>(lo.nxExternal - 2) * pitch);
    push_rows(hi, b, B, 0);
    push_rows(lo, a, A, lo.nxExternal - 2);
  }
}

// The soil table on the slab's device (made at the first use: soils are set up before
// the run).
cuda::DevicePtr soils_on_device(const Model& m, Slab& sl) {
  return device_table(sl, m.soilTypes.data(), m.soilTypes.size() * sizeof(SoilType), false);
}

}  // namespace

bool on_devices(const Model& m) { return !m.slabs.empty() && m.slabs[0].device.on; }

cuda::DevicePtr device_table(Slab& sl, const void* host, std::size_t bytes, bool push) {
  if (!sl.device.on || !host || bytes == 0) return 0;
  cuda::Driver& drv = cuda::Driver::instance();
  make_current(sl);
  DeviceBuffer* b = find_buffer(sl, host);
  if (b && b->bytes != bytes) {
    checked(drv.memory_free(b->device), __LINE__);
    sl.device.buffers.erase(sl.device.buffers.begin() + (b - sl.device.buffers.data()));
    b = nullptr;
  }
  if (!b) {
    DeviceBuffer made{host, 0, bytes};
    if (checked(drv.memory_allocate(&made.device, bytes), __LINE__) != cuda::kSuccess) return 0;
    sl.device.buffers.push_back(made);
    b = &sl.device.buffers.back();
    push = true;
  }
  if (push) checked(drv.copy_to_device(b->device, host, bytes), __LINE__);
  return b->device;
}

void attach_forcing_fields(Slab& sl) {
  if (!sl.device.on) return;
  for (auto [name, field] : {std::pair{"Sb", &sl.Sb}, {"phi2ci", &sl.phi2ci}, {"phi4ci", &sl.phi4ci}}) {
    if (field->empty() || device_address(sl, field->data())) continue;
    publish_address(sl, std::string("dc_") + name, device_table(sl, *field, true));
  }
}

// ---------------------------------------------------------------------------
// Rain, infiltration and the soil store.

void device_stage_rainfall(const Model& m, Slab& sl, real dt) {
  attach_forcing_fields(sl);
  const ForcingTables& F = m.forcing;
  int graphs = F.hydrographTypes.empty() ? 0 : static_cast<int>(m.hydrographs.size());
  // The types are formed at the pre-run, the rates and tracer values every step.
  cuda::DevicePtr types = graphs ? device_table(sl, F.hydrographTypes, false) : 0;
  cuda::DevicePtr source1 = graphs ? device_table(sl, F.source1, true) : 0;
  cuda::DevicePtr tracer = graphs ? device_table(sl, F.tracer, true) : 0;
  int materials = m.nMaterialTypes;
  cuda::DevicePtr h = at(sl, sl.h), ci = at(sl, sl.ci), cml = at(sl, sl.cml), dml = at(sl, sl.dml);
  void* a[] = {&dt, &types, &source1, &tracer, &graphs, &materials, &h, &ci, &cml, &dml};
  launch_cells(sl, "gpu_calcRF", a);
}

void device_stage_infiltration(const Model& m, Slab& sl, real dt) {
  attach_forcing_fields(sl);
  real t = 0;
  cuda::DevicePtr h = at(sl, sl.h), ci = at(sl, sl.ci), cwt = at(sl, sl.cwt), soils = soils_on_device(m, sl);
  int nSoils = m.nSoilTypes, materials = m.nMaterialTypes;
  void* a[] = {&t, &dt, &h, &ci, &cwt, &soils, &nSoils, &materials};
  launch_cells(sl, "gpu_calcInfiltration", a);
}

void device_stage_interflow(const Model& m, Slab& sl) {
  attach_forcing_fields(sl);
  cuda::DevicePtr ci = at(sl, sl.ci), soils = soils_on_device(m, sl);
  int nSoils = m.nSoilTypes;
  void* a[] = {&ci, &soils, &nSoils};
  launch_cells(sl, "gpu_calcInterflow", a);
}

void device_stage_update_infiltration(const Model& m, Slab& sl, double dt_d) {
  (void)m;
  attach_forcing_fields(sl);
  real dt = static_cast<real>(dt_d);
  cuda::DevicePtr ir = at(sl, sl.ir), ci = at(sl, sl.ci), h = at(sl, sl.h), hy = at(sl, sl.hy),
                  cwt = at(sl, sl.cwt);
  void* a[] = {&dt, &ir, &ci, &h, &hy, &cwt};
  launch_cells(sl, "gpu_updateInfiltration", a);
}

void device_pull_soil_state(real* ci, real* sc, real* ir) {
  Model& m = model();
  if (m.slabs.empty() || !(m.switches & sw::kInfiltration)) return;
  for_each_slab([&](Slab& sl) {
    pull_from_device(sl, sl.ci.data());
    pull_from_device(sl, sl.ir.data());
    gather_from_slab(m, sl, sl.ci, ci, false);
    gather_from_slab(m, sl, sl.ir, ir, false);
    // The residual capacity goes through the staging field, so the rates stay for any
    // later pull of the sources.
    cuda::DevicePtr out = device_table(sl, sl.scratch, false), from = at(sl, sl.ir), c = at(sl, sl.ci);
    make_current(sl);
    checked(cuda::Driver::instance().copy_on_device(out, from, sl.ir.size() * sizeof(real)), __LINE__);
    void* a[] = {&c, &out};
    launch_cells(sl, "gpu_calcResidualSoilCapacity", a);
    pull_from_device(sl, sl.scratch.data());
    gather_from_slab(m, sl, sl.scratch, sc, false);
  });
}

void device_stage_variable_form_loss(const Model& m, Slab& sl) {
  SlabLinks& L = sl.links;
  int n = m.links.nVarFC;
  if (n <= 0 || sl.uFlowWidth.empty() || static_cast<int>(L.varFC_m.size()) < n) return;
  int i0 = sl.externalOffset;
  cuda::DevicePtr col = device_table(sl, L.varFC_m, false), row = device_table(sl, L.varFC_n, false),
                  type = device_table(sl, L.varFC_type, false), h3 = device_table(sl, L.varFC_h, false),
                  a3 = device_table(sl, L.varFC_ad, false), f3 = device_table(sl, L.varFC_fl, false);
  cuda::DevicePtr h = at(sl, sl.h), u = at(sl, sl.u), v = at(sl, sl.v);
  void* a[] = {&i0, &n, &col, &row, &type, &h3, &a3, &f3, &h, &u, &v};
  launch_points(sl, "gpu_calcVarFC", a);
}

void device_stage_variable_z(Model& m, int s, double t) {
  ForcingTables& F = m.forcing;
  if (F.varZ.empty()) return;
  Slab& sl = m.slabs[static_cast<std::size_t>(s)];
  // The host copies of what the state machines read in this slab's rows: the levels of
  // the points' cells, their neighbours across the face and their trigger cells, and
  // the elevation each point moves.
  const std::size_t pitch = static_cast<std::size_t>(sl.k.nyPadded);
  auto read_level = [&](int R, int j) {
    const int r = R - sl.externalOffset;
    if (r < 0 || r >= sl.nxExternal || j < 0 || j >= sl.k.ny) return;
    const std::size_t e = static_cast<std::size_t>(r) * pitch + static_cast<std::size_t>(j);
    pull_element(sl, sl.zc, e);
    pull_element(sl, sl.hy, e);
  };
  for (const VarZPoint& p : F.varZ) {
    read_level(p.m[0], p.n[0]);
    read_level(p.type[0] == 13 ? p.m[0] + 1 : p.m[0], p.type[0] == 14 ? p.n[0] + 1 : p.n[0]);
    if (p.n[1] > 0) read_level(p.m[1], p.n[1]);
    if (p.n[2] != 0) read_level(p.m[2], p.n[2]);
    const int r = p.m[0] - sl.externalOffset;
    if (r < 0 || r >= sl.nxExternal || p.n[0] < 0 || p.n[0] >= sl.k.ny) continue;
    const std::size_t e = static_cast<std::size_t>(r) * pitch + static_cast<std::size_t>(p.n[0]);
    switch (p.type[0]) {
      case 1:
        pull_element(sl, sl.zh, e);
        break;
      case 3:
      case 13:
        pull_element(sl, sl.zu, e);
        break;
      case 4:
      case 14:
        pull_element(sl, sl.zv, e);
        break;
      default:
        break;
    }
  }
  team_barrier();
  if (s == 0) decide_variable_z(m, t);
  team_barrier();
  int i0 = sl.externalOffset, n = static_cast<int>(F.varZ.size());
  cuda::DevicePtr points = device_table(sl, F.varZ, true), value = device_table(sl, F.varZWrite, true);
  void* a[] = {&i0, &n, &points, &value};
  launch_points(sl, "gpu_calcVarZ", a);
}

// ---------------------------------------------------------------------------
// The SX and HX link cells.

void device_extract_link_depths(const Slab& held, int n, const std::int32_t* rows, const std::int32_t* cols,
                                double* depth) {
  if (n <= 0) return;
  // The slab's device state (its buffers) is the slab's own, whatever the caller's view.
  Slab& sl = const_cast<Slab&>(held);
  const std::size_t N = static_cast<std::size_t>(n);
  int i0 = sl.externalOffset, count = n;
  // The caller's lists, whatever they are: pushed at every call.
  cuda::DevicePtr j = device_table(sl, rows, N * sizeof(std::int32_t), true),
                  i = device_table(sl, cols, N * sizeof(std::int32_t), true);
  // The depths come back as reals into the caller's doubles, then widen in place from
  // the last (a double never covers a real not yet read).
  cuda::DevicePtr out = device_table(sl, depth, N * sizeof(real), false), none = 0;
  void* a[] = {&i0, &count, &j, &i, &out, &none, &none};
  launch_points(sl, "gpu_extractSxDepths", a);
  make_current(sl);
  checked(cuda::Driver::instance().copy_to_host(depth, out, N * sizeof(real)), __LINE__);
  if constexpr (sizeof(real) != sizeof(double)) {
    const unsigned char* bytes = reinterpret_cast<const unsigned char*>(depth);
    for (std::size_t k = N; k-- > 0;) {
      real x;
      std::memcpy(&x, bytes + k * sizeof(real), sizeof x);
      depth[k] = static_cast<double>(x);
    }
  }
}

void device_extract_sx_depths(Slab& sl, bool withTracer) {
  SlabLinks& t = sl.links;
  int i0 = sl.externalOffset, n = model().links.nSx;
  cuda::DevicePtr j = device_table(sl, t.sxI, false), i = device_table(sl, t.sxJ, false),
                  d = device_table(sl, t.sxDepth, false), f = device_table(sl, t.sxFaceFlux, false),
                  c = withTracer ? device_table(sl, t.sxTracer, false) : 0;
  void* a[] = {&i0, &n, &j, &i, &d, &f, &c};
  launch_points(sl, "gpu_extractSxDepths", a);
  pull_from_device(sl, t.sxDepth.data());
  pull_from_device(sl, t.sxFaceFlux.data());
  if (withTracer) pull_from_device(sl, t.sxTracer.data());
}

namespace {

// Adds a list of flows (doubles or reals) and, for SX points, their tracer to the slab's
// device sources.
template <class V>
void add_device_sources(Slab& sl, std::vector<std::int32_t>& rows, std::vector<std::int32_t>& cols, V& flow,
                        std::vector<real>* tracerIn, std::vector<real>* outflow) {
  int i0 = sl.externalOffset, n = static_cast<int>(flow.size());
  if (n <= 0) return;
  int doubles = std::is_same_v<typename V::value_type, double> && !std::is_same_v<real, double> ? 1 : 0;
  cuda::DevicePtr j = device_table(sl, rows, false), i = device_table(sl, cols, false),
                  q = device_table(sl, flow, true);
  cuda::DevicePtr in = tracerIn ? device_table(sl, *tracerIn, true) : 0,
                  out = outflow ? device_table(sl, *outflow, true) : 0;
  void* a[] = {&i0, &n, &j, &i, &q, &doubles, &in, &out};
  launch_points(sl, "gpu_calcSxSources", a);
}

}  // namespace

void device_stage_link_sources(Model& m, int s, double t) {
  if (!(m.switches & sw::kAnySource)) return;
  Slab& sl = m.slabs[static_cast<std::size_t>(s)];
  attach_forcing_fields(sl);
  SlabLinks& tl = sl.links;
  device_vector_set(sl, real(0), at(sl, sl.sx));
  if (m.switches & sw::kPipes0) {
    stage_pipe_network_type0(m, s);
    add_device_sources(sl, tl.pn0I, tl.pn0J, tl.pn0Flow, nullptr, nullptr);
  }
  if (m.switches & sw::kPipes1) {
    stage_pipe_network_type1(m, s, t);
    add_device_sources(sl, tl.pn1I, tl.pn1J, tl.pn1Flow, nullptr, nullptr);
  }
  if (m.switches & sw::kSx) {
    const bool tracer = (m.switches & sw::kTracer) && !sl.Sb.empty() && !sl.Cb.empty();
    add_device_sources(sl, tl.sxI, tl.sxJ, tl.sxSource, tracer ? &tl.sxTracerIn : nullptr,
                       tracer ? &tl.sxOutflow : nullptr);
  }
}

void device_extract_hx_sources(Slab& sl) { device_extract_hx_stage(sl, sl.links.hxSource); }

void device_extract_hx_stage(Slab& sl, std::vector<real>& stage) {
  SlabLinks& t = sl.links;
  int i0 = sl.externalOffset, n = model().links.nHx;
  cuda::DevicePtr j = device_table(sl, t.hxI, false), i = device_table(sl, t.hxJ, false),
                  out = device_table(sl, stage, false);
  void* a[] = {&i0, &n, &j, &i, &out};
  launch_points(sl, "gpu_extractHxSources", a);
  pull_from_device(sl, stage.data());
}

void device_push_hx_levels(const real* level) {
  Model& m = model();
  const LinkTables& L = m.links;
  if (L.nHx <= 0) return;
  const std::size_t N = static_cast<std::size_t>(L.nHx);
  for_each_slab([&](Slab& sl) {
    SlabLinks& t = sl.links;
    t.hxLevel.assign(level, level + N);
    int i0 = sl.externalOffset, n = L.nHx;
    cuda::DevicePtr j = device_table(sl, t.hxI, false), i = device_table(sl, t.hxJ, false),
                    H = device_table(sl, t.hxLevel, true), type = device_table(sl, t.hxType, false),
                    fx = device_table(sl, t.fxHx, false), fy = device_table(sl, t.fyHx, false);
    cuda::DevicePtr h = at(sl, sl.h), u = at(sl, sl.u), v = at(sl, sl.v);
    void* a[] = {&i0, &n, &j, &i, &H, &type, &fx, &fy, &h, &u, &v};
    launch_points(sl, "gpu_setHxLevels", a);
  });
  if (m.slabs.size() > 1) {
    refresh_device_halos(m, &Slab::h);
    refresh_device_halos(m, &Slab::hy);
  }
}

}  // namespace kivran::velix
