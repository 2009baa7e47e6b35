#pragma once
#include <gtest/gtest.h>

#include <QByteArray>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <cstdlib>
#include <optional>
#include <string>
#include <vector>

#include "platform/core/stream.h"
#include "platform/core/tests/temp_dir.h"
#include "platform/gdi/bitmap.h"

// A registry and a temporary folder of one test's own: LEDSUITE_REGISTRY_DIR and TMPDIR
// point into a fresh folder until the scope ends.
class IsolatedSettings {
public:
    IsolatedSettings() {
        Swap("LEDSUITE_REGISTRY_DIR", dir_ / "registry", oldRegistry_);
        Swap("TMPDIR", dir_.Path(), oldTemp_);
    }
    ~IsolatedSettings() {
        Restore("LEDSUITE_REGISTRY_DIR", oldRegistry_);
        Restore("TMPDIR", oldTemp_);
    }
    IsolatedSettings(const IsolatedSettings&) = delete;
    IsolatedSettings& operator=(const IsolatedSettings&) = delete;

    const TempDir& Dir() const { return dir_; }
    std::string operator/(const std::string& name) const { return dir_ / name; }

private:
    static void Swap(const char* name, const std::string& value, std::optional<std::string>& old) {
        if (const char* v = std::getenv(name)) old = v;
        ::setenv(name, value.c_str(), 1);
    }
    static void Restore(const char* name, const std::optional<std::string>& old) {
        if (old)
            ::setenv(name, old->c_str(), 1);
        else
            ::unsetenv(name);
    }

    TempDir dir_;
    std::optional<std::string> oldRegistry_;
    std::optional<std::string> oldTemp_;
};

// What PIL reads from the editor's files (data/image_pil.py).
namespace pil {

inline std::string Script() { return "/usr/bin/python3 " LEDSUITE_TEST_DATA "/image_pil.py"; }

// PIL's RGB pixels of a frame; empty when PIL cannot read it.
inline std::vector<uint8_t> Pixels(const std::string& file, int frame = 0) {
    const std::string out = file + ".rgb";
    const std::string cmd = Script() + " decode '" + file + "' " + std::to_string(frame) + " '" + out + "'";
    if (std::system(cmd.c_str()) != 0) return {};
    std::vector<uint8_t> bytes = platform::ReadFileBytes(out);
    std::remove(out.c_str());
    return bytes;
}

// The GIF's logical screen, loop count and frames as PIL reports them.
inline QJsonObject GifInfo(const std::string& file) {
    const std::string out = file + ".json";
    const std::string cmd = Script() + " gifinfo '" + file + "' > '" + out + "'";
    if (std::system(cmd.c_str()) != 0) return {};
    const std::vector<uint8_t> bytes = platform::ReadFileBytes(out);
    std::remove(out.c_str());
    return QJsonDocument::fromJson(QByteArray(reinterpret_cast<const char*>(bytes.data()), static_cast<qsizetype>(bytes.size())))
        .object();
}

}  // namespace pil
