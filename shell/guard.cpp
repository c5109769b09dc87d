// SPDX-License-Identifier: GPL-3.0-or-later
#include "shell/guard.h"

#include "messages/messages.h"
#include "numeric/fp_error.h"

#include <QApplication>
#include <QMessageBox>

#include <exception>
#include <new>

namespace {

// Runs a handler so that no exception leaves it, and sends the text of whatever it catches to a
// single process-wide reporter, or to a modal error box while that reporter is empty.
ErrorReporter& current_reporter() {
    static ErrorReporter reporter;
    return reporter;
}

void error_box(const QString& message) {
    QMessageBox::critical(QApplication::activeWindow(), QApplication::applicationName(), message);
}

}  // namespace

ErrorReporter set_error_reporter(ErrorReporter reporter) {
    ErrorReporter previous = std::move(current_reporter());
    current_reporter() = std::move(reporter);
    return previous;
}

void report_error(const QString& message) {
    if (current_reporter())
        current_reporter()(message);
    else
        error_box(message);
}

// Being noexcept, it ends the program if the reporting itself throws.
void guard_detail::run(const std::function<void()>& handler) noexcept {
    // A fault is raised by the handler that met it, whatever ran before.
    clear_fp_errors();
    // The bad_alloc clause has to come first: it derives from std::exception, whose clause would
    // otherwise take it.
    try {
        handler();
    } catch (const std::bad_alloc&) {
        report_error(QString::fromStdString(msg::render(msg::Id::OutOfMemory)));
    } catch (const std::exception& error) {
        report_error(QString::fromUtf8(error.what()));
    } catch (...) {
        report_error(QString());
    }
    clear_fp_errors();
}
