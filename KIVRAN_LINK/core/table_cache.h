#include "core/numbers.h"
#pragma once
// Binary caches of boundary tables (.xf8 in the double-precision build, .xf4 in the single).
// A CSV or .ts1 table is converted once into a cache in the subfolder "xf" beside it; later
// runs read the cache as long as it is newer than its source and whole.
//
// Cache layout (little-endian, no record markers): 20 integers (format 1, real width,
// rows, columns, source kind 1 CSV / 2 .ts1, then -1s); 20 reals -1; CSV: a valid-row count
// per column, .ts1: start indexes then end indexes; a 1000-byte blank-padded name per column;
// .ts1 only: the output times in hours; the values column after column (-99999 missing).

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace kivran::core {

inline constexpr double kXfMissing = -99999.0;
inline constexpr int kXfHeaderInts = 20;
inline constexpr int kXfHeaderReals = 20;
inline constexpr std::size_t kXfNameBytes = 1000;
inline constexpr int kXfSourceCsv = 1;
inline constexpr int kXfSourceTs1 = 2;
inline constexpr std::uintmax_t kXfMinimumBytes = 160;

// ".xf8" or ".xf4": the cache extension of this build.
std::string xf_cache_extension();

// A cache as held in memory. Values are column after column; row and column count from 1.
struct XfTable {
  int real_bytes = 0;
  int source_kind = 0;
  int row_count = 0;
  int column_count = 0;
  std::vector<std::int32_t> counts;       // CSV: valid rows of each column
  std::vector<std::int32_t> start_index;  // .ts1
  std::vector<std::int32_t> end_index;    // .ts1
  std::vector<std::string> names;         // without trailing blanks
  std::vector<double> times;              // .ts1: hours
  std::vector<double> values;
  double value(int row, int column) const { return values[core::index0(column) * row_count + (row - 1)]; }
};

// The size a cache with this header must have; 0 when the header is not a cache's.
std::uintmax_t xf_expected_size(int real_bytes, int source_kind, int rows, int columns);

// Whether the cache can be read; fills in `cache_path` (built from the source when blank).
// A cache that is missing, incomplete, of the wrong real width or not newer than its source
// is not current.
bool xf_is_current(int log_unit, std::string_view source, std::string& cache_path, std::string_view extension,
                   std::string_view suffix);

// Converters: write the whole cache on `cache_unit` (open for binary output). Every failure
// ends the run after its text.
void csv_to_binary(std::string_view source, int log_unit, int header_line, int cache_unit,
                   std::string_view extension);
void ts1_to_binary(std::string_view source, int log_unit, int cache_unit, std::string_view extension);

// Converts the source (.ts1 by its extension, else CSV) into `cache_path` through a
// temporary file that is renamed into place only once it is complete, so that a run that
// ends half-way never leaves a cache that looks whole.
void build_xf_cache(int log_unit, std::string_view source, std::string_view cache_path, int header_line,
                    std::string_view extension);

// The boundary reader's way to a table: the cache is rebuilt when it is not current (names
// with the configured suffix), then read whole. A cache that still cannot be read (a source
// that is itself a cache of the other width, for example) ends the run with ERROR 0177.
void read_table_through_cache(int log_unit, std::string_view source, int header_line,
                              XfTable& table);

// Reads a cache whole. Returns an empty text on success, else what is wrong with the file
// (missing, shorter or longer than its header says, another real width, not a cache).
std::string read_xf_table(std::string_view cache_path, std::string_view extension, XfTable& table);

}  // namespace kivran::core
