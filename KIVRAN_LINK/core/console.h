#pragma once
// Console window, message box and the console streams every engine routine writes to.
// On Linux the window calls do nothing and report success; a message box prints its
// caption and text and waits for an answer only when standard input is a terminal.

#include <iosfwd>
#include <string>
#include <string_view>

namespace kivran::core {

// Message-box styles the engine uses (all with the foreground flag).
inline constexpr int kBoxOk = 65536;
inline constexpr int kBoxOkError = 65552;
inline constexpr int kBoxRetryCancelError = 65557;
inline constexpr int kBoxYesNoQuestion = 65572;
inline constexpr int kBoxYesNoCancelWarning = 65587;
inline constexpr int kBoxRetryCancelWarning = 65589;
inline constexpr int kBoxOkInformation = 65600;

// Button identifiers a message box returns.
inline constexpr int kAnswerOk = 1;
inline constexpr int kAnswerCancel = 2;
inline constexpr int kAnswerRetry = 4;
inline constexpr int kAnswerYes = 6;
inline constexpr int kAnswerNo = 7;

// Where console text goes and comes from. The program uses the standard streams;
// tests point them at string streams. `interactive` says whether a user can answer
// (standard input is a terminal); without one nothing ever waits.
struct ConsoleStreams {
  std::ostream* out = nullptr;
  std::ostream* err = nullptr;
  std::istream* in = nullptr;
  bool interactive = false;
  int last_status = 0;  // result of the last console service
  std::string title;    // the console title last asked for, without trailing blanks
  void reset();         // standard streams; interactive when stdin is a terminal
};
ConsoleStreams& console_streams();

std::ostream& console_out();
std::ostream& console_err();
std::istream& console_in();
bool console_interactive();

// Writes one whole line (text and a line end) to the console.
void console_line(std::string_view text = {});
// Writes text without ending the line.
void console_text(std::string_view text);
// Reads one line from the console; false at end of input or without a user.
bool console_read_line(std::string& line);

// The support contact named in messages that ask the user to get in touch.
inline constexpr std::string_view kSupportContact = "support@kivran.example";

bool open_console(int columns, int rows);  // true on failure
void free_console();
bool set_console_title(std::string_view title);                       // true on failure
std::string_view console_title();  // the title last asked for, so that a stage can add to it
bool set_console_window(int top, int left, int bottom, int right);    // true on failure
int message_box(std::string_view text, std::string_view caption, int style);

}  // namespace kivran::core
