#include "cfg/controls/DesktopDialog.h"

#include <QDialog>
#include <QWindow>

namespace kv {

void PrepareDesktopDialog(QDialog& dialog, QWidget* over) {
    dialog.setWindowModality(Qt::ApplicationModal);
    QWidget* window = over ? over->window() : nullptr;
    if (!window || !window->windowHandle())
        return;
    // The dialog's own native window, so that it can name the window it belongs to.
    dialog.winId();
    if (QWindow* handle = dialog.windowHandle())
        handle->setTransientParent(window->windowHandle());
}

} // namespace kv
