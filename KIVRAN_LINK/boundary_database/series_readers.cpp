// The interface-file and FEWS readers behind the boundary database's source hooks.

#include <span>
#include <string>

#include "boundary_database/bc_database.h"
#include "boundary_database/fews_series.h"
#include "boundary_database/zq_interface.h"

namespace kivran::boundary_database {

namespace {

// Copies what the reader delivered into the caller's record. assign replaces the old contents, so
// a reused FewsSeries keeps no points from an earlier read, and count is taken as the reader gave
// it instead of being derived from the vectors' sizes.
void hand_over(const FewsTimeSeries& t, FewsSeries& s) {
  s.count = t.count;
  s.times.assign(t.times.begin(), t.times.end());
  s.values.assign(t.values.begin(), t.values.end());
}

}  // namespace

void zq_one_location(const std::string& file, const std::string& location, std::span<real> times,
                     std::span<real> values, int capacity, int& step_count, bool& found, bool size_only) {
  // The interface-file reader works on a list of locations, so the single name is wrapped in an
  // array of one; the literal 1 passed after capacity must match its length. The number of
  // locations that comes back is dropped.
  std::string names[1] = {location};
  int location_count = 0;
  zq_read_swmm_int_file(file, false, names, times, values, capacity, 1, step_count, location_count, found,
                        size_only);
}

void fews_xml(const std::string& file, const std::string& location, const std::string& parameter, FewsSeries& s,
              bool size_only) {
  FewsTimeSeries t;
  read_fews_xml_series(file, location, parameter, t, size_only);
  hand_over(t, s);
}

void fews_csv(const std::string& file, const std::string& id_1, const std::string& id_2, const std::string& id_3,
              FewsSeries& s, bool size_only) {
  FewsTimeSeries t;
  read_fews_csv_series(file, id_1, id_2, id_3, t, size_only);
  hand_over(t, s);
}

// Both duration readers also deliver a start text, which is dropped here. The duration starts at
// 0, so that is the result if a reader leaves it untouched.
double fews_duration_hours(const std::string& file, bool csv, int log_unit) {
  std::string start;
  real duration = 0;
  if (csv)
    fews_csv_duration(file, log_unit, start, duration);
  else
    fews_xml_duration(file, log_unit, start, duration);
  return static_cast<double>(duration);
}

}  // namespace kivran::boundary_database
