#pragma once
// The desktop's own dialogs that the skinned windows open (file dialogs, the colour dialog, plain
// message boxes) keep the desktop's look. A child of a skinned window would take over the window's
// style sheet, made for the dark skin: light texts on the light plates of these dialogs, unreadable.
// So they are made without a parent and prepared here: modal to the whole program, and kept above and
// centred on the window they belong to (their transient parent).

class QDialog;
class QWidget;

namespace kv {

void PrepareDesktopDialog(QDialog& dialog, QWidget* over);

} // namespace kv
