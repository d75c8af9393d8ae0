/*
 * Reads the run options, from a console command line or from a host's option text, into the shared
 * run options and exit state. Both readers supply only a function that fetches the next word;
 * OptionLoop does the rest, applying words while they look like options and returning the first
 * that does not, which on the console is the control file. A switch that needs a value fetches the
 * following word itself, so the loop never sees it. Errors end the run at once through the fatal
 * helpers, so an option may already have been applied when a later one fails.
 */
#include "stages/switches.h"

#include <functional>

#include "core/console.h"
#include "core/exit_state.h"
#include "core/messages.h"
#include "core/numbers.h"
#include "core/prompts.h"
#include "core/paths.h"
#include "core/text.h"
#include "core/run_options.h"

namespace kivran::stages {

// The switches fill the run's command-line record, which lives with the core services.
using core::kMaxGpuDevices;
using core::kMaxNamedSlots;
using core::reset_run_options;
using core::run_options;
using core::RunOptions;
namespace {

using core::console_line;
using core::trim;

// Dash, slash, or the en dash of the Windows-1252 code page (a dash typed in a word processor).
constexpr char kEnDash = static_cast<char>(0x96);
// Decides where the options end. "/t" is an option while "/data/run.kcf" is a path, and an empty
// word, which the readers supply when nothing is left, ends the loop.
bool is_option_word(std::string_view w) {
  if (w.empty()) return false;
  // An absolute path here begins with "/" too; one with a further separator is a path, since
  // no option holds a "/".
  if (w[0] == '/') return w.find('/', 1) == std::string_view::npos;
  return w[0] == '-' || w[0] == kEnDash;
}

// On this platform a typed en dash arrives in UTF-8; it counts as the one-byte prefix.
std::string single_byte_dash(const std::string& w) {
  // Three bytes become one, so that the fixed offsets used later, such as substr(1) or word_[2],
  // fit every kind of dash. The casts are needed because char may be signed.
  if (w.size() >= 3 && static_cast<unsigned char>(w[0]) == 0xE2 && static_cast<unsigned char>(w[1]) == 0x80 &&
      static_cast<unsigned char>(w[2]) == 0x93)
    return kEnDash + w.substr(3);
  return w;
}

// Does not return, and callers rely on that: they go on without a check of their own.
[[noreturn]] void fatal(std::string_view text) {
  console_line();
  console_line(text);
  core::gis_exits();
}

// As fatal, but also shows the whole word, for messages that speak of the "run option below".
[[noreturn]] void fatal_with_option(std::string_view text, std::string_view word) {
  console_line();
  console_line(text);
  console_line("Run Option = " + std::string(trim(word)));
  core::gis_exits();
}

// The first texts of the messages of a switch that takes a value word.
struct ValueMessages {
  std::string_view invalid;
  std::string_view blank;
  // Stays empty for switches that may be given again: a later path replaces the earlier one, and
  // zone names are added to a list.
  std::string_view repeated;
};

constexpr ValueMessages kPathValue = {
    "ERROR 0023 - Invalid KIVRAN path starting with - or / specified after ",
    "ERROR 0024 - Blank KIVRAN path specified after ",
    {}};
constexpr ValueMessages kCopyValue = {"ERROR 0023 - Invalid copy path starting with - or / specified after ",
                                      "ERROR 0024 - Blank copy path specified after ",
                                      {}};
constexpr ValueMessages kIniValue = {"ERROR 0023 - Invalid ini path starting with - or / specified after ",
                                     "ERROR 0024 - Blank ini path specified after ",
                                     {}};
constexpr ValueMessages kZoneValue = {
    "ERROR 0023 - Invalid Output Zone name starting with - or / specified after ",
    "ERROR 0024 - Blank Output Zone name specified after ",
    {}};
constexpr ValueMessages kScenarioValue = {
    "ERROR 0023 - Invalid Scenario name starting with - or / specified after ",
    "ERROR 0024 - Blank Scenario name specified after ", "ERROR 0020 - Scenario name already specified for "};
constexpr ValueMessages kEventValue = {
    "ERROR 0023 - Invalid Event name starting with - or / specified after ",
    "ERROR 0024 - Blank Event name specified after ", "ERROR 0020 - Event name already specified for "};

// Two words of state drive the class: word_ is the word in hand, and last_option_ remembers the
// switch while word_ holds its value.
class OptionLoop {
 public:
  // Wraps the fetch function, so that value words pass through the dash conversion too and a value
  // with a typed en dash is recognised as an option. The build text is copied, since only a view
  // of it comes in.
  OptionLoop(std::function<std::string()> next_word, std::string_view build_text)
      : next_word_([fetch = std::move(next_word)] { return single_byte_dash(fetch()); }),
        build_text_(build_text) {}

