#pragma once
// The options the engine hands to the grid solver and the quadtree solver libraries when a
// model starts, as records of named fields. The initialise exports carry them as 64 integers
// and 64 reals; the `slots` tables below say which field each slot holds, once for what both
// libraries read alike and once for what each mesh adds. The engine fills a record and writes
// the slots with `encode`; a library takes them back with `decode`: nothing else names a slot.
//
// A record's reals are of type R: the engine fills them in double and each is rounded to the
// build's real when written; a library reads them in its real. Integer options keep the value
// as given (a switch is on above 0, a method or an approach is B where not 0), so that a
// library's checks see what the engine sent.

#include <algorithm>
#include <array>
#include <cstdint>
#include <type_traits>

namespace kivran::solver_options {

inline constexpr int kSlots = 64;
using IntSlots = std::array<std::int32_t, kSlots>;
template <class R>
using RealSlots = std::array<R, kSlots>;

// What both libraries read alike.
template <class R>
struct SharedOptions {
  std::int32_t verbose = 0;           // 0 off, 1 on, 2 high
  std::int32_t units = 0;             // 0 metric, 1 US customary
  std::int32_t temporal_scheme = 0;   // 1, 2 or 4
  std::int32_t display_interval = 0;  // steps between screen lines
  std::int32_t timestep_repeats = 0;
  std::int32_t spatial_order = 0;     // 1 first order (upwind), 2 second order
  std::int32_t nan_count = 0;
  std::int32_t adaptive = 0;
  std::int32_t store_maximums = 0;
  std::int32_t infiltration = 0;
  std::int32_t gridded_rain = 0;
  std::int32_t external_stress = 0;
  std::int32_t area_width_loss = 0;   // SRF, CWF, FLC or layered constriction layers
  std::int32_t mass_balance = 0;
  std::int32_t material_losses = 0;   // a material's initial or continuing loss
  std::int32_t time_cutoffs = 0;      // time output cut-off thresholds
  std::int32_t cumulative_rain = 0;
  std::int32_t plot_output_times = 0;
  std::int32_t viscosity_formulation = 0;  // 0 Smagorinsky, 1 Wu, 2 Prandtl, 3 non-Newtonian
  std::int32_t scalar_maxima = 0, vector_maxima = 0;  // tracked maximum fields
  std::int32_t time_of_maximum = 0;
  std::int32_t minimum_dt = 0;
  std::int32_t one_d_nodes = 0;
  std::int32_t soil_impervious = 0;   // the soils' initial loss uses the material's impervious part
  std::int32_t sgs = 0;
  std::int32_t viscosity_approach = 0, boundary_approach = 0, mannings_depth_approach = 0;
  std::int32_t sgs_infiltration_approach = 0;   // 0 total area, 1 wetted area, 2 automatic
  std::int32_t sgs_negative_rain_approach = 0;  // 0 total area, 1 wetted area
  std::int32_t infiltration_drying_approach = 0;
  std::int32_t spatial_weir_factors = 0;        // 1 present
  std::int32_t groundwater_advection = 0;
  std::int32_t sgs_hazard_depth_approach = 0;   // 0, 1, 2, 11 or 22 (pack_sgs_hazard_approach)
  std::int32_t dry_face_inertia_approach = 0;

  R wet_dry_depth{};
  R viscosity_1{}, viscosity_2{};  // the formulation's coefficient pair
  R start_time{};                  // seconds, as the other times
  R timestep{};
  R control_number_factor{};
  R timestep_minimum{};
  R sa_minimum_depth{};
  R plot_output_start{}, plot_output_interval{};
  R ht_form_loss{};
  R boundary_viscosity_factor{};
  R water_density{};
  R wind_wave_depth_1{}, wind_wave_depth_2{};  // the wind and wave stresses' shallow depths
  R ad_kl{}, ad_kt{}, ad_dw{};                 // the transported field's dispersion coefficients
  R tau0{}, mu_low{}, mu_high{};               // non-Newtonian
  R nu_limit{}, nc_limit{}, nd_limit{};        // the control number factors (0 0 0: defaults)
  R sgs_min_area_ratio{};
  R max_velocity_cutoff_depth{};
  R timestep_maximum{};
  R weir_c1{}, weir_c2{};
  R global_weir_factor{};
  R soil_negative_rain_factor{};
  R wu_mannings_limit{};

