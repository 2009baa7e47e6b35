#pragma once
#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include <string>

#include "child_processes.h"

// Another program that holds a lock on a file, as "flock -s FILE sleep 40" does, until the
// object goes.
class LockingProcess {
public:
    explicit LockingProcess(const std::string& path)
        : child_([&](const auto& ready) {
              const int fd = ::open(path.c_str(), O_RDONLY);
              ready(fd >= 0 && ::flock(fd, LOCK_SH) == 0);
          }) {}
    bool Held() const { return child_.Ready(); }

private:
    ChildUntilGone child_;
};
