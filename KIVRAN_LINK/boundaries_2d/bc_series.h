#pragma once
// One lookup of a boundary's table or series in the boundary database, as every reader of the
// 2d_bc layers asks for it: the grid's reader for its slots' tables, the mesh's for its
// records' series.

#include <string_view>

#include "boundary_database/bc_database.h"

namespace kivran::boundaries_2d {

struct BcSeriesRequest {
  std::string_view type;   // the table's type, as looked up
  std::string_view name;   // the boundary's name
  std::string_view label;  // where the object is, for the messages
  std::string_view flags;  // the object's flags (its sub type)
  int column_count = 2;
  int counter = 0;     // the description counter so far
  int check_unit = 0;  // the tables check file, 0 for none
  int log_unit = 0;
  std::string_view database_file, event_text, event_name;
};

// The call for `q`, with the run's events and the zero-flow settings; the caller gives its
// columns and capacity (or size_only) and reads the counter back.
boundary_database::BoundaryCall bc_series_call(const BcSeriesRequest& q);

}  // namespace kivran::boundaries_2d
