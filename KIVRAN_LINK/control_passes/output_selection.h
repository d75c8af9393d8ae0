#pragma once
// Which check files and time-series outputs a run writes (ALL, NONE, INCLUDE, EXCLUDE
// selections of tags such as "<PO>"), and the automatic initial water level.

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "kivran/real.h"

namespace kivran::control_passes {

enum SelectionMode : std::int32_t {
  kSelectNone = 0,
  kSelectAll = 1,
  kSelectAllExcept = 2,
  kSelectOnly = 3,
  kSelectOnlyExcept = 4,
};

struct OutputSelection {
  std::int32_t mode = kSelectAll;
  std::string exclude_list;  // tags one after another, each in angle brackets
  std::string include_list;
  bool selects(std::string_view tag) const;
};

// Check files: record 0 is the model-wide selection, records 1..n the 2D domains.
std::vector<OutputSelection>& check_file_selections();
// Time series: one run-wide selection.
OutputSelection& ts_output_selection();

struct AutoIwl {
  real held_value = real(-99999.0);
  bool held = false;
};
AutoIwl& auto_iwl();

// Every selection back to ALL with empty lists, one check record, nothing held.
void reset_output_selections();
// Makes room for the check-file selections of n 2D domains (records 0..n).
void size_check_file_selections(int n_domains);

// A record of 0 or more asks that record; a negative record asks every record in turn.
bool check_file_wanted(std::string_view tag, int record);
bool ts_output_wanted(std::string_view tag);

// One water-level boundary value for the automatic initial water level; a second value
// that differs by 0.01 or more ends the run (ERROR 0037).
void set_auto_iwl(real value);

}  // namespace kivran::control_passes
