/*
 * Turns the water level lines of the model's own network or of an external scheme into mesh nodes
 * and triangles, written to the whole-model mesh file and, under Method B, shared out to the
 * output zones. Lines are read from the network tables into a set kept as module data, and one
 * short-lived object then works on that set. It links each active line downstream where it can,
 * numbers the points, matches the regions to line ends, draws the triangles, cuts the zone shares
 * and sets the velocity angles. The order matters, because each step reads numbers or links left
 * by those before it.
 */
#include "packaging/wll_mesh.h"

#include <algorithm>
#include <cmath>

#include "commands/control_settings.h"
#include "control_passes/zone_outputs.h"
#include "core/console.h"
#include "core/exit_state.h"
#include "core/line_reader.h"
#include "core/messages.h"
#include "core/not_available.h"
#include "core/numbers.h"
#include "core/text.h"
#include "core/units.h"
#include "gis/geom_mod.h"
#include "gis/gis_close.h"
#include "gis/gis_header_read.h"
#include "gis/gis_layer_table.h"
#include "gis/gis_object.h"
#include "gis/gis_open.h"
#include "kivran/module_reset.h"
#include "network_reader/jolda_options.h"
#include "network_reader/network_tables.h"
#include "network_reader/wll_layer.h"
#include "output_formats/output_zone_cells.h"
#include "packaging/mesh_cards.h"

