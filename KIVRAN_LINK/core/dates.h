#pragma once
// Calendar dates for time series and outputs tied to the calendar: ISO date texts,
// seconds since 1970-01-01 00:00:00 and moving a date by a time delta. Gregorian calendar,
// no time zones, no leap seconds. Seconds since 1970 are always 8-byte so that dates after
// 2038 keep their true count.

#include <cstdint>
#include <string>
#include <string_view>

namespace kivran::core {

struct date_record {
  std::int32_t year = 1;
  std::int32_t month = 1;
  std::int32_t day = 1;
  std::int32_t hour = 0;
  std::int32_t minute = 0;
  std::int32_t second = 0;
  // Derived: filled by date_to_seconds and isodate_to_date only.
  std::int64_t seconds = 0;
};

inline constexpr std::size_t kIsoDateWidth = 40;

// Unit codes of add_time_delta.
enum TimeUnit : std::int32_t {
  kUnitYears = 1,  // 365 days whatever the calendar year
  kUnitDays = 2,
  kUnitHours = 3,
  kUnitMinutes = 4,
  kUnitSeconds = 5,
};

// Fills `date.seconds` from the calendar fields (and returns it). A year before 1970 or a
// month outside 1-12 ends the run.
std::int64_t date_to_seconds(date_record& date);
// Reads "YYYY-MM-DD HH:MM:SS" (as far as the text reaches; missing fields keep their
// values), then fills `seconds`. Short or unreadable texts end the run.
void isodate_to_date(std::string_view text, date_record& date);
// "YYYY-MM-DD HH:MM:SS" (19 characters; pad to kIsoDateWidth where a field needs it).
std::string date_to_isodate(const date_record& date);
// Seconds from a to b (b.seconds - a.seconds).
std::int64_t compare_date_seconds(const date_record& a, const date_record& b);
// The date moved by `delta` units (rounded to whole seconds, halves away from zero). A
// negative delta moves the date back. `seconds` is copied from the input, not refreshed.
date_record add_time_delta(const date_record& date, double delta, std::int32_t unit);
date_record add_seconds_to_date(const date_record& date, std::int64_t seconds);
// The six calendar fields of whichever of a and b has the smaller `seconds` (a on a tie)
// are copied into `result`; result.seconds is left as it was.
void earlier_date(const date_record& a, const date_record& b, date_record& result);
std::int32_t days_in_year(std::int32_t year);
// A month outside 1-12 ends the run.
std::int32_t days_in_month(std::int32_t month, std::int32_t year);
bool is_leap_year(std::int32_t year);

}  // namespace kivran::core
