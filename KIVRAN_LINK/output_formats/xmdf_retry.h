#pragma once
// Every failing XMDF call (the output file locked by a viewer, a full disk, no access) is
// reported, waited for and repeated until it succeeds: waits of 1, 2, 3 ... seconds until a
// minute has been spent, then a minute each.

#include <cstdint>
#include <string>
#include <string_view>

namespace kivran::output_formats {

struct XmdfRetryState {
  std::int32_t attempts = 0;    // failed attempts since the last success
  std::int32_t total_wait = 0;  // seconds waited since the last success
  std::int32_t wait = 0;        // seconds of the latest wait
};
XmdfRetryState& xmdf_retry_state();

// The wait between attempts; tests replace it.
using SleepFn = void (*)(int seconds);
SleepFn set_xmdf_retry_sleep(SleepFn fn);  // returns the previous one

void xmdf_retry_init();
void xmdf_retry_reset();
// Reports the failed call (the caller's message and the XMDF status), waits and returns;
// the caller then repeats the same call.
void xmdf_error_retry(int status, std::string_view message);

// Before an output file is opened again (with "XMDF Check File Status == ON"): returns when
// the file is there and no other program holds it, waiting with the retry waits while one
// does; a file that is gone ends the run with `message` and "XMDF does not exist any more!".
void xmdf_check_file(const std::string& path, std::string_view message);

// How the check sees the file; tests replace it.
enum class XmdfFileState { kMissing, kInUse, kFree };
using XmdfFileProbe = XmdfFileState (*)(const std::string& host_path);
XmdfFileProbe set_xmdf_file_probe(XmdfFileProbe fn);  // returns the previous one

}  // namespace kivran::output_formats
