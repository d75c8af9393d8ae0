/*
 * Turns the reporting objects and tracked routes of the quadtree model into point lists and passes
 * each to the solver library through the callback. Sender::run takes the objects' columns in
 * order, then the routes, refilling the single working group g_ for them, and send gives each
 * group the next count. That number goes straight into the record that wants the result and is not
 * passed to the library, so both sides must count the groups in the order they are sent. Columns
 * without usable points get no number, but a structure's level groups are sent even when empty.
 */
#include "quadtree_coupling/qt_groups.h"

#include <string>

#include "cell_selection/qt_mesh.h"
#include "core/console.h"
#include "core/exit_state.h"
#include "core/line_reader.h"
#include "core/messages.h"
#include "core/numbers.h"
#include "core/text.h"
#include "quadtree_results/mesh_queries.h"

namespace kivran::quadtree_coupling {

using cell_selection::QtPoObject;
using cell_selection::QtPoElement;
using cell_selection::qt_model;

namespace {

// Passed as the reference level of a point that has none.
constexpr double kNoReference = -9999.0;

// Parallel lists with one entry per point, except that levels and factors hold three per point.
// After two adds elements has 2 entries and levels 6, the second point's at 3 to 5.
struct Group {
  std::vector<std::int32_t> elements, codes;
  std::vector<double> weights, references, levels, factors;
  void clear() {
    elements.clear(), codes.clear(), weights.clear(), references.clear(), levels.clear(), factors.clear();
  }
  void add(int element, int code, double weight, double reference = kNoReference) {
    elements.push_back(element);
    codes.push_back(code);
    weights.push_back(weight);
    references.push_back(reference);
    // Layer rows start at zero; lfc_rows fills them for the layered groups.
    levels.insert(levels.end(), 3, 0.0);
    factors.insert(factors.end(), 3, 0.0);
  }
  int size() const { return static_cast<int>(elements.size()); }
};

[[noreturn]] void library_error(const std::string& first, const std::string& code_line, int code) {
  core::post_message(1, first, code_line + std::to_string(code));
  core::gis_exits();
}

// Lives for one hand-over: count_ starts at 0, so the first group is number 1, and g_ keeps its
// points from step to step until a method clears it.
class Sender {
 public:
  Sender(int log, QtGroupTables& t, AddEvaluationGroup add) : log_(log), t_(t), add_(add) {}
  int run();

 private:
  // Sends g with the next number, stored first in `field`.
  void send(Group& g, int reduction, int& field, const std::string& failure, const std::string& code_line) {
    // The number is stored before the call; a library failure cannot leave a wrong one in use, as
    // library_error ends the program.
    field = ++count_;
    std::int32_t n = g.size(), r = reduction, error = 0;
    // The library is handed real arrays even for an empty group.
    for (auto* v : {&g.elements, &g.codes}) v->reserve(1);
    for (auto* v : {&g.weights, &g.references, &g.levels, &g.factors}) v->reserve(3);
    add_(&n, &r, g.elements.data(), g.weights.data(), g.references.data(), g.levels.data(), g.factors.data(),
         g.codes.data(), &error);
    if (error != 0) library_error(failure, code_line, error);
  }
  void flows(const QtPoObject& o, std::size_t t, bool area);
  void lfc_rows(const QtPoObject& o, std::size_t t);
  void levels(int object, int slot);
  void structure(const QtPoObject& o, std::size_t t);
  int* rl_field(const QtPoObject& o, int type);

