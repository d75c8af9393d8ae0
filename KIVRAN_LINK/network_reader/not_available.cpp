/*
 * Posts an error naming the step and ends the run, so callers need no failure path.
 */
#include "network_reader/not_available.h"

#include <string>

#include "core/exit_state.h"
#include "core/messages.h"

namespace kivran::network_reader {

void not_available(std::string_view what) {
  core::post_message(1, "ERROR 0090 - " + std::string(what) + " not available in this build.");
  core::gis_exits();
}

}  // namespace kivran::network_reader
