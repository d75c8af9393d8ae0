#pragma once
// Set-up stage s2: turns the first pass's settings into the sizes of the five workspace
// arrays. Set-up stage 1 calls it once, after the first control-file pass and the 1D sizing.

#include <array>
#include <cstdint>
#include <span>
#include <string>

#include "core/service_records.h"
#include "kivran/real.h"

namespace kivran::stages {

// The five running workspace sizes: on entry what is already reserved, on return the final
// sizes.
struct WorkspaceSizes {
  std::int64_t mmc = 0;   // reals of the build's width
  std::int64_t mmci = 0;  // 4-byte integers
  std::int64_t mmcl = 0;  // 4-byte logicals
  std::int64_t mmc8 = 0;  // 8-byte reals
  std::int64_t mmcc = 0;  // 4-character texts
};

// The temporary arrays of set-up stage 1 that stage s2 hands to the boundary scans, and the
// 1D sizes of set-up stage 1.
struct StageOneWork {
  std::span<real> r1;                // from element 1
  std::span<real> r2;                // from element 200001
  std::span<std::int32_t> i1, i2;
  std::span<char> text;              // 4-character cells
  std::int32_t one_d_sizes[3] = {0, 0, 0};
  // The rest of what set-up stage 1 hands over: the log of the run, the two mesh sizes of
  // its caller, the caller mode that asks for a mass-balance grid, and the 1D network's
  // sizes (reporting locations of three kinds, two further sizes, the outside scheme's node
  // and channel counts).
  int log_unit = 0;
  std::int64_t mesh_t1 = 0, mesh_t2 = 0;
  bool mesh_output = false, mesh_format = false, mesh_vertex = false;
  bool caller_mass_balance = false;
  std::int64_t network_r1 = 0, network_r2 = 0, network_r3 = 0, network_a1 = 0, network_a2 = 0;
  std::int64_t external_nodes = 0, external_channels = 0;
};

// Counts of one boundary control file's scan.
struct BcScanCounts;
inline constexpr int kBcScanFields = 30;

// The subsystems that stage s2 calls and that are built elsewhere install themselves here.
// An entry left unset costs nothing while the model does not need it; a model that needs it
// ends the run with a numbered message.
// What stage s2 reaches through a pointer: its scans that a test may replace with a stand-in
// (from the start and after reset_s2_services, stage s2's own), and the slices of the
// modules that no build has yet.
struct S2Services {
  // Plot-output counts of a domain over the control-file tree.
  void (*prescan_plot_output)(int log_unit, int domain, int n_domains, std::int32_t counts[6]) = nullptr;
  // A full scan of the domain's boundary control file (its legacy dimension line absent):
  // the boundary record's 27 fields in their order, the longest HX table, then 1 when the
  // file reads rainfall layers other than source-area ones and 1 when it has a global
  // rainfall boundary (kBcScanFields in all).
  void (*scan_bc_file)(int bc_unit, int log_unit, int domain, StageOneWork& work,
                       std::int32_t counts[kBcScanFields], bool& stream) = nullptr;
  // The optional modules' own slices of a domain.
  void (*morphology_setup)(bool on, int domain, std::int64_t np, std::int64_t mp, std::int64_t next[5]) = nullptr;
  void (*advection_dispersion_setup)(int domain, std::int64_t np, std::int64_t mp, std::int64_t next[5]) = nullptr;
  // Sub-grid sampling allocation of a domain: adds to the two element counters; non-zero
  // status on failure.
  int (*sgs_allocate)(int log_unit, std::int64_t np, std::int64_t mp, std::int64_t& reals,
                      std::int64_t& integers) = nullptr;
};
S2Services& s2_services();
KIVRAN_SERVICES(s2_services, prescan_plot_output, scan_bc_file, morphology_setup, advection_dispersion_setup,
                sgs_allocate)
void reset_s2_services();

void kdsetup_s2(WorkspaceSizes& sizes, StageOneWork& work);

// The five positions in the real workspace that stage s2 reserved for the 1D/2D exchange
// data (the first slices of the external 1D scheme group), for the 1D module.
std::array<std::int64_t, 5> jolda_exchange_positions();

// Caps the element lists and the route table that reading domain d's geometry fills at what
// stage s2 counted for them, so that a read never grows past the space sized for it. Lists
// whose count is not known stay uncapped.
void set_geometry_read_limits(int domain);
// The control-file settings the shape layers of a domain's geometry read and count by.
void load_shape_kind_settings(int domain);

}  // namespace kivran::stages
