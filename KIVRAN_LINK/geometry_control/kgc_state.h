#pragma once
// What the geometry control reader works on: the grids of the working domain (owned by the
// caller, viewed here), the run settings it reads, the run-wide state its commands leave
// for later stages, and the entry points of the subsystems it hands work to.

#include <array>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <map>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "core/fill_changed.h"
#include "core/service_records.h"
#include "core/numbers.h"
#include "kivran/real.h"

namespace kivran::geometry_control {

using kivran::real;

// A 1-based view over one grid of the padded domain, first index fastest.
template <class T>
struct GridView {
  T* data = nullptr;
  int nx = 0;  // padded extent of the first index (i)
  int ny = 0;  // padded extent of the second index (j)
  bool empty() const { return data == nullptr; }
  bool contains(int i, int j) const { return data != nullptr && i >= 1 && i <= nx && j >= 1 && j <= ny; }
  T& operator()(int i, int j) const {
    return data[core::index0(i) + core::index0(j) * static_cast<std::size_t>(nx)];
  }
  // Every element takes `v`; only those that differ are written, so a grid cleared to zero
  // on fresh pages takes no memory until a command sets it.
  void fill(T v) const {
    if (data == nullptr) return;
    const std::size_t n = static_cast<std::size_t>(nx) * static_cast<std::size_t>(ny);
    core::fill_changed(std::span<T>(data, n), v);
  }
};

using IntGrid = GridView<std::int32_t>;
using RealGrid = GridView<real>;

// The four elevation-point grids of a domain: corners, centres, U sides and V sides.
struct ZptGrids {
  RealGrid zh, zc, zu, zv;
};

// The grids of the working domain that the reader fills. Face grids come in pairs: [0] the
// U sides (between (i, j) and (i, j+1)), [1] the V sides (between (i, j) and (i+1, j)).
struct KgcGrids : ZptGrids {
  IntGrid code;
  std::array<RealGrid, 2> wrf, flc, cwf;
  RealGrid fric, cnm, iwl, zc_as_read, srf;
  std::array<RealGrid, 6> legacy;  // filled only by the legacy geometry file
  std::array<IntGrid, 3> mat;      // cell, U side and V side materials
  IntGrid soil;
  std::array<RealGrid, 4> soil_values;  // [1] groundwater level, [2] groundwater depth
  IntGrid cell_on;                      // 4-byte logical
  std::array<RealGrid, 2> fc_bc;        // flow-constriction opening grids of the U and V sides
  // The elevation grid of element kind 1 ZC, 2 ZU, 3 ZV, 4 ZH.
  const RealGrid& zpt(int kind) const;
};

// Storage for one domain's grids (set-up owns it in the workspace; tests and tools use this).
class KgcGridStore {
 public:
  KgcGridStore(int nx, int ny);
  KgcGrids& grids() { return grids_; }

