/*
 * Drives the object stage with fake pickers and recording stores, so that what it decides can be
 * checked without a grid, a mesh or any file. An object goes in with its type, flags and geometry;
 * the stage asks the picker for cells, adds to the counts, calls the store and raises the error
 * flag for faults. The first tests cover the counting and reading passes and stream objects, the
 * later ones the grid's rules, where rows, columns, segments and the order of the store's calls
 * matter. Stage, picker, store and counts are made anew for each case, so nothing carries over
 * between them.
 */
#include <gtest/gtest.h>

#include <array>
#include <string>
#include <vector>

#include "boundaries_2d/bc_object_stage.h"

namespace kivran::boundaries_2d {
namespace {

namespace bd = boundary_database;

// A line or region selects one cell per vertex (cells 10, 11, ...); a point the cell numbered
// by its x, none at x = 0.
class FakePicker final : public gis_objects::BcCellPicker {
 public:
  // Only the number of vertices counts, not where they lie: three vertices give cells 10, 11 and
  // 12 with segments 1, 2 and 3. The return value is the number of cells visited.
  int pick(const gis_objects::BcShape& s, const std::function<bool(const gis_objects::BcCell&, int)>& visit) override {
    for (std::size_t k = 0; k < s.x.size(); ++k) visit({static_cast<int>(10 + k), 0}, static_cast<int>(k + 1));
    return static_cast<int>(s.x.size());
  }
  // The x is cut to a whole number and becomes the cell, so x = 5 selects cell 5, and x = 0
  // reports that the point lies outside.
  bool point_cell(double x, double, gis_objects::BcCell& c) override {
    c.i = static_cast<int>(x);
    return c.i > 0;
  }
};

// One store call flattened to plain values, copied out so that they can be checked after the stage
// has returned.
struct Call {
  std::string what, kind, name;
  std::vector<int> cells;
  bool qt_line = false;
  std::vector<int> j, segments;
};

class FakeStore final : public BcStore {
 public:
  std::vector<Call> calls;
  // Counted apart from the calls, because begin comes for each object, even one that is refused or
  // places nothing.
  int begun = 0;
  void begin(const BcPlacedObject&) override { ++begun; }
  // The type asked for and the kind decided are kept separately, since they can differ: a QT line
  // asks for "QT" rows while its kind is already HX. The 7 returned is what the longest table must
  // come to later.
  int table_rows(const BcPlacedObject& o, std::string_view type) override {
    calls.push_back({"rows " + std::string(type), o.kind, o.name, {}, o.fields.qt_line, {}, {}});
    return 7;
  }
  using Cells = std::span<const BcPlacedCell>;
  void ht_line(const BcPlacedObject& o, Cells c) override { add("ht", o, c); }
  void hq_line(const BcPlacedObject& o, Cells c) override { add("hq", o, c); }
  void hx_line(const BcPlacedObject& o, Cells c) override { add("hx", o, c); }
  void sx_cells(const BcPlacedObject& o, Cells c) override { add("sx", o, c); }
  void other_cells(const BcPlacedObject& o, Cells c) override { add("other", o, c); }
  void stream_cells(int order, Cells c) override {
    calls.push_back({"stream " + std::to_string(order), "", "", {}, false, {}, {}});
    keep(calls.back(), c);
  }

