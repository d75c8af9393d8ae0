/*
 * Builds the quoted csv header lines of the mass-balance files and opens the files that suit the
 * run's solver. Fixed column titles pass through field() for width and quotes, then join() puts
 * commas between them. open_mass_balance_files() chooses the files from the zone run settings and
 * leaves their unit numbers in zone_outputs(). The settings, output prefix and domain names must
 * therefore be in place before it is called.
 */
#include "control_passes/mass_balance_files.h"

#include <string_view>

#include "control_passes/zone_outputs.h"
#include "core/text.h"
#include "core/units.h"

namespace kivran::control_passes {
namespace {

// One quoted field in a column of `width`: padded on the left, or cut to its first characters.
std::string field(std::string_view text, std::size_t width) {
  // Trailing blanks in the title tables count towards the width, so nothing is trimmed here. "Time
  // (h) " at width 12 gains three blanks in front; "Q ME (%)    " at width 8 loses its four
  // trailing ones.
  const std::string t = text.size() > width ? std::string(text.substr(0, width)) : core::pad_left(text, width);
  std::string quoted = "\"";
  quoted.append(t).append("\"");
  return quoted;
}

std::string join(const std::vector<std::string>& fields) {
  std::string line;
  for (std::size_t i = 0; i < fields.size(); ++i) line += (i == 0 ? "" : ",") + fields[i];
  return line;
}

constexpr std::string_view kCombined[] = {
    "Time (h)    ", "1D and 2D:  ", "H Vol In    ", "H Vol Out   ", "Q Vol In    ", "Q Vol Out   ",
    "Tot Vol In  ", "Tot Vol Out ", "Vol I-O     ", "dVol        ", "Vol Err     ", "Q ME (%)    ",
    "Vol I+O     ", "Tot Vol     ", "Cum Vol I+O ", "Cum Vol Err ", "Cum ME (%)  ", "Cum Q ME (%)"};

struct Column {
  std::string_view text;
  std::size_t width;
};
constexpr Column kSolver[] = {
    {"Time (h) ", 12},     {"iStep     ", 10},    {"nRS_NaNs", 8},       {"nRS_HCNs", 8},       {"dtTarget    ", 12},
    {"tLastMax    ", 12},  {"H V In      ", 12},  {"H V Out     ", 12},  {"Jo HX V In  ", 12},  {"Jo HX V Out ", 12},
    {"x1D HX V In ", 12},  {"x1D HX V Out", 12},  {"S/RF Vol In ", 12},  {"S/RF Vol Out", 12},  {"Jo SX V In  ", 12},
    {"Jo SX V Out ", 12},  {"x1D SX V In ", 12},  {"x1D SX V Out", 12},  {"V In-Out    ", 12},  {"dVol        ", 12},
    {"V Err       ", 12},  {"Total V     ", 12},  {"Q ME (%)    ", 8}};

constexpr std::string_view kDomainColumns[] = {
    "H V In      ", "H V Out     ", "Jo HX V In  ", "Jo HX V Out ", "x1D HX V In ", "x1D HX V Out", "SS V In     ",
    "SS V Out    ", "Jo SX V In  ", "Jo SX V Out ", "x1D SX V In ", "x1D SX V Out", "V In-Out    ", "dVol        ",
    "V Err       ", "Q ME (%)    ", "Total V     ", "Cum V In+Out", "Cum V Error ", "Cum ME (%)  ", "Cum Q ME (%)"};

// Adds 22 fields: the trimmed label with a colon, at its own length, then the 21 column titles.
void add_group(std::vector<std::string>& fields, std::string_view label) {
  std::string text = "\"";
  text.append(core::trim(label)).append(":\"");
  fields.push_back(text);
  for (std::string_view c : kDomainColumns) fields.push_back(field(c, c.size()));
}

void open_with_header(int& unit, const std::string& name, const std::string& header) {
  core::open_unit(unit, "O ", name, 0);
  core::write_unit_line(unit, header);
}

}  // namespace

std::string mass_balance_header_combined() {
  std::vector<std::string> fields;
  for (std::string_view t : kCombined) fields.push_back(field(t, 12));
  return join(fields);
}

std::string mass_balance_header_solver() {
  std::vector<std::string> fields;
  for (const Column& c : kSolver) fields.push_back(field(c.text, c.width));
  return join(fields);
}

std::string mass_balance_header_domains(const std::vector<std::string>& domain_names) {
  std::vector<std::string> fields{field("Time (h) ", 9)};
  // A single domain is its own total and gets no summary group: 1 + 22 = 23 fields. Two domains
  // give 1 + 3 x 22 = 67. An empty list still gets the summary group.
  if (domain_names.size() != 1) add_group(fields, "All 2D Domains");
  for (const std::string& name : domain_names) add_group(fields, name);
  return join(fields);
}

void open_mass_balance_files() {
  ZoneOutputs& z = zone_outputs();
  const ZoneRunSettings& run = z.run;
  if (!run.mass_balance_output) return;
  // Once zones exist, the first zone's prefix is used and the run-wide one is ignored.
  const std::string p(core::trim(z.zones.empty() ? z.output_prefix : z.zones[0].settings.output_prefix));
  if (!run.gpu_solver) open_with_header(z.mb_combined_unit, p + "_MB.csv", mass_balance_header_combined());
  // The per-domain file is opened for the GPU solver too; only the combined file above is left out
  // there.
  if (run.solver_select == 1) {
    if (run.one_d_only) z.mb_2d_unit = -1;
    else open_with_header(z.mb_2d_unit, p + "_MB2D.csv", mass_balance_header_domains(run.domain_names));
    return;
  }
  if (run.gpu_solver) return;
  if (run.one_d_only) z.mb_2d_unit = -1;
  else open_with_header(z.mb_2d_unit, p + "_MB_VELIX.csv", mass_balance_header_solver());
}

}  // namespace kivran::control_passes
