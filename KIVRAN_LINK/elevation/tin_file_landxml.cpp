// TIN surfaces of a LandXML file, read line by line: a counting pass, a point pass and a
// face pass over the <Surfaces> block. Every TIN definition is one surface; point and face
// ids of a surface are shifted by the points of the surfaces before it.

#include <algorithm>
#include <limits>
#include <new>
#include <utility>
#include <vector>

#include "core/console.h"
#include "core/messages.h"
#include "core/numbers.h"
#include "core/text.h"
#include "elevation/tin_text.h"

namespace kivran::elevation {

namespace {

using core::str_contains_nocase;

bool holds(std::string_view line, std::string_view s) { return line.find(s) != std::string_view::npos; }
// Both strings have to stand on one line, in either case, with double quotes around TIN; a
// definition of another surfType is passed over.
bool is_tin_definition(std::string_view line) {
  return str_contains_nocase(line, "<Definition") && str_contains_nocase(line, "surfType=\"TIN\"");
}
// Matches any tag that starts with P or p, so "<Pnts>" would count as a point too. The loops
// therefore read past the opening line before testing, and the end tag is no match because its "<"
// is followed by a slash.
bool is_point_line(std::string_view line) { return holds(line, "<P") || holds(line, "<p"); }
bool is_face_line(std::string_view line) { return holds(line, "<F") || holds(line, "<f"); }

// The text between position `from` (a ">" at or after it) and the next "<".
bool element_content(std::string_view line, std::size_t from, std::string_view& out) {
  // Starting the search at `from` lets a caller skip the attributes it has already parsed.
  const std::size_t gt = line.find('>', from);
  if (gt == std::string_view::npos) return false;
  const std::size_t lt = line.find('<', gt + 1);
  // Without a closing "<" on the line the content runs to the end of the line; a value is not
  // followed onto the next line.
  out = line.substr(gt + 1, lt == std::string_view::npos ? std::string_view::npos : lt - gt - 1);
  return true;
}

// The current line and the end-of-file flag, shared by all three passes. Each search leaves the
// cursor on the line that matched, and the loops carry on from there.
class LineCursor {
 public:
  explicit LineCursor(TinTextFile& f) : f_(f) {}
  void read() {
    if (!f_.next(line)) eof = true;
  }
  // Reads until a line contains the text (case-insensitive) or the file ends.
  bool find(std::string_view text) {
    // Reads before it tests, so the line the cursor stands on is not looked at again; a second
    // call finds the next match rather than the same one.
    do read();
    while (!eof && !str_contains_nocase(line, text));
    return !eof;
  }
  bool find_definition() {
    do read();
    while (!eof && !is_tin_definition(line));
    return !eof;
  }
  // Clears the flag and the old line as well, since a stale eof would end every loop of the next
  // pass at once.
  void rewind() {
    f_.rewind();
    eof = false;
    line.clear();
  }
  // Loop condition for a block: true while the current line lacks the end tag and the file goes
  // on. It turns false for either reason, so a caller that needs to know the block was closed
  // checks eof afterwards.
  bool open_ended(std::string_view end) const { return !str_contains_nocase(line, end) && !eof; }
  std::string line;
  bool eof = false;

