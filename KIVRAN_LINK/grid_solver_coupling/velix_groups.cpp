// Evaluation groups handed to the grid solver library: the SA triggers first, then the
// reporting locations and structures in object order, then the routes and the cells the
// operating controls read. The library numbers groups in the order received; the engine
// counts along and keeps each number in the record that owns the group.

#include <cmath>
#include <cstdlib>
#include <string>
#include <vector>

#include "core/console.h"
#include "core/messages.h"
#include "core/numbers.h"
#include "gis/gis_exits.h"
#include "grid_solver_coupling/solver_exchange.h"
#include "grid_solver_coupling/velix_handover.h"

namespace kivran::grid_solver_coupling {

using namespace detail;

namespace {

constexpr real kNoReference = real(-9999);

// Evaluation point types of the cells and faces.
enum PointType : int {
  kDepth = 2, kVolume = 3, kLevel = 9,
  kUFluxDepth = 112, kUFlux = 113, kUScaledFluxDepth = 114, kUScaledFlux = 115,
  kVFluxDepth = 212, kVFlux = 213, kVScaledFluxDepth = 214, kVScaledFlux = 215,
};

struct Group {
  std::vector<int> i, j, type;
  std::vector<real> weight, reference, a, b;
  void clear() { *this = Group{}; }
  int size() const { return static_cast<int>(i.size()); }
  void add(int ci, int cj, int t, real w, real ref = kNoReference) {
    i.push_back(ci - 1), j.push_back(cj - 1), type.push_back(t), weight.push_back(w), reference.push_back(ref);
  }
  void zero_profiles() {
    a.assign(static_cast<std::size_t>(3 * size()), real(0));
    b.assign(a.size(), real(0));
  }
  void unit_weights() { std::fill(weight.begin(), weight.end(), real(1)); }
};

struct Switches {
  bool depth_faces = false, no_level_cells = false, no_flux_faces = false;
};

// The points of one cell list, appended in list order.
void points_from_cells(const std::vector<VelixCellEntry>& list, Switches s, Group& g) {
  for (const VelixCellEntry& e : list) {
    switch (e.kind) {
      case 1:
        if (!s.no_flux_faces) g.add(e.i, e.j, s.depth_faces ? kUFluxDepth : kUFlux, s.depth_faces ? e.u_depth : e.u_flux);
        break;
      case 2:
        if (!s.no_flux_faces) g.add(e.i, e.j, s.depth_faces ? kVFluxDepth : kVFlux, s.depth_faces ? e.v_depth : e.v_flux);
        break;
      case 5: g.add(e.i, e.j, kUFluxDepth, e.u_depth); break;
      case 6: g.add(e.i, e.j, kVFluxDepth, e.v_depth); break;
      case 11:
        if (!s.no_level_cells) g.add(e.i, e.j, kLevel, real(1));
        break;
      case 14: g.add(e.i, e.j, kVolume, real(1)); break;
      case -1: break;
      default: should_not_be_here("lEvalType");
    }
  }
}

class Sender {
 public:
  explicit Sender(VelixModel& m) : m_(m) {}
  int count() const { return count_; }
  // Sends `g` as the next group; returns its number.
  int send(Group& g, int kind, int tag) {
    ++count_;
    if (g.a.size() != static_cast<std::size_t>(3 * g.size())) g.zero_profiles();
    int n = g.size(), err = 0;
    solver_exchange().add_evaluation_group(&n, &kind, g.i.data(), g.j.data(), g.weight.data(), g.reference.data(),
                                           g.a.data(), g.b.data(), g.type.data(), &err);
    check_code(err, "ERROR 2667 - Problem with sending evaluation group data [" + itxt(tag) +
                        "] (eg. SA trigger data).");
    return count_;
  }
  const std::vector<VelixCellEntry>& location(int number) const {
    static const std::vector<VelixCellEntry> kNone;
    const auto& l = m_.domain.cell_locations;
    const int n = std::abs(number);
    return n >= 1 && n <= static_cast<int>(l.size()) ? core::at1(l, n) : kNone;
  }
  const VelixPoObject* object(int number) const {
    const auto& o = m_.domain.po_objects;
    return number >= 1 && number <= static_cast<int>(o.size()) ? &core::at1(o, number) : nullptr;
  }

