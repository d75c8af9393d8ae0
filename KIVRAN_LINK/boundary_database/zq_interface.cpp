// Interface files of the outside drainage package: recognition of the five layouts, the
// header and step records, the Julian-day calendar and the hydrograph extraction.

#include "boundary_database/zq_interface.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <fstream>
#include <iterator>

#include "core/console.h"
#include "core/paths.h"
#include "core/prompts.h"
#include "core/text.h"

namespace kivran::boundary_database {

namespace {

// Reads flow hydrographs from a binary interface file whose layout has to be worked out from its
// contents. ZqFile holds the whole file in memory and hands out fields in one of five layouts,
// which differ in record framing, real width and stray record counts. Recognition tries the
// layouts in turn until a header looks plausible; the extraction then reads the file twice, once
// to count the usable steps and once to keep them. Status codes run through it all: 0 is success,
// negative is the end of the data and positive is a bad read, and start() must set the layout
// before anything is read.
constexpr int kEndOfFile = -1;
constexpr int kBadRead = 1;

bool is_framed(int variant) { return variant == 3 || variant == 4; }
// Layouts 1 and 3 have 8-byte reals in every build; the others follow the width of the build's
// real.
std::size_t real_width(int variant) { return (variant == 1 || variant == 3) ? 8 : sizeof(real); }
// Layout 5 is read as a plain stream although record counts lie among its data, so the reader has
// to step over them.
int header_skips(int variant, int n) { return variant == 5 ? n : 0; }

std::string trim_right_copy(const std::string& s) { return std::string(core::trim_right(s)); }

}  // namespace

// Decides how names are stored, and for an area above zero how steps are. The comparison drops
// trailing blanks but keeps case and leading blanks.
bool ZqHeader::packed() const { return area > 0 || trim_right_copy(source_name) == "merux"; }

// Takes in the whole file so that it can be read again under another layout without going back to
// disk. An empty file loads too, and then fails recognition.
bool ZqFile::load(const std::string& path) {
  const auto found = core::find_input_path(path);
  std::ifstream in(found ? *found : core::to_host_path(path), std::ios::binary);
  if (!in) return false;
  bytes_.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
  return true;
}

// Rewinds for a new reading; the loaded bytes stay. The oversize flag must be cleared too, or a
// second pass would read the first merux steps as split.
void ZqFile::start(int variant) {
  variant_ = variant;
  pos_ = 0;
  next_record_ = 0;
  record_end_ = 0;
  oversize_ = false;
}

int ZqFile::begin_record() {
  // A stream has no record borders, so the position simply runs on from field to field.
  if (!is_framed(variant_)) return 0;
  // Jumps to the next record however much of the current one was used, so unread trailing fields
  // do no harm.
  pos_ = next_record_;
  // Ending exactly on a record border is the normal end; a partial count or record after this
  // point is a bad read.
  if (pos_ >= bytes_.size()) return kEndOfFile;
  if (bytes_.size() - pos_ < 4) return kBadRead;
  std::uint32_t n = 0;
  std::memcpy(&n, &bytes_[pos_], 4);
  const std::size_t data = pos_ + 4;
  // The data and the closing count must both fit. A record of 80 bytes needs 84 after its opening
  // count.
  if (bytes_.size() - data < static_cast<std::size_t>(n) + 4) return kBadRead;
  pos_ = data;
  record_end_ = data + n;
  next_record_ = record_end_ + 4;
  return 0;
}

// Copies n bytes or none: on failure the output keeps what it held.
int ZqFile::take(void* out, std::size_t n) {
  const std::size_t end = is_framed(variant_) ? record_end_ : bytes_.size();
  // The first test keeps the unsigned subtraction in the second from wrapping round.
  if (pos_ > end || end - pos_ < n) {
    if (is_framed(variant_)) return kBadRead;  // record shorter than the items asked for
    // Moving to the end makes later reads of a nonzero size fail in the same way.
    pos_ = bytes_.size();
    return kEndOfFile;
  }
  std::memcpy(out, &bytes_[pos_], n);
  pos_ += n;
  return 0;
}

int ZqFile::skip(int n_fields) {
  std::int32_t scratch = 0;
  for (int i = 0; i < n_fields; ++i)
    if (const int s = take(&scratch, 4); s != 0) return s;
  return 0;
}

int ZqFile::read_int(std::int32_t& v) { return take(&v, 4); }

int ZqFile::read_real(double& v) {
  if (real_width(variant_) == 8) return take(&v, 8);
  float f = 0;
  // Goes through a float because the four stored bytes cannot be copied straight into a double.
  // After a failed read v is 0.
  const int s = take(&f, 4);
  v = static_cast<double>(f);
  return s;
}

int ZqFile::read_text(std::string& s, std::size_t width) {
  // Sized and blanked beforehand, as take writes straight into the string; a failed read leaves
  // blanks.
  s.assign(width, ' ');
  return take(s.data(), width);
}

// Rewinds first, so it can be called repeatedly on one file. Recognition asks for the first six
// records alone, which hold all it judges by.
int ZqFile::read_header(ZqHeader& h, bool first_six_only) {
  start(variant_);
  const int v = variant_;
  int s = 0;
  // Opens a record and steps over stray counts, unless something has already failed. The first
  // failure therefore stays in s, and later records are passed over.
  auto rec = [&](int skips) {
    if (s == 0) s = begin_record();
    if (s == 0) s = skip(header_skips(v, skips));
    return s == 0;
  };
  if (rec(1)) s = read_text(h.title_1, 80);
  if (rec(2)) s = read_text(h.title_2, 80);
  if (rec(2) && (s = read_int(h.start_date)) == 0) s = read_real(h.start_time);
  if (rec(2)) s = read_text(h.title_3, 80);
  if (rec(2)) s = read_text(h.title_4, 80);
  if (rec(2) && (s = read_text(h.source_name, 20)) == 0 && (s = read_int(h.location_count)) == 0 &&
      (s = read_int(h.constituent_count)) == 0)
    s = read_real(h.area);
  if (s != 0 || first_six_only) return s;

  // Only a header that recognition accepted gets here, so the counts are bounded.
  const auto n_loc = static_cast<std::size_t>(std::max(h.location_count, 0));
  const auto n_con = static_cast<std::size_t>(std::max(h.constituent_count, 0));
  h.location_names.assign(n_loc, std::string());
  if (h.packed()) {
    // The name width goes with the layout number, not with the build: 16 bytes in layouts 1 and 3,
    // otherwise 10.
    const std::size_t width = (v == 1 || v == 3) ? 16 : 10;
    if (rec(3))
      for (std::size_t i = 0; i < n_loc && s == 0; ++i) {
        s = read_text(h.location_names[i], width);
        // Brings 10-byte names to the 16 characters that split files give.
        h.location_names[i].resize(16, ' ');
      }
  } else {
    for (std::size_t i = 0; i < n_loc && s == 0; ++i)
      if (rec(0)) s = read_text(h.location_names[i], 16);
  }
  h.constituent_names.assign(n_con, std::string());
  h.constituent_units.assign(n_con, std::string());
  h.constituent_unit_codes.assign(n_con, 0);
  // Without constituents these three records are absent from the file, so trying to read them
  // would swallow the records that follow.
  if (n_con > 0) {
    if (rec(0))
      for (std::size_t j = 0; j < n_con && s == 0; ++j) s = read_text(h.constituent_names[j], 16);
    if (rec(0))
      for (std::size_t j = 0; j < n_con && s == 0; ++j) s = read_text(h.constituent_units[j], 16);
    if (rec(0))
      for (std::size_t j = 0; j < n_con && s == 0; ++j) s = read_int(h.constituent_unit_codes[j]);
  }
  if (rec(2)) s = read_real(h.flow_conversion);
  return s;
}

// Reads one step, packed or split. A packed step holds no constituents, so theirs stay at the
// zeros set here.
int ZqFile::read_step(const ZqHeader& h, ZqStep& st) {
  const auto n_loc = static_cast<std::size_t>(std::max(h.location_count, 0));
  const auto n_con = static_cast<std::size_t>(std::max(h.constituent_count, 0));
  st.flows.assign(n_loc, 0.0);
  st.constituents.assign(n_loc, std::vector<double>(n_con, 0.0));
  const bool merux = trim_right_copy(h.source_name) == "merux";
  int s = begin_record();
  // A positive area keeps steps packed throughout. A merux file without one is packed until an
  // oversize day stamp has been read.
  if (h.area > 0 || (merux && !oversize_)) {
    if (s == 0) s = skip(variant_ == 5 ? 2 : 0);
    if (s == 0) s = read_int(st.julian_day);
    if (s == 0) s = read_real(st.time_of_day);
    if (s == 0) s = read_real(st.step_length);
    for (std::size_t i = 0; i < n_loc && s == 0; ++i) s = read_real(st.flows[i]);
    // Set once the step is complete, so it changes the reading of the next step and not of this
    // one.
    if (s == 0 && std::llabs(static_cast<long long>(st.julian_day)) > kZqOversizeDay) oversize_ = true;
    return s;
  }
  if (s == 0) s = read_int(st.julian_day);
  if (s == 0) s = read_real(st.time_of_day);
  if (s == 0) s = read_real(st.step_length);
  for (std::size_t i = 0; i < n_loc && s == 0; ++i) {
    // In a framed file a split value has its own record, flows and constituents alike; in a stream
    // begin_record does nothing.
    if ((s = begin_record()) == 0) s = read_real(st.flows[i]);
    for (std::size_t j = 0; j < n_con && s == 0; ++j)
      if ((s = begin_record()) == 0) s = read_real(st.constituents[i][j]);
  }
  return s;
}

// Reading with the wrong layout still yields numbers, so the ranges tell a real header from
// misread bytes. A value that is not a number fails its comparisons and is refused.
int zq_header_plausible(int status, std::int64_t location_count, std::int64_t constituent_count,
                        std::int64_t start_date, double start_time, double area) {
  const bool ok = status == 0 && location_count >= 0 && location_count <= kZqMaxLocations &&
                  constituent_count >= 0 && constituent_count <= kZqMaxConstituents && start_date >= 0 &&
                  start_date <= 20000000 && start_time >= 0 && start_time <= 2.0e10 &&
                  (start_time == 0 || start_time >= 1.0e-10) && area <= 2.0e30 &&
                  (area == 0 || std::fabs(area) >= 1.0e-10);
  if (ok) return 0;
  // A read failure keeps its code, and a header that was read but is out of range becomes -1.
  return status != 0 ? status : -1;
}

int zq_recognise_variant(const std::string& file, int& location_count, int& constituent_count) {
  ZqFile f;
  if (!f.load(file)) return kZqUnrecognised;
  // The first plausible layout wins, so the order matters where two would fit, as 1 and 2 do when
  // the build's real is 8 bytes.
  for (int v = 1; v <= 5; ++v) {
    f.start(v);
    ZqHeader h;
    const int s = f.read_header(h, true);
    if (zq_header_plausible(s, h.location_count, h.constituent_count, h.start_date, h.start_time, h.area) == 0) {
      // The counts are written on success alone; otherwise the caller's values stay.
      location_count = h.location_count;
      constituent_count = h.constituent_count;
      return v;
    }
  }
  return kZqUnrecognised;
}

bool zq_is_leap_year(std::int64_t year) {
  if (year % 4 != 0) return false;
  // Years below 100 skip the century rule, which makes year 0 a leap year.
  return year < 100 || year % 100 != 0 || year % 400 == 0;
}

namespace {

std::int64_t days_of_year(std::int64_t y) { return zq_is_leap_year(y) ? 366 : 365; }

// Days of the years lo to hi inclusive.
std::int64_t days_of_years(std::int64_t lo, std::int64_t hi) {
  // Neighbouring years have none between them, and the callers then pass an upper bound below the
  // lower one.
  if (hi < lo) return 0;
  // For years from 1 the leap rule is the Gregorian one, so the count has a closed form.
  auto upto = [](std::int64_t n) { return n <= 0 ? 0 : 365 * n + n / 4 - n / 100 + n / 400; };
  std::int64_t total = 0;
  for (std::int64_t y = lo; y <= std::min<std::int64_t>(hi, 0); ++y) total += days_of_year(y);
  // Subtracts the days before lo from the days up to hi. For years 1 to 4 that is 1461 - 0, with
  // one leap day.
  if (hi >= 1) total += upto(hi) - upto(std::max<std::int64_t>(lo, 1) - 1);
  return total;
}

}  // namespace

// Numbers days from 1 at the start of year 1. For 5001 the year is 5 and the day 1, so the result
// is 1 + 1461 = 1462.
std::int64_t zq_day_number(std::int64_t julian_day) {
  const std::int64_t y = julian_day / 1000;
  const std::int64_t d = julian_day % 1000;
  return d + days_of_years(1, y - 1);
}

double zq_elapsed_seconds(std::int64_t julian_day_1, double time_1, std::int64_t julian_day_2, double time_2) {
  const std::int64_t y1 = julian_day_1 / 1000, d1 = julian_day_1 % 1000;
  const std::int64_t y2 = julian_day_2 / 1000, d2 = julian_day_2 % 1000;
  std::int64_t days = d2 - d1;
  // Adds the rest of the first year and the whole years between. From 95365 to 96001 that is 1 -
  // 365 + 365 + 0, one day.
  if (y1 < y2) days += days_of_year(y1) + days_of_years(y1 + 1, y2 - 1);
  // The mirror case, so an earlier second stamp gives a negative result.
  if (y2 < y1) days -= days_of_year(y2) + days_of_years(y2 + 1, y1 - 1);
  return (time_2 - time_1) + 86400.0 * static_cast<double>(days);
}

// Gives the number of steps, one named location, or all locations. Times come back in hours from
// midnight of the first step's day, and values as stored in the file.
void zq_read_swmm_int_file(const std::string& file_name, bool all_locations,
                           std::span<std::string> location_names, std::span<real> times, std::span<real> values,
                           int max_steps, int max_locations, int& step_count, int& location_count, bool& found,
                           bool size_only) {
  // Fortran callers pass blank-filled names, so the filling is dropped before the file is looked
  // up.
  const std::string file = trim_right_copy(file_name).substr(0, 256);
  int n_loc = 0;
  int n_con = 0;
  const int variant = zq_recognise_variant(file, n_loc, n_con);
  ZqFile f;
  if (variant == kZqUnrecognised || !f.load(file)) {
    // Nothing to read it by: no values, and the caller sees the location as not found.
    core::console_line("ERROR 0132 - Unable to open or recognise ZQ interface file: " + file);
    step_count = 0;
    // A size request leaves the location count and the found flag as the caller had them.
    if (!size_only) {
      location_count = 0;
      found = false;
    }
    return;
  }
  f.start(variant);

  // Scan: count the steps that follow on from each other within the gap limit.
  ZqHeader h;
  int status = f.read_header(h);
  int n_steps = 0;
  ZqStep st;
  ZqStep last;
  while (status == 0) {
    status = f.read_step(h, st);
    if (status != 0) break;
    // The first step has no predecessor to be compared with. The size of the gap counts in both
    // directions, so a small step back in time is kept.
    if (n_steps > 0 &&
        !(std::fabs(zq_elapsed_seconds(last.julian_day, last.time_of_day, st.julian_day, st.time_of_day)) <
          kZqMaxStepGapSeconds))
      break;
    ++n_steps;
    last = st;
  }

  if (size_only) {
    // A bad read gives -1. A series closed by the end of the file or by a long gap gives its
    // count.
    step_count = status > 0 ? -1 : n_steps;
    return;
  }
  step_count = n_steps;
  location_count = n_loc;
  // Checked before an array is written, so a refused call leaves names, times and values as they
  // were.
  if (max_steps < n_steps) {
    core::console_line("ERROR 0130 - Exceeded number of allowable ZQ interface timesteps");
    core::pause_simulation();
    step_count = -1;
    return;
  }
  // One location fills a single column, so max_locations matters just when all are wanted.
  if (all_locations && max_locations < n_loc) {
    core::console_line("ERROR 0131 - Exceeded number of allowable ZQ interface nodes");
    core::pause_simulation();
    step_count = -1;
    return;
  }

  // Extract: the same bytes again, now kept.
  const auto n = static_cast<std::size_t>(n_steps);
  const auto nl = static_cast<std::size_t>(std::max(n_loc, 0));
  std::vector<double> step_times(n, 0.0);
  std::vector<double> flows(nl * n, 0.0);  // [location][step]
  // Rewinds and clears the oversize flag, so the second pass makes the same choices as the scan.
  f.read_header(h);
  std::int64_t first_day = 0;
  for (std::size_t k = 0; k < n; ++k) {
    if (f.read_step(h, st) != 0) break;
    if (k == 0) first_day = zq_day_number(st.julian_day);
    // Counts from midnight of the first day, so a first step at 21600 s is at hour 6 and midnight
    // of the next day is hour 24.
    step_times[k] = static_cast<double>(zq_day_number(st.julian_day) - first_day) * 86400.0 + st.time_of_day;
    for (std::size_t i = 0; i < nl; ++i) flows[i * n + k] = st.flows[i];
  }

  // Columns are spaced by the caller's capacity, not by the number of steps found.
  const auto pitch = static_cast<std::size_t>(std::max(max_steps, 0));
  if (!all_locations) {
    const std::string sought = location_names.empty() ? std::string() : location_names[0];
    for (std::size_t i = 0; i < nl; ++i) {
      // The first matching name ends the search, so a repeated name gives its first column. With
      // no match, found and the arrays are left as passed in.
      if (!core::str_equal_nocase(h.location_names[i], sought)) continue;
      // The array lengths bound the copy as well as the step count, since max_steps is just the
      // caller's word for them.
      for (std::size_t k = 0; k < n && k < times.size() && k < values.size(); ++k) {
        times[k] = static_cast<real>(step_times[k] / 3600.0);
        values[k] = static_cast<real>(flows[i * n + k]);
      }
      found = true;
      break;
    }
    return;
  }
  for (std::size_t i = 0; i < nl; ++i) {
    if (i < location_names.size()) location_names[i] = h.location_names[i];
    for (std::size_t k = 0; k < n; ++k) {
      if (k < times.size()) times[k] = static_cast<real>(step_times[k] / 3600.0);
      // With a capacity of 5, step 2 of location 1 goes to index 1 * 5 + 2 = 7, while in flows
      // with 3 steps it sits at 5.
      if (i * pitch + k < values.size()) values[i * pitch + k] = static_cast<real>(flows[i * n + k]);
    }
  }
}

}  // namespace kivran::boundary_database