  int log_;
  QtGroupTables& t_;
  AddEvaluationGroup add_;
  Group g_;
  int count_ = 0;
};

// e counts from 1, as the first entries stored in the objects do.
const QtPoElement& entry(int e) { return core::at1(qt_model().po_elements, e); }

// Fills g_ with the entries of kinds 31 and 32 in column t. The code is 100 or 200 by kind, plus
// 12 for area or 13 for flow, so kind 32 gives 213 for flow and 212 for area. The weight is
// direction for flow and direction_factor for area.
void Sender::flows(const QtPoObject& o, std::size_t t, bool area) {
  g_.clear();
  for (int e = o.first[t]; e < o.first[t] + o.count[t]; ++e) {
    const QtPoElement& p = entry(e);
    if (p.kind != 31 && p.kind != 32) continue;
    const int code = (p.kind == 31 ? 100 : 200) + (area ? 12 : 13);
    g_.add(p.element, code, area ? p.direction_factor : p.direction);
  }
}

// The layered rows of point i from the first constriction entry on the same face.
void Sender::lfc_rows(const QtPoObject& o, std::size_t t) {
  const std::vector<cell_selection::QtLfcEntry>& lfc = qt_model().lfc;
  // Point i of g_ is paired with entry i of the column, so flows must have filled g_ from this
  // same column without skipping an entry ahead of i.
  for (int i = 0; i < o.count[t] && i < g_.size(); ++i) {
    const QtPoElement& p = entry(o.first[t] + i);
    const int kind = p.kind == 31 ? 3 : p.kind == 32 ? 4 : 0;
    // A face with no constriction entry goes out with zero rows.
    for (int k = 0; k < 3; ++k) g_.levels[static_cast<std::size_t>(3 * i + k)] = g_.factors[static_cast<std::size_t>(3 * i + k)] = 0;
    for (const cell_selection::QtLfcEntry& l : lfc) {
      // The last digit of the type is matched to the face: a type ending in 3 serves kind 31, one
      // ending in 4 kind 32.
      if (l.type % 10 != kind || l.element != p.element) continue;
      for (int k = 0; k < 3; ++k) {
        g_.levels[static_cast<std::size_t>(3 * i + k)] = l.level[static_cast<std::size_t>(k)];
        g_.factors[static_cast<std::size_t>(3 * i + k)] = l.blockage[static_cast<std::size_t>(k)];
      }
      break;
    }
  }
}

// Collects the level points of a column that may belong to another object. An object or slot out
// of range leaves g_ empty; structure still sends it, so the group takes its number.
void Sender::levels(int object, int slot) {
  g_.clear();
  const std::vector<QtPoObject>& objects = qt_model().po_objects;
  if (object < 1 || object > static_cast<int>(objects.size())) return;
  const QtPoObject& o = core::at1(objects, object);
  if (slot < 1 || slot > static_cast<int>(o.types.size())) return;
  const std::size_t t = core::index0(slot);
  for (int e = o.first[t]; e < o.first[t] + o.count[t]; ++e)
    if (entry(e).kind == 10 || entry(e).kind == 15) g_.add(entry(e).element, 9, 1.0);
}

// The caller has already checked structure_group. The steps depend on their order, since some
// reuse the points the step before left in g_.
void Sender::structure(const QtPoObject& o, std::size_t t) {
  QtStructureGroups& s = core::at1(t_.structures, o.structure_group);
  const std::string tab = "VELIX\tERROR Code (see velix.klf) = ";
  // Layered flow: the flow group's points through the constriction layers.
  flows(o, t, false);
  // Adding 2 moves the flow codes to their layered form, 113 to 115 and 213 to 215.
  for (std::int32_t& c : g_.codes) c += 2;
  lfc_rows(o, t);
  send(g_, 1, s.layered_flow, "ERROR 2667 - Problem with sending evaluation group data [2].", tab);
  flows(o, t, true);
  send(g_, 1, s.flow_area, "ERROR 2667 - Problem with sending evaluation group data [3].", tab);
  // The area points just sent are reused, so the plain area group must go first; 112 becomes 114
  // and 212 becomes 214.
  for (std::int32_t& c : g_.codes) c += 2;
  lfc_rows(o, t);
  send(g_, 1, s.layered_flow_area, "ERROR 2667 - Problem with sending evaluation group data [4].", tab);
  // A slot below 1 means no level location on that side: nothing is sent and the group field stays
  // as it was.
  if (s.upstream_slot >= 1) {
    levels(s.upstream_object, s.upstream_slot);
    send(g_, 2, s.upstream, "ERROR 2667 - Problem with sending evaluation group data [5].", tab);
  }
  if (s.downstream_slot >= 1) {
    levels(s.downstream_object, s.downstream_slot);
    send(g_, 2, s.downstream, "ERROR 2667 - Problem with sending evaluation group data [6].", tab);
  }
}

// The group field of the record a reporting-location column feeds; null (with a report)
// when its index is not a record of its kind.
int* Sender::rl_field(const QtPoObject& o, int type) {
  // The pointer returned leads into the caller's own tables, so send writes the number where the
  // caller will read it.
  std::vector<int>& list = type == 18 ? t_.rl_points : type == 38 ? t_.rl_lines : t_.rl_regions;
  if (o.rl_number >= 1 && o.rl_number <= static_cast<int>(list.size())) return &core::at1(list, o.rl_number);
  core::write_console_and_log(log_, " Quadtree reporting location " + std::string(core::trim(o.name)) +
                                        " matches no reporting location of its kind: no evaluation group.");
  return nullptr;
}

int Sender::run() {
  core::write_console_and_log(log_, " Sending any Evaluation Group Data...");
  const std::string code_line = "VELIX ERROR Code (see velix.klf) = ";
  const std::vector<QtPoObject>& objects = qt_model().po_objects;
  if (!objects.empty()) {
    core::write_console_and_log(log_, " Allocating temporary memory for any Evaluation Group arrays...");
    for (const QtPoObject& o : objects)
      for (std::size_t t = 0; t < o.types.size(); ++t) {
        // The type picks the points and the reduction: 18 a mean, 38 and 37 a sum of face flows,
        // 56 a sum over the entries of kind 14.
        const int type = o.types[t];
        if (type == 18) {
          g_.clear();
          // A reporting point uses the first entry of its column, so the mean is that one value.
          if (o.count[t] >= 1) g_.add(entry(o.first[t]).element, 9, 1.0);
          if (g_.size() == 0) continue;
          // The field is looked up before sending, so a location without a record uses up no group
          // number.
          if (int* f = rl_field(o, type)) send(g_, 2, *f, "ERROR 2667 - Problem with sending evaluation group data [1].", code_line);
        } else if (type == 38 || type == 37) {
          flows(o, t, false);
          if (g_.size() == 0) continue;
          if (type == 38) {
            if (int* f = rl_field(o, type)) send(g_, 1, *f, "ERROR 2667 - Problem with sending evaluation group data [1].", code_line);
            continue;
          }
          if (o.structure_group < 1 || o.structure_group > static_cast<int>(t_.structures.size())) {
            core::write_console_and_log(log_, " Quadtree structure flow line " + std::string(core::trim(o.name)) +
                                                  " has no structure record: no evaluation group.");
            continue;
          }
          // Must go before structure, which clears g_ and builds its own lists.
          send(g_, 1, core::at1(t_.structures, o.structure_group).flow,
               "ERROR 2667 - Problem with sending evaluation group data [1].", code_line);
          structure(o, t);
        } else if (type == 56) {
          g_.clear();
          for (int e = o.first[t]; e < o.first[t] + o.count[t]; ++e)
            if (entry(e).kind == 14) g_.add(entry(e).element, 3, entry(e).direction);
          if (g_.size() == 0) continue;
          if (int* f = rl_field(o, type)) send(g_, 1, *f, "ERROR 2667 - Problem with sending evaluation group data [1].", code_line);
        }
      }
  }
  if (!t_.routes.empty()) {
    core::write_console_and_log(log_, " Allocating temporary memory for any Evaluation Group arrays...");
    const cell_selection::QtModel& q = qt_model();
    for (QtRoute& r : t_.routes) {
      g_.clear();
      for (const QtRouteElement& v : r.elements) {
        int number = 0;
        // Rows and columns are padded by two, so row 3 is row 1 of the mesh. The lookup comes
        // ahead of the kind test, so an element without a mesh number stops the run even if its
        // kind would be skipped.
        if (!quadtree_results::get_mesh_num(v.row - 2, v.col - 2, v.level, v.kind, number) || number < 1) {
          core::post_message(1, "Should not be here [ortis cell not active cell] - Please contact " +
                                    std::string(core::kSupportContact));
          core::gis_exits();
        }
        // Rows follow the cut-off type and columns the kind from 2: type 3 on a v-face, kind 4,
        // gives 206.
        static constexpr int kCodes[4][3] = {{2, 102, 202}, {11, 111, 211}, {6, 106, 206}, {8, 108, 208}};
        if (v.kind < 2 || v.kind > 4 || r.cutoff_type < 1 || r.cutoff_type > 4) continue;
        // A face beyond the stored zu or zv list counts as bed 0.
        const double bed = v.kind == 2 ? q.cell(number).zc
                           : v.kind == 3 ? (static_cast<std::size_t>(number) <= q.zu.size() ? core::at1(q.zu, number) : 0.0)
                                         : (static_cast<std::size_t>(number) <= q.zv.size() ? core::at1(q.zv, number) : 0.0);
        // The route's elevation is the reference just where it lies above the bed: with bed 4.2,
        // an elevation of 5.0 is sent and one of 4.0 becomes -9999.
        g_.add(number, kCodes[r.cutoff_type - 1][v.kind - 2], 1.0, v.elevation > bed ? v.elevation : kNoReference);
      }
      // A route left without points is skipped and its group field is not touched; otherwise
      // reduction 3 keeps the largest value along it.
      if (g_.size() == 0) continue;
      send(g_, 3, r.group, "ERROR 2667 - Problem with sending evaluation group data [7].", code_line);
    }
  }
  return count_;
}

}  // namespace

int send_qt_evaluation_groups(int log_unit, QtGroupTables& tables, AddEvaluationGroup add) {
  return Sender(log_unit, tables, add).run();
}

}  // namespace kivran::quadtree_coupling
