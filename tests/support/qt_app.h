// A QApplication for the GUI test binaries, created once before the first test and deleted after the
// last one (so nothing of Qt outlives it at exit). Include this header in one source of the binary and
// call oktest::qtApp() where a test needs the object itself.
#pragma once

#include <QApplication>

#include <gtest/gtest.h>

namespace oktest {

class QtAppEnvironment : public testing::Environment {
public:
    void SetUp() override {
        if (!QApplication::instance())
            app() = new QApplication(argc(), argv());
    }
    void TearDown() override {
        delete app();
        app() = nullptr;
    }
    static QApplication*& app() {
        static QApplication* a = nullptr;
        return a;
    }

private:
    static int& argc() {
        static int n = 1;
        return n;
    }
    static char** argv() {
        static char name[] = "oktest";
        static char* args[] = {name, nullptr};
        return args;
    }
};

inline testing::Environment* const kQtAppEnvironment = testing::AddGlobalTestEnvironment(new QtAppEnvironment);

inline QApplication* qtApp() { return QtAppEnvironment::app(); }

} // namespace oktest
