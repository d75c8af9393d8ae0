#pragma once
// The attributes of one plot-output or reporting-location object, read the same way for the
// grid and for the quadtree mesh: the type text (256 characters) and the label (30), or for a
// reporting location the label alone with the type its geometry gives; the line forms of the
// types; the report of an object of a kind the readers do not take. Where the two schemes
// differ the caller says so by a named field of the rules; the cells are the caller's.

#include <cstddef>
#include <string>
#include <string_view>

#include "gis_objects/read_next_object.h"

namespace kivran::gis_objects {

enum class PoGeometry { kPoint, kLine, kRegion };

// How a reader takes a plot-output or reporting-location record; the grid's and the mesh's
// readers differ only as their records below say.
struct PoAttributeRules {
  // The type a reporting-location region stands for; empty: the region is refused with
  // ERROR 0506 and the run ends.
  std::string_view rl_region_type;
  // A record that ends before its attributes are read, or cannot be read: true stops the run
  // with ERROR 2823; false hands back kShort for a short record (the reader's end of the layer)
  // and ends the run through gis_error_exit for an unreadable one.
  bool record_fault_2823 = false;
  // A "SQ" in the types text is reported with ERROR 2551 (the run goes on).
  bool sq_is_error = true;
  // Blank lines the log puts before these messages.
  int message_blank_lines = 1;
};

// The grid's plot-output readers (kdrdmi_region).
inline constexpr PoAttributeRules kGridPoAttributeRules{
    .rl_region_type = {}, .record_fault_2823 = false, .sq_is_error = true, .message_blank_lines = 1};
// The mesh's location reader: a reporting-location region is a volume location, a record that
// does not read stops the run, a "SQ" type is simply matched against the kind tables.
inline constexpr PoAttributeRules kMeshPoAttributeRules{
    .rl_region_type = "VOL#", .record_fault_2823 = true, .sq_is_error = false, .message_blank_lines = 0};

enum class PoAttributeStatus { kOk, kShort };

// Reads the attributes of `record` into `po` (fresh): the types and the label, or for a
// reporting location the label alone; `x`, `y` locate the messages, `error_flag` is set by the
// errors that end the run later; `activity` names the reading in gis_error_exit.
PoAttributeStatus read_po_attributes(const std::string& record, PoGeometry geometry, bool reporting_location,
                                     const PoAttributeRules& rules, std::string_view activity, double x,
                                     double y, PoRecord& po, bool& error_flag);

struct PoLineAliasRules {
  // "H_", "D_", "HU" and "HD" take their line forms too (not only "V_").
  bool level_forms = true;
  // Characters an "HU" or "HD" gives up to "H1"/"H2": 3 puts a blank after the new pair (the
  // character behind the old pair goes), 2 keeps the character behind it.
  std::size_t structure_span = 3;
};

// The types text of a line or polyline with its line forms, each the first occurrence found
// ignoring case: "V_" as "VL", then "H_" as "HL", "D_" as "DL", "HU" as "H1", "HD" as "H2".
std::string po_line_types(std::string types, const PoLineAliasRules& rules);

struct IgnoredObjectRule {
  std::string_view used;  // what the reader takes: "Only Points, ... used."
  bool is_error = false;  // "GIS SUPPORTED OBJECT IGNORED == ERROR": ERROR 2073 and the end of the run
  bool blank_line_when_unlocated = false;  // the log's blank line before a message without a place
};

// WARNING 2073 (or ERROR 2073) for an object that the reader does not take, at (x, y) or
// without a place when x is core::kNoLocation.
void report_ignored_object(const IgnoredObjectRule& rule, const std::string& type_name, double x, double y,
                           bool& error_flag);

}  // namespace kivran::gis_objects
