#pragma once
// File units: every file the engine reads or writes is attached to a numbered unit,
// handed out from eight fixed slots and a pool of 1000 numbered units.

#include <array>
#include <cstdint>
#include <cstdio>
#include <memory>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

namespace kivran::core {

inline constexpr int kFixedSlots = 8;
inline constexpr int kPoolUnits = 1000;
inline constexpr int kKindMif = 101;
inline constexpr int kKindMid = 102;
inline constexpr int kKindPx3a = 111;

// How an opened file is read and written.
enum class FileForm { kText, kUnformatted, kBinary, kDirect };

// One open file behind a unit number.
class UnitFile {
 public:
  UnitFile(std::FILE* f, std::string path, std::string mode, FileForm form, bool big_endian,
           int record_length);
  ~UnitFile();
  UnitFile(const UnitFile&) = delete;
  UnitFile& operator=(const UnitFile&) = delete;

  const std::string& path() const { return path_; }  // the file-system path opened
  const std::string& mode() const { return mode_; }
  FileForm form() const { return form_; }
  bool big_endian() const { return big_endian_; }
  int record_length() const { return record_length_; }
  std::FILE* handle() { return file_; }

  // Text: a line without its CR/LF; false at end of file.
  bool read_line(std::string& line);
  void write_line(std::string_view text);
  void write_text(std::string_view text);  // without ending the line

  // Bytes; numbers in the unit's byte order.
  bool read_bytes(void* data, std::size_t n);
  void write_bytes(const void* data, std::size_t n);
  template <class T> bool read_value(T& v) {
    if (!read_bytes(&v, sizeof v)) return false;
    if (big_endian_) swap_bytes(&v, sizeof v);
    return true;
  }
  template <class T> void write_value(T v) {
    if (big_endian_) swap_bytes(&v, sizeof v);
    write_bytes(&v, sizeof v);
  }

  // Length-framed records (4-byte length before and after each record).
  bool read_record(std::string& bytes);
  void write_record(std::string_view bytes);

  // Direct access: record numbers from 1, each record_length() bytes.
  bool read_direct(std::int64_t record, void* data);
  void write_direct(std::int64_t record, const void* data);

  void rewind();
  bool flush();
  bool close();  // false when the close failed

  static void swap_bytes(void* data, std::size_t n);

 private:
  std::FILE* file_;
  std::string path_;
  std::string mode_;
  FileForm form_;
  bool big_endian_;
  int record_length_;
};

struct UnitTable {
  std::array<int, kFixedSlots> slot_unit{};
  std::array<bool, kFixedSlots> slot_open{};
  std::array<std::string, kFixedSlots> slot_mode;
  std::array<std::string, kFixedSlots> slot_name;
  std::array<int, kFixedSlots> slot_name_length{};
  std::vector<int> pool_unit = std::vector<int>(kPoolUnits, 0);
  std::vector<bool> pool_in_use = std::vector<bool>(kPoolUnits, false);
  std::vector<int> pool_kind = std::vector<int>(kPoolUnits, 0);
  int trace_log_unit = 0;
  int direct_record_length = 4;
  // The open files, by unit number.
  std::unordered_map<int, std::unique_ptr<UnitFile>> files;

  void number(int base);  // slot i -> n-8+i, pool k -> n+k, n = max(base, 9)
  void reset();           // closes every file; numbers from 900
};
UnitTable& unit_table();

// The open file on a unit; nullptr when none.
UnitFile* unit_file(int unit);
// Attaches an opened file to a unit (closing whatever the unit held).
void attach_unit_file(int unit, std::unique_ptr<UnitFile> file);
// Writes to a unit's file when one is open on it (0 or an unknown unit: nothing).
void write_unit_line(int unit, std::string_view text);
void write_unit_text(int unit, std::string_view text);  // without ending the line
// Plain close of a unit's file, whatever the table's flags say; false when it failed.
// True when nothing was open on the unit.
bool close_unit_file(int unit);
// The unit on which a file-system path is open; 0 when none.
int unit_holding(const std::string& native_path);

void open_unit(int& unit, std::string_view mode, std::string_view name, int record_length);
void open_unit_built_name(int& unit, std::string_view mode, std::string_view prefix,
                          std::string_view suffix);
void OPENER(int slot, int& unit, std::string_view mode, std::string_view description,
            int ask_if_unnamed, std::string_view prefix);
void open_slot(int slot, int& unit, std::string_view mode, std::string_view description,
               int ask_if_unnamed);
void open_slot_named(int slot, int& unit, std::string_view name, std::string_view mode,
                     std::string_view description, int ask_if_unnamed);
void open_input_output_slots();
void close_unit(int& unit);
void close_all_units();
int unit_kind(int unit);
void clear_slot_name(int slot);
bool NAMED(int slot);
void GETNAM(int slot, std::string& name);  // at most 80 characters

// Closes every open slot and pooled unit without traces, leaving the flags as they are
// (the premature exit and the end of a run).
void flush_and_close_units();

}  // namespace kivran::core
