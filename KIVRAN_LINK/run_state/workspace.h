#pragma once
// The layout of the five workspace arrays: slices are appended at the running next-free
// position of their array and their 1-based offsets kept in tables, one entry per 2D domain
// for the per-domain fields and one offset for each model-wide field. The memory report is
// written as the layout advances. Nothing is allocated here: the main program allocates the
// arrays from the final sizes.

#include <array>
#include <cstdint>
#include <map>
#include <string>
#include <string_view>
#include <vector>

#include "kivran/real.h"

namespace kivran::run_state {

inline constexpr int kMaxDomains = 100;
inline constexpr std::int64_t kHeaderElements = 20;
inline constexpr std::int64_t kHeaderTextCells = 1280;
inline constexpr int kSubdomainLinkIntegers = 18;
inline constexpr int kSubdomainLinkReals = 6;
inline constexpr int kTemporaryOffsetCount = 100;

enum WsArray : int { kReal = 0, kInteger, kLogical, kReal8, kText4 };
using WsPositions = std::array<std::int64_t, 5>;

// Bytes of a set of elements of the five arrays, with w bytes per REAL.
std::int64_t workspace_bytes(const WsPositions& elements, int w);
// Megabytes of 1,000,000 bytes, truncated.
std::int64_t megabytes(std::int64_t bytes);

// The mass-balance records a run of `span_s` seconds keeps, at least 1. The classic scheme
// writes one record per given step of `interval_s`; the solver libraries write one at the
// start, one at every `interval_s` after it and, when the end falls between two of those,
// one more at the end.
std::int64_t mass_balance_record_count(double span_s, double interval_s, bool classic);

// The boundary sizes of one domain, as the boundary scan leaves them.
struct BcSizeRecord {
  std::int32_t nht = 0, nhs = 0, nhq = 0, nqt = 0, nqc = 0, nvt = 0, nvc = 0, nbc = 0, nst = 0, nsh = 0;
  std::int32_t ht_max_length = 0, hs_max_length = 0, hq_max_length = 0, qt_max_length = 0, vt_max_length = 0;
  std::int32_t nsx = 0, nhx = 0, nwp = 0, wp_max_length = 0, wp_table_length = 0;
  std::int32_t st_max_length = 0, sh_max_length = 0, nvgt = 0, vg_max_length = 0;
  std::int32_t sa_input_count = 0, max_sa_cells = 0, rf_gauge_count = 0;
  bool operator==(const BcSizeRecord&) const = default;
};

// What the layout of one domain reads of the domain.
struct DomainLayoutInputs {
  std::string label;  // 12 characters in the report
  std::int32_t n = 1, m = 1;  // cells along y and x, unpadded
  bool infiltration = false;
  bool fc_input = false;      // flow-constriction input read for the domain
  bool fc_cells = false;      // flow-constriction cells found
  bool embedded = false;      // nested in a parent domain
  bool advection_dispersion = false;
  bool morphology = false;
  bool stream_boundaries = false;
  bool wind_wave_boundaries = false;
  BcSizeRecord bc;
  std::int32_t variable_z_zpt_count = 0, fc_side_count = 0, layered_fc_side_count = 0;
  std::int32_t po_location_count = 0, lp_segment_count = 0, max_lp_segment_cells = 1;
  std::int32_t po_line_count = 0, max_po_object_cells = 1, max_po_line_cells = 1;
  std::int64_t np() const { return n + 4; }
  std::int64_t mp() const { return m + 4; }
  std::int64_t cells() const { return np() * mp(); }
};

// The run's settings that the per-domain layout tests.
struct LayoutSettings {
  int w = static_cast<int>(sizeof(real));
  std::int32_t solver_select = 1;  // 1 classic, 2 grid solver, 3 quadtree
  bool ram_optimisation = false;
  bool morphology = false;  // some domain uses the morphology module
  bool sgs = false;
  bool gridded_rainfall = false;
  bool map_ss = false, map_rfc_or_rfr = false, map_dt = false, map_rfml = false, map_t = false;
  bool map_r = false, map_rc = false;
  bool auto_terminate = false;
  bool manning_depth_tables = false;  // some material has an n versus depth table of more than 2 points
  bool embedded_domains = false;
  bool weir_or_cwf_layers = false;    // weir-factor or cell-width-factor layers read
  bool weirs_used = false;
  bool viscosity_method_b = false;
  bool user_defined_arrays = false;
  std::int32_t ud_integer = 0, ud_real = 0, ud_logical = 0;
  bool any_wind_wave = false;         // any domain has wind or wave boundaries
  bool wave_flag = false;             // the boundary scan's wave flag
  bool wave_radiation_stresses = false;
  bool cyclone = false;
  bool external_stress = false;
  bool mass_balance_output = false, mass_balance_corrector = false;
  bool maximums = false, minimums = false;
  bool time_cutoff = false;
  std::int32_t n_cut = 0;
  bool maximums_track_time = false;
  std::int32_t n_hazard = 0, n_types = 0;
  bool wet_dry_method_b = false;
  bool single_index = false;
  bool map_cutoff_vector = false;
  bool high_res_output = false;       // high-resolution grid output requested
  bool q_output_open = false, e_output_open = false;
  std::int32_t zone_count = 0;        // nZ
  std::int32_t resolution_factor = 1;
  std::int32_t ts_table_length = 5;   // nT
  bool po_method_b = false, po_online = false;
  bool rainfall_layer_cells = false;  // REAL 38/39 of the boundary component full size
  // The modules' set-up, which lays out a domain's morphology and advection-dispersion slices.
  void (*morphology_slices)(bool on, int domain, std::int64_t np, std::int64_t mp, WsPositions& next) = nullptr;
  void (*advection_dispersion_slices)(int domain, std::int64_t np, std::int64_t mp, WsPositions& next) = nullptr;
  bool is_grid_or_quadtree() const { return solver_select == 2 || solver_select == 3; }
};

// The model-wide sizes read after the domains.
struct ModelLayoutInputs {
  std::int64_t s = 0, u = 0;                 // boundary-scan link count and longest HX table
  std::int64_t xn = 0, xc = 0, e1 = 0, e2 = 3, e3 = 0;
  std::int64_t t1 = 0, t2 = 0;
  std::int64_t n_cyclone = 0, n_stepped = 0;
  std::int64_t q = 0, g = 0;                 // quadtree cells and faces
  bool mesh_output = false, mesh_format = false, mesh_vertex = false;
  bool caller_mass_balance = false;
  std::int64_t n_mass_balance = 1;
  std::int64_t n_routes = 0, max_route_cells = 0, max_route_cutoff_values = 0;
  bool route_output_requested = false;
  std::int64_t gauge_count = 0, object_records = 0;
  std::int64_t r1 = 0, r2 = 0, r3 = 0, a1 = 0, a2 = 0, m3 = 0;
  std::int64_t max_bc_table_length = 2;
};

// The slices of one layout. Per-domain slices are named "<component>.<array><k>" (for
// example "grid.R18", "bc.I30", "hyd.L5"); their offset tables hold one entry per domain.
class WorkspaceLayout {
 public:
  WorkspaceLayout();
  void set_log_unit(int unit) { log_unit_ = unit; }

