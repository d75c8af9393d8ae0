/*
 * Posts the error line after one blank line, then ends the run.
 */
#include "core/not_available.h"

#include "core/exit_state.h"
#include "core/messages.h"

namespace kivran::core {

void not_available(std::string_view what, std::string_view where) {
  post_message(1, not_available_line(what), where);
  gis_exits();
}

}  // namespace kivran::core
