#pragma once
// The sub-grid data of a run: the settings as sampling reads them, the per-domain element
// records (one per element kind) in which the sampled curve parameters and statistics live
// until the solver receives them, and the temporary element list through which one
// sampling pass hands its results on.

#include <array>
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "geometry_control/xf_cache.h"
#include "kivran/real.h"

namespace kivran::subgrid_sampling {

using kivran::real;

inline constexpr int kMaxSgsDomains = 100;
inline constexpr real kNoValue = real(-99999);
inline constexpr real kEmptyBelow = real(-99998);  // a value at or below this is empty
inline constexpr int kMethodA = 1;
inline constexpr int kMethodB = 2;
inline constexpr int kMethodC = 12;

// Element kinds of the records, the temporary list and the check files.
enum SgsKind : int { kCell = 1, kUFace = 2, kVFace = 3, kCorner = 4 };

// The settings sampling reads, gathered from the control file's settings and the geometry
// control reader's values of the working domain.
struct SgsSettings {
  bool on = false;
  int approach = kMethodB;
  int radius_method = 0;   // 0 resistance, 1 hydraulic
  int zpt_maxmin = 1;      // 0 ignore, 1 minimum, 2 median, 3 centre
  bool material_on = false;
  int depth_method = 2;
  double depth_output_fraction = 0.5;
  int map_cutoff_method = 2;
  int hr_interp_approach = 0;
  bool partial_warning = false;
  double zh_sample_ratio = 1.0;
  double grid_max_null_frac = 0.5;
  double partial_null_frac1 = 0.1;
  double partial_null_frac2 = 0.9;
  double max_sample_freq = 31;      // the grid limit of the working domain
  double tin_max_sample_freq = 31;  // the TIN limit
  double grid_sample_distance = -1;  // of the working domain; negative: not given
  double tin_sample_distance = -1;
  bool verbose = false;
  bool process_all_grid = false;
};
// The settings as they stand now for `domain`.
SgsSettings sgs_settings(int domain);

// One element kind's record of a domain: every field is nx x ny over the padded grid,
// element (i, j) at (i - 1) + (j - 1) * nx, the layout the solver library reads.
struct SgsRecord {
  int nx = 0, ny = 0;
  int lowpos_layers = 0;                 // 2 for cells and corners, 1 for faces
  std::array<std::vector<real>, 7> p;    // p1..p7 (cells and corners use p1..p4)
  std::array<std::vector<real>, 4> mn;   // faces, with sub-grid materials only
  std::vector<real> zmax, zmean, zmedian, zcentre;
  std::vector<std::int32_t> ztag;
  std::vector<real> zlowpos;  // layer L of (i, j) at at(i, j) + (L - 1) * nx * ny
  std::vector<real> hav, zhr;
  std::vector<real> bed;  // the depth-output bed elevation (negated), once set-up has set it
  bool allocated() const { return nx > 0 && !zmean.empty(); }
  bool contains(int i, int j) const { return i >= 1 && i <= nx && j >= 1 && j <= ny; }
  std::size_t at(int i, int j) const {
    return static_cast<std::size_t>(i - 1) + static_cast<std::size_t>(j - 1) * static_cast<std::size_t>(nx);
  }
  real& lowpos(int i, int j, int layer) {
    return zlowpos[at(i, j) + static_cast<std::size_t>(layer - 1) * static_cast<std::size_t>(nx) *
                                 static_cast<std::size_t>(ny)];
  }
  int parameter_count() const { return lowpos_layers == 1 ? 7 : 4; }
};

// The z shape element lists of a domain.
struct SgsZShapeList {
  std::vector<std::int32_t> kind, i, j;
};

struct SgsDomainRecords {
  SgsRecord zc, zu, zv, zh;
  SgsZShapeList zsh;
  std::vector<real> map;  // the map cut-off output, with a cut-off method above 1
  SgsRecord& of(int kind);
};

// The temporary element list of one sampling pass: entry k of every field belongs to
// entry k of the Zpt list (0-based here).
struct SgsTemporary {
  std::array<std::vector<real>, 7> p;
  std::vector<real> zmax, zmean, zmedian, zcentre;
  std::vector<std::int32_t> ztag;
  std::array<std::vector<real>, 2> zlowpos;
  bool allocated() const { return !zcentre.empty() || allocated_empty; }
  bool allocated_empty = false;  // allocated for no entries
  std::size_t size() const { return zcentre.size(); }
};

// Method C: every element of the working grid keeps its own samples on one lattice.
// A cell holds f x f samples, a u or v face f, a corner z x z (f the sample frequency, z
// the corner frequency); (kx, ky) along local x and y is stored at (kx - 1) f + ky.
struct SgsSampleRecord {
  std::int32_t n = 0, i = 0, j = 0;
  real cell_size = 0;
  std::vector<real> zsgs;
  std::vector<std::int32_t> mat_id;      // faces, with sub-grid materials only
  std::vector<std::uint8_t> zsgs_flag;   // 1: written since the flags were last cleared
};
// One element kind over the padded grid, record (i, j) at (i - 1) + (j - 1) nx.
struct SgsSampleTable {
  int nx = 0, ny = 0;
  std::vector<SgsSampleRecord> records;
  bool empty() const { return records.empty(); }
  bool contains(int i, int j) const { return i >= 1 && i <= nx && j >= 1 && j <= ny && !records.empty(); }
  SgsSampleRecord& at(int i, int j) {
    return records[static_cast<std::size_t>(i - 1) + static_cast<std::size_t>(j - 1) * static_cast<std::size_t>(nx)];
  }
};
inline constexpr int kMaxSgsLevels = 100;
struct SgsSampleStore {
  std::array<std::int32_t, kMaxSgsLevels> level_zh_frequency{};
  int frequency = 0, frequency_sq = 0, zh_frequency = 0;  // the working level's
  int log_unit = 0;  // the simulation log of the set-up that allocated the store
  std::array<SgsSampleTable, 4> tables;  // cells, u faces, v faces, corners (kind - 1)
  std::vector<std::int32_t> vx_mat_id;   // the material grid on the sample lattice
  int vx_nmxd = 0, vx_mmxd = 0;
  double vx_spacing = 0;
  std::vector<real> breakline_delta;
  SgsSampleTable& of(int kind) { return tables[static_cast<std::size_t>(kind - 1)]; }
};

struct SgsState {
  std::array<SgsDomainRecords, kMaxSgsDomains> domains;
  SgsTemporary tmp;
  std::vector<geometry_control::XfPoint> tmp_rec;  // entries stored by the last update
  std::vector<real> tmp_zadd;
  bool tmp_rec_allocated = false, tmp_zadd_allocated = false;
  std::int64_t tmp_count = 0;
  // Sample counts of the last sampling pass; -1 not set.
  int sample_count_face = -1, sample_count_cell = -1, sample_count_corner = -1;
  // The z shape entry count the sizing scan accumulated.
  std::int64_t zsh_entry_count = 0;
  // Method C: the active window's offsets and the lattice's point counts. The readers'
  // lattice points go to `tmp_rec` (n the sample row along local y, m the sample column
  // along local x, both from the window's lower left; `tmp_count` of them).
  std::int32_t c_offset1 = 0, c_offset2 = 0, c_points1 = 0, c_points2 = 0;
  SgsSampleStore c_store;
  void reset() { *this = SgsState{}; }
};
SgsState& sgs_state();
SgsDomainRecords& sgs_domain(int domain);  // 1-based; the end of the run outside 1..100

// Records of domain 1 at set-up; adds the sub-grid share to the two memory counters and
// returns 0, or the first failing allocation's non-zero code.
int sgs_allocate_coefficients(int log_unit, std::int64_t nx, std::int64_t ny, std::int64_t& reals,
                              std::int64_t& integers);
// The records of one domain for a padded grid of nx x ny (a quadtree level takes its own
// while its geometry is read), without a report; 0, or non-zero when memory ran out.
int sgs_allocate_domain_records(int domain, std::int64_t nx, std::int64_t ny);
void sgs_release_domain_records(int domain);
// Every element of the domain flat at z.
void sgs_init_domain_arrays(int domain, real z);
// The temporary list for `count` entries (ADD amounts all -99999).
void sgs_allocate_tmp(std::int64_t count);
// Releases the temporary lists and resets the sample counts; may run any number of times.
bool sgs_free_temp_arrays();
// Releases the records of domains 1..n_domains.
void sgs_deallocate(int log_unit, int n_domains);

// A numbered error, then the fatal exit.
[[noreturn]] void sgs_fatal(const std::string& line1, const std::string& line2 = {});
// "Should not be here" with what, then the fatal exit.
[[noreturn]] void sgs_should_not_be_here(const std::string& what);

}  // namespace kivran::subgrid_sampling
