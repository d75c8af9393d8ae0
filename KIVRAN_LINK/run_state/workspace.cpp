/*
 * Works out where each named slice of the run's workspace starts in five arrays, one per element
 * kind, and reports the memory this takes. For a domain, lay_out_domain sends the inputs through
 * the component groups, which append, share or alias slices at the running positions next_, and
 * finish_domain reports and stores them. Links and model-wide slices carry on from next_ in the
 * same arrays. lay_out_model_first must come before lay_out_model_rest, which uses its mesh counts
 * and temporary start, and finish closes the totals. Slices are then looked up by name.
 */
#include "run_state/workspace.h"

#include <algorithm>
#include <cmath>

#include "core/console.h"
#include "core/line_reader.h"
#include "core/not_available.h"
#include "core/numbers.h"
#include "core/text.h"
#include "run_state/workspace_services.h"

namespace kivran::run_state {

namespace {
// Bytes per element by array kind; the REAL entry is 0 because its width is the run's choice and
// is passed in as w.
constexpr std::array<int, 5> kFixedBytes{0, 4, 4, 8, 4};

using core::trimmed_int;
// Rounds up for a >= 0 and b > 0: 5 bytes in units of 4 give (5 + 3) / 4 = 2.
std::int64_t ceil_div(std::int64_t a, std::int64_t b) { return (a + b - 1) / b; }
}  // namespace

// Takes element counts, not bytes. With w = 8, 1000 REAL, 500 integer and 100 kReal8 elements come
// to 8000 + 2000 + 800 = 10800 bytes.
std::int64_t workspace_bytes(const WsPositions& e, int w) {
  std::int64_t b = e[kReal] * w;
  for (int a = kInteger; a <= kText4; ++a) b += e[a] * kFixedBytes[a];
  return b;
}

// Decimal megabytes, cut and not rounded, so 1999999 bytes are reported as 1.
std::int64_t megabytes(std::int64_t bytes) { return bytes / 1000000; }

// Returns one more than the number of intervals, and at least 1. The negated tests also send a NaN
// span or interval to the single record. For 3610 s at 60 s the classic branch rounds 60.17 to 60
// and returns 61, while the other rounds up to 61 and returns 62, so that the part interval at the
// end has a record.
std::int64_t mass_balance_record_count(double span_s, double interval_s, bool classic) {
  if (!(interval_s > 0.0) || !(span_s > 0.0)) return 1;
  if (classic) return std::max<std::int64_t>(std::llround(span_s / interval_s) + 1, 1);
  // An end within a millisecond of a record time takes no record of its own, as the coupling
  // step counts a target that close as reached.
  constexpr double kReached = 0.001;
  // At 3600.0005 s and 60 s the quotient falls just under 60, so ceil gives 60 and the result is
  // 61 rather than 62.
  return std::max<std::int64_t>(static_cast<std::int64_t>(std::ceil((span_s - kReached) / interval_s)) + 1, 1);
}

// The header elements at the front of each array count as taken. Positions are 1-based, and next_
// is the first free one.
WorkspaceLayout::WorkspaceLayout() {
  stored_ = {kHeaderElements, kHeaderElements, kHeaderElements, kHeaderElements, kHeaderTextCells};
  for (int a = 0; a < 5; ++a) next_[a] = stored_[a] + 1;
}

// Gives 0 for a name that was not laid out; booked positions start behind the header, so 0 cannot
// be a booked slice. A domain beyond the table makes at() throw.
std::int64_t WorkspaceLayout::offset(const std::string& name, int domain) const {
  const auto it = offsets_.find(name);
  return it == offsets_.end() ? 0 : it->second.at(static_cast<std::size_t>(domain));
}
// Shared and aliased slices also report 0 here, so a size of 0 does not mean that the name is
// unknown.
std::int64_t WorkspaceLayout::size_of(const std::string& name, int domain) const {
  const auto it = counts_.find(name);
  return it == counts_.end() ? 0 : it->second.at(static_cast<std::size_t>(domain));
}
// Model-wide slices have maps of their own, so a name booked by model_append is found here and not
// through offset().
std::int64_t WorkspaceLayout::model_offset(const std::string& name) const {
  const auto it = model_offsets_.find(name);
  return it == model_offsets_.end() ? 0 : it->second;
}
std::int64_t WorkspaceLayout::model_size_of(const std::string& name) const {
  const auto it = model_counts_.find(name);
  return it == model_counts_.end() ? 0 : it->second;
}

// Books count elements for the current domain_ and moves the running position on: with next_ at
// 101, a count of 50 returns 101 and leaves 151. A count of 0 takes no space, so the following
// slice of that kind gets the same offset. Booking a name again in the same domain overwrites its
// entry without giving the old space back.
std::int64_t WorkspaceLayout::append(WsArray a, std::int64_t count, const std::string& name) {
  const std::string key = name;
  const std::int64_t off = next_[a];
  offsets_[key][static_cast<std::size_t>(domain_)] = off;
  counts_[key][static_cast<std::size_t>(domain_)] = count;
  next_[a] += count;
  return off;
}

void WorkspaceLayout::share(WsArray a, const std::string& name) {
  offsets_[name][static_cast<std::size_t>(domain_)] = first_[a];
  counts_[name][static_cast<std::size_t>(domain_)] = 0;
}

// The other name must already be laid out in this domain, or offset() yields 0. Both names then
// lead to the same elements, and the count of 0 marks that this one has no space of its own.
void WorkspaceLayout::alias(const std::string& name, const std::string& other) {
  offsets_[name][static_cast<std::size_t>(domain_)] = offset(other, domain_);
  counts_[name][static_cast<std::size_t>(domain_)] = 0;
}

// Works as append does, but for slices that exist once per model. It advances the same next_, so
// these slices follow whatever was laid out last.
std::int64_t WorkspaceLayout::model_append(WsArray a, std::int64_t count, const std::string& name) {
  const std::int64_t off = next_[a];
  model_offsets_[name] = off;
  model_counts_[name] = count;
  next_[a] += count;
  return off;
}

void WorkspaceLayout::both(const std::string& text) const { core::write_console_and_log(log_unit_, text); }

// The difference from before is what the component appended, so shared and aliased slices add
// nothing to the figure. It reads w_ and domain_label_, which lay_out_domain sets first.
void WorkspaceLayout::component_line(std::string_view label, const WsPositions& before) {
  WsPositions d{};
  for (int a = 0; a < 5; ++a) d[a] = next_[a] - before[a];
  both(domain_label_ + std::string(label) + core::pad_left(trimmed_int(megabytes(workspace_bytes(d, w_))), 10) +
       " Mb");
}

// The model-wide counterpart of component_line, without a domain label; the caller renews before
// itself for each group.
void WorkspaceLayout::group_line(std::string_view label, const WsPositions& before) {
  WsPositions d{};
  for (int a = 0; a < 5; ++a) d[a] = next_[a] - before[a];
  both(std::string(label) + core::pad_left(trimmed_int(megabytes(workspace_bytes(d, w_))), 10) + " Mb");
}

// One domain's named slices, comp.R1, comp.I2 and so on, each in the array of its kind, and
// the memory line of each component as it is laid out.
struct DomainSlices {
  WorkspaceLayout& w;
  // Positions at the last memory line. line() moves them on after printing, so that each component
  // is measured alone.
  WsPositions before;
  // These helpers build the names that offset() is later asked for: R with grid and 3 books REALs
  // under grid.R3. The numbers are therefore part of the interface, and renumbering a slice
  // changes what its readers find.
  void R(const std::string& comp, int k, std::int64_t n) { w.append(kReal, n, comp + ".R" + std::to_string(k)); }
  void I(const std::string& comp, int k, std::int64_t n) { w.append(kInteger, n, comp + ".I" + std::to_string(k)); }
  void L(const std::string& comp, int k, std::int64_t n) { w.append(kLogical, n, comp + ".L" + std::to_string(k)); }
  void D(const std::string& comp, int k, std::int64_t n) { w.append(kReal8, n, comp + ".D" + std::to_string(k)); }
  void C(const std::string& comp, int k, std::int64_t n) { w.append(kText4, n, comp + ".C" + std::to_string(k)); }
  void Rsh(const std::string& comp, int k) { w.share(kReal, comp + ".R" + std::to_string(k)); }
  void Ish(const std::string& comp, int k) { w.share(kInteger, comp + ".I" + std::to_string(k)); }
  void Lsh(const std::string& comp, int k) { w.share(kLogical, comp + ".L" + std::to_string(k)); }
  void line(std::string_view label) {
    w.component_line(label, before);
    before = w.next_;
  }

