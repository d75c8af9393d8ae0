#pragma once
// The per-element arrays of a quadtree model and the switch word's bits: what the CPU loops
// and the kernels of the device-code module both read, so the header builds for both.

#include <array>
#include <cstdint>

#include "host_device_k.h"

#define ORTIS_ARRAYS_HD KIVRAN_HD

namespace kivran::ortis {

// Bits of the switch word the kernels read.
namespace sw {
inline constexpr std::uint32_t kNanCount = 1u << 0, kAdaptive = 1u << 1, kInfiltration = 1u << 3,
                               kMaterialLoss = 1u << 4, kGriddedRain = 1u << 5, kExternalStress = 1u << 6,
                               kManningsLayer = 1u << 9, kWidthFormLoss = 1u << 10, kMassBalance = 1u << 11,
                               kCumulativeRain = 1u << 12, kAdvection = 1u << 13, kTimeOfMaximum = 1u << 14,
                               kMinimumDt = 1u << 15, kPipes0 = 1u << 16, kPipes1 = 1u << 17, kSx = 1u << 18,
                               kHx = 1u << 19, kVarFormLoss = 1u << 20, kVarZ = 1u << 21,
                               kSoilImpervious = 1u << 22, kSgs = 1u << 23, kViscosityB = 1u << 24,
                               kBoundaryB = 1u << 25, kManningsDepthB = 1u << 26, kInfilDrying = 1u << 27,
                               kSpatialWeir = 1u << 28, kSgsFaceN = 1u << 29, kGroundwaterAdvection = 1u << 30,
                               kDryFaceInertiaB = 1u << 31;
}

// One state array: its address (a device address on GPU hardware) and where it lives.
struct StateArray {
  void* p = nullptr;
  bool device = false;
  template <class T>
  ORTIS_ARRAYS_HD T* as() const {
    return static_cast<T*>(p);
  }
};

// The per-element arrays, by name. Each is listed once, with its kind, type and condition,
// in ortis_state_arrays.cpp.
struct Arrays {
  StateArray cc_uf1, cc_uf2, cc_uf3, cc_uf4, cc_vf1, cc_vf2, cc_vf3, cc_vf4, cc_mat, cc_bc, cc_so;
  StateArray cc_dx, cc_spare1, cc_spare2, cc_z, cc_n, cc_h, cc_h0, cc_hDot, cc_hDotSum, cc_hy, cc_uc, cc_vc;
  StateArray cc_dzdx, cc_dzdy, cc_dhdx, cc_dhdy, cc_dudx, cc_dudy, cc_dvdx, cc_dvdy, cc_nut, cc_Lm0, cc_Lm;
  StateArray cc_phu1, cc_phu2, cc_phuu1, cc_phuu2, cc_phuv1, cc_phuv2, cc_phv1, cc_phv2, cc_phvu1, cc_phvu2,
      cc_phvv1, cc_phvv2;
  StateArray cc_eMax, cc_uMax, cc_vMax, cc_eTimeMax, cc_uTimeMax, cc_areaFactor, cc_sx, cc_rf, cc_sa;
  StateArray cc_z1, cc_z2, cc_z3, cc_z4, cc_nanCounter, cc_hydroGraphRefs, cc_hydroGraphWeights, cc_grf;
  StateArray cc_cml, cc_dml, cc_cr, cc_taup, cc_soilId, cc_sc, cc_ci, cc_ir, cc_cwt;
  StateArray cc_b, cc_b0, cc_bDot, cc_bDotSum, cc_c, cc_dcdx, cc_dcdy, cc_sb, cc_dtMin, cc_z_adj;
  StateArray uf_c1, uf_c2, uf_mat, uf_spare1, uf_spare2, uf_z, uf_u, uf_u0, uf_uDot, uf_uDotSum, uf_wet, uf_a,
      uf_n, uf_phu, uf_phuu, uf_phuv;
  std::array<StateArray, 11> uf_zs;  // uf_z1 .. uf_z11
  StateArray uf_tauU0, uf_tauU1, uf_phub, uf_flowWidth, uf_formLoss, uf_wrf, uf_interflow;
  StateArray vf_c3, vf_c4, vf_mat, vf_spare1, vf_spare2, vf_z, vf_v, vf_v0, vf_vDot, vf_vDotSum, vf_wet, vf_a,
      vf_n, vf_phv, vf_phvu, vf_phvv;
  std::array<StateArray, 11> vf_zs;  // vf_z1 .. vf_z11
  StateArray vf_tauV0, vf_tauV1, vf_phvb, vf_flowWidth, vf_formLoss, vf_wrf, vf_interflow;
  // The variable form-loss tables of layered flow constrictions.
  StateArray varFCFaces, varFCTypes, varFCLevels, varFCWidths, varFCFormLosses;
};

// A material as the kernels read it: 22 reals of 8 bytes.
struct Material {
  double fractionImpervious = 0, manningsN = 0, ks = 0, kappa = 0, il = 0, cl = 0;
  double nDepths[8] = {}, nValues[8] = {};
};
static_assert(sizeof(Material) == 22 * 8);

// A soil as the kernels read it: the infiltration type, then eight parameters from byte 8.
struct Soil {
  std::int32_t infiltrationType = 0;
  std::int32_t unused = 0;
  double params[8] = {};
};
static_assert(sizeof(Soil) == 72);

}  // namespace kivran::ortis
