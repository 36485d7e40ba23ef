// The DPI page: levels enabled and disabled (at least one stays enabled), X/Y values with their link,
// and the choice of the current level, which goes to the mouse at once.
#include "cfg/DpiTab.h"

#include "cfg/MainWindow.h"
#include "cfg/MouseLink.h"
#include "cfg/controls/BitmapStateButton.h"
#include "cfg/controls/ControlProps.h"
#include "cfg/controls/RadioButton.h"
#include "cfg/controls/TrackBar.h"
#include "core/settings/DataModule.h"

#include <QButtonGroup>
#include <QCheckBox>
#include <QLabel>
#include <QSignalBlocker>

namespace kv {

namespace {

constexpr double kTrackMin = 50;
constexpr double kTrackMax = 16400;
constexpr double kTrackStep = 50;

bool isLevel(int level) {
    return level >= 0 && level < kCPILevelCount;
}

TMOUSECONFIGINFO& workingConfig() {
    return DM->FCurrentProfileInfo.ConfigInfo;
}

// The level (0..4) a track belongs to, by its binding name "CPI1".."CPI5"; -1 for none.
int levelOfTrack(const TTrackBar* track) {
    const QString binding = BindingName(track);
    for (int level = 0; level < kCPILevelCount; ++level)
        if (binding.compare(QStringLiteral("CPI") + QString::number(level + 1), Qt::CaseInsensitive) == 0)
            return level;
    return -1;
}

const TDPIControlRow& row(int level) {
    return DPIControlRows[static_cast<std::size_t>(level)];
}

} // namespace

TDpiTab::TDpiTab(TKVCFGMAIN& form) : QObject(nullptr), F(form) {}

void TDpiTab::Wire() {
    for (int i = 0; i < kCPILevelCount; ++i) {
        const auto n = static_cast<std::size_t>(i);
        TBitmapStateButton* level = F.BtnCPIn[n];
        connect(level, &TBitmapStateButton::MouseUp, this, [this, level] { BtnCPI1MouseUp(level); });
        QCheckBox* link = F.CheckCPI[n];
        connect(link, &QCheckBox::toggled, this, [this, link] { CheckCPI1Change(link); });
        for (TTrackBar* track : {F.TrackCPIX[n], F.TrackCPIY[n]})
            connect(track, &TTrackBar::Change, this, [this, track] { TrackCPI1XChange(track); });
        TRadioButton* radio = F.DPIL[n];
        connect(radio, &QAbstractButton::toggled, this, [this, radio](bool on) {
            if (on && !FLevelRadiosDetached)
                doSetDPIIndexchanged(radio);
        });
    }
}

void TDpiTab::InitDPIControlTable() {
    for (int i = 0; i < kCPILevelCount; ++i) {
        const auto n = static_cast<std::size_t>(i);
        TDPIControlRow& r = DPIControlRows[n];
        r.BtnCPI = F.BtnCPIn[n];
        r.CheckCPI = F.CheckCPI[n];
        r.TrackX = F.TrackCPIX[n];
        r.TrackY = F.TrackCPIY[n];
        r.TxtXNum = F.TxtCPIXNum[n];
        r.TxtYNum = F.TxtCPIYNum[n];
        for (TTrackBar* track : {r.TrackX, r.TrackY}) {
            // Setting the range is no edit: a value moved by it must not reach the profile.
            const QSignalBlocker quiet(track);
            track->SetFrequency(kTrackStep);
            track->SetRange(kTrackMin, kTrackMax);
        }
        r.BtnCPI->setEnabled(true);
    }
}

void TDpiTab::SetDPILevelEnabled(int ALevel, bool AEnabled) {
    if (!isLevel(ALevel))
        return;
    const TDPIControlRow& r = row(ALevel);
    r.CheckCPI->setEnabled(AEnabled);
    r.TrackX->setEnabled(AEnabled);
    r.TrackY->setEnabled(AEnabled);
    r.TxtXNum->setEnabled(AEnabled);
    SetStyleLookup(r.BtnCPI, AEnabled ? kStyleEnabled : kStyleDisabled);
}

void TDpiTab::RestyleDPILevels() {
    const TMOUSECONFIGINFO& config = workingConfig();
    const int levels = config.cpiLevel();
    // The raw value is only compared, never used as an index.
    const std::int32_t current = config.CurrentCPIIndex;
    FLevelRadiosDetached = true;
    QButtonGroup* group = RadioGroup(&F, QStringLiteral("DPIINDEXSEL"));
    group->setExclusive(false);
    for (int i = 0; i < kCPILevelCount; ++i) {
        const auto n = static_cast<std::size_t>(i);
        // One rule for the look and the choice: only an enabled level can be chosen.
        const bool enabled = config.isEnabledLevel(i);
        if (i < levels) {
            QString style = kStyleDisabled;
            if (enabled)
                style = (i == current) ? kStyleCurrent : kStyleEnabled;
            SetStyleLookup(row(i).BtnCPI, style);
        }
        F.DPIL[n]->setChecked(i < levels && i == current);
        F.DPIL[n]->setEnabled(enabled);
    }
    group->setExclusive(true);
    FLevelRadiosDetached = false;
}

bool TDpiTab::AnotherLevelEnabled(const TMouseProfileInfo& AProfile, int ALevel) {
    const TMOUSECONFIGINFO& config = AProfile.ConfigInfo;
    for (int i = 0; i < config.cpiLevel(); ++i)
        if (i != ALevel && config.isEnabledLevel(i))
            return true;
    return false;
}

void TDpiTab::RefreshDPIRow(int ALevel) {
    if (!isLevel(ALevel))
        return;
    const TDPIControlRow& r = row(ALevel);
    TMOUSECONFIGINFO& config = workingConfig();
    const TCPISTATE state = config.CPIState[ALevel];
    r.BtnCPI->SetIsPressed(state.Enabled != 1);
    r.CheckCPI->setChecked(config.UseDiffentXY[ALevel] == 1);
    // A track that moves runs its change handler, which takes nothing from a refresh: a linked level
    // keeps the X and Y it has.
    r.TrackX->SetValue(state.X);
    r.TrackY->SetValue(state.Y);
    r.TxtXNum->setText(QString::number(state.X));
    r.TxtYNum->setText(QString::number(state.Y));
}

void TDpiTab::dnCommandSetting1Commands1Execute(TdnGetSet, void*, std::uint32_t) {
    for (int level = 0; level < kCPILevelCount; ++level) {
        SetDPILevelEnabled(level, workingConfig().CPIState[level].Enabled == 1);
        RefreshDPIRow(level);
    }
    RestyleDPILevels();
}

void TDpiTab::BtnCPI1MouseUp(TBitmapStateButton* Sender) {
    if (!Sender || ControlsRefreshing)
        return;
    const int level = Tag(Sender);
    if (!isLevel(level))
        return;
    TMOUSECONFIGINFO& config = workingConfig();
    if (!Sender->IsPressed()) {
        SetDPILevelEnabled(level, true);
        config.CPIState[level].Enabled = 1;
    } else if (AnotherLevelEnabled(DM->FCurrentProfileInfo, level)) {
        SetDPILevelEnabled(level, false);
        config.CPIState[level].Enabled = 0;
    } else {
        // The last enabled level stays enabled: the button springs back at once.
        Sender->SetIsPressed(false);
        Sender->repaint();
    }
    // The current level moves to the lowest enabled one; the page's level is the user's from now on.
    if (const int lowest = config.lowestEnabledLevel(); lowest >= 0) {
        if (lowest != config.CurrentCPIIndex)
            DM->Backlog().MarkLevelEdited(DM->currentIndex());
        config.CurrentCPIIndex = lowest;
    }
    RestyleDPILevels();
    DM->SaveBackToCurrentProfileInfo();
    SettingsChanged = true;
}

void TDpiTab::CheckCPI1Change(QCheckBox* Sender) {
    if (!Sender || ControlsRefreshing)
        return;
    const int level = Tag(Sender);
    if (!isLevel(level))
        return;
    workingConfig().UseDiffentXY[level] = Sender->isChecked() ? 1 : 0;
    DM->SaveBackToCurrentProfileInfo();
    SettingsChanged = true;
}

void TDpiTab::TrackCPI1XChange(TTrackBar* Sender) {
    if (!Sender || ControlsRefreshing)
        return;
    const int level = levelOfTrack(Sender);
    const int axis = Tag(Sender);
    if (!isLevel(level) || (axis != 0 && axis != 1))
        return;
    const TDPIControlRow& r = row(level);
    const std::uint16_t value = TrackWord(Sender->Value()); // whole counts per inch
    const QString text = QString::number(value);
    TCPISTATE& state = workingConfig().CPIState[level];
    if (r.CheckCPI->isChecked()) {
        // Linked: the other track follows (its own handler runs with the same value).
        (axis == 0 ? r.TrackY : r.TrackX)->SetValue(value);
        r.TxtXNum->setText(text);
        r.TxtYNum->setText(text);
        state.X = value;
        state.Y = value;
    } else if (axis == 0) {
        r.TxtXNum->setText(text);
        state.X = value;
    } else {
        r.TxtYNum->setText(text);
        state.Y = value;
    }
    DM->SaveBackToCurrentProfileInfo();
    SettingsChanged = true;
}

void TDpiTab::doSetDPIIndexchanged(TRadioButton* Sender) {
    if (!Sender || !Sender->IsChecked() || ControlsRefreshing)
        return;
    const int level = Sender->Tag();
    // The profile index addresses the mouse's memory: only a real profile is written.
    if (!isLevel(level) || !TDM::IsProfileIndexInRange(DM->FProfileIndex))
        return;
    // The mouse link keeps the level as the profile's (store and stored copies, nothing marked
    // changed) and writes the DPI table; a level that is switched off is refused.
    F.MouseLink().ChooseLevel(level);
}

} // namespace kv
