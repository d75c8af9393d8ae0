/*
 * Moves values between the mesh's numbering and the state's order. The table for each kind of
 * element gives the place of every mesh element, so putting scatters through it, taking gathers
 * through it, and places_of rewrites element numbers by it. A kind with an empty table, or a
 * device array, goes through a plain copy instead. Putting and list mapping also mark the shared
 * model's order as fixed; taking leaves the model untouched.
 */
#include "ortis_order.h"

#include <cstring>

#include "ortis_solver_state.h"
#include "ortis_stages.h"

namespace kivran::ortis {

std::size_t ElementOrder::bytes() const {
  std::size_t n = 0;
  for (int k = 0; k < 3; ++k) n += (at[k].size() + of[k].size()) * sizeof(std::int32_t);
  return n;
}

const ElementOrder& element_order() { return solver().m.order; }

namespace {

// dst[to(e)] = src[from(e)] over the mesh's elements of W bytes. The buffers need not be
// aligned to their elements (a restart file's records are read at any offset): each element
// moves as W bytes, which the compiler turns into one load and one store.
template <std::size_t W>
void permute(char* dst, const char* src, std::size_t n, const std::int32_t* at, bool forward) {
  // With at = {2, 0, 1}, forward writes source element 0 to place 2, and backward reads place 2
  // into element 0, so one undoes the other.
  if (forward)
    for (std::size_t e = 0; e < n; ++e) std::memcpy(dst + static_cast<std::size_t>(at[e]) * W, src + e * W, W);
  else
    for (std::size_t e = 0; e < n; ++e) std::memcpy(dst + e * W, src + static_cast<std::size_t>(at[e]) * W, W);
}

void copy_ordered(void* dst, const void* src, std::size_t n, std::size_t width, Elements kind, bool forward) {
  const ElementOrder& o = element_order();
  const std::int32_t* at = o.at[static_cast<int>(kind)].data();
  char* d = static_cast<char*>(dst);
  const char* s = static_cast<const char*>(src);
  if (width == 4)
    permute<4>(d, s, n, at, forward);
  else if (width == 8)
    permute<8>(d, s, n, at, forward);
  else
    for (std::size_t e = 0; e < n; ++e) {
      const std::size_t p = static_cast<std::size_t>(at[e]);
      if (forward)
        std::memcpy(d + p * width, s + e * width, width);
      else
        std::memcpy(d + e * width, s + p * width, width);
    }
}

}  // namespace

void put_elements(StateArray& to, const void* from, std::size_t n, std::size_t width, Elements kind) {
  if (!to.p || !from) return;
  Model& m = solver().m;
  // Set after the null check, so an array that takes nothing leaves the flag alone.
  m.orderFixed = true;
  if (m.order.mesh(kind) || to.device)
    copy_array(to.p, from, n, width, kToDevice);
  else if (on_cpu())
    copy_ordered(to.p, from, n, width, kind, true);
}

void take_elements(void* to, const StateArray& from, std::size_t n, std::size_t width, Elements kind) {
  if (!to || !from.p) return;
  const Model& m = solver().m;
  if (m.order.mesh(kind) || from.device)
    copy_array(to, from.p, n, width, kToHost);
  else if (on_cpu())
    copy_ordered(to, from.p, n, width, kind, false);
}

void places_of(std::int32_t* list, std::size_t n, Elements kind, int base) {
  Model& m = solver().m;
  m.orderFixed = true;
  if (m.order.mesh(kind)) return;
  // With base 1, entry 1 looks up element 0; if its place is 5, the entry becomes 6. Entries below
  // base stay as they are. The list is overwritten, so a second call would map it twice.
  for (std::size_t k = 0; k < n; ++k)
    if (list[k] - base >= 0) list[k] = m.order.place(kind, list[k] - base) + base;
}

}  // namespace kivran::ortis