  // Applies option words from `first` on; returns the word that ended the options.
  std::string run(const std::string& first) {
    word_ = single_byte_dash(first);
    while (is_option_word(word_)) {
      // Saved before apply, because value_word overwrites word_ and its messages still have to
      // name the switch.
      last_option_ = word_;
      apply();
      word_ = next_word_();
    }
    return word_;
  }

 private:
  // The all-digit text after the switch as an integer, else the read error.
  int integer_after(std::size_t skip, std::string_view read_error) {
    // skip counts the prefix and the letters of the switch: for "-nt8" it is 3 and leaves "8". A
    // word that is too short leaves an empty text.
    const std::string rest = word_.size() > skip ? word_.substr(skip) : std::string();
    std::int64_t value = 0;
    // Digits only means no sign, so callers check just the upper end of their range. The limit is
    // tested before the narrowing to int.
    if (!core::str_is_digits(rest) || !core::parse_int(rest, value) || value > INT32_MAX)
      fatal_with_option(read_error, word_);
    return static_cast<int>(value);
  }

  double hours_after(std::size_t skip, std::string_view name) {
    double value = 0.0;
    // min keeps substr within the word. "-st1.5" gives 1.5 hours.
    if (!core::text_to_real8(word_.substr(std::min(skip, word_.size())), value))
      fatal_with_option(
          "ERROR 0019 - Could not read or process -" + std::string(name) + " option in run option below.",
          word_);
    return value;
  }

  // Fetches the value word of the switch and checks it.
  std::string value_word(const ValueMessages& m, bool already_named = false) {
    // Replaces the switch in word_ with its value, so whatever a caller needs from the switch must
    // be read before this call. A value that looks like an option is refused, because it most
    // likely means that the value was left out.
    word_ = next_word_();
    const std::string option(trim(last_option_));
    if (is_option_word(word_))
      fatal(std::string(m.invalid) + option + " " + std::string(trim(word_)) + " option.");
    if (core::str_is_blank(word_)) fatal(std::string(m.blank) + option + " option.");
    if (already_named) fatal(std::string(m.repeated) + option + " option.");
    return core::str_adjustl_trim(word_);
  }

  // Slot (1 to 9) of a scenario or event switch: the digit after the letter, else 1.
  int named_slot() {
    // Looks at one character only: "-s2" gives slot 2, "-s" gives slot 1 and "-s0" is an invalid
    // option.
    if (word_.size() > 2 && word_[2] >= '0' && word_[2] <= '9') {
      const int d = word_[2] - '0';
      if (d == 0) invalid();
      return d;
    }
    return 1;
  }

  // A scenario or event name into its slot.
  void name_slot(std::array<std::string, kMaxNamedSlots>& names,
                 std::array<bool, kMaxNamedSlots>& given, bool& any_given,
                 const ValueMessages& messages) {
    // The slot must be found first, since value_word replaces the word that holds the digit. The
    // flag passed along makes a second name for the same slot an error.
    const int d = named_slot();
    names[d - 1] = value_word(messages, given[d - 1]);
    given[d - 1] = true;
    any_given = true;
  }

  [[noreturn]] void invalid() {
    fatal("ERROR 0051 - Invalid option [" + std::string(trim(word_)) + "] specified on KIVRAN command line.");
  }

