#pragma once
// The settings lines of a .kbc: the boundary database, the event text and name, the blank type
// and blank HQ slope of 2d_bc objects, the level of unused connection objects, and the global
// rainfall's area factor and losses. The
// grid reader and the quadtree reader take them through one interpreter, so a line means the
// same to both; where the readers tell the modeller otherwise (what they print, which
// message a bad value raises) their rules say so (bc_reader_rules.h).

#include <cstddef>
#include <string>
#include <string_view>

#include "boundary_database/bc_reader_rules.h"

namespace kivran::boundary_database {

// What the settings lines set for the boundaries that follow them (and for later files).
struct BcFileSettings {
  std::string database_path, event_text, event_name;
  std::string blank_type;  // "" for none; trimmed where it is used
  double blank_hq_slope = 0;
  bool unused_connection_is_error = true;  // an unused connection object is an ERROR (else a WARNING)
};

// A file's global rainfall parameters, for the Global Rainfall BC lines after them.
struct GlobalRainfallParameters {
  double area_factor = 1, initial_loss = 0, continuing_loss = 0;
  int bc_count = 0;  // Global Rainfall BC lines read so far
};

// One line as the reader split it, and what the reader knows of the run.
struct BcSettingsLine {
  std::string_view command, value, raw;
  std::string_view folder;  // the .kbc's folder
  int log_unit = 0;
  bool event_source_used = false;
};

enum class BcSettingsTaken {
  kNo,                // not a settings line
  kYes,               // taken
  kGlobalRainfallBc,  // a Global Rainfall BC line (counted): the reader makes the boundary
};

// Takes the line when it is a settings line. Faults stop the run through the GIS exit.
BcSettingsTaken take_bc_settings_line(const BcReaderRules& rules, const BcSettingsLine& line,
                                      BcFileSettings& settings, GlobalRainfallParameters& rain);

}  // namespace kivran::boundary_database
