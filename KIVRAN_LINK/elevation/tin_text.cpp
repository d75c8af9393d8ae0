// Line, number and message helpers shared by the TIN text readers.

#include "elevation/tin_text.h"

#include <algorithm>
#include <new>
#include <vector>

#include "core/console.h"
#include "core/exit_state.h"
#include "core/line_reader.h"
#include "core/messages.h"
#include "core/numbers.h"
#include "core/text.h"
#include "core/units.h"

namespace kivran::elevation {

TinTextFile::TinTextFile(const std::string& path) { core::open_unit(unit_, "I ", path, 0); }

TinTextFile::~TinTextFile() { close(); }

// Zero in unit_ means nothing is open. Setting it after closing makes a second call do nothing, so
// an explicit close followed by the destructor closes the unit once.
void TinTextFile::close() {
  if (unit_ != 0) core::close_unit(unit_);
  unit_ = 0;
}

bool TinTextFile::next(std::string& line) {
  core::UnitFile* f = core::unit_file(unit_);
  // A unit without a file counts as the end of the file. The line is emptied, so a caller never
  // goes on with the text of the line before.
  if (f == nullptr || !f->read_line(line)) {
    line.clear();
    return false;
  }
  if (line.size() > kTinLineLength) line.resize(kTinLineLength);
  return true;
}

void TinTextFile::rewind() {
  if (core::UnitFile* f = core::unit_file(unit_)) f->rewind();
}

namespace {

// Takes up to n numeric items from the text into `items`; false on an item that is not a
// number (an empty item between commas included).
template <class Parse>
bool take(std::string_view text, int n, int& have, Parse parse) {
  for (const std::string& item : core::free_form_items(text)) {
    // The count is tested before the item is parsed, so text after the wanted numbers does no
    // harm: "3 4.5 abc" with n = 2 gives 3 and 4.5 and succeeds.
    if (have >= n) break;
    if (!parse(core::trim(item), have)) return false;
    ++have;
  }
  // Running out of items is also a success here; callers compare `have` with n to see whether
  // enough were found.
  return true;
}

// Takes n numeric items from the text and, where it holds fewer, from the lines after it.
template <class Parse>
bool take_across(TinLines& f, std::string_view text, int n, Parse parse) {
  // `have` runs on over the lines and is the index of the next value to store. With n = 3, "1 2"
  // followed by "3 4" stores 1, 2, 3 and drops the 4.
  int have = 0;
  if (!take(text, n, have, parse)) return false;
  std::string line;
  while (have < n) {
    if (!f.next(line) || !take(line, n, have, parse)) return false;
  }
  return true;
}

}  // namespace

bool read_reals(std::string_view text, int n, double* out) {
  int have = 0;
  // take must run first, since it sets `have`. On false, values parsed before the failure already
  // stand in `out`.
  return take(text, n, have, [&](std::string_view s, int k) { return core::parse_real(s, out[k]); }) && have == n;
}

bool read_ints(std::string_view text, int n, std::int64_t* out) {
  int have = 0;
  return take(text, n, have, [&](std::string_view s, int k) { return core::parse_int(s, out[k]); }) && have == n;
}

bool read_reals_across(TinLines& f, std::string_view text, int n, double* out) {
  return take_across(f, text, n, [&](std::string_view s, int k) { return core::parse_real(s, out[k]); });
}

bool read_ints_across(TinLines& f, std::string_view text, int n, std::int64_t* out) {
  return take_across(f, text, n, [&](std::string_view s, int k) { return core::parse_int(s, out[k]); });
}

void PointIdIndex::build(std::vector<std::pair<std::int64_t, int>> ids) {
  // The sort has to be stable: equal ids stay in reading order, so the overwrite below keeps the
  // later one. (7,1), (3,2), (7,3) becomes (3,2), (7,3).
  std::stable_sort(ids.begin(), ids.end(), [](const auto& a, const auto& b) { return a.first < b.first; });
  map_.clear();
  map_.reserve(ids.size());
  for (const auto& e : ids) {
    if (!map_.empty() && map_.back().first == e.first)
      map_.back().second = e.second;
    else
      map_.push_back(e);
  }
}

int PointIdIndex::find(std::int64_t id) const {
  const auto it = std::lower_bound(map_.begin(), map_.end(), id,
                                   [](const auto& e, std::int64_t v) { return e.first < v; });
  // lower_bound stops at the first id not below the one sought, so equality must still be tested:
  // 5 in a map of 3 and 7 lands on 7 and gives 0. Point numbers start at 1, which leaves 0 free
  // for "none".
  return it != map_.end() && it->first == id ? it->second : 0;
}

bool is_card(std::string_view line, std::string_view keyword) {
  // Only the start of the line is compared, so a longer word beginning with the keyword matches
  // too.
  if (line.size() < keyword.size()) return false;
  return core::str_equal_nocase(line.substr(0, keyword.size()), keyword);
}

void say(int log_unit, const std::string& text) { core::write_console_and_log(log_unit, text); }

void running_count(int log_unit, long long count, int width) {
  const std::string t = core::pad_left(std::to_string(count), static_cast<std::size_t>(width));
  core::console_text(t);
  if (log_unit > 0) core::write_unit_text(log_unit, t);
}

std::string count_text(long long n) { return std::to_string(n); }

void tin_message(std::string_view line1, std::string_view line2, std::string_view detail) {
  // The record is shared by all messages, so the unused third line is cleared to keep older text
  // out.
  core::MessageRecord& rec = core::message_record();
  rec.msg_line[0] = line1;
  rec.msg_line[1] = line2;
  rec.msg_line[2].clear();
  rec.msg_detail[0] = detail;
  core::gis_write_message(1, core::kNoLocation, core::kNoLocation);
}

void tin_fatal(std::string_view line1, std::string_view line2, std::string_view detail) {
  tin_message(line1, line2, detail);
  core::gis_exits();
}

void tin_read_error() { tin_fatal("ERROR 2419 - Reading TIN file or premature end of file."); }

void reserve_tin_points(TinSurface& tin, std::size_t n, std::string_view failure) {
  try {
    tin.x.reserve(n);
    tin.y.reserve(n);
    tin.z.reserve(n);
  } catch (const std::bad_alloc&) {
    tin_fatal(failure);
  }
}

void tin_internal_stop(int log_unit, const std::string& text) {
  say(log_unit, text);
  core::gis_exits();
}

}  // namespace kivran::elevation
