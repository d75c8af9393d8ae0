#pragma once
// The reader through which the geometry and boundary control readers turn the objects of
// a GIS layer into values on the current 2D domain: one object per call, its attribute
// record interpreted in the mode the call selects, its sections applied to the grid.

#include <array>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "gis_objects/cell_selection.h"

namespace kivran::gis_objects {

inline constexpr int kObjectWorkCapacity = 500000;  // vertices of one section

struct ObjectsWithAttributesCall {
  int gis_id = 0;
  int log_unit = 0;
  int object_ordinal = 0;  // kept by the caller
  SelectionMode mode;      // modify_conveyance and its factor come from the geometry command
  bool invert = false;
  ValueGrids grids;
  // Gauge data: the records (the current one is gauge_records[gauge_count - 1]).
  std::vector<GaugeRecord>* gauge_records = nullptr;
  int gauge_count = 0;
  int attribute_count = 0;
  int domain = 1;
  std::string default_condition;
  bool value_from_grid = false;  // conditional: value from plane 1 of the condition grid
  int value_column = 1;
  int selected_count = 0;  // out: the last section's count
};

// A call over the layer at `path`, opened for input with its header read and its attributes
// counted, for `log_unit` and `domain`; the caller closes the layer.
ObjectsWithAttributesCall open_objects_with_attributes(const std::string& path, int log_unit, int domain);

// Handles the next object of the layer (the objects that cannot be typed before it are
// passed over); does nothing once the layer is at its end.
void read_gis_objects_with_attributes(ObjectsWithAttributesCall& call);

// ERROR 2148 with the record's data line: the run ends.
[[noreturn]] void attribute_read_error(const std::string& record);

// The console's echo of one section as it is applied: its shape and what it is given
// ("VERBOSE"), then the number of cells (or points) it took, on the same line; without
// "VERBOSE" only the number.
void echo_section_shape(SectionShape::Kind kind, int n, int nr, const std::string& text);
void echo_section_count(int count, bool verbose, std::string_view unit);

// WARNING 2073 for an object other than a point, line, polyline or region (at its first vertex
// when its coordinates were read), or ERROR 2073 and the end of the run under "GIS SUPPORTED
// OBJECT IGNORED == ERROR".
void object_ignored(bool coords_read, double x, double y, const std::string& type_name);

// The condition of a CONDITIONAL object: one number is the upper bound (lower -9e9), two
// are the lower and upper bounds; anything else ends the run with ERROR 2344.
void parse_condition(const std::string& condition, float& lower, float& upper);

}  // namespace kivran::gis_objects