 private:
  TinTextFile& f_;
};

// A later pass over the surfaces, from the start of the file: f(s) at the definition of
// surface s, 1-based; a surface past the n counted by the first pass is an internal error.
template <class Surface>
void each_surface(LineCursor& cur, int log, const std::string& pass, int n, const std::string& overflow,
                  Surface f) {
  say(log, " Rewinding to start of XML Surfaces, to read " + pass + " data...");
  cur.rewind();
  if (!cur.find("<Surfaces>")) return;
  int s = 0;
  cur.read();
  while (cur.open_ended("</Surfaces>")) {
    // A failed search has set eof, so `continue` leads straight out of the loop.
    if (!cur.find_definition()) continue;
    // The check comes before f, which uses s as a 1-based index into arrays sized by the first
    // pass.
    if (++s > n) tin_internal_stop(log, overflow);
    f(s);
  }
}

const char* const kPrettyPrint =
    "Less than 5 lines in .xml file. Make sure file is in \"Pretty Print Format\" (has line breaks).";

}  // namespace

// Counts first so that storage can be reserved, then reads the points of all surfaces into one
// list, builds an index from shifted id to point number, and last resolves the faces through it.
// Faces need the finished index and the offsets noted in the point pass, so the passes cannot be
// swapped.
void read_tin_file_landxml(TinApplyContext& ctx, TinSurface& tin) {
  const int log = ctx.args->log_unit;
  TinTextFile f(ctx.args->tin_file);
  LineCursor cur(f);
  say(log, " Looking for XML TINs...");

  int n_lines = 0;
  // Tries for six lines to tell a file of exactly five from a longer one: under five is fatal,
  // while exactly five goes on and adds the line-break hint if no <Surfaces> is found.
  while (n_lines < 6) {
    cur.read();
    if (cur.eof) break;
    ++n_lines;
  }
  if (n_lines < 5)
    tin_fatal(std::string("ERROR 2515 - ") + kPrettyPrint, "   Number of lines in file: " + count_text(n_lines));
  cur.rewind();
  bool points_seen = false, faces_seen = false;

  // Counting pass.
  if (!cur.find("<Surfaces>"))
    tin_fatal("ERROR 2515 - Could not find any Surfaces in XML file.  Looking for \"<Surfaces>\".",
              n_lines == 5 ? std::string("   ") + kPrettyPrint : std::string(),
              "File: " + std::string(core::trim(ctx.args->tin_file)));
  say(log, " Found start of XML Surfaces.  Determining memory allocation...");
  int n_surfaces = 0;
  // `largest` is the biggest single <Pnts> block and shows whether there were any points at all;
  // `total` sums the blocks of all surfaces, sizes the arrays and bounds the point pass.
  long long largest = 0, total = 0;
  while (cur.open_ended("</Surfaces>")) {
    if (!cur.find_definition()) continue;
    say(log, " Found XML TIN Surface...");
    ++n_surfaces;
    while (cur.open_ended("</Definition>")) {
      if (str_contains_nocase(cur.line, "<Pnts>")) {
        points_seen = true;
        say(log, "Counting XML Surface points...");
        long long c = 0;
        cur.read();
        while (cur.open_ended("</Pnts>")) {
          // The count goes up only on point lines, because && skips the increment on the others.
          if (is_point_line(cur.line) && ++c % 10000 == 0) running_count(log, c, 8);
          cur.read();
        }
        if (cur.eof) tin_fatal("ERROR 2514 - Could not find end of points data flag \"</Pnts>\" in XML file.");
        largest = std::max(largest, c);
        total += c;
        say(log, "Counted " + count_text(c) + " points in XML Surface " + count_text(n_surfaces));
        say(log, "Total points counted in XML Surfaces " + count_text(total));
      }
      cur.read();
    }
    if (cur.eof)
      tin_fatal("ERROR 2514 - Could not find end of surface definition flag \"</Definition>\" in XML file.");
  }
  if (!points_seen)
    tin_fatal(
        "ERROR 2515 - Could not find any TIN surfaces in XML file.  Looking for \"<Definition surfType=\"TIN\"\".");
  if (largest < 1) tin_fatal("ERROR 2516 - Could not find any point data for TIN surfaces in XML file.");
  say(log, "Allocating RAM for point data, based on " + count_text(total) + " points ...");
  // shifted[i] is the shifted id of point i + 1; offsets holds, per surface, the number of points
  // read before it.
  std::vector<std::int64_t> shifted;
  std::vector<long long> offsets;
  try {
    shifted.reserve(static_cast<std::size_t>(total));
    tin.x.reserve(static_cast<std::size_t>(total));
    tin.y.reserve(static_cast<std::size_t>(total));
    tin.z.reserve(static_cast<std::size_t>(total));
    offsets.assign(static_cast<std::size_t>(n_surfaces), 0);
  } catch (const std::bad_alloc&) {
    tin_fatal("ERROR 2412 - Could not allocate enough memory (RAM) for point data [Loc B].");
  }
  const std::string overflow = "Should not be here [kdrdtin, LandXML npoints > maxpoints], please contact " +
                               std::string(core::kSupportContact);

  // Point pass.
  long long points_read = 0;
  each_surface(cur, log, "point", n_surfaces, overflow, [&](int s) {
    const long long offset = points_read;
    core::at1(offsets, s) = offset;
    say(log, " Found XML TIN Surface " + count_text(s));
    // k runs on over all <Pnts> blocks of the surface; k_before lets the log give the count of one
    // block.
    long long k = 0;
    cur.read();
    while (cur.open_ended("</Definition>")) {
      if (str_contains_nocase(cur.line, "<Pnts>")) {
        say(log, "Reading XML Surface points...");
        const long long k_before = k;
        cur.read();
        while (cur.open_ended("</Pnts>")) {
          if (is_point_line(cur.line)) {
            // The 1-based number of the point over all surfaces: with 4 points in surface 1, the
            // first point of surface 2 has offset 4, k 1 and n 5.
            const long long n = offset + ++k;
            if (n > total) tin_internal_stop(log, overflow);
            const std::string_view line = cur.line;
            const std::size_t at = line.find("id");
            // A missing "id" or quote is carried along as npos, so the one test of q2 covers all
            // three searches.
            const std::size_t q1 = at == std::string_view::npos ? at : line.find('"', at);
            const std::size_t q2 = q1 == std::string_view::npos ? q1 : line.find('"', q1 + 1);
            if (q2 == std::string_view::npos) tin_read_error();
            std::int64_t id = 0;
            if (!read_ints(line.substr(q1 + 1, q2 - q1 - 1), 1, &id)) tin_read_error();
            // Ids are kept as shifted ids; one below 1 can name no point.
            if (id + offset < 1) tin_read_error();
            std::string_view content;
            double v[3];
            if (!element_content(line, q2, content) || !read_reals(content, 3, v)) tin_read_error();
            shifted.push_back(id + offset);
            // LandXML gives northing, easting, elevation, so the first two are swapped: "5000 200
            // 12" becomes x 200, y 5000, z 12. The push goes in step with the one to `shifted`;
            // the index relies on both having the same order.
            tin.push(static_cast<real>(v[1]), static_cast<real>(v[0]), static_cast<real>(v[2]));
            if (n % 10000 == 0) running_count(log, n, 8);
          }
          cur.read();
        }
        // Becomes the offset of the next surface.
        points_read = offset + k;
        say(log, "Read " + count_text(k - k_before) + " points from XML Surface.");
      }
      cur.read();
    }
  });

  // Id index.
  std::int64_t largest_id = std::numeric_limits<std::int32_t>::min();
  // The maximum is for the log; the index is built from the pairs alone.
  for (std::int64_t id : shifted) largest_id = std::max(largest_id, id);
  say(log, "Maximum index value is " + count_text(largest_id) + ".");
  say(log, "Allocating RAM for indexing...");
  PointIdIndex index;
  try {
    std::vector<std::pair<std::int64_t, int>> numbered;
    numbered.reserve(shifted.size());
    // Points are numbered from 1, which leaves 0 free as the index's answer for an unknown id.
    for (std::size_t n = 0; n < shifted.size(); ++n) numbered.emplace_back(shifted[n], static_cast<int>(n + 1));
    index.build(std::move(numbered));
  } catch (const std::bad_alloc&) {
    tin_fatal("ERROR 2412 - Could not allocate enough memory (RAM) for index data [Loc XML].");
  }

  // Face pass.
  each_surface(cur, log, "face", n_surfaces, overflow, [&](int s) {
    const long long offset = core::at1(offsets, s);
    // Announced before the first triangle of each surface is handed off.
    ctx.new_surface();
    say(log, " Found XML TIN Surface " + count_text(s));
    cur.read();
    while (cur.open_ended("</Definition>")) {
      if (str_contains_nocase(cur.line, "<Faces>")) {
        faces_seen = true;
        say(log, " Reading XML Surface triangles...");
        long long c = 0;
        cur.read();
        while (cur.open_ended("</Faces>")) {
          if (is_face_line(cur.line)) {
            const std::string_view line = cur.line;
            std::string_view content;
            std::int64_t ids[3];
            if (!element_content(line, 0, content) || !read_ints(content, 3, ids)) tin_read_error();
            // Invisible faces are counted too, so the total logged below can exceed the number of
            // triangles handed off.
            if (++c % 10000 == 0) running_count(log, c, 8);
            for (int k = 0; k < 3; ++k) {
              // The same shift as in the point pass: with offset 4, the face "1 2 3" looks up ids
              // 5, 6 and 7. An id that no point carries is a read error.
              const int p = index.find(ids[k] + offset);
              if (p == 0) tin_read_error();
              tin.corner(k, p);
            }
            // An invisible face is reported at its centroid and not handed off. Its corners are
            // set beforehand because the centroid is taken from them.
            if (holds(line, "i=\"1\"")) {
              // One of the two searches succeeds, since is_face_line has accepted the line, so
              // substr gets a valid start.
              std::size_t from = line.find("<F");
              if (from == std::string_view::npos) from = line.find("<f");
              // The cast on the first term makes the whole sum run in double, whatever the width
              // of `real`.
              const double cx = (static_cast<double>(tin.tx[0]) + tin.tx[1] + tin.tx[2]) / 3.0;
              const double cy = (static_cast<double>(tin.ty[0]) + tin.ty[1] + tin.ty[2]) / 3.0;
              core::post_message(1, "CHECK 2519 - Invisible face ignored:" +
                                        std::string(core::trim_right(line.substr(from))),
                                 {}, {}, cx, cy);
            } else {
              hand_off(ctx, tin);
            }
          }
          cur.read();
        }
        if (cur.eof) tin_fatal("ERROR 2514 - Could not find end of triangle data flag \"</Faces>\" in XML file.");
        say(log, "Processed " + count_text(c) + " triangles from XML TIN");
      }
      cur.read();
    }
  });
  if (points_seen && !faces_seen) tin_fatal("ERROR 2518 - Landxml TIN contains points <Pnts> but not faces <faces>.");
  say(log, "");
  f.close();
}

}  // namespace kivran::elevation
