// The configuration window (TKVCFGMAIN) at design time: every control with its place, its texts and its
// fixed properties, the non-visual components and the trees of the assignment menus.
#include "cfg/MainWindow.h"

#include "cfg/ApplyUpload.h"
#include "cfg/ButtonAssign.h"
#include "cfg/DpiTab.h"
#include "cfg/LightSettings.h"
#include "cfg/ProfileActions.h"
#include "cfg/controls/BitmapStateButton.h"
#include "cfg/controls/ColorBox.h"
#include "cfg/controls/ColorShape.h"
#include "cfg/controls/ControlFactory.h"
#include "cfg/controls/ControlProps.h"
#include "cfg/controls/ImageControl.h"
#include "cfg/controls/RadioButton.h"
#include "cfg/controls/TrackBar.h"
#include "core/ProgramMessages.h"
#include "core/SharedNames.h"
#include "core/device/DeviceArrivalWatcher.h"
#include "core/device/HidTransport.h"
#include "core/windows/FilterDriver.h"
#include "skin/PopupMenu.h"
#include "skin/PopupMenuStyle.h"
#include "skin/TranslatingScene.h"
#include "skin/lang/LanguageComponent.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDebug>
#include <QEasingCurve>
#include <QGraphicsDropShadowEffect>
#include <QLabel>
#include <QProgressBar>
#include <QPropertyAnimation>
#include <QScrollArea>
#include <QScrollBar>
#include <QSpinBox>
#include <QStackedWidget>
#include <QTimer>
#include <QVBoxLayout>

