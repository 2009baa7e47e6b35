#pragma once
#include <cstdlib>
#include <ctime>
#include <map>
#include <optional>
#include <string>

namespace testsupport {

// Sets and clears environment variables for a test and puts back what each was when the
// object ends, however the test ends (a failed ASSERT returns from it): the tests of one
// shard share one process. A change of TZ reaches the C library's time functions at once.
class ScopedEnvironment {
public:
    ScopedEnvironment() = default;
    ScopedEnvironment(const std::string& name, const std::string& value) { Set(name, value); }
    ~ScopedEnvironment() {
        for (const auto& [name, value] : saved_) Apply(name, value);
    }
    ScopedEnvironment(const ScopedEnvironment&) = delete;
    ScopedEnvironment& operator=(const ScopedEnvironment&) = delete;

    void Set(const std::string& name, const std::string& value) {
        Save(name);
        Apply(name, value);
    }
    void Unset(const std::string& name) {
        Save(name);
        Apply(name, std::nullopt);
    }

private:
    // The value before the first change only.
    void Save(const std::string& name) {
        if (saved_.count(name)) return;
        const char* old = std::getenv(name.c_str());
        saved_.emplace(name, old ? std::optional<std::string>(old) : std::nullopt);
    }
    static void Apply(const std::string& name, const std::optional<std::string>& value) {
        if (value)
            ::setenv(name.c_str(), value->c_str(), 1);
        else
            ::unsetenv(name.c_str());
        if (name == "TZ") ::tzset();
    }

    std::map<std::string, std::optional<std::string>> saved_;
};

}  // namespace testsupport