  // The components in groups, as the workspace holds them one after the other.
  void grid_components(const DomainLayoutInputs& d, const LayoutSettings& s);
  void constriction_components(const DomainLayoutInputs& d, const LayoutSettings& s);
  void module_components(const DomainLayoutInputs& d, const LayoutSettings& s);
  void forcing_components(const DomainLayoutInputs& d, const LayoutSettings& s);
  void boundary_components(const DomainLayoutInputs& d, const LayoutSettings& s);
  void result_components(const DomainLayoutInputs& d, const LayoutSettings& s);
  void output_components(const DomainLayoutInputs& d, const LayoutSettings& s);
};

// The grid data and the infiltration grids.
void DomainSlices::grid_components(const DomainLayoutInputs& d, const LayoutSettings& s) {
  const std::int64_t c = d.cells();
  // With ram_optimisation some slices are shared instead of booked, here and in the groups below.
  // The branches define the same names either way, so a lookup does not fall back to offset 0.
  const bool ram = s.ram_optimisation;
  // Grid data.
  for (int k = 1; k <= 5; ++k) R("grid", k, c);
  for (int k = 6; k <= 9; ++k) {
    // Without sgs, slices 6 to 9 are second names for 2 to 5, grid.R6 for grid.R2 and so on, which
    // is why the loop above has to come first.
    if (s.sgs) R("grid", k, c);
    else w.alias("grid.R" + std::to_string(k), "grid.R" + std::to_string(k - 4));
  }
  if (ram) Rsh("grid", 10); else R("grid", 10, c);
  R("grid", 11, c);
  for (int k = 12; k <= 15; ++k) { if (ram) Rsh("grid", k); else R("grid", k, c); }
  R("grid", 16, c);
  R("grid", 17, c);
  if (ram && !s.map_ss) Rsh("grid", 18); else R("grid", 18, c);
  if (ram) Rsh("grid", 19); else R("grid", 19, 2 * c);
  // A switched-off option gets one element instead of none, so its name still has a position of
  // its own.
  R("grid", 20, s.gridded_rainfall ? c : 1);
  R("grid", 21, s.map_rfc_or_rfr ? 2 * c : 1);
  R("grid", 22, c);
  R("grid", 23, s.auto_terminate ? c : 1);
  R("grid", 24, s.auto_terminate ? c : 1);
  R("grid", 25, s.map_dt ? c : 1);
  R("grid", 26, s.map_rfml ? c : 1);
  I("grid", 1, c);
  // c / 4 + 1 four-byte integers have room for at least c bytes: 10 cells give 3 elements, or 12
  // bytes.
  I("grid", 2, s.manning_depth_tables ? c / 4 + 1 : 1);
  I("grid", 3, s.manning_depth_tables ? c / 4 + 1 : 1);
  I("grid", 4, 3 * c);
  I("grid", 5, d.stream_boundaries ? c : 1);
  I("grid", 6, s.auto_terminate ? c : 1);
  L("grid", 1, s.auto_terminate ? c : 1);
  line(": Grid data memory ............... ");

  // Infiltration.
  I("infil", 1, d.infiltration ? c : 1);
  R("infil", 1, d.infiltration ? 4 * c : 1);
  if (d.infiltration) {
    line(": Infiltration data memory ....... ");
  } else {
    core::console_line(w.domain_label_ + ": No infiltration data memory required. ");
    // No memory line is printed in this branch, so the baseline is moved by hand; otherwise the
    // one-element slots would count towards the next component.
    before = w.next_;
  }
}

// Variable Z and layered flow constrictions, sub-domain linking, flow constrictions, weirs and
// the viscosity factor.
void DomainSlices::constriction_components(const DomainLayoutInputs& d, const LayoutSettings& s) {
  const std::int64_t c = d.cells();
  const bool ram = s.ram_optimisation;
  // Variable Z and layered flow constrictions.
  const std::int64_t nv = std::max(d.variable_z_zpt_count, 1);
  const std::int64_t nf = std::max(d.fc_side_count, 1);
  const std::int64_t nl = std::max(d.layered_fc_side_count, 1);
  D("vz", 1, nv);
  D("vz", 2, nv);
  // Entry k - 1 is the size of slice k, so the order of the list is the numbering: vz.I2 has 5 *
  // nv elements and vz.I6 to vz.I8 have nf. The counts were raised to at least 1 above, so a
  // domain without such shapes still gets nonempty slices.
  const std::array<std::int64_t, 11> vi{nv, 5 * nv, 3 * nv, nv, nv, nf, nf, nf, nl, nl, nl};
  for (int k = 1; k <= 11; ++k) I("vz", k, vi[static_cast<std::size_t>(k - 1)]);
  const std::array<std::int64_t, 9> vr{8 * nv, 2 * nv, 3 * nf, 3 * nf, 3 * nf, 2 * nf, 2 * nl, nl, nl};
  for (int k = 1; k <= 9; ++k) R("vz", k, vr[static_cast<std::size_t>(k - 1)]);
  line(": Variable Z and Layered FC memory ");

  // Sub-domain linking.
  I("sdlink", 1, s.embedded_domains ? c : 1);
  for (int k = 1; k <= 2; ++k) { if (ram) Lsh("sdlink", k); else L("sdlink", k, c); }
  // These depend on this domain being embedded, whereas sdlink.I1 above goes by embedded_domains
  // in the settings.
  for (int k = 1; k <= 4; ++k) R("sdlink", k, d.embedded ? c : 1);
  line(": Sub-domain linking memory ...... ");

  // Flow constrictions.
  if (!d.fc_input) {
    // Defines the same seven names as the other branch, so readers need not test fc_input before
    // they look up an offset.
    for (int k = 1; k <= 7; ++k) R("fc", k, 1);
  } else {
    for (int k = 1; k <= 4; ++k) R("fc", k, c);
    R("fc", 5, d.fc_cells ? c : 1);
    R("fc", 6, c);
    R("fc", 7, c);
  }
  line(": Flow constrictions memory ...... ");

  // Weirs and viscosity factor.
  for (int k = 1; k <= 2; ++k) {
    // The two modes test different switches: weir_or_cwf_layers under ram optimisation, weirs_used
    // without it.
    if (ram) { if (s.weir_or_cwf_layers) R("weir", k, c); else Rsh("weir", k); }
    else R("weir", k, s.weirs_used ? c : 1);
  }
  R("weir", 3, c);
  R("weir", 4, c);
  if (ram && !s.map_t) Rsh("weir", 5); else R("weir", 5, c);
  // The alias needs weir.R5 from the line above. Without ram optimisation that slice is booked in
  // full, so weir.R6 has c elements behind it although its own count is 0.
  if (ram) Rsh("weir", 6); else w.alias("weir.R6", "weir.R5");
  if (ram) Rsh("weir", 7); else R("weir", 7, s.viscosity_method_b ? c : 1);
  line(": Weirs and viscosity factor memory");
}

// The modules' slices: morphology, advection-dispersion and the user-defined arrays.
void DomainSlices::module_components(const DomainLayoutInputs& d, const LayoutSettings& s) {
  const std::int64_t c = d.cells();
  // Morphology: the module takes its own slices behind ours, one-element ones in a domain
  // without it, so that every domain's offsets are defined.
  if (s.morphology && s.solver_select == 1) {
    // The hook gets next_, the positions from which the next append continues. It is called for
    // domains with and without morphology, and d.morphology tells it which case it has.
    core::need(s.morphology_slices, "The morphology module is")(d.morphology, w.domain_, d.np(), d.mp(), w.next_);
    if (d.morphology) line(": Morphology memory .............. ");
  }

  // Advection-dispersion.
  if (d.advection_dispersion) {
    core::need(s.advection_dispersion_slices, "The advection-dispersion module is")(w.domain_, d.np(), d.mp(),
                                                                            w.next_);
    R("ad", 1, c);
    L("ad", 1, c);
    line(": AD memory ...................... ");
  } else {
    // Taken before ad.R1 is booked. With r1 = 100, ad.R1 stands at 100 and ad.module1 to
    // ad.module7 at 101 to 107, while the running REAL position moves only to 101.
    const std::int64_t r1 = w.next_[kReal];
    R("ad", 1, 1);
    L("ad", 1, 1);
    // The module's offsets rest on the one-element slots that follow; it never writes them.
    for (int k = 1; k <= 7; ++k) {
      w.offsets_["ad.module" + std::to_string(k)][static_cast<std::size_t>(w.domain_)] = r1 + k;
      w.counts_["ad.module" + std::to_string(k)][static_cast<std::size_t>(w.domain_)] = 0;
    }
    before = w.next_;
  }

  // User-defined arrays.
  if (s.user_defined_arrays) {
    // The settings give counts per cell: ud_real = 3 with 1000 cells books 3000 REALs, and a count
    // of 0 leaves that slice empty.
    I("ud", 1, s.ud_integer * c);
    R("ud", 1, s.ud_real * c);
    L("ud", 1, s.ud_logical * c);
    line(": User Defined memory ............ ");
  } else {
    I("ud", 1, 1);
    R("ud", 1, 1);
    L("ud", 1, 1);
    before = w.next_;
  }
}

// Pressure, wind and waves, and the general grids.
void DomainSlices::forcing_components(const DomainLayoutInputs& d, const LayoutSettings& s) {
  const std::int64_t c = d.cells();
  const bool ram = s.ram_optimisation;
  // Pressure, wind and waves.
  const bool wind_full = s.any_wind_wave || s.wave_flag || s.cyclone;
  // Conflicting settings are reported before a wind slice is booked. The external stress check
  // sits inside this branch because external stress conflicts only with wind, waves or a cyclone.
  if (wind_full) {
    if (s.external_stress)
      s2_fatal("ERROR 2649 - External Stress File incompatible with wind, wave or cyclone boundaries.");
    if (s.is_grid_or_quadtree())
      s2_fatal("ERROR 2320 - VELIX or GPU Solver does not yet support Wind, Wave or Cyclone functionality.");
  }
  // Three conditions size one run of slices: 1 to 7 by wind_full, 8 to 13 by external_stress and
  // 14 by cyclone alone.
  for (int k = 1; k <= 7; ++k) R("wind", k, wind_full ? c : 1);
  for (int k = 8; k <= 13; ++k) R("wind", k, s.external_stress ? c : 1);
  R("wind", 14, s.cyclone ? c : 1);
  line(": Pressure, wind and waves memory  ");

  // General.
  for (int k = 1; k <= 6; ++k) { if (ram) Rsh("gen", k); else R("gen", k, c); }
  line(": General Memory ................. ");
}

// The boundary conditions and the wind and wave boundaries, sized by the boundary record.
void DomainSlices::boundary_components(const DomainLayoutInputs& d, const LayoutSettings& s) {
  const std::int64_t c = d.cells();
  // Boundary conditions.
  const BcSizeRecord& b = d.bc;
  {
    // A slice is numbered by its place in this list: nht sizes bc.I1 to bc.I5, nhs bc.I6 to bc.I9,
    // and the list ends at bc.I68. An entry added or dropped in the middle shifts the numbers
    // behind it, so the readers of those names would have to change too.
    std::vector<std::int64_t> ints;
    auto rep = [&](int n, std::int64_t v) { for (int k = 0; k < n; ++k) ints.push_back(v); };
    rep(5, b.nht);
    rep(4, b.nhs);
    rep(5, b.nhq);
    rep(9, b.nhx);
    rep(6, b.nsx);
    // This is bc.I30, which keeps its place with one element under the other solvers so that the
    // later numbers stay the same.
    rep(1, s.is_grid_or_quadtree() ? b.nsx : 1);
    rep(5, b.nqt);
    rep(3, b.nqc);
    rep(5, b.nst);
    rep(7, b.nsh);
    const std::int64_t sa = b.sa_input_count;
    for (std::int64_t v : {sa, sa * b.max_sa_cells, sa * b.max_sa_cells, sa, sa}) ints.push_back(v);
    rep(5, b.nvgt);
    rep(5, b.nvt);
    rep(3, b.nvc);
    for (std::size_t k = 0; k < ints.size(); ++k) I("bc", static_cast<int>(k + 1), ints[k]);
    // Room for tables is the count times the longest length, widened to 64 bits before multiplying
    // so that the product is not formed in a narrower type. With nht = 3 and a length of 100, ht
    // is 300, and bc.R3, bc.R4 and bc.R5 get 300, 300 and 900 elements.
    const std::int64_t ht = std::int64_t{b.nht} * b.ht_max_length, hq = std::int64_t{b.nhq} * b.hq_max_length;
    const std::int64_t qt = std::int64_t{b.nqt} * b.qt_max_length, st = std::int64_t{b.st_max_length} * b.nst;
    const std::int64_t sh = std::int64_t{b.nsh} * b.sh_max_length, vg = std::int64_t{b.nvgt} * b.vg_max_length;
    const std::int64_t vt = std::int64_t{b.nvt} * b.vt_max_length;
    const bool rain_cells = s.rainfall_layer_cells || s.gridded_rainfall;
    // The place in the list is again the slice number, up to bc.R48. Three entries depend on
    // switches: bc.R22 needs advection-dispersion with solver_select 2, while bc.R38 and bc.R39
    // need rainfall by cell, the latter once per gauge.
    const std::vector<std::int64_t> reals{
        c, c, ht, ht, 3 * ht, 4 * std::int64_t{b.nhs} * b.hs_max_length, hq, hq, 3 * hq, b.nhq, b.nhq,
        b.nhx, b.nhx, b.nhx, b.nhx, b.nhx, 9 * std::int64_t{b.nsx}, b.nsx, b.nsx, 2 * std::int64_t{b.nsx}, b.nsx,
        (d.advection_dispersion && s.solver_select == 2) ? b.nsx : 1, b.nqt, qt, qt, 3 * qt, b.nqc, b.nqc, st, st,
        3 * st, sh, sh, 3 * sh, b.nsh, 4 * sa, 46 * sa, rain_cells ? c : 1, rain_cells ? c * b.rf_gauge_count : 1,
        vg, vg, 3 * vg, b.nvt, vt, vt, 3 * vt, b.nvc, b.nvc};
    for (std::size_t k = 0; k < reals.size(); ++k) R("bc", static_cast<int>(k + 1), reals[k]);
    const std::array<std::int64_t, 12> logs{b.nht, b.nhq, b.nhx, b.nhx, b.nhx, b.nsx,
                                            b.nsx, b.nqt, b.nst, b.nsh, b.nvgt, b.nvt};
    for (std::size_t k = 0; k < logs.size(); ++k) L("bc", static_cast<int>(k + 1), logs[k]);
    // Eight text elements of four bytes each, so 32 bytes per sa input.
    C("bc", 1, 8 * sa);
  }
  line(": Boundary conditions memory ..... ");

  // Wind and wave boundaries.
  {
    // The slices below are sized by nwp + 4, so they are nonempty even when nwp is 0. With nwp = 3
    // and wl = 50, k is 7, wbc.R1 has 350 elements and wbc.R4 has 3150.
    const std::int64_t k = std::int64_t{b.nwp} + 4;
    const std::int64_t wl = b.wp_max_length;
    if (s.any_wind_wave || s.wave_radiation_stresses) {
      for (int j = 1; j <= 5; ++j) I("wbc", j, k);
      L("wbc", 1, k);
      const std::array<std::int64_t, 6> r{wl * k, wl * k, 2 * wl * k, 9 * wl * k, k, 2 * k};
      for (int j = 1; j <= 6; ++j) R("wbc", j, r[static_cast<std::size_t>(j - 1)]);
      // With nwp below 2 the slices that follow stay at one element, even when
      // wind_wave_boundaries is set.
      const bool own = d.wind_wave_boundaries && b.nwp >= 2;
      I("wbc", 6, own ? 3 * c : 1);
      I("wbc", 7, own ? k * k : 1);
      I("wbc", 8, own ? 3 * std::int64_t{b.wp_table_length} : 1);
      for (int j = 9; j <= 14; ++j) I("wbc", j, own ? k : 1);
      R("wbc", 7, own ? 3 * c : 1);
      L("wbc", 2, own ? k : 1);
    } else {
      for (int j = 1; j <= 14; ++j) I("wbc", j, 1);
      for (int j = 1; j <= 7; ++j) R("wbc", j, 1);
      L("wbc", 1, 1);
      L("wbc", 2, 1);
    }
    // These four take nbc elements in either case, so they stand outside the branch.
    for (int j = 15; j <= 18; ++j) I("wbc", j, b.nbc);
  }
  line(": Wind & waves boundary memory ... ");
}

// The hydraulic results, maximums, mass-balance tracking and minimums.
void DomainSlices::result_components(const DomainLayoutInputs& d, const LayoutSettings& s) {
  const std::int64_t c = d.cells();
  const bool ram = s.ram_optimisation;
  // Hydraulic results.
  R("hyd", 1, c);
  R("hyd", 2, c);
  R("hyd", 3, 2 * c);
  R("hyd", 4, 2 * c);
  for (int k = 5; k <= 10; ++k) R("hyd", k, c);
  for (int k = 11; k <= 12; ++k) { if (ram) Rsh("hyd", k); else R("hyd", k, c); }
  if (ram) Rsh("hyd", 13); else R("hyd", 13, (s.map_r && s.solver_select == 1) ? 2 * c : 1);
  if (s.map_rc) {
    R("hyd", 14, c);
    // With map_rc but no maximums this slice is empty, and its offset is the one that the next
    // REAL slice gets.
    R("hyd", 15, s.maximums ? c : 0);
  } else {
    R("hyd", 14, 1);
    w.alias("hyd.R15", "hyd.R14");
  }
  for (int k = 1; k <= 4; ++k) L("hyd", k, c);
  if (ram) Lsh("hyd", 5); else L("hyd", 5, s.wet_dry_method_b ? c : 1);
  for (int k = 6; k <= 10; ++k) L("hyd", k, c);
  I("hyd", 1, c);
  {
    // Sizes of hyd.I2 to hyd.I7 in order, hence the index k - 2; hyd.I1 was booked above and is
    // not shared under ram optimisation.
    const std::array<std::int64_t, 6> n{d.np(), c, d.mp(), c, d.mp(), c};
    for (int k = 2; k <= 7; ++k) { if (ram) Ish("hyd", k); else I("hyd", k, n[static_cast<std::size_t>(k - 2)]); }
  }
  line(": Hydraulic results memory ....... ");

  // Maximums.
  if (!s.maximums) {
    for (int k = 1; k <= 3; ++k) R("max", k, 1);
    L("max", 1, 1);
    for (int k = 4; k <= 6; ++k) R("max", k, 1);
  } else {
    // Time tracking doubles slices 5 and 6 and leaves 1 to 4 as they are. With 1000 cells,
    // time_cutoff and n_cut = 2, max.R4 has 4 * 1000 * 3 = 12000 elements.
    const std::int64_t t = s.maximums_track_time ? 2 : 1;
    for (int k = 1; k <= 3; ++k) R("max", k, 2 * c);
    L("max", 1, c);
    R("max", 4, s.time_cutoff ? 4 * c * (s.n_cut + 1) : c);
    R("max", 5, 2 * c * t * s.n_hazard);
    R("max", 6, 2 * c * t * s.n_types);
  }
  line(": Maximums results memory ........ ");

  // Mass-balance tracking.
  if (ram) Rsh("mbt", 1); else R("mbt", 1, (s.mass_balance_output || s.mass_balance_corrector) ? 3 * c : 1);
  line(": Mass balance tracking memory ... ");

  // Minimums.
  for (int k = 1; k <= 3; ++k) R("min", k, s.minimums ? c : 1);
  L("min", 1, s.minimums ? c : 1);
  R("min", 4, s.minimums ? c : 1);
  line(": Minimums results memory ........ ");
}

// The 2D grid indexing, the high-resolution output, plot output and longitudinal output.
void DomainSlices::output_components(const DomainLayoutInputs& d, const LayoutSettings& s) {
  const std::int64_t c = d.cells();
  const bool quadtree = s.solver_select == 3;
  // 2D grid indexing.
  for (int z = 0; z <= s.zone_count; ++z) w.append(kLogical, c, "idx.zone" + std::to_string(z));
  // The two indexing schemes trade space under the same names. With single_index, R1, R2, I1 and
  // I2 grow with the cells and I3 to I6 have one element; otherwise the first four shrink and the
  // others grow with the resolution factor. For 1000 cells, a factor of 4 and 3 zones, idx.I6 has
  // 12000 elements.
  if (s.single_index) {
    R("idx", 1, 3 * c);
    R("idx", 2, c);
    I("idx", 1, c);
    I("idx", 2, c);
    for (int k = 3; k <= 6; ++k) I("idx", k, 1);
  } else {
    const std::int64_t f = s.resolution_factor;
    R("idx", 1, 3);
    R("idx", 2, 1);
    I("idx", 1, 1);
    I("idx", 2, 1);
    for (int k = 3; k <= 5; ++k) I("idx", k, c * f);
    I("idx", 6, c * f * s.zone_count);
  }
  I("idx", 7, s.map_cutoff_vector ? c : 1);
  line(": 2D grid indexing memory ........ ");

  // High-resolution GUX output.
  if (s.high_res_output) {
    for (int k = 1; k <= 6; ++k) R("gux", k, 4 * c);
    R("gux", 7, 2 * c);
    R("gux", 8, s.maximums ? 4 * c : 1);
    // A time cutoff multiplies this slice: n_cut = 2 gives 8 * 3 = 24 elements per cell, against 8
    // without it.
    R("gux", 9, s.maximums ? (s.time_cutoff ? 8 * c * (s.n_cut + 1) : 8 * c) : 1);
    R("gux", 10, s.maximums ? 4 * c : 1);
    R("gux", 11, s.maximums ? 4 * c : 1);
    R("gux", 12, s.maximums && s.q_output_open ? 4 * c : 1);
    R("gux", 13, s.maximums && s.q_output_open ? 4 * c : 1);
    R("gux", 14, s.maximums && s.e_output_open ? 4 * c : 1);
    // Sized by the hazard count even when maximums are off, unlike slices 8 to 14.
    R("gux", 15, 4 * c * s.n_hazard);
    for (int k = 16; k <= 19; ++k) R("gux", k, s.minimums ? 4 * c : 1);
  } else {
    for (int k = 1; k <= 19; ++k) R("gux", k, 1);
  }
  line(": GUX High Res format memory ..... ");

  // Plot output.
  {
    const std::int64_t npo = d.po_location_count;
    const std::int64_t nt = s.ts_table_length;
    for (int k = 1; k <= 5; ++k) I("po", k, quadtree ? 1 : npo);
    for (int k = 1; k <= 4; ++k) R("po", k, quadtree ? 1 : npo);
    // Holds nt values for one more column than there are plot locations: 4 locations and a table
    // length of 100 give 500 elements.
    R("po", 5, (npo + 1) * nt);
    R("po", 6, (s.solver_select == 2 && s.po_online) ? (npo + 1) * nt : 1);
    C("po", 1, 8 * npo);
    L("po", 1, npo);
    const std::int64_t p1 = d.po_line_count;
    // A size in bytes turned into REALs: 112 bytes per line are 28 elements with w = 4 and 14 with
    // w = 8. The 72 bytes in the next line divide evenly by both widths as well.
    R("po", 7, s.po_method_b ? p1 * 112 / s.w : 1);
    R("po", 8, s.po_method_b ? p1 * d.max_po_object_cells * 72 / s.w : 1);
    D("po", 1, s.po_method_b ? p1 * d.max_po_line_cells : 1);
    D("po", 2, s.po_method_b ? p1 * d.max_po_line_cells : 1);
  }
  line(": Plot output (PO) memory ........ ");

  // Longitudinal output.
  for (int k = 1; k <= 6; ++k) I("lp", k, d.lp_segment_count);
  // The first factor is widened so that the product of the three counts is formed in 64 bits.
  R("lp", 1, std::int64_t{d.lp_segment_count} * s.ts_table_length * d.max_lp_segment_cells);
  C("lp", 1, 8 * std::int64_t{d.lp_segment_count});
  line(": Longitudinal output (LP) memory  ");
}

// Restarts from stored_ and not from where next_ stands, so finish_domain has to run before the
// next domain is laid out; otherwise that domain would be booked over this one. domain_, w_, the
// label and first_ are set before the groups run, because append, share and the memory lines read
// them.
void WorkspaceLayout::lay_out_domain(int domain, const DomainLayoutInputs& d, const LayoutSettings& s) {
  domain_ = domain;
  w_ = s.w;
  domain_label_ = core::pad(d.label, 12);
  for (int a = 0; a < 5; ++a) next_[a] = stored_[a] + 1;
  first_ = next_;
  // The components in the order the workspace holds them.
  DomainSlices x{*this, next_};
  x.grid_components(d, s);
  x.constriction_components(d, s);
  x.module_components(d, s);
  x.forcing_components(d, s);
  x.boundary_components(d, s);
  x.result_components(d, s);
  x.output_components(d, s);
  max_padded_[static_cast<std::size_t>(domain)] = std::max(d.np(), d.mp());
}

// Reports the domain's own memory and the running total. The sgs counts are not booked in the five
// arrays here, so their bytes are added separately: sgs_real at w bytes each and sgs_int at 4.
void WorkspaceLayout::finish_domain(int domain, const DomainLayoutInputs& d, std::int64_t sgs_real,
                                    std::int64_t sgs_int, const LayoutSettings& s) {
  WsPositions dom{};
  WsPositions all{};
  for (int a = 0; a < 5; ++a) {
    // next_ started at stored_ + 1, so the difference includes that one step besides the booked
    // elements: stored_ at 100 and 50 elements booked give 151 - 100 = 51.
    dom[a] = next_[a] - stored_[a];
    all[a] = next_[a];
  }
  const std::int64_t sgs_bytes = sgs_real * s.w + sgs_int * 4;
  const std::string label = std::string(core::trim(d.label));
  std::vector<std::string> lines{"Memory requested for 2D domain " + label + "     = " +
                                 trimmed_int(megabytes(workspace_bytes(dom, s.w))) + " Mb"};
  if (s.sgs)
    lines.push_back("SGS Memory requested for 2D domain " + label + " = " + trimmed_int(megabytes(sgs_bytes)) + " Mb");
  lines.push_back("Total Memory requested thus far               = " +
                  trimmed_int(megabytes(workspace_bytes(all, s.w) + sgs_bytes)) + " Mb");
  core::console_line();
  for (const std::string& l : lines) core::console_line(l);
  if (log_unit_ > 0) {
    s2_log_line(log_unit_, "");
    for (const std::string& l : lines) s2_log_line(log_unit_, l);
  }
  // Comes after the figures, which are measured from the positions stored before this domain.
  store_positions();
  (void)domain;
}

// Books one-element slices for each domain in turn, behind the positions already taken. append
// files a slice under domain_, so it is set on each pass, and it stays at the last domain
// afterwards.
void WorkspaceLayout::lay_out_links(int n_domains) {
  for (int d = 1; d <= n_domains; ++d) {
    domain_ = d;
    for (int k = 1; k <= kSubdomainLinkIntegers; ++k) append(kInteger, 1, "link.I" + std::to_string(k));
    for (int k = 1; k <= kSubdomainLinkReals; ++k) append(kReal, 1, "link.R" + std::to_string(k));
  }
}

// The linkage figure is whatever was booked since the positions were last stored, so lay_out_links
// has to come directly before this call.
void WorkspaceLayout::write_linkage_summary(const LayoutSettings& s) {
  WsPositions d{};
  for (int a = 0; a < 5; ++a) d[a] = next_[a] - stored_[a];
  const std::string l1 = "Memory requested for 2D sub-domain linkages = " +
                         trimmed_int(megabytes(workspace_bytes(d, s.w))) + " Mb";
  const std::string l2 =
      "Total Memory requested thus far = " + trimmed_int(megabytes(workspace_bytes(next_, s.w))) + " Mb";
  core::console_line(l1);
  core::console_line(l2);
  if (log_unit_ > 0) {
    s2_log_line(log_unit_, l1);
    s2_log_line(log_unit_, l2);
  }
  store_positions();
}

// Leaves three results behind for lay_out_model_rest: temporary_start, mesh_z1 and mesh_z2. w_ is
// set first because group_line reads it.
void WorkspaceLayout::lay_out_model_first(const ModelLayoutInputs& in, const LayoutSettings& s,
                                          const std::vector<DomainLayoutInputs>& domains) {
  w_ = s.w;
  auto R = [&](const std::string& g, int k, std::int64_t n) { model_append(kReal, n, g + ".R" + std::to_string(k)); };
  auto I = [&](const std::string& g, int k, std::int64_t n) { model_append(kInteger, n, g + ".I" + std::to_string(k)); };
  auto L = [&](const std::string& g, int k, std::int64_t n) { model_append(kLogical, n, g + ".L" + std::to_string(k)); };
  auto D = [&](const std::string& g, int k, std::int64_t n) { model_append(kReal8, n, g + ".D" + std::to_string(k)); };
  auto C = [&](const std::string& g, int k, std::int64_t n) { model_append(kText4, n, g + ".C" + std::to_string(k)); };

  // External 1D scheme arrays.
  WsPositions before = next_;
  const std::int64_t su = in.s * in.u, ee = in.e1 * in.e2;
  L("x1d", 1, in.s);
  // The place in each of these lists is the slice number, so x1d.R10 to x1d.R18 are the nine of
  // size ee. The sizes are not raised to 1 here: an input of 0 leaves its slices empty.
  const std::vector<std::int64_t> r{in.s, su, su, 3 * su, in.xn, in.xn, in.xn, in.xc, in.xc, ee, ee, ee, ee, ee, ee,
                                    ee, ee, ee, in.e1, in.e1};
  for (std::size_t k = 0; k < r.size(); ++k) R("x1d", static_cast<int>(k + 1), r[k]);
  const std::vector<std::int64_t> i{in.s, in.s, in.s, in.s, in.s, in.xn, std::max(in.xn, in.xc), in.xn, in.xc, in.e1,
                                    in.e1, ee, in.e1, in.e1, in.e1, in.e1, in.e1, 3 * in.e1, 4 * in.e3, in.e3};
  for (std::size_t k = 0; k < i.size(); ++k) I("x1d", static_cast<int>(k + 1), i[k]);
  const std::vector<std::int64_t> d8{in.xn, in.xn, in.xc, in.xc, in.e2 * (in.e1 + 1), in.e2 * (in.e1 + 1),
                                     4 * in.e3, 4 * in.e3};
  for (std::size_t k = 0; k < d8.size(); ++k) D("x1d", static_cast<int>(k + 1), d8[k]);
  C("x1d", 1, 3 * in.xn);
  C("x1d", 2, 3 * in.xc);
  group_line("External 1D Scheme arrays memory .............. ", before);

  // Cyclone track.
  before = next_;
  R("cyc", 1, 16 * in.n_cyclone);
  group_line("Cyclone track array memory .................... ", before);

  // Tridiagonal matrix; the temporary arrays start at its second REAL slice.
  before = next_;
  // Starts at 1 and grows to the longest padded side found, so that a slice of mx elements fits a
  // row or a column of each domain.
  std::int64_t mx = 1;
  for (std::size_t d = 0; d < domains.size(); ++d) mx = std::max(mx, std::max(domains[d].np(), domains[d].mp()));
  R("tri", 1, std::max<std::int64_t>(1, in.n_stepped));
  L("tri", 1, std::max<std::int64_t>(1, in.n_stepped));
  temporary_start = model_append(kReal, mx, "tri.R2");
  for (int k = 3; k <= 11; ++k) {
    if (s.ram_optimisation) {
      // Here tri.R3 to tri.R11 all point just behind tri.R2 and book nothing: with tri.R2 at 1000
      // and mx = 200 they stand at 1200, where the other branch would place them at 1200, 1400 and
      // so on. The maps are written directly because share() works per domain.
      model_offsets_["tri.R" + std::to_string(k)] = next_[kReal];
      model_counts_["tri.R" + std::to_string(k)] = 0;
    } else {
      R("tri", k, mx);
    }
  }
  group_line("Tri-diagonal matrix memory .................... ", before);

  // Output mesh counts.
  const bool quadtree = s.solver_select == 3;
  // Two domains of 100 and 50 cells, with the other terms at 0, give mesh_z1 = 600 and mesh_z2 =
  // 300. Without mesh output the counts fall back to 1, or to q and g for the quadtree, and
  // lay_out_model_rest sizes the tin slices from them.
  if (in.mesh_output) {
    if (quadtree) {
      mesh_z1 = 4 * in.q + 2 * in.t1 * in.t2 + 2 * ee;
      mesh_z2 = in.q + in.g + ee + in.t1 * in.t2;
    } else {
      mesh_z1 = 2 * in.t1 * in.t2 + 2 * ee;
      mesh_z2 = ee + in.t1 * in.t2;
      for (const DomainLayoutInputs& dm : domains) {
        mesh_z1 += 4 * dm.cells();
        mesh_z2 += 2 * dm.cells();
      }
    }
  } else {
    mesh_z1 = quadtree ? in.q : 1;
    mesh_z2 = quadtree ? in.g : 1;
  }
}

// The sizes use s.w, while group_line uses w_ as lay_out_model_first left it, so both calls need
// the same settings.
void WorkspaceLayout::lay_out_model_rest(const ModelLayoutInputs& in, const LayoutSettings& s,
                                         const std::vector<DomainLayoutInputs>& domains, std::int64_t rows,
                                         std::int64_t cols) {
  auto R = [&](const std::string& g, int k, std::int64_t n) { model_append(kReal, n, g + ".R" + std::to_string(k)); };
  auto I = [&](const std::string& g, int k, std::int64_t n) { model_append(kInteger, n, g + ".I" + std::to_string(k)); };
  auto D = [&](const std::string& g, int k, std::int64_t n) { model_append(kReal8, n, g + ".D" + std::to_string(k)); };
  auto C = [&](const std::string& g, int k, std::int64_t n) { model_append(kText4, n, g + ".C" + std::to_string(k)); };
  const bool quadtree = s.solver_select == 3;
  const std::int64_t w = s.w;
  // The two sides are maximised separately, so mc can exceed the cells of the largest domain: 10
  // by 100 and 50 by 20 give 50 * 100 = 5000, which holds either shape.
  std::int64_t mxn = 1, mxm = 1;
  for (const DomainLayoutInputs& dm : domains) {
    mxn = std::max(mxn, dm.np());
    mxm = std::max(mxm, dm.mp());
  }
  const std::int64_t mc = mxn * mxm;
  const std::int64_t ee = in.e1 * in.e2, tt = in.t1 * in.t2;
  // Raised to 1 so that a model with no zones still gets one set of the mesh slices that are
  // multiplied by it.
  const std::int64_t nz = s.zone_count > 0 ? s.zone_count : 1;

  // Grid output: R x C four-byte values in REAL slices.
  WsPositions before = next_;
  I("gout", 1, rows * cols);
  // With w = 8, 15 values of four bytes need 60 / 8 rounded up, or 8 REALs; plain division would
  // give 7 and leave no room for the last value.
  for (int k = 1; k <= 3; ++k) R("gout", k, ceil_div(rows * cols * 4, w));
  group_line("Grid output memory ............................ ", before);

  // TIN and output mesh.
  before = next_;
  const std::int64_t z1 = mesh_z1, z2 = mesh_z2;
  if (quadtree)
    R("tin", 1, 2 * std::max({ee, tt, 4 * in.q, 2 * (in.q + in.g)}));
  else
    R("tin", 1, 2 * std::max({ee, tt, mc * s.resolution_factor}));
  {
    const std::array<std::int64_t, 5> v{3 * z1, z1 * nz, z1 * nz, z2 * nz, z2 * nz};
    for (int k = 1; k <= 5; ++k) I("tin", k, v[static_cast<std::size_t>(k - 1)]);
  }
  D("tin", 1, z2);
  D("tin", 2, z2);
  // Room for z1 bytes, rounded up to whole REALs. The next line holds two four-byte values per z2
  // entry, which is 2 * z2 elements with w = 4 and z2 with w = 8.
  R("tin", 2, ceil_div(z1, w));
  R("tin", 3, 2 * z2 * 4 / w);
  // Number of corner points when each cell of an mxn by mxm grid is halved both ways: 3 by 2 gives
  // 7 * 5 = 35. The quadtree sizes use it in place of mc.
  const std::int64_t p = (2 * mxn + 1) * (2 * mxm + 1);
  if (in.mesh_format) {
    I("tin", 6, ceil_div(quadtree ? p : mc, 4));
    I("tin", 7, ceil_div(mc, 4));
    I("tin", 8, quadtree ? ceil_div(p, 4) : 1);
    R("tin", 4, ceil_div((quadtree ? p : mc) * 4, w));
    R("tin", 5, ceil_div(mc * 4, w));
    R("tin", 6, ceil_div(mc * 4, w));
    R("tin", 7, quadtree ? ceil_div(p * 4, w) : 1);
    R("tin", 8, quadtree ? ceil_div(p * 4, w) : 1);
  } else {
    for (int k = 6; k <= 8; ++k) I("tin", k, 1);
    for (int k = 4; k <= 8; ++k) R("tin", k, 1);
  }
  R("tin", 9, in.mesh_vertex ? 2 * z2 * 4 / w : 1);
  group_line("TIN and output mesh memory .................... ", before);

  // Mass-balance tracking of the model.
  before = next_;
  R("mbm", 1, in.caller_mass_balance ? mc : 1);
  R("mbm", 2, in.n_mass_balance);
  for (int k = 1; k <= 4; ++k) D("mbm", k, in.n_mass_balance);
  group_line("Mass balance tracking memory .................. ", before);

  // Routes.
  const std::int64_t nr = in.n_routes;
  // Kept at 1 or more, but the route slices are also multiplied by nr, so with nr = 0 they are
  // empty while their names remain defined.
  const std::int64_t nrc = nr < 1 ? 1 : std::max<std::int64_t>(1, in.max_route_cells);
  const std::int64_t nrv = in.max_route_cutoff_values;
  if (nr < 1) {
    both("");
    both("No (evacuation) routes found.");
  } else {
    const std::array<std::string, 3> lines{"Number of Routes Allocated ... " + trimmed_int(nr),
                                           "Maximum Number of 2D Cells/Cell Sides per Route ... " + trimmed_int(nrc),
                                           "Maximum Number of Cut Off Values per Route ... " + trimmed_int(nrv)};
    for (const std::string& l : lines) {
      core::console_line();
      core::console_line(l);
    }
    if (log_unit_ > 0)
      for (const std::string& l : lines) {
        s2_log_line(log_unit_, "");
        s2_log_line(log_unit_, l);
      }
  }
  if (in.route_output_requested && nr < 1)
    s2_warning("WARNING 2384 - RC map output will be blank as no GIS Z Shape Routes specified.");
  before = next_;
  R("route", 1, 4 * nr);
  R("route", 2, 10 * nr * nrv);
  R("route", 3, nr * nrc);
  C("route", 1, 11 * nr);
  for (int k = 1; k <= 4; ++k) I("route", k, nr * nrc);
  group_line("Route array memory ............................ ", before);

  // Output gauges.
  const std::int64_t nga = in.gauge_count + in.r1 + in.r2;
  both("");
  both("Number of Gauges ... " + trimmed_int(nga));
  both("");
  both("Number of GIS Objects/Receptors ... " + trimmed_int(in.object_records));
  before = next_;
  C("gauge", 1, 8 * nga);
  R("gauge", 1, 12 * in.object_records);
  // One REAL for each pairing of an object record with a gauge, so a count of 0 on either side
  // leaves the slice empty.
  R("gauge", 2, in.object_records * nga);
  group_line("Output Gauge array memory ..................... ", before);

  // Miscellaneous.
  before = next_;
  I("misc", 1, in.m3);
  // Byte sizes divided by 4 for either REAL width: 288, 112, 552 and 4152 bytes become 72, 28, 138
  // and 1038 elements, and with w = 8 each slice has twice that room in bytes.
  R("misc", 1, 288 * in.a1 / 4);
  R("misc", 2, in.a1 * in.a2);
  R("misc", 3, 112 * in.r1 / 4);
  R("misc", 4, 552 * in.r2 / 4);
  R("misc", 5, 4152 * in.r3 / 4);
  group_line("Miscellaneous array memory .................... ", before);

  // Temporary arrays overlay the model-wide slices from the tridiagonal matrix on.
  const std::int64_t mb = std::max<std::int64_t>(2, in.max_bc_table_length);
  // The offsets all begin at temporary_start and the four blocks follow in steps of mb: a start of
  // 1000 and mb = 500 put them at 1500, 2000, 2500 and 3000. They lie over tri.R2 and the REAL
  // slices behind it, so a value kept in one does not survive a write through the other.
  temporary_offsets.fill(temporary_start);
  for (int k = 0; k < 4; ++k) temporary_blocks[static_cast<std::size_t>(k)] = temporary_start + (k + 1) * mb;
  both("Maximum boundary table size ... " + core::int8_to_text(mb));
  both("Temporary arrays memory ....................... " +
       core::pad_left(trimmed_int(megabytes(5 * mb * w)), 10) + " Mb");
  // One past the last block, 3500 in that example. next_ is not moved, since the overlay books no
  // space, so finish has to compare the two ends.
  temporary_end_ = temporary_start + 5 * mb;
}

// The overlay may reach past the last booked REAL: an end of 3500 against next_ at 3200 stores
// 3500. Taking next_ alone would leave the REAL total too short for the temporary arrays.
// lay_out_model_rest must therefore have run.
void WorkspaceLayout::finish(const LayoutSettings& s) {
  stored_[kReal] = std::max(temporary_end_, next_[kReal]);
  for (int a = kInteger; a <= kText4; ++a) stored_[a] = next_[a];
  const auto fig = [](std::int64_t bytes) { return core::pad_left(trimmed_int(megabytes(bytes)), 11) + " Mb"; };
  std::vector<std::string> lines;
  // Four-byte REALs are reported apart from the eight-byte kind; otherwise both kinds have
  // eight-byte elements and are given as one sum.
  if (s.w == 4) {
    lines.push_back("Total 2D Domain(s) Real SP Memory requested ..." + fig(stored_[kReal] * 4));
    lines.push_back("Total 2D Domain(s) Real DP Memory requested ..." + fig(stored_[kReal8] * 8));
  } else {
    lines.push_back("Total 2D Domain(s) Real DP Memory requested ..." + fig((stored_[kReal] + stored_[kReal8]) * 8));
  }
  lines.push_back("Total 2D Domain(s) Integer Memory requested ..." + fig(stored_[kInteger] * 4));
  lines.push_back("Total 2D Domain(s) Logical Memory requested ..." + fig(stored_[kLogical] * 4));
  const std::string chars = fig(stored_[kText4] * 4);
  core::console_line();
  for (const std::string& l : lines) core::console_line(l);
  // Kept out of the shared lines because the console text has one more space before the figure
  // than the log text.
  core::console_line("Total 2D Domain(s) Character Memory requested . " + chars);
  if (log_unit_ > 0) {
    for (const std::string& l : lines) s2_log_line(log_unit_, l);
    s2_log_line(log_unit_, "Total 2D Domain(s) Character Memory requested ." + chars);
  }
}

}  // namespace kivran::run_state
