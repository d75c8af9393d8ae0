/*
 * Each call turns one domain's fields into byte strings, one Record at a time, and put() hands
 * each to the open unit and checks the stream. The first domain's call opens the unit and adds the
 * records that occur once per file. Later calls find the same unit through call.unit, and the last
 * one flushes and closes it. Calls must therefore run in domain order with the same settings,
 * since the name and layout are worked out afresh in each. A failed check ends the run through
 * core::gis_exits instead of returning an error.
 */
#include "classic_solver/restart_file.h"

#include <cstdio>
#include <algorithm>
#include <limits>
#include <vector>

#include "core/console.h"
#include "core/exit_state.h"
#include "core/messages.h"
#include "core/numbers.h"
#include "core/paths.h"
#include "core/text.h"
#include "core/units.h"

namespace kivran::classic_solver {

namespace {

constexpr int kHeaderInts = 20;
constexpr std::size_t kHeaderText = 1000;
constexpr std::int64_t kLargestRecord = std::numeric_limits<std::int32_t>::max();

// A record longer than its 4-byte length can tell would be read back as garbage.
void check_record_size(std::int64_t bytes, const std::string& file) {
  if (bytes <= kLargestRecord) return;
  core::post_message(1, "ERROR 2994 - 2D restart file record too large to write.",
                     "Record bytes = " + std::string(core::trim(core::int8_to_text(bytes))) + ", limit = " +
                         std::string(core::trim(core::int8_to_text(kLargestRecord))),
                     "Restart File: " + file);
  core::gis_exits();
}

// One record's bytes.
class Record {
 public:
  // `bytes` is the caller's count of what it will add; only this figure is checked against the
  // limit, before memory is reserved, so it must match the later add calls.
  explicit Record(std::int64_t bytes, const std::string& file) {
    check_record_size(bytes, file);
    data_.reserve(static_cast<std::size_t>(bytes));
  }
  template <class T>
  void add(const T& v) {
    // The value's bytes are copied as they lie in memory, so its type sets the width in the file;
    // callers cast to a fixed-width type first.
    const char* p = reinterpret_cast<const char*>(&v);
    data_.append(p, sizeof v);
  }
  void add_reals(std::span<const real> f, std::size_t n) {
    // A span shorter than n, even an empty one, is filled up with zeros, so the record keeps the
    // length the grid implies.
    for (std::size_t k = 0; k < n; ++k) add(k < f.size() ? static_cast<double>(f[k]) : 0.0);
  }
  // Flags go to the file as 4-byte logicals, whatever their width in the run.
  template <class F>
  void add_flags(std::span<const F> f, std::size_t n) {
    for (std::size_t k = 0; k < n; ++k) add(k < f.size() ? static_cast<std::int32_t>(f[k]) : std::int32_t{0});
  }
  const std::string& bytes() const { return data_; }

