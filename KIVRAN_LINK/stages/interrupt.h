#pragma once
// The user interrupt: Ctrl-C, a termination request or an abort signal does not kill the
// run. The signal handler only notes the signal; the question to the user is asked on the
// engine's thread at its next test, and a yes sets the run's stop request, after which the
// stages end the run in order.

namespace kivran::stages {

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
// the run has been asked to stop.
bool poll_user_interrupt();

}  // namespace kivran::stages
