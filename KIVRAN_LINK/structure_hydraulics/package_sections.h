#pragma once
// Channel sections taken from the data files of two outside river packages: the MIKE 11
// network file (link channels) and processed cross-section text file, and the ULMA model data
// and processed data files. Each reader rewinds the file open on the caller's unit, finds the
// channel's section and, in the reading pass, fills the property table and writes its block
// to the table check file; the sizing pass only counts rows.

#include <cstdint>
#include <span>
#include <string>
#include <string_view>

#include "kivran/real.h"
#include "structure_hydraulics/section_processing.h"

namespace kivran::structure_hydraulics {

// What the element data reader knows of the channel whose section is sought.
struct SectionReference {
  std::string channel_id;    // 36 characters
  std::string channel_type;  // 8 characters
  real manning_n = 0;
  real us_invert = real(-99999.0), ds_invert = real(-99999.0);  // set here when unset
  std::string branch;        // MIKE 11 branch
  std::string topo_id;       // MIKE 11 topo ID, or the ULMA section label
  std::int32_t chainage = 0;
};

inline constexpr std::int32_t kMaxLinkChannelLevels = 100;

// A link channel of a MIKE 11 network file. attribute_length below -99998 is unset: the
// channel's length then comes from the branch definition.
void read_link_channel_sections(int unit, std::string_view file_name, SectionReference& ref, double x, double y,
                                const SectionColumns& table, std::int32_t& n_rows, real attribute_length,
                                real& channel_length, bool sizing, bool& error);
// The processed table of a MIKE 11 cross-section by branch, topo ID and chainage.
void read_processed_sections(int unit, std::string_view file_name, SectionReference& ref, double x, double y,
                             const SectionColumns& table, std::int32_t& n_rows, bool sizing, bool& error);

// The points of a ULMA section (SECTION mode): up to the caller's maximum.
struct XzPoints {
  std::span<real> offset, elevation, manning_n, code;
  std::int32_t max_points = 0;
};
// A ULMA section by its label, from the model data file (section_mode) or the processed data
// file. bank tops: both elements of each pair take the value.
void read_ulma_sections(int unit, std::string_view file_name, SectionReference& ref, real manning_n, double x,
                        double y, const XzPoints& points, const SectionColumns& table,
                        std::span<real, 2> left_bank_top, std::span<real, 2> right_bank_top, std::int32_t& n_rows,
                        bool section_mode, std::int32_t label_width, bool sizing, bool& error);

// Flow widths of a table given by levels, storage widths and areas: width times area over the
// storage area below the level (the width itself while that area is 0).
void flow_widths_from_storage(const SectionColumns& table, std::int32_t n_rows);

}  // namespace kivran::structure_hydraulics