 private:
  void add(const char* what, const BcPlacedObject& o, Cells c) {
    calls.push_back({what, o.kind, o.name, {}, o.fields.qt_line, {}, {}});
    keep(calls.back(), c);
  }
  // Splits the cells into parallel lists, so entry q of cells, j and segments belongs to the same
  // placed cell.
  static void keep(Call& call, Cells c) {
    for (const BcPlacedCell& p : c) {
      call.cells.push_back(p.i);
      call.j.push_back(p.j);
      call.segments.push_back(p.segment);
    }
  }
};

enum Geometry { kPoint, kLine, kRegion };

// Each type on each geometry, read and counted: what the store is handed, what is counted and
// which objects are faults.
TEST(BcObjectStage, DispatchesEachTypeByItsGeometry) {
  // Eight letters more than the 32 that are kept, so a name passed on uncut would not match.
  const std::string long_name(40, 'n');
  // Each row gives one object, the pass it is read in and the full outcome. The counts at the end
  // of a row are checked even when no store call is expected, because the counting pass adds to
  // them without placing cells: an HT line with sizing set makes no call but still counts 1.
  struct Case {
    const char* type;
    const char* flags;
    // Decides whether an HQ line keeps its name: with 0.01 the store gets an empty name, with 0
    // the first 32 letters.
    double b;
    Geometry g;
    int vertices;  // a point's x: its cell, 0 outside
    bool sizing;
    const char* call;  // "" none
    const char* kind;
    std::string name;
    int cells;
    bool error;
    int n_ht, n_hq, n_hx, n_sx, qt_tables, connections;
  } cases[] = {
      {"HT", "", 0, kLine, 3, false, "ht", "HT", long_name.substr(0, 32), 3, false, 1, 0, 0, 0, 0, 0},
      {"HT", "", 0, kLine, 3, true, "", "", "", 0, false, 1, 0, 0, 0, 0, 0},
      {"HT", "", 0, kRegion, 4, false, "", "", "", 0, false, 0, 0, 0, 0, 0, 0},
      {"HQ", "", 0.01, kLine, 2, false, "hq", "HQ", "", 2, false, 0, 1, 0, 0, 0, 0},
      {"HQ", "", 0, kLine, 2, false, "hq", "HQ", long_name.substr(0, 32), 2, false, 0, 1, 0, 0, 0, 0},
      {"QT", "", 0, kLine, 3, true, "rows QT", "HX", long_name.substr(0, 32), 0, false, 0, 0, 3, 0, 1, 0},
      {"QT", "", 0, kLine, 3, false, "hx", "HX", long_name.substr(0, 32), 3, false, 0, 0, 3, 0, 0, 0},
      {"QT", "A", 0, kPoint, 5, false, "", "", "", 0, false, 0, 0, 0, 0, 0, 0},
      {"HX", "", 0, kLine, 2, false, "hx", "HX", "", 2, false, 0, 0, 2, 0, 0, 0},
      {"HX", "", 0, kPoint, 5, false, "", "", "", 0, true, 0, 0, 0, 0, 0, 0},
      {"HX", "", 0, kRegion, 3, false, "", "", "", 0, true, 0, 0, 0, 0, 0, 0},
      {"SX", "", 0, kPoint, 5, false, "sx", "SX", "", 1, false, 0, 0, 0, 0, 0, 0},
      {"SX", "", 0, kPoint, 5, true, "", "", "", 0, false, 0, 0, 0, 1, 0, 0},
      {"SX", "", 0, kPoint, 0, false, "", "", "", 0, true, 0, 0, 0, 0, 0, 0},
      {"SX", "", 0, kRegion, 4, false, "sx", "SX", "", 4, false, 0, 0, 0, 4, 0, 0},
      {"VG", "", 0, kLine, 2, false, "", "", "", 0, true, 0, 0, 0, 0, 0, 0},
      {"CN", "", 0, kLine, 2, true, "", "", "", 0, false, 0, 0, 0, 0, 0, 1},
      {"ZZ", "", 0, kLine, 2, false, "", "", "", 0, false, 0, 0, 0, 0, 0, 0},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(std::string(k.type) + " geometry " + std::to_string(k.g) + (k.sizing ? " sizing" : ""));
    bd::BcObject o;
    o.bc.type = k.type;
    o.bc.flags = k.flags;
    o.bc.name = long_name;
    o.bc.b = k.b;
    o.item.point = k.g == kPoint;
    o.item.line = k.g == kLine;
    o.item.region = k.g == kRegion;
    // A point's single x carries the cell number itself. Lines and regions need only the right
    // number of vertices, as the fake picker ignores their coordinates, so all of them sit at the
    // same place.
    if (k.g == kPoint) {
      o.item.x = {static_cast<double>(k.vertices)};
      o.item.y = {0.0};
    } else {
      o.item.x.assign(static_cast<std::size_t>(k.vertices), 1.0);
      o.item.y.assign(static_cast<std::size_t>(k.vertices), 1.0);
    }
    BcStageSettings s;
    // The rules stay at their default here, under which VG is a fault, while the unknown ZZ is
    // passed over without one.
    s.sizing = k.sizing;
    FakePicker picker;
    FakeStore store;
    BcObjectCounts n;
    bool error = false;
    BcObjectStage stage(s, picker, n, store, error);
    stage.object(o);
    EXPECT_EQ(store.begun, 1);
    EXPECT_EQ(error, k.error);
    if (*k.call == '\0') {
      EXPECT_TRUE(store.calls.empty());
    } else {
      // Exactly one call: when a QT line is read for its cells, the table rows are not asked for
      // again, and when it is counted, no cells are handed over.
      ASSERT_EQ(store.calls.size(), 1u);
      const Call& c = store.calls[0];
      EXPECT_EQ(c.what, k.call);
      EXPECT_EQ(c.kind, k.kind);
      EXPECT_EQ(c.name, k.name);
      EXPECT_EQ(static_cast<int>(c.cells.size()), k.cells);
      // Shows that a point goes through point_cell, since pick would have given cell 10 instead of
      // 5.
      if (k.g == kPoint && k.cells == 1) EXPECT_EQ(c.cells[0], k.vertices);
    }
    // HT and HQ lines count once per object, HX and SX once per cell: an HT line of three cells
    // adds 1, a QT line of three adds 3 to the HX count. An SX point is counted only in the sizing
    // pass, while an SX region counts its four cells when read.
    EXPECT_EQ(n.n_ht, k.n_ht);
    EXPECT_EQ(n.n_hq, k.n_hq);
    EXPECT_EQ(n.n_hx, k.n_hx);
    EXPECT_EQ(n.n_sx, k.n_sx);
    EXPECT_EQ(n.qt_tables, k.qt_tables);
    // The 7 rows reported by FakeStore, or 0 where no QT table was counted.
    EXPECT_EQ(n.longest_qt, k.qt_tables > 0 ? 7 : 0);
    EXPECT_EQ(n.connections, k.connections);
  }
}

// CHECK INSIDE GRID: an object that selects nothing is passed over, warned of, or an error;
// under the grid's rules it is an error (2048) whatever the setting, after its table rows.
TEST(BcObjectStage, EmptySelectionFollowsTheInsideGridRule) {
  // 0, 1 and 2 are settings under the default rules. 10 stands for setting 0 under the grid's
  // rules, since 10 % 10 is 0, so its error can come only from the rules.
  for (int check : {0, 1, 2, 10}) {
    bd::BcObject o;
    o.bc.type = "SX";
    o.item.point = o.point = true;
    // An x of 0 makes FakePicker report no cell, which gives the empty selection.
    o.item.x = {0.0};
    o.item.y = {0.0};
    BcStageSettings s;
    s.check_inside_grid = check % 10;
    if (check == 10) s.rules = &bd::kGridReaderRules;
    FakePicker picker;
    FakeStore store;
    BcObjectCounts n;
    bool error = false;
    BcObjectStage(s, picker, n, store, error).object(o);
    // True for 2 and for 10. A setting of 1 only warns, so the flag has to stay down.
    EXPECT_EQ(error, check >= 2) << check;
    // The rows are asked for before the cells are picked, so that call is recorded although the
    // object fails; no sx call may follow it.
    if (check == 10) {
      ASSERT_EQ(store.calls.size(), 1u);
      EXPECT_EQ(store.calls[0].what, "rows SX");
    } else {
      EXPECT_TRUE(store.calls.empty());
    }
  }
}

// A stream object's cells by its geometry; an order below 1 or no cell places nothing.
TEST(BcObjectStage, StreamObjectsGiveTheirCellsTheirOrder) {
  struct Case {
    Geometry g;
    int vertices, order;
    std::vector<int> cells;  // empty: no call
    bool error;
  } cases[] = {
      {kLine, 3, 2, {10, 11, 12}, false}, {kRegion, 2, 1, {10, 11}, false}, {kPoint, 6, 3, {6}, false},
      {kPoint, 0, 3, {}, true},           {kLine, 3, 0, {}, false},
  };
  for (const Case& k : cases) {
    gis_objects::GisItem g;
    g.point = k.g == kPoint;
    g.line = k.g == kLine;
    g.region = k.g == kRegion;
    // For a point the one x is the cell number, so 6 selects cell 6. For a line of three vertices
    // there are three equal values, of which the picker uses only the number.
    g.x.assign(k.g == kPoint ? 1u : static_cast<std::size_t>(k.vertices), static_cast<double>(k.vertices));
    g.y.assign(g.x.size(), 0.0);
    BcStageSettings s;
    FakePicker picker;
    FakeStore store;
    BcObjectCounts n;
    bool error = false;
    BcObjectStage(s, picker, n, store, error).stream_object(g, k.order);
    // Selecting no cell and having no order are different outcomes: the point at 0 is an error,
    // while a line of order 0 is skipped quietly.
    EXPECT_EQ(error, k.error);
    if (k.cells.empty()) {
      EXPECT_TRUE(store.calls.empty());
    } else {
      ASSERT_EQ(store.calls.size(), 1u);
      EXPECT_EQ(store.calls[0].what, "stream " + std::to_string(k.order));
      EXPECT_EQ(store.calls[0].cells, k.cells);
    }
  }
}

// The grid's picker walks rows and columns: a line of a non-square grid's cells away from
// the diagonal. Cells (row, column) keep the segment that selected them.
class GridLikePicker final : public gis_objects::BcCellPicker {
 public:
  // Set by each case before the stage runs, and replayed in this order.
  std::vector<std::array<int, 3>> cells;  // row, column, segment
  // The shape is ignored, so a case fixes the selection exactly, including an empty one that
  // returns 0.
  int pick(const gis_objects::BcShape&, const std::function<bool(const gis_objects::BcCell&, int)>& visit) override {
    for (const auto& c : cells) visit({c[0], c[1]}, c[2]);
    return static_cast<int>(cells.size());
  }
  // Under the grid's rules a point's cell must therefore come through pick; a stage that asked
  // here would find nothing.
  bool point_cell(double, double, gis_objects::BcCell&) override { return false; }
};

// An object the grid's reader decided: its cells go to the store by its kind with their rows,
// columns and segments; one that selects none is ERROR 2048 under the grid's rules and is not
// stored.
TEST(BcObjectStage, PlacesADecidedObjectsCellsByItsKind) {
  // The kind alone chooses the store's function; ST has none of its own and goes to other_cells.
  // An empty list of cells makes the fault case.
  struct Case {
    const char* kind;
    std::vector<std::array<int, 3>> cells;
    const char* call;  // "" none
    bool error;
  } cases[] = {
      {"HT", {{2, 5, 1}, {2, 6, 1}, {3, 6, 2}}, "ht", false},
      {"HQ", {{4, 1, 1}}, "hq", false},
      {"HX", {{1, 3, 1}, {1, 4, 2}}, "hx", false},
      {"SX", {{7, 2, 3}}, "sx", false},
      {"ST", {{5, 9, 1}, {6, 9, 2}}, "other", false},
      {"HT", {}, "", true},
      {"HX", {}, "", true},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(std::string(k.kind) + " of " + std::to_string(k.cells.size()) + " cells");
    BcPlacedObject o;
    o.kind = k.kind;
    o.label = std::string("BC layer with type: ") + k.kind;
    const std::vector<double> xy{1.0, 2.0};
    // Any shape will do, because GridLikePicker does not look at it.
    const gis_objects::BcShape line{false, false, xy, xy, 0, nullptr};
    const BcStageSettings s{.rules = &bd::kGridReaderRules};
    GridLikePicker picker;
    picker.cells = k.cells;
    FakeStore store;
    BcObjectCounts n;
    bool error = false;
    BcObjectStage stage(s, picker, n, store, error);
    // The return value is the number of cells picked, 0 for the fault as well, so the error flag
    // is what marks the fault.
    EXPECT_EQ(stage.place(o, line, "Check line crosses 2D cell cross-hairs."), static_cast<int>(k.cells.size()));
    EXPECT_EQ(error, k.error);
    if (*k.call == '\0') {
      EXPECT_TRUE(store.calls.empty());
      continue;
    }
    ASSERT_EQ(store.calls.size(), 1u);
    const Call& c = store.calls[0];
    EXPECT_EQ(c.what, k.call);
    // Has to end the test on a mismatch, because the loop below indexes both lists.
    ASSERT_EQ(c.cells.size(), k.cells.size());
    for (std::size_t q = 0; q < k.cells.size(); ++q) {
      // Rows and columns differ in each cell, so a swap would show: {3, 6, 2} must arrive as row
      // 3, column 6, segment 2.
      EXPECT_EQ(c.cells[q], k.cells[q][0]);
      EXPECT_EQ(c.j[q], k.cells[q][1]);
      EXPECT_EQ(c.segments[q], k.cells[q][2]);
    }
  }
}

// The grid's layer objects: the stage decides the kind and the nodes of its own, asks for the
// table rows, makes the store ready with the walk from the vertices' cells (a region's cells
// without positions; an HX line passing over its short segments; a point's cell as a point),
// hands the cells on by kind and then says how many there were.
TEST(BcObjectStage, WalksAGridLayerObjectsCellsFromItsVertices) {
  // Only some steps fill the later members: nodes comes from the rows and ready calls, the
  // vertices and walk settings from ready alone. The method starts as kA so that kB can only have
  // come from the stage.
  struct Step {
    std::string what;
    BcVirtualNodes nodes = BcVirtualNodes::kNone;
    std::vector<gis_objects::WalkVertex> vertices{};
    bool skip_short = false, point = false;
    gis_objects::CellMethod method = gis_objects::CellMethod::kA;
  };
  class WalkStore final : public BcStore {
   public:
    std::vector<Step> steps;
    void begin(const BcPlacedObject&) override { steps.push_back({"begin"}); }
    int table_rows(const BcPlacedObject& o, std::string_view type) override {
      steps.push_back({"rows " + std::string(type) + " " + o.kind, o.nodes});
      return 2;
    }
    // The vertices are copied, as the shape is only lent for the call and the checks run after the
    // stage is gone. Both pointers are followed without a test, so by this point the stage must
    // have set the vertices and the walk.
    void ready(const BcPlacedObject& o, const gis_objects::BcShape& s) override {
      steps.push_back({"ready", o.nodes, *s.vertices, s.walk->skip_short_segments, s.walk->point, s.walk->method});
    }
    // Called with 0 as well, so the store learns that an object selected nothing.
    void placed(const BcPlacedObject&, const gis_objects::BcShape&, int n) override {
      steps.push_back({"placed " + std::to_string(n)});
    }
    void ht_line(const BcPlacedObject& o, std::span<const BcPlacedCell> c) override { add("ht", o, c); }
    void hq_line(const BcPlacedObject& o, std::span<const BcPlacedCell> c) override { add("hq", o, c); }
    void hx_line(const BcPlacedObject& o, std::span<const BcPlacedCell> c) override { add("hx", o, c); }
    void sx_cells(const BcPlacedObject& o, std::span<const BcPlacedCell> c) override { add("sx", o, c); }
    void other_cells(const BcPlacedObject& o, std::span<const BcPlacedCell> c) override { add("other", o, c); }
    void stream_cells(int, std::span<const BcPlacedCell>) override { steps.push_back({"stream"}); }

   private:
    // Writes a call as one line, such as "hx HX Q 2,1/1 3,2/1": function, kind, trimmed name, then
    // row,column/segment for each cell.
    void add(const char* what, const BcPlacedObject& o, std::span<const BcPlacedCell> c) {
      std::string text = std::string(what) + " " + o.kind + " " + o.name;
      for (const BcPlacedCell& p : c)
        text += " " + std::to_string(p.i) + "," + std::to_string(p.j) + "/" + std::to_string(p.segment);
      steps.push_back({text});
    }
  };
  using N = BcVirtualNodes;
  // Vertices on a grid of 7 rows and 3 columns, away from its diagonal.
  const std::vector<gis_objects::WalkVertex> walked{{2, 1, 0.5, 1.5}, {6, 3, 2.5, 5.5}};
  // The same cells with their positions set to zero, as a region must hand them over.
  const std::vector<gis_objects::WalkVertex> unplaced{{2, 1, 0, 0}, {6, 3, 0, 0}};
  // QT, 2D and HX lines all end as kind HX and skip short segments, but differ in their nodes:
  // kLine for QT, kEachVertex for 2D and none for a plain HX. Flag A keeps a QT point as QT, which
  // goes to other_cells.
  struct Case {
    const char* type;
    const char* flags;
    Geometry g;
    std::vector<std::array<int, 3>> cells;  // what the picker walks
    const char* rows;
    N nodes;
    bool skip_short, point;
    const char* store;  // the store's call, "" none
    bool error;
  } cases[] = {
      {"QT", "", kLine, {{2, 1, 1}, {3, 2, 1}}, "rows QT HX", N::kLine, true, false, "hx HX Q 2,1/1 3,2/1", false},
      {"QT", "A", kPoint, {{6, 3, 1}}, "rows QT QT", N::kNone, false, true, "other QT Q 6,3/1", false},
      {"2D", "", kLine, {{2, 1, 1}, {6, 3, 1}}, "rows 2D HX", N::kEachVertex, true, false, "hx HX Q 2,1/1 6,3/1",
       false},
      {"HX", "", kLine, {{5, 2, 1}}, "rows HX HX", N::kNone, true, false, "hx HX Q 5,2/1", false},
      {"SX", "", kRegion, {{2, 1, 1}, {6, 3, 2}}, "rows SX SX", N::kNone, false, false, "sx SX Q 2,1/1 6,3/2", false},
      {"HT", "", kPoint, {{6, 3, 1}}, "rows HT HT", N::kNone, false, true, "ht HT Q 6,3/1", false},
      {"ST", "", kLine, {{7, 1, 2}}, "rows ST ST", N::kNone, false, false, "other ST Q 7,1/2", false},
      {"HT", "", kLine, {}, "rows HT HT", N::kNone, false, false, "", true},
  };
  gis_objects::WalkSettings layer_walk;
  // Differs from the default in Step, so the check on the method proves that the layer's own
  // setting reached the store.
  layer_walk.method = gis_objects::CellMethod::kB;
  const BcStageSettings s{.rules = &bd::kGridReaderRules, .walk = &layer_walk};
  // The layer's walk settings are shared by all cases, so the short-segment rule of one object
  // must not stay on for the next: the SX region comes right after an HX line and expects it off.
  for (const Case& k : cases) {
    SCOPED_TRACE(std::string(k.type) + k.flags + " geometry " + std::to_string(k.g));
    bd::BcObject o;
    o.bc.type = k.type;
    o.bc.flags = k.flags;
    o.bc.name = " Q ";
    o.bc.b = 0.01;
    o.item.point = o.point = k.g == kPoint;
    o.item.line = k.g == kLine;
    o.item.region = o.region = k.g == kRegion;
    o.x = {10.0, 30.0};
    o.y = {20.0, 60.0};
    // Given to points too, and ready must pass on both vertices unchanged whatever the picker
    // selects.
    o.vertices = walked;
    GridLikePicker picker;
    picker.cells = k.cells;
    WalkStore store;
    BcObjectCounts n;
    bool error = false;
    BcObjectStage(s, picker, n, store, error).object(o);
    EXPECT_EQ(error, k.error);
    // The order is part of the contract: rows are asked for before the walk is ready, cells come
    // only after that, and the count comes last. For the HT line without cells the list is begin,
    // rows, ready, "placed 0", with the error flag raised.
    std::vector<std::string> want{"begin", k.rows, "ready"};
    if (*k.store != '\0') want.push_back(k.store);
    want.push_back("placed " + std::to_string(k.cells.size()));
    ASSERT_EQ(store.steps.size(), want.size());
    for (std::size_t q = 0; q < want.size(); ++q) EXPECT_EQ(store.steps[q].what, want[q]) << q;
    // Already set when the rows are asked for, so the nodes are decided before any cell is picked.
    EXPECT_EQ(store.steps[1].nodes, k.nodes);
    const Step& ready = store.steps[2];
    EXPECT_EQ(ready.nodes, k.nodes);
    const auto& v = k.g == kRegion ? unplaced : walked;
    ASSERT_EQ(ready.vertices.size(), v.size());
    for (std::size_t q = 0; q < v.size(); ++q) {
      EXPECT_EQ(ready.vertices[q].i, v[q].i);
      EXPECT_EQ(ready.vertices[q].j, v[q].j);
      // Compared exactly, since positions are either handed through untouched or zero; nothing is
      // computed from them.
      EXPECT_EQ(ready.vertices[q].u, v[q].u);
      EXPECT_EQ(ready.vertices[q].v, v[q].v);
    }
    EXPECT_EQ(ready.skip_short, k.skip_short);
    EXPECT_EQ(ready.point, k.point);
    EXPECT_EQ(ready.method, gis_objects::CellMethod::kB);
  }
}

}  // namespace
}  // namespace kivran::boundaries_2d
