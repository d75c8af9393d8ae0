#include "output_formats/xmdf_retry.h"

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include <filesystem>
#include <string>

#include "core/exit_state.h"
#include "core/interrupt.h"
#include "core/messages.h"
#include "core/paths.h"
#include "core/stand_in.h"
#include "core/text.h"
#include "kivran/module_reset.h"

namespace kivran::output_formats {
namespace {

constexpr std::int32_t kLongestWait = 60;

XmdfRetryState g_state;

// A wait that a stop of the run cuts short: nothing is gained by waiting for a file once the
// user has asked the run to end.
void real_sleep(int seconds) { core::interruptible_sleep(seconds); }
SleepFn g_sleep = &real_sleep;

// Another program that has the file open for its own use holds a lock on it (the XMDF
// library locks every file it opens); a lock this run cannot take means the file is in use.
XmdfFileState probe_file(const std::string& host) {
  std::error_code ec;
  if (!std::filesystem::exists(host, ec)) return XmdfFileState::kMissing;
  const int fd = ::open(host.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return XmdfFileState::kFree;  // the opening itself reports what is wrong
  const bool held = ::flock(fd, LOCK_EX | LOCK_NB) != 0 && errno == EWOULDBLOCK;
  ::close(fd);  // releases the lock taken here
  return held ? XmdfFileState::kInUse : XmdfFileState::kFree;
}
XmdfFileProbe g_probe = &probe_file;

// Counts a failed attempt, announces the wait and waits: 1, 2, 3 ... seconds until a minute
// has been spent, then a minute each.
void wait_before_retry() {
  core::MessageRecord& rec = core::message_record();
  ++g_state.attempts;
  g_state.wait = g_state.total_wait < kLongestWait ? g_state.attempts : kLongestWait;
  g_state.total_wait += g_state.wait;
  rec.line(1) = std::string("Retry XMDF file operation in ") + std::to_string(g_state.wait) + " seconds (Attempt " +
                std::to_string(g_state.attempts) + ")...";
  core::write_message(1);
  g_sleep(g_state.wait);
}

}  // namespace

XmdfRetryState& xmdf_retry_state() { return g_state; }

SleepFn set_xmdf_retry_sleep(SleepFn fn) {
  return core::stand_in(g_sleep, fn, &real_sleep);
}

void xmdf_retry_init() { g_state = XmdfRetryState{}; }

XmdfFileProbe set_xmdf_file_probe(XmdfFileProbe fn) { return core::stand_in(g_probe, fn, &probe_file); }

[[maybe_unused]] const bool kResetAdded = add_module_reset([] {
  xmdf_retry_init();
  g_sleep = &real_sleep;
  g_probe = &probe_file;
});

void xmdf_retry_reset() {
  g_state.attempts = 0;
  g_state.total_wait = 0;
}

void xmdf_error_retry(int status, std::string_view message) {
  core::MessageRecord& rec = core::message_record();
  rec.line(1) = std::string(core::trim(message));
  rec.line(2) = std::string("XMDF Error = ") + std::to_string(status) + ".  Check disk space, file access or locked by another application.";
  core::write_message(1);
  wait_before_retry();
}

void xmdf_check_file(const std::string& path, std::string_view message) {
  const std::string host = core::to_host_path(core::trim(path));
  core::MessageRecord& rec = core::message_record();
  for (;;) {
    const XmdfFileState state = g_probe(host);
    if (state == XmdfFileState::kFree) break;
    rec.line(1) = std::string(core::trim(message));
    if (state == XmdfFileState::kMissing) {
      rec.line(2) = "XMDF does not exist any more!";
      core::write_message(1);
      core::gis_exits();
    }
    rec.line(2) = "XMDF file opened by another application.";
    core::write_message(1);
    wait_before_retry();
  }
  xmdf_retry_reset();
}

}  // namespace kivran::output_formats
