// The .2dm mesh read as a TIN: ND cards give the points, E3T and E4Q elements the
// triangles. Three passes: count the nodes, read them, read the elements.

#include <algorithm>
#include <new>
#include <utility>
#include <vector>

#include "core/console.h"
#include "core/text.h"
#include "elevation/mesh_2dm_cards.h"
#include "elevation/tin_text.h"

namespace kivran::elevation {

namespace {

std::string_view from_column(const std::string& line, std::size_t column) {
  return column <= line.size() ? std::string_view(line).substr(column - 1) : std::string_view();
}

}  // namespace

void read_tin_file_2dm(TinApplyContext& ctx, TinSurface& tin) {
  const int log = ctx.args->log_unit;
  TinTextFile f(ctx.args->tin_file);
  std::string line;
  if (!f.next(line) || !is_mesh_2dm_header(line)) tin_fatal(kMesh2dmNotMesh);

  say(log, " Counting .2dm nodes...");
  long long count = 0;
  while (f.next(line)) {
    if (mesh_2dm_card(line) != Mesh2dmCard::node) continue;
    std::int64_t id = 0;
    if (!read_ints_across(f, from_column(line, 3), 1, &id) || id < 1) tin_read_error();
    if (++count % kMesh2dmProgressEvery == 0) running_count(log, count, 8);
  }
  say(log, " Counted " + count_text(count) + " nodes in .2dm mesh");
  if (count == 0) tin_fatal(kMesh2dmNoNodes);
  say(log, "Allocating RAM for node data...");
  std::vector<std::pair<std::int64_t, int>> ids;
  try {
    ids.reserve(static_cast<std::size_t>(count));
    tin.x.reserve(static_cast<std::size_t>(count));
    tin.y.reserve(static_cast<std::size_t>(count));
    tin.z.reserve(static_cast<std::size_t>(count));
  } catch (const std::bad_alloc&) {
    tin_fatal("ERROR 2412 - Could not allocate enough memory (RAM) for point data [Loc C].");
  }

  f.rewind();
  say(log, " Reading .2dm nodes...");
  while (f.next(line)) {
    if (mesh_2dm_card(line) != Mesh2dmCard::node) continue;
    double v[4];
    if (!read_reals_across(f, from_column(line, 3), 4, v)) tin_read_error();
    std::int64_t id = 0;
    if (!read_ints(from_column(line, 3), 1, &id) || id < 1) tin_read_error();
    // The file changed between the passes.
    if (tin.size() >= count) tin_read_error();
    tin.push(static_cast<real>(v[1]), static_cast<real>(v[2]), static_cast<real>(v[3]));
    ids.emplace_back(id, tin.size());
    if (tin.size() % kMesh2dmProgressEvery == 0) running_count(log, tin.size(), 8);
  }
  say(log, "Read " + count_text(tin.size()) + " nodes from .2dm mesh");
  PointIdIndex index;
  index.build(std::move(ids));

  f.rewind();
  say(log, " Reading .2dm elements...");
  long long elements = 0;
  while (f.next(line)) {
    const Mesh2dmCard card = mesh_2dm_card(line);
    if (card == Mesh2dmCard::unsupported_element)
      tin_fatal(mesh_2dm_unsupported(line) + "  Please contact " + std::string(core::kSupportContact) + ".");
    const int corners = mesh_2dm_corners(card);
    if (corners == 0) continue;
    std::int64_t v[5];
    const int nv = corners + 1;
    if (!read_ints_across(f, from_column(line, 4), nv, v)) tin_read_error();
    int p[4] = {0, 0, 0, 0};
    for (int k = 1; k < nv; ++k) {
      p[k - 1] = index.find(v[k]);
      if (p[k - 1] == 0) tin_read_error();
    }
    if (++elements % kMesh2dmProgressEvery == 0) running_count(log, elements, 8);
    for (int c = 0; c < 3; ++c) tin.corner(c, p[c]);
    hand_off(ctx, tin);
    if (mesh_2dm_triangles(card) == 2) {
      tin.corner(1, p[2]);
      tin.corner(2, p[3]);
      hand_off(ctx, tin);
    }
  }
  f.close();
}

}  // namespace kivran::elevation
