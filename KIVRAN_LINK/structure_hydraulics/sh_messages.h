#pragma once
// Numbered messages of this folder's readers: up to three lines at a location, through the
// messages layer; and the trimmed number texts that go into them.

#include <string>
#include <string_view>

#include "kivran/real.h"

namespace kivran::structure_hydraulics {

// Lines 1 to 3 into the message record, then the messages writer with `blank_lines` empty
// console lines first; x, y of -99999 is no location.
void sh_message(int blank_lines, double x, double y, std::string_view line1, std::string_view line2 = {},
                std::string_view line3 = {});
// The same, then the end of the run.
[[noreturn]] void sh_fatal(int blank_lines, double x, double y, std::string_view line1, std::string_view line2 = {});
// A console line naming the support contact, then the end of the run.
[[noreturn]] void sh_contact_fatal(std::string_view text);

std::string int_text(long long v);
std::string real_text(real v);
// The text to the console and, when open, the 1D log.
void console_and_log_1d(std::string_view text);

}  // namespace kivran::structure_hydraulics