namespace kivran::packaging {
namespace {

// Module data: the run's own and external WLL meshes, kept for the map output.
struct RunWllLines {
  // One set for each source, as the external lines are written by a call of their own and must not
  // overwrite the own network's.
  WllMeshLines own, external;
  // Assigns in place, so a reference from run_wll_lines stays valid over a reset but finds its
  // lines gone.
  void reset() { *this = RunWllLines{}; }
};
RunWllLines g_lines;

[[maybe_unused]] const bool kResetAdded = add_module_reset([] { g_lines.reset(); });

// Also a ceiling: keys are positions or differences of positions, and one of 99 or more can't win.
constexpr double kNoCandidate = 99.0;
// Stands for "no value": its negative starts a search for a maximum, and as a distance it loses to
// a real one.
constexpr double kFar = 9.0e29;
// Letters of the channel type codes 0 to 31 (8 to 10 are structures, lettered apart).
constexpr std::string_view kTypeLetters = "?BCIMPQRRSSWWWWWW-WWW?BQQVVCIRPD";
constexpr const char* kRegionLetters = "##";
constexpr const char* kZoneLetters = "$$";

// Lines, points, nodes and channels count from 1, vectors from 0. An i of 0 wraps round to the
// largest index, so a 0 that means "none" has to be tested for before the call.
std::size_t ix(std::int32_t i) { return static_cast<std::size_t>(i - 1); }

void both(int log_unit, const std::string& text) { core::write_console_and_log(log_unit, text); }

// Ends the run by gis_exits, for states that the numbering in this code should make impossible.
[[noreturn]] void bail_out(const std::string& what) {
  core::console_line();
  core::console_line("Should not be here [" + what + "] - please contact " + std::string(core::kSupportContact));
  core::gis_exits();
}

// Zones with neither flag write their numbers lowered by the zone's renumber_offset, and their
// triangles by running_element_id. Node cards and triangle corners must use the same choice, or
// the triangles would name the wrong nodes.
bool packed_ids(const ZoneMeshFlags& f) { return !f.triangles && !f.high_res; }

// From point a of line i to point b of line j, all counted from 1. The coordinates are narrowed to
// real before the distance is taken, which can decide near ties between diagonals.
double distance(const WllMeshLines& w, std::int32_t i, std::int32_t a, std::int32_t j, std::int32_t b) {
  const std::size_t p = w.at(i, a), q = w.at(j, b);
  return static_cast<double>(gis::geom_distance(static_cast<real>(w.x[p]), static_cast<real>(w.y[p]),
                                                static_cast<real>(w.x[q]), static_cast<real>(w.y[q])));
}

// Step 3: the downstream WLL of every active WLL that has none yet. Candidates are other
// active WLLs; the smallest key below kNoCandidate wins, the lowest index on a tie.
void connect(WllMeshLines& w) {
  // The callback returns false to rule a candidate out, otherwise it fills in the key to be
  // compared. If no candidate is left the link stays 0, which later means that no strip is drawn
  // from this line.
  auto pick = [&](std::int32_t i, auto&& key_of) {
    double best = kNoCandidate;
    std::int32_t chosen = 0;
    for (std::int32_t j = 1; j <= w.n_wll; ++j) {
      if (j == i || !w.active(j)) continue;
      double key = 0.0;
      if (!key_of(j, key)) continue;
      if (key < best) {
        best = key;
        chosen = j;
      }
    }
    if (chosen > 0) w.next[ix(i)] = chosen;
  };
  // Links that are already set are kept. First the search stays within a channel, before the
  // second loop looks past the downstream node.
  for (std::int32_t i = 1; i <= w.n_wll; ++i) {
    if (!w.active(i) || w.next[ix(i)] != 0) continue;
    const std::size_t a = ix(i);
    // A line whose two nodes are the same searches its downstream channel for the smallest
    // position. Any other searches its own upstream channel, towards the same downstream node, for
    // the next larger position. With lines at 0.25, 0.5 and 0.8 there, the one at 0.25 gets the
    // keys 0.25 and 0.55 and takes the line at 0.5.
    if (w.us_node[a] == w.ds_node[a]) {
      pick(i, [&](std::int32_t j, double& key) {
        const std::size_t b = ix(j);
        if (w.us_channel[b] != w.ds_channel[a]) return false;
        if (w.us_node[b] != w.us_node[a] && w.us_node[b] != w.ds_node[b]) return false;
        key = w.position[b];
        return true;
      });
    } else {
      pick(i, [&](std::int32_t j, double& key) {
        const std::size_t b = ix(j);
        if (w.us_channel[b] != w.us_channel[a] || w.ds_node[b] != w.ds_node[a]) return false;
        key = w.position[b] - w.position[a];
        return key > 0.0;
      });
    }
  }
  // For lines still unlinked, such as the one at 0.8 in a channel with none beyond it. Candidates
  // have this line's downstream node as their upstream node, and the smallest position above 0
  // wins. One link is kept, so where several channels leave the node only one of them is joined
  // on.
  for (std::int32_t i = 1; i <= w.n_wll; ++i) {
    if (!w.active(i) || w.next[ix(i)] != 0) continue;
    const std::size_t a = ix(i);
    pick(i, [&](std::int32_t j, double& key) {
      const std::size_t b = ix(j);
      if (w.us_node[b] != w.ds_node[a] || !(w.position[b] > 0.0)) return false;
      key = w.position[b];
      return true;
    });
  }
}

// A link to a WLL that has no nodes would draw triangles on node 0; such links (set before
// the mesh, or out of the table) are dropped with a warning.
void drop_bad_links(WllMeshLines& w) {
  for (std::int32_t i = 1; i <= w.n_wll; ++i) {
    if (!w.active(i) || w.next[ix(i)] == 0) continue;
    const std::int32_t j = std::abs(w.next[ix(i)]);
    // The sign of a link is ignored here, as it is in the strips and angles. A line linked to
    // itself is dropped too, since its strip would have no area.
    if (j >= 1 && j <= w.n_wll && w.active(j) && j != i) continue;
    // The channel point, held within 1 to the number of points, only gives the warning a place on
    // the map.
    const std::size_t c = w.at(i, std::max(1, std::min(w.channel_point[ix(i)], w.n_points[ix(i)])));
    core::post_message(1, "WARNING 1319 - Downstream WLL link ignored: it leads to an inactive or unknown WLL.",
                       "WLL = " + std::to_string(i) + "  Downstream WLL = " + std::to_string(w.next[ix(i)]), {},
                       w.x[c], w.y[c]);
    w.next[ix(i)] = 0;
  }
}

// The work of the zones' shares (Method B with output zones): every WLL node by its local
// index (1 first, in writing order) and every triangle by its local number.
struct ZoneWork {
  std::int32_t node_base = 0;     // zone 0's node number before the network's first node
  std::int32_t element_base = 0;  // zone 0's element number before its first triangle
  std::vector<double> x, y, z;
  // Corners are local node indices, not mesh numbers: with a node_base of 500, mesh node 503 is
  // stored as 3.
  std::vector<std::array<std::int32_t, 3>> triangles;
  // The triangles that use each node; as long as a zip walk makes them.
  std::vector<std::vector<std::int32_t>> node_triangles;
};

// Holds references to the caller's data, so it must not outlive the call that made it. One object
// serves one network, because work_ is filled once and isn't cleared between steps.
class NetworkMesh {
 public:
  NetworkMesh(int log_unit, const WllNetwork& net, WllMeshLines& w, const MeshRunSettings& run, MeshWriterState& st)
      : log_(log_unit), net_(net), w_(w), run_(run), st_(st), f_(output_unit_factor(run.output_unit_conversion)) {
    bool any_high = false;
    for (const ZoneMeshFlags& z : run.zones) any_high = any_high || z.high_res;
    // The stores are filled only when the whole-model zone asks for it and no zone at all is high
    // resolution.
    stores_ = run.zones[0].store && !any_high;
    // Zone 0 is the whole model, so shares are needed only from a second zone on. Without them
    // work_ stays empty and costs no memory.
    zones_ = !net.method_a && run.zones.size() > 1;
  }
  void run();

 private:
  // Callers take a value of 0 or less as no open file. Counting and numbering go on regardless, so
  // the totals don't depend on whether a file is written.
  int* unit(int z) const { return zone_mesh_unit(z); }
  void nodes();
  void regions();
  void triangle(std::int32_t a, std::int32_t b, std::int32_t c, const std::string& letters);
  void strips();
  void zone_shares();
  void select_in_layer(const ZoneMeshFlags& flags, std::vector<std::uint8_t>& node_flag);
  void angles();

