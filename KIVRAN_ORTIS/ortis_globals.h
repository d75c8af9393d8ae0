#pragma once
// The named globals of the device-code module, which pre-run fills on GPU hardware.

#include <string>
#include <vector>

namespace kivran::ortis {

// Writes the model's scalars and array addresses into the loaded module's globals; each
// failing lookup or copy is printed and the rest go on. Nothing on CPU hardware, where the
// CPU loops read the model directly.
void publish_globals();
// The globals written, in order.
std::vector<std::string> module_global_names();

}  // namespace kivran::ortis
