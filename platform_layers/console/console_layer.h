#pragma once
// The platform side of the console: window services and a text message box.

#include <iosfwd>
#include <string_view>

namespace kivran::platform {

// True when standard input is a terminal, so a user can answer prompts.
bool stdin_is_terminal();

// Points the process's standard input at the null device: from then on no library of the
// process (each keeps its own console) finds a terminal to wait on.
void detach_standard_input();

// Window services; a Linux console has nothing to set, so each succeeds (returns true).
bool console_allocate();
bool console_set_buffer(int columns, int rows);
bool console_set_window(int top, int left, int bottom, int right);
bool console_set_title(std::string_view title);
bool console_release();

// The answer a box takes when nobody can answer: its first button, except that a
// Retry/Cancel box cancels, because a retry with nobody to fix the cause would repeat forever.
int box_default_answer(int style);

// Writes the caption and the text (carriage returns as line breaks) to `out`; when
// `interactive`, reads answers from `in` until one fits the box's buttons. End of input
// gives the default answer.
int text_message_box(std::ostream& out, std::istream& in, bool interactive,
                     std::string_view text, std::string_view caption, int style);

}  // namespace kivran::platform
