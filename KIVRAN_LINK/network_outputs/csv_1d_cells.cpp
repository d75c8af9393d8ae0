/*
 * Formats the cells of the 1D result CSV files, splits wide tables into column blocks and ties
 * each file's unit to the lifetime of a CsvFile.
 */
#include "network_outputs/csv_1d_cells.h"

#include <algorithm>

#include "core/numbers.h"
#include "core/text.h"
#include "core/units.h"
#include "network_reader/results_1d.h"

namespace kivran::network_outputs {

std::string record_cells(std::int32_t i, double time) { return core::edit_i(i, 8) + "," + core::edit_f(time, 12, 6); }

std::string decimals_text(real value, int decimals) {
  return std::string(core::trim(core::real_to_text_decimals(value, decimals)));
}

// With n = 10 and limit = 4 the calls are (1, 4, false), (5, 8, true) and (9, 10, true); n = 0
// makes none. A limit below 1 acts as 1, and 64-bit steps avoid overflow near the 32-bit maximum.
void for_each_block(std::int32_t n, std::int32_t limit,
                    const std::function<void(std::int32_t, std::int32_t, bool)>& fn) {
  const std::int64_t b = std::max<std::int32_t>(limit, 1);
  for (std::int64_t first = 1; first <= n; first += b)
    fn(static_cast<std::int32_t>(first), static_cast<std::int32_t>(std::min<std::int64_t>(first + b - 1, n)), first > 1);
}

CsvFile::CsvFile(const std::string& name) {
  network_reader::output_file_names().csv_name = name;
  core::open_unit(unit_, "O ", name, 0);
}
CsvFile::~CsvFile() { core::close_unit(unit_); }
void CsvFile::line(std::string_view text) { core::write_unit_line(unit_, text); }

}  // namespace kivran::network_outputs
