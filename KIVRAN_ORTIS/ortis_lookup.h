#pragma once
// Position lookups of the mesh by integer lattice keys. Every position the mesh looks up
// (cell centres, face midpoints, corners, the corner-link offsets) lies on a lattice of step
// base size / 1024 from the base grid's origin, so a lookup probes the one key of the point,
// never a scan of a base cell's elements; an element off that lattice is still found, as the
// neighbouring keys are probed whenever such an element could match.

#include <cstdint>

#include "ortis_list.h"

namespace kivran::ortis {

// key -> the elements entered with that key, as a chain through `next` (newest first), in
// an open-addressing hash table at most half full (16 B a slot). A caller makes one 64-bit
// key of its two lattice coordinates (see KeyPlane).
class KeyTable {
 public:
  KeyTable() = default;
  ~KeyTable();
  KeyTable(const KeyTable&) = delete;
  KeyTable& operator=(const KeyTable&) = delete;

  // Forgets every key; keeps the storage.
  void clear();
  // Forgets every key and gives the storage back.
  void release();
  void add(std::uint64_t key, std::int32_t element);
  // Room for n keys without growing.
  void reserve(std::size_t n);
  // First element of the chain of key, -1 for none.
  std::int32_t head(std::uint64_t key) const;
  // The element entered first with key, -1 for none.
  std::int32_t first(std::uint64_t key) const;
  std::int32_t next(std::int32_t element) const { return element < static_cast<std::int64_t>(next_.count) ? next_[static_cast<std::uint32_t>(element)] : -1; }

 private:
  struct Slot {
    std::uint64_t key;
    std::int32_t head;   // -1: empty slot
    std::int32_t first;  // the element entered first
  };
  Slot* slots_ = nullptr;
  std::size_t cap_ = 0;  // a power of two, or 0
  std::size_t used_ = 0;
  TList<std::int32_t> next_;
  void rehash(std::size_t cap);
  std::size_t find_slot(std::uint64_t key) const;
};

// A rectangle of integer points (x_lo .. x_lo + nx - 1, y_lo .. y_lo + ny - 1), each given
// one 64-bit key for a KeyTable; nx * ny must not pass 2^64.
struct KeyPlane {
  std::int64_t x_lo = 0, y_lo = 0;
  std::uint64_t nx = 0, ny = 0;
  // False for a point off the plane, which no entered element has. Coordinates are kept
  // within +-2^62, so the differences cannot overflow.
  bool key(std::int64_t a, std::int64_t b, std::uint64_t& out) const {
    const std::uint64_t u = static_cast<std::uint64_t>(a - x_lo), v = static_cast<std::uint64_t>(b - y_lo);
    if (u >= nx || v >= ny) return false;
    out = u * ny + v;
    return true;
  }
  // Whether every key of the plane fits in 64 bits.
  bool fits() const { return ny == 0 || nx <= UINT64_MAX / ny; }
};

// The base grid's lookup frame: the lookup grid of base cells with one extra column and row,
// and the key lattice.
struct LookupFrame {
  bool set = false;
  double bucket_x0 = 0, bucket_y0 = 0, bucket_dx = 0;
  std::uint64_t bucket_nx = 0, bucket_ny = 0;
  double origin_x = 0, origin_y = 0;  // the base grid's south-west corner
  double step = 0;                    // lattice step: base size / 1024
  double tol = 0;                     // the snap tolerance: base size / 2048

  // Lookup-grid column and row of a point, truncated toward zero; false when outside.
  bool bucket(double x, double y, std::int64_t& bx, std::int64_t& by) const;
  // The same, with a point outside brought to the nearest column and row.
  void clamped_bucket(double x, double y, std::int64_t& bx, std::int64_t& by) const;
  // Fixes the key plane from the lookup grid: every lattice point of an element inside the
  // lookup grid lies in it, with a margin of a base cell. False where the plane's keys would
  // not fit in 64 bits (a lookup grid of more than some 2^43 cells).
  bool set_keys();
  KeyPlane keys;
};

// One kind of element (cells, u-faces, v-faces or corners), found by position.
class PointIndex {
 public:
  void clear();
  // Forgets every element and gives the storage back.
  void release();
  void reserve(std::size_t n) { table_.reserve(n); }
  // Enters `element` at (x, y); an element outside the lookup grid is entered nowhere.
  void insert(const LookupFrame& f, std::int32_t element, double x, double y);
  // The first element entered within the snap tolerance of (x, y), in the lookup-grid cell of
  // the point; -1 for none.
  std::int32_t find(const LookupFrame& f, double x, double y, const double* xs, const double* ys) const;

 private:
  KeyTable table_;
  double max_offset_ = 0;  // largest distance of an entered element from its lattice point, in steps
  // Bit r: some entered element has a key whose coordinates are both multiples of 2^r, and
  // one not of 2^(r+1). Each level of the mesh puts its elements at one such r, so a search
  // at a level that has none is answered without a probe.
  std::uint64_t residues_ = 0;
  // The same per lookup-grid cell (r above 15 counted as 15), where the grid is not huge.
  TList<std::uint16_t> cell_residues_;
  bool per_cell_ = false;
};

}  // namespace kivran::ortis
