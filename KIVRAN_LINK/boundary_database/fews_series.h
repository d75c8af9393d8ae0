#pragma once
// Time series written by the FEWS forecasting system (PI XML and the three-header CSV
// layout), the run period such a file sets, and the grids.xml that describes our raster
// output grid back to FEWS.
//
// The readers work line by line with substring searches: an element, its attributes and its
// closing tag stand on one line. Messages go to the console (the run period also to the
// log); fatal ones end the run through the premature exit. The series readers use core only,
// so the advection-dispersion libraries can compile them as they are.

#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "boundary_database/bc_database.h"
#include "core/dates.h"
#include "kivran/real.h"

namespace kivran::boundary_database {

inline constexpr std::size_t kFewsLineLength = 1000;
inline constexpr double kFewsDefaultMissing = -99999.0;

// One series with its header texts (FEWS_TS_TYPE). `times` and `values` count from 1 in the
// files' terms; here they are plain vectors of `count` elements after a reading call.
struct FewsTimeSeries {
  std::string type;          // 100
  std::string locationId;    // 250
  std::string parameterId;   // 100
  std::string timeStep;      // 100, the attribute text
  std::int32_t time_step = 0;  // seconds
  std::string startDate;     // 100, the attribute text
  core::date_record start_date;
  std::string endDate;       // 100
  core::date_record end_date;
  real missing_value = real(kFewsDefaultMissing);
  std::int32_t count = 0;
  std::vector<real> times;   // hours
  std::vector<real> values;
};

struct FewsState {
  core::date_record start_date;  // origin of FEWS CSV series; seconds 0 = 1970-01-01
  std::int32_t csv_capacity = 0;
  // grids.xml
  std::string geodatum;
  bool geodatum_given = false;
  bool grids_enabled = true;
  void reset() { *this = FewsState{}; }
};
FewsState& fews_state();

// Content of the named element on a line (blank when it is empty). Ends the run when the
// element or its end is not on the line.
std::string fews_tag_value(std::string_view line, std::string_view name);
// Date and time out of an attribute text (date="YYYY-MM-DD" time="HH:MM:SS"), seconds set.
void fews_attr_date(std::string_view text, core::date_record& date);
std::int32_t fews_time_step_seconds(std::string_view text);
void fews_series_reset(FewsTimeSeries& series);

void read_fews_xml_series(const std::string& file, const std::string& location_id,
                          const std::string& parameter_id, FewsTimeSeries& series, bool size_only);
void read_fews_csv_series(const std::string& file, const std::string& id_1, const std::string& id_2,
                          const std::string& id_3, FewsTimeSeries& series, bool size_only);

// The run period of a FEWS input file: the start as text and the duration in hours.
void fews_csv_duration(const std::string& file, int log_unit, std::string& start_text, real& duration);
void fews_xml_duration(const std::string& file, int log_unit, std::string& start_text, real& duration);

void write_grids_xml(const std::string& path, const std::string& location_id, std::int32_t last_i,
                     std::int32_t first_i, std::int32_t last_j, std::int32_t first_j, double cell_size,
                     double x_origin, double y_origin);

// The interface-file and FEWS readers behind the boundary database's source hooks: one ZQ
// location, a FEWS XML or CSV series.
void zq_one_location(const std::string& file, const std::string& location, std::span<real> times,
                     std::span<real> values, int capacity, int& step_count, bool& found, bool size_only);
void fews_xml(const std::string& file, const std::string& location, const std::string& parameter, FewsSeries& s,
              bool size_only);
void fews_csv(const std::string& file, const std::string& id_1, const std::string& id_2, const std::string& id_3,
              FewsSeries& s, bool size_only);

// The hours a FEWS input file covers: the control file's FEWS command sets the run's end time
// by it, and the origin of the FEWS CSV series read later in the run.
double fews_duration_hours(const std::string& file, bool csv, int log_unit);

}  // namespace kivran::boundary_database
