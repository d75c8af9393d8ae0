#pragma once
// The line loop every reader of a .kbc runs (the sizing pass, the layer commands of the grid's
// and the quadtree's readers (boundaries_2d/bc_layer_commands.h) and the scan for automatic
// 1D nodes): the file's IF SCENARIO / IF EVENT blocks,
// PAUSE lines, the settings lines, the Global Rainfall BC lines, the layer commands with the
// option words they carry, and the balance of the blocks at the end of the file. A reader
// takes what the loop hands it (BcLineReader) and reads no command itself; where the readers
// part, their rules say so (bc_reader_rules.h).

#include <string>
#include <vector>

#include "boundary_database/bc_settings_lines.h"

namespace kivran::boundary_database {

enum class BcLayerKind { kBc, kSa, kRf, kStream };

// A layer command as the readers take it. The option words are found anywhere in the
// command, ignoring case.
struct BcLayerCommand {
  BcLayerKind kind = BcLayerKind::kBc;
  std::string raw, command, value;
  bool cell_list = false;  // Read MID or Read RowCol: rows of cells in a text file, no GIS layer
  bool rf = false;         // "RF": an SA layer whose objects carry rainfall
  bool all = false, pit = false, trigger = false, po = false;
  bool stream = false, only = false, ignore = false;
  // How many of ALL, PIT, TRIGGER and PO the command names.
  int sa_choices() const { return int{all} + int{pit} + int{trigger} + int{po}; }
};

// Reads the kind and the option words of a command; false when it is no layer command of
// the reader's vocabulary.
bool read_layer_command(const BcReaderRules& rules, const std::string& raw, const std::string& command,
                        const std::string& value, BcLayerCommand& out);

// What a reader takes of the file.
class BcLineReader {
 public:
  virtual ~BcLineReader() = default;
  virtual void layers(const BcLayerCommand& command) = 0;
  // A Global Rainfall BC line (its value), counted already.
  virtual void global_rainfall(const std::string& /*value*/) {}
  // Any other line (with fixed-field records read, those records among them).
  virtual void other_line(const std::string& /*raw*/) {}
};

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
};

// Reads the file to its end. Faults stop the run through the GIS exit.
void read_bc_lines(const BcReaderRules& rules, const BcLoopCall& call, BcLineReader& reader);

// The faults a reader deferred to the end of a command or of the file end the run: "ERRORS
// were found" after a blank line, to the console and the log, then the GIS exit.
[[noreturn]] void stop_for_deferred_errors(int log_unit);

}  // namespace kivran::boundary_database