  // v.i(slot, field) for an integer option, v.r(slot, field) for a real one.
  template <class Self, class Visit>
  static constexpr void shared_slots(Self& o, Visit& v) {
    v.i(0, o.verbose);
    v.i(1, o.units);
    v.i(5, o.temporal_scheme);
    v.i(6, o.display_interval);
    v.i(7, o.timestep_repeats);
    v.i(8, o.spatial_order);
    v.i(9, o.nan_count);
    v.i(10, o.adaptive);
    v.i(11, o.store_maximums);
    v.i(12, o.infiltration);
    v.i(13, o.gridded_rain);
    v.i(16, o.external_stress);
    v.i(17, o.area_width_loss);
    v.i(18, o.mass_balance);
    v.i(19, o.material_losses);
    v.i(20, o.time_cutoffs);
    v.i(21, o.cumulative_rain);
    v.i(22, o.plot_output_times);
    v.i(24, o.viscosity_formulation);
    v.i(25, o.scalar_maxima);
    v.i(26, o.vector_maxima);
    v.i(27, o.time_of_maximum);
    v.i(28, o.minimum_dt);
    v.i(29, o.one_d_nodes);
    v.i(30, o.soil_impervious);
    v.i(31, o.sgs);
    v.i(32, o.viscosity_approach);
    v.i(33, o.boundary_approach);
    v.i(34, o.mannings_depth_approach);
    v.i(35, o.sgs_infiltration_approach);
    v.i(36, o.sgs_negative_rain_approach);
    v.i(37, o.infiltration_drying_approach);
    v.i(38, o.spatial_weir_factors);
    v.i(39, o.groundwater_advection);
    v.i(40, o.sgs_hazard_depth_approach);
    v.i(41, o.dry_face_inertia_approach);
    v.r(0, o.wet_dry_depth);
    v.r(1, o.viscosity_1);
    v.r(2, o.viscosity_2);
    v.r(5, o.start_time);
    v.r(6, o.timestep);
    v.r(7, o.control_number_factor);
    v.r(8, o.timestep_minimum);
    v.r(9, o.sa_minimum_depth);
    v.r(10, o.plot_output_start);
    v.r(11, o.plot_output_interval);
    v.r(12, o.ht_form_loss);
    v.r(13, o.boundary_viscosity_factor);
    v.r(14, o.water_density);
    v.r(15, o.wind_wave_depth_1);
    v.r(16, o.wind_wave_depth_2);
    v.r(17, o.ad_kl);
    v.r(18, o.ad_kt);
    v.r(19, o.ad_dw);
    v.r(20, o.tau0);
    v.r(21, o.mu_low);
    v.r(22, o.mu_high);
    v.r(23, o.nu_limit);
    v.r(24, o.nc_limit);
    v.r(25, o.nd_limit);
    v.r(26, o.sgs_min_area_ratio);
    v.r(27, o.max_velocity_cutoff_depth);
    v.r(28, o.timestep_maximum);
    v.r(29, o.weir_c1);
    v.r(30, o.weir_c2);
    v.r(31, o.global_weir_factor);
    v.r(32, o.soil_negative_rain_factor);
    v.r(33, o.wu_mannings_limit);
  }
};

// The grid solver's options: the grid's size and spatial scheme, the boundaries' hydrograph
// layers, the tracer and the cell size.
template <class R>
struct GridOptions : SharedOptions<R> {
  std::int32_t ny = 0, nx = 0;  // the grid's first (fastest) and second extent
  std::int32_t spatial_scheme = 0;
  std::int32_t hydrograph_indexing = 0, hydrograph_weighting = 0;
  std::int32_t tracer = 0;
  R cell_dy{}, cell_dx{};

  template <class Self, class Visit>
  static constexpr void slots(Self& o, Visit& v) {
    SharedOptions<R>::shared_slots(o, v);
    v.i(2, o.ny);
    v.i(3, o.nx);
    v.i(4, o.spatial_scheme);
    v.i(14, o.hydrograph_indexing);
    v.i(15, o.hydrograph_weighting);
    v.i(23, o.tracer);
    v.r(3, o.cell_dy);
    v.r(4, o.cell_dx);
  }
};

// The quadtree solver's options: the mesh's element counts and the advection field.
template <class R>
struct QuadtreeOptions : SharedOptions<R> {
  std::int32_t cells = 0, u_faces = 0, v_faces = 0;
  std::int32_t advection = 0;

