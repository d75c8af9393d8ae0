#pragma once
// Where the object stage of the 2d_bc layers (bc_object_stage.h) hands each boundary on: the
// scheme's own storage. The stage decides by type and geometry, counts and picks the cells;
// a store keeps what the scheme's solver needs of the object (the mesh's boundary records and
// series, quadtree_results/; the grid's slots, bc_reader_objects.cpp).

#include <span>
#include <string>
#include <string_view>

#include "boundaries_2d/bc_object_fields.h"
#include "core/numbers.h"
#include "gis_objects/bc_cell_picker.h"

namespace kivran::boundaries_2d {

// The 1D nodes of its own an HX line links to: none (an HX line's nodes are the network's), one
// for a QT object's line, one at each vertex of a 2D link line.
enum class BcVirtualNodes { kNone, kLine, kEachVertex };

// One boundary object as the stage hands it on.
struct BcPlacedObject {
  BcObjectFields fields;
  // HT, HQ, HX (an HX line, a QT object's line or a 2D link line), SX, or on the grid another type
  std::string kind;
  BcVirtualNodes nodes = BcVirtualNodes::kNone;
  std::string label;  // "BC layer with type: " and its type, for the messages
  std::string name;   // the name its table is looked up by, empty for none
  double x = core::kNoLocation, y = core::kNoLocation;  // its first vertex
};

// A cell the stage picked for an object: the grid's row and column (both from 1) or the mesh's
// cell number in `i`, and the segment of the line that selected it (k of the vertex pair
// k-1, k, from 1) or a region's entry number; a point's cell is segment 1.
struct BcPlacedCell {
  int i = 0, j = 0, segment = 1;
};

// What the stage counts of the boundaries of a .kbc: the lines and cells of each kind, the
// longest cell list, the connection lines, and the flow tables of QT lines with their longest.
struct BcObjectCounts {
  int n_ht = 0, n_hq = 0, n_hx = 0, n_sx = 0;
  int largest_list = 1;
  int connections = 0, qt_tables = 0, longest_qt = 0;
};

class BcStore {
 public:
  virtual ~BcStore() = default;
  // Every 2d_bc object read, before the stage decides what it is.
  virtual void begin(const BcPlacedObject& o) = 0;
  // The rows of the object's table of `type` in the boundary database.
  virtual int table_rows(const BcPlacedObject& o, std::string_view type) = 0;
  virtual void ht_line(const BcPlacedObject& o, std::span<const BcPlacedCell> cells) = 0;
  virtual void hq_line(const BcPlacedObject& o, std::span<const BcPlacedCell> cells) = 0;
  // An HX line; a QT object's line (o.fields.qt_line) brings its flow table.
  virtual void hx_line(const BcPlacedObject& o, std::span<const BcPlacedCell> cells) = 0;
  virtual void sx_cells(const BcPlacedObject& o, std::span<const BcPlacedCell> cells) = 0;
  // An object of a kind only the grid places (HS, QC, VT, VC, WT, ST, RF, SH, SD, VG and the
  // QT areas): the mesh refuses these types before their cells are chosen.
  virtual void other_cells(const BcPlacedObject& o, std::span<const BcPlacedCell> cells) = 0;
  // The cells of a stream object of `order` (1 or more).
  virtual void stream_cells(int order, std::span<const BcPlacedCell> cells) = 0;
  // An object whose cells follow its layer walk (BcReaderRules::cells_by_layer_walk), its
  // table rows asked for: what its cells take (its links and nodes) before they are picked
  // through `shape` ...
  virtual void ready(const BcPlacedObject&, const gis_objects::BcShape&) {}
  // ... and once its `n` cells went to the store by its kind: what follows from them all.
  virtual void placed(const BcPlacedObject&, const gis_objects::BcShape&, int) {}
};

}  // namespace kivran::boundaries_2d
