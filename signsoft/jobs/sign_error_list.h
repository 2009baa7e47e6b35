#pragma once
#include <cstdint>
#include <mutex>
#include <string>
#include <vector>

// The lines of the error report: one per sign that failed in the last job. Workers add to
// it while the user-interface thread may read it.
class TSignErrorList {
public:
    void Add(const std::string& line);
    // Adds line for the job whose turn it is, unless a later job has cleared the list since:
    // a job cancelled and let go while the next one runs does not fill that one's report.
    void Add(const std::string& line, uint64_t turn);
    // Empties the list for a new job; returns that job's turn.
    uint64_t Clear();
    bool Empty() const;
    int Count() const;
    std::vector<std::string> Lines() const;

private:
    mutable std::mutex mutex_;
    std::vector<std::string> lines_;
    uint64_t turn_ = 0;
};

// The program's error report.
extern TSignErrorList SignErrorList;

// How a failure names a sign: its address, and its address-book name in brackets when it
// has one ("1 (Door)"): signs of one group may share an address.
std::string SignLabel(const std::string& address, const std::string& name);
// The report's line for a sign: "Sign" "#" label ":" message.
std::string SignErrorLine(const std::string& label, const std::string& message);
