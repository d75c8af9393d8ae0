#pragma once
// Binary interface files of the outside drainage package: flows (and constituents) at named
// locations, one group of records per time step. The reader tells five byte layouts apart
// from the first six header records, then reads the header and the steps in that layout.
//
// Uses core only, so the advection-dispersion libraries can compile it as it is.

#include <cstdint>
#include <span>
#include <string>
#include <vector>

#include "kivran/real.h"

namespace kivran::boundary_database {

// 1, 2: stream (8-byte reals / reals of the build); 3, 4: record-framed (same two widths);
// 5: stream that still holds the record counts of a framed file, skipped unchecked.
inline constexpr int kZqUnrecognised = 0;
inline constexpr int kZqMaxLocations = 100000;
inline constexpr int kZqMaxConstituents = 1000;
inline constexpr double kZqMaxStepGapSeconds = 1.0e7;
inline constexpr std::int64_t kZqOversizeDay = 99999999;

struct ZqHeader {
  std::string title_1, title_2, title_3, title_4;
  std::int32_t start_date = 0;
  double start_time = 0;
  std::string source_name;  // 20 characters
  std::int32_t location_count = 0;
  std::int32_t constituent_count = 0;
  double area = 0;
  std::vector<std::string> location_names;  // 16 characters each
  std::vector<std::string> constituent_names, constituent_units;
  std::vector<std::int32_t> constituent_unit_codes;
  double flow_conversion = 0;
  bool packed() const;  // the header's location names and steps are packed
};

struct ZqStep {
  std::int32_t julian_day = 0;
  double time_of_day = 0;
  double step_length = 0;
  std::vector<double> flows;                      // one per location
  std::vector<std::vector<double>> constituents;  // [location][constituent], 0 for packed steps
};

// An interface file held in memory and read in one of the five layouts. Status of a read:
// 0 ok, negative at the end of the file, positive for any other failure.
class ZqFile {
 public:
  bool load(const std::string& path);  // false when the file cannot be read
  void start(int variant);             // rewinds and selects the layout
  int read_header(ZqHeader& h, bool first_six_only = false);
  int read_step(const ZqHeader& h, ZqStep& s);
  int variant() const { return variant_; }

 private:
  int begin_record();                     // framed: next record; stream: nothing
  int take(void* out, std::size_t n);     // the next n bytes of the record or stream
  int skip(int n_fields);                 // variant 5: anonymous 4-byte fields
  int read_int(std::int32_t& v);
  int read_real(double& v);
  int read_text(std::string& s, std::size_t width);

  std::vector<unsigned char> bytes_;
  std::size_t pos_ = 0;
  std::size_t record_end_ = 0;  // framed: end of the current record's data
  std::size_t next_record_ = 0;
  int variant_ = 0;
  bool oversize_ = false;
};

int zq_header_plausible(int status, std::int64_t location_count, std::int64_t constituent_count,
                        std::int64_t start_date, double start_time, double area);
// The variant (1 to 5, or kZqUnrecognised) with the counts of the accepted header.
int zq_recognise_variant(const std::string& file, int& location_count, int& constituent_count);

bool zq_is_leap_year(std::int64_t year);
std::int64_t zq_day_number(std::int64_t julian_day);
double zq_elapsed_seconds(std::int64_t julian_day_1, double time_1, std::int64_t julian_day_2, double time_2);

// The export's work. `location_names` holds the sought name in element 0 (one location) or
// receives one name per location (all locations); `values` is max_steps long per column.
void zq_read_swmm_int_file(const std::string& file_name, bool all_locations,
                           std::span<std::string> location_names, std::span<real> times, std::span<real> values,
                           int max_steps, int max_locations, int& step_count, int& location_count, bool& found,
                           bool size_only);

}  // namespace kivran::boundary_database
