// The mesh files and the supplementary files that tell a mesh viewer which mesh and which
// result files of a zone belong together (DAT and XMDF formats).

#include "control_passes/zone_outputs.h"
#include "core/run_options.h"
#include "core/text.h"
#include "core/units.h"

namespace kivran::control_passes {
namespace {

// Creates a zone's mesh files and super files, then fills the super files with the DATA lines that
// name the results. open_gux_files writes the headers and leaves the units open in the shared
// working state, where write_xmdf_data_line and write_dat_data_lines find them, add their lines
// and close them. A unit of zero or less means that super file was not opened, and its lines are
// skipped. The DAT writer also reads the current slot request and hazard marks, so it must run
// before another slot's list is read.
constexpr int kSupHv = 1;
constexpr int kSupAll = 2;
constexpr int kSupXmdf = 3;

std::string data_line(const std::string& file) { return "DATA \"" + file + "\""; }

}  // namespace

void open_gux_files(const ZoneOutputRecord& zone) {
  ZoneOutputs& z = zone_outputs();
  MapOutputState& w = z.work;
  const std::string p(core::trim(z.output_prefix));
  open_zone_file(w.dat_units[0], "O ", z.mesh_file);
  open_zone_file(w.mesh_info_unit, "O ", z.mesh_file + ".info");
  open_zone_file(w.materials_unit, "O ", p + ".mat");
  // An empty name means "not wanted" in the loop below, so clearing them here keeps names left
  // from earlier use from being opened again.
  w.gux_names.fill({});
  // The super files list result files, which a check-only run does not write.
  if (core::run_options().test_only) return;
  if (zone.settings.format[kSlotDat] && zone.settings.slot_enabled[kSlotDat]) {
    w.gux_names[kSupHv] = p + ".hV.sup";
    w.gux_names[kSupAll] = p + ".ALL.sup";
  }
  if (zone.settings.format[kSlotXmdf] && zone.settings.slot_enabled[kSlotXmdf]) w.gux_names[kSupXmdf] = p + ".xmdf.sup";
  for (int k = kSupHv; k <= kSupXmdf; ++k) {
    const std::string& name = w.gux_names[static_cast<std::size_t>(k)];
    if (name.empty()) continue;
    int& unit = w.gux_units[static_cast<std::size_t>(k)];
    open_zone_file(unit, "O ", name);
    core::write_unit_line(unit, "SUPER");
    core::write_unit_line(unit, "KIVRAN_" + std::string(core::trim(z.run.build_text)));
    // The mesh is named by the prefix name, while the super file itself is opened under the full
    // output prefix.
    core::write_unit_line(unit, "MESH2D \"" + z.output_prefix_name + ".2dm\"");
  }
}

void write_xmdf_data_line() {
  ZoneOutputs& z = zone_outputs();
  int& unit = z.work.gux_units[kSupXmdf];
  if (unit <= 0) return;
  core::write_unit_line(unit, data_line(z.output_prefix_name + ".xmdf"));
  core::close_unit(unit);
}

void write_dat_data_lines(const ZoneOutputRecord& /*zone*/) {
  ZoneOutputs& z = zone_outputs();
  const SlotRequest& r = z.request;
  const std::string& name = z.output_prefix_name;
  int& hv = z.work.gux_units[kSupHv];
  int& all = z.work.gux_units[kSupAll];
  if (hv > 0) {
    // The default list "hV" gives two DATA lines here, type 3 first and then type 1.
    for (int t : {kTypeV, kTypeH}) {
      if (r.wants(t)) core::write_unit_line(hv, data_line(name + dat_suffix(t)));
    }
  }
  if (all > 0) {
    auto line = [&](int t) {
      if (r.wants(t)) core::write_unit_line(all, data_line(name + dat_suffix(t)));
    };
    for (int t : {kTypeVAng, kTypeN, kTypeN2, kTypeT, kTypeR, kTypeE, kTypeF}) line(t);
    const HazardOutputList& h = z.hazards;
    for (int i = 1; i <= h.count; ++i) {
      const std::size_t e = static_cast<std::size_t>(i);
      // Hazard entries outlast a slot, so the mark picks those the current list asked for. Code 0
      // is a real hazard (Z0), which is why the test includes zero.
      if (h.mark[e] == 1 && h.code[e] >= 0)
        core::write_unit_line(all, data_line(name + "_" + hazard_output_label(h.code[e]) + ".dat"));
    }
    for (int t : {kTypeZh, kTypeS1, kTypeMb1, kTypeMb2, kTypeSs, kTypeRfr, kTypeRfc, kTypeWind, kTypeAp, kTypeFlc,
                  kTypeCwf, kTypeCr, kTypeBss, kTypeSp, kTypeRc, kTypeCi, kTypeIr, kTypeDgw, kTypeDt, kTypeCml,
                  kTypeTau, kTypeD, kTypeQ, kTypeV, kTypeH})
      line(t);
  }
  if (hv > 0) core::close_unit(hv);
  if (all > 0) core::close_unit(all);
}

}  // namespace kivran::control_passes
