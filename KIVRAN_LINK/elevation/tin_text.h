#pragma once
// What the TIN text readers share: the file read line by line, free-format numbers,
// progress texts and the numbered fatal errors.

#include <cstdint>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "elevation/tin_apply.h"

namespace kivran::elevation {

inline constexpr std::size_t kTinLineLength = 1000;

// Lines read one after the other, from the start again after a rewind.
class TinLines {
 public:
  virtual ~TinLines() = default;
  // The next line; false at the end.
  virtual bool next(std::string& line) = 0;
  virtual void rewind() = 0;
};

// A TIN file open on a unit for reading; closed when it goes out of scope.
class TinTextFile : public TinLines {
 public:
  explicit TinTextFile(const std::string& path);
  ~TinTextFile() override;
  TinTextFile(const TinTextFile&) = delete;
  TinTextFile& operator=(const TinTextFile&) = delete;
  // The next line, cut to 1000 characters; false at the end of the file.
  bool next(std::string& line) override;
  void rewind() override;
  void close();

 private:
  int unit_ = 0;
};

// The first n values of the text, free-format (blanks, tabs or commas); false when fewer
// than n numbers stand there.
bool read_reals(std::string_view text, int n, double* out);
bool read_ints(std::string_view text, int n, std::int64_t* out);
// As read_reals, continuing on the following lines while values are missing.
bool read_reals_across(TinLines& f, std::string_view text, int n, double* out);
bool read_ints_across(TinLines& f, std::string_view text, int n, std::int64_t* out);

// A line that starts with the keyword, without regard to case (quotes and tabs dropped).
bool is_card(std::string_view line, std::string_view keyword);

// Console and log.
void say(int log_unit, const std::string& text);
// A running count, right-aligned, without ending the line.
void running_count(int log_unit, long long count, int width);
std::string count_text(long long n);

// A numbered message with an optional second line and detail text; the run goes on.
void tin_message(std::string_view line1, std::string_view line2 = {}, std::string_view detail = {});
// Numbered fatal errors: the message, then the run ends.
[[noreturn]] void tin_fatal(std::string_view line1, std::string_view line2 = {},
                            std::string_view detail = {});
[[noreturn]] void tin_read_error();  // ERROR 2419
// Room for `n` points in the surface's point arrays, or the run ends with `failure`.
void reserve_tin_points(TinSurface& tin, std::size_t n, std::string_view failure);
// A text for the console and the log only, then the run ends.
[[noreturn]] void tin_internal_stop(int log_unit, const std::string& text);

// Point ids to point numbers, one entry an id whatever the ids are; a repeated id keeps the
// point read later.
class PointIdIndex {
 public:
  void build(std::vector<std::pair<std::int64_t, int>> ids);
  // 0 when no point has the id.
  int find(std::int64_t id) const;

 private:
  std::vector<std::pair<std::int64_t, int>> map_;
};

// Triangle corners: point numbers must name points of the table.
inline bool valid_point(std::int64_t p, std::int64_t n) { return p >= 1 && p <= n; }

// The format readers.
void read_tin_file_tin(TinApplyContext& ctx, TinSurface& tin);
void read_tin_file_2dm(TinApplyContext& ctx, TinSurface& tin);
void read_tin_file_landxml(TinApplyContext& ctx, TinSurface& tin);
void read_tin_file_px3a(TinApplyContext& ctx, TinSurface& tin);

}  // namespace kivran::elevation