  int log_;
  const WllNetwork& net_;
  WllMeshLines& w_;
  const MeshRunSettings& run_;
  MeshWriterState& st_;
  double f_;
  bool stores_ = false, zones_ = false;
  ZoneWork work_;
};

// Numbers the points line by line, without gaps, from zone 0's running number. The zones' shares
// rely on this: a mesh number less node_base is the point's place in work_. Points of inactive
// lines keep node 0, which regions() reads as "not in the mesh".
void NetworkMesh::nodes() {
  core::console_line("...allocating GUX node numbers to WLLs");
  std::fill(w_.node.begin(), w_.node.end(), 0);
  ZoneMesh& z0 = st_.zones[0];
  const bool packed = packed_ids(run_.zones[0]);
  work_.node_base = z0.running_node;
  for (std::int32_t i = 1; i <= w_.n_wll; ++i) {
    if (!w_.active(i)) continue;
    const std::int32_t np = w_.n_points[ix(i)], cp = std::max(1, std::min(w_.channel_point[ix(i)], np));
    auto highest = [&](std::int32_t from, std::int32_t to) {
      double h = -kFar;
      for (std::int32_t k = from; k <= to; ++k) h = std::max(h, w_.z[w_.at(i, k)]);
      return h;
    };
    // An empty range would give the huge negative start value, so a channel point at either end of
    // the line takes the end point itself. Levels 5, 4, 1, 3, 6 with channel point 3 give 5 on the
    // left, 1 in the centre and 6 on the right.
    const double z_left = cp <= 2 ? w_.z[w_.at(i, 1)] : highest(1, cp - 1);
    const double z_centre = w_.z[w_.at(i, cp)];
    const double z_right = cp >= np ? w_.z[w_.at(i, np)] : highest(cp + 1, np);
    for (std::int32_t k = 1; k <= np; ++k) {
      const std::size_t p = w_.at(i, k);
      ++st_.model_nodes;
      ++z0.wll_nodes;
      const std::int32_t n = ++z0.running_node;
      w_.node[p] = n;
      if (stores_) st_.stores.set_node(n, w_.x[p], w_.y[p], static_cast<float>(w_.z[p]), 0.0f, 0, 0, 0);
      int* u = unit(0);
      if (*u > 0)
        core::write_unit_line(*u, node_1d_card(n - (packed ? z0.renumber_offset : 0), w_.x[p] * f_, w_.y[p] * f_,
                                               w_.z[p] * f_ + run_.wll_vertical_offset,
                                               {z_left * f_, z_centre * f_, z_right * f_}));
      if (zones_) {
        work_.x.push_back(w_.x[p]);
        work_.y.push_back(w_.y[p]);
        work_.z.push_back(w_.z[p]);
      }
    }
  }
  work_.node_triangles.assign(work_.x.size(), {});
}

// Ties each region vertex to the end of a line lying within the snap tolerance. The vertex's node
// number doubles as its state: -1 for no end found, 0 for an end of an inactive line only, above 0
// for a match. Needs the numbers from nodes().
void NetworkMesh::regions() {
  core::console_line("...allocating GUX node numbers to WLL regions");
  const real tol = static_cast<real>(net_.snap_tolerance);
  for (WllMeshRegion& r : w_.regions) {
    r.node.fill(-1);
    for (std::int32_t v = 0; v < r.n_vertices && v < 4; ++v) {
      const std::size_t sv = static_cast<std::size_t>(v);
      for (std::int32_t i = 1; i <= w_.n_wll && r.node[sv] == -1; ++i) {
        if (!w_.active(i)) continue;
        // Only the first and last points count, so a vertex that touches a line part way along
        // stays unconnected. If several ends are in reach, the lowest line index wins, and its
        // first point before its last.
        for (const std::int32_t k : {1, w_.n_points[ix(i)]}) {
          const std::size_t p = w_.at(i, k);
          if (gis::same_point_tol(static_cast<real>(r.x[sv]), static_cast<real>(r.y[sv]), static_cast<real>(w_.x[p]),
                                  static_cast<real>(w_.y[p]), tol)) {
            r.node[sv] = w_.node[p];
            break;
          }
        }
      }
      // No active end: the end of an inactive line is told apart from no end at all.
      for (std::int32_t i = 1; i <= w_.n_wll && r.node[sv] == -1; ++i) {
        if (w_.active(i) || w_.n_points[ix(i)] < 1) continue;
        for (const std::int32_t k : {1, w_.n_points[ix(i)]}) {
          const std::size_t p = w_.at(i, k);
          if (gis::same_point_tol(static_cast<real>(r.x[sv]), static_cast<real>(r.y[sv]), static_cast<real>(w_.x[p]),
                                  static_cast<real>(w_.y[p]), tol))
            r.node[sv] = 0;
        }
      }
    }
  }
  core::console_line("...checking for any unconnected WLL regions");
  bool bad = false;
  for (const WllMeshRegion& r : w_.regions) {
    for (std::int32_t v = 0; v < r.n_vertices && v < 4; ++v) {
      const std::size_t sv = static_cast<std::size_t>(v);
      if (r.node[sv] > 0) continue;
      core::post_message(1,
                         r.node[sv] == -1 ? "ERROR 1311 - Unconnected WLL region at vertex (node)"
                                          : "ERROR 1312 - WLL region connects to an inactive WLL",
                         {}, {}, r.x[sv], r.y[sv]);
      bad = true;
    }
  }
  // Waits until every vertex has been checked, so that one run reports all the bad ones.
  if (bad) {
    core::post_message(1, "ERRORs - Errors were found.  Bailing out.");
    core::gis_exits();
  }
  for (WllMeshRegion& r : w_.regions) {
    r.wll.fill(0);
    r.point.fill(0);
    for (std::int32_t v = 0; v < r.n_vertices && v < 4; ++v) {
      const std::size_t sv = static_cast<std::size_t>(v);
      for (std::int32_t i = 1; i <= w_.n_wll && r.wll[sv] == 0; ++i) {
        for (const std::int32_t k : {1, w_.n_points[ix(i)]}) {
          if (w_.node[w_.at(i, k)] != r.node[sv]) continue;
          r.wll[sv] = i;
          r.point[sv] = k;
          break;
        }
      }
    }
  }
}

// All triangles of the whole-model mesh pass through here, with corners given as zone 0 node
// numbers. It moves the counters, fills the stores, writes the card and, when zones need shares,
// keeps a local copy.
void NetworkMesh::triangle(std::int32_t a, std::int32_t b, std::int32_t c, const std::string& letters) {
  ZoneMesh& z0 = st_.zones[0];
  ++st_.model_elements;
  ++z0.wll_triangles;
  ++z0.running_element;
  ++z0.running_element_id;
  if (stores_) st_.stores.set_triangle(z0.running_element, a, b, c);
  int* u = unit(0);
  if (*u > 0) {
    const bool packed = packed_ids(run_.zones[0]);
    const std::int32_t off = packed ? z0.renumber_offset : 0;
    core::write_unit_line(*u, wll_triangle_card(packed ? z0.running_element_id : z0.running_element,
                                                {a - off, b - off, c - off}, letters));
  }
  if (!zones_) return;
  // The counter has already moved on for this triangle, hence the 1 taken off: if the first is
  // element 801 the base is 800, and local triangle 1 leads back to 801. That holds because a
  // network's triangles are numbered in one unbroken run.
  if (work_.triangles.empty()) work_.element_base = z0.running_element - 1;
  const std::int32_t t = static_cast<std::int32_t>(work_.triangles.size()) + 1;
  std::array<std::int32_t, 3> local{a - work_.node_base, b - work_.node_base, c - work_.node_base};
  for (const std::int32_t n : local)
    if (n < 1 || n > static_cast<std::int32_t>(work_.x.size())) bail_out("nds(ii)");
  work_.triangles.push_back(local);
  for (const std::int32_t n : local) {
    std::vector<std::int32_t>& list = work_.node_triangles[ix(n)];
    // A triangle that names a node twice is listed once for that node.
    if (std::find(list.begin(), list.end(), t) == list.end()) list.push_back(t);
  }
}

void NetworkMesh::strips() {
  core::console_line("...writing 1D mesh to .2dm file");
  ZoneMesh& z0 = st_.zones[0];
  // The higher of the number of names and the largest network number in use, so channels in a
  // network without a name still get their strips, under an empty mesh part name.
  const std::int32_t n_groups =
      net_.external ? 1
                    : std::max<std::int32_t>(
                          static_cast<std::int32_t>(net_.network_names.size()),
                          net_.channel_network.empty()
                              ? 1
                              : std::max(1, *std::max_element(net_.channel_network.begin(), net_.channel_network.end())));
  // A line without a downstream channel falls in group 0, which the loop from 1 doesn't visit, so
  // no strip starts from it. It can still be the far side of another line's strip. Channels beyond
  // the table, or with a network number below 1, go to group 1.
  auto group_of = [&](std::int32_t i) {
    if (net_.external) return 1;
    const std::int32_t c = w_.ds_channel[ix(i)];
    if (c < 1) return 0;
    if (static_cast<std::size_t>(c) > net_.channel_network.size()) return 1;
    return std::max(1, net_.channel_network[ix(c)]);
  };
  for (std::int32_t d = 1; d <= n_groups; ++d) {
    bool started = false;
    for (std::int32_t i = 1; i <= w_.n_wll; ++i) {
      if (!w_.active(i) || group_of(i) != d) continue;
      // The card waits for the group's first active line, so a network without any leaves no empty
      // mesh part.
      if (!started) {
        started = true;
        int* u = unit(0);
        if (run_.meshpart_on && *u > 0) {
          std::string name = "External 1D";
          if (!net_.external)
            name = static_cast<std::size_t>(d) <= net_.network_names.size() ? core::trimmed(net_.network_names[ix(d)])
                                                                             : std::string();
          core::write_unit_line(*u, meshpart_card(name));
          ++z0.meshparts;
        }
      }
      if (w_.next[ix(i)] == 0) continue;
      const std::int32_t j = std::abs(w_.next[ix(i)]);
      const std::string letters{wll_channel_letter(net_, w_.us_channel[ix(i)]),
                                wll_channel_letter(net_, w_.ds_channel[ix(i)])};
      auto A = [&](std::int32_t k) { return w_.node[w_.at(i, k)]; };
      auto B = [&](std::int32_t k) { return w_.node[w_.at(j, k)]; };
      const std::int32_t ni = w_.n_points[ix(i)], nj = w_.n_points[ix(j)];
      const std::int32_t ci = std::max(1, std::min(w_.channel_point[ix(i)], ni));
      const std::int32_t cj = std::max(1, std::min(w_.channel_point[ix(j)], nj));
      if (net_.method_a) {
        // Two triangles per pair of points, their diagonals mirrored about the channel.
        for (std::int32_t k = 1; k <= std::min(ni, nj) - 1; ++k) {
          if (k < ci) {
            triangle(A(k), B(k + 1), B(k), letters);
            triangle(A(k), A(k + 1), B(k + 1), letters);
          } else {
            triangle(A(k), A(k + 1), B(k), letters);
            triangle(A(k + 1), B(k + 1), B(k), letters);
          }
        }
        continue;
      }
      // Zip the two lines together by the shorter diagonal, first up to both channel
      // points, then on to both ends.
      const std::array<std::array<std::int32_t, 4>, 2> walks{{{1, 1, ci, cj}, {ci, cj, ni, nj}}};
      for (const auto& walk : walks) {
        std::int32_t a = walk[0], b = walk[1];
        while (a < walk[2] || b < walk[3]) {
          // A side that has reached its stop gets kFar, so the other one moves. The loop condition
          // rules out that both have stopped, and on a tie the downstream line moves.
          const double d1 = b < walk[3] ? distance(w_, i, a, j, b + 1) : kFar;
          const double d2 = a < walk[2] ? distance(w_, i, a + 1, j, b) : kFar;
          if (d2 < d1) {
            triangle(B(b), A(a), A(a + 1), letters);
            ++a;
          } else {
            triangle(A(a), B(b), B(b + 1), letters);
            ++b;
          }
        }
      }
    }
  }
  if (w_.regions.empty()) return;
  int* u = unit(0);
  if (run_.meshpart_on && *u > 0) {
    core::write_unit_line(*u, meshpart_card("WLL Regions"));
    ++z0.meshparts;
  }
  for (const WllMeshRegion& r : w_.regions) {
    triangle(r.node[0], r.node[1], r.node[2], kRegionLetters);
    // A region with four corners is cut along the diagonal from its first to its third vertex.
    if (r.n_vertices == 4) triangle(r.node[2], r.node[3], r.node[0], kRegionLetters);
  }
}

// Sets the flag of each node inside a polygon of the zone's layer. Flags are only ever set, so the
// result is the union of all rings and objects, whatever their order.
void NetworkMesh::select_in_layer(const ZoneMeshFlags& flags, std::vector<std::uint8_t>& node_flag) {
  const std::size_t n_nodes = work_.x.size();
  std::vector<real> u(n_nodes), v(n_nodes);
  for (std::size_t k = 0; k < n_nodes; ++k) {
    u[k] = static_cast<real>(work_.x[k]);
    v[k] = static_cast<real>(work_.y[k]);
  }
  std::vector<int> inside(n_nodes, 0);
  output_formats::read_zone_regions(
      flags.layer, net_.object_ignored_is_error, true,
      [&](const gis::GisObject& obj, const std::vector<double>& x, const std::vector<double>& y, int n) {
        if (n < 3 || n_nodes == 0) return;
        // Each ring on its own: a node in a hole counts as inside too.
        for (int ring = 1; ring <= obj.nr; ++ring) {
          // The ring table holds the last point of each ring, and one position is passed over
          // between rings: with ends 5 and 10, the rings are points 1 to 5 and 7 to 10.
          const int first = ring == 1 ? 1 : obj.ir[static_cast<std::size_t>(ring - 1)] + 2;
          const int last = std::min(obj.ir[static_cast<std::size_t>(ring)], n);
          // Fewer than three points enclose nothing. Skipping them also makes sure that the second
          // vertex, which is appended below, exists.
          if (last - first < 2) continue;
          // The ring closed on itself, then the extra vertex the crossing walk expects.
          std::vector<real> rx, ry;
          for (int k = first; k <= last; ++k) {
            rx.push_back(static_cast<real>(x[static_cast<std::size_t>(k - 1)]));
            ry.push_back(static_cast<real>(y[static_cast<std::size_t>(k - 1)]));
          }
          // The end index is taken before the extra vertex goes on, so that vertex isn't counted
          // as part of the ring.
          const int ends[1] = {static_cast<int>(rx.size())};
          rx.push_back(rx[1]);
          ry.push_back(ry[1]);
          int count = 0;
          gis::points_inside_polygon(inside.data(), u.data(), v.data(), static_cast<int>(n_nodes), count, rx.data(),
                                     ry.data(), static_cast<int>(rx.size()), ends, 1);
          for (std::size_t k = 0; k < n_nodes; ++k)
            if (inside[k] == 1) node_flag[k] = 1;
          core::console_text(int_field(count, 8));
        }
      });
  core::console_line();
}

// Writes to each further zone its part of the nodes and triangles kept in work_, under the zone's
// own numbers. Zone 0 was written while they were being made.
void NetworkMesh::zone_shares() {
  const std::size_t n_nodes = work_.x.size(), n_triangles = work_.triangles.size();
  std::vector<std::uint8_t> node_flag, triangle_flag;
  std::vector<std::int32_t> renumbered;
  for (std::size_t z = 1; z < run_.zones.size(); ++z) {
    const ZoneMeshFlags& flags = run_.zones[z];
    ZoneMesh& zm = st_.zones[z];
    node_flag.assign(n_nodes, 0);
    triangle_flag.assign(n_triangles, 0);
    renumbered.assign(n_nodes, -1);
    // Zones without a layer, and those flagged high or low resolution, take the whole network.
    if (!core::trimmed(flags.layer).empty() && !flags.high_res && !flags.low_res) {
      // Three separate sweeps: nodes inside, then their triangles, then the corners of those.
      // Merging them would let the selection creep along the strip. With triangles (1,2,3) and
      // (2,3,4) and only node 1 inside, the zone takes the first triangle and nodes 1 to 3, but
      // not the second.
      select_in_layer(flags, node_flag);
      // A triangle with any node inside is taken whole, with its other nodes.
      for (std::size_t n = 0; n < n_nodes; ++n)
        if (node_flag[n] != 0)
          for (const std::int32_t t : work_.node_triangles[n]) triangle_flag[ix(t)] = 1;
      for (std::size_t t = 0; t < n_triangles; ++t)
        if (triangle_flag[t] != 0)
          for (const std::int32_t n : work_.triangles[t]) node_flag[ix(n)] = 1;
    } else {
      std::fill(node_flag.begin(), node_flag.end(), 1);
      std::fill(triangle_flag.begin(), triangle_flag.end(), 1);
    }
    const bool packed = packed_ids(flags);
    int* u = unit(static_cast<int>(z));
    bool first = true;
    // Local numbers in rising order, which is also the order in which the zone numbers them. Index
    // 0 is the own network's and 1 the external scheme's, so neither overwrites the other.
    std::vector<std::int32_t>& node_share = zm.wll_node_share[net_.external ? 1 : 0];
    std::vector<std::int32_t>& triangle_share = zm.wll_triangle_share[net_.external ? 1 : 0];
    node_share.clear();
    triangle_share.clear();
    for (std::size_t n = 0; n < n_nodes; ++n)
      if (node_flag[n] != 0) node_share.push_back(static_cast<std::int32_t>(n) + 1);
    for (std::size_t t = 0; t < n_triangles; ++t)
      if (triangle_flag[t] != 0) triangle_share.push_back(static_cast<std::int32_t>(t) + 1);
    // Grows a map that counts from 1 as needed. Places skipped on the way hold 0, meaning that
    // there is no partner in the other mesh.
    auto grow_set = [](std::vector<std::int32_t>& m, std::int32_t at, std::int32_t value) {
      if (m.size() < static_cast<std::size_t>(at)) m.resize(static_cast<std::size_t>(at), 0);
      m[ix(at)] = value;
    };
    for (std::size_t n = 0; n < n_nodes; ++n) {
      if (node_flag[n] == 0) continue;
      ++zm.wll_nodes;
      const std::int32_t id = ++zm.running_node;
      if (flags.store) {
        const std::int32_t whole = static_cast<std::int32_t>(n) + 1 + work_.node_base;
        grow_set(zm.node_to_model, id, whole);
        grow_set(zm.model_to_node, whole, id);
      }
      // Nodes not taken keep -1, but no triangle below reads it, since every corner of a taken
      // triangle was flagged.
      renumbered[n] = id - zm.node_base;
      if (*u <= 0) continue;
      if (first && run_.meshpart_on) {
        core::write_unit_line(*u, meshpart_card(net_.external ? "External 1D" : "KIVRAN/JOLDA 1D"));
        ++zm.meshparts;
      }
      first = false;
      core::write_unit_line(*u, node_1d_card(id - (packed ? zm.renumber_offset : 0), work_.x[n] * f_,
                                             work_.y[n] * f_, work_.z[n] * f_ + run_.wll_vertical_offset,
                                             {0.0, 0.0, 0.0}));
    }
    for (std::size_t t = 0; t < n_triangles; ++t) {
      if (triangle_flag[t] == 0) continue;
      ++zm.running_element;
      ++zm.wll_triangles;
      ++zm.running_element_id;
      if (flags.store) {
        const std::int32_t whole = static_cast<std::int32_t>(t) + 1 + work_.element_base;
        grow_set(zm.element_to_model, zm.running_element, whole);
        grow_set(zm.model_to_element, whole, zm.running_element);
      }
      if (*u <= 0) continue;
      // Gives a corner the number its node card had. With node_base 1000, id 1007 and offset 200,
      // the corner holds 7, and 7 + 800 = 807 equals 1007 - 200.
      const std::int32_t base = packed ? zm.node_base - zm.renumber_offset : zm.node_base;
      const std::array<std::int32_t, 3>& tri = work_.triangles[t];
      core::write_unit_line(*u, wll_triangle_card(packed ? zm.running_element_id : zm.running_element,
                                                  {renumbered[ix(tri[0])] + base, renumbered[ix(tri[1])] + base,
                                                   renumbered[ix(tri[2])] + base},
                                                  kZoneLetters));
    }
  }
}

// Gives all points of a line one direction in radians, from the centre of its upstream neighbour
// to that of its downstream one. Centres at (0, 0) and (10, 10) give about 0.785. At the end of a
// chain the line stands in for the missing neighbour, and a line with neither gets 0.
void NetworkMesh::angles() {
  core::console_line("...determining 1D velocity vector angles");
  std::fill(w_.angle.begin(), w_.angle.end(), 0.0);
  for (std::int32_t i = 1; i <= w_.n_wll; ++i) {
    if (!w_.active(i)) continue;
    std::int32_t down = std::abs(w_.next[ix(i)]);
    if (down < 1 || down > w_.n_wll) down = i;
    std::int32_t up = i;
    // Where several lines lead to this one, the lowest index is taken as the upstream neighbour.
    for (std::int32_t k = 1; k <= w_.n_wll; ++k)
      if (k != i && w_.active(k) && std::abs(w_.next[ix(k)]) == i) {
        up = k;
        break;
      }
    auto centre = [&](std::int32_t m) {
      return w_.at(m, std::max(1, std::min(w_.channel_point[ix(m)], w_.n_points[ix(m)])));
    };
    const double dx = w_.x[centre(down)] - w_.x[centre(up)], dy = w_.y[centre(down)] - w_.y[centre(up)];
    const double a = std::abs(dx) < gis::kZeroDistance && std::abs(dy) < gis::kZeroDistance ? 0.0 : std::atan2(dy, dx);
    for (std::int32_t k = 1; k <= w_.n_points[ix(i)]; ++k) w_.angle[w_.at(i, k)] = a;
  }
}

void NetworkMesh::run() {
  both(log_, "");
  both(log_, "Processing 1D WLLs and writing to GUX 2dm file...");
  // These counts are per network and start afresh, while the running node and element numbers
  // carry on, so the own and the external lines can follow one another in the same files.
  for (ZoneMesh& zm : st_.zones) zm.wll_nodes = zm.wll_triangles = 0;
  core::console_line("...setting up WLL connections");
  // Sized here rather than trusted from the caller, as the number of lines may have been cut since
  // the arrays were made.
  w_.node.assign(static_cast<std::size_t>(w_.n_wll) * static_cast<std::size_t>(w_.max_points), 0);
  w_.angle.assign(w_.node.size(), 0.0);
  connect(w_);
  drop_bad_links(w_);
  nodes();
  regions();
  strips();
  if (zones_) zone_shares();
  angles();
}

}  // namespace

// Clears all values per line and per point, including the links, but leaves the regions as they
// are.
void WllMeshLines::size(std::int32_t n, std::int32_t m) {
  n_wll = n;
  max_points = m;
  const std::size_t sn = static_cast<std::size_t>(std::max(n, 0));
  const std::size_t sp = sn * static_cast<std::size_t>(std::max(m, 0));
  for (std::vector<std::int32_t>* v : {&n_points, &channel_point, &us_node, &ds_node, &us_channel, &ds_channel, &next})
    v->assign(sn, 0);
  position.assign(sn, 0.0);
  x.assign(sp, 0.0);
  y.assign(sp, 0.0);
  z.assign(sp, 0.0);
  node.assign(sp, 0);
  angle.assign(sp, 0.0);
}

// The structure and low codes are tested before the table: code 8 gives S although the table holds
// R there, and codes -4 to 0 give O. A channel outside the network's table gives a question mark,
// so the strips can ask without checking first.
char wll_channel_letter(const WllNetwork& net, std::int32_t channel) {
  if (net.external) return 'X';
  if (channel < 1 || static_cast<std::size_t>(channel) > net.channel_type.size()) return '?';
  const std::int32_t code = net.channel_type[ix(channel)];
  if (code >= 8 && code <= 10) return 'S';
  if (code >= -4 && code <= 0) return 'O';
  if (code < 0 || static_cast<std::size_t>(code) >= kTypeLetters.size()) return '?';
  return kTypeLetters[static_cast<std::size_t>(code)];
}

// Needs at least one entry in run.zones and no more than st.zones has, as both are indexed by the
// same zone number.
void write_wll_2dm(int log_unit, const WllNetwork& net, WllMeshLines& w, const MeshRunSettings& run,
                   MeshWriterState& st) {
  if (st.zones.empty()) return;
  NetworkMesh(log_unit, net, w, run, st).run();
}

// Copies the stored lines into mesh form. Links are left at 0, so connect() has to find them all,
// and node numbers and angles wait for the mesh.
WllMeshLines wll_mesh_lines(const gis_objects::WllSet& set, const std::vector<std::vector<double>>& region_x,
                            const std::vector<std::vector<double>>& region_y) {
  WllMeshLines w;
  const std::int32_t n = set.n_wll, m = std::max(set.max_points, 1);
  w.size(n, m);
  // Entries missing from a shorter table read as 0.
  auto get = [](const std::vector<int>& v, std::int32_t i) { return ix(i) < v.size() ? v[ix(i)] : 0; };
  for (std::int32_t i = 1; i <= n; ++i) {
    const std::size_t a = ix(i);
    // Capped at the row length, so that no point index runs into another line's points.
    w.n_points[a] = std::min(get(set.n_points, i), m);
    w.channel_point[a] = get(set.mid_point, i);
    w.us_node[a] = get(set.us_node, i);
    w.ds_node[a] = get(set.ds_node, i);
    w.us_channel[a] = get(set.us_channel, i);
    w.ds_channel[a] = get(set.ds_channel, i);
    w.position[a] = a < set.position.size() ? set.position[a] : 0.0;
    // A WLL without two points draws nothing.
    if (w.n_points[a] < 2) w.us_node[a] = 0;
    for (std::int32_t k = 1; k <= w.n_points[a]; ++k) {
      const std::size_t p = w.at(i, k);
      w.x[p] = set.x(i, k);
      w.y[p] = set.y(i, k);
      w.z[p] = set.point_value(i, k);
    }
  }
  for (std::size_t r = 0; r < region_x.size() && r < region_y.size(); ++r) {
    WllMeshRegion g;
    // Takes the shortest of both coordinate lists and four, the most corners a region can hold.
    g.n_vertices = static_cast<std::int32_t>(std::min<std::size_t>({region_x[r].size(), region_y[r].size(), 4}));
    for (std::size_t v = 0; v < static_cast<std::size_t>(g.n_vertices); ++v) {
      g.x[v] = region_x[r][v];
      g.y[v] = region_y[r][v];
    }
    w.regions.push_back(g);
  }
  return w;
}

// Gives access to the kept set itself, not a copy. The next mesh written for the same source
// replaces its contents.
WllMeshLines& run_wll_lines(bool external) { return external ? g_lines.external : g_lines.own; }

// Gathers the inputs from the network tables, then writes the mesh. The set is filled in place, so
// node numbers, links and angles remain there for the map output afterwards.
void write_run_wll_2dm(int log_unit, bool external, const MeshRunSettings& run, MeshWriterState& st) {
  namespace nr = network_reader;
  const nr::WllTables& t = external ? nr::x1d_wll_tables() : nr::wll_tables();
  std::vector<std::vector<double>> rx, ry;
  for (const nr::WllRegion& r : t.regions) {
    rx.push_back(r.x);
    ry.push_back(r.y);
    // Points stored beyond the corner count are cut off, so they don't become vertices to be
    // matched.
    if (rx.back().size() > static_cast<std::size_t>(r.corners)) rx.back().resize(static_cast<std::size_t>(r.corners));
    if (ry.back().size() > static_cast<std::size_t>(r.corners)) ry.back().resize(static_cast<std::size_t>(r.corners));
  }
  WllMeshLines& w = run_wll_lines(external);
  w = wll_mesh_lines(t.lines, rx, ry);
  // The own network counts its lines as the layers and the automatic lines store them; an
  // external scheme's are those its layer stored.
  const std::int32_t stored = external ? t.running : std::max(t.running, nr::network_1d().wll_count);
  // The table may have room for more lines than were stored: with 120 places and 45 stored, only
  // 45 are looked at.
  w.n_wll = std::min(w.n_wll, std::max(stored, 0));
  WllNetwork net;
  net.external = external;
  net.object_ignored_is_error = run.object_ignored_is_error;
  net.snap_tolerance = nr::one_d_settings().snap_tolerance;
  if (!external) {
    net.method_a = nr::jolda_options().wll_method_a;
    const nr::Network1d& n1 = nr::network_1d();
    // Both lists grow together, one entry per channel, so that a channel number finds its type and
    // its network at the same index.
    for (std::int32_t c = 1; c <= n1.channel_count && static_cast<std::size_t>(c) <= n1.channels.size(); ++c) {
      net.channel_type.push_back(core::at1(n1.channels, c).kind);
      net.channel_network.push_back(core::at1(n1.channels, c).layer);
    }
    net.network_names = nr::one_d_settings().network_layer_names;
  }
  write_wll_2dm(log_unit, net, w, run, st);
}

}  // namespace kivran::packaging
