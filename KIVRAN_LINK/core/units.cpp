/*
 * Keeps the program's open files under integer unit numbers, as Fortran does, with a few fixed
 * named slots and a large pool. The single UnitTable owns the UnitFile objects and, beside them,
 * flags for which slots and pool entries are taken; opening sets both and closing must clear both.
 * The openers settle a name and a unit, then hand over to open_with_retry. Afterwards callers
 * reach the file through its number, and 0 means no unit. Misuse of a slot or an exhausted pool
 * ends the process.
 */
#include "core/units.h"

#include <algorithm>
#include <cstring>
#include <filesystem>

#include "core/console.h"
#include "core/exit_state.h"
#include "core/messages.h"
#include "core/opener.h"
#include "core/paths.h"
#include "core/prompts.h"
#include "core/text.h"
#include "kivran/module_reset.h"

namespace kivran::core {

// ---- UnitFile ------------------------------------------------------------------------

UnitFile::UnitFile(std::FILE* f, std::string path, std::string mode, FileForm form,
                   bool big_endian, int record_length)
    : file_(f), path_(std::move(path)), mode_(std::move(mode)), form_(form),
      big_endian_(big_endian), record_length_(record_length) {}

// The object owns its stream, so erasing a table entry closes the file as well.
UnitFile::~UnitFile() { close(); }

bool UnitFile::read_line(std::string& line) {
  line.clear();
  if (!file_) return false;
  // An int, because EOF must stay distinct from every byte value.
  int c;
  // Tells a blank line from the end of the file: both leave the line empty, but only the end
  // returns false. A last line without a newline is still returned.
  bool any = false;
  while ((c = std::fgetc(file_)) != EOF) {
    any = true;
    if (c == '\n') break;
    line.push_back(static_cast<char>(c));
  }
  // Drops the carriage return of a CR LF line ending.
  if (!line.empty() && line.back() == '\r') line.pop_back();
  return any;
}

void UnitFile::write_line(std::string_view text) {
  write_text(text);
  if (file_) std::fputc('\n', file_);
}

void UnitFile::write_text(std::string_view text) {
  if (file_ && !text.empty()) std::fwrite(text.data(), 1, text.size(), file_);
}

bool UnitFile::read_bytes(void* data, std::size_t n) {
  // A short read counts as failure, though the bytes that did arrive are already in the buffer.
  return file_ && std::fread(data, 1, n, file_) == n;
}

void UnitFile::write_bytes(const void* data, std::size_t n) {
  if (file_ && n) std::fwrite(data, 1, n, file_);
}

bool UnitFile::read_record(std::string& bytes) {
  // A record is a 32-bit length, the bytes and the same length again. The two lengths must agree;
  // an empty record is two zeros and reads as true.
  std::int32_t head = 0, tail = 0;
  if (!read_value(head) || head < 0) return false;
  // Read in pieces: a damaged length never allocates more than the file holds.
  constexpr std::size_t kPiece = std::size_t{1} << 20;
  const auto length = static_cast<std::size_t>(head);
  bytes.clear();
  while (bytes.size() < length) {
    const std::size_t at = bytes.size();
    bytes.resize(at + std::min(kPiece, length - at));
    // On failure the caller's string holds a partial record, so it should be used only when the
    // result is true.
    if (!read_bytes(bytes.data() + at, bytes.size() - at)) return false;
  }
  return read_value(tail) && tail == head;
}

void UnitFile::write_record(std::string_view bytes) {
  const auto n = static_cast<std::int32_t>(bytes.size());
  write_value(n);
  write_bytes(bytes.data(), bytes.size());
  write_value(n);
}

bool UnitFile::read_direct(std::int64_t record, void* data) {
  if (!file_ || record < 1) return false;
  // Records count from 1: with a length of 4, record 3 starts at byte 8.
  if (std::fseek(file_, static_cast<long>((record - 1) * record_length_), SEEK_SET) != 0) return false;
  if (!read_bytes(data, static_cast<std::size_t>(record_length_))) return false;
  // The whole record is reversed end to end as one value, so 00 00 00 02 becomes 02 00 00 00.
  if (big_endian_) swap_bytes(data, static_cast<std::size_t>(record_length_));
  return true;
}

void UnitFile::write_direct(std::int64_t record, const void* data) {
  if (!file_ || record < 1) return;
  // Besides finding the record, positioning is what C requires between a read and a write on the
  // same stream.
  if (std::fseek(file_, static_cast<long>((record - 1) * record_length_), SEEK_SET) != 0) return;
  // The swap works on a copy, because the caller's data is const.
  std::string buf(static_cast<const char*>(data), static_cast<std::size_t>(record_length_));
  if (big_endian_) swap_bytes(buf.data(), buf.size());
  write_bytes(buf.data(), buf.size());
}

void UnitFile::rewind() {
  // std::rewind also clears the end-of-file and error marks, so reading can start again after the
  // end was reached.
  if (file_) std::rewind(file_);
}

bool UnitFile::flush() { return file_ && std::fflush(file_) == 0; }

bool UnitFile::close() {
  // Closing twice is harmless and reports success, which lets the destructor call this after an
  // explicit close.
  if (!file_) return true;
  const bool ok = std::fclose(file_) == 0;
  // Cleared even when fclose fails, since the stream may not be used again either way.
  file_ = nullptr;
  return ok;
}

void UnitFile::swap_bytes(void* data, std::size_t n) {
  auto* p = static_cast<unsigned char*>(data);
  std::reverse(p, p + n);
}

// ---- the table -----------------------------------------------------------------------

void UnitTable::number(int base) {
  // The floor of 9 puts slot 1 at unit 2, so no slot or pool entry ever gets 0, the closed mark.
  // Files already open stay under their old numbers, so the numbering belongs before the first
  // opening.
  const int n = std::max(base, 9);
  for (int i = 1; i <= kFixedSlots; ++i) slot_unit[i - 1] = n - 8 + i;
  for (int k = 1; k <= kPoolUnits; ++k) pool_unit[k - 1] = n + k;
}

void UnitTable::reset() {
  // Destroying the UnitFile objects closes their streams.
  files.clear();
  *this = UnitTable{};
  // A default table has not been through number, so the units must be assigned again.
  number(900);
}

UnitTable& unit_table() {
  // Built on first use, so code that runs while the program loads can already call this.
  static UnitTable table = [] {
    UnitTable t;
    t.number(900);
    return t;
  }();
  return table;
}

// Closes every file a test left open.
[[maybe_unused]] const bool kResetAdded = add_module_reset([] { unit_table().reset(); });

// The table keeps ownership: the pointer is valid only until the unit is closed or another file is
// attached to it.
UnitFile* unit_file(int unit) {
  auto& files = unit_table().files;
  auto it = files.find(unit);
  return it == files.end() ? nullptr : it->second.get();
}

void attach_unit_file(int unit, std::unique_ptr<UnitFile> file) {
  // A file already held under this number is closed first. The slot and pool flags are not touched
  // here; that is left to the openers.
  close_unit_file(unit);
  unit_table().files[unit] = std::move(file);
}

void write_unit_line(int unit, std::string_view text) {
  // A unit without a file swallows the text, so callers can pass a trace_log_unit of 0 without
  // testing it.
  if (UnitFile* f = unit_file(unit)) f->write_line(text);
}

void write_unit_text(int unit, std::string_view text) {
  if (UnitFile* f = unit_file(unit)) f->write_text(text);
}

bool close_unit_file(int unit) {
  auto& files = unit_table().files;
  auto it = files.find(unit);
  if (it == files.end()) return true;
  // Closed explicitly because the destructor would discard the result, and a failed close can mean
  // that buffered data was not written.
  const bool ok = it->second->close();
  files.erase(it);
  return ok;
}

int unit_holding(const std::string& native_path) {
  std::error_code ec;
  for (const auto& [unit, file] : unit_table().files) {
    // Compares the spelling first, then asks the file system whether two spellings lead to the
    // same file. The error code keeps a missing file from throwing; it simply does not match.
    if (file->path() == native_path || std::filesystem::equivalent(file->path(), native_path, ec))
      return unit;
  }
  return 0;
}

namespace {

void trace_close(int unit) {
  const ExitState& x = exit_state();
  // The number is right-justified in 4 characters, so 902 follows the colon after one blank and
  // 1900 follows it directly.
  const std::string line = "...Closed File Unit:" + pad_left(std::to_string(unit), 4);
  if (x.trace_both || x.trace_console) console_line(line);
  const int log = unit_table().trace_log_unit;
  // When the unit being closed is the log itself, its file has already left the table and this
  // line is dropped.
  if (log > 0 && (x.trace_both || x.trace_log)) write_unit_line(log, line);
}

// Ends at once for a misuse of the unit table: the message, then status 1 (a failure
// must not look like a normal end).
[[noreturn]] void table_stop(std::string_view message) {
  console_line(message);
  write_stderr(message);
  stop_process(1);
}

[[noreturn]] void empty_file_name() {
  const ExitState& x = exit_state();
  const std::string text = "Empty filename specified.  Bailing out.  Please contact " +
                           std::string(kSupportContact);
  if (!x.message_box_mode) {
    console_line();
    console_line(text);
    write_unit_line(unit_table().trace_log_unit, text);
    write_stderr(text);
    // Waits for the user, so unattended runs need exit_without_prompt.
    if (!x.exit_without_prompt) press_enter("Press Enter to Close");
  } else {
    message_box(text, trim(x.program_name), kBoxOkError);
  }
  stop_process(1);
}

void check_slot(int slot, std::string_view routine) {
  if (slot < 1 || slot > kFixedSlots) table_stop("Incorrect file number - " + std::string(routine));
}

void open_slot_steps(int slot, int& unit, std::string_view mode, std::string_view description,
                     int ask_if_unnamed) {
  UnitTable& t = unit_table();
  if (t.slot_open[slot - 1]) table_stop("File already opened - OPENER");
  // An unnamed slot gets past this point only when ask_if_unnamed is 1 or more.
  if (ask_if_unnamed < 1 && t.slot_name_length[slot - 1] < 1) radez_exits();
  unit = t.slot_unit[slot - 1];
  t.slot_mode[slot - 1] = std::string(mode);
  // The stored length decides how much of the name counts, not the size of the string.
  std::string name = t.slot_name_length[slot - 1] > 0
                         ? t.slot_name[slot - 1].substr(0, t.slot_name_length[slot - 1])
                         : std::string();
  open_with_retry(unit, name, mode, description, t.trace_log_unit);
  t.slot_open[slot - 1] = true;
}

// The base-name characters that built names take from slot 1: from position 3 when its
// second character is "_", else from position 1.
std::string base_name_tail() {
  const UnitTable& t = unit_table();
  std::string base = t.slot_name[0].substr(0, std::max(0, t.slot_name_length[0]));
  // H_run1 gives run1, and so does plain run1, so a new prefix replaces an old one instead of
  // piling up.
  return base.size() >= 2 && base[1] == '_' ? base.substr(2) : base;
}

std::string non_blank(std::string_view s, std::size_t max) {
  std::string r;
  // Keeps the first max characters that are not blanks: a b c with a limit of 2 gives ab.
  for (char c : s)
    if (c != ' ' && r.size() < max) r.push_back(c);
  return r;
}

void open_pool_unit(int& unit, std::string_view mode, std::string work) {
  UnitTable& t = unit_table();
  // Searching from the front always hands out the lowest free number, so a closed unit is the next
  // to be reused once those below it are taken.
  auto free = std::find(t.pool_in_use.begin(), t.pool_in_use.end(), false);
  if (free == t.pool_in_use.end()) table_stop("No free file numbers.");
  const auto k = static_cast<std::size_t>(free - t.pool_in_use.begin());
  unit = t.pool_unit[k];
  open_with_retry(unit, work, mode, "  ", t.trace_log_unit);
  const std::string ext = file_extension_lower(work);
  // Any other extension leaves the entry's kind from its previous file in place.
  if (ext == ".mif") t.pool_kind[k] = kKindMif;
  if (ext == ".mid") t.pool_kind[k] = kKindMid;
  if (ext == ".px3a") t.pool_kind[k] = kKindPx3a;
  // Marked only after the opening, and only if it left a unit; with 0 the entry stays free.
  t.pool_in_use[k] = unit != 0;
}

}  // namespace

void open_unit(int& unit, std::string_view mode, std::string_view name, int record_length) {
  std::string work = str_adjustl_trim(name);
  // Checked before the pool is searched, so a blank name never takes a unit.
  if (work.empty()) empty_file_name();
  // Left in the table because the opening call further down carries no record length.
  unit_table().direct_record_length = record_length;
  open_pool_unit(unit, mode, std::move(work));
}

void open_unit_built_name(int& unit, std::string_view mode, std::string_view prefix,
                          std::string_view suffix) {
  // Prefix H_, a slot 1 name of R_run1 and suffix .txt give H_run1.txt. The result is cut to 38
  // characters.
  std::string built = non_blank(prefix, 2) + base_name_tail() + non_blank(suffix, 4);
  built = str_adjustl_trim(built.substr(0, 38));
  if (built.empty()) empty_file_name();
  unit_table().direct_record_length = static_cast<int>(built.size());
  open_pool_unit(unit, mode, std::move(built));
}

void OPENER(int slot, int& unit, std::string_view mode, std::string_view description,
            int ask_if_unnamed, std::string_view prefix) {
  check_slot(slot, "OPENER");
  UnitTable& t = unit_table();
  // A name is built only for a slot that has none; a name set earlier is used as it stands.
  if (t.slot_name_length[slot - 1] == 0) {
    const std::string base = t.slot_name[0].substr(0, std::max(0, t.slot_name_length[0]));
    const bool underscore = base.size() >= 2 && base[1] == '_';
    std::string name = pad(prefix, 2) + base_name_tail();
    name = name.substr(0, 80);
    // A prefix already in the base name is swapped for the new one and the length stays the same;
    // otherwise two characters are added. R_run1 and run1 both become the 6-character H_run1.
    const int length = std::min(t.slot_name_length[0] + (underscore ? 0 : 2), 80);
    t.slot_name[slot - 1] = pad(name, static_cast<std::size_t>(length));
    t.slot_name_length[slot - 1] = length;
  }
  open_slot_steps(slot, unit, mode, description, ask_if_unnamed);
}

void open_slot(int slot, int& unit, std::string_view mode, std::string_view description,
               int ask_if_unnamed) {
  check_slot(slot, "OPENER");
  open_slot_steps(slot, unit, mode, description, ask_if_unnamed);
}

void open_slot_named(int slot, int& unit, std::string_view name, std::string_view mode,
                     std::string_view description, int ask_if_unnamed) {
  check_slot(slot, "OPENER");
  UnitTable& t = unit_table();
  t.slot_name[slot - 1] = str_adjustl_trim(name);
  // A blank name gives length 0, which leaves the slot unnamed, so ask_if_unnamed decides what
  // happens.
  t.slot_name_length[slot - 1] = static_cast<int>(t.slot_name[slot - 1].size());
  open_slot_steps(slot, unit, mode, description, ask_if_unnamed);
}

void open_input_output_slots() {
  // The numbers are not handed back; they remain available as slot_unit[0] and slot_unit[1].
  int unit = 0;
  open_slot_steps(1, unit, "I ", "input", 1);
  open_slot_steps(2, unit, "F ", "output", 1);
}

void close_unit(int& unit) {
  UnitTable& t = unit_table();
  // The fixed slots first, then the pool; a unit in neither is left alone.
  auto close_if = [&unit](bool open) {
    if (!open) return;
    close_unit_file(unit);
    trace_close(unit);
    unit = 0;
  };
  for (int i = 0; i < kFixedSlots; ++i) {
    if (t.slot_unit[i] != unit) continue;
    close_if(t.slot_open[i]);
    t.slot_open[i] = false;
    // Leaves at once, since unit may now be 0 and must not be compared with further entries.
    return;
  }
  for (int k = 0; k < kPoolUnits; ++k) {
    if (t.pool_unit[k] != unit) continue;
    close_if(t.pool_in_use[k]);
    t.pool_in_use[k] = false;
    return;
  }
}

// Closes without a trace line for each unit. Callers' own variables keep their old numbers, and
// slot names and pool kinds stay in the table.
void flush_and_close_units() {
  UnitTable& t = unit_table();
  for (int i = 0; i < kFixedSlots; ++i) {
    if (t.slot_open[i]) close_unit_file(t.slot_unit[i]);
    t.slot_open[i] = false;
  }
  for (int k = 0; k < kPoolUnits; ++k) {
    if (t.pool_in_use[k]) close_unit_file(t.pool_unit[k]);
    t.pool_in_use[k] = false;
  }
  // Files a user asked to close elsewhere, or opened outside the flags, go too.
  t.files.clear();
}

void close_all_units() {
  UnitTable& t = unit_table();
  const std::string line = "Closing all file units...";
  console_line();
  console_line(line);
  write_unit_line(t.trace_log_unit, "");
  write_unit_line(t.trace_log_unit, line);
  // The closing lines must be written while the log is still open, and the number forgotten before
  // its file goes, so that nothing later is sent to a reused unit.
  t.trace_log_unit = 0;
  flush_and_close_units();
}

int unit_kind(int unit) {
  const UnitTable& t = unit_table();
  for (int k = 0; k < kPoolUnits; ++k)
    if (t.pool_unit[k] == unit) return t.pool_kind[k];
  // Reached for fixed slots as well, which carry no kind.
  return 0;
}

void clear_slot_name(int slot) {
  // A slot out of range is ignored here, whereas NAMED and GETNAM end the process. Clearing the
  // name does not close the slot's file.
  if (slot < 1 || slot > kFixedSlots) return;
  unit_table().slot_name[slot - 1].clear();
  unit_table().slot_name_length[slot - 1] = 0;
}

bool NAMED(int slot) {
  if (slot < 1 || slot > kFixedSlots) table_stop("Invalid file number - NAMED");
  return unit_table().slot_name_length[slot - 1] > 0;
}

void GETNAM(int slot, std::string& name) {
  if (slot < 1 || slot > kFixedSlots) table_stop("Invalid file number - GETNAM");
  const UnitTable& t = unit_table();
  // Returns at most 80 characters, even if a longer name was given to open_slot_named; an unnamed
  // slot gives an empty text.
  name = t.slot_name[slot - 1].substr(0, std::min(std::max(0, t.slot_name_length[slot - 1]), 80));
}

}  // namespace kivran::core
