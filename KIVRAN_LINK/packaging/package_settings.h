#pragma once
// The settings file of a model package run: where the model's input tree starts and where its
// package goes, the limits of the tables the run fills, and the options of the scenario and
// event slots. It is read before pm.log is opened, so what it reports goes to the console.

#include <string>

namespace kivran::packaging {

// Reads the settings file into package_state().settings; its errors end the run, except a
// blank folder, which changes nothing.
void read_package_settings(const std::string& path);

}  // namespace kivran::packaging
