#pragma once
// The settings lines of a .kbc: the boundary database, the event text and name, the blank type
// and blank HQ slope of 2d_bc objects, and the global rainfall's area factor and losses. The
// grid reader and the quadtree reader take them through one interpreter, so a line means the
// same to both; each reader keeps its own way of telling the modeller (what it prints, which
// message a bad value raises), which is its BcSettingsVoice.

#include <cstddef>
#include <string>
#include <string_view>

namespace kivran::boundary_database {

// What the settings lines set for the boundaries that follow them (and for later files).
struct BcFileSettings {
  std::string database_path, event_text, event_name;
  std::string blank_type;  // "" for none; trimmed where it is used
  double blank_hq_slope = 0;
};

// A file's global rainfall parameters, for the Global Rainfall BC lines after them.
struct GlobalRainfallParameters {
  double area_factor = 1, initial_loss = 0, continuing_loss = 0;
  int bc_count = 0;  // Global Rainfall BC lines read so far
};

// How one reader speaks the settings lines.
struct BcSettingsVoice {
  bool database_line;        // "Setting BC Database to: " on the console and the log
  std::size_t event_width;   // characters kept of an event text or name
  bool event_on_log;         // the event lines go to the log as well as the console
  bool blank_type_padded;    // the blank type shown in two characters, and shown for NONE too
  bool slope_line;           // "Setting zero HQ slope in 2d_bc to " on the console and the log
  bool slope_fault_2052;     // an unreadable slope raises ERROR 2052 with the line (else ERROR 2019)
  bool first_list_item;      // a number is the first item of the value, read at the run's precision
  bool rainfall_after_bc;    // a global rainfall parameter after a Global Rainfall BC is ERROR 2461
  bool trimmed_line;         // the line quoted in a message is trimmed
  bool event_spaced = false;            // the event line shown between blank lines
  bool slope_fault_located = false;     // ERROR 2019 placed at the last object's location
  bool rainfall_parameters_read = true;  // the global rainfall's factor and losses are read (else passed over)
  const char* rainfall_option_fault = "ERROR 2015 - Invalid \"Global Rainfall\" option.";
};
// The grid reader, the quadtree reader, and the sizing pass that counts a grid domain's
// boundaries before the grid reader reads them (it only checks what it needs to count).
inline constexpr BcSettingsVoice kGridReaderVoice{true, 100, true, false, true, true, false, true, true};
inline constexpr BcSettingsVoice kQuadtreeReaderVoice{false, std::string::npos, false, true,
                                                      false, false, true,  false, false};
inline constexpr BcSettingsVoice kSizingPassVoice{
    false, 100,   false, false, false, false, false, false, false, true, true, false,
    "ERROR 2015 - Invalid \"Global Rainfall\" command option"};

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
BcSettingsTaken take_bc_settings_line(const BcSettingsVoice& voice, const BcSettingsLine& line,
                                      BcFileSettings& settings, GlobalRainfallParameters& rain);

}  // namespace kivran::boundary_database
