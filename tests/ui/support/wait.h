// What every Qt test shares: a wait that runs the event loop.
#pragma once

#include <QString>
#include <chrono>
#include <functional>
#include <ostream>

namespace uitest {

using namespace std::chrono_literals;

// Runs the event loop until the condition holds or the time is up; the condition's last value.
bool WaitFor(const std::function<bool()>& condition, std::chrono::milliseconds limit = 5s);
inline void Pump(std::chrono::milliseconds time) { WaitFor([] { return false; }, time); }

} // namespace uitest

// Texts as text in a failure's report, not as arrays of characters. Every
// test file sees it, so that all agree on how a QString prints.
void PrintTo(const QString& text, std::ostream* out);
