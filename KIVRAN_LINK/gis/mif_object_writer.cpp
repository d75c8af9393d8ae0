/*
 * Turns one object into MIF text, choosing the form by the first type flag that is set and taking
 * vertices from the shared gis_coords buffer. That buffer, and gis_record_text for a text object,
 * must therefore be filled before mifWriteObject is called. Lines go through a small wrapper that
 * remembers a failure, so the run stops with one error at the end.
 */
#include "gis/mif_object_writer.h"

#include <algorithm>
#include <cstdio>

#include "core/numbers.h"
#include "core/text.h"
#include "core/units.h"
#include "gis/gis_layer_table.h"

namespace kivran::gis {

namespace {

// Failure is sticky: after a missing unit or a stream error, later lines are dropped and failed()
// reports it. Vertex numbers are 1-based, as in the coordinate buffer.
class MifOut {
 public:
  explicit MifOut(int unit) : file_(core::unit_file(unit)) {
    if (!file_ || !file_->handle()) failed_ = true;
  }
  void line(std::string_view text) {
    if (failed_) return;
    file_->write_line(text);
    if (std::ferror(file_->handle())) failed_ = true;
  }
  void vertex(const GisCoords& c, int j) {
    line(core::edit_f_whole(c.x[static_cast<std::size_t>(j)], 16, 6) +
         core::edit_f_whole(c.y[static_cast<std::size_t>(j)], 16, 6));
  }
  void vertices(const GisCoords& c, int first, int last) {
    // Clamping to 1 and kMaxGisVertices keeps the loop inside the coordinate arrays whatever range
    // is given.
    for (int j = std::max(first, 1); j <= std::min(last, kMaxGisVertices); ++j) vertex(c, j);
  }
  // Parts of a multi-part object: a line " <count>" and the part's vertices.
  void parts(const GisObject& obj, const GisCoords& c) {
    const int v = c.vertex_count;
    // Here ir[i] is the first vertex of part i, and a part ends just before the next one starts.
    // With nr = 2, ir = 1 and 6 and nine vertices, the parts are 1 to 5 and 6 to 9, headed by
    // counts 5 and 4.
    for (int i = 1; i <= obj.nr; ++i) {
      const int first = obj.ir[static_cast<std::size_t>(i)];
      const int last = (i < obj.nr) ? obj.ir[static_cast<std::size_t>(i + 1)] - 1 : v;
      line(cat({" ", gis_int_text(last - first + 1)}));
      vertices(c, first, last);
    }
  }
  bool failed() const { return failed_; }

 private:
  core::UnitFile* file_ = nullptr;
  bool failed_ = false;
};

}  // namespace

void mifWriteObject(const GisObject& obj, int mif_unit, std::string_view style1,
                    std::string_view style2) {
  const GisCoords& c = gis_coords();
  MifOut out(mif_unit);
  const int v = c.vertex_count;
  if (obj.is_point) {
    out.line(cat({"Point ", core::edit_f_whole(c.x[1], 16, 6), core::edit_f_whole(c.y[1], 16, 6)}));
  } else if (obj.is_multipoint) {
    out.line(cat({"MultiPoint ", gis_int_text(v)}));
    out.vertices(c, 1, v);
  } else if (obj.is_line) {
    out.line(cat({"Line ", core::edit_f_whole(c.x[1], 16, 6), core::edit_f_whole(c.y[1], 16, 6),
                  core::edit_f_whole(c.x[2], 16, 6), core::edit_f_whole(c.y[2], 16, 6)}));
  } else if (obj.is_pline) {
    out.line(cat({"Pline ", gis_int_text(v)}));
    out.vertices(c, 1, v);
  } else if (obj.is_pline_multiple) {
    out.line(cat({"Pline Multiple ", gis_int_text(obj.nr)}));
    out.parts(obj, c);
  } else if (obj.is_region) {
    // A single ring takes the whole buffer and does not look at ir, so nr may be 0 here.
    if (obj.nr < 2) {
      out.line("Region 1");
      out.line(cat({" ", gis_int_text(v)}));
      out.vertices(c, 1, v);
    } else {
      out.line(cat({"Region ", gis_int_text(obj.nr)}));
      out.parts(obj, c);
    }
  } else if (obj.is_text) {
    out.line("Text");
    out.line(core::trim_right(gis_record_text()));
    // Vertices 2 and 3 hold the two corners of the text's box; vertex 1 is not written.
    out.line(cat({"    ", core::edit_f_whole(c.x[2], 16, 3), core::edit_f_whole(c.y[2], 16, 3),
                  core::edit_f_whole(c.x[3], 16, 3), core::edit_f_whole(c.y[3], 16, 3)}));
  } else if (obj.is_none) {
    out.line("none");
  } else {
    gis_fatal(cat({"ERROR 0350 - Trying to write a MIF object that is not yet supported.",
                   support_request()}));
  }
  if (!obj.is_none && !core::str_is_blank(style1)) {
    // Style clauses keep their indentation; only trailing blanks go.
    out.line(core::trim_right(style1));
    // The second style line depends on the first: with a blank style1 it is not written.
    if (!core::str_is_blank(style2)) out.line(core::trim_right(style2));
  }
  if (out.failed()) gis_fatal("ERROR 0439 - Writing .mif file object coordinates.");
}

// Names that differ in case or surrounding blanks give the same string, so the results can be
// compared directly.
std::string gis_trim_file_name(std::string_view text) {
  return core::pad(core::str_upper(core::str_adjustl_trim(text)), 1000);
}

}  // namespace kivran::gis
