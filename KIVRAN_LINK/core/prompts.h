#pragma once
// Pause prompt and the small console text routines behind the opener's prompts.

#include <array>
#include <cstdint>
#include <string_view>

namespace kivran::core {

// Returns when the run may go on; otherwise ends the process.
void pause_simulation();

// Writes a blank line and `prompt`, then waits for Enter when a user can answer.
void press_enter(std::string_view prompt);

// A batch run: nobody answers at the console, whatever standard input is, so every prompt
// of the run, the module libraries' own included, takes the answer it takes without a user.
void console_batch();

// The switches that decide how the run's prompts and its fatal end show themselves: "b"
// (batch), "mb" and "nmb" (message boxes on and off) and "nc" (no console: batch without
// boxes). `body` is the switch word after its "-" or "/", in lower case; true when it is one.
bool apply_prompt_switch(std::string_view body);

// A module library's prompts and messages as the engine sets its own: message boxes on,
// then the prompt switches and the "-stderr" level of the process's command line.
void take_prompt_switches_of_process();

// Position of the last character that is neither blank nor NUL (0 when none); a NUL is
// written right after it when there is room.
std::int32_t lensl(char* text, std::int32_t length);

void type_text(std::string_view text, int count);
void type_trimmed_text(char* text, int length);
void await_line_then_length(char* text, int& length_out, int length);
bool ask_yes_no(std::string_view question);
int first_word_length(char* text, int length);
void read_debug_flags();
std::array<bool, 26>& debug_flags();
bool same_sign(double a, double b);

}  // namespace kivran::core
