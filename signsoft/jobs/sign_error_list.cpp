/*
 * Keeps the error report as a mutex-guarded list shared by the worker threads and the
 * user-interface thread. A turn counter keeps each job's lines in its own report.
 */
#include "signsoft/jobs/sign_error_list.h"

TSignErrorList SignErrorList;

void TSignErrorList::Add(const std::string& line) {
    std::lock_guard lock(mutex_);
    lines_.push_back(line);
}

void TSignErrorList::Add(const std::string& line, uint64_t turn) {
    std::lock_guard lock(mutex_);
    if (turn == turn_) lines_.push_back(line);
}

uint64_t TSignErrorList::Clear() {
    std::lock_guard lock(mutex_);
    lines_.clear();
    // Job A's Clear returns 1 and job B's returns 2; a late Add(line, 1) from A is then dropped.
    return ++turn_;
}

bool TSignErrorList::Empty() const {
    std::lock_guard lock(mutex_);
    return lines_.empty();
}

int TSignErrorList::Count() const {
    std::lock_guard lock(mutex_);
    return static_cast<int>(lines_.size());
}

std::vector<std::string> TSignErrorList::Lines() const {
    std::lock_guard lock(mutex_);
    // Returns a copy, so the caller reads it without holding the lock.
    return lines_;
}

std::string SignLabel(const std::string& address, const std::string& name) {
    // ("1", "Door") gives "1 (Door)"; an empty name gives "1".
    return name.empty() ? address : address + " (" + name + ")";
}

std::string SignErrorLine(const std::string& label, const std::string& message) {
    return std::string("Sign") + "#" + label + ":" + message;
}
