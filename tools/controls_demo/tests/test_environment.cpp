#include <gtest/gtest.h>
#include <stdlib.h>

#include <QByteArray>
#include <QtGlobal>
#include <filesystem>
#include <string>

#include "platform/ui/application.h"

namespace {

// One QApplication for the whole test program, on the main thread, before any test; the
// registry, data, runtime and temporary folders in a fresh folder of this run, removed
// at the end.
class UiEnvironment : public ::testing::Environment {
public:
    void SetUp() override {
        std::string pattern = (std::filesystem::temp_directory_path() / "controls_demo_tests_XXXXXX").string();
        ASSERT_NE(::mkdtemp(pattern.data()), nullptr);
        root_ = pattern + "/";
        for (const char* folder : {"registry", "data", "runtime", "tmp"})
            std::filesystem::create_directory(root_ + folder);
        std::filesystem::permissions(root_ + "runtime", std::filesystem::perms::owner_all);
        setenv("LEDSUITE_REGISTRY_DIR", (root_ + "registry").c_str(), 1);
        setenv("LEDSUITE_DATA_DIR", (root_ + "data").c_str(), 1);
        setenv("XDG_RUNTIME_DIR", (root_ + "runtime").c_str(), 1);
        setenv("LEDSUITE_RUNTIME_ROOT", (root_ + "runtime").c_str(), 1);
        setenv("TMPDIR", (root_ + "tmp").c_str(), 1);
        if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
        platform::Application::Instance();
    }
    void TearDown() override {
        std::error_code ec;
        std::filesystem::remove_all(root_, ec);
    }

private:
    std::string root_;
};

[[maybe_unused]] const auto* const kEnvironment = ::testing::AddGlobalTestEnvironment(new UiEnvironment);

}  // namespace
