#pragma once
// XZ cross-sections turned into level-ordered property tables (storage width, flow width, flow
// area, wetted perimeter, vertical resistance factor per level), the table check file writer,
// the averaged section of a channel between two end sections, and two small lookups.

#include <cstdint>
#include <span>
#include <string>
#include <string_view>

#include "kivran/real.h"

namespace kivran::structure_hydraulics {

inline constexpr std::int32_t kMaxSectionLevels = 100;

// The six columns of a processed section table, each of at least the table's capacity.
struct SectionColumns {
  std::span<real> level, storage_width, flow_width, area, perimeter, vert_res;
};
struct ConstSectionColumns {
  std::span<const real> level, storage_width, flow_width, area, perimeter, vert_res;
  ConstSectionColumns() = default;
  ConstSectionColumns(std::span<const real> level_, std::span<const real> storage_width_,
                      std::span<const real> flow_width_, std::span<const real> area_,
                      std::span<const real> perimeter_, std::span<const real> vert_res_)
      : level(level_), storage_width(storage_width_), flow_width(flow_width_), area(area_),
        perimeter(perimeter_), vert_res(vert_res_) {}
  ConstSectionColumns(const SectionColumns& c)  // NOLINT: a filled table is read as is
      : ConstSectionColumns(c.level, c.storage_width, c.flow_width, c.area, c.perimeter, c.vert_res) {}
};

// What the caller knows of one XZ section before it is processed.
struct XzSectionRequest {
  std::string_view label;         // "...processing XZ table for <label>..."
  std::string_view section_name;  // quoted in the messages
  std::string_view source_name;   // quoted in the messages
  real top_level = 0;             // used when above the bed and |top| > 1e-6
  real increment = 0;             // >= 0.01 the step; (0, 0.01) automatic; < 0 a number of levels
  double x = -99999.0, y = -99999.0;  // where its messages are placed
  real reference_n = 0;           // <= 1e-5: none
  bool effective_area = false;    // the flow area column is the effective area
  bool point_codes = false;       // codes of 2 mark the main channel
  bool material = false;          // roughness values are material ids
  bool manning = false;           // roughness values are Manning's n
};

// Processes one section: sizing (only the number of levels) or processing (the table).
// roughness returns relative resistance factors, codes the sub-section separators.
// Errors are numbered messages, set `error` and leave the table unfilled; more levels than
// the capacity while processing ends the run.
void jo_process_xs(const XzSectionRequest& req, real& section_n, std::span<const real> distance,
                   std::span<const real> elevation, std::span<real> roughness, std::span<real> codes,
                   std::int32_t n, const SectionColumns& table, std::int32_t capacity, std::int32_t& n_levels,
                   std::string& flags, real& bed_level, real& left_bank_top, real& right_bank_top, bool sizing,
                   bool& error);

// Which block check_section_conveyance writes (the first switch set wins, in this order).
struct CheckBlockKind {
  bool nodal_area = false;
  bool loss_table = false;
  bool processed_table = false;
  bool xz_listing = false;
  bool effective_area = false;
  bool levels_off = false;
};

// One table's block in _1d_ta_tables_check.csv (nothing unless the check files are on and the
// file is open). distance, elevation and factor are the XZ points (n_points of them).
void check_section_conveyance(std::string_view title, real section_n, std::string_view type_text,
                              std::span<const real> distance, std::span<const real> elevation,
                              std::span<const real> factor, std::int32_t n_points, const ConstSectionColumns& table,
                              std::int32_t n_levels, real bed_level, const CheckBlockKind& kind);

// The average of two tables compared by depth above each table's first level; the result is
// left in `first` with `n_result` rows. copy_only copies `second` into `first`.
void interp_channel_section(bool copy_only, std::string_view channel_name, real manning_n, const SectionColumns& first,
                            std::int32_t n_first, const SectionColumns& second, std::int32_t n_second,
                            std::int32_t& n_result);

// 1-based position of the first id equal to `id` (case, quotes and blanks ignored); position
// is left unchanged and not_found set when the list is empty or holds no such id.
void find_id_in_list(std::span<const std::string> ids, std::string_view id, std::int32_t& position, std::int32_t count,
                     bool& not_found);

// The Manning's n of a material of the model's materials table.
bool material_value_lookup(std::int32_t material_id, real& value);

}  // namespace kivran::structure_hydraulics
