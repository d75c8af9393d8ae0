#pragma once
// A model run with a terminal on standard input that nobody types at: what a batch run
// started from a terminal meets.

#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <string>

#include "model_run.h"

namespace kivran::testing {

// Runs `program <arguments>` in `dir` as run_model_in does, but with a pseudo-terminal on
// standard input that nobody types at and that never ends, so that a prompt would wait; a
// run still going after `limit` seconds is killed (status 124), so that none can hang.
inline ModelRun run_in_terminal(const fs::path& dir, const std::string& arguments, int limit = 120,
                                const std::string& program = KIVRAN_PROGRAM) {
  ModelRun r;
  r.dir = dir;
  const int master = posix_openpt(O_RDWR | O_NOCTTY);
  if (master < 0 || grantpt(master) != 0 || unlockpt(master) != 0) return r;
  const std::string slave = ptsname(master);
  int out[2];
  if (pipe(out) != 0) return r;
  const std::string cmd = "cd '" + dir.string() + "' && XDG_DATA_HOME='" +
                          (dir.parent_path() / "user_data").string() + "' timeout -s KILL " +
                          std::to_string(limit) + " '" + program + "' " + arguments + " 2>&1";
  const pid_t child = fork();
  if (child == 0) {
    setsid();
    const int terminal = open(slave.c_str(), O_RDWR | O_NOCTTY);
    dup2(terminal, 0);
    dup2(out[1], 1);
    dup2(out[1], 2);
    close(out[0]);
    close(master);
    execl("/bin/sh", "sh", "-c", cmd.c_str(), static_cast<char*>(nullptr));
    _exit(127);
  }
  close(out[1]);
  char buf[4096];
  for (ssize_t n; (n = read(out[0], buf, sizeof buf)) > 0;) r.console.append(buf, static_cast<std::size_t>(n));
  close(out[0]);
  int w = 0;
  waitpid(child, &w, 0);
  close(master);
  r.status = WIFEXITED(w) ? WEXITSTATUS(w) : -1;
  return r;
}

}  // namespace kivran::testing
