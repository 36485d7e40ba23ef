#pragma once
// A QCoreApplication for a whole GoogleTest program: made before the first test and deleted after the
// last. Register it once, at namespace scope of the test file:
//   [[maybe_unused]] auto* const g_qt = kvtest::addCoreApplicationEnvironment();

#include <QCoreApplication>

#include <gtest/gtest.h>

namespace kvtest {

class CoreApplicationEnvironment : public ::testing::Environment {
public:
    void SetUp() override { m_app = new QCoreApplication(m_argc, m_argv); }
    void TearDown() override {
        delete m_app;
        m_app = nullptr;
    }

private:
    int m_argc = 1;
    char m_arg0[7] = "kvtest";
    char* m_argv[2] = {m_arg0, nullptr};
    QCoreApplication* m_app = nullptr;
};

inline ::testing::Environment* addCoreApplicationEnvironment() {
    return ::testing::AddGlobalTestEnvironment(new CoreApplicationEnvironment);
}

} // namespace kvtest
