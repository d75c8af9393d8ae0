// The output mesh of a domain turned 30 degrees with a hole of inactive cells, on the classic
// scheme and the grid solver: the mesh file, the flood viewer's mesh block (node coordinates
// as 8-byte reals, elements) and the T3 mesh the same bytes on both, as the copies under
// output_mesh/expected/ hold them, with four triangles to each of the 192 active cells.

#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <fstream>
#include <string>

#include "golden.h"
#include "model_run.h"

namespace kivran::testing {
namespace {

std::int32_t int_at(const std::string& bytes, std::size_t at) {
  std::int32_t v = 0;
  if (at + 4 <= bytes.size()) std::memcpy(&v, bytes.data() + at, 4);
  return v;
}

// `text` written beside the run's files as `name`; its path.
std::string written(const ModelRun& r, const std::string& name, const std::string& text) {
  const fs::path p = r.file(name);
  std::ofstream(p, std::ios::binary) << text;
  return p.string();
}

TEST(OutputMeshModel, TurnedGridWithAHoleWritesTheSameMeshOnEveryScheme) {
  for (const std::string run : {"mesh", "mesh_velix"}) {
    SCOPED_TRACE(run);
    const ModelRun r = run_model("output_mesh", run + ".kcf", "-b -nmb");
    ASSERT_TRUE(finished_clean(r)) << r.console;
    EXPECT_TRUE(contains_line(r.lines(run + ".klf"), "...found 192 cells and 422 nodes"));
    expect_golden(r.file(run + ".2dm").string(), "output_mesh/expected/mesh.2dm");

    // The flood viewer's mesh block: nodes, elements and codes, then per node x and y as
    // 8-byte reals, its elevation and five no-values, per element its three nodes.
    const std::string wrb = r.text(run + ".wrb");
    const std::int32_t nodes = int_at(wrb, 0), elements = int_at(wrb, 4), codes = int_at(wrb, 8);
    EXPECT_EQ(nodes, 422);
    EXPECT_EQ(elements, 4 * 192);
    const std::size_t block = 12 + 4 * static_cast<std::size_t>(codes) + 40 * static_cast<std::size_t>(nodes) +
                              12 * static_cast<std::size_t>(elements);
    ASSERT_GE(wrb.size(), block);
    expect_golden(written(r, "wrb_mesh_block.bin", wrb.substr(0, block)), "output_mesh/expected/wrb_mesh_block.bin");

    // The T3 mesh past its header (which names the run's files).
    const std::string t3 = r.text(run + ".Z.t3s");
    const std::size_t end = t3.find(":EndHeader");
    ASSERT_NE(end, std::string::npos);
    expect_golden(written(r, "t3_mesh_body.txt", t3.substr(end)), "output_mesh/expected/t3_mesh_body.txt");
  }
}

}  // namespace
}  // namespace kivran::testing
