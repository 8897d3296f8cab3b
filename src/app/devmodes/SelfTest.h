#pragma once

// The program's own end-to-end check, started by "--selftest": it drives the real recorder,
// panels, hot keys, card, settings and welcome window of the running program and writes one line
// per check to standard output, then a summary. Main thread only.
namespace SelfTest {

// Makes the self-test the program's "--selftest" mode (the developer-mode hooks of Launch).
void install();

// Refuses without a test folder in the temporary folder; otherwise starts the run and returns.
void run();

// The status the process ends with: 1 until the run has printed its all-passed summary.
int exitCode();

} // namespace SelfTest
