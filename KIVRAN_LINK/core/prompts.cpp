#include "core/prompts.h"

#include <charconv>
#include <string>
#include <system_error>
#include <vector>

#include "console_layer.h"
#include "core/console.h"
#include "core/exit_state.h"
#include "core/messages.h"
#include "core/numbers.h"
#include "core/run_options.h"
#include "core/text.h"
#include "kivran/module_reset.h"

namespace kivran::core {

void press_enter(std::string_view prompt) {
  console_line();
  console_text(prompt);
  std::string answer;
  // Without a user nothing waits; the line is ended so later output starts afresh.
  if (!console_read_line(answer)) console_line();
}

void console_batch() {
  console_streams().interactive = false;
  platform::detach_standard_input();
}

bool apply_prompt_switch(std::string_view body) {
  ExitState& x = exit_state();
  // Batch mode: no prompt at the end and a console that does not wait.
  const auto batch = [&] {
    run_options().batch_mode = true;
    x.prompt_at_exit = false;
    console_batch();
  };
  if (body.starts_with("b")) {
    batch();
  } else if (body.starts_with("mb")) {
    x.message_box_mode = true;
  } else if (body.starts_with("nmb")) {
    x.message_box_mode = false;
  } else if (body.starts_with("nc")) {
    batch();
    x.message_box_mode = false;
  } else {
    return false;
  }
  return true;
}

void take_prompt_switches_of_process() {
  exit_state().message_box_mode = true;
  const std::vector<std::string> words = process_command_line();
  for (std::size_t k = 1; k < words.size(); ++k) {
    const std::string& w = words[k];
    // A switch word: "-" or "/" and no further separator (a value never starts with either).
    if (w.size() < 2 || (w[0] != '-' && w[0] != '/') || (w[0] == '/' && w.find('/', 1) != std::string::npos))
      continue;
    const std::string body = str_lower(w.substr(1));
    if (apply_prompt_switch(body)) continue;
    // The standard-error echo of the messages follows the run's "-stderr" level (the engine
    // has refused any other number before a module starts).
    int n = -1;
    if (body.starts_with("stderr") && body.size() > 6 && str_is_digits(body.substr(6)) &&
        std::from_chars(body.data() + 6, body.data() + body.size(), n).ec == std::errc{}) {
      if (const StderrSwitchLevel* level = stderr_switch_level(n)) message_channels().stderr_level = level->level;
    }
  }
}

void pause_simulation() {
  const ExitState& x = exit_state();
  if (!x.message_box_mode && !x.exit_without_prompt) {
    press_enter("Press Enter to Continue");
    return;
  }
  if (!x.message_box_mode) {
    const std::string text = "Simulation paused, but is exiting due to use of no console option.";
    console_line();
    console_line(text);
    write_stderr(text);
    stop_process(1);
  }
  const std::string program(trim(x.program_name));
  const std::string text = program + " Simulation " + std::string(trim(x.simulation_name)) +
                           " paused\r\rRefer to Simulation Window\r\rPress YES to Continue, NO to Exit";
  for (;;) {
    const int answer = message_box(text, program, kBoxYesNoQuestion);
    if (answer == kAnswerYes) return;
    if (answer == kAnswerNo) radez_exits();
  }
}

std::int32_t lensl(char* text, std::int32_t length) {
  std::int32_t last = 0;
  for (std::int32_t i = length; i >= 1; --i) {
    if (text[i - 1] != ' ' && text[i - 1] != '\0') {
      last = i;
      break;
    }
  }
  if (last > 0 && last < length) text[last] = '\0';
  return last;
}

void type_text(std::string_view text, int count) {
  std::string out(text.substr(0, static_cast<std::size_t>(count < 0 ? 0 : count)));
  out.resize(static_cast<std::size_t>(count < 0 ? 0 : count), ' ');
  console_text(out);
}

void type_trimmed_text(char* text, int length) {
  const int n = lensl(text, length);
  console_text(std::string_view(text, static_cast<std::size_t>(n)));
}

void await_line_then_length(char* text, int& length_out, int length) {
  std::string discarded;
  console_read_line(discarded);
  length_out = lensl(text, length);
}

bool ask_yes_no(std::string_view question) {
  console_text(std::string(question) + "? ");
  std::string answer;
  if (!console_read_line(answer)) {
    console_line();
    return false;
  }
  return !answer.empty() && (answer[0] == 'y' || answer[0] == 'Y');
}

int first_word_length(char* text, int length) {
  for (int i = 0; i < length; ++i) {
    if (text[i] == ' ' || text[i] == '\0') {
      text[i] = '\0';
      return i;
    }
  }
  return length;
}

std::array<bool, 26>& debug_flags() {
  static std::array<bool, 26> flags{};
  return flags;
}

[[maybe_unused]] const bool kResetAdded = add_module_reset([] { debug_flags() = {}; });

void read_debug_flags() {
  console_text("Set flags: ");
  std::string answer;
  if (!console_read_line(answer)) console_line();
  for (char c : answer.substr(0, 26)) {
    const char u = to_upper_ascii(c);
    if (u >= 'A' && u <= 'Z') debug_flags()[static_cast<std::size_t>(u - 'A')] = true;
  }
}

bool same_sign(double a, double b) { return (a >= 0.0) == (b >= 0.0); }

}  // namespace kivran::core
