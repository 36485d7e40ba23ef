// The window's own controls, as the setting areas rely on them.
#include "cfg/KVApplication.h"
#include "cfg/SkinDialog.h"
#include "cfg/controls/BitmapStateButton.h"
#include "cfg/controls/ColorBox.h"
#include "cfg/controls/ControlProps.h"
#include "cfg/controls/NumberBox.h"
#include "cfg/controls/RadioButton.h"
#include "cfg/controls/TrackBar.h"

#include <QApplication>
#include <QButtonGroup>
#include <QColorDialog>
#include <QLabel>
#include <QLineEdit>
#include <QSignalSpy>
#include <QTest>
#include <QTimer>
#include <QWindow>

#include <stdexcept>

// Qt Test runs each private slot as one test case, in the order declared; a slot ending in _data
// supplies the rows for the slot of the same name without that suffix.
class TestCfgControls : public QObject {
    Q_OBJECT
private slots:
    void trackBarKeepsItsGridAndReportsEveryChange() {
        kv::TTrackBar track(Qt::Vertical);
        // With a frequency of 50 the value snaps to the nearest step of 50, so 1234 is stored as
        // 1250.
        track.SetFrequency(50);
        track.SetRange(50, 16400);
        // By the third compare below, three changes are expected: 1250, then 16400 after clamping,
        // then 50 after clamping; setting 1250 again adds none.
        QSignalSpy changes(&track, &kv::TTrackBar::Change);
        track.SetValue(1234);
        QCOMPARE(track.Value(), 1250.0);
        QCOMPARE(changes.count(), 1);
        track.SetValue(1250); // the same value: no change
        QCOMPARE(changes.count(), 1);
        // Values outside the range are clamped to its nearer end rather than refused.
        track.SetValue(99999);
        QCOMPARE(track.Value(), 16400.0);
        track.SetValue(-5);
        QCOMPARE(track.Value(), 50.0);
        QCOMPARE(changes.count(), 3);
        // A range that moves the value reports it; one that keeps it does not.
        track.SetValue(800);
        // The count is cleared so that only the changes caused by the new ranges are counted.
        changes.clear();
        track.SetRange(50, 30000);
        QCOMPARE(track.Value(), 800.0);
        QCOMPARE(changes.count(), 0);
        // 800 lies below the new minimum of 1000, so the value is pulled up to 1000 and exactly
        // one Change is reported.
        track.SetRange(1000, 2000);
        QCOMPARE(track.Value(), 1000.0);
        QCOMPARE(changes.count(), 1);
        // The user's steps stay on the grid.
        track.SetRange(50, 16400);
        track.SetValue(800);
        // triggerAction acts as the user's single step; from 800 it lands on 850, one grid step
        // further.
        track.triggerAction(QAbstractSlider::SliderSingleStepAdd);
        QCOMPARE(track.Value(), 850.0);

        kv::TTrackBar wheel(Qt::Horizontal);
        // Without SetFrequency the value rounds to whole numbers, so 7.6 becomes 8.
        wheel.SetRange(1, 10); // no step: whole numbers
        wheel.SetValue(7.6);
        QCOMPARE(wheel.Value(), 8.0);
    }

    void stateButtonTogglesBeforeItsMouseUp() {
        kv::TBitmapStateButton button(QStringLiteral("DPI1"), nullptr);
        button.resize(100, 30);
        // With SetStaysPressed the button toggles on each click; IsPressed is read inside the
        // MouseUp handler, which proves the state has already flipped when MouseUp is emitted.
        button.SetStaysPressed(true);
        bool pressedAtMouseUp = false;
        int clicks = 0;
        connect(&button, &kv::TBitmapStateButton::MouseUp, this,
                [&] { pressedAtMouseUp = button.IsPressed(); });
        connect(&button, &QAbstractButton::clicked, this, [&] { ++clicks; });
        QTest::mouseClick(&button, Qt::LeftButton);
        QVERIFY(pressedAtMouseUp);
        QTest::mouseClick(&button, Qt::LeftButton);
        QVERIFY(!pressedAtMouseUp);
        QCOMPARE(clicks, 2);
        // Setting the state in code raises no click.
        button.SetIsPressed(true);
        QVERIFY(button.IsPressed());
        QCOMPARE(clicks, 2);
        // A disabled button does nothing.
        button.setEnabled(false);
        // With the button disabled, the click leaves both the count and the pressed state
        // unchanged.
        QTest::mouseClick(&button, Qt::LeftButton);
        QCOMPARE(clicks, 2);
        QVERIFY(button.IsPressed());
    }

