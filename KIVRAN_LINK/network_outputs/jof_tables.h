#pragma once
// Tables of one 1D result quantity against time in the 1D text results file: up to 200
// items side by side, in blocks of 10 columns, each block repeating the time column.

#include <cstdint>
#include <span>
#include <string>
#include <string_view>

#include "kivran/real.h"

namespace kivran::network_outputs {

inline constexpr int kReportColumnWidth = 12;  // the compact item column

// Decimals for a value shown in a fixed column: 0 from 10000, 1 from 1000 ... 4 from 1,
// otherwise (below 1, negative, NaN) 5.
std::int32_t decimals_for_value(real x);

// The extra headings of a table of channels.
struct ReportChannels {
  std::span<const std::string> type_text;  // per channel
  std::span<const std::string> node_ids;   // per node
  std::span<const std::int32_t> us_node, ds_node;
};

struct ReportTable {
  std::string_view title;             // 32 characters; its first 8 choose the number format
  std::span<const real> values;       // `leading` rows per record
  std::span<const real> times;        // seconds, per record
  std::string_view status;            // two characters per value, laid out like values
  std::int32_t leading = 0, n_items = 0, n_records = 0;
  std::span<const std::string> ids;   // per item number
  std::span<const std::int32_t> item_order;  // item number of each column
  std::span<const std::int32_t> result_row;  // row of each item number in values
  const ReportChannels* channels = nullptr;  // set for a table of channels
};

// Writes the table to `unit` with item columns of `column_width` characters.
void write_1d_report_table(int unit, const ReportTable& table, int column_width = kReportColumnWidth);

}  // namespace kivran::network_outputs
