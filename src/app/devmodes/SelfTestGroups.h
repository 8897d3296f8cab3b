#pragma once

#include <qcoro/qcorotask.h>

// The groups of checks, in the order the run calls them.
namespace SelfTest {

// Before the screen-capture test, and without a wait.
void permissions();

QCoro::Task<> screen();
QCoro::Task<> area();
QCoro::Task<> window();
QCoro::Task<> pauseAndResume();
QCoro::Task<> editor();
QCoro::Task<> endToEnd();
QCoro::Task<> cameraBubble();

} // namespace SelfTest
