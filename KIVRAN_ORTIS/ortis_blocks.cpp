/*
 * Turns a mesh known only by its face links into blocks of B by B slots holding cells of one size,
 * each tile ringed by one slot of neighbours. Lattice first walks the links to give the cells
 * whole-number corners; build_block_layout sorts the cells into blocks by those corners, then
 * fills the ring, the faces, the element kinds, and last the runs and lists that index them. Each
 * stage reads what the one before it wrote, so their order matters. Links that fit no such lattice
 * end in false and an empty layout. block_element_order reads a finished layout back as an
 * ordering of the elements.
 */
#include "ortis_blocks.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <limits>
#include <tuple>

namespace kivran::ortis {

namespace {

using i32 = std::int32_t;
using i64 = std::int64_t;

// Rounds toward minus infinity, where C++ division rounds toward zero. Coordinates are negative
// for cells left of or below their part's origin, and truncation would merge the blocks on both
// sides of zero: with a span of 16, X = -2 belongs to block -1, not block 0.
i64 floor_div(i64 a, i64 b) {
  const i64 q = a / b;
  return (a % b != 0 && ((a < 0) != (b < 0))) ? q - 1 : q;
}
// For a positive b the result lies in 0 to b - 1 even when a is negative, so it can serve as a
// slot number: floor_mod(-1, 8) is 7.
i64 floor_mod(i64 a, i64 b) { return a - floor_div(a, b) * b; }

// The sides of a cell, in slot order: west, east, south, north; the slots of the side
// opposite, and the step to the neighbour of the same size.
constexpr int kOpposite[4] = {1, 0, 3, 2};
constexpr int kStepX[4] = {-1, 1, 0, 0}, kStepY[4] = {0, 0, -1, 1};

// Every cell's lower-left corner and size in units of the finest cell, found by walking the
// links from a first cell of each connected part.
struct Lattice {
  // Held by reference, so the links must outlive the Lattice, and derived face arrays must be in
  // place before the walk starts.
  const MeshLinks& m;
  std::vector<i64> X, Y;
  std::vector<i32> S, part;

  explicit Lattice(const MeshLinks& links) : m(links) {}

  // The face in slot q of cell i and the cell beyond it; false for a link out of range.
  bool across(std::size_t i, int side, int q, i32& f, i32& b) const {
    // An empty slot, as at the edge of the mesh, counts as success and leaves b untouched, so
    // callers must look at f before they use b.
    f = m.slot[2 * side + q][i];
    if (f < 0) return true;
    const bool u = side < 2;
    if (static_cast<std::size_t>(f) >= (u ? m.nUFaces : m.nVFaces)) return false;
    const i32 lo = u ? m.uc1[f] : m.vc3[f], hi = u ? m.uc2[f] : m.vc4[f];
    const bool low = side == 0 || side == 2;  // the cell beyond is the face's first cell
    // The face must name cell i on its near side. Since place() asks this for both slots of every
    // side, slots and face links agree for the whole mesh once it has succeeded.
    if ((low ? hi : lo) != static_cast<i32>(i)) return false;
    b = low ? lo : hi;
    return b >= 0 && static_cast<std::size_t>(b) < m.nCells;
  }

  // Finds each cell's size as a multiple of the smallest dx. The smallest must be known before any
  // ratio is taken, hence two passes.
  bool sizes() {
    const std::size_t n = m.nCells;
    double dxMin = std::numeric_limits<double>::infinity();
    for (std::size_t i = 0; i < n; ++i) {
      const double d = static_cast<double>(m.dx[i]);
      // Written as a negated comparison so that NaN is refused along with zero and negative sizes.
      if (!(d > 0) || !std::isfinite(d)) return false;
      dxMin = std::min(dxMin, d);
    }
    S.assign(n, 0);
    for (std::size_t i = 0; i < n; ++i) {
      const double ratio = static_cast<double>(m.dx[i]) / dxMin;
      const i64 s = std::llround(ratio);
      // Sizes must be powers of two up to 1024, within a relative tolerance of 0.001 for rounding
      // in dx. With a smallest dx of 0.1, a cell of 0.4 gives 4 and passes; one of 0.3 gives 3,
      // and 3 & 2 is not zero, so the mesh is refused.
      if (s < 1 || s > 1024 || (s & (s - 1)) != 0 || std::fabs(ratio - static_cast<double>(s)) > 1e-3 * static_cast<double>(s))
        return false;
      S[i] = static_cast<i32>(s);
    }
    return true;
  }

