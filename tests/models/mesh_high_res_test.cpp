// Map output on the GUX high resolution and corners-only meshes through the program: the
// lake at rest (8 by 5 cells of 10 m, filled to 10 m over a rough bed with two islands)
// writes its level, depth and speed (and, on the high resolution mesh, its bed) every minute. The high resolution mesh carries nine
// points to a cell (54 corners, 40 centres, 48 and 45 face points), the corners-only mesh
// the 54 corners. Each point's depth read back with h5dump is the level over the bed that
// the .2dm gives the point; QGIS's mesh layer opens the corners-only mesh with its .xmdf and
// .dat (QGIS reads no nine-node quadrilaterals). On the sloping channel, settled at
// Manning's normal depth, every point of the high resolution mesh carries the channel's unit
// flow and velocity along it. Output zones over either half of the lake write their own
// share of each mesh.

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "model_run.h"
#include "qgis_check.h"

namespace kivran::testing {
namespace {

const ModelRun& high_res_run() {
  static const ModelRun r = run_model("mesh_high_res", "high_res.kcf", "-b -nmb");
  return r;
}
const ModelRun& corners_run() {
  static const ModelRun r = run_model_in(high_res_run().dir, "corners.kcf", "-b -nmb");
  return r;
}

// The ground of every node of a .2dm, in its order.
std::vector<double> node_ground(const ModelRun& r, const std::string& mesh) {
  std::vector<double> z;
  for (const std::string& l : r.lines(mesh)) {
    if (l.rfind("ND ", 0) != 0) continue;
    std::istringstream in(l.substr(3));
    int id = 0;
    double x = 0, y = 0, ground = 0;
    in >> id >> x >> y >> ground;
    z.push_back(ground);
  }
  return z;
}

std::size_t count_lines(const ModelRun& r, const std::string& file, const std::string& prefix) {
  std::size_t n = 0;
  for (const std::string& l : r.lines(file)) n += l.rfind(prefix, 0) == 0 ? 1 : 0;
  return n;
}

std::int32_t int_at(const std::string& b, std::size_t at) {
  std::int32_t v = 0;
  std::memcpy(&v, b.data() + at, 4);
  return v;
}
float real_at(const std::string& b, std::size_t at) {
  float v = 0;
  std::memcpy(&v, b.data() + at, 4);
  return v;
}

// Every step of a depth dataset against the level 10 over the nodes' ground; every level
// is the lake's or, on an island, its ground.
void expect_lake_depths(const fs::path& xmdf, const std::string& root, const std::vector<double>& z, std::size_t steps) {
  const std::vector<double> depth = h5dump_values(xmdf, "/" + root + "/Temporal/Depth/Values");
  const std::vector<double> level = h5dump_values(xmdf, "/" + root + "/Temporal/Water Level/Values");
  ASSERT_EQ(depth.size(), steps * z.size());
  ASSERT_EQ(level.size(), steps * z.size());
  double worst = 0;
  std::size_t worst_at = 0;
  for (std::size_t k = 0; k < depth.size(); ++k) {
    const double ground = z[k % z.size()];
    const double diff = std::abs(depth[k] - std::max(0.0, 10.0 - ground));
    if (diff > worst) worst = diff, worst_at = k;
    EXPECT_TRUE(std::abs(level[k] - 10.0) < 1e-4 || std::abs(level[k] - ground) < 2e-3)
        << "node " << k % z.size() + 1 << " step " << k / z.size() + 1 << " level " << level[k];
  }
  EXPECT_LT(worst, 2e-3) << "node " << worst_at % z.size() + 1 << " step " << worst_at / z.size() + 1;
}

TEST(MeshHighResModel, NinePointsToACellInTheXmdfAndDat) {
  if (!have_program("h5dump")) GTEST_SKIP() << "h5dump not installed";
  const ModelRun& r = high_res_run();
  ASSERT_EQ(r.status, 0) << r.console;
  ASSERT_TRUE(r.has("high_res.2dm") && r.has("high_res.xmdf"));
  EXPECT_EQ(count_lines(r, "high_res.2dm", "E9Q "), 40u);
  const std::vector<double> z = node_ground(r, "high_res.2dm");
  ASSERT_EQ(z.size(), 54u + 40u + 48u + 45u);
  const fs::path x = r.file("high_res.xmdf");
  expect_lake_depths(x, "high_res", z, 4);
  const std::vector<double> times = h5dump_values(x, "/high_res/Temporal/Depth/Times");
  ASSERT_EQ(times.size(), 4u);
  for (std::size_t k = 0; k < 4; ++k) EXPECT_NEAR(times[k], static_cast<double>(k) / 60.0, 1e-6) << k;
  // The islands, elements 15 and 20, are inactive at every step.
  const std::vector<double> active = h5dump_values(x, "/high_res/Temporal/Depth/Active");
  ASSERT_EQ(active.size(), 4u * 40u);
  for (std::size_t k = 0; k < active.size(); ++k) {
    const std::size_t e = k % 40 + 1;
    EXPECT_EQ(active[k], e == 15 || e == 20 ? 0.0 : 1.0) << "step " << k / 40 + 1 << " element " << e;
  }
  // The water level's step extremes are those of the wet cells' levels.
  for (const char* m : {"Maxs", "Mins"})
    for (double v : h5dump_values(x, std::string("/high_res/Temporal/Water Level/") + m)) EXPECT_NEAR(v, 10.0, 1e-4) << m;
  // The maximum depth at the end, one step stamped with the start time.
  const std::vector<double> max_depth = h5dump_values(x, "/high_res/Maximums/Depth/Values");
  ASSERT_EQ(max_depth.size(), z.size());
  for (std::size_t k = 0; k < z.size(); ++k) EXPECT_NEAR(max_depth[k], std::max(0.0, 10.0 - z[k]), 2e-3) << k + 1;
  EXPECT_EQ(h5dump_values(x, "/high_res/Maximums/Depth/Times"), std::vector<double>{0.0});
  // The minima's time pass writes nothing on the mesh points: no dataset of time outputs.
  EXPECT_EQ(program_output("h5dump -H '" + x.string() + "'").find("Time Outputs"), std::string::npos);

  // The .dat of the depth: 187 values and 40 flags a step, 4 output times, the maxima and
  // the minima, the same values as the XMDF file.
  const std::string dat = r.text("high_res_d.dat");
  const std::size_t step = 4 + 1 + 4 + 40 + 4 * 187;
  ASSERT_EQ(dat.size(), 100u + 6u * step + 4u);
  EXPECT_EQ(int_at(dat, 44), 187);  // values a step
  EXPECT_EQ(int_at(dat, 52), 40);   // elements
  const std::vector<double> depth = h5dump_values(x, "/high_res/Temporal/Depth/Values");
  for (std::size_t s = 0; s < 4; ++s)
    for (std::size_t k = 0; k < 187; ++k)
      ASSERT_NEAR(real_at(dat, 100 + s * step + 49 + 4 * k), depth[s * 187 + k], 1e-5) << s << " " << k;
  // The velocity's .dat holds a pair a point.
  EXPECT_EQ(r.text("high_res_V.dat").size(), 100u + 6u * (4 + 1 + 4 + 40 + 8 * 187) + 4u);
  // The bed, which nothing changes in this run, is one step of the XMDF file (the ground of
  // each node of the .2dm), while its .dat takes every output time.
  EXPECT_EQ(h5dump_values(x, "/high_res/Fixed/Bathymetry/Times"), std::vector<double>{0.0});
  const std::vector<double> bed = h5dump_values(x, "/high_res/Fixed/Bathymetry/Values");
  ASSERT_EQ(bed.size(), z.size());
  for (std::size_t k = 0; k < z.size(); ++k) EXPECT_NEAR(bed[k], z[k], 1e-3) << k + 1;
  EXPECT_EQ(r.text("high_res_ZH.dat").size(), 100u + 4u * step + 4u);
}

TEST(MeshHighResModel, CornersOnlyWritesTheCorners) {
  if (!have_program("h5dump")) GTEST_SKIP() << "h5dump not installed";
  const ModelRun& r = corners_run();
  ASSERT_EQ(r.status, 0) << r.console;
  EXPECT_EQ(count_lines(r, "corners.2dm", "E4Q "), 40u);
  const std::vector<double> z = node_ground(r, "corners.2dm");
  ASSERT_EQ(z.size(), 54u);
  expect_lake_depths(r.file("corners.xmdf"), "corners", z, 4);
  const std::string dat = r.text("corners_d.dat");
  ASSERT_EQ(dat.size(), 100u + 6u * (4 + 1 + 4 + 40 + 4 * 54) + 4u);
  EXPECT_EQ(int_at(dat, 44), 54);
}

// A channel of 40 by 6 cells of 10 m on a slope of 0.001 with Manning's n 0.03 and 1 m2/s
// along it: after an hour every point away from its head and foot (corners, centres and
// face points, the side walls included) shows the unit flow (1, 0), the velocity
// (1 / h, 0) at the normal depth h = (q n / sqrt(S))^(3/5) and, as its depth, the normal
// level over the point's ground in the .2dm.
TEST(MeshHighResModel, EveryPointOfASettledChannelCarriesItsFlow) {
  if (!have_program("h5dump")) GTEST_SKIP() << "h5dump not installed";
  const ModelRun r = run_model("sloping_channel", "channel_high_res.kcf", "-b -nmb");
  ASSERT_EQ(r.status, 0) << r.console;
  const double normal = std::pow(1.0 * 0.03 / std::sqrt(0.001), 0.6);
  struct Node {
    double x, y, z;
  };
  std::vector<Node> nodes;
  for (const std::string& l : r.lines("channel_high_res.2dm")) {
    if (l.rfind("ND ", 0) != 0) continue;
    std::istringstream in(l.substr(3));
    int id = 0;
    Node n{};
    in >> id >> n.x >> n.y >> n.z;
    nodes.push_back(n);
  }
  const std::size_t n = nodes.size();
  ASSERT_EQ(n, 41u * 7u + 40u * 6u + 40u * 7u + 41u * 6u);
  const fs::path x = r.file("channel_high_res.xmdf");
  const std::string root = "/channel_high_res/Temporal/";
  const std::vector<double> q = h5dump_values(x, root + "Vector Unit Flow/Values");
  const std::vector<double> v = h5dump_values(x, root + "Vector Velocity/Values");
  const std::vector<double> d = h5dump_values(x, root + "Depth/Values");
  ASSERT_EQ(q.size(), 4 * n);  // two output times, a pair a point
  ASSERT_EQ(v.size(), 4 * n);
  ASSERT_EQ(d.size(), 2 * n);
  std::size_t checked = 0;
  for (std::size_t k = 0; k < n; ++k) {
    const Node& p = nodes[k];
    if (p.x <= 50.0 || p.x >= 370.0) continue;
    ++checked;
    const double level = 10.0 + 0.001 * (400.0 - p.x) + normal;
    EXPECT_NEAR(q[2 * n + 2 * k], 1.0, 0.01) << "node " << k + 1;
    EXPECT_NEAR(q[2 * n + 2 * k + 1], 0.0, 0.01) << "node " << k + 1;
    EXPECT_NEAR(v[2 * n + 2 * k], 1.0 / normal, 0.015) << "node " << k + 1;
    EXPECT_NEAR(v[2 * n + 2 * k + 1], 0.0, 0.01) << "node " << k + 1;
    EXPECT_NEAR(d[n + k], level - p.z, 0.01) << "node " << k + 1;
  }
  EXPECT_EQ(checked, 819u);
}

// The channel filled to 11.6 m: the water first falls as it starts to run down the channel
// and then rises again, so each point's lowest level falls between the output times. The minima keep the flow of
// that moment: down the channel (+x, nothing across), the vector's magnitude the speed
// dataset's, where the maxima alone used to keep speeds and the minima showed none.
TEST(MeshHighResModel, TheMinimaKeepTheFlowAtTheLowestLevel) {
  if (!have_program("h5dump")) GTEST_SKIP() << "h5dump not installed";
  const ModelRun r = run_model("sloping_channel", "drained.kcf", "-b -nmb");
  ASSERT_EQ(r.status, 0) << r.console;
  const fs::path x = r.file("drained.xmdf");
  const std::vector<double> level = h5dump_values(x, "/drained/Minimums/Water Level/Values");
  const std::vector<double> speed = h5dump_values(x, "/drained/Minimums/Velocity/Values");
  const std::vector<double> vector = h5dump_values(x, "/drained/Minimums/Vector Velocity/Values");
  const std::vector<double> levels = h5dump_values(x, "/drained/Temporal/Water Level/Values");
  std::vector<double> px;
  for (const std::string& l : r.lines("drained.2dm")) {
    if (l.rfind("ND ", 0) != 0) continue;
    std::istringstream in(l.substr(3));
    int id = 0;
    double nx = 0;
    in >> id >> nx;
    px.push_back(nx);
  }
  const std::size_t n = px.size();
  ASSERT_EQ(level.size(), n);
  ASSERT_EQ(speed.size(), n);
  ASSERT_EQ(vector.size(), 2 * n);
  ASSERT_EQ(levels.size() % n, 0u);
  std::size_t fell = 0, stayed = 0;
  for (std::size_t k = 0; k < n; ++k) {
    for (std::size_t t = 0; t < levels.size() / n; ++t) EXPECT_LE(level[k], levels[t * n + k] + 1e-4) << "node " << k + 1;
    if (px[k] <= 50.0 || px[k] >= 370.0) continue;
    EXPECT_NEAR(std::hypot(vector[2 * k], vector[2 * k + 1]), speed[k], 1e-4) << "node " << k + 1;
    // Lowest at the start, when the water stood still, or later, with the flow of that
    // moment; a point whose level fell by less than the file's 4-byte spacing shows the
    // start's level with the later flow.
    if (speed[k] > 0.0 || level[k] < 11.6 - 1e-5) {
      ++fell;
      EXPECT_GT(vector[2 * k], 0.3) << "node " << k + 1;
      EXPECT_NEAR(vector[2 * k + 1], 0.0, 0.01) << "node " << k + 1;
    } else {
      ++stayed;
      EXPECT_NEAR(level[k], 11.6, 1e-5) << "node " << k + 1;
    }
  }
  EXPECT_EQ(fell + stayed, 819u);
  EXPECT_GT(fell, 400u);
}

// A metric model writing its map output in feet: every depth and level of the corners-only
// mesh is the metric one times 3.280833333, and so are the water level's step extremes.
TEST(MeshHighResModel, MapOutputInFeet) {
  if (!have_program("h5dump")) GTEST_SKIP() << "h5dump not installed";
  const ModelRun r = run_model_in(corners_run().dir, "feet.kcf", "-b -nmb");
  ASSERT_EQ(r.status, 0) << r.console;
  const double ft = 3.280833333;
  const std::vector<double> z = node_ground(r, "feet.2dm");
  ASSERT_EQ(z.size(), 54u);
  const fs::path x = r.file("feet.xmdf");
  const std::vector<double> depth = h5dump_values(x, "/feet/Temporal/Depth/Values");
  const std::vector<double> metric = h5dump_values(r.file("corners.xmdf"), "/corners/Temporal/Depth/Values");
  ASSERT_EQ(depth.size(), metric.size());
  for (std::size_t k = 0; k < depth.size(); ++k) EXPECT_NEAR(depth[k], metric[k] * ft, 1e-3) << k;
  for (double v : h5dump_values(x, "/feet/Temporal/Water Level/Maxs")) EXPECT_NEAR(v, 10.0 * ft, 1e-3);
}

// A type the mesh-point writer cannot write (here the rainfall rate) ends the run at set-up
// with ERROR 0113, before its first step, not mid-run.
TEST(MeshHighResModel, ATypeItCannotWriteIsRefusedAtSetUp) {
  const ModelRun r = run_model_in(high_res_run().dir, "refused.kcf", "-b -nmb");
  EXPECT_EQ(r.status, 1) << r.console;
  EXPECT_NE(r.console.find("ERROR 0113 - Map output type 11 (RFR) cannot be written on the high resolution or "
                           "corners only mesh."),
            std::string::npos)
      << r.console;
  EXPECT_NE(r.console.find("Output zone: whole model"), std::string::npos) << r.console;
  EXPECT_EQ(r.console.find("Simulation FINISHED"), std::string::npos) << r.console;
  EXPECT_FALSE(r.has("refused_cla_run_stats.txt"));
}

// The nodes of a .2dm by id: position and ground; and its elements' node ids.
struct MeshFile {
  std::map<int, std::array<double, 3>> nodes;
  std::vector<std::vector<int>> elements;
};
MeshFile read_mesh(const ModelRun& r, const std::string& mesh) {
  MeshFile m;
  for (const std::string& l : r.lines(mesh)) {
    std::istringstream in(l);
    std::string card;
    int id = 0;
    in >> card >> id;
    if (card == "ND") {
      std::array<double, 3> p{};
      in >> p[0] >> p[1] >> p[2];
      m.nodes[id] = p;
    } else if (card == "E9Q" || card == "E4Q") {
      std::vector<int> e(card == "E9Q" ? 9 : 4);
      for (int& n : e) in >> n;
      m.elements.push_back(e);
    }
  }
  return m;
}

// The lake with its west and east halves as output zones of their own on the high
// resolution, corners-only and low resolution meshes, beside the whole model's corner mesh.
// Each zone's .2dm holds its 20 cells with the nodes they use (a nine-node cell's face points
// half-way between its corners, its centre in the middle, whether the face is made by a cell
// inside the zone or by its neighbour outside it), and every value of the zone's XMDF and
// .dat is the value the whole model's own run on that mesh gives at the same place, the
// depth being the lake's level over the node's ground.
TEST(MeshHighResModel, AZoneWritesItsOwnPartOfTheHighResolutionAndCornersOnlyMeshes) {
  if (!have_program("h5dump")) GTEST_SKIP() << "h5dump not installed";
  struct Case {
    const char* format;
    const ModelRun& whole;
    const char* whole_root;
    std::size_t nodes;
    bool xmdf;
  };
  const Case cases[] = {{"GUX HIGH RES XMDF DAT", high_res_run(), "high_res", 30u + 20u + 25u + 24u, true},
                        {"GUX HIGH RES CORNERS ONLY XMDF DAT", corners_run(), "corners", 30u, true},
                        {"GUX LOW RES DAT", corners_run(), "corners", 30u, false}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.format);
    ASSERT_EQ(c.whole.status, 0) << c.whole.console;
    // Beside the whole model's runs, which a fresh scratch folder would remove.
    const fs::path dir = high_res_run().dir.parent_path() / "mesh_high_res_zone";
    fs::remove_all(dir);
    fs::copy(data_dir() / "mesh_high_res", dir, fs::copy_options::recursive);
    std::ofstream(dir / "zone_format.kcf") << "Map Output Format == " << c.format << "\n";
    const ModelRun r = run_model_in(dir, "zone.kcf", "-b -nmb");
    ASSERT_EQ(r.status, 0) << r.console;
    const std::string whole_root = c.whole_root;
    const MeshFile whole = read_mesh(c.whole, whole_root + ".2dm");
    const std::string whole_dat = c.whole.text(whole_root + "_d.dat");
    const std::size_t whole_n = whole.nodes.size();
    std::map<std::pair<long, long>, std::size_t> whole_at;  // position -> value index
    std::size_t k = 0;
    for (const auto& [id, p] : whole.nodes) whole_at[{std::lround(p[0] * 1000), std::lround(p[1] * 1000)}] = k++;
    for (const char* zone : {"West", "East"}) {
      SCOPED_TRACE(zone);
      const std::string root = std::string("zone_{") + zone + "}";
      const std::string file = std::string(zone) + "/" + root;
      const MeshFile m = read_mesh(r, file + ".2dm");
      ASSERT_EQ(m.nodes.size(), c.nodes);
      ASSERT_EQ(m.elements.size(), 20u);
      for (const std::vector<int>& e : m.elements) {
        for (int n : e) ASSERT_TRUE(m.nodes.count(n)) << "node " << n;
        if (e.size() != 9) continue;
        const auto at = [&](std::size_t q) { return m.nodes.at(e[q]); };
        for (int axis = 0; axis < 2; ++axis) {
          EXPECT_NEAR(at(8)[axis], (at(0)[axis] + at(2)[axis] + at(4)[axis] + at(6)[axis]) / 4, 1e-6);
          for (std::size_t f = 1; f < 8; f += 2) EXPECT_NEAR(at(f)[axis], (at(f - 1)[axis] + at((f + 1) % 8)[axis]) / 2, 1e-6);
        }
      }
      // The zone's node k is the whole model's node at its place.
      std::vector<std::size_t> in_whole;
      std::vector<double> ground;
      for (const auto& [id, p] : m.nodes) {
        EXPECT_TRUE(zone[0] == 'W' ? p[0] <= 40.0 + 1e-6 : p[0] >= 40.0 - 1e-6) << "node " << id;
        const auto w = whole_at.find({std::lround(p[0] * 1000), std::lround(p[1] * 1000)});
        ASSERT_NE(w, whole_at.end()) << "node " << id;
        in_whole.push_back(w->second);
        ground.push_back(p[2]);
      }
      const std::size_t n = in_whole.size();
      if (c.xmdf) {
        const fs::path x = r.file(file + ".xmdf");
        expect_lake_depths(x, root, ground, 4);
        const std::vector<double> depth = h5dump_values(x, "/" + root + "/Temporal/Depth/Values");
        const std::vector<double> level = h5dump_values(x, "/" + root + "/Temporal/Water Level/Values");
        const fs::path wx = c.whole.file(whole_root + ".xmdf");
        const std::vector<double> wd = h5dump_values(wx, "/" + whole_root + "/Temporal/Depth/Values");
        const std::vector<double> wl = h5dump_values(wx, "/" + whole_root + "/Temporal/Water Level/Values");
        ASSERT_EQ(wd.size(), 4 * whole_n);
        for (std::size_t s = 0; s < 4; ++s)
          for (std::size_t q = 0; q < n; ++q) {
            EXPECT_EQ(depth[s * n + q], wd[s * whole_n + in_whole[q]]) << "step " << s << " node " << q + 1;
            EXPECT_EQ(level[s * n + q], wl[s * whole_n + in_whole[q]]) << "step " << s << " node " << q + 1;
          }
        EXPECT_EQ(h5dump_values(x, "/" + root + "/Temporal/Depth/Active").size(), 4u * 20u);
        // QGIS's mesh layer reads the zone's corner mesh with its datasets.
        if (c.nodes == 30u && have_qgis()) {
          const std::string q = qgis_check("mesh", "'" + r.file(file + ".2dm").string() + "' '" + x.string() + "'");
          EXPECT_NE(q.find("dataset added True"), std::string::npos) << q;
          EXPECT_NE(q.find("vertices 30 faces 20"), std::string::npos) << q;
          EXPECT_NE(q.find("group Depth steps 4"), std::string::npos) << q;
        }
      }
      // The .dat: the zone's points and cells a step, the whole model's value at each point.
      const std::string dat = r.text(file + "_d.dat");
      const std::size_t step = 4 + 1 + 4 + 20 + 4 * n;  // a flag byte a cell, a value a point
      const std::size_t whole_step = 4 + 1 + 4 + whole.elements.size() + 4 * whole_n;
      ASSERT_EQ(dat.size(), 100u + 5u * step + 4u);  // four output times and the maxima
      EXPECT_EQ(int_at(dat, 44), static_cast<std::int32_t>(n));
      EXPECT_EQ(int_at(dat, 52), 20);
      for (std::size_t s = 0; s < 4; ++s)
        for (std::size_t q = 0; q < n; ++q)
          ASSERT_EQ(real_at(dat, 100 + s * step + 9 + 20 + 4 * q),
                    real_at(whole_dat, 100 + s * whole_step + 9 + whole.elements.size() + 4 * in_whole[q]))
              << "step " << s << " node " << q + 1;
    }
  }
}

TEST(MeshHighResModel, QgisOpensTheCornersOnlyMeshWithItsResults) {
  if (!have_qgis()) GTEST_SKIP() << "QGIS not installed";
  const ModelRun& r = corners_run();
  ASSERT_EQ(r.status, 0) << r.console;
  const std::string mesh = "'" + r.file("corners.2dm").string() + "' ";
  const std::string m = qgis_check("mesh", mesh + "'" + r.file("corners.xmdf").string() + "'");
  EXPECT_NE(m.find("valid True"), std::string::npos) << m;
  EXPECT_NE(m.find("dataset added True"), std::string::npos) << m;
  EXPECT_NE(m.find("vertices 54 faces 40"), std::string::npos) << m;
  for (const char* line : {"group Depth steps 4", "group Water Level steps 4", "group Vector Velocity steps 4",
                           "group Depth/Maximums steps 1", "group Depth step 0 time 0.0000 inactive 15,20",
                           "group Depth step 3 time 0.0500 inactive 15,20",
                           "group Water Level/Maximums step 0 time 0.0000 inactive 15,20"})
    EXPECT_NE(m.find(line), std::string::npos) << line << "\n" << m;
  const std::string d = qgis_check("mesh", mesh + "'" + r.file("corners_d.dat").string() + "'");
  EXPECT_NE(d.find("dataset added True"), std::string::npos) << d;
  for (const char* line : {"group Dep  corners step 1 time 0.0167 inactive 15,20", "group Dep  corners/Maximums steps 1"})
    EXPECT_NE(d.find(line), std::string::npos) << line << "\n" << d;
}

}  // namespace
}  // namespace kivran::testing
