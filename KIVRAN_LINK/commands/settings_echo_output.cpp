// The settings summary, section 11: the map-output request of every output zone (zone 0 the
// whole model), then the run-wide grid output, cut-off, hazard and file-format settings.

#include <algorithm>
#include <array>

#include "commands/interpreter.h"
#include "commands/settings_echo.h"
#include "commands/settings_echo_lines.h"
#include "core/numbers.h"
#include "core/text.h"
#include "output_formats/hazard_dispatch.h"

namespace kivran::commands::echo_detail {

namespace {

using core::trimmed_right;

// Map-output type codes by type number (1-based), as the summary names them.
constexpr std::array<std::string_view, 40> kTypeCodes1to40 = {
    "h",   "d",   "V",   "q",   "n",   "???", "t",   "R",    "E",   "Fr",  "RFR", "ZH",  "S1",  "RFC",
    "SS",  "Wind", "Pres", "FLC", "CWF", "Cr",  "RC",  "Time", "BSS", "SP",  "MB1", "MB2", "CI",  "IR",
    "dGW", "dt",  "UD1", "UD2", "UD3", "UD4", "UD5", "UD6",  "UD7", "UD8", "UD9", "UD10"};
// Entry t - 54 belongs to type number t, so type 56 finds index 2, "tau". Adding a code means
// moving both the array size and the loop bounds in sgs_map_lines.
constexpr std::array<std::string_view, 7> kTypeCodes54to60 = {"VAng", "cml", "tau", "n/a", "n/a", "n/a", "n/a"};

// The zone's results folder: its own, else the run's.
std::string zone_folder(const ControlSettings& cs, int z) {
  // A folder made up of blanks counts as not given, so the zone then takes the run's folder. The
  // checked at() throws for a zone number outside the list instead of reading past its end.
  const std::string& own = cs.zones.at(static_cast<std::size_t>(z)).zone_output_folder;
  return trimmed_right(core::str_is_blank(own) ? cs.files.output_folder : own);
}

// The name part of the zone's output files: the simulation name, followed for a
// user-defined zone by its name in braces. Stands in until the output naming of the end
// stage records each zone's prefix.
std::string zone_output_name(const ControlSettings& cs, int z) {
  // For simulation "run1" and a zone named "creek" the result is "run1_{creek}"; zone 0 gives
  // plain "run1". Both parts are trimmed so that padding in the stored names does not end up
  // inside the file name.
  const std::string simulation = trimmed_right(first_pass_view().simulation_name());
  if (z == 0) return simulation;
  return simulation + "_{" + trimmed_right(cs.zones.at(static_cast<std::size_t>(z)).zone_name) + "}";
}

// Ties the three things a format needs together: the word used in labels, its slot in the zone's
// request list, and its on/off flag as a pointer to member. format_list and format_block can then
// treat formats alike, and a wrong slot here would report another format's times.
struct Format {
  std::string_view name;
  int slot;
  bool MapFormatFlags::*on;
};

constexpr Format kDat{"DAT", kFormatDat, &MapFormatFlags::map_output_dat};
constexpr Format kXmdf{"XMDF", kFormatXmdf, &MapFormatFlags::map_output_xmdf};
constexpr Format kTmo{"TMO", kFormatTmo, &MapFormatFlags::map_output_tmo};
constexpr Format kAsc{"ASC", kFormatAsc, &MapFormatFlags::map_output_asc};
constexpr Format kFlt{"FLT", kFormatFlt, &MapFormatFlags::map_output_flt};
constexpr Format kGis{"GIS", kFormatGis, &MapFormatFlags::map_output_gis};
constexpr Format kT3{"T3", kFormatT3, &MapFormatFlags::map_output_t3};
constexpr Format kWrb{"WRB", kFormatWrb, &MapFormatFlags::map_output_wrb};
constexpr Format kWrr{"WRR", kFormatWrr, &MapFormatFlags::map_output_wrr};
constexpr Format kKgo{"KGO", kFormatKgo, &MapFormatFlags::map_output_kgo};
constexpr Format kNc{"NC", kFormatNc, &MapFormatFlags::map_output_nc};
constexpr Format kCc{"CC", kFormatCc, &MapFormatFlags::map_output_cc};
constexpr Format kHrasc{"HRASC", kFormatHrasc, &MapFormatFlags::map_output_hrasc};
constexpr Format kHrflt{"HRFLT", kFormatHrflt, &MapFormatFlags::map_output_hrflt};

// Builds the value of the Map Output Formats line in a fixed order: the plain formats, the GUX
// words, then the two high-resolution grids. No format on gives an empty text.
std::string format_list(const MapFormatFlags& f) {
  std::string list;
  // Trims the list before appending but adds no blank itself, so the text passed in has to bring
  // its own leading blank.
  const auto join = [&list](std::string_view text) { list = trimmed_right(list) + std::string(text); };
  for (const Format* fmt : {&kDat, &kXmdf, &kTmo, &kAsc, &kFlt, &kGis, &kT3, &kWrb, &kWrr, &kKgo, &kNc, &kCc})
    if (f.*(fmt->on)) {
      // The name is appended after this blank. With DAT and XMDF on the list becomes " DAT XMDF";
      // the leading blank stays, because trimming works on the right end.
      join(" ");
      list += fmt->name;
    }
  // The GUX words qualify DAT and XMDF output, so they are left out when neither format is on. If
  // several resolution flags are set, high wins over low and low over medium.
  if (f.map_output_dat || f.map_output_xmdf) {
    if (f.gux_high_res)
      join("  GUX HIGH RES");
    else if (f.gux_low_res)
      join("  GUX HIGH RES CORNERS ONLY");
    else if (f.gux_medium_res)
      join("  GUX TRIANGLES");
  }
  if (f.map_output_hrasc) join(" HRASC");
  if (f.map_output_hrflt) join(" HRFLT");
  return trimmed_right(list);
}

// Writes one of three forms for a format that is on: a note alone when there are neither maxima
// nor timed output, the types plus a note when there are maxima but no timed output, or the types
// with start, end and interval. A format that is off writes nothing.
void format_block(const EchoWriter& w, const ZoneMapOutput& map, const Format& fmt) {
  if (!(map.formats.*(fmt.on))) return;
  // The request is found by slot and not by position in the kDat to kHrflt constants, so those may
  // be reordered freely.
  const MapOutputRequest& r = map.requests.at(static_cast<std::size_t>(fmt.slot));
  const std::string f(fmt.name);
  // Maxima are a property of the zone while timed output is a property of the request, which is
  // why the two are tested from different records.
  if (!map.maxima && !r.active) {
    w.text("   ! No temporal or maximum " + f + " map output specified");
    return;
  }
  w.set("   " + f + " Map Output Data Types", trimmed_right(r.types));
  if (r.active) {
    w.set("   " + f + " Start Map Output (h)", num(r.start));
    w.set("   " + f + " End Map Output (h)", num(r.end));
    w.set("   " + f + " Map Output Interval (s)", num(r.interval));
  } else {
    w.text("   ! Temporal " + f + " map output disabled");
  }
}

// TMO has its own block because it reports no data types. It writes the three times whenever the
// format is on and does not look at the request's active flag or the zone's maxima.
void tmo_block(const EchoWriter& w, const ZoneMapOutput& map) {
  if (!map.formats.map_output_tmo) return;
  const MapOutputRequest& r = map.requests.at(kFormatTmo);
  w.set("   TMO Start Map Output (h)", num(r.start));
  w.set("   TMO End Map Output (h)", num(r.end));
  w.set("   TMO Map Output Interval (s)", num(r.interval));
}

// Mixes two sources: the cell size belongs to the zone, while the interpolation choices are
// run-wide and therefore repeat identically in the block of every zone that has high-resolution
// output.
void high_resolution_block(const EchoWriter& w, const ZoneMapOutput& map) {
  const MapOutputSettings& s = w.cs().map_output;
  if (!map.formats.hr_grid_output) return;
  // A size under 0.0001 stands for "no size given". Larger sizes go through precise() for more
  // decimals than num() would write.
  w.set("   HR Grid Output Cell Size", map.hr_cell_size < real(0.0001) ? "Not Specified" : precise(map.hr_cell_size));
  w.set("   HR Grid Output Use Face Elevations",
        s.hr_grid_output_use_face_elevation ? "ON    ! Options [ {ON} | OFF ]" : "OFF   ! Options [ {ON} | OFF ]");
  // The empty first entry lets codes 1 to 3 index the table directly. The range test in front of
  // the lookup is needed, since a code outside it would read past the array; such a code is
  // written as an empty value.
  static constexpr std::string_view kMethods[] = {"", "Method A", "Method B", "Method C"};
  const std::int32_t a = s.hr_interpolation_approach;
  w.set("   HR Interpolation Approach", a >= 1 && a <= 3 ? kMethods[a] : "",
        "   ! Options [ {Method A} | Method B | Method C ]");
  // No line is written while the adjustment is off. When it is on, ALIGN takes precedence over
  // CELL SIDES, and with neither the value is a bare "ON".
  if (s.hr_thin_z_line_output_adjust) {
    const std::string how = s.hr_thin_z_line_output_align                ? " ALIGN"
                            : s.map_output_corner_interpolation == 3 ? " CELL SIDES"
                                                                     : "";
    w.set("   HR Thin Z Line Output Adjustment", "ON" + how, "   ! Options [ {OFF} | ON CELL SIDES | ON ALIGN ]");
  }
}

// Writes one zone between its opening and closing lines. Zone 0 uses the ENTIRE MODEL pair and
// other zones the DEFINE OUTPUT ZONE pair, so the choice at the top has to match the one at the
// end.
void zone_block(const EchoWriter& w, int z) {
  const ControlSettings& cs = w.cs();
  const OutputZone& zone = cs.zones.at(static_cast<std::size_t>(z));
  const ZoneMapOutput& map = zone.map;
  w.blank();
  if (z > 0) {
    w.text("DEFINE OUTPUT ZONE == " + trimmed_right(zone.zone_name));
    w.text("   ! GIS Layer: " + trimmed_right(map.gis_file));
  } else {
    w.text("MAP OUTPUT SETTINGS for ENTIRE MODEL");
    // Zone 0 has a record even when whole-model output is off. That case writes its own closing
    // line here, because the return skips the one at the bottom.
    if (!zone.zone_defined) {
      w.text("   Map Output Entire Model == OFF   ! Options [ ON | {OFF} ]");
      w.text("END MAP OUTPUT SETTINGS for ENTIRE MODEL");
      return;
    }
    w.text("   Map Output Entire Model == ON   ! Options [ ON | {OFF} ]");
  }
  w.set("   Output Folder", zone_folder(cs, z));
  w.text("   ! Output Name: " + zone_output_name(cs, z));
  // Minima are tested first: they give the full "ON" whatever the maxima flag says, and maxima
  // without minima give "ON MAXIMUMS ONLY".
  const std::string_view extrema = map.minima ? "ON" : map.maxima ? "ON MAXIMUMS ONLY" : "OFF";
  w.set("   Maximums and Minimums", extrema, "   ! Options [ ON | ON MAXIMUMS ONLY | {OFF} ]");
  w.set("   Map Output Formats", format_list(map.formats),
        "   ! Options  [ ASC ] [ CC ] [ DAT ] [ FLT ] [ GRID ] [ NC ] [ HRASC ] [ HRFLT ] [ T3 ] [ KGO ] [ TMO ] "
        "[ WRB ] [ WRC ] [ WRR ] [ {XMDF} ] [ GUX [ {} | TRIANGLES | HIGH RES [ {} | CORNERS ONLY ] ] ]");
  format_block(w, map, kDat);
  format_block(w, map, kXmdf);
  tmo_block(w, map);
  for (const Format* fmt : {&kGis, &kT3, &kWrb, &kWrr}) format_block(w, map, *fmt);
  // The flag is reported as ON just when maxima are tracked as well. The line stands ahead of the
  // ASC, FLT, HRASC and HRFLT blocks, the grid formats it concerns.
  w.set("   Maximums and Minimums Only For Grids", on_off(map.maxima && map.maxima_only_for_grid), kOffDefault);
  for (const Format* fmt : {&kAsc, &kFlt, &kHrasc, &kHrflt}) format_block(w, map, *fmt);
  high_resolution_block(w, map);
  for (const Format* fmt : {&kKgo, &kNc, &kCc}) format_block(w, map, *fmt);
  if (z > 0)
    w.text("END DEFINE for OUTPUT ZONE " + trimmed_right(zone.zone_name));
  else
    w.text("END MAP OUTPUT SETTINGS for ENTIRE MODEL");
}

// Returns an empty text for a code without a plain word. The percentile method is such a code
// here, because it needs a number beside it; sgs_map_lines handles it before asking for a word.
std::string_view sgs_method_word(std::int32_t m) {
  switch (m) {
    case kSgsDepthMinimum: return "MINIMUM";
    case kSgsDepthExact: return "EXACT";
    case kSgsDepthMean: return "AVERAGE";
    case kSgsDepthMedian: return "MEDIAN";
    case kSgsDepthCellAverage: return "CELL AVERAGE";
    default: return {};
  }
}

void sgs_map_lines(const EchoWriter& w) {
  const ControlSettings& cs = w.cs();
  const MapOutputSettings& s = cs.map_output;
  const ExtrasSettings& x = cs.extras;
  if (!x.sgs) return;
  const std::int32_t m = s.map_cutoff_sgs_mode;
  const real p = s.map_cutoff_sgs_value;
  if (m == kSgsDepthPercentile) {
    // The percentile is held as a fraction and written as a percentage: 0.25 becomes "PERCENTILE |
    // 25".
    w.set("Map Cutoff SGS (percentile)", "PERCENTILE | " + num(real(100) * p));
  } else if (!sgs_method_word(m).empty()) {
    // A depth of 0.001 or less counts as none, so the method word is written alone and the label
    // carries no length unit.
    if (p > real(0.001))
      w.set("Map Cutoff SGS (" + w.unit() + ")", std::string(sgs_method_word(m)) + " | " + num(p));
    else
      w.set("Map Cutoff SGS ", sgs_method_word(m));
  }

  const std::int32_t mode = x.sgs_map_extent_mode;
  std::string list;
  if (x.sgs_map_extent_all) {
    list = "ALL";
  } else {
    // A type is listed when its stored extent equals the run's mode, so the list names the types
    // that follow the FULL or TRIM label written below. Type numbers start at 1, hence at1.
    const auto matches = [&x, mode](int t) { return at1(x.sgs_map_extent, static_cast<std::size_t>(t)) == mode; };
    const auto join = [&list](std::string_view text) {
      // Trimming first keeps exactly one blank between codes, even if a code were padded.
      list = trimmed_right(list);
      list += ' ';
      list += text;
    };
    for (int t = 1; t <= 40; ++t)
      if (matches(t)) join(core::at1(kTypeCodes1to40, t));
    if (matches(41)) join("HAZARD");
    // Types 54 to 60 sit in a table of their own, so the number is shifted: 54 reads entry 0 and
    // 60 reads entry 6.
    for (int t = 54; t <= 60; ++t)
      if (matches(t)) join(kTypeCodes54to60[static_cast<std::size_t>(t - 54)]);
    list = trimmed_right(list);
  }
  w.set(mode == kSgsExtentFull ? "SGS Map Extent Full " : "SGS Map Extent Trim ", list);
}

// Time-output cut-off kinds are 100 plus the hazard's id; kind 100, which "Hazard" and
// "VxD" select, is the depth-velocity product and keeps that name.
std::string hazard_label(std::int32_t kind) {
  // Kind 103 asks for the label of hazard 3; if the hazard module returns an empty one, the text
  // becomes "Hazard3". The call has to keep its output_formats qualifier, or it would find this
  // function and call itself.
  if (kind == 100) return "VxD";
  const std::string label = kind > 100 ? output_formats::hazard_label(kind - 100) : std::string();
  return label.empty() ? "Hazard" + integer(kind - 100) : label;
}

void time_output_cutoff_line(const EchoWriter& w) {
  const MapOutputSettings& s = w.cs().map_output;
  if (!s.time_output_cutoff) {
    w.text("Time Output Cutoff [Depths | VxD] == OFF");
    return;
  }
  // Kind -1 means depths. Other kinds put the hazard label in the keyword with a plural "s", so
  // kind 100 opens the line with "Time Output Cutoff VxDs == ".
  std::string line = s.time_output_cutoff_kind == -1 ? "Time Output Cutoff Depths == "
                                                     : "Time Output Cutoff " + hazard_label(s.time_output_cutoff_kind) +
                                                           "s == ";
  // Clamping keeps the loop below inside the fixed-size value array whatever count is stored. A
  // count of zero or less takes the "MAX" form, which needs no values.
  const int n = std::clamp(s.time_output_cutoff_count, 0, kMaxTimeOutputCutoffs);
  if (n == 0) {
    line += "MAX";
  } else {
    for (int k = 1; k <= n; ++k)
      line += (k > 1 ? ", " : "") + num(at1(s.time_output_cutoff_values, static_cast<std::size_t>(k)));
  }
  w.text(line);
}

void hazard_and_format_lines(const EchoWriter& w, bool units_us) {
  const ControlSettings& cs = w.cs();
  const MapOutputSettings& s = cs.map_output;
  const ExtrasSettings& x = cs.extras;
  const output_formats::HazardSettings& hz = output_formats::hazard_settings();
  w.blank();
  std::string depths;
  // The ZP hazard depths are held in metres; a US customary run reports them in feet.
  for (const double d : hz.zp_cutoff_depths) {
    // The blank goes in front of each depth. In feet, a depth of 1.2 m is written as about 3.937,
    // since 1.2 * 3.280833333 = 3.937; num() decides the decimals.
    depths += ' ';
    depths += num(static_cast<real>(units_us ? d * 3.280833333 : d));
  }
  w.set("ZP Hazard Cutoff Depths", depths);
  static constexpr std::string_view kMethods[] = {"", "METHOD A", "METHOD B", "METHOD C"};
  const std::int32_t corner = s.map_output_corner_interpolation;
  w.set("Map Output Corner Interpolation", corner >= 1 && corner <= 3 ? kMethods[corner] : "");
  // The older grid-solver interpolation is the only choice that differs from the default.
  if (!s.velix_map_output_interpolation) w.set("VELIX Map Output Interpolation", "Pre 2020-10-AB");
  w.set("Map Output Vector Dry Zpt",
        s.map_output_vector_dry_zpt == 1   ? "ON"
        : s.map_output_vector_dry_zpt == 2 ? "OFF"
                                           : "",
        kOffDefault);
  // This code runs the other way round from the dry Zpt code above: here 1 is OFF and 2 is ON.
  // Other values leave the text empty in both lines.
  w.set("Map Cutoff Vector", s.map_cutoff_vector == 1 ? "OFF" : s.map_cutoff_vector == 2 ? "ON" : "", kOnDefault);
  w.set("Meshparts", on_off(cs.caches.meshparts), kOffDefault);

  w.blank();
  const std::int32_t formula = hz.uk_formula;
  w.set("UK Hazard Formula", formula == 1 ? "D*(V+1.5)" : formula == 2 ? "D*(V+0.5)+DF" : "NOT SET",
        "   ! Options [ D*(V+1.5) | {D*(V+0.5)+DF} ]");
  // Formula 1, D*(V+1.5), has no debris term, and a land use takes the place of a factor. In both
  // cases the label starts with "!", so the line is a comment if pasted into a control file.
  if (hz.uk_land_use != 0 || formula == 1)
    w.set("!UK Hazard Debris Factor", "N/A");
  else
    w.set("UK Hazard Debris Factor", num(static_cast<real>(hz.uk_debris_factor)));
  constexpr std::string_view kLandUseOptions = "   ! Options [ PASTURE | WOODLAND | URBAN | {CONSERVATIVE} | NOT SET ]";
  if (formula == 1) {
    w.text("!UK Hazard Land Use == N/A" + std::string(kLandUseOptions));
  } else {
    static constexpr std::string_view kLandUse[] = {"NOT SET", "PASTURE", "WOODLAND", "URBAN", "CONSERVATIVE"};
    const std::int32_t u = hz.uk_land_use;
    // Land use codes outside 1 to 4 are reported as NOT SET, which keeps the lookup inside the
    // table.
    w.set("UK Hazard Land Use", u >= 1 && u <= 4 ? kLandUse[u] : kLandUse[0], kLandUseOptions);
  }
  if (x.wrr_write_method == 1) {
    w.blank();
    w.text("WRR Write Method == FAST");
  }
  w.set("NetCDF Output Compression ", integer(x.netcdf_output_compression_level));
  w.set("NetCDF Output Start Date ", trimmed_right(x.netcdf_output_start_date));
  // The three numbers are joined with hyphens. The second and third are padded with zeros to two
  // digits, so 3 is written as 03.
  const auto& date = x.bluekenue_start_date;
  w.set("Blue Kenue Start Date", core::pad_left(integer(date[0]), 4) + "-" +
                                     std::string(core::trim(core::int_to_text_zero_padded(date[1], 2))) + "-" +
                                     std::string(core::trim(core::int_to_text_zero_padded(date[2], 2))));
  w.set("XMDF Output Compression ", integer(x.xmdf_output_compression_level));
}

}  // namespace

// Walks the zones first and then writes the run-wide settings. It reads settings and holds no
// state of its own, so the order of calls decides nothing but the order of lines in the log.
void echo_output_section(const EchoWriter& w) {
  const ControlSettings& cs = w.cs();
  const MapOutputSettings& s = cs.map_output;
  const std::int32_t n = cs.output_zone_count();
  w.head("OUTPUT CONTROL AND FORMAT COMMANDS");
  w.blank();
  w.text("! Number of active user defined Output Zones = " + integer(n));
  // The count covers user-defined zones and leaves out zone 0, so the loop has to include n. With
  // n = 2 it writes zones 0, 1 and 2.
  for (int z = 0; z <= n; ++z) zone_block(w, z);

  w.blank();
  w.set("Grid Output Cell Size",
        s.grid_output_cell_size < real(0.0001) ? "Not Specified" : precise(s.grid_output_cell_size));
  w.set("Grid Output Origin", s.grid_output_origin_model ? "MODEL ORIGIN" : "AUTOMATIC");
  const std::int32_t gi = cs.hydraulics.coefficients.grid_output_interpolation;
  // A code of zero or less writes no line at all, while a code above 3 writes the label with an
  // empty value.
  if (gi > 0) {
    static constexpr std::string_view kInterpolation[] = {"", "TIN", "CC EXCLUDE H", "CC ALL"};
    w.set("GRID Output Interpolation", gi <= 3 ? kInterpolation[gi] : "",
          "   ! Options [ {TIN} | CC EXCLUDE H | CC ALL ]");
  }
  w.blank();
  w.set("Maximums Approach", s.maximums_approach_method_a ? "METHOD A" : "METHOD B");
  if (!s.zero_negative_depths) w.set("Zero Negative Depths", "OFF", kOnDefault);
  w.set("Map Cutoff Depth (" + w.unit() + ")", num(s.map_cutoff_depth));
  sgs_map_lines(w);
  w.set("Maximum Velocity Cutoff Depth (" + w.unit() + ")", num(s.maximum_velocity_cutoff_depth));
  w.set("BSS Cutoff Depth (" + w.unit() + ")", num(s.bss_cutoff_depth));
  time_output_cutoff_line(w);
  // The unit choice is read back from the label text, so the hazard depths follow the same unit as
  // the labels. A change to the "ft" text in EchoWriter has to be made here too.
  hazard_and_format_lines(w, w.unit() == "ft");
}

}  // namespace kivran::commands::echo_detail
