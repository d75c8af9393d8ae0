// The named globals of the device-code module: the model's scalars and the addresses of its
// arrays and pre-run tables, through which the kernels read the model. Pre-run writes them
// into the loaded module once a run; a global the module lacks is reported and skipped.

#include "ortis_globals.h"

#include <cmath>
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "ortis_solver_state.h"
#include "ortis_stages.h"
#include "solver_devices.h"

namespace kivran::ortis {

namespace {

constexpr const char* kSource = "ortisSolver";
// These numbers go to solvers::checked together with kSource, so a failed lookup (41) can be told
// from a failed write (42).
enum Site : int { kSiteLookup = 41, kSiteWrite };

// One global's name and the bytes of its value.
struct Global {
  std::string name;
  // The length of this vector is also the length of the device copy, so the host type chosen in
  // globals_of decides how many bytes are written.
  std::vector<unsigned char> value;
};

// V is deduced from the argument, and its size becomes the size of the value: an std::int32_t
// gives 4 bytes. The bytes are taken with memcpy, so V must be trivially copyable.
template <class V>
void add(std::vector<Global>& list, const char* name, V v) {
  Global g{name, std::vector<unsigned char>(sizeof(V))};
  std::memcpy(g.value.data(), &v, sizeof(V));
  list.push_back(std::move(g));
}

// Stores the address held in the slot, not the array's contents, as eight bytes. A slot whose p is
// zero yields eight zero bytes.
void add_address(std::vector<Global>& list, std::string name, const StateArray& a) {
  Global g{std::move(name), std::vector<unsigned char>(8, 0)};
  const std::uint64_t p = reinterpret_cast<std::uint64_t>(a.p);
  std::memcpy(g.value.data(), &p, 8);
  list.push_back(std::move(g));
}

// Builds the whole list in host memory without touching the device. Values and addresses are a
// snapshot taken at the call, so a slot that gets a new address later reaches the kernels only
// through another publish_globals.
std::vector<Global> globals_of(const Model& m) {
  const Options& o = m.o;
  const Arrays& a = m.a;
  const Tables& t = m.t;
  std::vector<Global> g;
  add(g, "dc_switches", m.switches);
  // The braces refuse a narrowing conversion at compile time, so an option whose type may not fit
  // 32 bits fails to build instead of losing bits.
  add(g, "dc_unitsOption", std::int32_t{o.unitsOption});
  add(g, "dc_g", o.g);
  // The root is taken once on the host. The cast fixes the width to that of real, whichever type
  // std::sqrt returns.
  add(g, "dc_sqrtg", static_cast<real>(std::sqrt(o.g)));
  add(g, "dc_rho", o.rho);
  add(g, "dc_nUnitsFactor", o.nUnitsFactor);
  add(g, "dc_wetDepthThreshold", o.wetDepthThreshold);
  add(g, "dc_dryDepthThreshold", o.dryDepthThreshold);
  add(g, "dc_turbulenceModel", std::int32_t{o.turbulenceModel});
  add(g, "dc_nutM", o.nutM);
  add(g, "dc_nutC", o.nutC);
  add(g, "dc_HTFormLoss", o.HTFormLoss);
  add(g, "dc_HTViscMult", o.HTViscMult);
  add(g, "dc_shearStressH0", o.shearStressH0);
  add(g, "dc_shearStressH1", o.shearStressH1);
  add(g, "dc_AD_kl", o.AD_kl);
  add(g, "dc_AD_kt", o.AD_kt);
  add(g, "dc_AD_Dw", o.AD_Dw);
  add(g, "dc_tau0", o.tau0);
  add(g, "dc_muLow", o.muLow);
  add(g, "dc_muHigh", o.muHigh);
  add(g, "dc_NuLimit", o.NuLimit);
  add(g, "dc_NcLimit", o.NcLimit);
  add(g, "dc_NdLimit", o.NdLimit);
  add(g, "dc_SGS_rMin", o.SGS_rMin);
  add(g, "dc_SGSInfilApproach", std::int32_t{o.SGSInfilApproach});
  add(g, "dc_SGSNegRFApproach", std::int32_t{o.SGSNegRFApproach});
  add(g, "dc_maxVelCutoffDepth", o.maxVelCutoffDepth);
  add(g, "dc_weirC1", o.weirC1);
  add(g, "dc_weirC2", o.weirC2);
  add(g, "dc_evapoTranspirationFactor", o.evapoTranspirationFactor);
  add(g, "dc_WuManningsLimit", o.WuManningsLimit);
  add(g, "dc_SGSHazardDepthApproach", o.SGSHazardDepthApproach);
  add(g, "dc_nCells", std::int32_t{o.nCells});
  add(g, "dc_nUFaces", std::int32_t{o.nUFaces});
  add(g, "dc_nVFaces", std::int32_t{o.nVFaces});
  add(g, "dc_nPlotOutputPoints", std::int32_t{m.nPlotOutputPoints});
  // The explicit cast narrows the container's size to the 4 bytes published; the braces used above
  // would reject it.
  add(g, "dc_nHydroGraphs", static_cast<std::int32_t>(t.hydroGraphs.size()));
  add(g, "dc_nMaterials", static_cast<std::int32_t>(t.materials.size()));
  add(g, "dc_nSoilTypes", static_cast<std::int32_t>(t.soilTypes.size()));
  // Names here lack the "dc_" prefix, which the loop below adds: "cc_h" is published as "dc_cc_h".
  // Each global is found by name, so the order of entries is free, but a name must pair with its
  // own slot because nothing checks the match.
  const std::pair<const char*, const StateArray*> cells[] = {
      {"cc_uf1", &a.cc_uf1}, {"cc_uf2", &a.cc_uf2}, {"cc_uf3", &a.cc_uf3}, {"cc_uf4", &a.cc_uf4},
      {"cc_vf1", &a.cc_vf1}, {"cc_vf2", &a.cc_vf2}, {"cc_vf3", &a.cc_vf3}, {"cc_vf4", &a.cc_vf4},
      {"cc_mat", &a.cc_mat}, {"cc_bc", &a.cc_bc}, {"cc_so", &a.cc_so}, {"cc_dx", &a.cc_dx},
      {"cc_z", &a.cc_z}, {"cc_n", &a.cc_n}, {"cc_h", &a.cc_h}, {"cc_hy", &a.cc_hy},
      {"cc_uc", &a.cc_uc}, {"cc_vc", &a.cc_vc}, {"cc_dzdx", &a.cc_dzdx}, {"cc_dzdy", &a.cc_dzdy},
      {"cc_dhdx", &a.cc_dhdx}, {"cc_dhdy", &a.cc_dhdy}, {"cc_dudx", &a.cc_dudx}, {"cc_dudy", &a.cc_dudy},
      {"cc_dvdx", &a.cc_dvdx}, {"cc_dvdy", &a.cc_dvdy}, {"cc_nut", &a.cc_nut}, {"cc_taup", &a.cc_taup},
      {"cc_Lm0", &a.cc_Lm0}, {"cc_Lm", &a.cc_Lm}, {"cc_phu1", &a.cc_phu1}, {"cc_phu2", &a.cc_phu2},
      {"cc_phuu1", &a.cc_phuu1}, {"cc_phuu2", &a.cc_phuu2}, {"cc_phuv1", &a.cc_phuv1}, {"cc_phuv2", &a.cc_phuv2},
      {"cc_phv1", &a.cc_phv1}, {"cc_phv2", &a.cc_phv2}, {"cc_phvu1", &a.cc_phvu1}, {"cc_phvu2", &a.cc_phvu2},
      {"cc_phvv1", &a.cc_phvv1}, {"cc_phvv2", &a.cc_phvv2}, {"cc_hDot", &a.cc_hDot}, {"cc_eMax", &a.cc_eMax},
      {"cc_uMax", &a.cc_uMax}, {"cc_vMax", &a.cc_vMax}, {"cc_eTimeMax", &a.cc_eTimeMax},
      {"cc_uTimeMax", &a.cc_uTimeMax}, {"cc_dtMin", &a.cc_dtMin}, {"cc_sx", &a.cc_sx}, {"cc_grf", &a.cc_grf},
      {"cc_rf", &a.cc_rf}, {"cc_sa", &a.cc_sa}, {"cc_cml", &a.cc_cml}, {"cc_dml", &a.cc_dml},
      {"cc_soilId", &a.cc_soilId}, {"cc_sc", &a.cc_sc}, {"cc_ci", &a.cc_ci}, {"cc_ir", &a.cc_ir},
      {"cc_cwt", &a.cc_cwt}, {"cc_areaFactor", &a.cc_areaFactor}, {"cc_z1", &a.cc_z1}, {"cc_z2", &a.cc_z2},
      {"cc_z3", &a.cc_z3}, {"cc_z4", &a.cc_z4}, {"cc_nanCounter", &a.cc_nanCounter}, {"cc_b", &a.cc_b},
      {"cc_bDot", &a.cc_bDot}, {"cc_c", &a.cc_c}, {"cc_dcdx", &a.cc_dcdx}, {"cc_dcdy", &a.cc_dcdy},
      {"cc_sb", &a.cc_sb}, {"cc_z_adj", &a.cc_z_adj}};
  for (const auto& [name, slot] : cells) add_address(g, std::string("dc_") + name, *slot);
  // The two face kinds carry the same set.
  struct FaceSet {
    // Full names are kept for members whose names differ between the two kinds by more than the
    // prefix, such as uf_u and vf_v. The others are built from prefix and a shared suffix.
    const char *c1, *c2, *vel, *ph, *phNormal, *phTransverse, *dot, *tau0, *tau1, *phb;
    const StateArray *sc1, *sc2, *mat, *z, *svel, *wet, *area, *n, *sph, *sphN, *sphT, *sdot, *width, *loss;
    const std::array<StateArray, 11>* zs;
    const StateArray *st0, *st1, *sphb, *wrf, *interflow;
    const char* prefix;
  };
  // Initialisation is by position, so the entries must follow the member order of FaceSet.
  // Neighbouring members share a type, so two swapped entries would still compile and publish an
  // address under the wrong name. Normal and transverse swap letters between kinds: phuu and phuv
  // for one, phvv and phvu for the other.
  const FaceSet sets[] = {
      {"uf_c1", "uf_c2", "uf_u", "uf_phu", "uf_phuu", "uf_phuv", "uf_uDot", "uf_tauU0", "uf_tauU1", "uf_phub",
       &a.uf_c1, &a.uf_c2, &a.uf_mat, &a.uf_z, &a.uf_u, &a.uf_wet, &a.uf_a, &a.uf_n, &a.uf_phu, &a.uf_phuu,
       &a.uf_phuv, &a.uf_uDot, &a.uf_flowWidth, &a.uf_formLoss, &a.uf_zs, &a.uf_tauU0, &a.uf_tauU1, &a.uf_phub,
       &a.uf_wrf, &a.uf_interflow, "uf_"},
      {"vf_c3", "vf_c4", "vf_v", "vf_phv", "vf_phvv", "vf_phvu", "vf_vDot", "vf_tauV0", "vf_tauV1", "vf_phvb",
       &a.vf_c3, &a.vf_c4, &a.vf_mat, &a.vf_z, &a.vf_v, &a.vf_wet, &a.vf_a, &a.vf_n, &a.vf_phv, &a.vf_phvv,
       &a.vf_phvu, &a.vf_vDot, &a.vf_flowWidth, &a.vf_formLoss, &a.vf_zs, &a.vf_tauV0, &a.vf_tauV1, &a.vf_phvb,
       &a.vf_wrf, &a.vf_interflow, "vf_"}};
  for (const FaceSet& f : sets) {
    const std::string p = std::string("dc_") + f.prefix;
    // f.c1 already carries its kind, so only "dc_" goes in front; using p would give
    // "dc_uf_uf_c1".
    add_address(g, std::string("dc_") + f.c1, *f.sc1);
    add_address(g, std::string("dc_") + f.c2, *f.sc2);
    add_address(g, p + "mat", *f.mat);
    add_address(g, p + "z", *f.z);
    add_address(g, std::string("dc_") + f.vel, *f.svel);
    add_address(g, p + "wet", *f.wet);
    add_address(g, p + "a", *f.area);
    add_address(g, p + "n", *f.n);
    add_address(g, std::string("dc_") + f.ph, *f.sph);
    add_address(g, std::string("dc_") + f.phNormal, *f.sphN);
    add_address(g, std::string("dc_") + f.phTransverse, *f.sphT);
    add_address(g, std::string("dc_") + f.dot, *f.sdot);
    add_address(g, p + "flowWidth", *f.width);
    add_address(g, p + "formLoss", *f.loss);
    // The index counts from zero and the names from one: k = 0 gives "dc_uf_z1" and k = 10 gives
    // "dc_uf_z11". The plain "dc_uf_z" above is a separate global.
    for (std::size_t k = 0; k < 11; ++k) add_address(g, p + "z" + std::to_string(k + 1), (*f.zs)[k]);
    add_address(g, std::string("dc_") + f.tau0, *f.st0);
    add_address(g, std::string("dc_") + f.tau1, *f.st1);
    add_address(g, std::string("dc_") + f.phb, *f.sphb);
    add_address(g, p + "wrf", *f.wrf);
    add_address(g, p + "interflow", *f.interflow);
  }
  // The material and soil tables travel apart from their counts, which come from the host
  // containers above, so each pair must describe the same entries.
  add_address(g, "dc_materials", t.materialsDev);
  add_address(g, "dc_soilTypes", t.soilTypesDev);
  add_address(g, "dc_boundaryTypes", t.boundaryTypesDev);
  add_address(g, "dc_boundaryData1", t.boundaryData1Dev);
  add_address(g, "dc_boundaryData2", t.boundaryData2Dev);
  add_address(g, "dc_boundaryTracerData", t.boundaryTracerDataDev);
  add_address(g, "dc_plotOutputInd", t.plotOutputIndDev);
  add_address(g, "dc_plotOutputType", t.plotOutputTypeDev);
  add_address(g, "dc_plotOutputData", t.plotOutputDataDev);
  return g;
}

}  // namespace

// Runs the same builder as publish_globals and keeps only the names, so the two cannot drift
// apart. It has no GPU check and does not ask the module which names exist.
std::vector<std::string> module_global_names() {
  std::vector<std::string> names;
  for (const Global& g : globals_of(solver().m)) names.push_back(g.name);
  return names;
}

// Does nothing when not on the GPU. Otherwise m.module must already be loaded and the slots must
// hold their final addresses, since those are what gets copied.
void publish_globals() {
  if (!on_gpu()) return;
  const Model& m = solver().m;
  cuda::Driver& d = cuda::Driver::instance();
  for (const Global& g : globals_of(m)) {
    cuda::DevicePtr p = 0;
    std::size_t bytes = 0;
    // After a failed lookup p is no usable target, so this global is passed over and the loop goes
    // on with the rest.
    if (solvers::checked(d.module_global(&p, &bytes, m.module, g.name.c_str()), kSource, kSiteLookup) !=
        cuda::kSuccess)
      continue;
    // Copies the host value's own length, for example 8 bytes for an address. A failed write does
    // not end the loop either.
    solvers::checked(d.copy_to_device(p, g.value.data(), g.value.size()), kSource, kSiteWrite);
  }
}

}  // namespace kivran::ortis
