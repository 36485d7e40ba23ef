/*
 * Routes every event through a try block, so an exception thrown by a handler goes to a
 * replaceable handler, or else to a message box, and the event loop keeps running.
 */
#include "cfg/KVApplication.h"

#include "core/SharedNames.h"
#include "skin/lang/TranslateEngine.h"

#include <QMessageBox>

#include <exception>

namespace kv {

namespace {
// The handler is a function-local static, so it exists on first use; it stays empty until
// SetExceptionHandler is called.
TKVApplication::ExceptionHandler& handlerSlot() {
    static TKVApplication::ExceptionHandler handler;
    return handler;
}
} // namespace

TKVApplication::TKVApplication(int& argc, char** argv) : QApplication(argc, argv) {}

bool TKVApplication::notify(QObject* receiver, QEvent* event) {
    try {
        return QApplication::notify(receiver, event);
    } catch (const std::exception& error) {
        HandleException(QString::fromStdString(error.what()));
    } catch (...) {
        HandleException(QStringLiteral("unknown error"));
    }
    // After a caught exception the event counts as not handled.
    return false;
}

void TKVApplication::SetExceptionHandler(ExceptionHandler handler) {
    handlerSlot() = std::move(handler);
}

void TKVApplication::HandleException(const QString& message) {
    if (handlerSlot()) {
        handlerSlot()(message);
        return;
    }
    // With no handler set, the error is shown in a critical box whose caption is the translated
    // program title.
    QMessageBox::critical(nullptr, TranslateText(QString::fromLatin1(ConfigAppTitle)), message);
}

void TKVApplication::ShowSystemError(const QString& Text, const QString& Caption) {
    QMessageBox::critical(nullptr, Caption, Text, QMessageBox::Ok);
}

} // namespace kv
