#pragma once
// The boundary database: one call turns a boundary name (plain, "ID|Group" or itself a file
// name) and the run's event pairs into a checked, shifted and scaled time series.
//
// Every boundary reader asks twice for the same name: a sizing call that returns only the
// number of values, then a reading call that fills the caller's arrays. The sequential mode
// walks the database line by line instead. Only core, gis and gis_objects are used here, so
// that the advection-dispersion libraries can compile this folder as it is.

#include <array>
#include <cstdint>
#include <span>
#include <string_view>
#include <string>
#include <vector>

#include "core/service_records.h"
#include "kivran/real.h"

namespace kivran::boundary_database {

inline constexpr std::size_t kNameLength = 100;
inline constexpr std::size_t kDatabaseLineLength = 1000;
inline constexpr std::size_t kTableLineLength = 100000;
inline constexpr std::size_t kFixedFieldLineLength = 10000;
inline constexpr int kMaxColumns = 4;

// One call, as the export hands it over: texts without their trailing blanks, the arrays as
// spans of `capacity` elements (smaller spans limit what is stored).
struct BoundaryCall {
  std::int32_t bc_counter = 0;
  std::string description;
  int check_unit = 0;
  std::string bc_type;
  bool is_1d = false;
  std::string node_id;
  std::string bc_label;
  std::string bc_name;
  std::string database_file;
  std::vector<std::string> event_texts;
  std::vector<std::string> event_values;
  std::array<std::span<real>, kMaxColumns> column{};
  int value_count = 0;
  int capacity = 0;
  int column_count = 2;
  std::string sub_type;
  std::string extra_text;
  bool size_only = false;
  bool error_flag = false;
  bool zero_before = false;
  bool zero_after = false;
  bool sequential = false;
  int database_unit = 0;
  bool use_cache = false;
  int log_unit = 0;
};

void extract_boundary_from_database(BoundaryCall& call);

// The run's boundary event table: the control file's event sources (text, value) in their
// order. Set once the control file has been read; every boundary reader hands it to its
// lookups through `add_run_events`, so an event reaches the database whichever reader asks.
struct RunEventTable {
  std::vector<std::string> texts, values;
  void reset() { *this = RunEventTable{}; }
};
RunEventTable& run_event_table();

// Gives `call` the run's event pairs. A boundary file's own "BC Event Text" and "BC Event
// Name" (blank when it gives none) stand for the first pair.
void add_run_events(BoundaryCall& call, std::string_view file_text = {}, std::string_view file_name = {});

// Kinds of data source, told apart by a leading "FEWS" or by the file extension.
enum class SourceKind { none, fews, jolda_fixed, kivran_fixed, csv, merux, wbnm, ts1, zq, xml };
SourceKind classify_bc_source(const std::string& text);

// Field positions (1-based) in the database, taken from its label line each time it is
// opened; sequential calls rely on them staying set between calls.
struct DatabaseColumns {
  int name_col = 1;
  int source_col = 2;
  std::array<int, kMaxColumns> col_pos{3, 4, 8, 9};
  int time_add_col = 5;
  int value_mult_col = 6;
  int value_add_col = 7;
  int etc_col = 3;
  int id_col = 4;
};
DatabaseColumns& bc_db_columns();

// Run settings the lookup reads; the control-file interpreter sets them.
struct DatabaseSettings {
  bool verbose_log = false;
  std::string unit_label = "m";  // length unit of check-file headings
  void reset() { *this = DatabaseSettings{}; }
};
DatabaseSettings& database_settings();

// One FEWS series as the FEWS readers hand it back.
struct FewsSeries {
  int count = 0;
  std::vector<double> times;  // hours
  std::vector<double> values;
};

// Readers of outside series files: this folder's own from the start (a test may stand in
// for them or clear them); a source that needs a reader that is missing ends the run.
struct SourceReaders {
  // ZQ interface file: one location; fills times (hours) and values up to `capacity`.
  void (*zq_read)(const std::string& file, const std::string& location, std::span<real> times,
                  std::span<real> values, int capacity, int& step_count, bool& found, bool size_only) = nullptr;
  void (*fews_xml_read)(const std::string& file, const std::string& location, const std::string& parameter,
                        FewsSeries& series, bool size_only) = nullptr;
  void (*fews_csv_read)(const std::string& file, const std::string& id1, const std::string& id2,
                        const std::string& id3, FewsSeries& series, bool size_only) = nullptr;
  // Back to this folder's own readers.
  void reset();
};
SourceReaders& source_readers();
KIVRAN_SERVICES(source_readers, zq_read, fews_xml_read, fews_csv_read)

// Module data of the lookup back to its load state (tests).
void reset_boundary_database();

}  // namespace kivran::boundary_database
