#pragma once
// One walk over the 1D control-file tree: the main control file from where it stands, the
// 1D control file it names, the files both read in, their scenario and event blocks, event
// definitions and 1D domain blocks, and the override files after the main file. Every 1D
// pass walks the whole tree again and acts only on its own commands; the walk hands each
// line that survives it to the pass's handler.

#include <functional>
#include <string>

namespace kivran::network_reader {

inline constexpr int kMaxJcfDepth = 10;
inline constexpr int kMaxJcfIfLevels = 10;

struct JcfLine {
  std::string command;  // before the first "==", left-justified and trimmed, as written
  std::string value;    // after it
  std::string line;     // as read: comment cut, variables replaced
  int unit = 0;         // the file the line came from (a handler may read on from it)
  std::string folder;   // the current folder
  int depth = 1;
};

// How a walk treats the tree. The option passes read the override files after the main file
// and hold every block fault to its line; the counting scan of stage 1 reads the 1D tree only
// and, coming after the option pass, meets block faults only in a tree that changed.
enum class JcfScanPolicy { options, counting };

struct JcfPassHandler {
  JcfScanPolicy policy = JcfScanPolicy::options;
  // A job of several steps (a layer read one object per step): true when it took a step,
  // false when it has none going. May be empty.
  std::function<bool()> step;
  std::function<void(const JcfLine&)> command;
};

// The selected scenarios and events and the matched event definitions of the run are those
// of the first control-file pass. Reads the main file (one_d_settings().main_unit) from its
// current position to its end; the caller rewinds it before and after.
void run_jcf_pass(const JcfPassHandler& handler);

// The same, with the main file rewound first and again at the end.
void run_rewound_jcf_pass(const JcfPassHandler& handler);

}  // namespace kivran::network_reader