 private:
  std::string data_;
};

[[noreturn]] void not_written(const std::string& file) {
  core::post_message(1, "ERROR 2989 - 2D restart file could not be written.", "Restart File: " + file);
  core::gis_exits();
}

void put(core::UnitFile* file, const Record& r, const std::string& name) {
  file->write_record(r.bytes());
  // The stream's error mark stays set, so this also catches an earlier failed write; bytes still
  // buffered are only proved by the flush at the end.
  if (std::ferror(file->handle()) != 0) not_written(name);
}

// Layout 2 shows one text on the screen and in the log; layout 1 one in the log, then its own
// on the screen.
void announce(int log_unit, bool v2, std::string_view both, std::string_view log, std::string_view screen) {
  if (v2) {
    core::console_line(both);
    core::write_unit_line(log_unit, both);
  } else {
    core::write_unit_line(log_unit, log);
    core::console_line(screen);
  }
}

// The real cells 3..nx-2 by 3..ny-2 of a padded field, first index fastest.
template <class T, class Add>
void real_cells(const SolverGrid& g, std::span<const T> f, Add&& add) {
  // With nx = 10, i runs 3..8, which gives the nx - 4 = 6 values per line that the size record
  // announces.
  for (int j = 3; j <= g.ny - 2; ++j)
    for (int i = 3; i <= g.nx - 2; ++i) {
      const std::size_t k = g.at(i, j);
      add(k < f.size() ? f[k] : T(0));
    }
}

}  // namespace

std::string restart_time_text(double hours, double end_time) {
  std::string text(core::trim(core::time_to_text(hours, "HHHH:MM:SS", '_')));
  // The choice rests on the run's end time, not on `hours`, so all names of one run have the same
  // width.
  return end_time < 999.9 && text.size() > 3 ? text.substr(3) : text;
}

std::string restart_2d_name(const RestartFileSettings& s, double hours) {
  if (!s.time_in_name) return s.default_name;
  return core::path_subfolder(core::path_folder(s.default_name), "krf") + core::file_stem(s.default_name) + "_" +
         restart_time_text(hours, s.end_time) + ".krf";
}

std::string restart_1d_name(const RestartFileSettings& s, double hours) {
  if (!s.time_in_name) return {};
  return core::path_subfolder(core::path_folder(s.default_name), "krf") + core::file_stem(s.default_name) + "_" +
         restart_time_text(hours, s.end_time) + ".jrf";
}

void write_restart_2d(RestartWriteCall& call, const SolverGrid& g, const RestartRecordFields& f,
                      const RestartFileSettings& s, std::string& one_d_name) {
  const std::string name = restart_2d_name(s, call.model_time);
  // Guarded because restart_1d_name returns an empty text without the time in the name, which
  // would wipe the caller's name.
  if (s.time_in_name) one_d_name = restart_1d_name(s, call.model_time);
  const bool v2 = s.version == 2;
  const std::size_t cells = g.cells();
  // The clamp comes before the cast: nx = 3 would give -1, which as an unsigned size becomes huge.
  const std::size_t inner = static_cast<std::size_t>(std::max(g.nx - 4, 0)) * static_cast<std::size_t>(std::max(g.ny - 4, 0));
  // The largest record of the domain (the four friction fields, or one field of real cells)
  // is checked before anything of it is written.
  check_record_size(v2 ? static_cast<std::int64_t>(cells) * 32 : static_cast<std::int64_t>(inner) * 8, name);
  if (call.domain == 1) {
    announce(call.log_unit, v2, "Writing Restart File (Version 2)...", "OPENING RESTART FILE",
             "Opening Restart File...");
    core::open_unit(call.unit, "UO", name, 0);
  }
  core::UnitFile* file = core::unit_file(call.unit);
  if (file == nullptr) not_written(name);

  if (call.domain == 1) {
    Record r(2 * kHeaderText, name);
    for (std::size_t k = 0; k < 2 * kHeaderText; ++k) r.add('\0');
    put(file, r, name);
  }
  {
    Record r(8, name);
    r.add(static_cast<std::int32_t>(v2 ? g.nx : g.nx - 4));
    r.add(static_cast<std::int32_t>(v2 ? g.ny : g.ny - 4));
    put(file, r, name);
  }
  {
    Record r(4 * kHeaderInts, name);
    r.add(static_cast<std::int32_t>(v2 ? 2 : 1));
    // Only the first integer, the layout number, carries a value; the zeros keep the record at 80
    // bytes.
    for (int k = 1; k < kHeaderInts; ++k) r.add(std::int32_t{0});
    put(file, r, name);
  }
  if (call.domain == 1) {
    Record r(8, name);
    r.add(call.restart_time);
    put(file, r, name);
  }
  if (v2) {
    const auto whole = static_cast<std::int64_t>(cells);
    auto reals = [&](std::initializer_list<std::span<const real>> fields) {
      // The fields lie back to back in a single record: three fields of 100 cells make 2400 bytes.
      Record r(whole * 8 * static_cast<std::int64_t>(fields.size()), name);
      for (std::span<const real> x : fields) r.add_reals(x, cells);
      put(file, r, name);
    };
    reals({f.h2, f.u2, f.v2});
    reals({f.h1, f.u1, f.v1});
    reals({f.fru, f.frv, f.frdu, f.frdv});
    {
      Record r(whole * 4 * 5, name);
      r.add_flags(f.cdry, cells), r.add_flags(f.cact, cells), r.add_flags(f.cwet, cells);
      r.add_flags(f.uwet, cells), r.add_flags(f.vwet, cells);
      put(file, r, name);
    }
    reals({f.upu, f.upv});
    {
      Record r(4, name);
      // The count is written even when it is 0, which tells a reader that no floor record follows.
      r.add(static_cast<std::int32_t>(f.hq_floor.size()));
      put(file, r, name);
    }
    // The floors, then the smoothed flows a continued run takes up: a reader that wants only
    // the floors finds them first.
    if (!f.hq_floor.empty()) {
      const std::size_t n = f.hq_floor.size();
      // Flows go in only when there is one per floor. The record's length shows which case holds:
      // three entries give 24 bytes without flows, 48 with them.
      const bool flows = f.hq_flow.size() == n;
      Record r(static_cast<std::int64_t>(flows ? 2 * n : n) * 8, name);
      r.add_reals(f.hq_floor, n);
      if (flows) r.add_reals(f.hq_flow, n);
      put(file, r, name);
    }
  } else {
    const auto n = static_cast<std::int64_t>(inner);
    // Here each field is a record of its own, and the order of this list is the order in the file.
    for (std::span<const real> x : {f.h2, f.u2, f.v2, f.h1, f.u1, f.v1, f.fru, f.frv}) {
      Record r(n * 8, name);
      real_cells(g, x, [&](real v) { r.add(static_cast<double>(v)); });
      put(file, r, name);
    }
    auto flags = [&](auto x) {
      Record r(n * 4, name);
      real_cells(g, x, [&](auto v) { r.add(static_cast<std::int32_t>(v)); });
      put(file, r, name);
    };
    flags(f.cdry), flags(f.cact), flags(f.cwet), flags(f.uwet), flags(f.vwet);
  }

  // Returning here leaves the unit open for the next domain's call.
  if (call.domain < call.domain_count) return;
  // Buffered bytes may fail only when they are flushed, so this is checked before the close and
  // before success is announced.
  if (!file->flush() || std::ferror(file->handle()) != 0) not_written(name);
  core::close_unit(call.unit);
  announce(call.log_unit, v2, "...Finished Writing Restart File (Version 2).", "RESTART FILE WRITTEN",
           "Restart file written");
}

}  // namespace kivran::classic_solver
