#pragma once
// The names of the time-series netCDF file (its 1D kinds, 2D plot-output kinds and
// reporting-location types) and the three time-series format records (CSV, JOF, NC).

#include <array>
#include <cstdint>
#include <string>

namespace kivran::output_formats {

inline constexpr int kTs1dKinds = 10;
inline constexpr int kTs2dKinds = 23;
inline constexpr int kTsRlTypes = 3;
inline constexpr int kTsFormats = 3;  // 1 CSV, 2 JOF, 3 NC

struct TsKindName {
  std::string code;      // 4 characters
  std::string variable;  // 40 characters
};
struct Ts2dKind {
  TsKindName name;
  std::array<int, 2> po_codes{};  // primary and paired plot-output type codes (0: none)
};

struct TsNcTables {
  std::array<TsKindName, kTs1dKinds + 1> kind_1d{};  // [1..10]
  std::array<Ts2dKind, kTs2dKinds + 1> kind_2d{};    // [1..23]
  std::array<TsKindName, kTsRlTypes + 1> rl_type{};  // [1..3]
  std::array<std::string, kTsRlTypes + 1> rl_quantity{};
};
TsNcTables& ts_nc_tables();

struct TsFormatRecord {
  bool selected = false;
  std::string types_1d = "H Q S V";  // 80 characters
  bool active_1d = false;
  std::array<bool, kTs1dKinds + 1> kind_1d{};
  bool spare = false;
  std::array<bool, kTs2dKinds + 1> kind_2d{};
  std::array<std::int32_t, kTs2dKinds + 1> count_2d{};
  bool active_rl = false;
  std::array<bool, kTsRlTypes + 1> rl{};
};
std::array<TsFormatRecord, kTsFormats + 1>& ts_format_records();  // [1..3]

// Fills the name tables and resets the three format records.
void ts_nc_variable_names();

}  // namespace kivran::output_formats
