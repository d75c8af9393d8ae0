#pragma once
// Every failing XMDF call (the output file locked by a viewer, a full disk, no access) is
// reported, waited for and repeated until it succeeds: waits of 1, 2, 3 ... seconds until a
// minute has been spent, then a minute each.

#include <cstdint>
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

}  // namespace kivran::output_formats
