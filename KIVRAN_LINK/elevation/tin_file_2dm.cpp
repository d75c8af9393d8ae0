// The .2dm mesh read as a TIN: ND cards give the points, E3T and E4Q elements the
// triangles. Three passes: count the nodes, read them, read the elements.

#include "core/console.h"
#include "elevation/mesh_2dm_cards.h"
#include "elevation/mesh_2dm_reader.h"
#include "elevation/tin_text.h"

namespace kivran::elevation {

void read_tin_file_2dm(TinApplyContext& ctx, TinSurface& tin) {
  const int log = ctx.args->log_unit;
  TinTextFile f(ctx.args->tin_file);
  std::string line;
  if (!f.next(line) || !is_mesh_2dm_header(line)) tin_fatal(kMesh2dmNotMesh);

  Mesh2dmWords words;
  words.counting_nodes = " Counting .2dm nodes...";
  words.counted_nodes = " Counted ";
  words.reading_nodes = " Reading .2dm nodes...";
  words.reading_elements = " Reading .2dm elements...";
  words.say = [log](const std::string& text) { say(log, text); };
  words.progress = [log](std::int64_t n) { running_count(log, n, 8); };
  Mesh2dmReader mesh(f, std::move(words));

  mesh.count_nodes([&tin](std::int64_t n) {
    tin.x.reserve(static_cast<std::size_t>(n));
    tin.y.reserve(static_cast<std::size_t>(n));
    tin.z.reserve(static_cast<std::size_t>(n));
  });
  mesh.read_nodes([&tin](const Mesh2dmNode& n) {
    tin.push(static_cast<real>(n.x), static_cast<real>(n.y), static_cast<real>(n.z));
  });
  // An E4Q is cut along the diagonal from its first corner to its third: (a b c), (a c d).
  mesh.read_elements([&](Mesh2dmCard card, const int* p) {
    for (int c = 0; c < 3; ++c) tin.corner(c, p[c]);
    hand_off(ctx, tin);
    if (mesh_2dm_triangles(card) == 2) {
      tin.corner(1, p[2]);
      tin.corner(2, p[3]);
      hand_off(ctx, tin);
    }
  });
  f.close();
}

}  // namespace kivran::elevation