  const WsPositions& sizes() const { return stored_; }
  const WsPositions& next() const { return next_; }
  std::int64_t offset(const std::string& name, int domain) const;  // 0 when not laid out
  std::int64_t model_offset(const std::string& name) const;
  std::int64_t size_of(const std::string& name, int domain) const;
  std::int64_t model_size_of(const std::string& name) const;
  // Total 2D cells and the largest padded dimension recorded per domain.
  std::int64_t max_padded(int domain) const { return max_padded_.at(static_cast<std::size_t>(domain)); }

  // One domain, components 1 to 21, with their memory lines.
  void lay_out_domain(int domain, const DomainLayoutInputs& d, const LayoutSettings& s);
  // The domain summary (after its sub-grid step); stores the positions back.
  void finish_domain(int domain, const DomainLayoutInputs& d, std::int64_t sgs_real, std::int64_t sgs_int,
                     const LayoutSettings& s);
  // The embedded-domain link slices of every domain (one element each).
  void lay_out_links(int n_domains);
  void store_positions() { for (int a = 0; a < 5; ++a) stored_[a] = next_[a]; }
  void write_linkage_summary(const LayoutSettings& s);

  // Model-wide groups 1 to 3 (before the map output grid) and 6 to 12 (after it).
  void lay_out_model_first(const ModelLayoutInputs& in, const LayoutSettings& s,
                           const std::vector<DomainLayoutInputs>& domains);
  void lay_out_model_rest(const ModelLayoutInputs& in, const LayoutSettings& s,
                          const std::vector<DomainLayoutInputs>& domains, std::int64_t rows, std::int64_t cols);
  // Final sizes and the totals of the report.
  void finish(const LayoutSettings& s);

  // Output mesh counts (group 4).
  std::int64_t mesh_z1 = 1, mesh_z2 = 1;
  std::int64_t temporary_start = 0;
  std::array<std::int64_t, kTemporaryOffsetCount> temporary_offsets{};
  std::array<std::int64_t, 4> temporary_blocks{};

 private:
  friend struct DomainSlices;  // lays out one domain's components
  std::int64_t append(WsArray a, std::int64_t count, const std::string& name);
  void share(WsArray a, const std::string& name);
  void alias(const std::string& name, const std::string& other);
  std::int64_t model_append(WsArray a, std::int64_t count, const std::string& name);
  void component_line(std::string_view label, const WsPositions& before);
  void group_line(std::string_view label, const WsPositions& before);
  void both(const std::string& text) const;

  int log_unit_ = 0;
  int domain_ = 0;
  std::string domain_label_;
  int w_ = static_cast<int>(sizeof(real));
  WsPositions next_{};
  WsPositions stored_{};
  WsPositions first_{};  // A0, I0, L0 of the current domain
  std::map<std::string, std::array<std::int64_t, kMaxDomains + 1>> offsets_;
  std::map<std::string, std::array<std::int64_t, kMaxDomains + 1>> counts_;
  std::map<std::string, std::int64_t> model_offsets_;
  std::map<std::string, std::int64_t> model_counts_;
  std::array<std::int64_t, kMaxDomains + 1> max_padded_{};
  std::int64_t temporary_end_ = 0;
};

}  // namespace kivran::run_state