  template <class Self, class Visit>
  static constexpr void slots(Self& o, Visit& v) {
    SharedOptions<R>::shared_slots(o, v);
    v.i(2, o.cells);
    v.i(3, o.u_faces);
    v.i(4, o.v_faces);
    v.i(23, o.advection);
  }
};

namespace detail {
template <class R>
struct SlotWriter {
  std::int32_t* ints;
  R* reals;
  constexpr void i(int slot, std::int32_t v) const { ints[slot] = v; }
  template <class F>
  constexpr void r(int slot, F v) const {
    reals[slot] = static_cast<R>(v);
  }
};
template <class R>
struct SlotReader {
  const std::int32_t* ints;
  const R* reals;
  constexpr void i(int slot, std::int32_t& v) const { v = ints[slot]; }
  template <class F>
  constexpr void r(int slot, F& v) const {
    v = static_cast<F>(reals[slot]);
  }
};
// Puts one value into the field of one slot, integer or real.
template <bool Integer, class V>
struct SlotReplacer {
  int slot;
  V value;
  bool found = false;
  constexpr void i(int s, std::int32_t& v) {
    if (Integer && s == slot) v = static_cast<std::int32_t>(value), found = true;
  }
  template <class F>
  constexpr void r(int s, F& v) {
    if (!Integer && s == slot) v = static_cast<F>(value), found = true;
  }
};
}  // namespace detail

// Writes every slot: the record's fields in theirs, 0 in the others.
template <class Options, class R>
constexpr void encode(const Options& o, std::int32_t* ints, R* reals) {
  std::fill_n(ints, kSlots, 0);
  std::fill_n(reals, kSlots, R(0));
  detail::SlotWriter<R> put{ints, reals};
  Options::slots(o, put);
}
template <class Options, class R>
constexpr void encode(const Options& o, IntSlots& ints, RealSlots<R>& reals) {
  encode(o, ints.data(), reals.data());
}

// The record of the slots a library was handed.
template <class Options, class R>
constexpr Options decode(const std::int32_t* ints, const R* reals) {
  Options o{};
  detail::SlotReader<R> get{ints, reals};
  Options::slots(o, get);
  return o;
}

// A development test's replacement of the option in a slot, as the control file numbers the
// slots (from 1): the field that slot holds takes `value`. False where no field holds it (the
// library reads nothing there).
template <class Options>
constexpr bool replace_integer(Options& o, int position, std::int32_t value) {
  detail::SlotReplacer<true, std::int32_t> set{position - 1, value};
  Options::slots(o, set);
  return set.found;
}
template <class Options>
constexpr bool replace_real(Options& o, int position, double value) {
  detail::SlotReplacer<false, double> set{position - 1, value};
  Options::slots(o, set);
  return set.found;
}

// The viscosity formulation's code as the libraries read it, from the control file's code
// (0 CONSTANT, 1 CONSTANT VELOCITY DEPENDENT, 2 SMAGORINSKY, 3 PRANDTL, 4 NON-NEWTONIAN, 5 WU).
inline constexpr std::int32_t viscosity_code(int formulation) {
  return formulation == 5 ? 1 : formulation == 3 ? 2 : formulation == 4 ? 3 : 0;
}

// Takes the control number factors into the record's NuLimit, NcLimit and NdLimit: those
// given, or 1, 1 and 0.3 where the first of them is 0.
template <class R, class Record>
void take_control_number_factors(const SharedOptions<R>& o, Record& k) {
  if (o.nu_limit == R(0)) {
    k.NuLimit = R(1);
    k.NcLimit = R(1);
    k.NdLimit = R(0.3);
  } else {
    k.NuLimit = o.nu_limit;
    k.NcLimit = o.nc_limit;
    k.NdLimit = o.nd_limit;
  }
}

// The sub-grid infiltration approach (0 to 2) and negative rainfall approach (0 or 1), named
// from one list: the name, or nullptr for a value past `most` or below 0.
inline constexpr const char* kSgsAreaNames[] = {"Total Area", "Wetted Area", "Automatic"};
inline constexpr const char* sgs_area_name(std::int32_t value, std::int32_t most) {
  return value < 0 || value > most ? nullptr : kSgsAreaNames[value];
}

// Takes the sub-grid infiltration approach (at most 2) and negative rainfall approach (at
// most 1) into `infiltration` and `negative_rain`, each logged as "<label> == <name>"; a
// value out of range is refused as "ERROR <code>: <label> <value> unknown". Returns 0 or the
// refusal's code.
template <class R, class Frame>
int take_sgs_area_approaches(const SharedOptions<R>& o, int code, Frame& frame, void (*log)(const char*, ...),
                             int& infiltration, int& negative_rain) {
  const struct {
    std::int32_t value;
    std::int32_t most;
    const char* label;
    int& to;
  } approaches[] = {{o.sgs_infiltration_approach, 2, "SGS Infiltration Approach", infiltration},
                    {o.sgs_negative_rain_approach, 1, "SGS Negative RF Approach", negative_rain}};
  for (const auto& a : approaches) {
    const char* name = sgs_area_name(a.value, a.most);
    if (!name) return frame.fail(code, "ERROR %i: %s %i unknown", code, a.label, a.value);
    a.to = a.value;
    log("%s == %s", a.label, name);
  }
  return 0;
}

// The sub-grid hazard depth approach (0, 1 or 2 for the depth alone, 11 or 22 for the depth
// and the velocity-based output alike) packed with the depth approach in the low half and the
// velocity-based one in the high half; false for any other value.
inline constexpr bool pack_sgs_hazard_approach(std::int32_t value, std::uint32_t& packed) {
  if (value != 0 && value != 1 && value != 2 && value != 11 && value != 22) return false;
  packed = value < 10 ? static_cast<std::uint32_t>(value) : static_cast<std::uint32_t>(value / 11) * 0x10001u;
  return true;
}
// The two log lines of a packed approach.
inline constexpr const char* kSgsDepthLines[] = {
    "SGS depth approach Average                 (use cell average depth)",
    "SGS depth approach None                    (use elevation over cell invert)",
    "SGS depth approach Adjust                  (use elevation over z output)"};
inline constexpr const char* kSgsVelocityLines[] = {
    "SGS velocity based output approach Average (use cell average depth)",
    "SGS velocity based output approach None    (use elevation over cell invert)",
    "SGS velocity based output approach Adjust  (use elevation over z output)"};
inline constexpr const char* sgs_depth_line(std::uint32_t packed) { return kSgsDepthLines[packed & 0xFFFFu]; }
inline constexpr const char* sgs_velocity_line(std::uint32_t packed) {
  return kSgsVelocityLines[packed >> 16];
}

// The log lines of the on/off options, which both libraries write alike: `on` where the
// option is set (above 0 for a switch, not 0 for a method or an approach), `off` otherwise.
// Only the bits each library keeps for them are its own.
struct SwitchLines {
  const char* on;
  const char* off;
  constexpr const char* operator()(bool set) const { return set ? on : off; }
};

namespace lines {
inline constexpr SwitchLines kNanCount{"NaN counting on", "NaN counting off"};
inline constexpr SwitchLines kAdaptive{"Adaptive time stepping on (Control Number Factor > 0)",
                                       "Adaptive time stepping off (Control Number Factor == 0)"};
inline constexpr SwitchLines kStoreMaximums{"Store Maximums and Minimums == ON MAXIMUMS ONLY",
                                            "Store Maximums and Minimums == OFF"};
inline constexpr SwitchLines kInfiltration{"Infiltration requested (Read Soils File)", "Infiltration not requested"};
inline constexpr SwitchLines kGriddedRain{"Gridded rainfall requested (Read Grid RF)",
                                          "Gridded rainfall not requested"};
inline constexpr SwitchLines kHydrographIndexing{"Hydrograph indexing requested", "Hydrograph indexing not requested"};
inline constexpr SwitchLines kHydrographWeighting{"Hydrograph weighting requested",
                                                  "Hydrograph weighting not requested"};
inline constexpr SwitchLines kExternalStress{"External stress file specified", "External stress file not specified"};
inline constexpr SwitchLines kAreaWidthLoss{"SRF/CWF/FLC layer requested", "SRF/CWF/FLC layer not requested"};
inline constexpr SwitchLines kMassBalance{"Mass balance output == on", "Mass balance output == off"};
inline constexpr SwitchLines kMaterialLosses{"Material IL/CL requested", "Material IL/CL not requested"};
inline constexpr SwitchLines kCumulativeRain{"Cumulative rainfall (RFC) requested",
                                             "Cumulative rainfall (RFC) not requested"};
inline constexpr SwitchLines kTimeOfMaximum{"Time of maximimum requested for additional map output fields",
                                            "Time of maximimum not requested for additional map output fields"};
inline constexpr SwitchLines kMinimumDt{"Minimum dt output requested", "Minimum dt output not requested"};
inline constexpr SwitchLines kSoilImpervious{"Soil Initial Loss ==  Use Material Impervious",
                                             "Soil Initial Loss ==  Ignore Material Impervious "};
inline constexpr SwitchLines kSgs{"SGS == on", "SGS == off"};
inline constexpr SwitchLines kViscosityApproach{"Viscosity Approach == Method B", "Viscosity Approach == Method A"};
inline constexpr SwitchLines kBoundaryApproach{"Boundary Approach == Method B", "Boundary Approach == Method A"};
inline constexpr SwitchLines kManningsDepthApproach{"Mannings Depth Approach == Method B",
                                                    "Mannings Depth Approach == Method A"};
inline constexpr SwitchLines kInfiltrationDryingApproach{"VELIX Infiltration Drying Approach == METHOD B",
                                                         "VELIX Infiltration Drying Approach == METHOD A"};
inline constexpr SwitchLines kGroundwaterAdvection{"Groundwater advection requested",
                                                   "Groundwater advection not requested"};
inline constexpr SwitchLines kDryFaceInertiaApproach{"VELIX Dry Face Inertia Approach == Method B",
                                                     "VELIX Dry Face Inertia Approach == Method A"};
}  // namespace lines

}  // namespace kivran::solver_options