 private:
  VelixModel& m_;
  int count_ = 0;
};

template <class T>
T& record(std::vector<T>& v, int index) {
  const std::size_t r = static_cast<std::size_t>(std::max(std::abs(index), 1));
  if (v.size() < r) v.resize(r);
  return v[r - 1];
}

// Profiles of the structure rows, one per face entry of the list, in list order.
void structure_profiles(const VelixDomain& d, const std::vector<VelixCellEntry>& list, Group& g) {
  g.zero_profiles();
  std::size_t p = 0;
  for (const VelixCellEntry& e : list) {
    if (e.kind != 1 && e.kind != 2 && e.kind != 5 && e.kind != 6) continue;
    if (p >= static_cast<std::size_t>(g.size())) break;
    const int s = e.structure_row;
    for (std::size_t c = 0; c < 3; ++c) {
      const bool row = s >= 1 && static_cast<std::size_t>(s) <= d.profile_a.size() &&
                       static_cast<std::size_t>(s) <= d.profile_b.size();
      g.a[3 * p + c] = row ? core::at1(d.profile_a, s)[c] : real(0);
      g.b[3 * p + c] = row ? core::at1(d.profile_b, s)[c] : real(0);
    }
    ++p;
  }
}

void retype(Group& g, int from_u, int to_u, int from_v, int to_v) {
  for (int& t : g.type) t = t == from_u ? to_u : t == from_v ? to_v : t;
}

// A structure's level line: its cells (no flux faces), or the one cell of a point object.
void level_group(Sender& s, const VelixPoObject& o, Group& g) {
  g.clear();
  if (o.first < 0)
    points_from_cells(s.location(o.first), {.no_flux_faces = true}, g);
  else
    g.add(o.first, o.second, kLevel, real(1));
  g.unit_weights();
  g.zero_profiles();
}

// Groups 2 to 6 of a structure whose flow group `g` has just been sent.
void send_structure_groups(VelixModel& m, Sender& s, VelixStructureRecord& r, int location, Group& g) {
  const VelixDomain& d = m.domain;
  const std::vector<VelixCellEntry>& list = s.location(location);
  retype(g, kUFlux, kUScaledFlux, kVFlux, kVScaledFlux);
  structure_profiles(d, list, g);
  r.groups[3] = s.send(g, 1, 2);
  g.clear();
  points_from_cells(list, {.depth_faces = true, .no_level_cells = true}, g);
  g.zero_profiles();
  r.groups[4] = s.send(g, 1, 3);
  retype(g, kUFluxDepth, kUScaledFluxDepth, kVFluxDepth, kVScaledFluxDepth);
  structure_profiles(d, list, g);
  r.groups[5] = s.send(g, 1, 4);
  const int ends[2] = {r.upstream, r.downstream};
  for (int e = 0; e < 2; ++e) {
    const VelixPoObject* o = ends[e] >= 1 ? s.object(ends[e]) : nullptr;
    if (o == nullptr) continue;
    level_group(s, *o, g);
    r.groups[static_cast<std::size_t>(1 + e)] = s.send(g, 2, 5 + e);
  }
}

// Route point types by element kind (cell, U face, V face) and cut-off (Depth, VxD,
// Velocity, Energy).
int route_point_type(int kind, int cutoff) {
  static const int kTypes[3][4] = {{2, 11, 6, 8}, {102, 111, 106, 108}, {202, 211, 206, 208}};
  if (kind < 2 || kind > 4 || cutoff < 1 || cutoff > 4) return 0;
  return kTypes[kind - 2][cutoff - 1];
}

}  // namespace

void velix_send_evaluation_groups(VelixModel& m) {
  VelixDomain& d = m.domain;
  Sender s(m);
  Group g;
  both("Sending any Evaluation Group Data...");
  const int npo = static_cast<int>(d.po_objects.size());
  if (npo >= 1) both("Allocating temporary memory for any Evaluation Group arrays...");
  // SA triggers, in entry order: each inflow keeps the number of its own trigger's group.
  for (VelixBcEntry& e : d.entries) {
    if (e.kind != 8 || e.i != -94) continue;
    const VelixRegion* r =
        e.j >= 1 && e.j <= static_cast<int>(d.regions.size()) ? &core::at1(d.regions, e.j) : nullptr;
    const VelixPoObject* t = r != nullptr && r->trigger_object >= 1 ? s.object(r->trigger_object) : nullptr;
    const int type = r != nullptr ? r->trigger_type : 0;
    if (t == nullptr || (type != 30 && type != 10 && type != 11))
      refuse("ERROR 2667 - Problem with sending evaluation group data [0] (eg. SA trigger data).",
             "SA TRIGGER region " + itxt(e.j) + " has no Flow, Water Level or Gauge Level trigger object.");
    g.clear();
    int kind = 2;
    if (type == 30) {
      points_from_cells(s.location(t->first), {.no_level_cells = true}, g);
      if (g.size() == 0) should_not_be_here("nPoints=0");
      kind = 1;
      g.zero_profiles();
    } else {
      // A level point, or the mean level over the cells of a level line.
      level_group(s, *t, g);
    }
    e.trigger_group = s.send(g, kind, 0);
  }
  // Reporting locations and structures, in object order.
  for (const VelixPoObject& o : d.po_objects) {
    g.clear();
    switch (o.type) {
      case 18:
        g.add(o.first, o.second, kLevel, real(1));
        record(d.rl_groups, o.record) = s.send(g, 2, 1);
        break;
      case 38:
        points_from_cells(s.location(o.first), {.no_level_cells = true}, g);
        if (g.size() > 0) record(d.rl_groups, o.record) = s.send(g, 1, 1);
        break;
      case 56:
        points_from_cells(s.location(o.first), {}, g);
        g.unit_weights();
        if (g.size() > 0) record(d.rl_groups, o.record) = s.send(g, 1, 1);
        break;
      case 37: {
        points_from_cells(s.location(o.first), {.no_level_cells = true}, g);
        if (g.size() == 0) break;
        VelixStructureRecord& r = record(d.structures, o.record);
        r.groups[0] = s.send(g, 1, 1);
        send_structure_groups(m, s, r, o.first, g);
        break;
      }
      default: break;
    }
  }
  // Routes, reduced by their maximum; a point measures above the route level unless its
  // ground is already at or above it.
  for (VelixRoute& route : d.routes) {
    g.clear();
    for (const VelixRoutePoint& p : route.points) {
      const int type = route_point_type(p.kind, route.cutoff);
      if (type == 0) continue;
      const std::span<real>& z = p.kind == 2 ? d.zc : p.kind == 3 ? d.zu : d.zv;
      const real ground = -z[at(d, p.i, p.j)];
      g.add(p.i, p.j, type, real(1), ground >= p.level ? kNoReference : p.level);
    }
    if (g.size() == 0) continue;
    g.zero_profiles();
    route.group = s.send(g, 3, 7);
  }
  // The cells whose levels the operating controls read, one level group each, after every
  // group the numbering above gives.
  for (VelixLevelCell& c : d.level_cells) {
    g.clear();
    g.add(c.i, c.j, kLevel, real(1));
    g.zero_profiles();
    c.group = s.send(g, 2, 8);
  }
  d.n_groups = s.count();
  both("Finished sending any Evaluation Group Data");
}

}  // namespace kivran::grid_solver_coupling
