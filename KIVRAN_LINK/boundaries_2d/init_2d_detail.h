#pragma once
// Small helpers shared by the two halves of a domain's start (init_2d.cpp and
// init_2d_state.cpp): log lines, number texts, span checks and located messages.

#include <algorithm>
#include <span>
#include <string>

#include "boundaries_2d/init_2d.h"
#include "core/console.h"
#include "core/fill_changed.h"
#include "core/line_reader.h"
#include "core/messages.h"
#include "core/numbers.h"
#include "core/text.h"

namespace kivran::boundaries_2d::init_detail {

inline void log(int unit, const std::string& text) { core::write_console_and_log(unit, text); }
inline std::string int_text(int v) { return std::string(core::trim(core::int_to_text(v))); }
inline std::string real_text(real v) { return std::string(core::trim(core::real_to_text(v))); }

template <class S>
bool has(const S& s, const classic_solver::SolverGrid& g) {
  return s.size() >= g.cells();
}

// Sets every element to v; a grid of zeros set to zero is left unwritten.
template <class T, class V>
void fill(std::span<T> s, V v) {
  core::fill_changed(s, static_cast<T>(v));
}

enum class Where { none, centre, u_face, v_face, corner };

// A numbered message located at a cell centre, a face or a corner of the domain (or nowhere
// when the domain has no geometry).
inline void post_at(const Init2dDomain& d, Where w, int i, int j, int n_blank, const std::string& l1,
                    const std::string& l2 = {}, const std::string& l3 = {}) {
  double x = core::kNoLocation, y = core::kNoLocation;
  if (d.geo) {
    switch (w) {
      case Where::centre:
        d.geo->cell_centre(i, j, x, y);
        break;
      case Where::u_face:
        d.geo->u_face_point(i, j, x, y);
        break;
      case Where::v_face:
        d.geo->v_face_point(i, j, x, y);
        break;
      case Where::corner:
        d.geo->corner_point(i, j, x, y);
        break;
      default:
        break;
    }
  }
  core::post_message(n_blank, l1, l2, l3, x, y);
}

}  // namespace kivran::boundaries_2d::init_detail
