/*
 * Builds the rapid-fire dialog: a "Type" group of four radios (L, R, M, keyboard key) with a
 * read-only key box, an "Options" group with the fire count and delay boxes, OK and Cancel, and a
 * hook component whose single-key recorder fills in the key. FAdvFireKeyInfo is the state they
 * share. ShowFireDialog copies the caller's record into it, and FormShow sets the controls from
 * it. Type changes and recorded keys write KeyCode and KeyValue, and OK writes the count and
 * delay. ShowFireDialog then stops the recorder and copies the record back.
 */
#include "cfg/FireKeyDialog.h"

#include "cfg/controls/NumberBox.h"
#include "cfg/controls/RadioButton.h"
#include "core/KeyTables.h"
#include "core/hook/HookComponent.h"
#include "skin/TranslatingScene.h"

#include <QGroupBox>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>

namespace kv {

namespace {
// The group name shared by the four type radios, so that choosing one clears the others.
const QString kRadioGroup = QStringLiteral("RadioType");
} // namespace

TFrmFire::TFrmFire() : TKeyCaptureDialog(QStringLiteral("FrmFire")) {
    LabelTitle =
        MakeTitle(QStringLiteral("LabelTitle"), QStringLiteral("Fire Settings"), QRect(20, 14, 438, 30));

    // The groups start below the line the background draws under the title (at y = 61), so that
    // the "Type" caption does not sit on it.
    Expander1 = new QGroupBox(this);
    Expander1->setObjectName(QStringLiteral("Expander1"));
    Expander1->setGeometry(20, 66, 438, 68);
    UiScene::setText(Expander1, QStringLiteral("Type"));
    // Makes one type radio inside Expander1, with its tag (0..3) giving its place in the group.
    const auto radio = [this](const QString& name, const QString& text, int tag, const QRect& geometry) {
        auto* button = new TRadioButton(QString(), kRadioGroup, tag, this, Expander1);
        button->setObjectName(name);
        // A focused type button would take arrow keys and Space meant for the recorder.
        button->setFocusPolicy(Qt::NoFocus);
        button->setGeometry(geometry);
        UiScene::setText(button, text);
        return button;
    };
    RadioButton1 = radio(QStringLiteral("RadioButton1"), QStringLiteral("L"), 0, QRect(14, 30, 48, 24));
    RadioButton2 = radio(QStringLiteral("RadioButton2"), QStringLiteral("R"), 1, QRect(66, 30, 48, 24));
    RadioButton3 = radio(QStringLiteral("RadioButton3"), QStringLiteral("M"), 2, QRect(118, 30, 48, 24));
    RadioButton4 =
        radio(QStringLiteral("RadioButton4"), QStringLiteral("Keyboard Key:"), 3, QRect(170, 30, 122, 24));
    // This check runs before the handlers are connected, so doFireTypeChanged does not run for it;
    // FormShow sets the record's real type later.
    RadioButton1->setChecked(true); // as the form is laid out, before any handler is connected
    // The key box stays disabled until the keyboard type is chosen; doFireTypeChanged turns it on
    // and off.
    TextSingle = MakeKeyBox(QStringLiteral("TextSingle"), QRect(296, 28, 130, 28), Expander1);
    TextSingle->setEnabled(false);

    Expander2 = new QGroupBox(this);
    Expander2->setObjectName(QStringLiteral("Expander2"));
    Expander2->setGeometry(20, 142, 438, 70);
    UiScene::setText(Expander2, QStringLiteral("Options"));
    LabelFire = MakeLabel(QStringLiteral("LabelFire"), QStringLiteral("Fire(times):"), QRect(14, 32, 100, 24),
                          13, false, Expander2);
    NumBoxFire = new TNumberBox(kMinValue, kMaxValue, kDefaultFireCount, Expander2);
    NumBoxFire->setObjectName(QStringLiteral("NumBoxFire"));
    NumBoxFire->setGeometry(116, 30, 80, 26);
    Label3 = MakeLabel(QStringLiteral("Label3"), QStringLiteral("Delay(ms):"), QRect(224, 32, 100, 24), 13,
                       false, Expander2);
    NumboxDelay = new TNumberBox(kMinValue, kMaxValue, kDefaultDelay, Expander2);
    NumboxDelay->setObjectName(QStringLiteral("NumboxDelay"));
    NumboxDelay->setGeometry(326, 30, 80, 26);

    // The buttons are made here, before FormCreate at the end, because loading the skin uses BTNOK
    // and BTNCANCEL.
    MakeOkCancelButtons(QStringLiteral("BTNOK"), QStringLiteral("Cancel"), [this] { BTNOKClick(); });

    dnHook1 = new TdnHook(this);
    dnHook1->setObjectName(QStringLiteral("dnHook1"));
    dnHook1->OnRecordKeyboardSingleKey = [this](TdnHook* Sender, std::int32_t Key, std::uint32_t ScanKey,
                                                std::int32_t AState, std::int32_t AKeyExtended,
                                                const QString& SingleKeyString, bool& ABlocked) {
        dnHook1RecordKeyboardSingleKey(Sender, Key, ScanKey, AState, AKeyExtended, SingleKeyString, ABlocked);
    };
    // Connected only after the first check, so building the form writes nothing into the record.
    for (TRadioButton* button : {RadioButton1, RadioButton2, RadioButton3, RadioButton4})
        connect(button, &QAbstractButton::toggled, this, [this, button] { doFireTypeChanged(button); });
    FormCreate();
}

TFrmFire::~TFrmFire() {
    FormDestroy();
}

void TFrmFire::FormCreate() {
    LoadCaptureSkin();
}

void TFrmFire::FormDestroy() {}

void TFrmFire::FormShow() {
    TADVANCEDFIREKEYINFO& info = FAdvFireKeyInfo;
    // Any KeyCode other than the three mouse codes, 0 included, shows the keyboard type. Stopping
    // and restarting the recorder makes sure it runs even if RadioButton4 was already checked,
    // because then no toggled signal arrives.
    switch (info.KeyCode) {
    case kFireLeft:
        RadioButton1->setChecked(true);
        break;
    case kFireRight:
        RadioButton2->setChecked(true);
        break;
    case kFireMiddle:
        RadioButton3->setChecked(true);
        break;
    default:
        RadioButton4->setChecked(true);
        TextSingle->setText(GetKeyDescriptionByVKCode(info.KeyValue.nKeyValue1, info.KeyValue.nKey1Extended));
        dnHook1->StopRecordKeyboardSingleKey();
        dnHook1->RecordKeyboardSingleKey();
        break;
    }
    // A loop count of 0 is taken as unset and both boxes get the defaults. For example, count 0
    // with delay 10 shows 2 and 60.
    if (info.nLoopCount != 0) {
        NumBoxFire->SetValue(info.nLoopCount);
        NumboxDelay->SetValue(info.DelyValue);
    } else {
        NumBoxFire->SetValue(kDefaultFireCount);
        NumboxDelay->SetValue(kDefaultDelay);
    }
}

// Runs for the radio that loses its selection and then for the one that gets it, so the key code and
// the recorder end as the selected type wants them.
void TFrmFire::doFireTypeChanged(QObject* Sender) {
    TADVANCEDFIREKEYINFO& info = FAdvFireKeyInfo;
    // Every call first disables the box and stops the recorder; only the keyboard radio turns them
    // back on.
    TextSingle->setEnabled(false);
    dnHook1->StopRecordKeyboardSingleKey();
    if (Sender == RadioButton1) {
        info.KeyCode = kFireLeft;
    } else if (Sender == RadioButton2) {
        info.KeyCode = kFireRight;
    } else if (Sender == RadioButton3) {
        info.KeyCode = kFireMiddle;
    } else if (Sender == RadioButton4) {
        TextSingle->setEnabled(true);
        TextSingle->setFocus();
        dnHook1->RecordKeyboardSingleKey();
        // KeyCode stays 0 until a key is known; a key recorded earlier in KeyValue becomes KeyCode
        // again when the keyboard type is chosen once more.
        info.KeyCode = 0;
        if (info.KeyValue.nKeyValue1 != 0)
            info.KeyCode = static_cast<std::uint16_t>(
                GetKeyboardUsageByVKCode(info.KeyValue.nKeyValue1, info.KeyValue.nKey1Extended));
    }
}

void TFrmFire::BTNOKClick() {
    // OK does not take the focus: a number still being typed ends here.
    NumBoxFire->EndEdit();
    NumboxDelay->EndEdit();
    // The count and delay are written only on OK. After Cancel they keep the values the record
    // came with, while type and key changes still go back with the copied record.
    FAdvFireKeyInfo.nLoopCount = static_cast<std::uint16_t>(static_cast<int>(NumBoxFire->Value()));
    FAdvFireKeyInfo.DelyValue = static_cast<std::uint16_t>(static_cast<int>(NumboxDelay->Value()));
}

bool TFrmFire::TypingNumber() const {
    // The focus can sit in a child of a number box (its inner edit field), so ancestry is checked
    // as well as the box itself.
    const QWidget* focus = focusWidget();
    for (const TNumberBox* box : {NumBoxFire, NumboxDelay})
        if (focus != nullptr && (focus == box || box->isAncestorOf(focus)))
            return true;
    return false;
}

bool TFrmFire::RecordingKey() const {
    return RadioButton4->isChecked() && !TypingNumber();
}

void TFrmFire::keyPressEvent(QKeyEvent* event) {
    // Only a plain Escape cancels, and only while no key is being recorded; otherwise the base
    // handler accepts the key and it goes no further.
    if (event->key() == Qt::Key_Escape && event->modifiers() == Qt::NoModifier && !RecordingKey()) {
        event->accept();
        reject();
        return;
    }
    TKeyCaptureDialog::keyPressEvent(event);
}

void TFrmFire::dnHook1RecordKeyboardSingleKey(TdnHook*, std::int32_t Key, std::uint32_t, std::int32_t,
                                              std::int32_t AKeyExtended, const QString& SingleKeyString,
                                              bool&) {
    // Keys typed into the number boxes, and keys not on the keyboard page, leave the record and
    // the key box as they are.
    if (TypingNumber() || !IsKeyboardPageKey(Key, AKeyExtended))
        return;
    TextSingle->setText(SingleKeyString);
    FAdvFireKeyInfo.KeyValue.nKeyValue1 = static_cast<std::uint16_t>(Key);
    FAdvFireKeyInfo.KeyValue.nKey1Extended = static_cast<std::uint16_t>(AKeyExtended);
    FAdvFireKeyInfo.KeyCode = static_cast<std::uint16_t>(GetKeyboardUsageByVKCode(Key, AKeyExtended));
}

int ShowFireDialog(TADVANCEDFIREKEYINFO& AInfo) {
    // While FrmFire is set a call is already running; this one returns mrCancel and leaves AInfo
    // untouched.
    if (FrmFire != nullptr)
        return mrCancel; // one at a time
    TFrmFire form;
    FrmFire = &form;
    form.FCreateByOther = true;
    form.FAdvFireKeyInfo = AInfo;
    const int result = ExecModalDialog(form);
    // The recorder is stopped here, once the modal run ends, so that no key reaches the record
    // after it is copied back.
    form.dnHook1->StopRecordKeyboardSingleKey();
    AInfo = form.FAdvFireKeyInfo;
    FrmFire = nullptr;
    return result;
}

} // namespace kv
