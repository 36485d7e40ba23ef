#pragma once
// The fixture of the hook library's tests: an active window of ours to receive the events, and the hook
// component over the real library from the program folder. The window keeps the text of the keys it
// receives; a text box on its right half takes typed text while it has the focus.

#include "core/hook/HookComponent.h"
#include "platform/UserPaths.h"
#include "support/TestSupport.h"

#include <QKeyEvent>
#include <QLineEdit>
#include <QWidget>

#include <gtest/gtest.h>

#include <chrono>
#include <cstdint>
#include <memory>

namespace kvtest {

class KeyWindow : public QWidget {
public:
    explicit KeyWindow(int width) {
        setFocusPolicy(Qt::StrongFocus);
        resize(width, 40);
        box = new QLineEdit(this);
        box->setGeometry(width / 2, 5, width / 2 - 5, 30);
    }
    QString text() const { return m_text; }
    void clear() { m_text.clear(); }

    QLineEdit* box = nullptr;

protected:
    void keyPressEvent(QKeyEvent* event) override {
        for (QChar c : event->text())
            if (c.isPrint())
                m_text += c;
    }

private:
    QString m_text;
};

class HookWindowTest : public ::testing::Test {
protected:
    // The window's width and how long it may take to become active.
    HookWindowTest(int windowWidth, std::chrono::milliseconds activationTimeout)
        : m_windowWidth(windowWidth), m_activationTimeout(activationTimeout) {}

    void SetUp() override {
        kv::paths::setProgramDirOverride(programDir());
        window = std::make_unique<KeyWindow>(m_windowWidth);
        window->show();
        window->activateWindow();
        ASSERT_TRUE(waitFor([this] { return window->isActiveWindow(); }, m_activationTimeout));
        window->setFocus();
        hook = std::make_unique<kv::TdnHook>();
        ASSERT_TRUE(hook->DLLLoaded());
    }
    void TearDown() override {
        hook.reset();
        window.reset();
        kv::paths::setProgramDirOverride(QString());
    }

    // Records single keys with a handler that ends the component from inside its first callback (a
    // dialog that closes at once from its handler), blocking that key; counts the callbacks in `events`.
    void recordWithAHandlerThatEndsTheComponent(int& events) {
        kv::TdnHook* raw = hook.release();
        raw->OnRecordKeyboardSingleKey = [&events, raw](kv::TdnHook*, std::int32_t, std::uint32_t,
                                                        std::int32_t, std::int32_t, const QString&,
                                                        bool& blocked) {
            ++events;
            blocked = true;
            delete raw;
        };
        raw->RecordKeyboardSingleKey();
    }

    std::unique_ptr<KeyWindow> window;
    std::unique_ptr<kv::TdnHook> hook;

private:
    int m_windowWidth;
    std::chrono::milliseconds m_activationTimeout;
};

} // namespace kvtest
