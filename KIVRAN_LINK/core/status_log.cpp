/*
 * Keeps one shared status record and writes it out as a small file of tagged lines. Callers fill
 * in the header values, recent messages gather in a ring, and write_status_log puts everything out
 * again at each call. While the log is switched off, messages and writes are dropped. Header
 * values have to be set after init_status_log, which blanks them.
 */
#include "core/status_log.h"

#include <string>

#include "core/console.h"
#include "core/numbers.h"
#include "core/text.h"
#include "core/units.h"
#include "kivran/module_reset.h"

namespace kivran::core {

StatusLog& status_log() {
  static StatusLog log;
  return log;
}

[[maybe_unused]] const bool kResetAdded = add_module_reset([] { status_log().reset(); });

namespace {
void clear_status_ring(StatusLog& s) {
  s.recent_index = 0;
  console_line(" Allocating memory for FEWS logging, memory required 20kB.");
  for (auto& m : s.recent_messages) m.clear();
}
}  // namespace

// The file name and the ring are cleared only when the log is already enabled, so a name set while
// it is off is kept for switch_on_status_log.
void init_status_log(bool& ring_failed) {
  StatusLog& s = status_log();
  ring_failed = false;
  s.status_log_ready = true;
  s.header_simulation_name.clear();
  s.header_control_file.clear();
  s.header_log_file.clear();
  s.header_version.clear();
  s.header_computer_name.clear();
  s.header_start_time.clear();
  s.header_time_offset.clear();
  if (!s.status_log_enabled) return;
  s.status_log_file.clear();
  clear_status_ring(s);
}

void switch_on_status_log() {
  StatusLog& s = status_log();
  // A repeated call stops here, so messages already gathered are not cleared.
  if (s.status_log_enabled) return;
  s.status_log_enabled = true;
  clear_status_ring(s);
}

namespace {
std::string two_digits(int v) { return std::string(trim(int_to_text_zero_padded(v, 2))); }

// A code without a word, such as 4 for a premature exit, gives nullptr and the writer then leaves
// out the status line.
const char* status_word(int code) {
  switch (code) {
    case 1: return "ERROR";
    case 2: return "RUNNING";
    case 3: return "STARTED";
    case 5: return "STOPPED";
    case 6: return "TESTED";
    case 7: return "UNSTABLE";
    case 8:
    case 9:
    case 10:
    case 11: return "FINISHED";
    case 12: return "INTERRUPTED";
    default: return nullptr;
  }
}

std::string element(std::string_view tag, std::string_view value) {
  return "    <" + std::string(tag) + ">" + std::string(trim_right(value)) + "</" +
         std::string(tag) + ">";
}
}  // namespace

// The offset sits at v[3], between the day and the hour, so the clock starts at v[4]: 9, 5, 0
// there become 09:05:00.
void write_utc_offset(const int v[8]) {
  StatusLog& s = status_log();
  s.header_start_time = std::string(trim(int_to_text_zero_padded(v[0], 4))) + "-" +
                        two_digits(v[1]) + "-" + two_digits(v[2]) + " " + two_digits(v[4]) +
                        ":" + two_digits(v[5]) + ":" + two_digits(v[6]);
  s.header_time_offset = "UTC Offset " + std::string(trim(int_to_text(v[3]))) + " minutes";
}

void add_status_log_message(std::string_view text) {
  StatusLog& s = status_log();
  if (!s.status_log_enabled) return;
  // The index runs 1 to 20 and then overwrites the oldest entry: 0 gives 1, 19 gives 20, and 20
  // gives 20 % 20 + 1 = 1.
  s.recent_index = s.recent_index % kStatusRingSize + 1;
  s.recent_messages[s.recent_index - 1] = std::string(trim(text)).substr(0, 1000);
}

void write_status_log(int code) {
  StatusLog& s = status_log();
  if (!s.status_log_enabled) return;
  if (!s.status_log_ready) {
    console_line("Unable to process fews diagnostic file, logging not initialised.");
    return;
  }
  int unit = 0;
  open_unit(unit, "O ", s.status_log_file, 1);
  UnitFile* f = unit_file(unit);
  if (!f) return;
  f->write_line("<KIVRAN LOGGING>");
  f->write_line(element("Simulation Name", s.header_simulation_name));
  f->write_line(element("Control File", s.header_control_file));
  f->write_line(element("Log File", s.header_log_file));
  f->write_line(element("KIVRAN Version", s.header_version));
  f->write_line(element("Computer Name", s.header_computer_name));
  if (!trim(s.header_start_time).empty()) {
    f->write_line(element("Start Time", s.header_start_time));
    f->write_line(element("Time Offset", s.header_time_offset));
  }
  if (const char* word = status_word(code)) f->write_line(element("Simulation Status", word));
  // Only these two endings list the messages, newest first: from index 3 the walk takes 3, 2, 1,
  // 20, 19 and so on, passing over slots still blank.
  if ((code == kStatusPrematureExit || code == kStatusUnstable) && s.recent_index > 0) {
    int k = s.recent_index;
    for (int n = 0; n < kStatusRingSize; ++n) {
      const std::string& m = s.recent_messages[k - 1];
      if (!trim(m).empty()) f->write_line(element("message", trim(m)));
      k = k == 1 ? kStatusRingSize : k - 1;
    }
  }
  f->write_line("</KIVRAN LOGGING>");
  close_unit(unit);
}

}  // namespace kivran::core
