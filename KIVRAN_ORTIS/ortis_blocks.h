#pragma once
// The mesh as blocks of uniform cells. Each refinement level's cells are tiled into square
// blocks of B x B cells of that level; a block is stepped as a small uniform grid, its fields
// gathered into a tile of (B + 2) x (B + 2) slots (the block and a ring of one slot) in
// which every neighbour is at a fixed stride, while the state stays in the mesh's own order
// (inputs, pulls, restart files and the device module read it as before).
//
// A tile slot (c, r), c the column (x) and r the row (y), both -1 .. B, is held at
// (c + 1) P + (r + 1), P = B + 2: rows run fastest, as the mesh numbers its cells up each
// column. The same index names the u-face on the west side of the slot and the v-face on
// its south side, so from cell slot k the west face is k, the east face k + P, the south
// face k and the north face k + 1; the west cell k - P, the east cell k + P, the south
// cell k - 1 and the north cell k + 1.
//
// A slot of the block that no cell of its level fills (a coarser or finer cell covers the
// place, or none) is inactive: it costs a masked lane. The ring slots and the inactive ones
// hold the cell that an active neighbour meets across a side of one face, which is a cell
// of the same level or the coarser cell beside a level change; a face between two levels
// is held by the finer cell's block, every other face by the block of its right (upper)
// cell, so each face has one owner and is computed once, and a full block holds the B x B
// faces on the west (south) sides of its cells.
//
// Cells and faces whose neighbourhood is not the uniform one (a side of two faces, a mesh
// edge, a face between levels in the momentum balance) are marked general and take the
// element functions of the face-slot path.

#include <cstddef>
#include <cstdint>
#include <vector>

#include "kivran/real.h"

namespace kivran::ortis {

// What a tile slot is to its block's sweeps.
enum SlotKind : std::uint8_t {
  kSlotNone = 0,     // not the block's own element
  kSlotPlain = 1,    // the block's own, in a uniform neighbourhood: the tile arithmetic
  kSlotGeneral = 2,  // the block's own, through the element functions
};

struct BlockLayout {
  int B = 0, P = 0;  // cells a side of a block; the tile pitch B + 2
  std::size_t nBlocks = 0;
  std::size_t nCells = 0, nUFaces = 0, nVFaces = 0;
  // Per block, each table P x P long (block k's from k P P): the mesh's cell, u-face and
  // v-face at each slot (-1 none), and what the block's sweeps do with it.
  std::vector<std::int32_t> cell, uface, vface;
  std::vector<std::uint8_t> cellKind, uKind, vKind;
  // Per block and tile column (3 P a block): the longest run of the column, slots from to
  // from + length - 1 holding elements start, start + 1, ... of the state's order (their
  // gather is a copy), as start, from, length (length 0: none).
  std::vector<std::int32_t> cellRun, uRun, vRun;
  // Per block the ring's first and last rows over the block's columns (6 a block): when
  // their B slots hold elements first, first + stride, ..., each as first, stride, 1 (else
  // 0, 0, 0).
  std::vector<std::int32_t> cellRows, uRows, vRows;
  // Per block the slots with an element outside their column's run and the ring's rows, as
  // pairs of slot and element, block k's from the k-th offset (nBlocks + 1 offsets).
  std::vector<std::int32_t> cellExtra, uExtra, vExtra;
  std::vector<std::uint32_t> cellExtraAt, uExtraAt, vExtraAt;
  // Per block and tile column the longest run of the block's own elements among the
  // block's rows (start, from, length as the runs), and the own slots of those rows outside
  // it (pairs of slot and element): where the sweeps write.
  std::vector<std::int32_t> cellOwnRun, uOwnRun, vOwnRun, cellOwnExtra, uOwnExtra, vOwnExtra;
  std::vector<std::uint32_t> cellOwnExtraAt, uOwnExtraAt, vOwnExtraAt;
  // Per block and tile column (P a block): whether all the column's slots of the block's
  // rows hold the block's own cells (bit 0), its plain cells (1), own u-faces (2), plain
  // u-faces (3), own v-faces (4), plain v-faces (5).
  std::vector<std::uint8_t> columnKinds;
  // Per block the elements its sweeps take through the element functions: its general
  // cells, general u-faces and v-faces, and its own faces outside the B x B slots of its
  // columns (beside a coarser cell on its east or north edge), block k's from the k-th
  // offset of each (nBlocks + 1 offsets).
  std::vector<std::int32_t> generalCells, generalU, generalV, outsideU, outsideV;
  std::vector<std::uint32_t> generalCellsAt, generalUAt, generalVAt, outsideUAt, outsideVAt;
  // Per block: its cells' size in units of the finest cell.
  std::vector<std::int32_t> size;
  // Faces that no block holds (links the tiles cannot place): computed after the sweeps.
  std::vector<std::int32_t> orphanU, orphanV;

  bool built() const { return B > 0; }
  std::size_t tile() const { return static_cast<std::size_t>(P) * static_cast<std::size_t>(P); }
  std::size_t at(std::size_t block) const { return block * tile(); }
  // Bytes the layout holds, for the memory account.
  std::size_t bytes() const;
};

// The mesh's links as the layout reads them: the eight face slots of every cell (west
// lower, west upper, east lower, east upper, south left, south right, north left, north
// right), the two cells of every face and the cell sizes.
struct MeshLinks {
  std::size_t nCells = 0, nUFaces = 0, nVFaces = 0;
  const std::int32_t* slot[8] = {};
  const std::int32_t *uc1 = nullptr, *uc2 = nullptr, *vc3 = nullptr, *vc4 = nullptr;
  const real* dx = nullptr;
};

// Builds the blocks of B x B cells; false, with an empty layout, when the links do not put
// every cell on one lattice of square cells halving level by level (then the face-slot
// path steps the model). Without the faces' cells (null) they are taken from the slots.
bool build_block_layout(BlockLayout& out, int B, const MeshLinks& mesh);

// The elements in the order of the blocks: every block's own cells, u-faces and v-faces in
// slot order, then the faces no block holds.
void block_element_order(const BlockLayout& L, std::vector<std::int32_t>& cells, std::vector<std::int32_t>& uFaces,
                         std::vector<std::int32_t>& vFaces);

}  // namespace kivran::ortis
