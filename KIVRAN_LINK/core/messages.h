#pragma once
// Numbered messages: the one shared message record, its writer, the counters and the
// standard-error echo.

#include <array>
#include <string>
#include <string_view>

#include "core/service_records.h"

namespace kivran::core {

inline constexpr double kNoLocation = -99999.0;

// Message classes, from the first word of line 1.
enum MessageClass : int {
  kClassNone = 0,
  kClassError = 1,
  kClassWarning = 2,
  kClassCheck = 3,
  kClassUnstable = 4,
  kClassInformation = 5,
};

// The one message being built. Lines and details are held without padding.
struct MessageRecord {
  std::string msg_prefix;              // blank, "XY:" or "NoXY:" (set by the messages-layer writer)
  std::array<std::string, 4> msg_line;  // msg_line[0] is line 1; line 4 is filled by write_message
  int msg_number = 0;
  int msg_class = 0;
  std::string wiki_link;
  double msg_x = kNoLocation;
  double msg_y = kNoLocation;
  std::array<std::string, 3> msg_detail;
  bool one_line = false;

  std::string& line(int i) { return msg_line[i - 1]; }      // 1-based
  std::string& detail(int i) { return msg_detail[i - 1]; }  // 1-based
  void reset();  // as at load: blank, class and number 0
};
MessageRecord& message_record();

struct MessageCounts {
  int total_errors = 0;
  int total_warnings = 0;
  int total_checks = 0;
  int layer_errors = 0;
  int layer_warnings = 0;
  int layer_checks = 0;
  void reset() { *this = MessageCounts{}; }
};
MessageCounts& message_counts();

// Where messages go.
struct MessageChannels {
  int log_unit = 0;           // simulation log; <= 0 none
  int messages_csv_unit = 0;  // the run's _messages.csv; <= 0 none
  int stderr_level = 3;       // 0 NONE, 1 CHECK, 2 WARNING, 3 ERROR
  std::string message_link_base = "https://wiki.kivran.example/index.php?title=KIVRAN_Message_";
  void reset() { *this = MessageChannels{}; }
};
MessageChannels& message_channels();

// Writes the record to the console, the log, the messages CSV file and standard error,
// counts it and clears it. n_blank >= 0: that many empty lines first, console and log;
// -1: log only; <= -2: neither (CSV and standard error still happen).
void write_message(int n_blank);
void clear_message();
void reset_message_counts();
void write_separator_line(int unit);
void write_stderr(std::string_view text);

// The heading line of a messages CSV file (the engine's and the modules' "_messages.csv"),
// written when the file is opened, so that a file of a run without a message is a table a
// reader opens; its columns are those of every record write_message adds.
inline constexpr std::string_view kMessagesCsvHeading =
    "\"Number\",\"Class\",\"X\",\"Y\",\"Message\",\"Detail_1\",\"Detail_2\",\"Detail_3\",\"Wiki_Link\"";
// Opens a messages CSV file (mode "O ") with its heading and makes it the one write_message
// adds to.
void open_messages_csv(int& unit, std::string_view name, int record_length);

// Classifies line 1 (class word, number, link) into the record without counting.
// Returns the class. Used by write_message and the messages-layer writer.
int classify_message(MessageRecord& rec);
// Whether stderr_level selects the class for the standard-error echo.
bool stderr_selects(int level, int msg_class);
// The level that the "-stderr" switch's number n (0 to 3) selects, with its name ("NONE",
// "ERROR", "WARNING", "CHECK"); nullptr for any other number.
struct StderrSwitchLevel {
  int level;
  const char* name;
};
const StderrSwitchLevel* stderr_switch_level(int n);

// The messages-layer writer lives with the GIS layers; it installs itself here.
// Until then messages go straight to write_message (with the location stored).
using GisMessageWriter = void (*)(int n_blank, double msg_x, double msg_y);
GisMessageWriter set_gis_message_writer(GisMessageWriter fn);  // returns the previous one
GisMessageWriter& gis_message_writer();
KIVRAN_SERVICE_HOOK(gis_message_writer)
void gis_write_message(int n_blank, double msg_x, double msg_y);

// Convenience: fill line 1 (and optionally lines 2, 3) and write through the layer writer.
void post_message(int n_blank, std::string_view line1, std::string_view line2 = {},
                  std::string_view line3 = {}, double msg_x = kNoLocation,
                  double msg_y = kNoLocation);

}  // namespace kivran::core