namespace kv {

namespace {

// Fill colours of the light page's swatches, Rectangle10 .. Rectangle42 (ARGB).
constexpr std::array<QRgb, 33> kSwatchColors = {
    0xFFAA6CE7, 0xFFB30AD7, 0xFFC90BFF, 0xFFCE0ADA, 0xFFD90A7E, 0xFF2484EA, 0xFF0048FE,
    0xFF0E0FFF, 0xFF0F0FBD, 0xFF5907FF, 0xFF790CFF, 0xFFA10CFE, 0xFF00CF7B, 0xFF00D09E,
    0xFF00CBCF, 0xFF6BE1E3, 0xFF29C5FE, 0xFF26A2EA, 0xFF649EF0, 0xFFF6FF4E, 0xFFC9FF4F,
    0xFFA6FF4F, 0xFF84FF4E, 0xFF00FF01, 0xFF02B534, 0xFF00A536, 0xFFB90001, 0xFFFE0000,
    0xFFFF4700, 0xFEFF6B01, 0xFFFF9D45, 0xFFFFBA58, 0xFFF8E801,
};

// A button that carries a Tag (tab, level, button or profile number).
TBitmapStateButton* makeButton(QWidget* parent, const QString& name, const QString& text,
                               const QRect& geometry, int tag) {
    // The qualified call reaches the four-argument makeButton of kv. Inside this unnamed
    // namespace, an unqualified call would find only this five-argument helper, and a
    // four-argument call would not compile.
    TBitmapStateButton* button = kv::makeButton(parent, name, text, geometry);
    // Calls below give tab buttons the tags 0..3, DPI level buttons 0..4, assign buttons 0..17 and
    // profile buttons 0..4. A tag is unique only among its own group.
    SetTag(button, tag);
    return button;
}

TImageControl* makeImage(QWidget* parent, const QString& name, const QRect& geometry) {
    // named hands back the new control with its own type, so geometry and other setters can follow
    // on the same pointer.
    auto* image = named(new TImageControl(parent), name);
    image->setGeometry(geometry);
    return image;
}

TTrackBar* makeHorizontalTrack(QWidget* parent, const QString& name, const QRect& geometry, double min,
                               double max, double frequency) {
    // Every track made here is horizontal. The vertical DPI tracks are built inline in
    // CreateDpiPage, because they also need a rotation, an axis tag and a binding name.
    auto* track = named(new TTrackBar(Qt::Horizontal, parent), name);
    track->setGeometry(geometry);
    // The step is set before the range, and the value is set last, after both. For example,
    // TrackPointSpeed gets step 1 and range 1..20 and then starts at 20.
    track->SetFrequency(frequency);
    track->SetRange(min, max);
    track->SetTracking(true);
    // Design-time value: the maximum of the range.
    track->SetValue(max);
    return track;
}

TRadioButton* makeRadio(TKVCFGMAIN* scope, QWidget* parent, const QString& name, const QString& text,
                        const QString& group, int tag, const QRect& geometry) {
    // The radio is built with an empty caption and only then given its text. The DPI level radios
    // pass no text, so they keep the empty caption. Radios with the same group string form one
    // set, and the tag is the radio's number inside that set.
    auto* radio = named(new TRadioButton(QString(), group, tag, scope, parent), name);
    radio->setGeometry(geometry);
    if (!text.isEmpty())
        UiScene::setText(radio, text);
    return radio;
}

// The logo of the light preview: a chevron in a 0..1 box.
QPainterPath logoPath() {
    QPainterPath path;
    // The outline runs (0.15,0.1) → (0.55,0.5) → (0.15,0.9) → (0.45,0.9) → (0.85,0.5) →
    // (0.45,0.1). The inner and outer edges are 0.3 apart horizontally, so the closed shape is a
    // band of even width that points right.
    path.moveTo(0.15, 0.1);
    path.lineTo(0.55, 0.5);
    path.lineTo(0.15, 0.9);
    path.lineTo(0.45, 0.9);
    path.lineTo(0.85, 0.5);
    path.lineTo(0.45, 0.1);
    // closeSubpath draws the last edge back to (0.15,0.1), so the shape can be filled as well as
    // stroked.
    path.closeSubpath();
    return path;
}

// The skin style of the assignment menus: the built-in one with a dark text shadow, as light text on
// dark fills wants it (the built-in light shadow suits dark text on light fills).
std::shared_ptr<const TdnMenuStyle> assignMenuStyle() {
    // A function-local static is built once, on the first call, and C++ makes that initialisation
    // thread-safe. All three assignment menus therefore share this one style object.
    static const std::shared_ptr<const TdnMenuStyle> style = [] {
        // Copying the default style before changing it leaves the built-in shared default
        // untouched for every other menu.
        auto own = std::make_shared<TdnMenuStyle>(*TdnMenuStyle::Default());
        // This replaces only the "texteffect" part with a shadow effect in translucent black
        // (alpha 160 of 255). Every other part of the copied default stays as it was.
        own->SetPart(QStringLiteral("texteffect"), TdnStylePart{TdnStylePart::Kind::ShadowEffect,
                                                                TuiBrush::solid(QColor(0, 0, 0, 160)), true});
        return own;
    }();
    return style;
}

// The stored look of the button-assignment menus: the window's dark greys and text colour, its orange
// accent for the current entry. The fonts stay as the menus have them (the language switch sets their
// family); the entries keep the height of the menus' plain look.
void setAssignMenuLook(TdnMenuEx& menu) {
    // The parameters are read, changed and written back as a whole, so fields not named here keep
    // the values the menu already had.
    TMenuParams params = menu.Parameters();
    params.BGFill = TuiBrush::solid(QColor(0x1d, 0x20, 0x24));
    params.ItemNormalFill = TuiBrush::solid(QColor(0x23, 0x26, 0x2b));
    params.ItemOverFill = TuiBrush::solid(QColor(0x3a, 0x3e, 0x46));
    // The pressed entry uses the orange accent. The extender arrow uses a lighter orange, and the
    // check mark stays white so it shows on both fills.
    params.ItemDownFill = TuiBrush::solid(QColor(0xe8, 0x55, 0x1e));
    params.ItemFontFill = TuiBrush::solid(QColor(0xd8, 0xdc, 0xe2));
    params.ItemCheckFill = TuiBrush::solid(QColor(0xff, 0xff, 0xff));
    params.ItemExtenderFill = TuiBrush::solid(QColor(0xff, 0x8a, 0x50));
    // This keeps entries at 40 pixels in the custom look.
    params.ItemHeight = 40;
    menu.setParameters(params);
    // Turns on the custom parameters just stored in the menu.
    menu.setUseCustomMenuParams(true);
    menu.setStyle(assignMenuStyle());
    // Each showing marks the button's current function only, never an entry left from another button's
    // menu or walked to with the keys and left with Escape.
    menu.setRememberCurrentEntry(false);
}

} // namespace

void TKVCFGMAIN::CreateComponents() {
    // The background image covers the whole window. lower() sends it beneath every sibling, so the
    // controls created afterwards draw over it.
    ImageMain = makeImage(this, QStringLiteral("ImageMain"), QRect(0, 0, kWidth, kHeight));
    ImageMain->lower();
    CreateCaptionArea();

    TabControlMain = named(new QStackedWidget(this), QStringLiteral("TabControlMain"));
    // The stacked area starts at y 105, below the tab buttons (y 60..96). Its 767-pixel width
    // fixes the room each page lays out in.
    TabControlMain->setGeometry(17, 105, 767, 419);
    // The pages are created without a parent. addWidget below reparents them to the stacked
    // widget, which then owns them.
    TabItemGeneral = named(new QWidget, QStringLiteral("TabItemGeneral"));
    TabItemDPI = named(new QWidget, QStringLiteral("TabItemDPI"));
    TabItemLight = named(new QWidget, QStringLiteral("TabItemLight"));
    TabItemInfo = named(new QWidget, QStringLiteral("TabItemInfo"));
    // Page indices follow the list order: general 0, DPI 1, light 2, info 3. These match the tags
    // 0..3 of the four tab buttons.
    for (QWidget* page : {TabItemGeneral, TabItemDPI, TabItemLight, TabItemInfo})
        TabControlMain->addWidget(page);

    // The tab buttons sit 136 pixels apart (130 wide plus a 6-pixel gap): x 24, 160, 296, 432.
    BtnMainConfig = makeButton(this, QStringLiteral("BtnMainConfig"), QStringLiteral("GENERAL"),
                               QRect(24, 60, 130, 36), 0);
    BtnCPI = makeButton(this, QStringLiteral("BtnCPI"), QStringLiteral("DPI"), QRect(160, 60, 130, 36), 1);
    BtnColor =
        makeButton(this, QStringLiteral("BtnColor"), QStringLiteral("LIGHT"), QRect(296, 60, 130, 36), 2);
    BtnUpdate =
        makeButton(this, QStringLiteral("BtnUpdate"), QStringLiteral("INFO"), QRect(432, 60, 130, 36), 3);
    TabButtons = {BtnMainConfig, BtnCPI, BtnColor, BtnUpdate};
    // Tabs stay pressed once chosen, and all four share one bold 13-pixel font.
    for (TBitmapStateButton* tab : TabButtons) {
        tab->SetStaysPressed(true);
        QFont font = tab->font();
        font.setPixelSize(13);
        font.setBold(true);
        tab->setFont(font);
    }

    // The page builders run only after the page widgets exist, because each one parents its
    // controls to its page.
    CreateGeneralPage();
    CreateDpiPage();
    CreateLightPage();
    CreateInfoPage();
    CreateBottomBar();
}

void TKVCFGMAIN::CreateCaptionArea() {
    // ConfigAppTitle is a narrow string, so it is read as Latin-1 into the label.
    LabelAppTitle = makeLabel(this, QStringLiteral("LabelAppTitle"), QString::fromLatin1(ConfigAppTitle),
                              QRect(46, 14, 360, 24), 15, true);
    PopBoxLanguage = named(new QComboBox(this), QStringLiteral("PopBoxLanguage"));
    PopBoxLanguage->setGeometry(520, 14, 150, 24);
    PopBoxLanguage->setFocusPolicy(Qt::NoFocus);
    // The window filters the combo box's events, so its own eventFilter sees them before the combo
    // does.
    PopBoxLanguage->installEventFilter(this);
    // The help, minimise and close buttons have no caption text. They are 24-pixel squares 32
    // pixels apart (x 684, 716, 748), to the right of the language box.
    BtnHelp = makeButton(this, QStringLiteral("BtnHelp"), QString(), QRect(684, 14, 24, 24));
    BTNMIN = makeButton(this, QStringLiteral("BTNMIN"), QString(), QRect(716, 14, 24, 24));
    BtnClose = makeButton(this, QStringLiteral("BtnClose"), QString(), QRect(748, 14, 24, 24));
    BtnHelp->setToolTip(QStringLiteral("HELP"));
    BTNMIN->setToolTip(QStringLiteral("MINIMIZE"));
    BtnClose->setToolTip(QStringLiteral("CLOSE"));
    PopBoxLanguage->setToolTip(QStringLiteral("LANGUAGE"));
    // Each control is cast to QWidget* so the braced list has one element type. All four get the
    // same auto-translate setting.
    for (QWidget* control : {static_cast<QWidget*>(BtnHelp), static_cast<QWidget*>(BTNMIN),
                             static_cast<QWidget*>(BtnClose), static_cast<QWidget*>(PopBoxLanguage)})
        UiScene::setAutoTranslate(control, true);
}

void TKVCFGMAIN::CreateGeneralPage() {
    QWidget* page = TabItemGeneral;

    // Mouse views.
    LabelButtonAssignment = makeLabel(page, QStringLiteral("LabelButtonAssignment"),
                                      QStringLiteral("BUTTON ASSIGNMENT"), QRect(16, 10, 200, 20), 13, true);
    BTNFrontView =
        makeButton(page, QStringLiteral("BTNFrontView"), QStringLiteral("FRONT VIEW"), QRect(232, 6, 96, 26));
    BTNSIDEVIEW =
        makeButton(page, QStringLiteral("BTNSIDEVIEW"), QStringLiteral("SIDE VIEW"), QRect(334, 6, 96, 26));

    // The front layer covers the left 440×370 pixels of the page. The six front assign buttons are
    // its children and are placed in its coordinates.
    LayoutButtonSetFront = named(new QWidget(page), QStringLiteral("LayoutButtonSetFront"));
    LayoutButtonSetFront->setGeometry(0, 40, 440, 370);
    ImageMouseLayoutFront =
        makeImage(page, QStringLiteral("ImageMouseLayoutFront"), QRect(136, 60, 168, 330));
    ImageMouseLayoutFront->SetKeepAspect(true);
    // The mouse image is created after the layer, so it would draw on top. stackUnder moves it
    // beneath the layer, which keeps the assign buttons visible and clickable over the picture.
    ImageMouseLayoutFront->stackUnder(LayoutButtonSetFront);

    LayoutButtonSetSide = named(new QWidget(page), QStringLiteral("LayoutButtonSetSide"));
    LayoutButtonSetSide->setGeometry(0, 40, 440, 370);
    ImageMouseLayoutSide = makeImage(page, QStringLiteral("ImageMouseLayoutSide"), QRect(176, 110, 256, 172));
    ImageMouseLayoutSide->SetKeepAspect(true);
    // The side view uses the same layering: its picture goes beneath its layer of buttons.
    ImageMouseLayoutSide->stackUnder(LayoutButtonSetSide);

    // Assign buttons: six beside the front view, twelve in the side view's scroll box.
    const QString names[18] = {
        QStringLiteral("BtnSet1"),  QStringLiteral("BtnSet2"),  QStringLiteral("BtnSet3"),
        QStringLiteral("BtnSet4"),  QStringLiteral("BtnSet5"),  QStringLiteral("BtnSet6"),
        QStringLiteral("BtnSet7"),  QStringLiteral("BtnSet8"),  QStringLiteral("Btnset9"),
        QStringLiteral("BtnSet10"), QStringLiteral("BtnSet11"), QStringLiteral("BtnSet12"),
        QStringLiteral("BtnSet13"), QStringLiteral("BtnSet14"), QStringLiteral("BtnSet15"),
        QStringLiteral("BtnSet16"), QStringLiteral("BtnSet17"), QStringLiteral("BtnSet18"),
    };
    // Front buttons 0, 3 and 4 form the left column at x 4. Buttons 1, 2 and 5 form the right
    // column at x 310, on either side of the picture (x 136..304).
    const QRect frontPlaces[6] = {
        QRect(4, 50, 126, 26),  QRect(310, 50, 126, 26), QRect(310, 130, 126, 26),
        QRect(4, 210, 126, 26), QRect(4, 280, 126, 26),  QRect(310, 280, 126, 26),
    };
    // Slots 0..5 are filled here and slots 6..17 in the scroll box below, so after both loops
    // every slot of AssignButtons is set.
    for (int i = 0; i < 6; ++i)
        AssignButtons[i] =
            makeButton(LayoutButtonSetFront, names[i], QStringLiteral("Default"), frontPlaces[i], i);

    sideButtonsScrollbox =
        named(new QScrollArea(LayoutButtonSetSide), QStringLiteral("sideButtonsScrollbox"));
    sideButtonsScrollbox->setGeometry(10, 30, 152, 290);
    // With both scroll bars off, the 290-pixel viewport shows only part of the 408-pixel column.
    // Moving the view needs code that sets the scroll position.
    sideButtonsScrollbox->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    sideButtonsScrollbox->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    sideButtonsScrollbox->setFrameShape(QFrame::NoFrame);
    auto* sideContent = named(new QWidget, QStringLiteral("sideButtonsContent"));
    // Rows are 34 pixels apart: 12×34 = 408 high. Button 6 sits at y 4 and button 17 at y 378,
    // ending at 404, inside the content. The fixed size is what the scroll area scrolls over.
    sideContent->setFixedSize(150, 12 * 34);
    for (int i = 6; i < 18; ++i)
        AssignButtons[i] = makeButton(sideContent, names[i], QStringLiteral("Default"),
                                      QRect(10, (i - 6) * 34 + 4, 130, 26), i);
    // setWidget reparents the content to the scroll area, which then owns it together with its
    // twelve buttons.
    sideButtonsScrollbox->setWidget(sideContent);
    // The arrow buttons are 30 wide at x 71, so their centre (86) lines up with the centre of the
    // scroll box (x 10, 152 wide). The up arrow sits above the box and the down arrow below it
    // (box bottom 320, arrow at 324).
    BTNSIDEBUTTONUP =
        makeButton(LayoutButtonSetSide, QStringLiteral("BTNSIDEBUTTONUP"), QString(), QRect(71, 6, 30, 20));
    BTNSIDEBUTTONDOWN = makeButton(LayoutButtonSetSide, QStringLiteral("BTNSIDEBUTTONDOWN"), QString(),
                                   QRect(71, 324, 30, 20));

    // The named members are aliases of the array slots. Both reach the same widgets, so code can
    // use either the name or the index.
    BtnSet1 = AssignButtons[0];
    BtnSet2 = AssignButtons[1];
    BtnSet3 = AssignButtons[2];
    BtnSet4 = AssignButtons[3];
    BtnSet5 = AssignButtons[4];
    BtnSet6 = AssignButtons[5];
    BtnSet7 = AssignButtons[6];
    BtnSet8 = AssignButtons[7];
    Btnset9 = AssignButtons[8];
    BtnSet10 = AssignButtons[9];
    BtnSet11 = AssignButtons[10];
    BtnSet12 = AssignButtons[11];
    BtnSet13 = AssignButtons[12];
    BtnSet14 = AssignButtons[13];
    BtnSet15 = AssignButtons[14];
    BtnSet16 = AssignButtons[15];
    BtnSet17 = AssignButtons[16];
    BtnSet18 = AssignButtons[17];

    // Sliders over their scales.
    const int x = 452;
    LabelPointerSpeed = makeLabel(page, QStringLiteral("LabelPointerSpeed"), QStringLiteral("POINTER SPEED"),
                                  QRect(x, 10, 290, 18));
    // Each scale image is created before its track and sits 4 pixels lower (y 34..50 inside the
    // track's 30..54). The later-created track draws over the scale it is centred on.
    ImagePointerSpeed = makeImage(page, QStringLiteral("ImagePointerSpeed"), QRect(x, 34, 290, 16));
    TrackPointSpeed =
        makeHorizontalTrack(page, QStringLiteral("TrackPointSpeed"), QRect(x, 30, 290, 24), 1, 20, 1);
    LabelAcceleration = makeLabel(page, QStringLiteral("LabelAcceleration"), QStringLiteral("ACCELERATION"),
                                  QRect(x, 62, 290, 18));
    ImageAcce = makeImage(page, QStringLiteral("ImageAcce"), QRect(x, 86, 290, 16));
    // Acceleration has four settings, 0..3, and starts at 3.
    TrackAccele = makeHorizontalTrack(page, QStringLiteral("TrackAccele"), QRect(x, 82, 290, 24), 0, 3, 1);
    LabelScrollSpeed = makeLabel(page, QStringLiteral("LabelScrollSpeed"), QStringLiteral("SCROLL SPEED"),
                                 QRect(x, 114, 290, 18));
    Imagescrollspeed = makeImage(page, QStringLiteral("Imagescrollspeed"), QRect(x, 138, 290, 16));
    // The scroll speed track has the range 1..10 and is the only horizontal track made with
    // frequency 0. It starts at 10.
    TrackScrollSpeed =
        makeHorizontalTrack(page, QStringLiteral("TrackScrollSpeed"), QRect(x, 134, 290, 24), 1, 10, 0);

    // Polling rate.
    LabelPollingRate = makeLabel(page, QStringLiteral("LabelPollingRate"), QStringLiteral("POLLING RATE"),
                                 QRect(x, 170, 290, 18));
    // The four polling radios share this group. Their tags run 0..3 in the order 125, 250, 500 and
    // 1000 Hz, and they sit 72 pixels apart.
    const QString polling = QStringLiteral("RadioPolling");
    Radio125 = makeRadio(this, page, QStringLiteral("Radio125"), QStringLiteral("125HZ"), polling, 0,
                         QRect(x, 192, 70, 22));
    Radio250 = makeRadio(this, page, QStringLiteral("Radio250"), QStringLiteral("250HZ"), polling, 1,
                         QRect(x + 72, 192, 70, 22));
    Radio500 = makeRadio(this, page, QStringLiteral("Radio500"), QStringLiteral("500HZ"), polling, 2,
                         QRect(x + 144, 192, 70, 22));
    // The last radio is 80 wide instead of 70 to fit the longer caption.
    Radio1000 = makeRadio(this, page, QStringLiteral("Radio1000"), QStringLiteral("1000HZ"), polling, 3,
                          QRect(x + 216, 192, 80, 22));

    // Double-click speed and its test area.
    LabelDoubleClickSpeed = makeLabel(page, QStringLiteral("LabelDoubleClickSpeed"),
                                      QStringLiteral("DOUBLE CLICK SPEED"), QRect(x, 226, 290, 18));
    Imagedbclickspeed = makeImage(page, QStringLiteral("Imagedbclickspeed"), QRect(x, 254, 200, 16));
    // The double-click track runs from 200 to 900 and starts at 900. It is 200 wide, leaving room
    // on its right for the test area.
    TrackMouseDBClick =
        makeHorizontalTrack(page, QStringLiteral("TrackMouseDBClick"), QRect(x, 250, 200, 24), 200, 900, 1);
    // The caption (x 640, 124 wide) and the test box (x 677, 50 wide) both have their centre at
    // 702, so the text sits centred over the box.
    LabelDoubleClickTest = makeLabel(page, QStringLiteral("LabelDoubleClickTest"),
                                     QStringLiteral("DOUBLE CLICK TEST"), QRect(x + 188, 230, 124, 16), 10);
    LabelDoubleClickTest->setAlignment(Qt::AlignCenter);
    // The window filters this area's events. The item widget fills it, and the test image fills
    // the item widget.
    ListBoxMouseTest = named(new QWidget(page), QStringLiteral("ListBoxMouseTest"));
    ListBoxMouseTest->setGeometry(x + 225, 250, 50, 50);
    ListBoxMouseTest->installEventFilter(this);
    ListBoxItemTest = named(new QWidget(ListBoxMouseTest), QStringLiteral("ListBoxItemTest"));
    ListBoxItemTest->setGeometry(0, 0, 50, 50);
    ImageTest = makeImage(ListBoxItemTest, QStringLiteral("ImageTest"), QRect(0, 0, 50, 50));
    // QPropertyAnimation drives the Qt property named "RotateAngle" on ImageTest, so TImageControl
    // must provide a property of that name. The window is its parent and owns it.
    FloatAnimationTest =
        named(new QPropertyAnimation(ImageTest, "RotateAngle", this), QStringLiteral("FloatAnimationTest"));
    // One run turns the image a full 0→360 degrees in 1200 ms with a bouncing ease. The animation
    // is only set up here and is not started.
    FloatAnimationTest->setStartValue(0.0);
    FloatAnimationTest->setEndValue(360.0);
    FloatAnimationTest->setDuration(1200);
    FloatAnimationTest->setEasingCurve(QEasingCurve::InOutBounce);
}

void TKVCFGMAIN::CreateDpiPage() {
    QWidget* page = TabItemDPI;
    const QString xImages[5] = {QStringLiteral("ImageCPI1X"), QStringLiteral("image2x"),
                                QStringLiteral("Image3x"), QStringLiteral("image4x"),
                                QStringLiteral("IMAGE5X")};
    const QString yImages[5] = {QStringLiteral("ImageCPI1Y"), QStringLiteral("image2y"),
                                QStringLiteral("image3y"), QStringLiteral("image4y"),
                                QStringLiteral("IMAGE5Y")};
    // Five columns sit 150 pixels apart, each 140 wide: x 12, 162, 312, 462, 612. The last one
    // ends at 752, inside the 767-pixel page.
    for (int i = 0; i < 5; ++i) {
        // n is 1-based, so column 0 builds RectCPI1, BtnCPI1, TrackCPI1X and so on.
        const QString n = QString::number(i + 1);
        QWidget* row = named(new QWidget(page), QStringLiteral("RectCPI") + n);
        row->setGeometry(12 + i * 150, 8, 140, 350);
        RectCPI[i] = row;

        // A level button's tag is its column index 0..4, and it stays pressed like a tab.
        TBitmapStateButton* level = makeButton(row, QStringLiteral("BtnCPI") + n, QStringLiteral("DPI") + n,
                                               QRect(10, 6, 120, 28), i);
        level->SetStaysPressed(true);
        SetStyleLookup(level, QStringLiteral("MYDPIBTNA"));
        BtnCPIn[i] = level;

        // The X items line up on x 40 and the Y items on x 100. The labels (24 and 84, 32 wide),
        // the scales (32 and 92, 16 wide) and the tracks (24 and 84, 32 wide) all share those
        // centres.
        TextCPIX[i] = makeLabel(row, QStringLiteral("TextCPI") + n + QStringLiteral("X"), QStringLiteral("X"),
                                QRect(24, 40, 32, 16));
        TextCPIY[i] = makeLabel(row, QStringLiteral("TextCPI") + n + QStringLiteral("Y"), QStringLiteral("Y"),
                                QRect(84, 40, 32, 16));
        TextCPIX[i]->setAlignment(Qt::AlignCenter);
        TextCPIY[i]->setAlignment(Qt::AlignCenter);
        // The scales span y 62..278, 4 pixels inside each end of the tracks' 58..282.
        ImageCPIX[i] = makeImage(row, xImages[i], QRect(32, 62, 16, 216));
        ImageCPIY[i] = makeImage(row, yImages[i], QRect(92, 62, 16, 216));

        for (int axis = 0; axis < 2; ++axis) {
            auto* track = named(new TTrackBar(Qt::Vertical, row),
                                QStringLiteral("TrackCPI") + n +
                                    (axis == 0 ? QStringLiteral("X") : QStringLiteral("Y")));
            // Each column has two vertical tracks, for X and then Y.
            track->setGeometry(axis == 0 ? 24 : 84, 58, 32, 224);
            track->SetRotationAngle(180);
            // Within a column, the tag gives the axis (0 for X, 1 for Y). The binding name
            // CPI1..CPI5 is shared by the two tracks of that column.
            SetTag(track, axis);
            SetBindingName(track, QStringLiteral("CPI") + n);
            track->SetTracking(true);
            // DPI moves in steps of 50 between 50 and 16400. Unlike the horizontal tracks, no
            // starting value is set here.
            track->SetFrequency(50);
            track->SetRange(50, 16400);
            (axis == 0 ? TrackCPIX : TrackCPIY)[i] = track;
        }

        // The number readouts start empty. They split the row width in two halves, x 4..70 and
        // 70..136, under their tracks.
        TxtCPIXNum[i] = makeLabel(row, QStringLiteral("TxtCPI") + n + QStringLiteral("XNum"), QString(),
                                  QRect(4, 288, 66, 18));
        TxtCPIYNum[i] = makeLabel(row, QStringLiteral("TxtCPI") + n + QStringLiteral("YNum"), QString(),
                                  QRect(70, 288, 66, 18));
        TxtCPIXNum[i]->setAlignment(Qt::AlignCenter);
        TxtCPIYNum[i]->setAlignment(Qt::AlignCenter);

        // The link box's tag is the column index, the same as the column's level button.
        auto* link = named(new QCheckBox(row), QStringLiteral("CheckCPI") + n);
        link->setGeometry(24, 316, 110, 22);
        link->setFocusPolicy(Qt::NoFocus);
        SetTag(link, i);
        UiScene::setText(link, QStringLiteral("LINK XY"));
        CheckCPI[i] = link;
    }
    LabelDPILevel = makeLabel(page, QStringLiteral("LabelDPILevel"), QStringLiteral("DPI LEVEL"),
                              QRect(12, 364, 200, 18));
    const QString group = QStringLiteral("DPIINDEXSEL");
    // The level radios share the DPIINDEXSEL group with tags 0..4. Each sits 60 pixels in from the
    // left edge of its column, at x 72 + i×150.
    for (int i = 0; i < 5; ++i) {
        DPIL[i] = makeRadio(this, page, QStringLiteral("DPIL") + QString::number(i + 1), QString(), group, i,
                            QRect(12 + i * 150 + 60, 388, 24, 22));
        SetStyleLookup(DPIL[i], QStringLiteral("MYDPILevelStyle"));
    }
}

void TKVCFGMAIN::CreateLightPage() {
    QWidget* page = TabItemLight;

    // The preview of the mouse: the colour behind the logo window, the mouse, its outline, the logo.
    RectMouseColorLayoutBackColor = named(new TColorShape(TColorShape::Kind::Rectangle, page),
                                          QStringLiteral("RectMouseColorLayoutBackColor"));
    // The 56-pixel square (centre 160,242) sits under the 32-pixel logo (centre 160,241). The
    // outline and the mouse image share the centre x 160, with the image inset 16 pixels left and
    // 14 pixels top inside the outline.
    RectMouseColorLayoutBackColor->setGeometry(132, 214, 56, 56);
    RectMouseColorLayoutBackColor->SetFill(Qt::white);
    ImageMouseLayoutColor = makeImage(page, QStringLiteral("ImageMouseLayoutColor"), QRect(60, 50, 200, 275));
    RoundRect1 = named(new TColorShape(TColorShape::Kind::RoundRect, page), QStringLiteral("RoundRect1"));
    RoundRect1->setGeometry(44, 36, 232, 303);
    RoundRect1->SetFill(Qt::transparent);
    RoundRect1->SetStroke(Qt::white);
    RoundRect1->SetStrokeThickness(2);
    RoundRect1->SetCornerRadius(40);
    // The outline covers the whole preview, and a transparent fill still takes clicks. This flag
    // lets mouse events pass through to whatever lies beneath it.
    RoundRect1->setAttribute(Qt::WA_TransparentForMouseEvents);
    logopath = named(new TColorShape(TColorShape::Kind::Path, page), QStringLiteral("logopath"));
    logopath->setGeometry(144, 225, 32, 32);
    logopath->SetPath(logoPath());
    logopath->SetFill(Qt::white);
    logopath->SetStroke(Qt::white);

    // A drop shadow with zero offset spreads evenly round the shape, which makes it look like a
    // glow. Qt installs a graphics effect on only one widget at a time, so the outline needs its
    // own effect.
    Glowlight = new QGraphicsDropShadowEffect(logopath);
    Glowlight->setObjectName(QStringLiteral("Glowlight"));
    Glowlight->setOffset(0, 0);
    Glowlight->setBlurRadius(24);
    Glowlight->setColor(Qt::white);
    // setGraphicsEffect gives ownership of the effect to the logo widget.
    logopath->setGraphicsEffect(Glowlight);
    InnerGlowLight = new QGraphicsDropShadowEffect(RoundRect1);
    InnerGlowLight->setObjectName(QStringLiteral("InnerGlowLight"));
    InnerGlowLight->setOffset(0, 0);
    InnerGlowLight->setBlurRadius(18);
    InnerGlowLight->setColor(Qt::white);
    RoundRect1->setGraphicsEffect(InnerGlowLight);

    // Colour choice.
    LabelLightColor = makeLabel(page, QStringLiteral("LabelLightColor"), QStringLiteral("LIGHT COLOR"),
                                QRect(330, 10, 300, 18));
    // 33 swatches form three rows of eleven on a 32-pixel pitch, each 26 pixels square with a
    // 6-pixel gap. For example, i = 12 is row 1, column 1, at (362, 66).
    for (int i = 0; i < 33; ++i) {
        // The names run Rectangle10..Rectangle42, ten above the index into kSwatchColors and
        // ColorSwatches.
        auto* swatch = named(new TColorShape(TColorShape::Kind::Rectangle, page),
                             QStringLiteral("Rectangle%1").arg(10 + i));
        swatch->setGeometry(330 + (i % 11) * 32, 34 + (i / 11) * 32, 26, 26);
        // QColor::fromRgba keeps each entry's alpha byte as given in the table.
        swatch->SetFill(QColor::fromRgba(kSwatchColors[static_cast<std::size_t>(i)]));
        swatch->SetStroke(QColor(0x55, 0x5a, 0x63));
        swatch->setCursor(Qt::PointingHandCursor);
        ColorSwatches[static_cast<std::size_t>(i)] = swatch;
    }
    LabelCustomColor = makeLabel(page, QStringLiteral("LabelCustomColor"),
                                 QStringLiteral("CUSTOM LIGHT COLOR"), QRect(330, 138, 300, 18));
    ComboColorSelect = named(new TColorBox(page), QStringLiteral("ComboColorSelect"));
    ComboColorSelect->setGeometry(330, 160, 120, 26);
    {
        // The blocker holds back the colour box's signals until the closing brace. Setting the
        // design-time colour therefore reaches no connected handler.
        const QSignalBlocker quiet(ComboColorSelect);
        // The value is ARGB, here opaque white.
        ComboColorSelect->SetColor(0xFFFFFFFFu);
    }

    // Brightness and breathing.
    LabelBrightness = makeLabel(page, QStringLiteral("LabelBrightness"), QStringLiteral("BRIGHTNESS LEVEL"),
                                QRect(330, 202, 300, 18));
    const QString light = QStringLiteral("Light");
    // The brightness radios form group "Light" with tags 0..3 for OFF, LOW, MEDIUM and HIGH. The
    // MEDIUM radio is 92 wide instead of 80 to fit its caption.
    RadioLevelOff = makeRadio(this, page, QStringLiteral("RadioLevelOff"), QStringLiteral("OFF"), light, 0,
                              QRect(330, 224, 80, 22));
    RadioLevelLow = makeRadio(this, page, QStringLiteral("RadioLevelLow"), QStringLiteral("LOW"), light, 1,
                              QRect(414, 224, 80, 22));
    RadioLevelMid = makeRadio(this, page, QStringLiteral("RadioLevelMid"), QStringLiteral("MEDIUM"), light, 2,
                              QRect(498, 224, 92, 22));
    RadioLevelHigh = makeRadio(this, page, QStringLiteral("RadioLevelHigh"), QStringLiteral("HIGH"), light, 3,
                               QRect(594, 224, 80, 22));
    LabelBreathing = makeLabel(page, QStringLiteral("LabelBreathing"), QStringLiteral("BREATHING SPEED"),
                               QRect(330, 262, 300, 18));
    const QString speed = QStringLiteral("SPEED");
    // The breathing radios form group "SPEED" with tags 0..3. Tag 0 is the FULL BRIGHTNESS choice
    // and is 150 wide for its longer caption.
    RadioSPClose = makeRadio(this, page, QStringLiteral("RadioSPClose"), QStringLiteral("FULL BRIGHTNESS"),
                             speed, 0, QRect(330, 284, 150, 22));
    RadioSPLow = makeRadio(this, page, QStringLiteral("RadioSPLow"), QStringLiteral("LOW"), speed, 1,
                           QRect(484, 284, 70, 22));
    RadioSPMid = makeRadio(this, page, QStringLiteral("RadioSPMid"), QStringLiteral("MEDIUM"), speed, 2,
                           QRect(558, 284, 92, 22));
    RadioSPHigh = makeRadio(this, page, QStringLiteral("RadioSPHigh"), QStringLiteral("HIGH"), speed, 3,
                            QRect(654, 284, 80, 22));
}

void TKVCFGMAIN::CreateInfoPage() {
    QWidget* page = TabItemInfo;
    LabelVersion = makeLabel(page, QStringLiteral("LabelVersion"), QStringLiteral("VERSION: V1.0.CF"),
                             QRect(40, 40, 600, 24), 15, true);
    LabelNotice = makeLabel(
        page, QStringLiteral("LabelNotice"),
        QStringLiteral(
            "THIS PROGRAM CONFIGURES YOUR GAMING MOUSE. CHANGES REACH THE MOUSE WHEN YOU APPLY THEM."),
        QRect(40, 84, 680, 40));
    // Word wrap lets the long notice break over the label's 40-pixel height instead of being cut
    // at 680 pixels.
    LabelNotice->setWordWrap(true);
    LabelHiddenLine = makeLabel(page, QStringLiteral("LabelHiddenLine"), QStringLiteral("KV MOUSE SOFTWARE"),
                                QRect(40, 128, 680, 20));
    // The label exists and is named but starts hidden.
    LabelHiddenLine->setVisible(false);
    lblwebsite = makeLabel(page, QStringLiteral("lblwebsite"), QStringLiteral("https://kvmouse.example/"),
                           QRect(40, 156, 400, 22));
    // Auto-translate is turned off, so the language switch leaves this label's text as written.
    UiScene::setAutoTranslate(lblwebsite, false);
    lblwebsite->setCursor(Qt::PointingHandCursor);
    // The pointing cursor and the window's event filter are set up for clicks on this label.
    lblwebsite->installEventFilter(this);
    SetStyleLookup(lblwebsite, QStringLiteral("link"));
    LabelProductName = makeLabel(page, QStringLiteral("LabelProductName"), QStringLiteral("KV GAMING MOUSE"),
                                 QRect(40, 192, 680, 22), 13, true);
    LabelSupport = makeLabel(page, QStringLiteral("LabelSupport"),
                             QStringLiteral("SUPPORT: support@kvmouse.example"), QRect(40, 222, 680, 22));
}

void TKVCFGMAIN::CreateBottomBar() {
    const QString profileNames[5] = {QStringLiteral("BtnProfile1"), QStringLiteral("BtnProfile2"),
                                     QStringLiteral("BtnProfile3"), QStringLiteral("BtnProfile4"),
                                     QStringLiteral("BtnProfile5")};
    // The profile buttons are 110 wide on a 116-pixel pitch: x 24, 140, 256, 372, 488. Their tags
    // are 0..4, and each stays pressed once chosen.
    for (int i = 0; i < 5; ++i) {
        TBitmapStateButton* button =
            makeButton(this, profileNames[i], QStringLiteral("PROFILE") + QString::number(i + 1),
                       QRect(24 + i * 116, 544, 110, 32), i);
        button->SetStaysPressed(true);
        ProfileButtons[static_cast<std::size_t>(i)] = button;
    }
    // These named members are aliases of the same buttons held in ProfileButtons.
    BtnProfile1 = ProfileButtons[0];
    BtnProfile2 = ProfileButtons[1];
    BtnProfile3 = ProfileButtons[2];
    BtnProfile4 = ProfileButtons[3];
    BtnProfile5 = ProfileButtons[4];

    // The action row has two groups of buttons 106 pixels apart: 24, 130, 236, 342, then 465, 571,
    // 677. The last button ends at 777.
    BtnRestor =
        makeButton(this, QStringLiteral("BtnRestor"), QStringLiteral("RESTORE"), QRect(24, 590, 100, 32));
    BtnRestoreall = makeButton(this, QStringLiteral("BtnRestoreall"), QStringLiteral("RESET ALL"),
                               QRect(130, 590, 100, 32));
    BtnLoad =
        makeButton(this, QStringLiteral("BtnLoad"), QStringLiteral("LOAD FILE"), QRect(236, 590, 100, 32));
    BtnSave =
        makeButton(this, QStringLiteral("BtnSave"), QStringLiteral("SAVE AS"), QRect(342, 590, 100, 32));
    BtnApply =
        makeButton(this, QStringLiteral("BtnApply"), QStringLiteral("APPLY"), QRect(465, 590, 100, 32));
    BtnCancel =
        makeButton(this, QStringLiteral("BtnCancel"), QStringLiteral("CANCEL"), QRect(571, 590, 100, 32));
    BtnOK = makeButton(this, QStringLiteral("BtnOK"), QStringLiteral("OK"), QRect(677, 590, 100, 32));

    ProgressBarTime = named(new QProgressBar(this), QStringLiteral("ProgressBarTime"));
    // The progress bar sits right of the last profile button (which ends at 598) and starts hidden
    // at 0 of 0..100, without a percentage text.
    ProgressBarTime->setGeometry(612, 553, 166, 14);
    ProgressBarTime->setRange(0, 100);
    ProgressBarTime->setValue(0);
    ProgressBarTime->setTextVisible(false);
    ProgressBarTime->setVisible(false);

    // The read-only spin box (0..32) sits in the caption row at x 440, just left of the language
    // box, and starts hidden.
    SpinBox1 = named(new QSpinBox(this), QStringLiteral("SpinBox1"));
    SpinBox1->setGeometry(440, 14, 60, 24);
    SpinBox1->setRange(0, 32);
    SpinBox1->setSingleStep(1);
    SpinBox1->setReadOnly(true);
    SpinBox1->setVisible(false);
}

void TKVCFGMAIN::CreateNonVisualComponents() {
    // Both timers get only their intervals here, 100 ms and 500 ms. Neither is started.
    TimerProcess = named(new QTimer(this), QStringLiteral("TimerProcess"));
    TimerProcess->setInterval(100);
    Timer2 = named(new QTimer(this), QStringLiteral("Timer2"));
    Timer2->setInterval(500);

    // The four components are parented to the window, which owns them and deletes them with it.
    dnHIDData1 = named(new TdnHIDData(this), QStringLiteral("dnHIDData1"));
    dnHIDEvent1 = named(new TdnHIDEvent(this), QStringLiteral("dnHIDEvent1"));
    dnSTDCommand1 = named(new TdnSTDCommand(this), QStringLiteral("dnSTDCommand1"));
    dnLanguage1 = named(new TdnLanguage(this), QStringLiteral("dnLanguage1"));

    // The menus are built before the command handlers are registered.
    CreateAssignMenus();

    // The command collection runs its handlers in this order: every group shows the working profile.
    // Each is a refresh: the change handlers of the controls it moves edit nothing.
    TdnCommands& commands = dnCommandSetting1.Commands();
    // add wraps each handler so that a TControlsRefresh object lives for exactly the length of the
    // call. It is built before execute runs and destroyed when the wrapper returns.
    const auto add = [&commands](const QString& name, auto execute) {
        // execute is captured by value, so the wrapper stays valid after add's argument is gone.
        commands.Add(name, [execute](TdnGetSet type, void* buffer, std::uint32_t size) {
            const TControlsRefresh refresh;
            execute(type, buffer, size);
        });
    };
    // The handlers reach FButtonAssign, FDpiTab and FLightSettings only when a command runs. Those
    // pointers must be set before any command executes, not necessarily at this point.
    add(QStringLiteral("SetButton"), [this](TdnGetSet type, void* buffer, std::uint32_t size) {
        FButtonAssign->dnCommandSetting1Commands0Execute(type, buffer, size);
    });
    // The numbers in the handler names follow the order of the Add calls: SetButton 0, SetCPI 1,
    // SetMouseParam 2, SetProfileBtn 3, SetReport 4, SetLED 5.
    add(QStringLiteral("SetCPI"), [this](TdnGetSet type, void* buffer, std::uint32_t size) {
        FDpiTab->dnCommandSetting1Commands1Execute(type, buffer, size);
    });
    add(QStringLiteral("SetMouseParam"), [this](TdnGetSet type, void* buffer, std::uint32_t size) {
        FLightSettings->dnCommandSetting1Commands2Execute(type, buffer, size);
    });
    add(QStringLiteral("SetProfileBtn"), [this](TdnGetSet type, void* buffer, std::uint32_t size) {
        FLightSettings->dnCommandSetting1Commands3Execute(type, buffer, size);
    });
    add(QStringLiteral("SetReport"), [this](TdnGetSet type, void* buffer, std::uint32_t size) {
        FLightSettings->dnCommandSetting1Commands4Execute(type, buffer, size);
    });
    add(QStringLiteral("SetLED"), [this](TdnGetSet type, void* buffer, std::uint32_t size) {
        FLightSettings->dnCommandSetting1Commands5Execute(type, buffer, size);
    });

    // The window as the monitor finds it.
    FEndpoint =
        new ipc::WindowEndpoint(QString::fromLatin1(ConfigMainFormClass), configWindowMessages(), this);
    // Each incoming message goes to HandleWindowMessage, and its result becomes the handler's
    // return value.
    FEndpoint->setHandler([this](const ipc::WindowMessage& message) { return HandleWindowMessage(message); });
    connect(FEndpoint, &ipc::WindowEndpoint::activateRequested, this, [this] {
        // A minimised window has to be restored with showNormal. show() alone would leave it
        // minimised.
        if (isMinimized())
            showNormal();
        else
            show();
        // raise and then activateWindow bring the window to the front and give it input focus,
        // after it has been shown.
        raise();
        activateWindow();
    });
    QString error;
    // If listening fails, the failure is only logged. The window still opens, but the monitor
    // cannot reach it.
    if (!FEndpoint->listen(&error))
        qWarning().noquote() << "the configuration window cannot be reached by the monitor:" << error;
}

// The assignment menus as the window defines them; the macro item (11) of DNMENUEX1 is filled at run
// time (RefreshMacroMenu). Identifiers follow from the order: item n is n, sub-item n of P is P*100+n.
void TKVCFGMAIN::CreateAssignMenus() {
    // items.Add returns the new item by reference, so sub-items can be attached to it right away.
    auto addSubItems = [](TdnMenuItemEx& item, const QStringList& captions) {
        item.SubItems().AddItems(captions);
    };
    // One builder makes both small menus. mixedCase chooses between the two captions of each
    // entry, so both menus have the same entries in the same order, 17 top-level items each.
    auto build = [&](TdnMenuEx& menu, bool mixedCase) {
        auto c = [mixedCase](const char* upper, const char* mixed) {
            return QString::fromUtf8(mixedCase ? mixed : upper);
        };
        TdnMenuItemsEx& items = menu.Items();
        items.Add(c("CLICK", "Click"));
        items.Add(c("RIGHT CLICK", "Right Click"));
        items.Add(c("MIDDLE BUTTON", "Middle Button"));
        items.Add(c("FORWARD", "Forward"));
        items.Add(c("BACKWARD", "Backward"));
        items.Add(c("SINGLE KEY", "Single Key"));
        items.Add(c("COMBO KEY", "Combo Key"));
        addSubItems(items.Add(c("BASIC", "Basic")),
                    {c("CUT", "Cut"), c("COPY", "Copy"), c("PASTE", "Paste"), c("SELECT ALL", "Select All"),
                     c("FIND", "Find"), c("NEW", "New"), c("PRINT", "Print"), c("SAVE", "Save")});
        addSubItems(items.Add(c("ADVANCED", "Advanced")),
                    {c("SWITCH WINDOW", "Switch Window"), c("CLOSE WINDOW", "Close Window"),
                     c("OPEN EXPLORER", "Open Explorer"), c("RUN", "Run"), c("SHOW DESKTOP", "Show Desktop"),
                     c("LOCK PC", "Lock PC")});
        QStringList media = {c("PLAY/PAUSE", "Play/Pause"),
                             c("STOP", "Stop"),
                             c("PREVIOUS TRACK", "Previous Track"),
                             c("NEXT TRACK", "Next Track"),
                             c("VOLUME UP", "Volume Up"),
                             c("VOLUME DOWN", "Volume Down"),
                             c("MUTE", "Mute"),
                             c("MUTE(MICROPHONE)", "Mute(Microphone)")};
        // Only the mixed-case menu gets Refresh, as a ninth Media sub-item. The upper-case menu
        // keeps eight.
        if (mixedCase)
            media.append(QStringLiteral("Refresh"));
        addSubItems(items.Add(c("MEDIA", "Media")), media);
        // Macro is the eleventh top-level item in both small menus.
        items.Add(c("MACRO", "Macro"));
        items.Add(c("FIRE KEY...", "Fire key..."));
        // In the small menus DPI +, DPI - and DPI Switch are three top-level items, followed by
        // Profile Switch and Disable.
        items.Add(c("DPI SWITCH", "DPI Switch"));
        items.Add(c("DPI +", "DPI +"));
        items.Add(c("DPI -", "DPI -"));
        items.Add(c("PROFILE SWITCH", "Profile Switch"));
        items.Add(c("DISABLE", "Disable"));
    };

    DNMENUEX1 = named(new TdnMenuEx(this), QStringLiteral("DNMENUEX1"));
    build(*DNMENUEX1, false);
    dnMenuEx1111 = named(new TdnMenuEx(this), QStringLiteral("dnMenuEx1111"));
    build(*dnMenuEx1111, true);

    // The larger variant: more advanced items, DPI switching with sub-items, the report rate and the
    // light switch.
    DNMENUEX12222 = named(new TdnMenuEx(this), QStringLiteral("DNMENUEX12222"));
    // This menu also has 17 top-level items, but from the thirteenth on they differ from the small
    // menus. DPI SWITCH takes DPI + and DPI - as sub-items, then come PROFILE SWITCH, REPORT RATE,
    // LIGHT EFFECTS SWITCH and DISABLE. The same position can therefore mean a different function
    // depending on which menu is in use.
    TdnMenuItemsEx& items = DNMENUEX12222->Items();
    items.AddItems({QStringLiteral("CLICK"), QStringLiteral("RIGHT CLICK"), QStringLiteral("MIDDLE BUTTON"),
                    QStringLiteral("FORWARD"), QStringLiteral("BACKWARD"), QStringLiteral("SINGLE KEY"),
                    QStringLiteral("COMBO KEY")});
    addSubItems(items.Add(QStringLiteral("BASIC")),
                {QStringLiteral("CUT"), QStringLiteral("COPY"), QStringLiteral("PASTE"),
                 QStringLiteral("SELECT ALL"), QStringLiteral("FIND"), QStringLiteral("NEW"),
                 QStringLiteral("PRINT"), QStringLiteral("SAVE")});
    // ADVANCED carries 14 sub-items here, against 6 in the small menus.
    addSubItems(items.Add(QStringLiteral("ADVANCED")),
                {QStringLiteral("SWITCH WINDOW"), QStringLiteral("CLOSE WINDOW"),
                 QStringLiteral("OPEN EXPLORER"), QStringLiteral("RUN"), QStringLiteral("SHOW DESKTOP"),
                 QStringLiteral("LOCK PC"), QStringLiteral("BROWSER HOME"),
                 QStringLiteral("BROWSER BACKWARD"), QStringLiteral("BROWSER FORWARD"),
                 QStringLiteral("BROWSER STOP"), QStringLiteral("BROWSER REFRESH"),
                 QStringLiteral("BROWSER SEARCH"), QStringLiteral("BROWSER FAVORITE"),
                 QStringLiteral("BROWSER STOP")});
    addSubItems(items.Add(QStringLiteral("MEDIA")),
                {QStringLiteral("PLAY/PAUSE"), QStringLiteral("STOP"), QStringLiteral("PREVIOUS TRACK"),
                 QStringLiteral("NEXT TRACK"), QStringLiteral("VOLUME UP"), QStringLiteral("VOLUME DOWN"),
                 QStringLiteral("MUTE"), QStringLiteral("MUTE(MICROPHONE)")});
    items.Add(QStringLiteral("MACRO"));
    items.Add(QStringLiteral("FIRE KEY..."));
    addSubItems(items.Add(QStringLiteral("DPI SWITCH")),
                {QStringLiteral("DPI SWITCH CYCLE"), QStringLiteral("DPI +"), QStringLiteral("DPI -")});
    items.Add(QStringLiteral("PROFILE SWITCH"));
    addSubItems(items.Add(QStringLiteral("REPORT RATE")),
                {QStringLiteral("REPORT RATE +"), QStringLiteral("REPORT RATE -")});
    items.Add(QStringLiteral("LIGHT EFFECTS SWITCH"));
    items.Add(QStringLiteral("DISABLE"));

    // The look is applied after every item exists, and all three menus receive the same parameters
    // and the one shared style.
    for (TdnMenuEx* menu : {DNMENUEX1, dnMenuEx1111, DNMENUEX12222})
        setAssignMenuLook(*menu);
}

} // namespace kv
