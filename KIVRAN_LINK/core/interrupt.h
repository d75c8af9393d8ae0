#pragma once
// The user interrupt: Ctrl-C, a termination request or an abort signal does not kill the
// run. The signal handler only notes the signal; the question to the user is asked on the
// engine's thread at its next test, and a yes sets the run's stop request, after which the
// stages end the run in order.
//
// Where the run tests: the time loops at each step or exchange (an ordered end with every
// final output), and the passes that can hold the run for long without a step to end after
// (set-up passes over many elements, waits before a retry), which end the run on the spot.

#include "core/service_records.h"

namespace kivran::core {

// Registers the note-taking handler for SIGINT, SIGTERM and SIGABRT. It stays registered
// after every signal.
void install_interrupt_handler();
// Restores the default handling of the three signals.
void remove_interrupt_handler();

// The question of one interrupt: without the no-query switch, a Yes/No box in message-box
// mode or the console pause otherwise. Returns 1 when the run is to stop (the stop request
// and its time are then set), 0 when the user declined.
int interrupt_handler(int signal);

// Asks the question of a signal that arrived since the last call, if any. Returns whether
// the run has been asked to stop. Cheap when nothing arrived: one atomic exchange.
bool poll_user_interrupt();

// For a set-up pass that can take long (sampling, triangulation, reading large grids): a
// stop asked for during set-up ends the run here through the interrupted end (its reports
// say INTERRUPTED, the process ends with status 1). Once the time loop runs, a stop is left
// to the loop, which ends the run in order after its step.
void end_setup_if_interrupted();

// Waits `seconds`, testing for an interrupt every tenth of a second. A wait that a stop
// cuts short cannot be followed by the work it waited for: the run ends through the
// interrupted end, whatever its stage.
void interruptible_sleep(double seconds);

// The interrupted end, installed by the stages (it writes the run's end reports). Without
// it the run ends through the fatal path.
using InterruptedEndFn = void (*)();
InterruptedEndFn& interrupted_end_service();
KIVRAN_SERVICE_HOOK(interrupted_end_service)

}  // namespace kivran::core