    void radioGroupsSpanTheWindow() {
        QWidget window;
        QWidget pageA(&window);
        QWidget pageB(&window);
        // The buttons sit on different pages, yet sharing the group name and the window makes them
        // exclusive; the second argument comes back as GroupName() and the third as Tag(), as
        // checked below.
        auto* a =
            new kv::TRadioButton(QStringLiteral("125HZ"), QStringLiteral("RadioPolling"), 0, &window, &pageA);
        auto* b =
            new kv::TRadioButton(QStringLiteral("250HZ"), QStringLiteral("RadioPolling"), 1, &window, &pageB);
        auto* other =
            new kv::TRadioButton(QStringLiteral("OFF"), QStringLiteral("Light"), 0, &window, &pageB);
        // a toggles twice, on when checked and off when b takes over; checking the button of the
        // "Light" group does not affect it.
        QSignalSpy toggles(a, &QAbstractButton::toggled);
        a->setChecked(true);
        other->setChecked(true);
        b->setChecked(true);
        QVERIFY(!a->isChecked() && b->isChecked() && other->isChecked());
        QCOMPARE(toggles.count(), 2);
        QCOMPARE(b->Tag(), 1);
        QCOMPARE(b->GroupName(), QStringLiteral("RadioPolling"));
        // Only the buttons of "RadioPolling" are switched off; the "Light" button keeps its check.
        kv::SwitchOffGroup(kv::RadioGroup(&window, QStringLiteral("RadioPolling")));
        QVERIFY(!a->isChecked() && !b->isChecked() && other->isChecked());
        // Still exclusive afterwards.
        a->setChecked(true);
        b->setChecked(true);
        QVERIFY(!a->isChecked());
    }

    void numberBoxAndColorBoxKeepTheirRules() {
        // SetValue clamps into 1..255, so 0 is stored as 1 and 300 as 255.
        kv::TNumberBox box(1, 255, 60);
        box.SetValue(0);
        QCOMPARE(box.Value(), 1.0);
        box.SetValue(300);
        QCOMPARE(box.Value(), 255.0);

        kv::TColorBox color;
        QSignalSpy changes(&color, &kv::TColorBox::Change);
        // Setting the same colour a second time emits no Change, so only one change is counted.
        color.SetColor(0xFF112233u);
        color.SetColor(0xFF112233u);
        QCOMPARE(changes.count(), 1);
        QCOMPARE(color.Color(), QRgb(0xFF112233u));
    }

