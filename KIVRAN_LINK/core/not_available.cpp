#include "core/not_available.h"

#include <string>

#include "core/exit_state.h"
#include "core/messages.h"

namespace kivran::core {

void not_available(std::string_view what) {
  post_message(1, "ERROR 0090 - " + std::string(what) + " not available in this build.");
  gis_exits();
}

}  // namespace kivran::core
