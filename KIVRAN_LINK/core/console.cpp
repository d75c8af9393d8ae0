#include "core/console.h"

#include <iostream>
#include <string>

#include "console_layer.h"
#include "core/text.h"
#include "kivran/module_reset.h"

namespace kivran::core {

void ConsoleStreams::reset() {
  out = &std::cout;
  err = &std::cerr;
  in = &std::cin;
  interactive = platform::stdin_is_terminal();
  last_status = 0;
  title.clear();
}

[[maybe_unused]] const bool kResetAdded = add_module_reset([] { console_streams().reset(); });

ConsoleStreams& console_streams() {
  static ConsoleStreams streams = [] {
    ConsoleStreams s;
    s.reset();
    return s;
  }();
  return streams;
}

std::ostream& console_out() { return *console_streams().out; }
std::ostream& console_err() { return *console_streams().err; }
std::istream& console_in() { return *console_streams().in; }
bool console_interactive() { return console_streams().interactive; }

void console_line(std::string_view text) {
  console_out() << text << '\n';
  console_out().flush();
}

void console_text(std::string_view text) {
  console_out() << text;
  console_out().flush();
}

bool console_read_line(std::string& line) {
  line.clear();
  if (!console_interactive()) return false;
  if (!std::getline(console_in(), line)) return false;
  if (!line.empty() && line.back() == '\r') line.pop_back();
  return true;
}

namespace {
// Console services report success as true; the engine's routines return true on failure.
bool record(bool ok) {
  console_streams().last_status = ok ? 1 : 0;
  return !ok;
}
}  // namespace

bool open_console(int columns, int rows) {
  platform::console_allocate();  // its outcome is not looked at
  bool buffer_ok = platform::console_set_buffer(columns, rows);
  bool window_ok = platform::console_set_window(0, 0, 30, 122);
  return record(buffer_ok && window_ok);
}

void free_console() {
  if (record(platform::console_release())) {
    console_line("WARNING 0620 - Issue freeing console. Please contact " +
                 std::string(kSupportContact) + ".");
  }
}

bool set_console_title(std::string_view title) {
  console_streams().title = std::string(trim_right(title));
  return record(platform::console_set_title(console_streams().title));
}

std::string_view console_title() { return console_streams().title; }

bool set_console_window(int top, int left, int bottom, int right) {
  return record(platform::console_set_window(top, left, bottom, right));
}

int message_box(std::string_view text, std::string_view caption, int style) {
  auto& s = console_streams();
  return platform::text_message_box(*s.out, *s.in, s.interactive, trim_right(text),
                                    trim_right(caption), style);
}

}  // namespace kivran::core
