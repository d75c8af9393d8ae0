/*
 * Resolves a domain number and a workspace field to a typed span, so that callers need not know
 * where the values live. A slice that the layout made large enough for the grid is used directly;
 * otherwise a zeroed array in one shared store, keyed by domain and field, takes its place. The
 * bind functions refill the field, while the plain ones return it as it stands and create it as
 * zeros when it has no storage yet. Byte flags bypass the slices altogether. Forgetting a domain
 * or resetting drops stored arrays, so spans taken from them earlier must not be used afterwards.
 */
#include "domain_binding/domain_fields.h"

#include <algorithm>
#include <initializer_list>
#include <map>
#include <string>
#include <type_traits>
#include <utility>
#include <vector>

#include "control_passes/first_pass_settings.h"
#include "core/fill_changed.h"
#include "core/large_pages.h"
#include "kivran/module_reset.h"
#include "run_state/setup_s2_state.h"
#include "run_state/workspace_grids.h"

namespace kivran::domain_binding {

namespace rs = kivran::run_state;

namespace {

using Key = std::pair<int, rs::WsField>;

// A field's own storage where its slice is not full size: zeros until written.
struct FieldStore {
  // Map nodes stay put when others are added, so binding a further field leaves spans handed out
  // earlier valid.
  std::map<Key, core::ZeroedArray<real>> reals;
  std::map<Key, core::ZeroedArray<std::int32_t>> ints;
  std::map<Key, core::ZeroedArray<classic_solver::Flag>> flags;
};
// Built on first use, so it is ready even when called during static initialisation.
FieldStore& store() {
  static FieldStore s;
  return s;
}

// Elements the field needs on this grid, which decides whether its slice is full size. With two
// planes, nx = 50 and ny = 40, a kRows field needs 100 elements and a kColumns field 80; other
// extents take two times the grid's cells.
std::size_t elements(const rs::WsFieldSlice& s, const classic_solver::SolverGrid& g) {
  const std::size_t plane = s.extent == rs::WsExtent::kRows      ? static_cast<std::size_t>(g.nx)
                            : s.extent == rs::WsExtent::kColumns ? static_cast<std::size_t>(g.ny)
                                                             : g.cells();
  return static_cast<std::size_t>(s.planes) * plane;
}

// The slice's first element, or null when the layout did not make it full size for the grid.
template <class E>
E* slice_start(int domain, const rs::WsFieldSlice& s, E* base, std::size_t n) {
  // A null base means that the workspace array is absent or of another element type; the caller
  // then falls back to its own storage.
  if (base == nullptr) return nullptr;
  const rs::WorkspaceLayout& layout = rs::setup_s2_state().layout;
  const std::string name(s.slice);
  // A slice larger than needed is accepted, and the caller's span still covers just n elements.
  if (layout.size_of(name, domain) < static_cast<std::int64_t>(n)) return nullptr;
  // Layout offsets count elements from one: offset 501 is base + 500.
  return base + (layout.offset(name, domain) - 1);
}

// Tries the slice first and the store second. Since the choice is worked out again on each call, a
// bind and a later plain read agree as long as the layout, the grid and the workspace pointers are
// unchanged.
template <class E>
std::span<E> field(int domain, rs::WsField f, E* base, std::map<Key, core::ZeroedArray<E>>& own,
                   const classic_solver::SolverGrid& g, bool refill, E fill) {
  const rs::WsFieldSlice& s = rs::ws_field_slice(f);
  const std::size_t n = elements(s, g);
  if (E* p = slice_start(domain, s, base, n)) {
    const std::span<E> view(p, n);
    // A slice's fresh pages are zeros already: only values that differ are written, so a
    // slice cleared to zero stays unbacked until the run writes it.
    if (refill) core::fill_changed(view, fill);
    return view;
  }
  // Indexing creates an empty array for a new key; its size then differs from n, so the next line
  // sizes it.
  core::ZeroedArray<E>& v = own[{domain, f}];
  // A change of grid size refills the array even without refill, and the old values are lost. With
  // the size unchanged and no refill, the contents stay.
  if (refill || v.size() != n) v.assign(n, fill);
  return v;
}

// Picks the workspace array that matches both the element type and the field's kind. Integer and
// logical fields share the 32-bit type, so the kind tells ia from l; a real field asked for as
// integers gets null and ends up in the integer store.
template <class E>
E* array_of(const rs::Workspace5& w, rs::WsKind kind) {
  if constexpr (std::is_same_v<E, real>) {
    return kind == rs::WsKind::kReal ? w.a : nullptr;
  } else {
    return kind == rs::WsKind::kInteger ? w.ia : kind == rs::WsKind::kLogical ? w.l : nullptr;
  }
}

// A flag field a byte each, in storage of its own: the workspace's large pages would back a
// whole 4-byte slice, and more beside it, wherever one of its bytes were written.
std::span<classic_solver::Flag> flag_field_of(int domain, rs::WsField f, const classic_solver::SolverGrid& g,
                                              bool refill, classic_solver::Flag fill) {
  const std::size_t n = elements(rs::ws_field_slice(f), g);
  core::ZeroedArray<classic_solver::Flag>& v = store().flags[{domain, f}];
  // Same rule as for the other stores: a plain read of a flag field that was never bound yields
  // zeros, and one of the same size keeps its flags.
  if (refill || v.size() != n) v.assign(n, fill);
  return v;
}

}  // namespace

std::span<classic_solver::Flag> bind_flag_field(int domain, rs::WsField f, const classic_solver::SolverGrid& g,
                                                classic_solver::Flag fill) {
  return flag_field_of(domain, f, g, true, fill);
}
std::span<classic_solver::Flag> flag_field(int domain, rs::WsField f, const classic_solver::SolverGrid& g) {
  return flag_field_of(domain, f, g, false, 0);
}

std::span<real> bind_real_field(int domain, rs::WsField f, const rs::Workspace5& w, const classic_solver::SolverGrid& g,
                                real fill) {
  return field(domain, f, array_of<real>(w, rs::ws_field_slice(f).kind), store().reals, g, true, fill);
}
std::span<std::int32_t> bind_int_field(int domain, rs::WsField f, const rs::Workspace5& w,
                                       const classic_solver::SolverGrid& g, std::int32_t fill) {
  return field(domain, f, array_of<std::int32_t>(w, rs::ws_field_slice(f).kind), store().ints, g, true, fill);
}
std::span<real> real_field(int domain, rs::WsField f, const rs::Workspace5& w, const classic_solver::SolverGrid& g) {
  return field(domain, f, array_of<real>(w, rs::ws_field_slice(f).kind), store().reals, g, false, real(0));
}
std::span<std::int32_t> int_field(int domain, rs::WsField f, const rs::Workspace5& w, const classic_solver::SolverGrid& g) {
  return field(domain, f, array_of<std::int32_t>(w, rs::ws_field_slice(f).kind), store().ints, g, false, 0);
}

// Makes the same size test as the accessors without creating storage. For a logical field the
// answer concerns the 4-byte slice, not the byte flags, which are kept in the store either way.
bool field_in_slice(int domain, rs::WsField f, const rs::Workspace5& w, const classic_solver::SolverGrid& g) {
  const rs::WsFieldSlice& s = rs::ws_field_slice(f);
  const std::size_t n = elements(s, g);
  return s.kind == rs::WsKind::kReal ? slice_start(domain, s, w.a, n) != nullptr
                                 : slice_start(domain, s, s.kind == rs::WsKind::kInteger ? w.ia : w.l, n) != nullptr;
}

namespace {
// A field wherever the domain keeps it: its workspace slice or, where the slice is not full
// size in this run, the geometry's own grid.
void release_everywhere(int n_domains, std::initializer_list<rs::WsField> fields, const rs::Workspace5& w) {
  for (int d = 1; d <= n_domains; ++d)
    for (const rs::WsField f : fields) {
      // Both releases run for each pair, without first asking which of the two places holds the
      // field.
      rs::release_workspace_field(d, f, w);
      rs::release_own_grid(d, f);
    }
}
}  // namespace

void release_classic_set_up_fields(int n_domains, const rs::Workspace5& w) {
  release_everywhere(n_domains,
                     {rs::WsField::kZCAsRead, rs::WsField::kCwfU, rs::WsField::kCwfV, rs::WsField::kLegacy1,
                      rs::WsField::kLegacy2, rs::WsField::kLegacy3, rs::WsField::kLegacy4, rs::WsField::kLegacy5,
                      rs::WsField::kLegacy6},
                     w);
}

void release_classic_start_levels(int n_domains, const rs::Workspace5& w) {
  // With user routines on, the start levels stay in place for the whole run.
  if (control_passes::first_pass_settings().user_defined_routines) return;
  release_everywhere(n_domains, {rs::WsField::kIWL}, w);
}

void forget_domain_fields(int domain) {
  // Erasing invalidates the iterator, so the loop continues from the one erase returns. Keys of
  // other domains, and the workspace slices, are untouched.
  for (auto it = store().reals.begin(); it != store().reals.end();)
    it = it->first.first == domain ? store().reals.erase(it) : std::next(it);
  for (auto it = store().ints.begin(); it != store().ints.end();)
    it = it->first.first == domain ? store().ints.erase(it) : std::next(it);
  for (auto it = store().flags.begin(); it != store().flags.end();)
    it = it->first.first == domain ? store().flags.erase(it) : std::next(it);
}

void reset_domain_fields() { store() = FieldStore{}; }

// The initialiser registers the reset at program start; the constant itself is never read.
[[maybe_unused]] const bool kResetAdded = add_module_reset(&reset_domain_fields);

}  // namespace kivran::domain_binding
