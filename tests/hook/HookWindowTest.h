#pragma once
// The fixture of the hook library's tests: an active window of ours to receive the events, and the hook
// component over the real library from the program folder.

#include "core/dnHook.h"
#include "platform/UserPaths.h"
#include "support/TestSupport.h"

#include <QLineEdit>

#include <gtest/gtest.h>

#include <chrono>
#include <memory>

namespace kvtest {

class HookWindowTest : public ::testing::Test {
protected:
    // The window's width and how long it may take to become active.
    HookWindowTest(int windowWidth, std::chrono::milliseconds activationTimeout)
        : m_windowWidth(windowWidth), m_activationTimeout(activationTimeout) {}

    void SetUp() override {
        kv::paths::setProgramDirOverride(programDir());
        window = std::make_unique<QLineEdit>();
        window->resize(m_windowWidth, 40);
        window->show();
        window->activateWindow();
        ASSERT_TRUE(waitFor([this] { return window->isActiveWindow(); }, m_activationTimeout));
        hook = std::make_unique<kv::TdnHook>();
        ASSERT_TRUE(hook->DLLLoaded());
    }
    void TearDown() override {
        hook.reset();
        window.reset();
        kv::paths::setProgramDirOverride(QString());
    }

    std::unique_ptr<QLineEdit> window;
    std::unique_ptr<kv::TdnHook> hook;

private:
    int m_windowWidth;
    std::chrono::milliseconds m_activationTimeout;
};

} // namespace kvtest
