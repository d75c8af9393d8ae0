#include "core/dates.h"

#include <gtest/gtest.h>

#include "text_fatal_capture.h"

using namespace kivran::core;
using kivran::testing::has_line;
using kivran::testing::run_fatal;

namespace {

date_record make(int y, int mo, int d, int h = 0, int mi = 0, int s = 0) {
  date_record r;
  r.year = y, r.month = mo, r.day = d, r.hour = h, r.minute = mi, r.second = s;
  return r;
}

struct SecondsCase {
  const char* iso;
  std::int64_t seconds;
};

class SecondsSince1970 : public ::testing::TestWithParam<SecondsCase> {};

TEST_P(SecondsSince1970, IsoTextToSecondsAndBack) {
  date_record d;
  isodate_to_date(GetParam().iso, d);
  EXPECT_EQ(d.seconds, GetParam().seconds);
  EXPECT_EQ(date_to_isodate(d), GetParam().iso);
  date_record copy = d;
  copy.seconds = 0;
  EXPECT_EQ(date_to_seconds(copy), GetParam().seconds);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, SecondsSince1970,
    ::testing::Values(SecondsCase{"1970-01-01 00:00:00", 0}, SecondsCase{"1970-01-02 00:00:01", 86401},
                      SecondsCase{"2000-03-01 00:00:00", 951868800},
                      SecondsCase{"2038-01-19 03:14:07", 2147483647LL},
                      SecondsCase{"2038-01-19 03:14:08", 2147483648LL},
                      SecondsCase{"2100-03-01 00:00:00", 4107542400LL},
                      SecondsCase{"2400-12-31 23:59:59", 13601087999LL}));

TEST(Dates, IsoTextReadsAsFarAsItReaches) {
  date_record d;
  isodate_to_date("2021-06-15 12:30:45", d);
  EXPECT_EQ((std::vector<int>{d.year, d.month, d.day, d.hour, d.minute, d.second}),
            (std::vector<int>{2021, 6, 15, 12, 30, 45}));

  date_record keep = make(1999, 1, 1, 7, 8, 9);
  isodate_to_date("2021-06-15", keep);
  EXPECT_EQ((std::vector<int>{keep.year, keep.month, keep.day, keep.hour, keep.minute, keep.second}),
            (std::vector<int>{2021, 6, 15, 7, 8, 9}));

  EXPECT_EQ(date_to_isodate(make(2021, 6, 5, 7, 8, 9)), "2021-06-05 07:08:09");
}

TEST(Dates, CompareAndEarlierUseEightByteSeconds) {
  date_record a = make(2020, 1, 1), b = make(2020, 1, 2);
  date_to_seconds(a);
  date_to_seconds(b);
  EXPECT_EQ(compare_date_seconds(a, b), 86400);
  EXPECT_EQ(compare_date_seconds(b, a), -86400);

  // Seventy years apart: more seconds than a 4-byte count holds.
  date_record early = make(1970, 1, 1), late = make(2040, 1, 1);
  date_to_seconds(early);
  date_to_seconds(late);
  EXPECT_EQ(compare_date_seconds(early, late), 2208988800LL);

  date_record result = make(1, 1, 1);
  result.seconds = 42;
  earlier_date(late, early, result);
  EXPECT_EQ(result.year, 1970);
  EXPECT_EQ(result.seconds, 42);
  earlier_date(early, late, result);
  EXPECT_EQ(result.year, 1970);
}

struct DeltaCase {
  const char* from;
  double delta;
  int unit;
  const char* expected;
};

class TimeDeltas : public ::testing::TestWithParam<DeltaCase> {};

TEST_P(TimeDeltas, MoveTheCalendar) {
  const DeltaCase& c = GetParam();
  date_record d;
  isodate_to_date(c.from, d);
  const date_record moved = add_time_delta(d, c.delta, c.unit);
  EXPECT_EQ(date_to_isodate(moved), c.expected);
  EXPECT_EQ(moved.seconds, d.seconds);  // not refreshed
}

INSTANTIATE_TEST_SUITE_P(
    Cases, TimeDeltas,
    ::testing::Values(DeltaCase{"2020-02-28 23:30:00", 1, kUnitHours, "2020-02-29 00:30:00"},
                      DeltaCase{"2020-02-28 23:30:00", 2, kUnitDays, "2020-03-01 23:30:00"},
                      DeltaCase{"2021-12-31 23:59:59", 1, kUnitSeconds, "2022-01-01 00:00:00"},
                      DeltaCase{"2021-03-01 00:00:00", 1, kUnitYears, "2022-03-01 00:00:00"},
                      DeltaCase{"2020-01-01 00:00:00", 1, kUnitYears, "2020-12-31 00:00:00"},
                      DeltaCase{"2021-01-01 00:00:00", 0.4, kUnitSeconds, "2021-01-01 00:00:00"},
                      DeltaCase{"2021-01-01 00:00:00", 0.5, kUnitSeconds, "2021-01-01 00:00:01"},
                      DeltaCase{"2021-01-31 10:00:00", 90, kUnitMinutes, "2021-01-31 11:30:00"},
                      DeltaCase{"1970-01-01 00:00:00", 800 * 365 + 194, kUnitDays, "2770-01-01 00:00:00"},
                      DeltaCase{"2020-03-01 00:30:00", -1, kUnitHours, "2020-02-29 23:30:00"},
                      DeltaCase{"2022-01-01 00:00:00", -1, kUnitSeconds, "2021-12-31 23:59:59"}));

TEST(Dates, LongDeltaMatchesSecondsCount) {
  date_record start = make(1975, 5, 17, 6, 45, 12);
  date_to_seconds(start);
  for (std::int64_t step : {1LL, 59LL, 86399LL, 31622400LL, 3000000000LL, 123456789012LL}) {
    date_record moved = add_seconds_to_date(start, step);
    EXPECT_EQ(date_to_seconds(moved) - start.seconds, step) << step;
  }
}

TEST(Dates, CalendarHelpers) {
  EXPECT_EQ(days_in_month(2, 1900), 28);
  EXPECT_EQ(days_in_month(2, 2000), 29);
  EXPECT_EQ(days_in_month(2, 2024), 29);
  EXPECT_EQ(days_in_month(4, 2023), 30);
  EXPECT_EQ(days_in_year(2000), 366);
  EXPECT_EQ(days_in_year(2100), 365);
  EXPECT_TRUE(is_leap_year(2400));
  EXPECT_FALSE(is_leap_year(1900));
}

struct FatalCase {
  const char* name;
  std::function<void()> body;
  const char* line;
};

class DateErrors : public ::testing::TestWithParam<FatalCase> {};

TEST_P(DateErrors, EndTheRunWithTheirLine) {
  const auto r = run_fatal(GetParam().body);
  EXPECT_TRUE(r.ended);
  EXPECT_EQ(r.status, 1);
  ASSERT_FALSE(r.lines.empty());
  EXPECT_EQ(r.lines.front(), GetParam().line);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, DateErrors,
    ::testing::Values(
        FatalCase{"pre1970", [] { date_record d = make(1969, 12, 31); date_to_seconds(d); },
                  "ERROR 0220 - Unable to calculate seconds for years pre 1970"},
        FatalCase{"iso_pre1970", [] { date_record d; isodate_to_date("1969-12-31", d); },
                  "ERROR 0220 - Unable to calculate seconds for years pre 1970"},
        FatalCase{"month13", [] { days_in_month(13, 2000); }, "ERROR 0221 - Month outside range 1 -12"},
        FatalCase{"iso_month", [] { date_record d; isodate_to_date("2021-13-01", d); },
                  "ERROR 0221 - Month outside range 1 -12"},
        FatalCase{"advance_bad_month", [] { add_time_delta(make(2020, 0, 1), 2, kUnitDays); },
                  "ERROR 0221 - Month outside range 1 -12"},
        FatalCase{"short", [] { date_record d; isodate_to_date("202", d); },
                  "ERROR 0222 - Isodate less than 4 characters long."},
        FatalCase{"letters", [] { date_record d; isodate_to_date("2021-AB-15", d); },
                  "ERROR 0223 - Converting Isodate, 2021-AB-15"},
        FatalCase{"unit", [] { add_time_delta(make(2020, 1, 1), 1, 6); }, "ERROR 0223 - Adding time delta to date."}),
    [](const auto& info) { return std::string(info.param.name); });

}  // namespace