  void apply() {
    RunOptions& o = run_options();
    core::ExitState& x = core::exit_state();
    // Switches are matched in lower case by their beginning, so the longer ones must be tested
    // before the shorter ones they start with: xf before x, tfp before t, stderr and st before s,
    // et before e. A new switch has to be placed with that in mind. Values are taken from word_,
    // which keeps its case.
    const std::string body = core::str_lower(word_.substr(1));
    auto starts = [&](std::string_view s) { return body.starts_with(s); };

    if (starts("xf")) {
      const int n = integer_after(3,
                                  "ERROR 0717 - Could not read or process -xf option in run "
                                  "option below.");
      if (n > 2)
        fatal_with_option("ERROR 0717 - For -xf option, expecting an integer in the range 0 to 2.", word_);
      o.xf_package_option = n;
    } else if (starts("x")) {
      // Simulate: the default.
    } else if (starts("tfp")) {
      o.kivran_path = core::path_ensure_separator(value_word(kPathValue));
      o.kivran_path_given = true;
    } else if (starts("t")) {
      o.test_only = true;
    } else if (core::apply_prompt_switch(body)) {
      // Batch mode and message boxes ("b", "mb", "nmb", "nc"), as the module libraries take them.
    } else if (starts("stderr")) {
      const int n = integer_after(7,
                                  "ERROR 0019 - Could not read or process -stderr option in run "
                                  "option below.");
      // The level table decides which numbers are valid; a number it does not know gives a null
      // pointer.
      const core::StderrSwitchLevel* level = core::stderr_switch_level(n);
      if (level == nullptr)
        fatal_with_option("ERROR 0717 - For -stderr option, expecting an integer in the range 0 to 3.",
                          word_);
      o.stderr_given = true;
      core::message_channels().stderr_level = level->level;
      console_line(std::string("stderr Reporting Level set to ") + level->name);
    } else if (starts("c")) {
      // The letters after "-c" combine freely, so "-cap" copies all and takes a path. "ncf" holds
      // none of the letters p, a or l, so it does not set the other flags. Each -c also makes the
      // run test only.
      const std::string letters = word_.substr(2);
      x.copy_mode = true;
      o.test_only = true;
      o.no_check_files = core::str_contains_nocase(letters, "ncf");
      o.copy_path_given = core::str_contains_nocase(letters, "p");
      x.copy_all = core::str_contains_nocase(letters, "a");
      x.copy_list_only = core::str_contains_nocase(letters, "l");
      if (o.copy_path_given) o.copy_path = value_word(kCopyValue);
    } else if (starts("pm")) {
      std::string letters = word_.substr(3);
      o.package_run = true;
      o.package_all = core::str_contains_nocase(letters, "all");
      // The word "all" holds an "l" of its own: it must not also ask for the list.
      if (o.package_all) letters.erase(core::ifind(letters, "all"), 3);
      // With "all" taken out, "-pmall" leaves nothing and asks for no list, while "-pmalll" leaves
      // an "l" and does.
      o.package_list = core::str_contains_nocase(letters, "l");
      o.package_ini = core::str_contains_nocase(letters, "ini");
      if (o.package_ini) o.package_ini_path = value_word(kIniValue);
    } else if (starts("st")) {
      o.start_time_hours = hours_after(3, "st");
      o.start_time_override = true;
    } else if (starts("et")) {
      o.end_time_hours = hours_after(3, "et");
      o.end_time_override = true;
    } else if (starts("e")) {
      name_slot(o.event_names, o.event_given, o.any_event_given, kEventValue);
    } else if (starts("acf")) {
      x.create_folders = x.create_folders_default = true;
    } else if (starts("qcf")) {
      x.create_folders = x.create_folders_default = false;
    } else if (starts("pu")) {
      const int device = integer_after(3,
                                       "ERROR 0019 - Could not read or process -pu option in run "
                                       "option below.");
      // Counted before the check, so that the index below is the count less one. Devices keep the
      // order in which they were given, and a repeated number takes a place of its own.
      ++o.gpu_device_count;
      if (o.gpu_device_count > kMaxGpuDevices)
        fatal("ERROR 0018 - Exceeded limit of " + std::to_string(kMaxGpuDevices) +
              " processing units using -pu option.");
      o.gpu_devices[o.gpu_device_count - 1] = device;
    } else if (starts("nt")) {
      o.thread_count = integer_after(3,
                                     "ERROR 0050 - Could not read or process -nt option in run "
                                     "option below.");
    } else if (starts("nq")) {
      o.no_interrupt_query = true;
    } else if (starts("oz")) {
      // Each -oz adds one name, cut to 128 characters.
      o.command_line_zone_names.push_back(value_word(kZoneValue).substr(0, 128));
      o.command_line_zones = true;
    } else if (starts("s")) {
      name_slot(o.scenario_names, o.scenario_given, o.any_scenario_given, kScenarioValue);
    } else if (starts("od")) {
      // "-odD" gives D. Without a letter the drive becomes a blank, though the option still counts
      // as given.
      const std::string rest = core::str_adjustl_trim(word_.substr(3));
      o.output_drive_given = true;
      x.output_drive_letter = rest.empty() ? ' ' : rest[0];
      console_line("Output redirected to " + std::string(1, x.output_drive_letter) + ": drive");
    } else if (starts("version")) {
      // The options before this one have already been applied; the words after it are not looked
      // at.
      console_line();
      console_line("KIVRAN Build: " + std::string(trim(build_text_)));
      core::stop_process(0);
    } else if (starts("p2p")) {
      const int n = integer_after(4,
                                  "ERROR 0019 - Could not read or process -p2p option in run "
                                  "option below.");
      if (n > 1)
        fatal_with_option("ERROR 0717 - For -p2p option, expecting an integer in the range 0 to 1.", word_);
      o.gpu_peer_access = n == 1;
    } else if (starts("qpp")) {
      o.quadtree_preprocess_only = true;
    } else {
      // Reached when no prefix matched: an unknown switch stops the run and is not skipped.
      invalid();
    }
  }

