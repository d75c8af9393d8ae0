/*
 * Opens files for numbered units by two-character mode, and turns each failure into a dialogue, a
 * retry or the end of the run. open_with_retry is the centre: it tidies the name, settles whether
 * the file exists and is already held by a unit, then opens an input itself or hands an output to
 * open_output. Both paths reach open_file, which looks up nothing itself but acts on the mode's
 * table row and attaches the stream to the unit. A failure is reported back through errno, so that
 * value has to be read before other calls disturb it. The switches in the shared exit state choose
 * between message boxes, console prompts and an immediate end, and the helpers that return do so
 * to let the caller's loop try again.
 */
#include "core/opener.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <memory>

#include "core/console.h"
#include "core/copy_mode.h"
#include "core/exit_state.h"
#include "core/messages.h"
#include "core/paths.h"
#include "core/prompts.h"
#include "core/run_options.h"
#include "core/text.h"
#include "core/units.h"

namespace kivran::core {

namespace fs = std::filesystem;

namespace {

// How a mode opens its file.
enum class Status { kOld, kReplace, kUnknown, kAppend };
// One row of the mode table. `input` steers the whole flow: path search and prompts for inputs,
// folder handling for outputs.
struct OpeningMode {
  std::string_view mode;
  bool input;
  FileForm form;
  bool big_endian;
  Status status;
};
// Single-letter modes carry a trailing blank and are compared whole, so "I " is found while "I" is
// not. "DX" is the one output row with kOld: it updates a file that must already exist.
constexpr OpeningMode kModes[] = {
    {"I ", true, FileForm::kText, false, Status::kOld},
    {"UI", true, FileForm::kUnformatted, false, Status::kOld},
    {"BI", true, FileForm::kBinary, false, Status::kOld},
    {"BE", true, FileForm::kBinary, true, Status::kOld},
    {"DI", true, FileForm::kDirect, false, Status::kOld},
    {"DE", true, FileForm::kDirect, true, Status::kOld},
    {"O ", false, FileForm::kText, false, Status::kReplace},
    {"F ", false, FileForm::kText, false, Status::kReplace},
    {"A ", false, FileForm::kText, false, Status::kAppend},
    {"AB", false, FileForm::kBinary, false, Status::kAppend},
    {"UO", false, FileForm::kUnformatted, false, Status::kReplace},
    {"BO", false, FileForm::kBinary, false, Status::kReplace},
    {"BN", false, FileForm::kBinary, true, Status::kReplace},
    {"S ", false, FileForm::kText, false, Status::kUnknown},
    {"SB", false, FileForm::kBinary, false, Status::kUnknown},
    {"SE", false, FileForm::kBinary, true, Status::kUnknown},
    {"DX", false, FileForm::kDirect, false, Status::kOld},
    {"IO", false, FileForm::kText, false, Status::kUnknown},
};

// Null for an unknown mode. The pointer refers to the static table, so it stays valid for the
// whole run.
const OpeningMode* find_mode(std::string_view mode) {
  for (const auto& m : kModes)
    if (m.mode == mode) return &m;
  return nullptr;
}

// For messages only; the name used for opening keeps its own separators.
std::string shown(std::string_view name) { return path_native_separators(name); }

std::string caption() {
  const ExitState& x = exit_state();
  return std::string(trim(x.program_name)) + " " + std::string(trim(x.simulation_name));
}

// A unit of 0 or less means there is no log, and the text is dropped without a word.
void to_log(int log_unit, std::string_view text, bool end_line = true) {
  if (log_unit > 0) end_line ? write_unit_line(log_unit, text) : write_unit_text(log_unit, text);
}

// Console and, when positive, the trace log.
void both(int log_unit, std::string_view text) {
  console_line(text);
  to_log(log_unit, text);
}

// The two trace targets are switched separately, with trace_both turning on both. The log also
// needs a positive unit, which to_log checks.
bool trace_console() { return exit_state().trace_both || exit_state().trace_console; }
bool trace_log() { return exit_state().trace_both || exit_state().trace_log; }

// With `end_line` false the line stays open, so that the later "OK." lands behind "Trying to open
// ...".
void trace(int log_unit, std::string_view text, bool end_line) {
  if (trace_console()) end_line ? console_line(text) : console_text(text);
  if (trace_log()) to_log(log_unit, text, end_line);
}

// An immediate end for a run that must not wait: console (after a blank line), log,
// standard error, status 1.
[[noreturn]] void end_without_prompt(int log_unit, const std::string& text) {
  console_line();
  both(log_unit, text);
  write_stderr(text);
  stop_process(1);
}

// A failure nobody can mend by answering a prompt: a numbered error and the premature exit.
[[noreturn]] void open_failed(std::string_view name, std::string_view reason) {
  post_message(1, "ERROR 0007 - Could not open file \"" + shown(name) + "\": " +
                      std::string(reason) + ".");
  gis_exits();
}

// Copied into a string at once, because a later strerror call may overwrite the buffer it
// returned.
std::string error_text(int err) { return std::strerror(err); }

// Each mode string is binary, text files included, so the C library translates no line ends. For
// kUnknown, "r+b" keeps the contents of an existing file; "w+b" would empty it and is therefore
// used only when there is none.
const char* fopen_mode(const OpeningMode& m, bool exists) {
  switch (m.status) {
    case Status::kOld: return m.input ? "rb" : "r+b";
    case Status::kReplace: return "wb";
    case Status::kAppend: return "ab";
    case Status::kUnknown: return exists ? "r+b" : "w+b";
  }
  // Reached only by a value outside the enum.
  return "rb";
}

// Opens the host file; errno tells why when it returns false.
bool open_file(int unit, const std::string& host, const OpeningMode& m) {
  std::error_code ec;
  // Tested first because some systems let fopen open a folder for reading, and the trouble would
  // then show up only at the first read.
  if (fs::is_directory(host, ec)) {
    errno = EISDIR;
    return false;
  }
  const bool exists = fs::exists(host, ec);
  // A missing kOld file is refused here with ENOENT, the code open_output tests to detect a folder
  // that has just appeared.
  if (m.status == Status::kOld && !exists) {
    errno = ENOENT;
    return false;
  }
  std::FILE* f = std::fopen(host.c_str(), fopen_mode(m, exists));
  if (!f) return false;
  const int block = exit_state().output_block_size;
  // setvbuf has to come before any other operation on the stream. Only replaced text files get the
  // configured buffer; a block size of 0 or less keeps the library's default.
  if (!m.input && m.form == FileForm::kText && m.status == Status::kReplace && block > 0)
    std::setvbuf(f, nullptr, _IOFBF, static_cast<std::size_t>(block));
  // Direct files carry a record length: inputs take the one currently set in the unit table, so it
  // must be set before the opening, and outputs use 4. The other forms get 0.
  const int record = m.form == FileForm::kDirect ? (m.input ? unit_table().direct_record_length : 4) : 0;
  attach_unit_file(unit, std::make_unique<UnitFile>(f, host, std::string(m.mode), m.form,
                                                    m.big_endian, record));
  return true;
}

void trace_ok(int unit, int log_unit) {
  trace(log_unit, "OK.  File Unit:" + pad_left(std::to_string(unit), 4), true);
}

// Errors a user may clear by closing another program; everything else (permissions,
// read-only file system, a folder in the way) will not go away by waiting.
bool lock_like(int err) { return err == EBUSY || err == ETXTBSY || err == EAGAIN; }

// Callers show either the first 3 lines, followed by a reason of their own, or all 6 with the hint
// about a locked file. Line index 1 gets the file name appended.
const char* kSixLines[] = {"", "Can't open: ", "", "Another application or user maybe using it,",
                           "   or the file's folder does not exist.",
                           "If so, close the file or create file path."};

void write_can_t_open_lines(std::string_view name, int count) {
  for (int i = 0; i < count; ++i) {
    std::string line = std::string(" ") + kSixLines[i];
    if (i == 1) line += shown(name);
    console_line(line);
  }
}

// The 1 stands for the separator between base folder and folder: 200 + 1 + 47 = 248 gives no
// warning, 200 + 1 + 48 = 249 does. It only warns; the caller goes on either way.
void warn_long_folder(std::string_view folder, std::string_view text) {
  const std::size_t length = trim(exit_state().base_folder).size() + 1 + trim(folder).size();
  if (length > 248) {
    console_line();
    console_line(text);
  }
}

// The name prompt for a missing input or an empty name. Returns with `name` to try again.
void name_prompt(std::string& name, std::string_view description, int log_unit) {
  const ExitState& x = exit_state();
  if (x.message_box_mode) {
    const std::string text = std::string(trim(x.program_name)) + " FILE and/or path\r" +
                             shown(name) + "\rdoes not exist.";
    // Retry leaves the name as it is, so the caller looks for the same file again.
    if (message_box(text, caption(), kBoxRetryCancelWarning) == kAnswerCancel) radez_exits();
    return;
  }
  if (x.exit_without_prompt)
    end_without_prompt(log_unit, "File or path does not exist or could not be accessed: " + shown(name));
  // A batch run has nobody to answer: it asks nothing and ends as when the input ends.
  const bool batch = run_options().batch_mode;
  if (!batch && !trim(description).empty()) {
    console_text("What is the " + std::string(trim_right(description)) + " file name? ");
  } else if (!batch) {
    console_line();
    console_text("Check file exists and press enter or enter another file name: ");
  }
  std::string answer;
  // The batch test comes first, so a batch run does not touch the console input at all.
  if (batch || !console_read_line(answer)) {
    if (!batch) console_line();  // ends the prompt's line
    post_message(1, "ERROR 0009 - No file name given for missing file \"" + shown(name) + "\".",
                 batch ? "A batch run asks for no other file name." : "The input ended at the file name prompt.");
    gis_exits();
  }
  // The cut to 80 characters happens before the blanks are stripped, so leading blanks count
  // towards the 80.
  answer = str_adjustl_trim(answer.substr(0, 80));
  // Pressing Enter keeps the old name, which lets the user put the file in place and carry on. If
  // the name was itself empty, the caller's loop asks again.
  if (answer.empty()) {
    console_line();
    console_line("No file name entered.  Trying file again...");
    return;
  }
  name = answer;
}

// The box after a failed folder creation: Cancel stops, Retry returns to try again.
void could_not_create_box(const std::string& folder) {
  const std::string text = "Could not create folder:\r\r" + folder +
                           "\r\rCheck folder name, permissions and disk space.";
  if (message_box(text, caption(), kBoxRetryCancelWarning) == kAnswerCancel) stop_process(1);
}

// Makes the missing folder when folders are created without asking. Returns when the
// opening is to be tried again.
void create_folder(std::string_view name, const std::string& folder, int log_unit) {
  const ExitState& x = exit_state();
  // Only message-box mode repeats the creation here. At the console one failure is shown, and
  // after the pause the return sends open_output round its loop, which comes back here if the
  // folder is still missing.
  for (;;) {
    std::string message;
    if (make_output_folder(folder, message)) return;
    if (x.message_box_mode) {
      could_not_create_box(folder);
      continue;
    }
    if (x.exit_without_prompt) end_without_prompt(log_unit, "Could not create folder: " + folder);
    if (!console_interactive()) open_failed(name, "could not create folder \"" + folder + "\"");
    write_can_t_open_lines(name, 3);
    console_line();
    console_line("Could not create folder: " + folder);
    pause_simulation();
    return;
  }
}

// The box dialogue about a missing output folder (message-box mode).
void missing_folder_box(const std::string& folder) {
  // No returns at once, on the understanding that the user has made the folder; the opening then
  // tests that. An answer other than Yes, No or Cancel repeats the question, and so does declining
  // the second box.
  for (;;) {
    const std::string text = folder + "\r\rAbove folder does not exist!  Create?\r\r"
                             "Either create the folder yourself and press No,\r"
                             "or press Yes to have the folder created for you.";
    const int answer = message_box(text, caption(), kBoxYesNoCancelWarning);
    if (answer == kAnswerCancel) stop_process(1);
    if (answer == kAnswerNo) return;
    if (answer != kAnswerYes) continue;
    if (message_box("Create folder below?\r\r" + folder + "\r", caption(), kBoxYesNoQuestion) != kAnswerYes)
      continue;
    const std::string native = path_native_separators(folder);
    warn_long_folder(native, "WARNING 0624 - Destination folder length is >248 characters, folder creation may fail.");
    // Ends when the folder exists, or through Cancel in the failure box, which stops the process.
    for (;;) {
      std::string message;
      if (make_output_folder(native, message)) return;
      could_not_create_box(native);
    }
  }
}

// The output opening; returns with the unit open, or 0 when it gave up.
void open_output(int& unit, std::string& name, const OpeningMode* m, std::string_view mode,
                 int log_unit) {
  const ExitState& x = exit_state();
  if (!m) {
    console_line("  Unrecognised file type " + std::string(mode) + " file " + pad(shown(name), 80));
    unit = 0;  // nothing is attached, so the caller's unit must not look open
    return;
  }
  // "IO" gets a single attempt: no redirection into the copy, no "OK." trace and no dialogue, and
  // a failure ends the run.
  if (m->mode == "IO") {
    if (!open_file(unit, output_host_path(name), *m)) open_failed(name, error_text(errno));
    return;
  }
  // Done before the loop, so that a retry does not redirect a name that has been redirected
  // already.
  if (x.copy_mode) redirect_output_into_copy(name);
  bool reopened_in_new_folder = false;
  for (;;) {
    const std::string host = output_host_path(name);
    if (open_file(unit, host, *m)) {
      trace_ok(unit, log_unit);
      return;
    }
    // Saved at once, since the file system calls below may change errno.
    const int err = errno;
    std::error_code ec;
    const bool exists = fs::exists(host, ec);
    // An existing text file that cannot be appended to is not fatal: the caller gets unit 0 and
    // must check for it. "AB" does not take this way out and goes on to the dialogues.
    if (m->status == Status::kAppend && m->mode == "A " && exists) {
      both(log_unit, "FAILED.  No File Unit allocated.");
      unit = 0;
      return;
    }
    // A folder made without asking is a step of the opening, not a failure: the opening
    // that follows writes its "OK." on the same trace line.
    const std::string folder = path_folder(name);
    // A name without a folder part refers to the current folder.
    const std::string folder_host = folder.empty() ? std::string(".") : output_host_path(folder);
    const bool folder_there = fs::is_directory(folder_host, ec);
    const bool folder_made = !exists && x.create_folders && !folder_there;
    // Another run started beside this one may have made the missing folder since the failed
    // opening: the folder is there now, so the opening is tried once more.
    const bool folder_came = !exists && folder_there && err == ENOENT && !reopened_in_new_folder;
    if (!folder_made && !folder_came) trace(log_unit, "Can't Open: " + shown(name), true);
    if (exists) {
      // Waiting helps only with a lock: EBUSY goes on to the retry dialogue, while EACCES ends the
      // run here.
      if (!lock_like(err)) open_failed(name, error_text(err));
      if (x.message_box_mode) {
        const std::string text = shown(name) + "\r\rAbove file is locked by another application.\r\r"
                                 "Close the file in the other application and press Retry.";
        if (message_box(text, caption(), kBoxRetryCancelWarning) == kAnswerCancel) stop_process(1);
        continue;
      }
      if (x.exit_without_prompt)
        end_without_prompt(log_unit, "File is locked by another application and could not be accessed: " + shown(name));
      if (!console_interactive()) open_failed(name, error_text(err));
      write_can_t_open_lines(name, 6);
      pause_simulation();
      continue;
    }
    if (folder_came) {
      // Allows this retry once per opening; without the flag, an ENOENT that persists although the
      // folder is there would loop forever.
      reopened_in_new_folder = true;
      continue;
    }
    // The folder is there, so creating one cannot help. A "DX" file that does not exist ends here:
    // ENOENT with the folder present earns one retry, and the second failure arrives at this line.
    if (folder_there) open_failed(name, error_text(err));
    if (x.create_folders) {
      const std::string native = path_native_separators(folder);
      warn_long_folder(native, "WARNING 0624 - Trying to open file in destination folder with folder length >248 characters, file open or folder creation may fail.");
      create_folder(name, native, log_unit);
      continue;
    }
    if (x.message_box_mode) {
      missing_folder_box(folder);
      continue;
    }
    if (x.exit_without_prompt) end_without_prompt(log_unit, "Folder does not exist: " + shown(folder));
    if (!console_interactive()) open_failed(name, "folder \"" + shown(folder) + "\" does not exist");
    write_can_t_open_lines(name, 3);
    console_line();
    console_line("Folder does not exist: " + shown(folder));
    // The loop then opens again, so a folder made during the pause is picked up.
    pause_simulation();
  }
}

// The file is already open on another unit and the mode would replace it.
void already_open(int holder, std::string& name, std::string_view description, int log_unit,
                  bool& prompt_for_name) {
  // On a normal return the holding unit has been closed and the opening may go on, unless
  // `prompt_for_name` is set: then the user declined, nothing was closed and the caller must ask
  // for another name.
  const ExitState& x = exit_state();
  if (x.message_box_mode) {
    const std::string text = std::string(trim(x.program_name)) + " file \r" + shown(name) +
                             "\ris already open.  Close it?";
    if (message_box(text, caption(), kBoxYesNoQuestion) == kAnswerNo) radez_exits();
  } else if (x.exit_without_prompt) {
    end_without_prompt(log_unit, "File is already open and could not be accessed: " + shown(name));
  } else {
    console_line();
    if (!ask_yes_no(shown(name) + " is already open, close it")) {
      prompt_for_name = true;
      return;
    }
  }
  if (!close_unit_file(holder)) {
    console_line("  Unable to close file.");
    stop_process(1);
  }
}

}  // namespace

// Success is judged by whether the folder is there afterwards, not by `status`. A folder that
// another process made in the meantime therefore counts, even if the creation itself reported an
// error.
bool make_output_folder(std::string_view folder, std::string& message) {
  bool exists = false;
  std::int32_t status = 0;
  make_folder_tree(folder, true, exists, status, message);
  std::error_code ec;
  return exists || fs::is_directory(output_host_path(folder), ec);
}

// False for an unknown mode as well as for an output mode.
bool is_input_mode(std::string_view mode) {
  const OpeningMode* m = find_mode(mode);
  return m && m->input;
}

// Falls back to the plain translation when the search finds nothing, so the returned path need not
// exist.
fs::path native_file_path(std::string_view name) {
  if (auto found = find_input_path(name)) return *found;
  return to_host_path(name);
}

// `unit` goes in as the number to open on and comes back as 0 when open_output gives up without
// ending the run. `name` may come back changed by tidying, drive replacement or a prompt, so
// callers should use the returned one.
void open_with_retry(int& unit, std::string& name, std::string_view mode,
                     std::string_view description, int log_unit) {
  ExitState& x = exit_state();
  // An unknown mode counts as output here; open_output then reports it and sets the unit to 0.
  const OpeningMode* m = find_mode(mode);
  const bool input = m && m->input;
  for (;;) {
    if (trim(name).empty()) {
      name_prompt(name, description, log_unit);
      continue;
    }
    // Inside the loop because a prompt may have supplied a new name, which needs the same tidying.
    name = collapse_double_separators(name);
    const std::string ext = file_extension_lower(name);
    // Log files keep the drive they were given. Extensions beginning with ".xf" take the input
    // drive even when written: an output "a.xf1" gets the input letter, "a.txt" the output letter.
    if (ext != ".log") {
      const char drive = (input || ext.starts_with(".xf")) ? x.input_drive_letter : x.output_drive_letter;
      replace_drive_letter(name, std::string(1, drive));
    }
    if (trace_console()) console_line();
    if (trace_log()) to_log(log_unit, "");
    trace(log_unit, "Trying to open (" + std::string(trim(mode)) + ") file " + shown(name) + "...", false);
    if (x.file_io_logging) {
      const int io_log = input ? x.input_log_unit : x.output_log_unit;
      if (io_log != 0) to_log(io_log, shown(name));
    }
    // Recorded before the attempt, so after a failure it names the file that could not be opened.
    x.last_opened_file = std::string(trim(name));

    // Inputs go through the path search, and existing means that the search found something.
    // Outputs have one fixed place, which is tested directly.
    const auto found = input ? find_input_path(name) : std::optional<std::string>();
    const std::string host = input ? found.value_or(to_host_path(name)) : output_host_path(name);
    std::error_code ec;
    const bool exists = input ? found.has_value() : fs::exists(host, ec);
    const int holder = exists ? unit_holding(host) : 0;
    // An input may be opened while another unit holds it, and so may modes beginning with A or S.
    // The remaining output modes, such as "O " or "BO", must have the holder closed first.
    if (holder != 0 && !input && mode[0] != 'A' && mode[0] != 'S') {
      bool prompt_for_name = false;
      already_open(holder, name, description, log_unit, prompt_for_name);
      if (prompt_for_name) {
        // Pressing Enter at this prompt keeps the name, and the next pass asks about closing the
        // file again.
        name_prompt(name, description, log_unit);
        continue;
      }
    }
    if (!input) {
      open_output(unit, name, m, mode, log_unit);
      return;
    }
    // This message goes to the console and the log whatever the trace switches say.
    if (!exists) {
      const std::string check = "CHECK 0008 - \"" + shown(name) + "\" cannot be found or opened.";
      console_line();
      console_line(check);
      to_log(log_unit, "");
      to_log(log_unit, check);
      name_prompt(name, description, log_unit);
      continue;
    }
    // `m` cannot be null here, because `input` is true only for a row that was found. A file that
    // exists but will not open ends the run; the name prompt is kept for missing files.
    if (!open_file(unit, host, *m)) open_failed(name, error_text(errno));
    trace_ok(unit, log_unit);
    // Copied only after the opening succeeded, so names that were tried and not found leave
    // nothing in the copy.
    if (x.copy_mode) copy_input_file(name);
    return;
  }
}

}  // namespace kivran::core
