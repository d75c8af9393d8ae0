#pragma once
// The line loop every reader of a .kbc runs (the sizing pass, the grid reader, the quadtree
// reader): the file's IF SCENARIO / IF EVENT blocks, PAUSE lines, the settings lines and the
// Global Rainfall BC lines, and the balance of the blocks at the end of the file. What is
// left of each line (layers, fixed-field records, the reader's own commands) goes back to the
// reader. Where the readers part, their rules say so (bc_reader_rules.h).

#include <functional>
#include <string>
#include <vector>

#include "boundary_database/bc_settings_lines.h"

namespace kivran::boundary_database {

// The file open on `unit`, and what the settings lines need of the run.
struct BcLoopCall {
  int unit = 0;
  const std::vector<std::string>* scenarios = nullptr;  // the run's nine slots each
  const std::vector<std::string>* events = nullptr;
  std::string folder;  // the .kbc's folder
  int log_unit = 0;
  bool event_source_used = false;
  BcFileSettings* settings = nullptr;
  GlobalRainfallParameters* rain = nullptr;
  // A Global Rainfall BC line (its value), counted already; then any other line.
  std::function<void(const std::string& value)> global_rainfall;
  std::function<void(const std::string& raw, const std::string& command, const std::string& value)> command;
};

// Reads the file to its end. Faults stop the run through the GIS exit.
void read_bc_lines(const BcReaderRules& rules, const BcLoopCall& call);

// The faults a reader deferred to the end of a command or of the file end the run: "ERRORS
// were found" after a blank line, to the console and the log, then the GIS exit.
[[noreturn]] void stop_for_deferred_errors(int log_unit);

}  // namespace kivran::boundary_database
