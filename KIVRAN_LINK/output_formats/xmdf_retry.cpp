#include "output_formats/xmdf_retry.h"

#include <chrono>
#include <string>
#include <thread>

#include "core/messages.h"
#include "core/stand_in.h"
#include "core/text.h"
#include "kivran/module_reset.h"

namespace kivran::output_formats {
namespace {

constexpr std::int32_t kLongestWait = 60;

XmdfRetryState g_state;

void real_sleep(int seconds) { std::this_thread::sleep_for(std::chrono::seconds(seconds)); }
SleepFn g_sleep = &real_sleep;

}  // namespace

XmdfRetryState& xmdf_retry_state() { return g_state; }

SleepFn set_xmdf_retry_sleep(SleepFn fn) {
  return core::stand_in(g_sleep, fn, &real_sleep);
}

void xmdf_retry_init() { g_state = XmdfRetryState{}; }

[[maybe_unused]] const bool kResetAdded = add_module_reset([] {
  xmdf_retry_init();
  g_sleep = &real_sleep;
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
  ++g_state.attempts;
  g_state.wait = g_state.total_wait < kLongestWait ? g_state.attempts : kLongestWait;
  g_state.total_wait += g_state.wait;
  rec.line(1) = std::string("Retry XMDF file operation in ") + std::to_string(g_state.wait) + " seconds (Attempt " +
                std::to_string(g_state.attempts) + ")...";
  core::write_message(1);
  g_sleep(g_state.wait);
}

}  // namespace kivran::output_formats
