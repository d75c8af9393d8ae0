#pragma once
// Position lookups of the mesh by integer lattice keys. Every position the mesh looks up
// (cell centres, face midpoints, corners, the corner-link offsets) lies on a lattice of step
// base size / 1024 from the base grid's origin, so a lookup probes the one key of the point,
// never a scan of a base cell's elements; an element off that lattice is still found, as the
// neighbouring keys are probed whenever such an element could match.

#include <cstdint>

#include "ortis_list.h"

namespace kivran::ortis {

// (kx, ky) -> the elements with that key, as a chain through `next` (newest first). While
// elements are entered the keys sit in an open-addressing hash table at most half full (24 B
// a slot); `freeze` packs a table whose keys all fit in 32 bits into one sorted array of
// 16 B a key, searched by halving, and the first `add` after it unpacks it again.
class KeyTable {
 public:
  KeyTable() = default;
  ~KeyTable();
  KeyTable(const KeyTable&) = delete;
  KeyTable& operator=(const KeyTable&) = delete;

  // Forgets every key; keeps the storage.
  void clear();
  void add(std::int64_t kx, std::int64_t ky, std::int32_t element);
  // Room for n keys without growing.
  void reserve(std::size_t n);
  // Packs the keys into the sorted array and gives back the hash table's storage; the
  // chains and every answer stay as they were. A table with a key beyond 32 bits stays as
  // it is, and so does one whose packed copy cannot be allocated.
  void freeze();
  bool frozen() const { return packed_ != nullptr; }
  // First element of the chain of (kx, ky), -1 for none.
  std::int32_t head(std::int64_t kx, std::int64_t ky) const;
  // The element entered first with (kx, ky), -1 for none.
  std::int32_t first(std::int64_t kx, std::int64_t ky) const;
  std::int32_t next(std::int32_t element) const { return element < static_cast<std::int64_t>(next_.count) ? next_[static_cast<std::uint32_t>(element)] : -1; }

 private:
  struct Slot {
    std::int64_t kx, ky;
    std::int32_t head;   // -1: empty slot
    std::int32_t first;  // the element entered first
  };
  struct Packed {
    std::uint64_t key;   // kx in the high half, ky in the low, both as 32-bit two's complement
    std::int32_t head;
    std::int32_t first;
  };
  Slot* slots_ = nullptr;
  std::size_t cap_ = 0;  // a power of two, or 0
  std::size_t used_ = 0;
  Packed* packed_ = nullptr;  // used_ keys in rising order, or none while the hash table is in use
  TList<std::int32_t> next_;
  void rehash(std::size_t cap);
  void thaw();
  std::size_t find_slot(std::int64_t kx, std::int64_t ky) const;
  const Packed* find_packed(std::int64_t kx, std::int64_t ky) const;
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
};

// One kind of element (cells, u-faces, v-faces or corners), found by position.
class PointIndex {
 public:
  void clear();
  void reserve(std::size_t n) { table_.reserve(n); }
  // The key table packed once the mesh is complete (see KeyTable::freeze).
  void freeze() { table_.freeze(); }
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
