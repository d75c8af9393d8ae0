/*
 * Shows a message box as text and turns a typed line into the number of the chosen button. The low
 * four bits of the style pick the button set, and that set alone decides the hint, the letters
 * accepted and the default answer, so the three switches over it must stay in step. The window
 * services do nothing but report success.
 */
#include "console_layer.h"

#include <fcntl.h>
#include <unistd.h>

#include <cctype>
#include <istream>
#include <ostream>
#include <string>

namespace kivran::platform {
namespace {
// Button sets of the low four bits of a box style.
enum Buttons { kOk = 0, kOkCancel = 1, kAbortRetryIgnore = 2, kYesNoCancel = 3, kYesNo = 4, kRetryCancel = 5 };

// Numbered from 1, which leaves 0 free as "no match": the prompt loop ends on the first nonzero
// id.
constexpr int kOkId = 1, kCancelId = 2, kAbortId = 3, kRetryId = 4, kIgnoreId = 5, kYesId = 6, kNoId = 7;

const char* button_hint(int buttons) {
  switch (buttons) {
    case kOkCancel: return "[O]K / [C]ancel? ";
    case kAbortRetryIgnore: return "[A]bort / [R]etry / [I]gnore? ";
    case kYesNoCancel: return "[Y]es / [N]o / [C]ancel? ";
    case kYesNo: return "[Y]es / [N]o? ";
    case kRetryCancel: return "[R]etry / [C]ancel? ";
    default: return "Press Enter for OK ";
  }
}

// The button an answer names, 0 when it names none of the box's buttons.
int parse_answer(int buttons, const std::string& answer) {
  // Only the first nonblank character counts, in either case: "  yes" gives 'Y'. A blank line
  // gives '\0', which matches no letter, so every known set but OK asks again.
  std::size_t i = answer.find_first_not_of(" \t\r");
  char c = i == std::string::npos ? '\0' : static_cast<char>(std::toupper(static_cast<unsigned char>(answer[i])));
  switch (buttons) {
    case kOk: return kOkId;
    case kOkCancel: return c == 'O' ? kOkId : c == 'C' ? kCancelId : 0;
    case kAbortRetryIgnore: return c == 'A' ? kAbortId : c == 'R' ? kRetryId : c == 'I' ? kIgnoreId : 0;
    case kYesNoCancel: return c == 'Y' ? kYesId : c == 'N' ? kNoId : c == 'C' ? kCancelId : 0;
    case kYesNo: return c == 'Y' ? kYesId : c == 'N' ? kNoId : 0;
    case kRetryCancel: return c == 'R' ? kRetryId : c == 'C' ? kCancelId : 0;
    default: return kOkId;
  }
}
}  // namespace

bool stdin_is_terminal() { return ::isatty(STDIN_FILENO) == 1; }

void detach_standard_input() {
  const int null = ::open("/dev/null", O_RDONLY);
  if (null < 0) return;
  // open takes the lowest free descriptor, so with standard input already closed it returns that
  // very number; closing it then would undo the work.
  if (null != STDIN_FILENO) {
    ::dup2(null, STDIN_FILENO);
    ::close(null);
  }
}

bool console_allocate() { return true; }
bool console_set_buffer(int, int) { return true; }
bool console_set_window(int, int, int, int) { return true; }
bool console_set_title(std::string_view) { return true; }
bool console_release() { return true; }

int box_default_answer(int style) {
  // Higher style bits are masked off: 0x24 leaves 4, Yes/No, so the answer is 6.
  switch (style & 0xF) {
    case kOkCancel: return kOkId;
    case kAbortRetryIgnore: return kAbortId;
    case kYesNoCancel:
    case kYesNo: return kYesId;
    case kRetryCancel: return kCancelId;
    default: return kOkId;
  }
}

int text_message_box(std::ostream& out, std::istream& in, bool interactive,
                     std::string_view text, std::string_view caption, int style) {
  const int buttons = style & 0xF;
  out << '\n' << "[ " << caption << " ]" << '\n';
  std::string shown(text);
  for (char& c : shown)
    if (c == '\r') c = '\n';
  out << shown << '\n';
  if (!interactive) {
    out.flush();
    return box_default_answer(style);
  }
  // An answer that doesn't fit repeats the hint, not the text.
  for (;;) {
    out << button_hint(buttons);
    out.flush();
    std::string answer;
    if (!std::getline(in, answer)) return box_default_answer(style);
    if (int id = parse_answer(buttons, answer)) return id;
  }
}

}  // namespace kivran::platform
