#pragma once
// What every step of the quadtree hand-over shares: the library, the console and log lines,
// the refusal, the library step with its error code, the mesh's element counts and the
// columns and ranges of its lists.

#include <algorithm>
#include <cstdint>
#include <functional>
#include <limits>
#include <string>
#include <vector>

#include "cell_selection/qt_mesh.h"
#include "core/exit_state.h"
#include "core/line_reader.h"
#include "core/messages.h"
#include "core/not_available.h"
#include "grid_solver_coupling/velix_handover.h"
#include "quadtree_coupling/ortis_handover.h"
#include "quadtree_setup/mesh_library.h"

namespace kivran::quadtree_coupling::handover_steps {

namespace cs = cell_selection;
using cs::qt_model;
using grid_solver_coupling::detail::itxt;
using grid_solver_coupling::detail::rtxt;

inline quadtree_setup::MeshLibrary& lib() { return quadtree_setup::mesh_library(); }

inline void both(int log_unit, const std::string& text) { core::write_console_and_log(log_unit, text); }
inline void blank_both(int log_unit, const std::string& text) {
  both(log_unit, "");
  both(log_unit, text);
}

[[noreturn]] inline void stop(const std::string& line1, const std::string& line2 = {},
                              const std::string& line3 = {}) {
  core::post_message(1, line1, line2, line3);
  core::gis_exits();
}

template <class F>
const F& call(const F& f, const char* what) {
  return core::need(f, what);
}

// One library step: start line, the call with its own error code, the test.
inline void step(int log_unit, const std::string& start, const std::function<void(std::int32_t*)>& fn,
                 const std::string& error, const std::string& finish, bool po_detail = false) {
  if (!start.empty()) blank_both(log_unit, start);
  std::int32_t err = 0;
  fn(&err);
  library_step(log_unit, "", false, err, error, finish, po_detail);
}

inline std::size_t nc() { return qt_model().cells.size(); }
inline std::size_t nu() { return qt_model().face_count(true); }
inline std::size_t nv() { return qt_model().face_count(false); }

template <class T, class Src, class Get>
std::vector<T> column(const std::vector<Src>& v, Get get) {
  std::vector<T> out;
  out.reserve(v.size());
  for (const Src& e : v) out.push_back(static_cast<T>(get(e)));
  return out;
}

// A list's smallest and largest value as real texts, the largest finite real for an empty one.
inline std::string range_text(const std::vector<real>& v) {
  double lo = std::numeric_limits<double>::max(), hi = -std::numeric_limits<double>::max();
  for (real x : v) {
    lo = std::min(lo, static_cast<double>(x));
    hi = std::max(hi, static_cast<double>(x));
  }
  return rtxt(lo) + " to " + rtxt(hi);
}

inline bool verbose(const OrtisInputs& in) { return in.s.verbose >= 1; }

}  // namespace kivran::quadtree_coupling::handover_steps