  std::function<std::string()> next_word_;
  std::string build_text_;
  std::string word_;
  std::string last_option_;
};

}  // namespace

// The first word is the executable. For the words "-s1 base -t model.kcf" after it, the scenario
// in slot 1 is "base", the run is test only and "model.kcf" is returned. Words after the returned
// one are not read, and without any words the result is empty.
std::string read_command_line_switches(const std::vector<std::string>& args, std::string_view build_text) {
  const std::string executable = args.empty() ? std::string() : args[0];
  console_line();
  console_line("Executable: " + executable);
  if (args.size() < 2) return {};
  std::size_t next = 1;
  // Past the last word it yields an empty one. That ends the option loop, and a switch still
  // waiting for its value reports a blank value.
  auto next_word = [&]() -> std::string { return next < args.size() ? args[next++] : std::string(); };
  OptionLoop loop(next_word, build_text);
  const std::string first = next_word();
  return std::string(trim(loop.run(first)));
}

// The words come out of one text instead of a list: each fetch takes a word off the front of
// remaining, so what is left at the end shows whether anything followed the options.
void read_hosted_switches(std::string_view option_text, std::string_view build_text) {
  std::string remaining = core::str_adjustl_trim(option_text);
  // Text beyond 1000 characters is dropped before any word is read.
  if (remaining.size() > 1000) remaining.resize(1000);
  auto next_word = [&]() -> std::string { return core::str_unquote(remaining); };
  OptionLoop loop(next_word, build_text);
  loop.run(next_word());
  // The control file comes from the host's own text; the word that ended the options is
  // dropped, and nothing may follow it.
  if (!core::str_is_blank(remaining))
    fatal("ERROR 0052 - Run option(s) [" + std::string(trim(remaining)) +
          "] specified via external 1D scheme could not be processed.");
}

// Lists a selection of the switches. The texts stand apart from OptionLoop, so a changed switch
// has to be changed here as well.
void write_usage_text(std::string_view executable_path) {
  console_line();
  console_line(core::file_stem(executable_path) + " [ options ] .kcf_filename");
  console_line();
  for (const char* line : {
           "Options:",
           "   -b batch mode",
           "   -c test input and copy model only",
           "   -ca test input and copy model including all native GIS layers",
           "   -cp \"<path>\" folder to use for -c or -ca option",
           "   -e{1-9} \"<event>\" specify Event(s)",
           "   -nmb no message boxes",
           "   -oz \"<OZ>\" map output includes Output Zone <OZ>",
           "   -pu<PU> utilise GPU Processing Unit (device) <PU> (repeat for more than one)",
           "   -qcf query the creation of a folder",
           "   -s{1-9} \"<scenario>\" specify Scenario(s)",
           "   -t test input only",
           "   -x execute simulation (default)",
       })
    console_line(line);
  console_line();
}

}  // namespace kivran::stages