    // What the user types is taken whole and brought into the range when the edit ends: no keystroke
    // is refused because the number it makes leaves the range.
    void numberBoxTakesWhatIsTypedAndBoundsIt_data() {
        QTest::addColumn<int>("minimum");
        QTest::addColumn<int>("maximum");
        QTest::addColumn<QString>("typed");
        QTest::addColumn<double>("stored");
        QTest::newRow("above the maximum") << 1 << 65535 << QStringLiteral("70000") << 65535.0;
        QTest::newRow("zero") << 1 << 65535 << QStringLiteral("0") << 1.0;
        QTest::newRow("three digits over 255") << 1 << 255 << QStringLiteral("300") << 255.0;
        QTest::newRow("within") << 1 << 255 << QStringLiteral("42") << 42.0;
        // The letter keystroke is refused, while the digits 4 and 2 remain, giving 42.
        QTest::newRow("letters are refused") << 1 << 255 << QStringLiteral("4x2") << 42.0;
    }
    void numberBoxTakesWhatIsTypedAndBoundsIt() {
        QFETCH(int, minimum);
        QFETCH(int, maximum);
        QFETCH(QString, typed);
        QFETCH(double, stored);
        QWidget window;
        auto* box = new kv::TNumberBox(minimum, maximum, 10, &window);
        // The line edit gives the focus somewhere to go, so that moving the focus to it ends the
        // edit in the second half of the test.
        auto* other = new QLineEdit(&window);
        other->move(0, 40);
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));
        box->setFocus();
        // Ctrl+A selects the current text so that the typed characters replace it instead of being
        // appended.
        QTest::keyClick(box, Qt::Key_A, Qt::ControlModifier);
        QTest::keyClicks(box, typed);
        // Return ends the edit, and only then is the number bounded; for example, 70000 against a
        // maximum of 65535 is stored as 65535.
        QTest::keyClick(box, Qt::Key_Return);
        QCOMPARE(box->Value(), stored);
        // Leaving the box ends the edit the same way.
        box->setFocus();
        QTest::keyClick(box, Qt::Key_A, Qt::ControlModifier);
        QTest::keyClicks(box, typed);
        other->setFocus();
        QCOMPARE(box->Value(), stored);
        // After the edit the text is rewritten from the stored value with no decimals, so a typed
        // "0" reads "1".
        QCOMPARE(box->text(), QString::number(stored, 'f', 0));
    }

    void colorBoxPicksWithTheDesktopsColourDialog() {
        // A window with the skin's light text colour, as the configuration window has it.
        QWidget window;
        window.setObjectName(QStringLiteral("Skinned"));
        // Every widget inside the window gets this light text colour; the dialog's labels would
        // pick it up too if the dialog were a child of the window.
        window.setStyleSheet(QStringLiteral("QWidget#Skinned QWidget { color: #d8dce2; }"));
        window.resize(200, 100);
        auto* color = new kv::TColorBox(&window);
        color->setGeometry(10, 10, 120, 26);
        color->SetColor(0xFFFFFFFFu);
        window.show();
        QSignalSpy changes(color, &kv::TColorBox::Change);

        // The dialog is the desktop's: not a part of the window (its texts keep the desktop's colours),
        // above the window; what it accepts becomes the box's colour.
        bool seen = false;
        bool insideWindow = true;
        QWindow* transientParent = nullptr;
        QList<QColor> textColors;
        // mouseClick returns only after the modal dialog has closed, so the dialog is inspected
        // and accepted from this timer, which runs in the loop the dialog spins.
        QTimer poll;
        poll.setInterval(5);
        connect(&poll, &QTimer::timeout, this, [&] {
            auto* modal = qobject_cast<QDialog*>(QApplication::activeModalWidget());
            auto* dialog = qobject_cast<QColorDialog*>(modal);
            if (modal && !dialog)
                modal->reject(); // not the dialog looked for: the test fails below, it does not hang
            // seen makes the inspection run only once, even if the timer fires again before the
            // dialog has gone.
            if (!dialog || seen)
                return;
            seen = true;
            insideWindow = false;
            // The dialog counts as inside the window when any of its ancestors is the window.
            for (QWidget* up = dialog->parentWidget(); up; up = up->parentWidget())
                insideWindow = insideWindow || up == &window;
            if (dialog->windowHandle())
                transientParent = dialog->windowHandle()->transientParent();
            for (QLabel* label : dialog->findChildren<QLabel*>())
                if (label->isVisible() && !label->text().isEmpty())
                    textColors << label->palette().color(label->foregroundRole());
            // Accepting 0x123456 must leave the box holding the opaque value 0xFF123456, with a
            // single Change.
            dialog->setCurrentColor(QColor(0x12, 0x34, 0x56));
            dialog->accept();
        });
        poll.start();
        QTest::mouseClick(color, Qt::LeftButton, Qt::NoModifier, QPoint(20, 10));
        QVERIFY(seen);
        QVERIFY(!insideWindow);
        QCOMPARE(transientParent, window.windowHandle());
        QVERIFY(!textColors.isEmpty());
        for (const QColor& text : textColors)
            QVERIFY(text != QColor(0xd8, 0xdc, 0xe2));
        QCOMPARE(color->Color(), QRgb(0xFF123456u));
        QCOMPARE(changes.count(), 1);
    }

    void styleNameIsAProperty() {
        kv::TBitmapStateButton button;
        button.setStyleSheet(QStringLiteral(
            "kv--TBitmapStateButton[StyleLookup=\"MYDPIBTNCURRENTA\"] { qproperty-PlateColor: #102030; }"));
        // The name is stored as the StyleLookup property, so the attribute selector matches;
        // ensurePolished then applies the sheet, which sets PlateColor through
        // qproperty-PlateColor.
        kv::SetStyleLookup(&button, QStringLiteral("MYDPIBTNCURRENTA"));
        QCOMPARE(kv::StyleLookup(&button), QStringLiteral("MYDPIBTNCURRENTA"));
        button.ensurePolished();
        QCOMPARE(button.PlateColor(), QColor(0x10, 0x20, 0x30));
    }

    // A borderless window (a skinned dialog here; the main window has the same frame) shows its plate
    // with rounded corners, and a drag with the left button, also one that starts on the background
    // image, moves it until the button is released.
    void borderlessWindowShowsItsPlateAndFollowsADrag() {
        kv::TSkinDialog dialog(QStringLiteral("FrmFramed"), 200, 120);
        dialog.move(100, 100);
        dialog.show();
        QVERIFY(QTest::qWaitForWindowExposed(&dialog));

        const QImage plate = dialog.grab().toImage();
        QCOMPARE(plate.pixelColor(0, 0).alpha(), 0); // outside the rounded corner
        // This point on the left edge, inside the corner, shows the plate colour, not the
        // border's.
        QCOMPARE(plate.pixelColor(2, 60), QColor(0x1c, 0x1e, 0x22));
        QCOMPARE(plate.pixelColor(100, 0), QColor(0x55, 0x5a, 0x63)); // the border

        const QPoint start = dialog.pos();
        const QPoint onImage(100, 60);
        // The press starts on the background image child, so the drag must also work when a child,
        // not the dialog itself, lies under the pointer.
        QCOMPARE(dialog.childAt(onImage), dialog.ImageBack);
        QTest::mousePress(&dialog, Qt::LeftButton, Qt::NoModifier, onImage);
        QTest::mouseMove(&dialog, onImage + QPoint(30, 20));
        // QTRY_COMPARE waits for the window system to apply the move; the window's offset equals
        // the pointer's offset of (30, 20).
        QTRY_COMPARE(dialog.pos(), start + QPoint(30, 20));
        QTest::mouseRelease(&dialog, Qt::LeftButton, Qt::NoModifier, onImage);
        const QPoint dropped = dialog.pos();
        // Once the button has been released, further moves must leave the position where it was
        // dropped.
        QTest::mouseMove(&dialog, onImage + QPoint(-40, 10));
        QTest::qWait(50);
        QCOMPARE(dialog.pos(), dropped);

        // The right button does not drag.
        QTest::mousePress(&dialog, Qt::RightButton, Qt::NoModifier, onImage);
        QTest::mouseMove(&dialog, onImage + QPoint(25, 25));
        QTest::qWait(50);
        QTest::mouseRelease(&dialog, Qt::RightButton, Qt::NoModifier, onImage + QPoint(25, 25));
        QCOMPARE(dialog.pos(), dropped);
    }

    void anErrorOfAHandlerIsShownAndTheProgramGoesOn() {
        QString shown;
        // The handler receives the message of an exception that escapes an event handler run by
        // the application built in main.
        kv::TKVApplication::SetExceptionHandler([&shown](const QString& message) { shown = message; });
        // The throw escapes a timer slot queued on the event loop, not the test body.
        QTimer::singleShot(0, this, [] { throw std::runtime_error("cannot write the profile"); });
        QTRY_COMPARE(shown, QStringLiteral("cannot write the profile"));
        // The event loop still runs.
        bool later = false;
        QTimer::singleShot(0, this, [&later] { later = true; });
        QTRY_VERIFY(later);
        // The handler is reset so that it no longer refers to the local shown once this test
        // returns.
        kv::TKVApplication::SetExceptionHandler({});
    }
};

int main(int argc, char** argv) {
    // The TKVApplication must exist before qExec, because the tests rely on its exception handler
    // and every widget needs an application object.
    kv::TKVApplication app(argc, argv);
    TestCfgControls test;
    return QTest::qExec(&test, argc, argv);
}
#include "test_cfg_controls.moc"
