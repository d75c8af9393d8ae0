#pragma once
// A model package run: every input file of a model, for all its scenarios and events at once,
// copied with its companion files and caches into one package folder where it keeps its
// place below the base folder. No simulation takes place and no input is tested for errors:
// commands are recognised by keyword, scenario and event blocks are not evaluated, and file
// names holding variables stand for every existing file they can name.

#include <string>

namespace kivran::packaging {

// Packages the model whose main control file is given (as written on the command line),
// with the switches of core::run_options(); writes pm.log (and in list mode pm.tcl) in the
// package folder.
void package_model(const std::string& control_file);

}  // namespace kivran::packaging
