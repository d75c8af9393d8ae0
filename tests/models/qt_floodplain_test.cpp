// The grid solver's floodplain example as a quadtree model through the console program:
// 20 m base cells, a 10 m level around the breach in the western wall and a 5 m level over
// it. A check run builds the mesh, writes it as a .2dm file, hands the model to the
// quadtree library and ends tested after the library's pre-run.

#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "model_run.h"
#include "result_readers.h"

namespace kivran::testing {
namespace {

// The .2dm as a mesh reader sees it: nodes by number, elements with their nodes.
struct Mesh {
  std::map<long, std::array<double, 3>> nodes;
  std::vector<std::vector<long>> elements;
  std::vector<std::string> bad;  // lines that are no node, element or header
};

Mesh read_mesh(const fs::path& p) {
  Mesh m;
  std::ifstream in(p);
  std::string l;
  while (std::getline(in, l)) {
    if (l.rfind("ND ", 0) == 0) {
      m.nodes[std::stol(l.substr(3, 9))] = {std::stod(l.substr(12, 16)), std::stod(l.substr(28, 16)),
                                           std::stod(l.substr(44, 12))};
    } else if (l.rfind("E4Q ", 0) == 0) {
      std::vector<long> e;
      for (int k = 0; k < 4; ++k) e.push_back(std::stol(l.substr(13 + 10 * static_cast<std::size_t>(k), 10)));
      m.elements.push_back(e);
    } else if (l != "MESH2D" && l != "NUM_MATERIALS_PER_ELEM 1") {
      m.bad.push_back(l);
    }
  }
  return m;
}

// A cell of the mesh: its size and its south-west corner.
struct Cell {
  double size, x, y;
};

TEST(QtFloodplain, ACheckRunEndsTestedAfterTheLibrarysPreRun) {
  const ModelRun r = run_model("qt_floodplain", "floodplain.kcf");
  ASSERT_EQ(r.status, 0) << r.console;
  EXPECT_EQ(r.console.find("ERROR"), std::string::npos) << r.console;
  // The hand-over's steps in their order, up to the pre-run and not past it.
  std::size_t at = 0;
  for (const char* line :
       {"Starting Quadtree initialisation", "Quadtree Solver Build: 1.23.0", "CPU memory initialised.",
        "Parameters initialised.", "Finished sending cell centre data to Quadtree solver...",
        "Finished sending cell V Face data to ORTIS...", "...Finished transferring Material Parameters.",
        " No Time Output Cutoff Depth(s) to transfer...", " Sending boundary data to ORTIS...",
        "No Variable Z Shapes to transfer...", "No Form Loss Coefficients (FLC) to transfer...",
        "No Cell Width Factors (CWF) to transfer...", "No Spatialy varying Weir Factors (WrF) to transfer...",
        "No output depth adjustment values (z_adj) to transfer...", "Calling Quadtree Pre Run Stage...",
        "... Finished Quadtree Pre Run Stage."}) {
    const std::size_t next = r.console.find(std::string("\n") + line + "\n", at);
    ASSERT_NE(next, std::string::npos) << line << "\n" << r.console.substr(at);
    at = next;
  }
  EXPECT_EQ(r.console.find("Finished Quadtree Mesh Initialisation."), std::string::npos);
  EXPECT_NE(r.text("_ KIVRAN Simulations.log").find("Tested OK: floodplain"), std::string::npos);
  // The library's own log: the breach's hydrograph and its layer, the three levels' cells.
  const std::string lib = r.text("floodplain.velix.klf");
  EXPECT_NE(lib.find("Adding hydrograph 1 type "), std::string::npos) << lib;
  EXPECT_NE(lib.find("Adding hydrograph layer 1"), std::string::npos) << lib;
  EXPECT_NE(lib.find("Performing prerun"), std::string::npos) << lib;

  // The mesh file: quadrilaterals that cover the 2000 m x 1000 m floodplain once, 20 m cells
  // away from the breach, 10 m and 5 m ones in the nesting regions; every node is a corner
  // of some cell, the elevations the flat bed's.
  const Mesh m = read_mesh(r.file("floodplain.2dm"));
  EXPECT_TRUE(m.bad.empty()) << m.bad.front();
  ASSERT_FALSE(m.elements.empty());
  std::map<double, int> per_size;
  double area = 0;
  std::vector<Cell> cells;
  for (const std::vector<long>& e : m.elements) {
    double a = 0, xmin = 1e30, ymin = 1e30, xmax = -1e30;
    for (std::size_t k = 0; k < 4; ++k) {
      const auto& p = m.nodes.at(e[k]);
      const auto& q = m.nodes.at(e[(k + 1) % 4]);
      a += p[0] * q[1] - q[0] * p[1];
      xmin = std::min(xmin, p[0]);
      xmax = std::max(xmax, p[0]);
      ymin = std::min(ymin, p[1]);
      EXPECT_EQ(p[2], 0.0);
    }
    a = -a / 2;  // corners run clockwise
    ++per_size[std::round(xmax - xmin)];
    EXPECT_NEAR(a, (xmax - xmin) * (xmax - xmin), 1e-6);
    area += a;
    cells.push_back({xmax - xmin, xmin, ymin});
  }
  EXPECT_NEAR(area, 2000.0 * 1000.0, 1e-3);
  // By hand: the 10 m region (x 0 to 200, y 380 to 600) holds the centres of 10 x 11 base
  // cells, 440 cells of 10 m; the 5 m region (x 0 to 80, y 440 to 540) those of 8 x 10 of
  // them, 320 cells of 5 m; the rest of the 5000 base cells stay (no level meets one two
  // levels coarser, so none is buffered).
  EXPECT_EQ(per_size, (std::map<double, int>{{5, 320}, {10, 440 - 80}, {20, 5000 - 110}}));
  for (const Cell& c : cells) {
    if (c.size == 5) EXPECT_TRUE(c.x >= 0 && c.x + 5 <= 80 && c.y >= 440 && c.y + 5 <= 540) << c.x << "," << c.y;
    if (c.size == 10) EXPECT_TRUE(c.x >= 0 && c.x + 10 <= 200 && c.y >= 380 && c.y + 10 <= 600) << c.x << "," << c.y;
  }
  // The breach's 20 m square is all 5 m cells.
  int breach = 0;
  for (const Cell& c : cells)
    if (c.x >= 0 && c.x < 20 && c.y >= 480 && c.y < 500) {
      EXPECT_EQ(c.size, 5);
      ++breach;
    }
  EXPECT_EQ(breach, 16);
  // The mesh counts beside it agree with the file.
  const std::string info = r.text("floodplain.2dm.info");
  EXPECT_NE(info.find("Number 2D Cell Elements == " + std::to_string(m.elements.size()) + "\n"), std::string::npos);
  EXPECT_NE(info.find("Number 2D Cell Nodes == " + std::to_string(m.nodes.size()) + "\n"), std::string::npos);
  EXPECT_EQ(m.nodes.rbegin()->first, static_cast<long>(m.nodes.size()));
  EXPECT_NE(r.console.find("  Number 2D Cells:        " + std::string(12 - std::to_string(m.elements.size()).size(), ' ') +
                           std::to_string(m.elements.size()) + "\n"),
            std::string::npos);
}

// Asked for a GPU on a machine without one, the hand-over stops before the library's
// hardware is set.
TEST(QtFloodplain, AGpuRunWithoutADeviceStops) {
  const ModelRun r = run_model("qt_floodplain", "gpu.kcf");
  EXPECT_NE(r.console.find("Found 0 usable GPU devices."), std::string::npos) << r.console;
  EXPECT_NE(r.console.find("ERROR 2785 - No GPU devices found, enabled or compatible."), std::string::npos)
      << r.console;
  EXPECT_EQ(r.console.find("GPU memory initialised"), std::string::npos);
  EXPECT_EQ(r.text("gpu.velix.klf").find("Hardware option"), std::string::npos);
  EXPECT_EQ(r.text("_ KIVRAN Simulations.log").find("Tested OK"), std::string::npos);
}

}  // namespace
}  // namespace kivran::testing
