#pragma once
#include <mutex>
#include <string>
#include <vector>

// The lines of the error report: one per sign that failed in the last job. Workers add to
// it while the user-interface thread may read it.
class TSignErrorList {
public:
    void Add(const std::string& line);
    void Clear();
    bool Empty() const;
    int Count() const;
    std::vector<std::string> Lines() const;

private:
    mutable std::mutex mutex_;
    std::vector<std::string> lines_;
};

// The program's error report.
extern TSignErrorList SignErrorList;

// The report's line for a sign: "Sign" "#" address ":" message.
std::string SignErrorLine(const std::string& address, const std::string& message);
