/*
 * Owns the one sub-grid state of the run and manages the memory in it. Settings are gathered
 * afresh from the control and geometry readers on request, and they decide which optional fields a
 * domain's records get. The records live per domain until they are released, while the temporary
 * lists are sized for a sampling pass and dropped by sgs_free_temp_arrays. The z shape entry count
 * in the state has to be set before a domain's records are allocated, since it sizes their element
 * lists. Running out of memory is returned as a code for records but ends the run for the
 * temporary lists.
 */
#include "subgrid_sampling/sgs_data.h"

#include <algorithm>
#include <new>
#include <string>

#include "commands/control_settings.h"
#include "core/console.h"
#include "core/exit_state.h"
#include "core/line_reader.h"
#include "core/messages.h"
#include "core/numbers.h"
#include "core/text.h"
#include "elevation/tin_sgs.h"
#include "geometry_control/kgc_layer_state.h"
#include "geometry_control/kgc_state.h"
#include "gridded_inputs/gridded_common.h"
#include "kivran/module_reset.h"

namespace kivran::subgrid_sampling {

namespace {

SgsState g_state;
// The constant exists for its initialiser, which registers the reset at program start. The reset
// assigns in place, so references to g_state or a domain stay valid, but pointers into the vectors
// do not.
[[maybe_unused]] const bool kResetAdded = add_module_reset([] { g_state.reset(); });

void both(int log_unit, const std::string& text) { core::write_console_and_log(log_unit, text); }

template <class T>
void release(std::vector<T>& v) {
  // Assigning a fresh vector gives the memory back, where clear() would keep the capacity.
  v = std::vector<T>{};
}

void release_record(SgsRecord& r) { r = SgsRecord{}; }

// The fields of one kind's record; faces carry seven parameters, cells and corners four
// with their highest sample.
void allocate_record(SgsRecord& r, int kind, std::size_t nx, std::size_t ny) {
  const std::size_t n = nx * ny;
  const bool face = kind == kUFace || kind == kVFace;
  r.nx = static_cast<int>(nx);
  r.ny = static_cast<int>(ny);
  // Also marks the record as a face: parameter_count() reads 1 layer as seven parameters and
  // anything else as four.
  r.lowpos_layers = face ? 1 : 2;
  for (int k = 0; k < (face ? 7 : 4); ++k) r.p[static_cast<std::size_t>(k)].assign(n, real(0));
  // On faces zmax stays empty, so code that indexes it must check the kind first.
  if (!face) r.zmax.assign(n, real(0));
  r.zmean.assign(n, real(0));
  r.zmedian.assign(n, real(0));
  r.ztag.assign(n, 0);
  r.zcentre.assign(n, real(0));
  // Low points start at the middle of the element. A 100 x 50 grid takes 10000 entries here for
  // cells and corners, and 5000 for faces.
  r.zlowpos.assign(n * static_cast<std::size_t>(r.lowpos_layers), real(0.5));
}

}  // namespace

SgsState& sgs_state() { return g_state; }

SgsRecord& SgsDomainRecords::of(int kind) {
  switch (kind) {
    case kCell: return zc;
    case kUFace: return zu;
    case kVFace: return zv;
    case kCorner: return zh;
    // This call does not return, so no path leaves the switch without a reference.
    default: sgs_should_not_be_here("element kind " + std::to_string(kind));
  }
}

SgsDomainRecords& sgs_domain(int domain) {
  // Domains are 1-based: 1 to 100 map to array slots 0 to 99.
  if (domain < 1 || domain > kMaxSgsDomains) sgs_should_not_be_here("domain " + std::to_string(domain));
  return g_state.domains[static_cast<std::size_t>(domain - 1)];
}

// Returns a copy, so settings that change later do not reach a caller already holding one. Apart
// from the two sample distances, the values are the same for any domain.
SgsSettings sgs_settings(int domain) {
  const commands::ControlSettings& cs = commands::control_settings();
  const geometry_control::KgcLayerState& ls = geometry_control::kgc_layer_state();
  const geometry_control::KgcRunState& rs = geometry_control::kgc_run_state();
  SgsSettings s;
  s.on = cs.extras.sgs;
  s.approach = cs.extras.sgs_approach;
  s.radius_method = cs.extras.sgs_radius_approach;
  s.zpt_maxmin = cs.extras.sgs_zpt_max_min_approach;
  s.material_on = cs.extras.sgs_material;
  s.depth_method = cs.extras.sgs_depth_interpolation_mode;
  // Zero or a negative percentile leaves the default of 0.5 in place.
  if (cs.extras.sgs_depth_interpolation_percentile > 0)
    s.depth_output_fraction = static_cast<double>(cs.extras.sgs_depth_interpolation_percentile);
  s.map_cutoff_method = cs.map_output.map_cutoff_sgs_mode;
  s.hr_interp_approach = cs.map_output.hr_interpolation_approach;
  s.partial_warning = cs.extras.sgs_partial_grid_update_warning;
  s.zh_sample_ratio = ls.sgs_zh_sample_ratio;
  s.grid_max_null_frac = ls.sgs_grid_max_null_frac;
  s.partial_null_frac1 = ls.sgs_partial_null_frac_1;
  s.partial_null_frac2 = ls.sgs_partial_null_frac_2;
  s.max_sample_freq = rs.sgs_frequency_limit[0];
  s.tin_max_sample_freq = rs.sgs_frequency_limit[1];
  // A domain without an entry keeps -1, which the grid sampling takes as not given and replaces by
  // the raster's cell size.
  if (auto it = ls.sgs_sample_distance.find(domain); it != ls.sgs_sample_distance.end())
    s.grid_sample_distance = it->second;
  if (auto it = ls.sgs_tin_sample_distance.find(domain); it != ls.sgs_tin_sample_distance.end())
    s.tin_sample_distance = it->second;
  s.verbose = gridded_inputs::verbose();
  s.process_all_grid = cs.extras.process_all_grid;
  return s;
}

int sgs_allocate_domain_records(int domain, std::int64_t nx, std::int64_t ny) {
  const SgsSettings s = sgs_settings(domain);
  SgsDomainRecords& d = sgs_domain(domain);
  // Negative sizes are clamped before use as unsigned counts; -1 would otherwise turn into a huge
  // allocation request.
  const std::size_t n = static_cast<std::size_t>(std::max<std::int64_t>(nx, 0));
  const std::size_t m = static_cast<std::size_t>(std::max<std::int64_t>(ny, 0));
  try {
    allocate_record(d.zc, kCell, n, m);
    allocate_record(d.zu, kUFace, n, m);
    allocate_record(d.zv, kVFace, n, m);
    if (s.material_on)
      for (SgsRecord* r : {&d.zu, &d.zv})
        for (auto& f : r->mn) f.assign(n * m, real(0));
    allocate_record(d.zh, kCorner, n, m);
    // The length comes from the earlier sizing scan, so records allocated before that scan get
    // empty z shape lists.
    const std::size_t zsh = static_cast<std::size_t>(std::max<std::int64_t>(g_state.zsh_entry_count, 0));
    d.zsh.kind.assign(zsh, 0);
    d.zsh.i.assign(zsh, 0);
    d.zsh.j.assign(zsh, 0);
    // sgs_deallocate tests the same condition before it releases the map, so the two have to
    // change together.
    if (s.map_cutoff_method > 1) d.map.assign(n * m, real(0));
    d.zc.hav.assign(n * m, real(0));
    d.zh.hav.assign(n * m, real(0));
    if (s.hr_interp_approach > 0) d.zh.zhr.assign(n * m, real(0));
  } catch (const std::bad_alloc&) {
    // Fields allocated before the failure stay held until the domain's records are released.
    return 1;
  }
  return 0;
}

void sgs_release_domain_records(int domain) { sgs_domain(domain) = SgsDomainRecords{}; }

int sgs_allocate_coefficients(int log_unit, std::int64_t nx, std::int64_t ny, std::int64_t& reals,
                              std::int64_t& integers) {
  both(log_unit, "Allocating memory (RAM) for SGS coefficients...");
  // The counters are running totals owned by the caller, and they are raised before the allocation
  // is tried. The figure reported covers everything counted so far: from zero, a 1000 x 1000 grid
  // with a 4-byte real gives (42 x 4 + 4 x 4) million bytes, or 184 Mb.
  reals += 42 * nx * ny;
  integers += 4 * nx * ny;
  const std::int64_t mb =
      (reals * static_cast<std::int64_t>(sizeof(real)) + integers * 4) / 1000000;
  both(log_unit, "Memory required " + core::pad_left(std::to_string(mb), 10) + " Mb.");
  if (sgs_allocate_domain_records(1, nx, ny) != 0) return 1;
  both(log_unit, "...Done");
  return 0;
}

void sgs_init_domain_arrays(int domain, real z) {
  SgsDomainRecords& d = sgs_domain(domain);
  for (SgsRecord* r : {&d.zc, &d.zu, &d.zv, &d.zh}) {
    // Records without memory are skipped, so this may run before all kinds are allocated.
    if (!r->allocated()) continue;
    for (int k = 0; k < r->parameter_count(); ++k)
      std::fill(r->p[static_cast<std::size_t>(k)].begin(), r->p[static_cast<std::size_t>(k)].end(), real(0));
    // Does nothing on faces, whose zmax is empty.
    std::fill(r->zmax.begin(), r->zmax.end(), z);
    std::fill(r->zmean.begin(), r->zmean.end(), z);
    std::fill(r->zmedian.begin(), r->zmedian.end(), z);
    std::fill(r->zcentre.begin(), r->zcentre.end(), z);
    std::fill(r->zlowpos.begin(), r->zlowpos.end(), real(0.5));
  }
}

void sgs_allocate_tmp(std::int64_t count) {
  const std::size_t n = static_cast<std::size_t>(std::max<std::int64_t>(count, 0));
  SgsTemporary& t = g_state.tmp;
  try {
    for (auto& f : t.p) f.assign(n, real(0));
    // -99999 marks an entry as not yet set; sampling fills zmax for cells and corners but leaves
    // the mark on faces.
    for (auto* f : {&t.zmax, &t.zmean, &t.zmedian, &t.zcentre}) f->assign(n, kNoValue);
    t.ztag.assign(n, 0);
    for (auto& f : t.zlowpos) f.assign(n, real(0.5));
    // With no entries zcentre is empty, and allocated() could not tell that from a list that was
    // never allocated without this flag.
    t.allocated_empty = n == 0;
  } catch (const std::bad_alloc&) {
    sgs_fatal("ERROR 3500 - Could not allocate temporary memory (RAM) for temporary SGS zpt array[1].");
  }
  try {
    g_state.tmp_rec.assign(n, geometry_control::XfPoint{});
    g_state.tmp_rec_allocated = true;
    g_state.tmp_zadd.assign(n, kNoValue);
    g_state.tmp_zadd_allocated = true;
  } catch (const std::bad_alloc&) {
    sgs_fatal("ERROR 3500 - Could not allocate temporary memory (RAM) for temporary SGS zpt array[2].");
  }
}

bool sgs_free_temp_arrays() {
  // The TIN sampling state is dropped together with the lists, so nothing needed from it may be
  // read after this call.
  elevation::tin_sgs_state().reset();
  g_state.tmp = SgsTemporary{};
  if (g_state.tmp_rec_allocated) release(g_state.tmp_rec);
  g_state.tmp_rec_allocated = false;
  g_state.tmp_count = 0;
  if (g_state.tmp_zadd_allocated) release(g_state.tmp_zadd);
  g_state.tmp_zadd_allocated = false;
  g_state.sample_count_face = g_state.sample_count_cell = g_state.sample_count_corner = -1;
  return true;
}

void sgs_deallocate(int log_unit, int n_domains) {
  both(log_unit, "Deallocating SGS memory.");
  const SgsSettings s = sgs_settings(1);
  // The upper bound keeps a larger domain count from reaching sgs_domain, which would end the run.
  for (int d = 1; d <= std::min(n_domains, kMaxSgsDomains); ++d) {
    SgsDomainRecords& r = sgs_domain(d);
    release_record(r.zc);
    release_record(r.zu);
    release_record(r.zv);
    release_record(r.zh);
    r.zsh = SgsZShapeList{};
    if (s.map_cutoff_method > 1) release(r.map);
  }
  both(log_unit, "... Finished deallocating SGS memory.");
}

void sgs_fatal(const std::string& line1, const std::string& line2) {
  core::post_message(1, line1, line2);
  core::gis_exits();
}

void sgs_should_not_be_here(const std::string& what) {
  core::console_line("Should not be here [" + what + "] - please contact " + std::string(core::kSupportContact));
  core::gis_exits();
}

}  // namespace kivran::subgrid_sampling
