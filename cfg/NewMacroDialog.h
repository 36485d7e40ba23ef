#pragma once
// TFrmCreat: the small dialog "CREATE MACRO" in which the user names a new macro. A name is one line:
// line breaks and tabs typed or pasted into the box become spaces. OK returns the typed name cut to 50
// characters (no other check: an empty name or a name in use goes back unchanged, the
// macro manager handles both); Enter in the name box is OK; CANCEL returns an empty name. Each time the
// dialog is activated it comes to the foreground and its name box takes the keyboard.

#include "cfg/SkinDialog.h"

#include <QString>

class QLabel;
class QLineEdit;

namespace kv {

class TFrmCreat : public TSkinDialog {
    Q_OBJECT
public:
    static constexpr int kWidth = 478;
    static constexpr int kHeight = 292;
    static constexpr int kMaxNameLength = 50;

    TFrmCreat();

    void FormCreate();
    void FormActivate();
    void BTNOKClick();
    void LoadCreateMacroSkin();

    // The name as OK takes it: its first 50 characters (a character pair is never split).
    static QString CutMacroName(const QString& AName);

    QLabel* Label3 = nullptr; // "CREATE MACRO"
    QLabel* Label4 = nullptr; // "NEW MACRO NAME:"
    QLineEdit* TextboxMacroName = nullptr;
    TBitmapStateButton* BTNOK = nullptr;
    TBitmapStateButton* BTNCANCEL = nullptr;

    QString FMacroPath;
    QString FMacroName;

protected:
    bool event(QEvent* event) override;
    void showEvent(QShowEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;
};

// Brings a window to the foreground (restored when minimised) and activates it; true when it is the
// active window afterwards.
bool BringWindowToForeground(QWidget* AWnd);

// Shows the dialog; AMacroName is the typed name (at most 50 characters) after OK, empty after
// CANCEL. Returns the modal result (1 OK, 2 CANCEL).
int ShowCreateMacroDialog(QString& AMacroName, const QString& AMacroPath);

// The dialog of the running ShowCreateMacroDialog call; null outside it.
inline TFrmCreat* FrmCreat = nullptr;

} // namespace kv
