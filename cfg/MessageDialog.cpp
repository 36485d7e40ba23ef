/*
 * Builds and runs the message dialog. BuildMessageDialog places the title, warning picture and
 * three buttons at fixed pixel places; MessageLabel adds the wrapping text label;
 * LoadMessageDialogSkin gives OK and CANCEL the same button images and the dialog its background.
 * ShowDialog builds a dialog on the stack, points FrmDialog at it only while it runs modally, sets
 * both texts and fits the text before showing it. FitMessageText tries a smaller font, then a
 * taller box, then scrolling, checking the fit after each step.
 */
#include "cfg/MessageDialog.h"

#include "cfg/controls/ControlProps.h"
#include "cfg/controls/WrappingLabel.h"
#include "skin/TranslatingScene.h"

#include <QApplication>
#include <QLabel>
#include <QScrollArea>
#include <QScrollBar>
#include <QStyle>

#include <algorithm>

namespace kv {

namespace detail {

QLabel* MessageLabel(QWidget* parent, const QString& name, int pixelSize, const QRect& geometry) {
    auto* label = new TWrappingLabel(parent);
    label->setObjectName(name);
    label->setGeometry(geometry);
    // Top alignment keeps the first line at the box's top, so the fit checks measure the text from
    // there.
    label->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    SetStyleLookup(label, QStringLiteral("mylabel"));
    QFont font = label->font();
    font.setPixelSize(pixelSize);
    label->setFont(font);
    return label;
}

void BuildMessageDialog(TSkinDialog& dialog, QLabel*& top, QLabel*& title, TBitmapStateButton*& picture,
                        TBitmapStateButton*& ok, TBitmapStateButton*& cancel, TBitmapStateButton*& hidden) {
    // The style sheet reaches every QLabel child, including the text label added after this call.
    dialog.setStyleSheet(QStringLiteral("QLabel { color: #e8e8e8; }"));

    top = new QLabel(&dialog);
    top->setObjectName(QStringLiteral("sdf234234"));
    top->setGeometry(5, 5, dialog.width() - 10, 16);

    title = new QLabel(&dialog);
    title->setObjectName(QStringLiteral("LabelTitle"));
    title->setGeometry(20, 22, dialog.width() - 40, 34);
    title->setAlignment(Qt::AlignCenter);
    SetStyleLookup(title, QStringLiteral("wlabel"));
    QFont titleFont = title->font();
    titleFont.setPixelSize(16);
    titleFont.setBold(true);
    titleFont.setItalic(true);
    title->setFont(titleFont);
    UiScene::setText(title, QStringLiteral("WARNING!"));

    picture = new TBitmapStateButton(&dialog);
    picture->setObjectName(QStringLiteral("Btnimage"));
    picture->setGeometry(34, 86, 56, 56);
    picture->setEnabled(true);
    // Clicks on the picture pass through to the dialog; it only shows the icon.
    picture->setAttribute(Qt::WA_TransparentForMouseEvents);
    SetStyleLookup(picture, QStringLiteral("myiconwarning"));
    // The standard warning icon is drawn at 56 by 56 pixels, the button's own size.
    picture->SetBitmap(dialog.style()->standardIcon(QStyle::SP_MessageBoxWarning).pixmap(56, 56));

    ok = new TBitmapStateButton(&dialog);
    ok->setObjectName(QStringLiteral("BTNOK"));
    ok->setGeometry(112, 226, 110, 34);
    UiScene::setText(ok, QStringLiteral("OK"));
    dialog.SetModalResult(ok, mrOk);

    cancel = new TBitmapStateButton(&dialog);
    cancel->setObjectName(QStringLiteral("BTNCANCEL"));
    cancel->setGeometry(256, 226, 110, 34);
    UiScene::setText(cancel, QStringLiteral("CANCEL"));
    dialog.SetModalResult(cancel, mrCancel);

    hidden = new TBitmapStateButton(&dialog);
    hidden->setObjectName(QStringLiteral("BitmapStateButton1"));
    hidden->setGeometry(400, 226, 40, 34);
    hidden->setVisible(false);
    // The hidden button ends the dialog with the same result as OK.
    dialog.SetModalResult(hidden, mrOk);
}

void LoadMessageDialogSkin(TSkinDialog& dialog, TBitmapStateButton* ok, TBitmapStateButton* cancel) {
    // Both buttons take the same images; only their texts differ.
    for (TBitmapStateButton* button : {ok, cancel})
        TSkinDialog::AssignButtonImages(button, QStringLiteral("buttons"), QStringLiteral("ok-1.png"),
                                        QStringLiteral("ok-2.png"), QStringLiteral("ok-3.png"));
    TSkinDialog::AssignImage(dialog.ImageBack, QStringLiteral("background"), QStringLiteral("dlg-back.png"));
}

namespace {

bool textFits(const QLabel* label) {
    // heightForWidth gives the height the wrapped text needs at the label's current width and
    // font, so the check must run again after every font or geometry change.
    return label->heightForWidth(label->width()) <= label->height();
}

// The lowest bottom the text's box may take: just above the nearest control below it (the buttons, a
// second text), else inside the dialog's background.
int lowestBottom(const QLabel* label) {
    constexpr int kGap = 8;
    const QWidget* dialog = label->parentWidget();
    const QRect box = label->geometry();
    // With the dialog's 292 pixels the start is 276.
    int bottom = dialog->height() - 2 * kGap;
    for (const QObject* child : dialog->children()) {
        const auto* widget = qobject_cast<const QWidget*>(child);
        if (widget == nullptr || widget == label || widget->isHidden())
            continue;
        const QRect place = widget->geometry();
        // Only a visible widget wholly below the box and overlapping it sideways limits it. For
        // the text box (112, 84, 284, 96), bottom 179, OK at top 226 gives 226 - 9 = 217; CANCEL
        // gives the same; the picture lies to the left and does not count.
        if (place.top() > box.bottom() && place.left() <= box.right() && place.right() >= box.left())
            bottom = std::min(bottom, place.top() - kGap - 1);
    }
    // The box never shrinks: a bottom above its current one is not taken.
    return std::max(bottom, box.bottom());
}

// The text scrolls inside its box: the label goes into a scroll area of the box's place, as wide as
// the box beside the scroll bar and as tall as its lines.
void scrollInside(QLabel* label) {
    QWidget* dialog = label->parentWidget();
    auto* area = new QScrollArea(dialog);
    area->setObjectName(label->objectName() + QStringLiteral("Scroll"));
    // The area takes the label's place before setWidget moves the label into it.
    area->setGeometry(label->geometry());
    area->setFrameShape(QFrame::NoFrame);
    area->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    area->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    area->setStyleSheet(QStringLiteral(
        "QScrollArea, QScrollArea > QWidget { background: transparent; }"
        "QScrollBar:vertical { background: #16181b; width: 10px; border: none; border-radius: 4px; }"
        "QScrollBar::handle:vertical { background: #6a707a; min-height: 20px; border-radius: 4px; }"
        "QScrollBar::add-line:vertical, QScrollBar::sub-line:vertical { height: 0px; }"
        "QScrollBar::add-page:vertical, QScrollBar::sub-page:vertical { background: none; }"));
    // The arrow keys and the mouse wheel move the text by whole lines.
    area->verticalScrollBar()->setSingleStep(QFontMetrics(label->font()).lineSpacing());
    // A resizable area keeps the label as wide as its viewport, the box less the 10 pixel scroll
    // bar.
    area->setWidgetResizable(true);
    area->setWidget(label);
    // Neither the label nor the viewport paints a background, so the dialog's image shows through.
    label->setAutoFillBackground(false);
    area->viewport()->setAutoFillBackground(false);
}

} // namespace

void FitMessageText(QLabel* label) {
    // A long text (a file's path, a translation) takes a smaller font until it fits its box.
    constexpr int kSmallestPixelSize = 10;
    QFont font = label->font();
    // The font drops one pixel at a time: a 14 pixel text tries 13, 12, 11 and 10, then stops even
    // if it still does not fit.
    while (font.pixelSize() > kSmallestPixelSize && !textFits(label)) {
        font.setPixelSize(font.pixelSize() - 1);
        label->setFont(font);
    }
    if (textFits(label))
        return;
    // Even the smallest font leaves lines below the box: the box grows into the free room below it,
    // and what does not fit there either scrolls. No line is cut.
    QRect box = label->geometry();
    // Only the bottom moves; left, top and width stay as they were.
    box.setBottom(lowestBottom(label));
    label->setGeometry(box);
    if (!textFits(label))
        scrollInside(label);
}

} // namespace detail

TFrmDialog::TFrmDialog() : TSkinDialog(QStringLiteral("FrmDialog"), kWidth, kHeight) {
    // The shared parts come first; the text label is added after them, and the skin is loaded
    // last, once every button exists.
    detail::BuildMessageDialog(*this, sdf234234, LabelTitle, Btnimage, BTNOK, BTNCANCEL, BitmapStateButton1);
    LabelText = detail::MessageLabel(this, QStringLiteral("LabelText"), 14, QRect(112, 84, 284, 96));
    LoadDialogSkin();
}

void TFrmDialog::LoadDialogSkin() {
    detail::LoadMessageDialogSkin(*this, BTNOK, BTNCANCEL);
}

int ShowDialog(const QString& ATitle, const QString& AText) {
    TFrmDialog dialog;
    // FrmDialog points at this stack object only until the modal run returns.
    FrmDialog = &dialog;
    dialog.FCreateByOther = true;
    UiScene::setText(dialog.LabelTitle, ATitle);
    UiScene::setText(dialog.LabelText, AText);
    // The fit runs after the text is set, since the measurement depends on the text.
    detail::FitMessageText(dialog.LabelText);
    const int result = ExecModalDialog(dialog);
    FrmDialog = nullptr;
    return result;
}

} // namespace kv
