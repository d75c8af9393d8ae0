/*
 * Builds, classifies and writes numbered messages through one shared record, with shared counters
 * and output channels beside it. post_message fills the record's lines and passes it to
 * gis_write_message, which calls an installed layer writer or falls back to write_message. That
 * function classifies and counts the record, writes it to the CSV file, console, log and standard
 * error, then clears it. Prefix, details and one_line must therefore be set before the call. A
 * reset hook returns this state to its starting values.
 */
#include "core/messages.h"

#include <string>
#include <vector>

#include "core/console.h"
#include "core/numbers.h"
#include "core/status_log.h"
#include "core/text.h"
#include "core/units.h"
#include "kivran/module_reset.h"

namespace kivran::core {

void MessageRecord::reset() { *this = MessageRecord{}; }

// The record sits inside a function, so it is built on first use and can be reached while the
// globals of other files are still being set up. The counts and channels follow the same pattern.
MessageRecord& message_record() {
  static MessageRecord record;
  return record;
}

MessageCounts& message_counts() {
  static MessageCounts counts;
  return counts;
}

MessageChannels& message_channels() {
  static MessageChannels channels;
  return channels;
}

namespace {

struct ClassWord {
  std::string_view word;
  int msg_class;
};
// Compared case-sensitively, in this order.
constexpr ClassWord kClassWords[] = {
    {"ERROR", kClassError},       {"WARNING", kClassWarning},         {"CHECK", kClassCheck},
    {"UNSTABLE", kClassUnstable}, {"INFORMATION:", kClassInformation},
};

bool is_blank(std::string_view s) { return trim_right(s).empty(); }

// One CSV field: the text with doubled quotes, at most 1000 characters, in quotes.
std::string csv_text(std::string_view text) {
  std::string field = "\"";
  return field.append(trim_right(str_double_quotes(text))).append("\"");
}

void write_csv_record(const MessageRecord& rec, int unit) {
  std::string text = std::string(trim_right(rec.msg_line[0])) + "  " +
                     std::string(trim(rec.msg_line[1])) + "  " + std::string(trim(rec.msg_line[2]));
  std::string out = pad_left(std::string(trim(int_to_text_zero_padded(rec.msg_number, 4))), 5);
  out.append(",").append(pad_left(std::to_string(rec.msg_class), 2));
  out.append(",").append(pad_left(format_fixed(rec.msg_x, 3), 16));
  out.append(",").append(pad_left(format_fixed(rec.msg_y, 3), 16));
  out.append(",").append(csv_text(text));
  for (const auto& d : rec.msg_detail) out.append(",").append(csv_text(d));
  out.append(",").append(csv_text(rec.wiki_link));
  write_unit_line(unit, out);
}

std::string first_line(const MessageRecord& rec) {
  std::string_view prefix = trim(rec.msg_prefix);
  std::string line1(trim_right(rec.msg_line[0]));
  return prefix.empty() ? line1 : std::string(prefix) + " " + line1;
}

}  // namespace

int classify_message(MessageRecord& rec) {
  const std::string& line1 = rec.msg_line[0];
  rec.msg_number = 0;
  rec.msg_class = kClassNone;
  std::size_t word_length = 0;
  for (const auto& cw : kClassWords) {
    if (line1.starts_with(cw.word)) {
      rec.msg_class = cw.msg_class;
      word_length = cw.word.size();
      break;
    }
  }
  rec.wiki_link.clear();
  // INFORMATION lines have class 5, outside this range, so they keep number 0 and an empty link.
  if (rec.msg_class >= kClassError && rec.msg_class <= kClassUnstable) {
    std::string_view columns = std::string_view(line1).substr(word_length, 6);
    std::int32_t number = 0;
    if (text_to_int(columns, number) && number >= 1) {
      rec.msg_number = number;
      rec.wiki_link = (message_channels().message_link_base +
                       std::string(trim(int_to_text_zero_padded(number, 4))))
                          .substr(0, 64);
    } else {
      rec.msg_number = 0;
    }
  }
  return rec.msg_class;
}

// Level 1 selects the most classes and level 3 the fewest. UNSTABLE passes at levels 1 to 3, CHECK
// at level 1 alone, INFORMATION at none.
bool stderr_selects(int level, int msg_class) {
  switch (level) {
    case 1: return msg_class >= kClassError && msg_class <= kClassUnstable;
    case 2: return msg_class == kClassError || msg_class == kClassWarning || msg_class == kClassUnstable;
    case 3: return msg_class == kClassError || msg_class == kClassUnstable;
    default: return false;
  }
}

const StderrSwitchLevel* stderr_switch_level(int n) {
  // The switch's number is the index here, not the level: n = 1 gives level 3 (ERROR) and n = 3
  // gives level 1 (CHECK), so the order of the entries matters.
  static constexpr StderrSwitchLevel kLevels[] = {{0, "NONE"}, {3, "ERROR"}, {2, "WARNING"}, {1, "CHECK"}};
  return n >= 0 && n <= 3 ? &kLevels[n] : nullptr;
}

void write_message(int n_blank) {
  MessageRecord& rec = message_record();
  const MessageChannels& ch = message_channels();

  // With a prefix set, the class, number and link must already be in the record, and these totals
  // do not move.
  if (is_blank(rec.msg_prefix)) {
    classify_message(rec);
    MessageCounts& counts = message_counts();
    if (rec.msg_class == kClassError) ++counts.total_errors;
    if (rec.msg_class == kClassWarning) ++counts.total_warnings;
    if (rec.msg_class == kClassCheck) ++counts.total_checks;
  }

  // A record without a class gets no CSV row, yet still goes to the console and the log.
  if (ch.messages_csv_unit > 0 && rec.msg_class != kClassNone) write_csv_record(rec, ch.messages_csv_unit);

  std::string line4(trim(rec.msg_detail[0]));
  for (int i = 1; i < 3; ++i)
    if (!is_blank(rec.msg_detail[i])) line4 += "; " + std::string(trim_right(rec.msg_detail[i]));
  rec.msg_line[3] = line4;

  const std::string first = first_line(rec);
  std::vector<std::string> more;  // lines 2 to 4 that are not blank
  for (int i = 1; i < 4; ++i)
    if (!is_blank(rec.msg_line[i])) more.emplace_back(trim_right(rec.msg_line[i]));
  const std::string link(trim_right(rec.wiki_link));

  const bool to_console = n_blank >= 0;
  const bool to_log = ch.log_unit > 0 && n_blank >= -1;
  for (int i = 0; i < n_blank; ++i) {
    if (to_console) console_line();
    if (to_log) write_unit_line(ch.log_unit, "");
  }
  // The wiki link goes to the log and not to the console: at the end of the line in this form, on
  // a line of its own in the other.
  if (rec.one_line) {
    std::string whole = first;
    for (const auto& l : more) whole += "  " + l;
    if (to_console) console_line(whole);
    if (to_log) write_unit_line(ch.log_unit, link.empty() ? whole : whole + "  " + link);
  } else {
    if (to_console) {
      console_line(first);
      for (const auto& l : more) console_line(l);
    }
    if (to_log) {
      write_unit_line(ch.log_unit, first);
      for (const auto& l : more) write_unit_line(ch.log_unit, l);
      if (!link.empty()) write_unit_line(ch.log_unit, "Wiki Link: " + link);
    }
  }

  if (stderr_selects(ch.stderr_level, rec.msg_class)) {
    console_err() << first << '\n';
    console_err().flush();
  }
  // Must come last, as the steps above still read the record.
  clear_message();
}

// Class and number survive, so a caller can still ask what the last message was.
void clear_message() {
  MessageRecord& rec = message_record();
  const int msg_class = rec.msg_class;
  const int msg_number = rec.msg_number;
  rec.reset();
  rec.msg_class = msg_class;
  rec.msg_number = msg_number;
}

void reset_message_counts() { message_counts().reset(); }

void write_separator_line(int unit) {
  const std::string line = " " + std::string(80, '_');
  console_line(line);
  write_unit_line(unit, line);
}

void open_messages_csv(int& unit, std::string_view name, int record_length) {
  open_unit(unit, "O ", name, record_length);
  // Written before the unit becomes the channel, so the heading comes ahead of the message rows.
  write_unit_line(unit, kMessagesCsvHeading);
  message_channels().messages_csv_unit = unit;
}

void write_stderr(std::string_view text) {
  if (message_channels().stderr_level == 0) return;
  console_err() << trim_right(text) << '\n';
  console_err().flush();
}

namespace {
// A constant start value is in place before any code runs, so a writer installed during the set-up
// of another file's globals is not wiped.
GisMessageWriter g_gis_message_writer = nullptr;
}

GisMessageWriter& gis_message_writer() { return g_gis_message_writer; }

GisMessageWriter set_gis_message_writer(GisMessageWriter fn) {
  GisMessageWriter previous = g_gis_message_writer;
  g_gis_message_writer = fn;
  return previous;
}

// State added to this file needs a line here too, or it would outlive a reset.
[[maybe_unused]] const bool kResetAdded = add_module_reset([] {
  message_record().reset();
  message_counts().reset();
  message_channels().reset();
  g_gis_message_writer = nullptr;
});

void gis_write_message(int n_blank, double msg_x, double msg_y) {
  if (g_gis_message_writer) {
    g_gis_message_writer(n_blank, msg_x, msg_y);
    return;
  }
  // No messages layer: the record goes to the other channels with its location.
  if (n_blank == -99) {
    // -99 empties the record without writing or counting it.
    clear_message();
    return;
  }
  MessageRecord& rec = message_record();
  // Classifies a copy, because the status log needs the class now, while the record itself is left
  // for write_message to classify and count.
  MessageRecord probe = rec;
  int msg_class = classify_message(probe);
  if (msg_class >= kClassError && msg_class <= kClassUnstable) add_status_log_message(rec.msg_line[0]);
  rec.msg_x = msg_x;
  rec.msg_y = msg_y;
  write_message(n_blank);
}

void post_message(int n_blank, std::string_view line1, std::string_view line2,
                  std::string_view line3, double msg_x, double msg_y) {
  MessageRecord& rec = message_record();
  rec.msg_line[0] = line1;
  rec.msg_line[1] = line2;
  rec.msg_line[2] = line3;
  gis_write_message(n_blank, msg_x, msg_y);
}

}  // namespace kivran::core
