// SPDX-License-Identifier: GPL-3.0-or-later
// Every handler runs through guarded(): an exception that escapes it is shown
// in the error box and goes no further, so it never unwinds through Qt, and
// whatever the handler stored before the exception stays.
#pragma once

#include <QString>

#include <functional>
#include <utility>

// Receives the message of every error box. Tests install a recorder.
using ErrorReporter = std::function<void(const QString& message)>;

// Installs the reporter (an empty one restores the error box) and returns the
// previous one.
ErrorReporter set_error_reporter(ErrorReporter reporter);

// Shows message through the current reporter.
void report_error(const QString& message);

namespace guard_detail {
void run(const std::function<void()>& handler) noexcept;
}

// Runs handler with the floating-point fault flags cleared; reports what
// escapes it.
template <class Handler>
void guarded(Handler&& handler) noexcept {
    guard_detail::run(std::function<void()>(std::forward<Handler>(handler)));
}