 private:
  template <class T>
  GridView<T> make(std::vector<std::vector<T>>& pool);
  int nx_, ny_;
  std::vector<std::vector<std::int32_t>> ints_;
  std::vector<std::vector<real>> reals_;
  KgcGrids grids_;
};

// One material of the materials file as the reader needs it.
struct KgcMaterial {
  std::int32_t id = 0;
  real srf = 0;
};

// The run settings the reader reads (filled from the control file's settings at set-up).
struct KgcRunSettings {
  int solver_select = 1;  // 1 classic, 2 grid solver, 3 quadtree solver
  bool gpu_solver_on = false;
  bool bed_resistance_interrogate = false;
  bool inside_region_method_b = true;
  bool materials_file_given = false;
  std::vector<KgcMaterial> materials;  // in file order
  bool material_srf_given = false;
  bool soils_file_given = false;
  bool soil_fourth_plane = false;
  bool weir_factors_on = false;
  bool sgs_active = false;
  int sgs_approach = 2;  // 1 method A, 2 method B, 12 method C
  bool sgs_materials_on = false;
  int sgs_material_mode = 0;  // 2 "ON", 1 "ORIGINAL"
  bool us_units = false;
  std::string check_file_prefix;  // check folder and run name
  bool xf_files_default = true;
  std::string xf_name_tag;  // "XF Files Include in Filename"
  bool modern_defaults = true;
  int defaults_level = 0;
  bool message_box_mode = false;  // command-line switch mb or nc
  int domain_count = 1;
  std::map<int, std::string> kgc_file_name;  // per domain
  void reset() { *this = KgcRunSettings{}; }
};
KgcRunSettings& kgc_run_settings();
// Takes the reader's settings from the control file's settings.
void load_kgc_run_settings();

inline constexpr int kKgcCheckLayers = 5;

// What the reader's commands leave for later commands, later domains and later stages.
struct KgcRunState {
  bool zpt_add = false, zpt_min = false, zpt_max = false;  // combine options of the command
  std::string route_cut_off_value;                         // 120 characters
  std::string route_cut_off_type;                          // 40 characters
  bool interpolate_after_fc = false;
  bool interpolate_after_fc_all = false;
  bool zuv_max = false;  // MAX option of INTERPOLATE ZUVH / ZUV
  bool srf_present = false;
  int weir_default = 1;
  int weir_from_geometry = 0;
  std::map<int, real> global_iwl;  // per domain
  std::array<int, kKgcCheckLayers> check_layers{-2, -2, -2, -2, -2};
  int vzsh_check_layer = -2;
  // Switches of the Z line commands, reset for every file.
  bool pause_on_missed_zpt = false;
  bool allow_dangling_z_line = false;
  bool zero_zpt_is_error = true;
  bool thin_line_as_thick = false;
  double tin_coincident_distance = 0.001;
  std::array<int, 2> sgs_frequency_limit{31, 31};
  // Row and column offsets of the working grid's tables.
  int rowcol_offset_n = 0;
  int rowcol_offset_m = 0;
  void reset() { *this = KgcRunState{}; }
};
KgcRunState& kgc_run_state();

// One line of the geometry control file as its handlers see it.
struct KgcLine {
  std::string raw;      // cleaned line
  std::string command;  // before the first "=="
  std::string value;    // after it
};

// The reader's state for one file, handed to every command handler.
struct KgcContext {
  KgcGrids* grids = nullptr;
  int log_unit = 0;
  KgcLine line;
  std::string folder;  // relative names in values are joined to it
  bool errors_found = false;
  int data_line = 0;
  double cos_angle = 1.0, sin_angle = 0.0;
  KgcGrids& g() const { return *grids; }
};

// Entry points of the subsystems the reader hands work to; start-up installs them. A model
// that needs one that is not installed ends with ERROR 0090.
struct KgcServices {
  // The grid check layers of a kind ("domains", "grid", "zpts") at a path.
  void (*write_grid_check_layers)(std::string_view kind, std::string_view path, int log_unit,
                                  const KgcGrids& grids) = nullptr;
  // Reads a whole legacy geometry file open on the unit into the grids.
  void (*read_legacy_geometry)(int unit, int log_unit, KgcGrids& grids) = nullptr;
  // Sub-grid sampling: the domain's sample arrays from a global elevation or material.
  void (*sgs_init_domain_arrays)(int domain, real value) = nullptr;
  void (*sgs_set_zpts_vx)(int log_unit, real value) = nullptr;
  void (*sgs_set_zpts_vx_b)(int log_unit, std::int32_t material) = nullptr;
  // The sub-grid section of an XF cache: read (false: refuse the cache) and written.
  bool (*sgs_read_xf)(int log_unit, std::FILE* cache, int domain, int count, std::string_view grid_file) = nullptr;
  void (*sgs_write_xf)(int log_unit, std::FILE* cache, int domain, int count) = nullptr;
  void (*sgs_free_temp_arrays)() = nullptr;
  void reset() { *this = KgcServices{}; }
};
KgcServices& kgc_services();
KIVRAN_SERVICES(kgc_services, write_grid_check_layers, read_legacy_geometry, sgs_init_domain_arrays,
                sgs_set_zpts_vx, sgs_set_zpts_vx_b, sgs_read_xf, sgs_write_xf, sgs_free_temp_arrays)

}  // namespace kivran::geometry_control
