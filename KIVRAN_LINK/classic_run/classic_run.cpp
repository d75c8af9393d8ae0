#include "classic_run/classic_run.h"

#include <algorithm>
#include <string>
#include <utility>

#include "classic_solver/face_values.h"
#include "commands/control_settings.h"
#include "control_passes/build_identity.h"
#include "control_passes/first_pass_settings.h"
#include "control_passes/run_logs.h"
#include "core/numbers.h"
#include "core/text.h"
#include "geometry_control/domain_2d.h"
#include "kivran/module_reset.h"
#include "classic_run/classic_wind.h"
#include "time_step/classic_link_flows.h"

namespace kivran::classic_run {

namespace {

namespace cs = kivran::classic_solver;
namespace gc = kivran::geometry_control;
namespace b2 = kivran::boundaries_2d;

constexpr real kUsStressUnit = real(0.03108095003694478);

std::size_t slot(int domain) { return static_cast<std::size_t>(domain - 1); }

const ClassicDomainSetup* setup_of(int domain) {
  const std::vector<ClassicDomainSetup>& c = current_run().setup.domains;
  return domain >= 1 && slot(domain) < c.size() ? &c[slot(domain)] : nullptr;
}

// Each step's boundary values matter to a domain with boundary entries, source areas,
// rainfall regions or rain on its cells.
bool has_boundaries(int domain) {
  const commands::ControlSettings& c = commands::control_settings();
  if (c.interface.gridded_rainfall) return true;
  const ClassicDomainSetup* n = setup_of(domain);
  return n != nullptr && n->boundary_inputs;
}

// Sources are reset each half step when some domain has soils or a boundary that sets them.
// SX cells add their nodes' flows to the link sources each half step, so those too start
// from nothing each time.
bool sources_reset(int n_domains) {
  for (int d = 1; d <= n_domains; ++d) {
    const ClassicDomainSetup* in = setup_of(d);
    // A parent takes what its nested domains exchanged with it as a source of each half step.
    if (in != nullptr && in->nested) return true;
    if ((in != nullptr && in->infiltration) || has_boundaries(d)) return true;
    if (in != nullptr && in->bc_slots != nullptr && !(*in->bc_slots)[b2::kSX].empty()) return true;
  }
  return false;
}

cs::SweepSettings<real> sweep_settings(int domain, const gc::Domain2D& dom, bool plain_face,
                                      const cs::CellFaceSettings<real>& flags) {
  const commands::ControlSettings& c = commands::control_settings();
  const control_passes::UnitConstants& u = control_passes::unit_constants();
  const auto k = static_cast<std::size_t>(domain);
  const commands::CoefficientSettings& co = c.hydraulics.coefficients;
  const commands::StabilitySettings& st = c.hydraulics.stability;
  cs::SweepSettings<real> s;
  s.dt = core::at1(c.times.domain_timestep, k);
  s.dx = static_cast<real>(dom.cell_a);
  s.dy = static_cast<real>(dom.cell_b);
  s.g = u.gravity_copy;
  s.coriolis = c.end_checks.coriolis_parameter;
  s.kappa = co.free_overfall_factor;
  s.visc_c1 = co.viscosity_coefficient;
  s.visc_c0 = co.viscosity_coefficient_2;
  s.boundary_viscosity = c.interface.boundary_viscosity_factor_on;
  s.beta = c.interface.boundary_viscosity_factor;
  s.k_friction = u.manning_factor;
  const ClassicRunSetup& run = current_run().setup;
  s.wind_wave = c.interface.cyclone || c.end_stage.wave_radiation_stresses_on || run.any_wind_wave;
  s.surface_stress = c.extras.external_stress_file;
  s.rho = run.water_density;
  s.stress_unit = u.us_customary ? kUsStressUnit : real(1);
  // The surface stress fades from none at the lower shallow depth to the whole stress at the
  // upper one: without the ramp a thin sheet took the whole stress over its own depth, a
  // drive that grows without bound as the sheet thins.
  s.ramp_z0 = c.interface.wind_wave_shallow_depth_lower;
  s.ramp_dz = c.interface.wind_wave_shallow_depth_range;
  s.plain_face = plain_face;
  s.froude_depth_adjustment = co.froude_depth_adjustment;
  s.weir_cw = u.sweep_coefficient;
  s.shallow_limit_on = st.shallow_depth_stability_limiter;
  s.shallow_limit = st.shallow_depth_stability_limiter_value;
  s.negative_depth_value = st.negative_depth_value;
  s.negative_depth_warnings = c.end_stage.depth_error_reporting;
  s.level_checks = c.end_stage.water_level_checks;
  s.instability_level = core::at1(c.interface.instability_water_level, k);
  s.oblique_method_2 = c.end_stage.oblique_method_2;
  s.mass_balance_corrector = c.series_display.mass_balance_corrector;
  s.wet_dry_depth = core::at1(c.hydraulics.wetting.cell_wet_dry_depth, k);
  s.side_wet_dry_depth = core::at1(c.hydraulics.wetting.cell_side_wet_dry_depth, k);
  s.wd_side_checks = c.end_stage.dry_side_wall_checks;
  s.wetting_method_b = c.hydraulics.wetting.wet_dry_method_b;
  s.flags = flags;
  // The settings the METHOD A form tests where each is used.
  s.wetting_drying = c.end_stage.wetting_and_drying_on;
  s.chezy = c.end_stage.chezy;
  s.extrapolate_heads = c.end_stage.extrapolate_heads_on;
  s.oblique_method_1 = c.end_stage.oblique_method_1;
  s.free_overfall = c.end_stage.free_overfall_on;
  s.weirs = c.end_stage.weirs_on;
  s.velocity_viscosity = c.end_stage.velocity_dependent_viscosity;
  s.viscosity_method_b = co.viscosity_approach_method_b;
  s.supercritical = co.supercritical;
  s.cell_side_method_b = c.hydraulics.wetting.cell_side_check_method_b;
  s.threads = std::max(c.solver.cpu_threads, 1);
  return s;
}

cs::StepSettings<real> step_settings(int domain, const gc::Domain2D& dom) {
  const commands::ControlSettings& c = commands::control_settings();
  const commands::StabilitySettings& st = c.hydraulics.stability;
  cs::StepSettings<real> s;
  const ClassicDomainSetup* n = setup_of(domain);
  s.wind = c.interface.cyclone || (n != nullptr && n->wind_wave);
  s.external_stress = c.extras.external_stress_file;
  s.face_rule = cs::face_rule_from_settings();
  // The materials, each face's value (M squared of its n), and whether the bed resistance
  // follows the flow from step to step.
  cs::RunFriction friction = cs::run_friction(static_cast<real>(dom.cell_a), static_cast<real>(dom.cell_b));
  for (const cs::FrictionMaterial<real>& m : friction.materials) s.material_faces.push_back(m.face_constant);
  s.varying_friction = friction.varying;
  s.friction = friction.settings;
  s.materials = std::move(friction.materials);
  s.stability_factor = st.shallow_depth_stability_factor;
  s.stability_cutoff = st.shallow_depth_stability_cutoff;
  s.stability_method_a = st.shallow_depth_stability_method_a;
  s.negative_depth_method_b = st.negative_depth_method_b;
  s.velocity_viscosity = c.end_stage.velocity_dependent_viscosity;
  s.smagorinsky = c.end_stage.smagorinsky;
  s.viscosity_method_b = c.hydraulics.coefficients.viscosity_approach_method_b;
  s.boundary_treatment_b = c.interface.boundary_treatment_method_b;
  s.cell_size = static_cast<real>(dom.cell_a);
  s.boundaries = has_boundaries(domain);
  s.variable_z_points = n != nullptr ? n->variable_z_points : 0;
  s.chezy_recalculation = c.end_stage.chezy_recalculate;
  s.chezy.wave_friction = c.end_stage.wave_radiation_stresses_on;
  s.chezy.wave_period = c.interface.wave_period;
  s.chezy.factor_limit = c.hydraulics.resistance.depth_ripple_height_factor_limit;
  s.chezy.g = control_passes::unit_constants().gravity_copy;
  return s;
}

// The soils of a domain with infiltration: its soil grid and state planes as the start
// state left them, the soils in the order of the soils files (the grid holds their places)
// and each material's impervious fraction.
void bind_infiltration(cs::InfiltrationInputs<real>& in, const b2::Init2dGrids& G) {
  const commands::ControlSettings& c = commands::control_settings();
  const commands::MaterialsSettings& ms = c.materials;
  in.soil = G.soil;
  in.state = {G.soil_storage, G.soil_elevation, G.soil_depth_limit, G.soil_work};
  for (int k = 1; k <= ms.soil_count; ++k) {
    const commands::SoilRecord& r = ms.soil(k);
    gc::SoilInfiltration<real> s;
    s.method = r.method;
    s.initial_loss = r.initial_loss;
    s.continuing_loss = r.continuing_loss;
    s.horton_f0 = r.initial_loss_rate;
    s.horton_fc = r.final_loss_rate;
    s.horton_k = r.exponential_decay;
    s.suction_head = r.suction;
    s.conductivity = r.hydraulic_conductivity;
    // Once the settings are reported the soil's capacity (porosity less initial moisture).
    s.moisture_deficit = r.initial_moisture;
    s.max_ponding_head = r.max_ponding_depth;
    in.soils.push_back(s);
  }
  for (int m = 1; m <= ms.material_count; ++m) {
    const commands::MaterialRecord& r = ms.material(m);
    if (r.material_id < 1) continue;
    const auto id = static_cast<std::size_t>(r.material_id);
    if (in.impervious.size() < id) in.impervious.resize(id, real(0));
    in.impervious[id - 1] = r.fraction_impervious;
  }
  const commands::StabilitySettings& st = c.hydraulics.stability;
  in.settings.soil_loss_mode = st.soil_initial_loss;
  in.settings.ga_iterate = st.ga_iterate;
  in.settings.ga_convergence = st.ga_convergence_value;
  in.settings.ga_max_iterations = st.ga_maximum_iterations;
}

}  // namespace

cs::ClassicDomain<real> bind_classic_domain(int domain, const ClassicDomainBinding& b, ClassicDomainStorage& owned) {
  const commands::ControlSettings& c = commands::control_settings();
  const gc::Domain2D& dom = gc::domain_2d();
  boundaries_2d::Init2dDomain& start = *b.start;
  boundaries_2d::Init2dGrids& G = start.grids;
  const ClassicDomainGrids& k = *b.grids;

  cs::ClassicDomain<real> d;
  d.number = domain;
  d.name = std::string(core::trim(dom.name));
  d.g = cs::SolverGrid::of(dom);
  d.owner = &start;
  // The external stress inputs carry on from where the start state brought them.
  d.stress = start.stress;
  const std::size_t n = d.g.cells();

  // What no set-up step gives: the sweep-direction flags' copy and the cells wet at a drying
  // pass's start (flags a byte each), boundary factors, wall friction, explicit forcing, the
  // stress terms last computed, the control states, the cells' wave heights, the faces' flows
  // of the last half step and what the rounding of each cell's level kept back of its changes.
  for (core::ZeroedArray<real>& plane : owned.reals) plane.assign(n, real(0));
  owned.flags.assign(2 * n, 0);
  // A table's search starts from its first segment, which a remembered 0 means as well as a 1.
  owned.segments.assign(2 * n, 0);
  auto own = [&](int p) { return std::span<real>(owned.reals[static_cast<std::size_t>(p)]); };

  cs::SweepFields<real>& f = d.f;
  cs::StepFields<real>& x = d.x;
  f.code = G.code;
  f.dh = G.zh, f.dc = G.zc, f.du = G.zu, f.dv = G.zv;
  f.h1 = b.h1, f.h2 = G.h_prev;
  f.hcarry = own(13);
  f.u1 = G.u, f.u2 = G.u_prev, f.v1 = G.v, f.v2 = G.v_prev;
  f.xs = b.xs;
  f.qsrc = G.classic_cell_state;
  f.qlnk = G.classic_cell_pair;
  f.stor = G.srf;
  f.nuu = G.visc_b1, f.nuv = G.visc_b2;
  f.nuc = G.visc_a;
  f.cwet = G.further_cell_flag, f.hbc = k.hbc, f.cdry = G.dry_flag, f.cact = G.wet_flag;
  f.uwet = G.u_face_flag, f.vwet = G.v_face_flag;
  f.uwet0 = std::span<cs::Flag>(owned.flags.data(), n);
  f.iwet = std::span<cs::Flag>(owned.flags.data() + n, n);
  f.hmark = k.hmark;
  f.nestu = G.u_link_face, f.nestv = G.v_link_face, f.fbc = k.fbc, f.cnull = k.cnull;
  f.row_count = k.row_count, f.row_cells = k.row_cells;
  f.ulines = cs::LineList{b.uline_count, b.uline_cells, d.g.ny};
  f.vlines = cs::LineList{b.vline_count, b.vline_cells, d.g.nx};
  f.bf1 = own(0), f.bf2 = own(1);
  f.upu = k.upu, f.upv = k.upv;
  f.fru = G.frt_u_prev, f.frv = G.frt_v_prev, f.frtu = G.frt_u, f.frtv = G.frt_v;
  f.frdu = k.frdu, f.frdv = k.frdv;
  f.wru = own(2), f.wrv = own(3);
  f.dmu = G.obvert_u, f.dmv = G.obvert_v;
  f.flu = G.flc_u, f.flv = G.flc_v;
  f.wfu = G.face_factor_u, f.wfv = G.face_factor_v;
  f.exu = own(4), f.exv = own(5);
  f.tauu = G.wind_stress_u, f.tauv = G.wind_stress_v;
  x.stu = b.stu, x.stv = b.stv;
  f.stu = x.stu, f.stv = x.stv;
  f.ssu = own(6), f.ssv = own(7);
  f.wcfu = G.wrf_u, f.wcfv = G.wrf_v, f.wcf_uniform = G.wrf_uniform;
  f.ctlu = own(8), f.ctlv = own(9);
  f.qfu = own(11), f.qfv = own(12);
  f.layered_fc = k.lfc;
  f.fc = k.fc;

  x.material = G.material;
  x.mc = G.bed_resistance;
  x.nuc = G.visc_a, x.nuu = G.visc_b1, x.nuv = G.visc_b2;
  x.qlnk = G.classic_cell_pair;
  x.stu0 = b.stu0, x.stv0 = b.stv0, x.stu1 = b.stu1, x.stv1 = b.stv1;
  x.cache_cu = std::span<std::uint8_t>(owned.segments.data(), n);
  x.cache_v = std::span<std::uint8_t>(owned.segments.data() + n, n);
  // The cells' roughness heights are the friction grid of the Chezy bed resistance.
  x.ks = G.friction_f;
  x.wave_height = own(10);

  const ClassicDomainSetup* in = setup_of(domain);
  const bool plain = k.fc.empty() && k.lfc.empty() && (in == nullptr || !in->fc_input);
  d.s = sweep_settings(domain, dom, plain, b.face_settings);
  d.step = step_settings(domain, dom);
  const auto kd = static_cast<std::size_t>(domain);
  d.steps.has_parent = core::at1(c.domains.domain_parent, kd) > 0;
  for (int other = 1; other <= c.domains.two_d_domain_count; ++other)
    if (core::at1(c.domains.domain_parent, static_cast<std::size_t>(other)) == domain) d.steps.has_children = true;
  d.steps.has_links = b.has_links;
  if (in != nullptr && in->nested) {
    d.nest.parent = in->nest.parent;
    d.nest.cells = in->nest.cells;
    d.nest.parent_cells = in->nest.parent_cells;
  }
  d.steps.morphology = c.modules.morphology_active && core::at1(c.modules.morphology_in_domain, kd);
  d.steps.advection_dispersion = c.modules.ad_active && core::at1(c.modules.ad_domain, kd);
  d.domain_count = std::max(c.domains.two_d_domain_count, 1);
  // The user routine set of the hazard library, with the domain's user slices of the
  // workspace.
  d.steps.user_routines = control_passes::first_pass_settings().user_defined_routines;
  if (d.steps.user_routines) d.user = b.user;
  d.steps.infiltration = in != nullptr && in->infiltration;
  if (d.steps.infiltration) bind_infiltration(d.infiltration, G);
  if (c.iterations.sweep_alternating) d.order.mode_u = d.order.mode_v = cs::SweepOrderMode::kAlternating;
  if (c.iterations.first_sweep_automatic) d.order.mode_u = d.order.mode_v = cs::SweepOrderMode::kAutomatic;
  d.order.value_u = c.iterations.first_sweep_direction[0];
  d.order.value_v = c.iterations.first_sweep_direction[1];
  return d;
}

int classic_domain_count() { return std::max(commands::control_settings().domains.two_d_domain_count, 1); }

cs::HalfStepStart classic_run_settings() {
  const commands::ControlSettings& c = commands::control_settings();
  const ClassicRunSetup& run = current_run().setup;
  const int n = classic_domain_count();
  cs::HalfStepStart s;
  for (int d = 1; d <= n; ++d) {
    const auto k = static_cast<std::size_t>(d);
    cs::DomainStepping x;
    x.ratio = core::at1(c.end_checks.domain_timestep_multiple, k);
    x.time_step = static_cast<double>(core::at1(c.times.domain_timestep, k));
    x.parent = core::at1(c.domains.domain_parent, k);
    s.domains.push_back(x);
  }
  // A 1D network that takes more steps in the largest 2D step than any domain raises the
  // sub-steps to its own count: it steps once per sub-step.
  s.n_sub_steps = std::max(c.end_checks.max_timestep_multiple, 1);
  if (run.one_d) s.n_sub_steps = std::max(s.n_sub_steps, run.one_d_steps_in_largest_2d);
  s.chezy_recalculation = c.end_stage.chezy_recalculate;
  s.chezy_interval = std::max(c.hydraulics.stability.bed_resistance_code, 0);
  s.source_reset = sources_reset(n);
  s.mass_balance_output = c.series_display.mass_balance_output;
  s.has_1d = run.one_d;
  s.log_unit = control_passes::run_logs().log_unit;
  cs::ClockSettings& k = s.clock;
  k.start_time = static_cast<double>(c.times.start_time);
  k.end_time = static_cast<double>(c.times.end_time);
  k.min_time_step = static_cast<double>(c.end_checks.primary_timestep) / static_cast<double>(s.n_sub_steps);
  k.max_courant_number = c.times.maximum_courant_number;
  k.max_step_growth = c.times.timestep_maximum_increase;
  k.end_after_max_window = static_cast<double>(c.times.end_after_maximum);
  k.end_after_max_start = static_cast<double>(c.times.end_after_maximum_start_time);
  k.auto_terminate_on = c.series_display.auto_terminate;
  k.restart_on = c.end_stage.write_restart;
  k.restart_next_time = static_cast<double>(c.interface.write_restart_start_time);
  k.restart_interval = static_cast<double>(c.interface.write_restart_interval);
  k.pause_on = c.pauses.simulation_pause;
  k.pause_next_time = static_cast<double>(c.pauses.simulation_pause_start);
  k.pause_interval = static_cast<double>(c.pauses.simulation_pause_interval);
  return s;
}

ClassicRun& current_run() {
  static ClassicRun r;
  return r;
}

void reset_classic_run() {
  ClassicRun& r = current_run();
  r.driver.reset();
  r.domains.clear();
  r.storage.clear();
  r.workspace = nullptr;
  r.setup = ClassicRunSetup{};
  r.start = cs::HalfStepStart{};
  reset_classic_boundaries();
  reset_classic_wind();
  cs::half_step_run() = cs::HalfStepRun{};
}

[[maybe_unused]] const bool kResetAdded = add_module_reset(&reset_classic_run);

// The domain's 1D/2D link lists as the exchange works over them, from the cells the boundary
// reader linked: each HX cell between its two nodes, its flow to its receiving node, with the
// cells of one HX object sharing their mean squared speed (the first of them starts the group).
void take_link_lists(int domain, int nx, int ny, std::span<const real> dc, const b2::BcSlots* linked) {
  time_step::DomainLinks& links = time_step::domain_links(domain);
  links = time_step::DomainLinks{};
  links.nx = nx;
  links.ny = ny;
  if (linked == nullptr) return;
  const b2::BcSlots& slots = *linked;
  std::int32_t last_object = -1;
  // A converted QT line's cells take its flow themselves (the boundary tables): no link.
  for (const b2::BcSlot& x : slots[b2::kHX]) {
    if (b2::qt_line_cell(x)) continue;
    time_step::HxLink l;
    l.kind = x.link_kind == 2 ? 2 : 1;
    l.node_a = x.node1;
    l.node_b = x.node2;
    l.receiving = x.flow_node != 0 ? x.flow_node : x.node1;
    l.i = x.i;
    l.j = x.j;
    l.weight_b = x.weight;
    l.group = x.object;
    l.type = x.method == 1 ? (x.object != last_object ? 1 : 2) : x.method;
    last_object = x.object;
    links.hx.push_back(l);
  }
  // Each SX cell takes its node's net inflow as a source and gives the node its level; the
  // order is the slots' order, which the link index's SX positions count in.
  const std::size_t n_cells = static_cast<std::size_t>(std::max(nx, 0)) * static_cast<std::size_t>(std::max(ny, 0));
  for (const b2::BcSlot& x : slots[b2::kSX]) {
    time_step::SxLink l;
    l.node = x.node1;
    l.i = x.i;
    l.j = x.j;
    const std::size_t c = static_cast<std::size_t>(x.i - 1) + static_cast<std::size_t>(x.j - 1) *
                                                                  static_cast<std::size_t>(std::max(nx, 0));
    // The bed is the negated depth below datum the grids hold.
    l.bed = x.i >= 1 && x.j >= 1 && c < n_cells && c < dc.size() ? -dc[c] : real(0);
    links.sx.push_back(l);
  }
  links.marks.assign(n_cells, 0);
}

void begin_classic_run(ClassicRunSetup setup) {
  reset_classic_run();
  const commands::ControlSettings& c = commands::control_settings();
  ClassicRun& r = current_run();
  r.setup = std::move(setup);
  r.start = classic_run_settings();
  const cs::HalfStepStart& s = r.start;
  std::vector<std::string> names;
  for (int d = 1; d <= static_cast<int>(s.domains.size()); ++d)
    names.push_back(std::string(core::trim(core::at1(c.domains.two_d_domain_name, static_cast<std::size_t>(d)))));
  cs::check_schedule(s, names);
}

void add_classic_domain(int domain, const ClassicDomainBinding& b) {
  ClassicRun& r = current_run();
  r.storage.push_back(std::make_unique<ClassicDomainStorage>());
  r.domains.push_back(bind_classic_domain(domain, b, *r.storage.back()));
  r.domains.back().s.source_reset = r.start.source_reset;
  const cs::ClassicDomain<real>& cd = r.domains.back();
  const ClassicDomainSetup* in = setup_of(domain);
  take_link_lists(domain, cd.g.nx, cd.g.ny, cd.f.dc, b.has_links && in != nullptr ? in->bc_slots : nullptr);
}

void finish_classic_run(ClassicBoundaryInputs in, const real* workspace) {
  const commands::ControlSettings& c = commands::control_settings();
  ClassicRun& r = current_run();
  // Nested domains and their parents, once the domains keep their places.
  for (cs::ClassicDomain<real>& d : r.domains) {
    if (d.nest.parent < 1 || static_cast<std::size_t>(d.nest.parent) > r.domains.size()) continue;
    cs::ClassicDomain<real>& p = r.domains[static_cast<std::size_t>(d.nest.parent - 1)];
    d.parent_domain = &p;
    p.children.push_back(&d);
  }
  start_classic_boundaries(r.domains, std::move(in));
  cs::start_half_step_run(cs::half_step_run(), r.start);
  r.driver = std::make_unique<cs::ClassicDomainsDriver>(r.domains, c.series_display.wave_front_method_b,
                                                        control_passes::run_logs().log_unit,
                                                        std::string(control_passes::unit_constants().length_unit));
  r.workspace = workspace;
}

void release_classic_step_storage() {
  ClassicRun& r = current_run();
  if (r.driver != nullptr) r.driver->release_step_storage();
  for (std::size_t k = 0; k < r.domains.size() && k < r.storage.size(); ++k) {
    cs::ClassicDomain<real>& d = r.domains[k];
    ClassicDomainStorage& owned = *r.storage[k];
    cs::SweepFields<real>& f = d.f;
    f.bf1 = {}, f.bf2 = {}, f.wru = {}, f.wrv = {}, f.exu = {}, f.exv = {};
    f.ssu = {}, f.ssv = {}, f.qfu = {}, f.qfv = {}, f.hcarry = {};
    d.x.wave_height = {};
    f.uwet0 = {}, f.iwet = {};
    d.x.cache_cu = {}, d.x.cache_v = {};
    // Planes 8 and 9 are the control states.
    for (std::size_t p = 0; p < owned.reals.size(); ++p)
      if (p != 8 && p != 9) owned.reals[p] = core::ZeroedArray<real>();
    owned.flags = core::ZeroedArray<cs::Flag>();
    owned.segments = core::ZeroedArray<std::uint8_t>();
  }
}

bool classic_run_started(const real* workspace) {
  const ClassicRun& r = current_run();
  return cs::half_step_run().started && r.driver != nullptr && r.workspace == workspace;
}

real classic_run_half_step(std::int32_t half_step_index, std::int32_t& stop) {
  ClassicRun& r = current_run();
  return static_cast<real>(cs::classic_half_step(cs::half_step_run(), *r.driver, half_step_index, stop));
}

}  // namespace kivran::classic_run
