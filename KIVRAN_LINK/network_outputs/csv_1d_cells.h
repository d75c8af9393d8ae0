#pragma once
// The cells and files that every 1D result CSV file is made of: quoted text cells, the
// record-number and time cells, files written whole and closed, and column blocks.

#include <cstdint>
#include <functional>
#include <string>
#include <string_view>

#include "core/text.h"
#include "kivran/real.h"

namespace kivran::network_outputs {

// The text between double quotes, trailing blanks removed, nothing escaped.
using core::quoted;
// The record number in 8 characters and its time in 12 with 6 decimals.
std::string record_cells(std::int32_t i, double time);
// A number as left-justified text with `decimals` decimals and no blanks.
std::string decimals_text(real value, int decimals);

// Calls fn(first, last, later) for each block of at most `limit` columns of 1..n;
// `later` is false for the first block.
void for_each_block(std::int32_t n, std::int32_t limit,
                    const std::function<void(std::int32_t, std::int32_t, bool)>& fn);

// A file opened in replace mode, its name kept as the last CSV file written, closed on
// leaving the scope.
class CsvFile {
 public:
  explicit CsvFile(const std::string& name);
  ~CsvFile();
  CsvFile(const CsvFile&) = delete;
  CsvFile& operator=(const CsvFile&) = delete;
  void line(std::string_view text);

 private:
  int unit_ = 0;
};

}  // namespace kivran::network_outputs
