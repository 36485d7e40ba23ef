#pragma once
// The configuration program's application object: an error that an event handler does not handle
// (a store that cannot be written, for instance) is shown to the user in a message box instead of
// ending the program.

#include <QApplication>

#include <functional>

namespace kv {

class TKVApplication : public QApplication {
    Q_OBJECT
public:
    TKVApplication(int& argc, char** argv);

    bool notify(QObject* receiver, QEvent* event) override;

    // Shows the error (default: a message box); tests put another handler in place.
    using ExceptionHandler = std::function<void(const QString& message)>;
    static void SetExceptionHandler(ExceptionHandler handler);
    static void HandleException(const QString& message);

    // The plain system message box of a low-level failure (the missing hook library): the caption,
    // the text, the error icon and an OK button.
    static void ShowSystemError(const QString& Text, const QString& Caption);
};

} // namespace kv
