#pragma once
// Clicks on the configuration window as a user makes them (QtTest programs only).

#include "cfg/MainWindow.h"
#include "skin/PopupMenu.h"

#include <QTest>
#include <QWidget>

#include <cstdint>

namespace kvcfgtest {

// A left click in the middle of a control.
inline void click(QWidget* control) {
    QTest::mouseClick(control, Qt::LeftButton, {}, control->rect().center());
}

// Item `code` chosen in assign button b's menu: the click on the button opens the menu, the item runs.
inline void chooseFromMenu(kv::TKVCFGMAIN& w, int b, std::uint32_t code) {
    click(w.AssignButtons[static_cast<std::size_t>(b)]);
    QVERIFY(w.DNMENUEX1->IsMenuOpen());
    kv::TdnMenuItemEx* item = w.DNMENUEX1->FindItemByID(code);
    QVERIFY(item != nullptr);
    w.DNMENUEX1->CloseMenu();
    kv::ExecuteItem(*item);
}

} // namespace kvcfgtest