  // Breadth-first walk over the links, using the sizes, so sizes() must have succeeded first. The
  // first unplaced cell of a part goes to (0, 0) and its neighbours follow by whole steps; the
  // origin is moved once the extent of the part is known.
  bool place() {
    const std::size_t n = m.nCells;
    const i64 unset = std::numeric_limits<i64>::min();
    X.assign(n, unset), Y.assign(n, unset), part.assign(n, -1);
    std::vector<i32> queue;
    queue.reserve(n);
    i32 parts = 0;
    for (std::size_t seed = 0; seed < n; ++seed) {
      if (part[seed] >= 0) continue;
      X[seed] = 0, Y[seed] = 0, part[seed] = parts;
      queue.assign(1, static_cast<i32>(seed));
      for (std::size_t head = 0; head < queue.size(); ++head) {
        const std::size_t i = static_cast<std::size_t>(queue[head]);
        const i64 s = S[i], x = X[i], y = Y[i];
        auto put = [&](i32 b, i64 bx, i64 by) {
          const std::size_t k = static_cast<std::size_t>(b);
          // part, not X or Y, tells whether a cell is placed. A cell reached again by another path
          // must get the same corner, otherwise the links close no flat lattice; a mesh that wraps
          // round on itself fails here.
          if (part[k] < 0) {
            X[k] = bx, Y[k] = by, part[k] = parts;
            queue.push_back(b);
            return true;
          }
          return X[k] == bx && Y[k] == by;
        };
        for (int side = 0; side < 4; ++side) {
          i32 f1 = -1, f2 = -1, b1 = -1, b2 = -1;
          if (!across(i, side, 0, f1, b1) || !across(i, side, 1, f2, b2)) return false;
          // The same face in both slots means one neighbour across the whole side, of equal or
          // double size; two different entries mean half-size neighbours.
          if (f1 == f2) {
            if (f1 < 0) continue;
            const i64 sb = S[static_cast<std::size_t>(b1)];
            if (sb == s) {
              if (!put(b1, x + kStepX[side] * s, y + kStepY[side] * s)) return false;
            } else if (sb == 2 * s) {
              // The coarser cell holds this face in one of the two slots of its side.
              const int o = kOpposite[side];
              const i32 lo = m.slot[2 * o][b1], hi = m.slot[2 * o + 1][b1];
              if ((lo == f1) == (hi == f1)) return false;
              // The shift is how far this cell lies above or right of the coarser cell's corner. A
              // cell of size 2 at (2, 6) whose east face is in the upper slot of a cell of size 4
              // has a shift of 2, so the coarser corner is (4, 4) and its side runs from 6 to 8
              // along this cell.
              const i64 shift = hi == f1 ? s : 0;
              const bool u = side < 2;
              const i64 bx = side == 0 ? x - 2 * s : (side == 1 ? x + s : x - (u ? 0 : shift));
              const i64 by = side == 2 ? y - 2 * s : (side == 3 ? y + s : y - (u ? shift : 0));
              if (!put(b1, bx, by)) return false;
            } else {
              return false;
            }
          } else {
            // A cell of the finest size cannot be halved on the integer grid.
            if (s < 2) return false;
            const i64 h = s / 2;
            const i32 bs[2] = {b1, b2}, fs[2] = {f1, f2};
            for (int q = 0; q < 2; ++q) {
              // One half of a side may have no neighbour while the other half has one.
              if (fs[q] < 0) continue;
              if (2 * static_cast<i64>(S[static_cast<std::size_t>(bs[q])]) != s) return false;
              const i64 bx = side == 0 ? x - h : (side == 1 ? x + s : x + q * h);
              const i64 by = side == 2 ? y - h : (side == 3 ? y + s : y + q * h);
              if (!put(bs[q], bx, by)) return false;
            }
          }
        }
      }
      ++parts;
    }
    // Each part's origin at the least corner of its largest cells, so that every cell's
    // corner is a whole number of its own sizes from it, whatever the cells' numbering.
    std::vector<i32> largest(static_cast<std::size_t>(parts), 0);
    for (std::size_t i = 0; i < n; ++i) {
      i32& l = largest[static_cast<std::size_t>(part[i])];
      l = std::max(l, S[i]);
    }
    const i64 none = std::numeric_limits<i64>::max();
    std::vector<i64> x0(static_cast<std::size_t>(parts), none), y0(static_cast<std::size_t>(parts), none);
    for (std::size_t i = 0; i < n; ++i) {
      const std::size_t q = static_cast<std::size_t>(part[i]);
      // Only the largest cells set the origin. Say a seed of size 1 at (0, 0) has a west neighbour
      // of size 2 at (-2, -1): the origin moves to that corner, the large cell lands on (0, 0) and
      // the seed on (2, 1). Left unmoved, the large cell's Y of -1 would fail the test below.
      if (S[i] != largest[q]) continue;
      x0[q] = std::min(x0[q], X[i]), y0[q] = std::min(y0[q], Y[i]);
    }
    for (std::size_t i = 0; i < n; ++i) {
      const std::size_t q = static_cast<std::size_t>(part[i]);
      X[i] -= x0[q], Y[i] -= y0[q];
    }
    // Positions can agree along every link and still lie off the grid of their level. Later code
    // divides corners by the cell size and needs that division to be exact.
    for (std::size_t i = 0; i < n; ++i)
      if (floor_mod(X[i], S[i]) != 0 || floor_mod(Y[i], S[i]) != 0) return false;
    return true;
  }
};

// The single face of a side of cell i (both slots the same face), -1 otherwise.
i32 single_face(const MeshLinks& m, std::size_t i, int side) {
  const i32 a = m.slot[2 * side][i], b = m.slot[2 * side + 1][i];
  return a == b ? a : -1;
}

}  // namespace

// Counts the elements in use, not the vectors' spare capacity; the kind arrays and columnKinds
// take one byte an entry.
std::size_t BlockLayout::bytes() const {
  return columnKinds.size() + (cellExtraAt.size() + uExtraAt.size() + vExtraAt.size()) * sizeof(std::uint32_t) +
         (cell.size() + uface.size() + vface.size() + cellRun.size() + uRun.size() + vRun.size() + size.size() +
          cellExtra.size() + uExtra.size() + vExtra.size() + generalCells.size() + generalU.size() + generalV.size() +
          outsideU.size() + outsideV.size() + generalCellsAt.size() + generalUAt.size() + generalVAt.size() +
          outsideUAt.size() + outsideVAt.size() + cellRows.size() + uRows.size() + vRows.size() +
          cellOwnRun.size() + uOwnRun.size() + vOwnRun.size() + cellOwnExtra.size() + uOwnExtra.size() +
          vOwnExtra.size() + cellOwnExtraAt.size() + uOwnExtraAt.size() + vOwnExtraAt.size() +
          orphanU.size() + orphanV.size()) *
             sizeof(std::int32_t) +
         cellKind.size() + uKind.size() + vKind.size();
}

namespace {

// The cells of every face from the cells' slots, where the caller has not given them: the
// left (lower) cell holds a u-face (v-face) on its east (north) side, the right (upper) cell
// on its west (south) side. A face named twice on one side keeps -1.
struct DerivedLinks {
  std::vector<i32> uc1, uc2, vc3, vc4;
};
void derive_links(const MeshLinks& m, DerivedLinks& d) {
  d.uc1.assign(m.nUFaces, -1), d.uc2.assign(m.nUFaces, -1), d.vc3.assign(m.nVFaces, -1), d.vc4.assign(m.nVFaces, -1);
  // The order looks crossed because a slot names a face from the cell's point of view: the face on
  // a cell's west side has that cell as its right one, so it goes into uc2.
  std::vector<i32>* lists[4] = {&d.uc2, &d.uc1, &d.vc4, &d.vc3};  // what a west, east, south, north slot names
  for (std::size_t i = 0; i < m.nCells; ++i)
    for (int side = 0; side < 4; ++side)
      for (int q = 0; q < 2; ++q) {
        const i32 f = m.slot[2 * side + q][i];
        // An index out of range is passed over here; the walk in place() refuses the mesh for it
        // later.
        if (f < 0 || static_cast<std::size_t>(f) >= lists[side]->size()) continue;
        i32& c = (*lists[side])[static_cast<std::size_t>(f)];
        // A cell that names the face in both slots of one side is no conflict, as that is how a
        // side of one face is stored.
        if (c < 0)
          c = static_cast<i32>(i);
        else if (c != static_cast<i32>(i))
          c = std::numeric_limits<i32>::min();
      }
  for (auto* l : {&d.uc1, &d.uc2, &d.vc3, &d.vc4})
    for (i32& c : *l) c = c < 0 ? -1 : c;
}

}  // namespace

// Lists the held elements block by block in slot order, then the faces that no block holds. A cell
// is held in one slot and a face in at most one, so for a layout from build_block_layout each list
// names every element once.
void block_element_order(const BlockLayout& L, std::vector<std::int32_t>& cells, std::vector<std::int32_t>& uFaces,
                         std::vector<std::int32_t>& vFaces) {
  cells.clear(), uFaces.clear(), vFaces.clear();
  cells.reserve(L.nCells), uFaces.reserve(L.nUFaces), vFaces.reserve(L.nVFaces);
  for (std::size_t b = 0; b < L.nBlocks; ++b)
    for (std::size_t k = 0; k < L.tile(); ++k) {
      const std::size_t o = L.at(b) + k;
      if (L.cellKind[o] != kSlotNone) cells.push_back(L.cell[o]);
      if (L.uKind[o] != kSlotNone) uFaces.push_back(L.uface[o]);
      if (L.vKind[o] != kSlotNone) vFaces.push_back(L.vface[o]);
    }
  uFaces.insert(uFaces.end(), L.orphanU.begin(), L.orphanU.end());
  vFaces.insert(vFaces.end(), L.orphanV.begin(), L.orphanV.end());
}

// The result is built in a local layout and moved out at the end, so a false return leaves out
// empty, not half filled. B must be at least 2 because the row strides are measured between the
// first two inner columns.
bool build_block_layout(BlockLayout& out, int B, const MeshLinks& given) {
  out = BlockLayout{};
  if (B < 2 || given.nCells == 0) return false;
  MeshLinks m = given;
  DerivedLinks derived;
  // If even one of the four arrays is absent, all four are derived, so that the set comes from one
  // source. The derived arrays live in this function's frame as long as the links that point to
  // them.
  if (!m.uc1 || !m.uc2 || !m.vc3 || !m.vc4) {
    derive_links(m, derived);
    m.uc1 = derived.uc1.data(), m.uc2 = derived.uc2.data(), m.vc3 = derived.vc3.data(), m.vc4 = derived.vc4.data();
  }
  Lattice lat(m);
  if (!lat.sizes() || !lat.place()) return false;
  const std::size_t n = m.nCells;

  // Blocks in a fixed order: by part, coarsest level first (as the mesh numbers its
  // layers), then by column of blocks and up each column, as the mesh numbers its cells.
  struct Key {
    // The size is negated so that an ascending sort puts the coarsest cells first. As size is part
    // of the key, a block holds cells of one size only.
    i32 part, negSize;
    i64 bx, by;
    auto tie() const { return std::tie(part, negSize, bx, by); }
    bool operator<(const Key& o) const { return tie() < o.tie(); }
    bool operator==(const Key& o) const { return tie() == o.tie(); }
  };
  std::vector<std::pair<Key, i32>> keyed(n);
  for (std::size_t i = 0; i < n; ++i) {
    // A block covers B cells of its own size. With B = 8 and size 2 the span is 16, so a cell at X
    // = 20 falls in block column 1, and below in slot column (20 / 2) mod 8 = 2.
    const i64 span = static_cast<i64>(lat.S[i]) * B;
    keyed[i] = {{lat.part[i], -lat.S[i], floor_div(lat.X[i], span), floor_div(lat.Y[i], span)}, static_cast<i32>(i)};
  }
  std::sort(keyed.begin(), keyed.end(), [](const auto& a, const auto& b) {
    return a.first < b.first || (a.first == b.first && a.second < b.second);
  });
  std::vector<i32> blockOf(n), slotOf(n);
  std::size_t nBlocks = 0;
  for (std::size_t k = 0; k < n; ++k) {
    if (k > 0 && !(keyed[k].first == keyed[k - 1].first)) ++nBlocks;
    blockOf[static_cast<std::size_t>(keyed[k].second)] = static_cast<i32>(nBlocks);
  }
  ++nBlocks;

  BlockLayout L;
  L.B = B, L.P = B + 2, L.nBlocks = nBlocks, L.nCells = n, L.nUFaces = m.nUFaces, L.nVFaces = m.nVFaces;
  const int P = L.P;
  const std::size_t T = L.tile();
  L.cell.assign(nBlocks * T, -1), L.uface.assign(nBlocks * T, -1), L.vface.assign(nBlocks * T, -1);
  L.cellKind.assign(nBlocks * T, kSlotNone), L.uKind.assign(nBlocks * T, kSlotNone),
      L.vKind.assign(nBlocks * T, kSlotNone);
  L.size.assign(nBlocks, 0);
  // Slots run up each column, with -1 and B standing for the ring. For B = 8 the tile is 10 wide:
  // slot(-1, -1) is 0, slot(0, 0) is 11 and slot(8, 8) is 99. The slot to the north is therefore k
  // + 1 and the slot to the east k + P.
  auto slot = [P](i64 c, i64 r) { return static_cast<std::size_t>((c + 1) * P + (r + 1)); };
  for (std::size_t i = 0; i < n; ++i) {
    const std::size_t b = static_cast<std::size_t>(blockOf[i]);
    const i64 s = lat.S[i];
    const std::size_t k = slot(floor_mod(lat.X[i] / s, B), floor_mod(lat.Y[i] / s, B));
    // Links can place every cell without contradiction and still lay two cells of one part over
    // each other.
    if (L.cell[L.at(b) + k] >= 0) return false;  // two cells in one slot: not one lattice
    L.cell[L.at(b) + k] = static_cast<i32>(i);
    L.cellKind[L.at(b) + k] = kSlotGeneral;
    L.size[b] = lat.S[i];
    slotOf[i] = static_cast<i32>(k);
  }

  // The ring and the inactive slots: the cell an active neighbour meets across a side of
  // one face; then the corners of the ring from the ring cells of the block's level. Slots
  // seen as two different cells hold none.
  std::vector<std::uint8_t> conflict(T);
  for (std::size_t b = 0; b < nBlocks; ++b) {
    i32* cells = L.cell.data() + L.at(b);
    const std::uint8_t* own = L.cellKind.data() + L.at(b);
    std::fill(conflict.begin(), conflict.end(), std::uint8_t{0});
    auto see = [&](std::size_t k, i32 c) {
      // Slots of the block's own cells are not overwritten, and a slot once in conflict stays
      // empty however many more cells see it. Cells entered here keep the kind kSlotNone, which
      // marks them as read but not held.
      if (own[k] != kSlotNone || conflict[k]) return;
      if (cells[k] < 0)
        cells[k] = c;
      else if (cells[k] != c)
        cells[k] = -1, conflict[k] = 1;
    };
    auto look = [&](std::size_t k, bool fromRing) {
      const i32 c = cells[k];
      if (c < 0 || (fromRing && lat.S[static_cast<std::size_t>(c)] != L.size[b])) return;
      const i64 col = static_cast<i64>(k) / P - 1, row = static_cast<i64>(k) % P - 1;
      for (int side = 0; side < 4; ++side) {
        const i64 nc = col + kStepX[side], nr = row + kStepY[side];
        if (nc < -1 || nc > B || nr < -1 || nr > B) continue;
        const bool corner = (nc == -1 || nc == B) && (nr == -1 || nr == B);
        // Own cells fill everything but the corners, ring cells only the corners. A corner touches
        // no own cell by a side, so it can be reached only through the ring.
        if (fromRing != corner) continue;
        i32 f = -1, nb = -1;
        // A side split into two faces leads to two finer cells, which one slot cannot hold, so
        // that slot stays empty. A coarser neighbour passes, and may fill two slots in a row.
        if (single_face(m, static_cast<std::size_t>(c), side) < 0) continue;
        if (!lat.across(static_cast<std::size_t>(c), side, 0, f, nb) || f < 0) continue;
        see(slot(nc, nr), nb);
      }
    };
    for (std::size_t k = 0; k < T; ++k)
      if (own[k] != kSlotNone) look(k, false);
    // Must follow the loop above, which fills the ring cells that this pass starts from.
    for (std::size_t k = 0; k < T; ++k) {
      const i64 col = static_cast<i64>(k) / P - 1, row = static_cast<i64>(k) % P - 1;
      const bool ring = col == -1 || col == B || row == -1 || row == B;
      if (ring && own[k] == kSlotNone) look(k, true);
    }
  }

  // The faces between the cells of neighbouring slots, where the links of either cell name
  // a face joining exactly those two; and who holds each.
  std::vector<std::uint8_t> heldU(m.nUFaces, 0), heldV(m.nVFaces, 0);
  for (std::size_t b = 0; b < nBlocks; ++b) {
    const i32* cells = L.cell.data() + L.at(b);
    const std::uint8_t* own = L.cellKind.data() + L.at(b);
    for (int u = 1; u >= 0; --u) {
      i32* faces = (u ? L.uface : L.vface).data() + L.at(b);
      std::uint8_t* kinds = (u ? L.uKind : L.vKind).data() + L.at(b);
      std::vector<std::uint8_t>& held = u ? heldU : heldV;
      const i32 *c1 = u ? m.uc1 : m.vc3, *c2 = u ? m.uc2 : m.vc4;
      for (i64 c = -1; c <= B; ++c)
        for (i64 r = -1; r <= B; ++r) {
          // The face on the west (south) side of slot (c, r).
          const i64 lc = u ? c - 1 : c, lr = u ? r : r - 1;
          // The first ring column (row) has no slot to its west (south), so its faces stay -1.
          if (lc < -1 || lr < -1) continue;
          const std::size_t k = slot(c, r), kl = slot(lc, lr);
          const i32 lo = cells[kl], hi = cells[k];
          if (lo < 0 || hi < 0) continue;
          // Both cells are asked because, between two sizes, the coarser one has two faces on that
          // side and answers -1, while the finer one still names the face.
          const i32 fa = single_face(m, static_cast<std::size_t>(lo), u ? 1 : 3);
          const i32 fb = single_face(m, static_cast<std::size_t>(hi), u ? 0 : 2);
          i32 f = -1;
          for (i32 cand : {fa, fb})
            if (f < 0 && cand >= 0 && c1[cand] == lo && c2[cand] == hi) f = cand;
          faces[k] = f;
          if (f < 0) continue;
          const std::size_t sl = static_cast<std::size_t>(lat.S[static_cast<std::size_t>(lo)]),
                            sh = static_cast<std::size_t>(lat.S[static_cast<std::size_t>(hi)]);
          const bool inRange = u ? (c >= 0 && r >= 0 && r < B) : (r >= 0 && c >= 0 && c < B);
          // The finer cell's block holds the face, and between equal sizes the block of the right
          // (upper) cell. With B = 8, a fine cell in column 7 with a coarser east neighbour holds
          // its east face at column 8, which is in the ring.
          const bool mine = inRange && (sl < sh ? own[kl] != kSlotNone : own[k] != kSlotNone);
          if (mine && !held[static_cast<std::size_t>(f)]) {
            held[static_cast<std::size_t>(f)] = 1;
            kinds[k] = kSlotGeneral;
          }
        }
    }
  }
  // Left over are the faces that joined no two cells in a tile, such as those at the edge of the
  // mesh with a cell on one side only.
  for (std::size_t f = 0; f < m.nUFaces; ++f)
    if (!heldU[f]) L.orphanU.push_back(static_cast<i32>(f));
  for (std::size_t f = 0; f < m.nVFaces; ++f)
    if (!heldV[f]) L.orphanV.push_back(static_cast<i32>(f));

  // Which of the block's own elements see the uniform neighbourhood through the tile: a
  // cell with one face a side, each the tile's face of that side; a face between two cells
  // of one size whose four transverse sides are each one face, the tile's.
  for (std::size_t b = 0; b < nBlocks; ++b) {
    const std::size_t o = L.at(b);
    const i32 *cells = L.cell.data() + o, *uf = L.uface.data() + o, *vf = L.vface.data() + o;
    for (std::size_t k = 0; k < T; ++k) {
      if (L.cellKind[o + k] != kSlotNone) {
        const std::size_t i = static_cast<std::size_t>(cells[k]);
        // Slot k stores the faces on its west and south; the east and north ones are stored with
        // the next slots, k + P and k + 1. Own cells lie inside the ring, so these stay within the
        // tile.
        const bool plain = single_face(m, i, 0) >= 0 && single_face(m, i, 0) == uf[k] &&
                           single_face(m, i, 1) >= 0 && single_face(m, i, 1) == uf[k + static_cast<std::size_t>(P)] &&
                           single_face(m, i, 2) >= 0 && single_face(m, i, 2) == vf[k] &&
                           single_face(m, i, 3) >= 0 && single_face(m, i, 3) == vf[k + 1];
        if (plain) L.cellKind[o + k] = kSlotPlain;
      }
      for (int u = 1; u >= 0; --u) {
        std::uint8_t& kind = (u ? L.uKind : L.vKind)[o + k];
        if (kind == kSlotNone) continue;
        const std::size_t kl = u ? k - static_cast<std::size_t>(P) : k - 1;
        const i32 lo = cells[kl], hi = cells[k];
        // Compares dx exactly, though sizes() allows some rounding: two cells of one level whose
        // dx differ in the last digit leave their face general.
        if (m.dx[lo] != m.dx[hi]) continue;
        // The transverse faces: of a u-face the south and north sides of both cells, of a
        // v-face the west and east sides.
        const i32* t = u ? vf : uf;
        const std::size_t step = u ? 1 : static_cast<std::size_t>(P);
        const int s1 = u ? 2 : 0, s2 = u ? 3 : 1;
        const bool plain = single_face(m, static_cast<std::size_t>(lo), s1) >= 0 &&
                           single_face(m, static_cast<std::size_t>(lo), s1) == t[kl] &&
                           single_face(m, static_cast<std::size_t>(lo), s2) >= 0 &&
                           single_face(m, static_cast<std::size_t>(lo), s2) == t[kl + step] &&
                           single_face(m, static_cast<std::size_t>(hi), s1) >= 0 &&
                           single_face(m, static_cast<std::size_t>(hi), s1) == t[k] &&
                           single_face(m, static_cast<std::size_t>(hi), s2) >= 0 &&
                           single_face(m, static_cast<std::size_t>(hi), s2) == t[k + step];
        if (plain) kind = kSlotPlain;
      }
    }
  }

  // The longest run of each column: slots from, from + 1, ... holding elements start,
  // start + 1, ... of the state's order.
  L.cellRun.assign(nBlocks * 3 * static_cast<std::size_t>(P), 0);
  L.uRun.assign(nBlocks * 3 * static_cast<std::size_t>(P), 0);
  L.vRun.assign(nBlocks * 3 * static_cast<std::size_t>(P), 0);
  // Finds the longest stretch of consecutive numbers in each column, ring included, and stores
  // start, first slot and length. A column of -1, 40, 41, 42, 7, 8 gives 40, 1, 3. A lone element
  // is stored as length 0 and left to the extras.
  auto runs = [&](const std::vector<i32>& map, std::vector<i32>& run, std::size_t) {
    for (std::size_t b = 0; b < nBlocks; ++b)
      for (int c = 0; c < P; ++c) {
        const i32* col = map.data() + L.at(b) + static_cast<std::size_t>(c) * static_cast<std::size_t>(P);
        int bestFrom = 0, bestLen = 0;
        for (int r = 0; r < P;) {
          if (col[r] < 0) {
            ++r;
            continue;
          }
          int len = 1;
          while (r + len < P && col[r + len] == col[r] + len) ++len;
          if (len > bestLen) bestFrom = r, bestLen = len;
          r += len;
        }
        i32* out3 = run.data() + 3 * (b * static_cast<std::size_t>(P) + static_cast<std::size_t>(c));
        out3[0] = bestLen > 1 ? col[bestFrom] : 0, out3[1] = bestFrom, out3[2] = bestLen > 1 ? bestLen : 0;
      }
  };
  L.columnKinds.assign(nBlocks * static_cast<std::size_t>(P), 0);
  for (std::size_t b = 0; b < nBlocks; ++b)
    for (int c = 0; c < P; ++c) {
      // Bits come in pairs for cells, u-faces and v-faces: the lower says rows 1 to B are all
      // held, the higher that they are all plain. A value of 7 means every cell is plain and every
      // u-face held but not every one plain, while some v-face is not held. The kinds must be
      // final by now.
      std::uint8_t bits = 0;
      const std::size_t o = L.at(b) + static_cast<std::size_t>(c) * static_cast<std::size_t>(P);
      auto all = [&](const std::vector<std::uint8_t>& kinds, int rows, bool plain) {
        for (int r = 1; r <= rows; ++r)
          if (plain ? kinds[o + static_cast<std::size_t>(r)] != kSlotPlain : kinds[o + static_cast<std::size_t>(r)] == kSlotNone)
            return false;
        return true;
      };
      bits |= all(L.cellKind, B, false) ? 1 : 0;
      bits |= all(L.cellKind, B, true) ? 2 : 0;
      bits |= all(L.uKind, B, false) ? 4 : 0;
      bits |= all(L.uKind, B, true) ? 8 : 0;
      bits |= all(L.vKind, B, false) ? 16 : 0;
      bits |= all(L.vKind, B, true) ? 32 : 0;
      L.columnKinds[b * static_cast<std::size_t>(P) + static_cast<std::size_t>(c)] = bits;
    }
  runs(L.cell, L.cellRun, n);
  runs(L.uface, L.uRun, m.nUFaces);
  runs(L.vface, L.vRun, m.nVFaces);
  // The ring's first and last rows as strided runs.
  auto rows = [&](const std::vector<i32>& map, std::vector<i32>& out) {
    out.assign(nBlocks * 6, 0);
    for (std::size_t b = 0; b < nBlocks; ++b)
      for (int side = 0; side < 2; ++side) {
        const int r = side == 0 ? 0 : P - 1;
        auto at = [&](int c) {
          return map[L.at(b) + static_cast<std::size_t>(c) * static_cast<std::size_t>(P) + static_cast<std::size_t>(r)];
        };
        const i32 first = at(1), stride = at(2) - at(1);
        // An empty second slot makes the stride negative, and one coarse cell filling both makes
        // it 0; neither is accepted. With cells numbered up columns of 8, a row of 7, 15, 23
        // passes with first 7 and stride 8.
        bool ok = first >= 0 && stride > 0;
        for (int c = 1; c <= B && ok; ++c) ok = at(c) == first + (c - 1) * stride;
        if (ok) out[6 * b + 3 * static_cast<std::size_t>(side)] = first, out[6 * b + 3 * static_cast<std::size_t>(side) + 1] = stride,
                out[6 * b + 3 * static_cast<std::size_t>(side) + 2] = 1;
      }
  };
  rows(L.cell, L.cellRows);
  rows(L.uface, L.uRows);
  rows(L.vface, L.vRows);
  // Collects as (slot, element) pairs whatever the column runs and ring rows miss, so the three
  // together cover every filled slot of the tile. It must run after both are built.
  auto extras = [&](const std::vector<i32>& map, const std::vector<i32>& run, const std::vector<i32>& ringRows,
                    std::vector<i32>& extra, std::vector<std::uint32_t>& at) {
    at.assign(nBlocks + 1, 0);
    for (std::size_t b = 0; b < nBlocks; ++b) {
      // Offsets count pairs, not integers, hence the division by 2; the entry after the last block
      // closes its range.
      at[b] = static_cast<std::uint32_t>(extra.size() / 2);
      for (int c = 0; c < P; ++c) {
        const i32* rn = run.data() + 3 * (b * static_cast<std::size_t>(P) + static_cast<std::size_t>(c));
        for (int r = 0; r < P; ++r) {
          const std::size_t k = static_cast<std::size_t>(c) * static_cast<std::size_t>(P) + static_cast<std::size_t>(r);
          const i32 e = map[L.at(b) + k];
          if (e < 0 || (r >= rn[1] && r < rn[1] + rn[2])) continue;
          const bool inRow = c >= 1 && c <= B && ((r == 0 && ringRows[6 * b + 2]) || (r == P - 1 && ringRows[6 * b + 5]));
          if (inRow) continue;
          extra.push_back(static_cast<i32>(k)), extra.push_back(e);
        }
      }
    }
    at[nBlocks] = static_cast<std::uint32_t>(extra.size() / 2);
  };
  // Where the sweeps write: the own elements of the block's rows, by runs.
  auto own = [&](const std::vector<i32>& map, const std::vector<std::uint8_t>& kinds, std::vector<i32>& run,
                 std::vector<i32>& extra, std::vector<std::uint32_t>& at) {
    run.assign(nBlocks * 3 * static_cast<std::size_t>(P), 0);
    at.assign(nBlocks + 1, 0);
    for (std::size_t b = 0; b < nBlocks; ++b) {
      at[b] = static_cast<std::uint32_t>(extra.size() / 2);
      for (int c = 1; c <= B; ++c) {
        const std::size_t o = L.at(b) + static_cast<std::size_t>(c) * static_cast<std::size_t>(P);
        auto mine = [&](int r) { return kinds[o + static_cast<std::size_t>(r)] != kSlotNone; };
        int bestFrom = 1, bestLen = 0;
        for (int r = 1; r <= B;) {
          if (!mine(r)) {
            ++r;
            continue;
          }
          int len = 1;
          while (r + len <= B && mine(r + len) && map[o + static_cast<std::size_t>(r + len)] == map[o + static_cast<std::size_t>(r)] + len)
            ++len;
          if (len > bestLen) bestFrom = r, bestLen = len;
          r += len;
        }
        i32* out3 = run.data() + 3 * (b * static_cast<std::size_t>(P) + static_cast<std::size_t>(c));
        // A run of one element is kept here, so a column has length 0 only when it holds nothing.
        out3[0] = bestLen > 0 ? map[o + static_cast<std::size_t>(bestFrom)] : 0, out3[1] = bestFrom, out3[2] = bestLen;
        for (int r = 1; r <= B; ++r)
          if (mine(r) && (r < bestFrom || r >= bestFrom + bestLen))
            extra.push_back(c * P + r), extra.push_back(map[o + static_cast<std::size_t>(r)]);
      }
    }
    at[nBlocks] = static_cast<std::uint32_t>(extra.size() / 2);
  };
  own(L.cell, L.cellKind, L.cellOwnRun, L.cellOwnExtra, L.cellOwnExtraAt);
  own(L.uface, L.uKind, L.uOwnRun, L.uOwnExtra, L.uOwnExtraAt);
  own(L.vface, L.vKind, L.vOwnRun, L.vOwnExtra, L.vOwnExtraAt);
  // The element functions' lists of each block.
  auto list = [&](const std::vector<i32>& map, const std::vector<std::uint8_t>& kinds, bool outside,
                  std::vector<i32>& out, std::vector<std::uint32_t>& at) {
    at.assign(nBlocks + 1, 0);
    for (std::size_t b = 0; b < nBlocks; ++b) {
      at[b] = static_cast<std::uint32_t>(out.size());
      for (std::size_t k = 0; k < T; ++k) {
        const std::uint8_t kind = kinds[L.at(b) + k];
        const int c = static_cast<int>(k) / P, r = static_cast<int>(k) % P;
        const bool inside = c >= 1 && c <= B && r >= 1 && r <= B;
        // Faces held in the ring appear in both kinds of list: they are held there only beside a
        // coarser cell, and a face between two sizes stays general.
        if (outside ? kind != kSlotNone && !inside : kind == kSlotGeneral) out.push_back(map[L.at(b) + k]);
      }
    }
    at[nBlocks] = static_cast<std::uint32_t>(out.size());
  };
  list(L.cell, L.cellKind, false, L.generalCells, L.generalCellsAt);
  list(L.uface, L.uKind, false, L.generalU, L.generalUAt);
  list(L.vface, L.vKind, false, L.generalV, L.generalVAt);
  list(L.uface, L.uKind, true, L.outsideU, L.outsideUAt);
  list(L.vface, L.vKind, true, L.outsideV, L.outsideVAt);
  // Comes last because it reads the runs and the ring rows filled above.
  extras(L.cell, L.cellRun, L.cellRows, L.cellExtra, L.cellExtraAt);
  extras(L.uface, L.uRun, L.uRows, L.uExtra, L.uExtraAt);
  extras(L.vface, L.vRun, L.vRows, L.vExtra, L.vExtraAt);
  out = std::move(L);
  return true;
}

}  // namespace kivran::ortis
