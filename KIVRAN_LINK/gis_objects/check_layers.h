#pragma once
// Check and output layer kinds of the engine and write_files, which names, heads and
// opens a new layer of one kind. The time-series kinds add one column per output time.

#include <span>
#include <string>
#include <string_view>

#include "gis_objects/layer_schemas.h"

namespace kivran::gis_objects {

// Output times of the time-series layers, shared with the writers of their values.
struct TimeSeriesColumns {
  double origin_hours = 0.0;    // time of the first output
  double interval_hours = 0.0;  // time between outputs
  int stored_count = 0;         // stored output times of the 1D network's series
  int stride = 1;               // every how many output times one column is written
  void reset() { *this = TimeSeriesColumns{}; }
};
TimeSeriesColumns& time_series_columns();

// Time-column bounds of a layer: MapInfo layers take 245 time columns, shapefiles 120.
inline constexpr int kMaxTimeColumnsMif = 245;
inline constexpr int kMaxTimeColumnsShp = 120;

// The fixed columns of a check or output kind ("nwk_C", "1d_mmH", "PLOT_R", "TS" ...);
// nullptr when the code is not a kind. `mif_layer` selects the MapInfo form of "TS".
const ColumnList* check_layer_columns(std::string_view kind, bool mif_layer);
// True for "TS", "TSF", "TSL", "TSMB" and "TSMB1d2d".
bool is_time_series_kind(std::string_view kind);
// Name of the time column for t hours: "t1_50" for 1.5, "t_0_25" for -0.25.
std::string time_column_name(double hours, int decimals = 2);
// The most decimals a time column's name takes to stay distinct from its neighbours'.
inline constexpr int kMaxTimeColumnDecimals = 5;

// Sets the pending header schema to the kind's columns (time columns included), opens
// prefix + "_" + kind + suffix + ext for output and writes its header; the layer id comes
// back in gis_id. count/start_hours/interval_s are read for the time-series kinds only
// (count <= 0: use the stored output times). An unknown kind or an extension other than
// ".mif" and ".shp" is an internal error that ends the run.
void write_files(std::string_view kind, std::string_view prefix, std::string_view suffix,
                 std::string_view letters, std::string_view ext, int log_unit, int& gis_id,
                 int count = -1, double start_hours = 0.0, double interval_s = 0.0);

// One check object with its record text: a point at (x, y), or a line of two points. The
// style clause is taken in MapInfo output only.
void write_check_point(int layer, double x, double y, const std::string& record, const std::string& style);
void write_check_line(int layer, double x1, double y1, double x2, double y2, const std::string& record,
                      const std::string& style);
// A point (`point`), or a line of two or a polyline of more vertices, with its record; nothing
// when the layer is not open.
void write_check_vertices(int layer, bool point, std::span<const double> x, std::span<const double> y,
                          const std::string& record, const std::string& style);

}  // namespace kivran::gis_objects
