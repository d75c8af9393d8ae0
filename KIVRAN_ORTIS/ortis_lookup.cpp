// Module data: none (the lookup tables live in the mesh state, which resets them).
#include "ortis_lookup.h"

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstdint>
#include <cstdlib>

namespace kivran::ortis {

namespace {

// Lattice keys are regular (every 2nd, 4th ... 1024th lattice point is taken, by level):
// a full mixer spreads them, so the linear probes stay short.
std::size_t hash_key(std::uint64_t key) {
  std::uint64_t h = key * 0x9E3779B97F4A7C15ull;
  h ^= h >> 30;
  h *= 0xBF58476D1CE4E5B9ull;
  h ^= h >> 27;
  h *= 0x94D049BB133111EBull;
  h ^= h >> 31;
  return static_cast<std::size_t>(h);
}

int residue(std::int64_t kx, std::int64_t ky) {
  const std::uint64_t bits = static_cast<std::uint64_t>(kx) | static_cast<std::uint64_t>(ky);
  return bits == 0 ? 63 : std::min(63, std::countr_zero(bits));
}

// Truncation toward zero, false where the value cannot be a grid index.
bool truncated(double v, std::int64_t& out) {
  if (!(std::fabs(v) < 4.0e18)) return false;
  out = static_cast<std::int64_t>(v);
  return true;
}

// Nearest lattice index of v, false where v is too far out to name one.
bool rounded(double v, std::int64_t& k, double& frac) {
  if (!(std::fabs(v) < 4.0e18)) return false;
  const double r = std::floor(v + 0.5);
  k = static_cast<std::int64_t>(r);
  frac = v - r;
  return true;
}

}  // namespace

KeyTable::~KeyTable() { std::free(slots_); }

void KeyTable::clear() {
  for (std::size_t s = 0; s < cap_; ++s) slots_[s].head = -1;
  used_ = 0;
  next_.clear();
  next_.shrink();
}

void KeyTable::release() {
  std::free(slots_);
  slots_ = nullptr;
  cap_ = 0;
  used_ = 0;
  next_.clear();
  next_.shrink();
}

std::size_t KeyTable::find_slot(std::uint64_t key) const {
  const std::size_t mask = cap_ - 1;
  std::size_t s = hash_key(key) & mask;
  while (slots_[s].head >= 0 && slots_[s].key != key) s = (s + 1) & mask;
  return s;
}

void KeyTable::rehash(std::size_t cap) {
  Slot* fresh = allocate<Slot>(cap, "TList::pushBack()");
  for (std::size_t s = 0; s < cap; ++s) fresh[s].head = -1;
  Slot* old = slots_;
  const std::size_t old_cap = cap_;
  slots_ = fresh;
  cap_ = cap;
  for (std::size_t s = 0; s < old_cap; ++s) {
    if (old[s].head < 0) continue;
    slots_[find_slot(old[s].key)] = old[s];
  }
  std::free(old);
}

void KeyTable::reserve(std::size_t n) {
  std::size_t cap = cap_ == 0 ? 64 : cap_;
  while (cap < 2 * n) cap *= 2;
  if (cap != cap_) rehash(cap);
}

void KeyTable::add(std::uint64_t key, std::int32_t element) {
  while (static_cast<std::int64_t>(next_.count) <= element) next_.pushBack(-1);
  if ((used_ + 1) * 2 > cap_) rehash(cap_ == 0 ? 64 : cap_ * 2);
  const std::size_t s = find_slot(key);
  if (slots_[s].head < 0) {
    slots_[s] = Slot{key, -1, element};
    ++used_;
  }
  next_[static_cast<std::uint32_t>(element)] = slots_[s].head;
  slots_[s].head = element;
}

std::int32_t KeyTable::head(std::uint64_t key) const {
  if (cap_ == 0) return -1;
  return slots_[find_slot(key)].head;
}

std::int32_t KeyTable::first(std::uint64_t key) const {
  if (cap_ == 0) return -1;
  const Slot& s = slots_[find_slot(key)];
  return s.head < 0 ? -1 : s.first;
}

bool LookupFrame::set_keys() {
  // Lattice points of elements inside the lookup grid run from -1024 (a point up to one
  // lookup-grid cell before the grid) to 1024 a lookup-grid cell.
  keys = KeyPlane{-2048, -2048, (bucket_nx + 4) * 1024, (bucket_ny + 4) * 1024};
  return keys.fits();
}

bool LookupFrame::bucket(double x, double y, std::int64_t& bx, std::int64_t& by) const {
  if (!set) return false;
  if (!truncated((x - bucket_x0) / bucket_dx, bx) || !truncated((y - bucket_y0) / bucket_dx, by)) return false;
  return bx >= 0 && by >= 0 && static_cast<std::uint64_t>(bx) < bucket_nx && static_cast<std::uint64_t>(by) < bucket_ny;
}

void LookupFrame::clamped_bucket(double x, double y, std::int64_t& bx, std::int64_t& by) const {
  auto clamp = [](double v, std::uint64_t n) -> std::int64_t {
    const double last = static_cast<double>(n - 1);
    if (!(v > 0)) return 0;  // negative, and a value that is no number
    if (v >= last) return static_cast<std::int64_t>(n - 1);
    return static_cast<std::int64_t>(v);
  };
  bx = clamp((x - bucket_x0) / bucket_dx, bucket_nx);
  by = clamp((y - bucket_y0) / bucket_dx, bucket_ny);
}

void PointIndex::clear() {
  table_.clear();
  max_offset_ = 0;
  residues_ = 0;
  for (std::uint32_t k = 0; k < cell_residues_.count; ++k) cell_residues_[k] = 0;
  per_cell_ = false;
}

void PointIndex::release() {
  table_.release();
  max_offset_ = 0;
  residues_ = 0;
  cell_residues_.clear();
  cell_residues_.shrink();
  per_cell_ = false;
}

void PointIndex::insert(const LookupFrame& f, std::int32_t element, double x, double y) {
  std::int64_t bx, by, kx, ky;
  double fx, fy;
  if (!f.bucket(x, y, bx, by)) return;
  if (!rounded((x - f.origin_x) / f.step, kx, fx) || !rounded((y - f.origin_y) / f.step, ky, fy)) return;
  max_offset_ = std::fmax(max_offset_, std::fmax(std::fabs(fx), std::fabs(fy)));
  const int r = residue(kx, ky);
  residues_ |= std::uint64_t{1} << r;
  const std::uint64_t cells = f.bucket_nx * f.bucket_ny;
  if (!per_cell_ && cells <= (std::uint64_t{1} << 26)) {
    if (cell_residues_.count != cells) cell_residues_.clearAndInit(static_cast<std::uint32_t>(cells), 0);
    per_cell_ = true;
  }
  if (per_cell_) {
    cell_residues_[static_cast<std::size_t>(bx) * f.bucket_ny + static_cast<std::size_t>(by)] |=
        static_cast<std::uint16_t>(1u << std::min(r, 15));
  }
  std::uint64_t key;
  if (f.keys.key(kx, ky, key)) table_.add(key, element);
}

std::int32_t PointIndex::find(const LookupFrame& f, double x, double y, const double* xs, const double* ys) const {
  if (!f.set) return -1;
  std::int64_t kx, ky;
  double fx, fy;
  if (!rounded((x - f.origin_x) / f.step, kx, fx) || !rounded((y - f.origin_y) / f.step, ky, fy)) return -1;
  // Every element lies within max_offset_ steps of its lattice point, and lattice points lie
  // at least half a step inside their lookup-grid cell: for a point this near a lattice
  // point the elements of its own key are exactly those within the tolerance, in the
  // point's lookup-grid cell, and the first entered is the answer.
  const double sure = 0.499 - max_offset_;
  if (std::fabs(fx) < sure && std::fabs(fy) < sure) {
    const int r = residue(kx, ky);
    if (!(residues_ >> r & 1)) return -1;
    if (per_cell_) {
      std::int64_t qbx, qby;
      f.clamped_bucket(x, y, qbx, qby);
      const std::uint16_t here = cell_residues_[static_cast<std::size_t>(qbx) * f.bucket_ny + static_cast<std::size_t>(qby)];
      if (!(here >> std::min(r, 15) & 1)) return -1;
    }
    std::uint64_t key;
    return f.keys.key(kx, ky, key) ? table_.first(key) : -1;
  }
  std::int64_t qbx, qby;
  f.clamped_bucket(x, y, qbx, qby);
  // An element at the next key lies at least 1 - max_offset_ steps from that key's
  // neighbour; it can be within half a step of the point only when the point is that near
  // the half-way line (with a margin for rounding).
  const double reach = 0.5 - max_offset_ - 1e-6;
  const int x_lo = fx < -reach ? -1 : 0, x_hi = fx > reach ? 1 : 0;
  const int y_lo = fy < -reach ? -1 : 0, y_hi = fy > reach ? 1 : 0;
  std::int32_t best = -1;
  for (int a = x_lo; a <= x_hi; ++a) {
    for (int b = y_lo; b <= y_hi; ++b) {
      std::uint64_t key;
      if (!f.keys.key(kx + a, ky + b, key)) continue;
      for (std::int32_t e = table_.head(key); e >= 0; e = table_.next(e)) {
        if (best >= 0 && e >= best) continue;
        if (!(std::fabs(xs[e] - x) < f.tol && std::fabs(ys[e] - y) < f.tol)) continue;
        std::int64_t ebx, eby;
        if (!f.bucket(xs[e], ys[e], ebx, eby) || ebx != qbx || eby != qby) continue;
        best = e;
      }
    }
  }
  return best;
}

}  // namespace kivran::ortis
