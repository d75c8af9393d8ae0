#include "run_state/workspace_grids.h"

#include <map>
#include <string>
#include <type_traits>
#include <vector>

#include "core/exit_state.h"
#include "core/large_pages.h"
#include "core/messages.h"
#include "core/text.h"
#include "geometry_control/domain_2d.h"
#include "kivran/module_reset.h"
#include "run_state/setup_s2_state.h"

namespace kivran::run_state {
namespace {

namespace gc = geometry_control;

// The fields of a domain that have no full-size slice in this run, and the grids last bound.
// Their own storage is zeros until written: the grid of a feature the model does not use
// (the legacy wave and wind grids, the weir factors of a model without weirs) takes no memory.
struct DomainGeometry {
  std::map<WsField, core::ZeroedArray<real>> reals;
  std::map<WsField, core::ZeroedArray<std::int32_t>> ints;
  core::ZeroedArray<std::int32_t> cell_on;
  std::map<WsField, bool> in_workspace;
  gc::KgcGrids grids;
};

std::map<int, DomainGeometry>& geometry_store() {
  static std::map<int, DomainGeometry> s;
  return s;
}

[[maybe_unused]] const bool kResetAdded = add_module_reset([] { geometry_store().clear(); });

[[noreturn]] void stop(std::string_view line1, std::string_view line2 = {}) {
  core::post_message(1, line1, line2);
  core::gis_exits();
}

// Padded cells of the domain as the layout sized them; the current domain's grid must agree.
std::int64_t domain_cells(int domain) {
  const WorkspaceLayout& layout = setup_s2_state().layout;
  const std::int64_t c = layout.size_of(std::string(ws_field_slice(WsField::kZH).slice), domain);
  const gc::Domain2D& dom = gc::domain_2d();
  const std::int64_t grid = static_cast<std::int64_t>(dom.nx) * static_cast<std::int64_t>(dom.ny);
  if (c <= 0 || grid != c)
    stop("ERROR 0098 - The 2D domain's workspace does not match its grid.",
         "2D Domain = " + std::string(core::trim(dom.name)));
  return c;
}

template <class T>
gc::GridView<T> view_at(T* base, std::int64_t offset, int plane, const gc::Domain2D& dom) {
  const std::int64_t c = static_cast<std::int64_t>(dom.nx) * dom.ny;
  return gc::GridView<T>{base + (offset - 1) + plane * c, dom.nx, dom.ny};
}

}  // namespace

void forget_domain_geometry() { geometry_store().clear(); }


gc::KgcGrids bind_domain_grids(int domain, const Workspace5& w) {
  const std::int64_t c = domain_cells(domain);
  const gc::Domain2D& dom = gc::domain_2d();
  const WorkspaceLayout& layout = setup_s2_state().layout;
  DomainGeometry& g = geometry_store()[domain];

  // A field's plane: in the workspace where it holds the field whole, else in the domain's
  // own array, cleared when `clear` says so.
  auto bind = [&](auto* workspace, auto& own, WsField f, int plane, bool clear) {
    const WsFieldSlice& s = ws_field_slice(f);
    const std::string name(s.slice);
    const bool full = workspace != nullptr && layout.size_of(name, domain) >= s.planes * c;
    g.in_workspace[f] = full;
    using Grid = decltype(view_at(workspace, layout.offset(name, domain), plane, dom));
    if (full) return view_at(workspace, layout.offset(name, domain), plane, dom);
    auto& v = own[f];
    if (clear) v.assign(static_cast<std::size_t>(s.planes * c), 0);
    return Grid{v.data() + plane * c, dom.nx, dom.ny};
  };
  auto bind_real = [&](WsField f, int plane = 0) -> gc::RealGrid {
    return bind(w.a, g.reals, f, plane, true);
  };
  // An integer field's later planes keep what its first plane's binding cleared.
  auto bind_int = [&](WsField f, int plane = 0) -> gc::IntGrid {
    return bind(w.ia, g.ints, f, plane, plane == 0);
  };
  // A later plane of a multi-plane field, where its first plane's binding put the field.
  auto later_plane = [&](auto* workspace, auto& own, WsField f, int plane) {
    using Grid = gc::GridView<std::remove_pointer_t<decltype(workspace)>>;
    if (g.in_workspace[f])
      return view_at(workspace, layout.offset(std::string(ws_field_slice(f).slice), domain), plane, dom);
    return Grid{own[f].data() + plane * c, dom.nx, dom.ny};
  };

  gc::KgcGrids k;
  k.code = bind_int(WsField::kCode);
  k.zh = bind_real(WsField::kZH);
  k.zc = bind_real(WsField::kZC);
  k.zu = bind_real(WsField::kZU);
  k.zv = bind_real(WsField::kZV);
  k.zc_as_read = bind_real(WsField::kZCAsRead);
  k.fric = bind_real(WsField::kFric);
  k.cnm = bind_real(WsField::kCnM);
  k.iwl = bind_real(WsField::kIWL);
  k.srf = bind_real(WsField::kSRF);
  k.wrf = {bind_real(WsField::kWrFU), bind_real(WsField::kWrFV)};
  k.cwf = {bind_real(WsField::kCwfU), bind_real(WsField::kCwfV)};
  k.flc = {bind_real(WsField::kFlcU), bind_real(WsField::kFlcV)};
  k.fc_bc = {bind_real(WsField::kFcOpenU), bind_real(WsField::kFcOpenV)};
  const WsField legacy[6] = {WsField::kLegacy1, WsField::kLegacy2, WsField::kLegacy3,
                             WsField::kLegacy4, WsField::kLegacy5, WsField::kLegacy6};
  for (int p = 0; p < 6; ++p) k.legacy[static_cast<std::size_t>(p)] = bind_real(legacy[p]);
  // Multi-plane fields: the first call sizes the storage, the later planes view into it.
  k.mat[0] = bind_int(WsField::kMaterial, 0);
  for (int p = 1; p < 3; ++p) k.mat[static_cast<std::size_t>(p)] = later_plane(w.ia, g.ints, WsField::kMaterial, p);
  k.soil = bind_int(WsField::kSoil);
  k.soil_values[0] = bind_real(WsField::kSoilValues, 0);
  for (int p = 1; p < 4; ++p)
    k.soil_values[static_cast<std::size_t>(p)] = later_plane(w.a, g.reals, WsField::kSoilValues, p);
  // Which cells the check layers draw: the reader's own flags, not a workspace field.
  g.cell_on.assign(static_cast<std::size_t>(c), 0);
  k.cell_on = gc::IntGrid{g.cell_on.data(), dom.nx, dom.ny};
  g.grids = k;

  gc::Domain2D& d = gc::domain_2d();
  auto off = [&](WsField f) {
    return g.in_workspace[f] ? static_cast<long>(layout.offset(std::string(ws_field_slice(f).slice), domain)) : 0L;
  };
  d.offsets[gc::kFieldZC] = off(WsField::kZC);
  d.offsets[gc::kFieldZU] = off(WsField::kZU);
  d.offsets[gc::kFieldZV] = off(WsField::kZV);
  d.offsets[gc::kFieldZH] = off(WsField::kZH);
  d.offsets[gc::kFieldCode] = off(WsField::kCode);
  d.offsets[gc::kFieldMaterial] = off(WsField::kMaterial);
  return k;
}

bool field_in_workspace(int domain, WsField f) {
  const auto it = geometry_store().find(domain);
  if (it == geometry_store().end()) return false;
  const auto jt = it->second.in_workspace.find(f);
  return jt != it->second.in_workspace.end() && jt->second;
}

namespace {
// The whole pages of a slice of `planes` grids or more (a shared or aliased slice, count 0, or
// one of a single element stands for a field kept elsewhere and is left alone).
void release_slice(int domain, std::string_view slice, WsKind kind, int planes, const Workspace5& w) {
  const WorkspaceLayout& layout = setup_s2_state().layout;
  const std::string name(slice);
  const std::int64_t offset = layout.offset(name, domain), count = layout.size_of(name, domain);
  const std::int64_t cells = layout.size_of(std::string(ws_field_slice(WsField::kZH).slice), domain);
  if (offset <= 0 || cells <= 0 || count < planes * cells) return;
  const auto at = [&](auto* base) {
    if (base != nullptr) core::discard_pages(base + (offset - 1), static_cast<std::size_t>(count) * sizeof(*base));
  };
  switch (kind) {
    case WsKind::kReal: at(w.a); break;
    case WsKind::kInteger: at(w.ia); break;
    case WsKind::kLogical: at(w.l); break;
  }
}

WsKind kind_of_slice(std::string_view slice) {
  const char k = slice[slice.rfind('.') + 1];
  return k == 'I' ? WsKind::kInteger : k == 'L' ? WsKind::kLogical : WsKind::kReal;
}
}  // namespace

void release_workspace_field(int domain, WsField f, const Workspace5& w) {
  const WsFieldSlice& s = ws_field_slice(f);
  // Only a slice that holds the field whole is the field's own.
  if (s.extent != WsExtent::kCells) return;
  release_slice(domain, s.slice, s.kind, s.planes, w);
}

void release_classic_unused_slices(int domain, const Workspace5& w) {
  for (const std::string_view slice : kClassicUnusedSlices) release_slice(domain, slice, kind_of_slice(slice), 1, w);
}

void release_own_grid(int domain, WsField f) {
  const auto it = geometry_store().find(domain);
  if (it == geometry_store().end()) return;
  DomainGeometry& g = it->second;
  const auto at = [](auto& own, WsField field) {
    const auto jt = own.find(field);
    if (jt != own.end() && !jt->second.empty())
      core::discard_pages(jt->second.data(), jt->second.size() * sizeof(*jt->second.data()));
  };
  at(g.reals, f);
  at(g.ints, f);
}

void release_check_cell_flags(int domain) {
  const auto it = geometry_store().find(domain);
  if (it == geometry_store().end() || it->second.cell_on.empty()) return;
  core::ZeroedArray<std::int32_t>& on = it->second.cell_on;
  core::discard_pages(on.data(), on.size() * sizeof(std::int32_t));
}

const gc::KgcGrids& domain_geometry(int domain) {
  static const gc::KgcGrids none{};
  const auto it = geometry_store().find(domain);
  return it == geometry_store().end() ? none : it->second.grids;
}

}  // namespace kivran::run_state
