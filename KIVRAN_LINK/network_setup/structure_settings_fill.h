#pragma once
// The section, culvert and node routines of the structure folder read no other 1D folder:
// the 1D set-up copies the 1D options and file units they use into their settings, once the
// 1D options are read and again when the 1D files are open.

namespace kivran::network_setup {

// The options of the 1D control file and the run's 1D log.
void fill_structure_settings(int log_unit);

// The model's materials table (ids and Manning's n) for the section and WLL point lookups.
void fill_structure_materials();
// After the sizing pass: the units of the 1D results file and of the table check file (0 when
// not open), and whether the pass met a manhole layer.
void set_structure_units(int jof_unit, int ta_check_unit);

}  // namespace kivran::network_setup
