// The minima of a draining model through the program: the dam break of tests/models/dam_break
// (a closed flume 200 m by 20 m on a flat bed at 10 m, 1 m of water behind a dam over its
// western half, run for a quarter hour) with its maps as grids and as a mesh.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "model_run.h"
#include "result_readers.h"
#include "viewer_readers.h"

namespace kivran::testing {
namespace {

// The 2000 m3 of the reservoir would stand at 10.5 m over the whole flume at rest. The
// reservoir drains: every cell and vertex well behind the dam falls below its start (11 m),
// below that resting level and below its level at both output times, and stays above the
// bed; its minimum depth is its minimum level less the bed. The flooded half only ever rose:
// its minima stand at their start, the ground (its cells' film of 1.9 mm at most above it).
TEST(DrainingMinima, TheReservoirFallsBelowItsRestingLevelAndTheFloodedHalfStaysAtItsStart) {
  const fs::path dir = scratch_dir() / "draining_minima";
  fs::copy(data_dir() / "dam_break", dir, fs::copy_options::recursive);
  write_text(dir / "dam_min.kcf",
             "Read File == dam.kcf\nMap Output Entire Model == ON\nMap Output Format == ASC DAT\n"
             "Map Output Data Types == h d\nMaximums and Minimums == ON\n");
  const ModelRun r = run_model_in(dir, "dam_min.kcf", "-b -nmb");
  ASSERT_TRUE(finished_clean(r)) << r.console;

  const AscGrid h_min = read_asc(r.file("grids/dam_min_h_Min.asc"));
  const AscGrid d_min = read_asc(r.file("grids/dam_min_d_Min.asc"));
  const AscGrid h_start = read_asc(r.file("grids/dam_min_h_000_00.asc"));
  const AscGrid h_end = read_asc(r.file("grids/dam_min_h_000_15.asc"));
  ASSERT_GT(h_min.cols, 0);
  ASSERT_EQ(h_min.v.size(), static_cast<std::size_t>(h_min.cols * h_min.rows));
  for (const AscGrid* g : {&d_min, &h_start, &h_end}) ASSERT_EQ(g->v.size(), h_min.v.size());
  int reservoir = 0, flooded = 0;
  for (int row = 0; row < h_min.rows; ++row)
    for (int col = 0; col < h_min.cols; ++col) {
      const std::size_t k = static_cast<std::size_t>(row * h_min.cols + col);
      const double x = h_min.x0 + (col + 0.5) * h_min.cell;
      const std::string at = std::to_string(x) + " row " + std::to_string(row);
      if (x < 90) {
        ++reservoir;
        EXPECT_NEAR(h_start.v[k], 11.0, 1e-3) << at;
        EXPECT_LT(h_min.v[k], 10.5) << at;
        EXPECT_GT(h_min.v[k], 10.0) << at;
        EXPECT_LT(h_min.v[k], h_end.v[k]) << at;
        EXPECT_NEAR(d_min.v[k], h_min.v[k] - 10.0, 2e-3) << at;
      } else if (x > 110) {
        ++flooded;
        EXPECT_GT(h_end.v[k], 10.2) << at;
        EXPECT_NEAR(h_min.v[k], 10.0, 2e-3) << at;
        EXPECT_NEAR(d_min.v[k], 0.0, 2e-3) << at;
      }
    }
  EXPECT_EQ(reservoir, flooded);
  EXPECT_GT(reservoir, 0);

  // The mesh's vertices: the corners' own minima.
  const MeshNodes nodes = read_2dm_nodes(r.file("dam_min.2dm"));
  const DatFile dat = read_dat(r.file("dam_min_h.dat"));
  ASSERT_EQ(dat.fault, "");
  const DatFile::Step* minima = dat.at_time(-99999.0f);
  ASSERT_NE(minima, nullptr);
  ASSERT_EQ(minima->values.size(), nodes.size());
  int behind = 0, beyond = 0;
  for (std::size_t k = 0; k < nodes.size(); ++k) {
    const std::string at = std::to_string(nodes.x[k]) + "," + std::to_string(nodes.y[k]);
    if (nodes.x[k] < 90) {
      ++behind;
      EXPECT_LT(minima->values[k], 10.5f) << at;
      EXPECT_GT(minima->values[k], 10.0f) << at;
    } else if (nodes.x[k] > 110) {
      ++beyond;
      EXPECT_NEAR(minima->values[k], 10.0f, 1e-4f) << at;
    }
  }
  EXPECT_EQ(behind, beyond);
  EXPECT_GT(behind, 0);
}

}  // namespace
}  // namespace kivran::testing
