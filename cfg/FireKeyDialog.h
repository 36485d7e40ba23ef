#pragma once
// TFrmFire: the dialog of a button's rapid-fire setting: what is fired (left, right or middle mouse
// button, or a keyboard key recorded through the hook component), how many times (1..255) and with
// which delay in milliseconds (1..255).
//
// The single-key recorder runs only while "Keyboard Key:" is the chosen type. Keys the mouse cannot
// type as a keyboard key (media, browser and launch keys, keys without a usage) are not taken, and
// keys typed into the two number boxes are what they look like, numbers, not the key to fire. The
// type buttons answer the mouse only: no key moves or changes the type while a key is recorded.
//
// Escape cancels the dialog, except while it is a key to record ("Keyboard Key:" chosen and the focus
// outside the number boxes): then it is recorded like any other key.

#include "cfg/KeyCaptureDialog.h"
#include "core/settings/ProfileRecords.h"

#include <cstdint>

class QGroupBox;
class QLabel;
class QLineEdit;

namespace kv {

class TNumberBox;
class TRadioButton;
class TdnHook;

class TFrmFire : public TKeyCaptureDialog {
    Q_OBJECT
public:
    TFrmFire();
    ~TFrmFire() override;

    // What is fired: 0x80 plus the mouse button bit.
    static constexpr std::uint16_t kFireLeft = 129;
    static constexpr std::uint16_t kFireRight = 130;
    static constexpr std::uint16_t kFireMiddle = 132;
    static constexpr int kDefaultFireCount = 2;
    static constexpr int kDefaultDelay = 60;
    static constexpr int kMinValue = 1;
    static constexpr int kMaxValue = 255;

    QLabel* LabelTitle = nullptr;
    QGroupBox* Expander1 = nullptr;       // "Type"
    TRadioButton* RadioButton1 = nullptr; // "L" (group "RadioType")
    TRadioButton* RadioButton2 = nullptr; // "R"
    TRadioButton* RadioButton3 = nullptr; // "M"
    TRadioButton* RadioButton4 = nullptr; // "Keyboard Key:"
    QLineEdit* TextSingle = nullptr;
    QGroupBox* Expander2 = nullptr; // "Options"
    QLabel* LabelFire = nullptr;
    TNumberBox* NumBoxFire = nullptr;
    QLabel* Label3 = nullptr;
    TNumberBox* NumboxDelay = nullptr;
    TdnHook* dnHook1 = nullptr;

    // The record being edited.
    TADVANCEDFIREKEYINFO FAdvFireKeyInfo{};

    void FormCreate();
    void FormShow();
    void FormDestroy();
    void doFireTypeChanged(QObject* Sender);
    void BTNOKClick();
    void dnHook1RecordKeyboardSingleKey(TdnHook* Sender, std::int32_t Key, std::uint32_t ScanKey,
                                        std::int32_t AState, std::int32_t AKeyExtended,
                                        const QString& SingleKeyString, bool& ABlocked);

protected:
    void DialogShown() override { FormShow(); }
    void keyPressEvent(QKeyEvent* event) override;

private:
    // Whether the keyboard focus is in one of the number boxes (typing a number, not a key).
    bool TypingNumber() const;
    // Keys typed now are recorded as the key to fire.
    bool RecordingKey() const;
};

// The dialog while a ShowFireDialog call runs; null otherwise.
inline TFrmFire* FrmFire = nullptr;

// Shows the dialog with a copy of AInfo and copies the record back whatever the result; returns the
// modal result (1 OK, 2 cancel).
int ShowFireDialog(TADVANCEDFIREKEYINFO& AInfo);

} // namespace kv
