#include <gtest/gtest.h>

#include <QByteArray>
#include <QtGlobal>

#include "platform/ui/application.h"

namespace {

// One QApplication for the whole test program, made on the main thread before any test.
class UiEnvironment : public ::testing::Environment {
public:
    void SetUp() override {
        // Run by hand as well as under ctest: never reach for a real display.
        if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
        platform::Application::Instance();
    }
};

[[maybe_unused]] const auto* const kEnvironment = ::testing::AddGlobalTestEnvironment(new UiEnvironment);

}  // namespace
