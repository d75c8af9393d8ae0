#pragma once
// What the steps of one database call share: the working texts, the source's lines and the
// message helpers. Internal to this folder.

#include <string>
#include <string_view>
#include <vector>

#include "boundary_database/bc_database.h"
#include "core/text.h"

namespace kivran::boundary_database::detail {

struct Work {
  std::string name;         // the name being resolved (the group for "ID|Group")
  std::string line;         // the database line (after event substitution)
  std::string line_lower;
  std::string db_folder;
  std::string source;       // the data source path
  std::string group_id;     // the ID in front of "|"
  std::string ff_label;     // the label looked for in fixed-field files
  bool grouped = false;
  bool direct = false;      // the name is itself the data source
  SourceKind kind = SourceKind::none;
  bool cache_in_use = false;
  bool cache_written = false;
  std::string cache_path;
  std::string cache_extension;
  int source_unit = 0;
  std::vector<std::string> lines;  // the source's text, read whole when it was opened
  std::array<std::string, kMaxColumns> data_label;
  std::array<int, kMaxColumns> data_pos{};
  int label_line_count = 0;
};

// Messages: non-fatal ones pause the run and set the caller's error flag.
void report(BoundaryCall& call, std::string_view line1, std::string_view line2 = {},
            std::string_view line3 = {});
[[noreturn]] void fatal(std::string_view line1, std::string_view line2 = {});
// A plain message through the message writer (no location), in the given blank-line mode.
void note(int mode, std::string_view line1, std::string_view line2 = {}, std::string_view line3 = {});

// A value right-aligned in `width` columns with `decimals` decimals; an integer likewise.
std::string fixed(double value, int width, int decimals);
std::string int_field(long long value, int width);
std::string num(long long value);
using core::quoted;

// Reads the open unit's text whole, each line cut at `cut` characters.
std::vector<std::string> read_unit_lines(int unit, std::size_t cut);

// Stores one point (values of the first `n` columns); false, after WARNING 0109, when the
// caller's arrays are full.
bool store_point(BoundaryCall& call, Work& w, int index, const double* values, int n);

// The source readers. Each fills `value_count`, and in a reading call the columns.
void read_csv_table(BoundaryCall& call, Work& w);
void read_ts1_table(BoundaryCall& call, Work& w);
void read_fixed_field(BoundaryCall& call, Work& w);
void read_merux(BoundaryCall& call, Work& w);
void read_wbnm(BoundaryCall& call, Work& w);
void read_zq_interface(BoundaryCall& call, Work& w);
void read_fews(BoundaryCall& call, Work& w);

// The series ID of a source within its file: the grouped boundary's ID, else the field at
// the database's ID column, upper-cased.
std::string series_id(const Work& w);

// The finishing steps: sizing checks, or the checks, adjustments and check-file block.
void finish_sizing(BoundaryCall& call, const Work& w);
void finish_reading(BoundaryCall& call, const Work& w);
void write_constant_entry(BoundaryCall& call, const Work& w);

}  // namespace kivran::boundary_database::detail
