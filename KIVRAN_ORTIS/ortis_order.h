#pragma once
// The order the state keeps the mesh's cells and faces in. On CPU hardware with blocks
// (ortis_blocks.h) the state keeps them block by block, each block's cells column by column
// and its faces slot by slot, so that a block's fields lie together in memory; on a GPU, or
// without blocks, in the mesh's own numbering. Whatever enters or leaves the library (the
// input calls, the pulls, the restart file, the element lists of links, groups and plot
// output, cell numbers in messages) stays in the mesh's numbering and is mapped here.

#include <cstddef>
#include <cstdint>
#include <vector>

#include "ortis_arrays.h"

namespace kivran::ortis {

enum class Elements : int { kCells = 0, kUFaces = 1, kVFaces = 2 };

struct ElementOrder {
  // Per kind: the place in the state of each element of the mesh's numbering, and the mesh's
  // element at each place; both empty when the state keeps the mesh's own order.
  std::vector<std::int32_t> at[3], of[3];

  bool mesh(Elements k) const { return at[static_cast<int>(k)].empty(); }
  bool mesh() const { return mesh(Elements::kCells) && mesh(Elements::kUFaces) && mesh(Elements::kVFaces); }
  // The place of mesh element e (0-based; a negative number stays as it is), and the mesh's
  // element at place p.
  std::int32_t place(Elements k, std::int32_t e) const {
    const auto& a = at[static_cast<int>(k)];
    return e < 0 || static_cast<std::size_t>(e) >= a.size() ? e : a[static_cast<std::size_t>(e)];
  }
  std::int32_t element(Elements k, std::int32_t p) const {
    const auto& o = of[static_cast<int>(k)];
    return p < 0 || static_cast<std::size_t>(p) >= o.size() ? p : o[static_cast<std::size_t>(p)];
  }
  std::size_t bytes() const;
};

// The model's order, and whether the state keeps the mesh's own.
const ElementOrder& element_order();

// Copies n values of the mesh's numbering into a state array in the state's order (to the
// hardware on a GPU), and n values of a state array out in the mesh's numbering; an array
// the model's options did not ask for takes and gives nothing.
void put_elements(StateArray& to, const void* from, std::size_t n, std::size_t width, Elements kind);
void take_elements(void* to, const StateArray& from, std::size_t n, std::size_t width, Elements kind);

// The same for host tables: dst[place] = src[element] and dst[element] = src[place].
template <class V>
void to_state_order(V* dst, const V* src, std::size_t n, Elements kind) {
  const ElementOrder& o = element_order();
  if (o.mesh(kind)) {
    for (std::size_t e = 0; e < n; ++e) dst[e] = src[e];
    return;
  }
  const std::int32_t* at = o.at[static_cast<int>(kind)].data();
  for (std::size_t e = 0; e < n; ++e) dst[at[e]] = src[e];
}
template <class V>
void to_mesh_order(V* dst, const V* src, std::size_t n, Elements kind) {
  const ElementOrder& o = element_order();
  if (o.mesh(kind)) {
    for (std::size_t e = 0; e < n; ++e) dst[e] = src[e];
    return;
  }
  const std::int32_t* at = o.at[static_cast<int>(kind)].data();
  for (std::size_t e = 0; e < n; ++e) dst[e] = src[at[e]];
}

// Maps a list of mesh element numbers (0-based, or 1-based with one) to places in place.
void places_of(std::int32_t* list, std::size_t n, Elements kind, int base = 0);

}  // namespace kivran::ortis
