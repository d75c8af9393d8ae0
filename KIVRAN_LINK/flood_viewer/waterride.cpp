/*
 * Builds the grid result file in three stages: a header followed by a reserved block of empty
 * values, one record for each output time behind it, and at the end the maxima written over the
 * reserved block. Values are first gathered in a caller's buffer, one whole window plane after
 * another, and then regrouped cell by cell with the last row first. The fill functions skip dry or
 * inactive cells, so the caller must set the buffer to the empty value beforehand or old values
 * are written again. Bad windows, buffers and arrays throw before the file is touched.
 */
#include "flood_viewer/waterride.h"

#include <cmath>
#include <cstdio>
#include <cstring>
#include <stdexcept>
#include <vector>

#include "core/console.h"

namespace kivran::flood_viewer {
namespace {

// Appends the value's bytes in the host's order. The type of the argument fixes the width in the
// file, which is why the header's integers and reals name theirs.
template <class T> void put(std::string& out, T v) {
  char b[sizeof v];
  std::memcpy(b, &v, sizeof v);
  out.append(b, sizeof v);
}

// Must come before the sizes are turned into unsigned numbers, where a negative row or column
// count would become huge.
void check_window(const WrrWindow& w) {
  if (w.rows() < 1 || w.cols() < 1) throw std::invalid_argument("empty result window");
}

// Expects a window already checked. A larger buffer is accepted: three planes of a 2 x 3 window
// need 18 values.
void check_buffer(const WrrWindow& w, std::size_t size, int n) {
  if (n < 1 || size < static_cast<std::size_t>(n) * w.rows() * w.cols())
    throw std::invalid_argument("result buffer smaller than its planes");
}

// Index of plane p (from 1) at grid cell (i, j), row by row within the plane. For rows 4-5 and
// columns 5-7, plane 2 at (5, 6) is 6 + 3 + 1 = 10.
std::size_t plane_at(const WrrWindow& w, int p, int i, int j) {
  const std::size_t cells = static_cast<std::size_t>(w.rows()) * w.cols();
  return static_cast<std::size_t>(p - 1) * cells +
         static_cast<std::size_t>(i - w.i1) * w.cols() + static_cast<std::size_t>(j - w.j1);
}

// Run before the fill loops, which index the cell arrays without further checks.
void check_cells(const WrrFrame& f, const WrrCells& c) {
  const WrrWindow& w = f.window;
  check_window(w);
  if (w.i1 < 1 || w.j1 < 1 || w.i2 > c.rows || w.j2 > c.cols)
    throw std::invalid_argument("result window outside the grid");
  const std::size_t need = static_cast<std::size_t>(c.rows) * c.cols;
  for (std::size_t s : {c.active.size(), c.wet.size(), c.status.size(), c.bed_depth.size(),
                        c.level.size(), c.speed.size(), c.direction.size()})
    if (s < need) throw std::invalid_argument("cell array smaller than the grid");
}

}  // namespace

std::string wrr_header_bytes(const WrrFrame& f, std::span<const std::int32_t> max_codes,
                             std::span<const std::int32_t> step_codes) {
  const WrrWindow& w = f.window;
  check_window(w);
  if (max_codes.size() != 6 || step_codes.size() != 3)
    throw std::invalid_argument("result code lists must hold 6 and 3 entries");
  std::string out;
  put<std::int32_t>(out, 2);
  // The fields up to the last step code add up to this many bytes, 116. Adding or widening a field
  // moves the reserved block, so the constant and the offset given for the maxima must change with
  // it.
  put<std::int32_t>(out, kWrrHeaderBytes);
  // One column moves by (cx, cy), one row by (-cy, cx), at right angles to it. Row 3, column 3 is
  // the first cell inside the two ghost layers, so a window starting there has its corner at (x0,
  // y0).
  put<double>(out, f.x0 + f.cx * (w.j1 - 3) - f.cy * (w.i1 - 3));
  put<double>(out, f.y0 + f.cy * (w.j1 - 3) + f.cx * (w.i1 - 3));
  put<std::int32_t>(out, w.cols());
  put<std::int32_t>(out, w.rows());
  put<double>(out, f.dx);
  put<double>(out, f.dy);
  put<std::int32_t>(out, 6);
  put<std::int32_t>(out, 3);
  put<double>(out, f.rotation);
  put<double>(out, std::cos(f.rotation));
  put<double>(out, std::sin(f.rotation));
  for (std::int32_t c : max_codes) put(out, c);
  for (std::int32_t c : step_codes) put(out, c);
  // Room for six values per cell, whatever the later plane count; output times follow it, so the
  // maxima can be filled in without moving them.
  const std::size_t empties = static_cast<std::size_t>(w.rows()) * w.cols() * kWrrMaxItems;
  for (std::size_t k = 0; k < empties; ++k) put(out, kWrrEmpty);
  return out;
}

void write_wrr_header(core::UnitFile& file, const WrrFrame& frame,
                      std::span<const std::int32_t> max_codes,
                      std::span<const std::int32_t> step_codes) {
  // Built in full first, so a refused window or code list leaves nothing half written.
  const std::string bytes = wrr_header_bytes(frame, max_codes, step_codes);
  file.write_bytes(bytes.data(), bytes.size());
  core::console_line("Finished writing wrc headers");
}

void fill_wrr_step(const WrrFrame& f, const WrrCells& c, std::span<float> buffer, int n) {
  check_cells(f, c);
  const WrrWindow& w = f.window;
  check_buffer(w, buffer.size(), n);
  for (int i = w.i1; i <= w.i2; ++i) {
    for (int j = w.j1; j <= w.j2; ++j) {
      const std::size_t k = c.at(i, j);
      // Skipped cells keep what the buffer held, as do planes above 3, which belong to the caller.
      if (c.active[k] == 0 || c.wet[k] == 0) continue;
      // The cell's direction is relative to the grid; adding the rotation, in radians, gives
      // components along the file's axes.
      const double a = f.rotation + static_cast<double>(c.direction[k]);
      const double s = c.speed[k];
      buffer[plane_at(w, 1, i, j)] = static_cast<float>(c.level[k]);
      if (n >= 2) buffer[plane_at(w, 2, i, j)] = static_cast<float>(s * std::cos(a));
      if (n >= 3) buffer[plane_at(w, 3, i, j)] = static_cast<float>(s * std::sin(a));
    }
  }
}

std::string wrr_step_bytes(const WrrWindow& w, float time, std::span<const float> buffer, int n) {
  check_window(w);
  check_buffer(w, buffer.size(), n);
  std::string out;
  put(out, time);
  // Turns the plane order into all n values of one cell together, rows from the last to the first.
  for (int i = w.i2; i >= w.i1; --i)
    for (int j = w.j1; j <= w.j2; ++j)
      for (int p = 1; p <= n; ++p) put(out, buffer[plane_at(w, p, i, j)]);
  return out;
}

void write_wrr_step(core::UnitFile& file, const WrrFrame& frame, const WrrCells& cells,
                    float time, std::span<float> buffer, int n) {
  fill_wrr_step(frame, cells, buffer, n);
  const std::string bytes = wrr_step_bytes(frame.window, time, buffer, n);
  file.write_bytes(bytes.data(), bytes.size());
}

void fill_wrr_final(const WrrFrame& f, const WrrCells& c, std::span<const real> hazards,
                    std::span<const std::int32_t> hazard_codes, std::span<float> buffer, int n) {
  check_cells(f, c);
  const WrrWindow& w = f.window;
  check_buffer(w, buffer.size(), n);
  const std::size_t layer = static_cast<std::size_t>(c.rows) * c.cols;
  if (hazards.size() < layer * hazard_codes.size())
    throw std::invalid_argument("hazard layers smaller than the grid");
  // Plane 5 takes the first entry coded 0, plane 6 the last entry when its code is positive.
  int zero_entry = -1;
  // For codes {3, 0, 4} this finds index 1, and the last entry is index 2. With {0, 0} plane 5
  // takes index 0 and plane 6 stays as it was.
  for (std::size_t e = 0; e < hazard_codes.size(); ++e)
    if (hazard_codes[e] == 0) {
      zero_entry = static_cast<int>(e);
      break;
    }
  const int last_entry =
      (!hazard_codes.empty() && hazard_codes.back() > 0) ? static_cast<int>(hazard_codes.size()) - 1 : -1;
  // Drops planes the buffer has no room for, so any n from 1 up works.
  auto set = [&](int p, int i, int j, double v) {
    if (p <= n) buffer[plane_at(w, p, i, j)] = static_cast<float>(v);
  };
  for (int i = w.i1; i <= w.i2; ++i) {
    for (int j = w.j1; j <= w.j2; ++j) {
      const std::size_t k = c.at(i, j);
      if (c.active[k] == 0) continue;
      // A wet cell gets all its planes. A dry one with positive status gets the negated bed only,
      // and other cells are left alone.
      if (c.wet[k] != 0) {
        const double a = f.rotation + static_cast<double>(c.direction[k]);
        const double s = c.speed[k];
        set(1, i, j, -static_cast<double>(c.bed_depth[k]));
        set(2, i, j, c.level[k]);
        set(3, i, j, s * std::cos(a));
        set(4, i, j, s * std::sin(a));
        if (zero_entry >= 0) set(5, i, j, hazards[layer * zero_entry + k]);
        if (last_entry >= 0) set(6, i, j, hazards[layer * last_entry + k]);
      } else if (c.status[k] > 0) {
        set(1, i, j, -static_cast<double>(c.bed_depth[k]));
      }
    }
  }
}

// Each cell takes kWrrMaxItems values whatever n is: missing planes go out empty and surplus ones
// are left out, so the block exactly fills its reserved space.
void write_wrr_final_block(const std::string& path, std::int64_t offset, const WrrWindow& w,
                           std::span<const float> buffer, int n) {
  check_window(w);
  check_buffer(w, buffer.size(), n);
  if (offset < 0 || offset % 4 != 0) throw std::invalid_argument("bad offset of the block of maxima");
  std::string block;
  for (int i = w.i2; i >= w.i1; --i)
    for (int j = w.j1; j <= w.j2; ++j)
      for (int p = 1; p <= kWrrMaxItems; ++p)
        put(block, p <= n ? buffer[plane_at(w, p, i, j)] : kWrrEmpty);
  // "r+b" updates in place; "wb" would wipe the header and output times. It also fails on an
  // absent file.
  std::FILE* fp = std::fopen(path.c_str(), "r+b");
  if (fp == nullptr) throw std::runtime_error("cannot open result file for update: " + path);
  bool ok = std::fseek(fp, static_cast<long>(offset), SEEK_SET) == 0 &&
            std::fwrite(block.data(), 1, block.size(), fp) == block.size();
  // The close stands first so that it runs even after a failed write, and a failure while flushing
  // counts too.
  ok = (std::fclose(fp) == 0) && ok;
  if (!ok) throw std::runtime_error("cannot write the block of maxima: " + path);
}

}  // namespace kivran::flood_viewer
