/*
 * Converts between calendar fields, ISO text and a count of seconds from 1970, and moves dates by
 * signed amounts. Text enters through isodate_to_date, which fills the fields and then has
 * date_to_seconds derive the count. compare_date_seconds and earlier_date look at that stored
 * count alone, so it must be filled on both dates first. Moves go through shift, which changes the
 * fields but hands back the input's count, so run date_to_seconds on a moved date before comparing
 * it. Rejected input prints one console line and ends the run.
 */
#include "core/dates.h"

#include <cmath>
#include <cstdlib>

#include "core/console.h"
#include "core/exit_state.h"
#include "core/numbers.h"
#include "core/text.h"

namespace kivran::core {
namespace {

constexpr std::int64_t kSecondsPerDay = 86400;
constexpr std::int64_t kDaysPer400Years = 146097;

// Date errors are plain console lines, then the premature exit.
[[noreturn]] void date_fatal(std::string_view line) {
  console_line(line);
  radez_exits();
}

void check_month(std::int32_t month) {
  if (month < 1 || month > 12) date_fatal("ERROR 0221 - Month outside range 1 -12");
}

std::string two_digits(std::int32_t v) {
  return std::string(trim(int_to_text_zero_padded(v, 2)));
}

// Moves the calendar fields by a signed number of seconds. Whole days are walked month by
// month (and 400-year cycles at a time), which for a valid date is the same as stepping one
// day at a time.
date_record shift(const date_record& date, std::int64_t total) {
  date_record d = date;
  if (total == 0) return d;
  const bool forward = total > 0;
  // Negating after the cast to unsigned gives the right magnitude even for the lowest 64-bit
  // value, where -total would overflow.
  std::uint64_t rest = forward ? static_cast<std::uint64_t>(total) : 0 - static_cast<std::uint64_t>(total);
  std::int64_t days = static_cast<std::int64_t>(rest / kSecondsPerDay);
  rest %= kSecondsPerDay;
  const auto hours = static_cast<std::int32_t>(rest / 3600);
  const auto minutes = static_cast<std::int32_t>(rest / 60 % 60);
  const auto seconds = static_cast<std::int32_t>(rest % 60);

  // Each added part is below 60 (hours below 24), so a valid field carries at most once. 23:59:50
  // plus 15 s: second 65 becomes 5, minute 60 becomes 0, hour 24 becomes 0 and days goes up by 1.
  if (forward) {
    d.second += seconds;
    const int carry_m = d.second >= 60 ? 1 : 0;
    if (carry_m) d.second -= 60;
    d.minute += minutes + carry_m;
    const int carry_h = d.minute >= 60 ? 1 : 0;
    if (carry_h) d.minute -= 60;
    d.hour += hours + carry_h;
    if (d.hour >= 24) d.hour -= 24, ++days;

    while (days > 0) {
      // 400 Gregorian years have 146097 days from any starting date, so only the year changes. A
      // day after the 28th takes the month step first, which sets the day to 1, and the jump
      // follows on the next pass.
      if (days >= kDaysPer400Years && d.day <= 28) {
        const std::int64_t cycles = days / kDaysPer400Years;
        d.year += static_cast<std::int32_t>(cycles * 400);
        days -= cycles * kDaysPer400Years;
        continue;
      }
      check_month(d.month);
      const std::int32_t len = days_in_month(d.month, d.year);
      // January 30 plus 5 days: 35 exceeds 31, so 2 days are spent reaching February 1, and the
      // next pass adds the other 3 to give February 4.
      if (d.day < len && d.day + days <= len) {
        d.day += static_cast<std::int32_t>(days);
        days = 0;
      } else if (d.day < len) {
        days -= len - d.day + 1;  // to the first of the next month
        d.day = 1;
        if (++d.month > 12) d.month = 1, ++d.year;
      } else {
        --days;
        d.day = 1;
        if (++d.month > 12) d.month = 1, ++d.year;
      }
    }
  } else {
    // The mirror of the forward case, with borrows: 00:00:05 less 10 s gives second -5, then 55,
    // minute 59, hour 23 and one more day to go back.
    d.second -= seconds;
    const int borrow_m = d.second < 0 ? 1 : 0;
    if (borrow_m) d.second += 60;
    d.minute -= minutes + borrow_m;
    const int borrow_h = d.minute < 0 ? 1 : 0;
    if (borrow_h) d.minute += 60;
    d.hour -= hours + borrow_h;
    if (d.hour < 0) d.hour += 24, ++days;

    while (days > 0) {
      if (days >= kDaysPer400Years && d.day <= 28) {
        const std::int64_t cycles = days / kDaysPer400Years;
        d.year -= static_cast<std::int32_t>(cycles * 400);
        days -= cycles * kDaysPer400Years;
        continue;
      }
      check_month(d.month);
      // March 3 less 5 days in a common year: 2 days go on reaching March 1, one more on reaching
      // February 28, and the last 2 give February 26.
      if (d.day > 1 && d.day - 1 >= days) {
        d.day -= static_cast<std::int32_t>(days);
        days = 0;
      } else if (d.day > 1) {
        days -= d.day - 1;
        d.day = 1;
      } else {
        --days;
        // Month and year must be settled before the length is asked for: days_in_month ends the
        // run on month 0 and needs the new year to decide on February 29.
        if (--d.month < 1) d.month = 12, --d.year;
        d.day = days_in_month(d.month, d.year);
      }
    }
  }
  d.seconds = date.seconds;
  return d;
}

}  // namespace

bool is_leap_year(std::int32_t year) { return year % 4 == 0 && (year % 100 != 0 || year % 400 == 0); }

std::int32_t days_in_year(std::int32_t year) { return is_leap_year(year) ? 366 : 365; }

std::int32_t days_in_month(std::int32_t month, std::int32_t year) {
  static constexpr std::int32_t kLengths[12] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
  // The check must come before the table read, since month - 1 is the index.
  check_month(month);
  return month == 2 && is_leap_year(year) ? 29 : kLengths[month - 1];
}

std::int64_t date_to_seconds(date_record& date) {
  if (date.year < 1970) date_fatal("ERROR 0220 - Unable to calculate seconds for years pre 1970");
  check_month(date.month);
  std::int64_t days = 0;
  // Taking out whole 400-year cycles keeps the year loop below 400 passes. For 2400 that is one
  // cycle, and the loop counts from 2370.
  const std::int32_t whole_cycles = (date.year - 1970) / 400;
  days += static_cast<std::int64_t>(whole_cycles) * kDaysPer400Years;
  for (std::int32_t y = 1970 + whole_cycles * 400; y < date.year; ++y) days += days_in_year(y);
  for (std::int32_t m = 1; m < date.month; ++m) days += days_in_month(m, date.year);
  // The day counts from 1, so the first of a month adds nothing: 1970-02-01 00:00:00 gives 31
  // days, or 2678400 seconds.
  days += date.day - 1;
  date.seconds = days * kSecondsPerDay + static_cast<std::int64_t>(date.hour) * 3600 +
                 static_cast<std::int64_t>(date.minute) * 60 + date.second;
  return date.seconds;
}

void isodate_to_date(std::string_view text, date_record& date) {
  const std::string_view t = trim_right(text);
  const std::size_t n = t.size();
  if (n < 4) date_fatal("ERROR 0222 - Isodate less than 4 characters long.");
  // Fields are found by column, counted from 1, and the separators are not looked at. min_len is
  // the text length from which a field is read: "2024-3" has 6 characters, so its month is read as
  // 3.
  struct Field {
    std::size_t first_col, min_len;
    std::int32_t date_record::*member;
  };
  static constexpr Field kFields[] = {
      {1, 4, &date_record::year},   {6, 6, &date_record::month},   {9, 9, &date_record::day},
      {12, 12, &date_record::hour}, {15, 15, &date_record::minute}, {18, 18, &date_record::second},
  };
  bool ok = true;
  for (const Field& f : kFields) {
    if (n < f.min_len) continue;
    const std::size_t width = f.member == &date_record::year ? 4 : 2;
    // The conversion stands before && ok so that it still runs after an earlier field has failed,
    // while ok stays false.
    ok = text_to_int(t.substr(f.first_col - 1, width), date.*f.member) && ok;
  }
  if (!ok) date_fatal("ERROR 0223 - Converting Isodate, " + std::string(trim(t)));
  // This also applies the year and month checks, so "2024-13" converts but ends the run here.
  date_to_seconds(date);
}

std::string date_to_isodate(const date_record& date) {
  std::string s(trim(int_to_text_zero_padded(date.year, 4)));
  s += '-';
  s += two_digits(date.month);
  s += '-';
  s += two_digits(date.day);
  s += ' ';
  s += two_digits(date.hour);
  s += ':';
  s += two_digits(date.minute);
  s += ':';
  s += two_digits(date.second);
  return s;
}

std::int64_t compare_date_seconds(const date_record& a, const date_record& b) { return b.seconds - a.seconds; }

date_record add_time_delta(const date_record& date, double delta, std::int32_t unit) {
  double unit_seconds = 0;
  switch (unit) {
    case kUnitYears: unit_seconds = 365.0 * 86400.0; break;
    case kUnitDays: unit_seconds = 86400.0; break;
    case kUnitHours: unit_seconds = 3600.0; break;
    case kUnitMinutes: unit_seconds = 60.0; break;
    case kUnitSeconds: unit_seconds = 1.0; break;
    default: date_fatal("ERROR 0223 - Adding time delta to date.");
  }
  // 1.5 hours become 5400 seconds; 0.5 seconds become 1 and -0.5 become -1.
  const double s = std::round(delta * unit_seconds);  // halves away from zero
  // Beyond about two billion years the year no longer fits; such a delta is no date.
  if (!std::isfinite(s) || std::fabs(s) > 6.0e16) date_fatal("ERROR 0223 - Adding time delta to date.");
  // The limit above is far below the 64-bit maximum of about 9.2e18, so the cast cannot overflow.
  return shift(date, static_cast<std::int64_t>(s));
}

date_record add_seconds_to_date(const date_record& date, std::int64_t seconds) { return shift(date, seconds); }

void earlier_date(const date_record& a, const date_record& b, date_record& result) {
  const date_record& pick = b.seconds < a.seconds ? b : a;
  // Saved first because the assignment below copies the whole record, including its count.
  const std::int64_t keep = result.seconds;
  result = pick;
  result.seconds = keep;
}

}  // namespace kivran::core
