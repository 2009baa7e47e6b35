#pragma once
// A writer stopped halfway in a child process, as a slow save or print of another copy of the
// program is (one in a container that shares the folder, in another PID namespace): its
// temporary entries exist, and it holds them, until it is let go.
#include <signal.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <functional>
#include <string>

#include "platform/core/stream.h"

class PausedWriter {
public:
    // Runs work in a child process, which calls Stop() where it stops (a signal handler may),
    // and waits until it has stopped there.
    explicit PausedWriter(const std::function<void()>& work) {
        int stopped[2], go[2];
        if (::pipe(stopped) != 0) return;
        if (::pipe(go) != 0) {
            ::close(stopped[0]);
            ::close(stopped[1]);
            return;
        }
        child_ = ::fork();
        if (child_ == 0) {
            ::close(stopped[0]);
            ::close(go[1]);
            Pipes() = {stopped[1], go[0]};
            try {
                work();
            } catch (...) {
            }
            ::_exit(0);
        }
        ::close(stopped[1]);
        ::close(go[0]);
        go_ = go[1];
        char byte = 0;
        stopped_ = child_ > 0 && ::read(stopped[0], &byte, 1) == 1;
        ::close(stopped[0]);
    }
    ~PausedWriter() { Finish(); }
    PausedWriter(const PausedWriter&) = delete;
    PausedWriter& operator=(const PausedWriter&) = delete;

    bool Stopped() const { return stopped_; }
    // Lets the writer go on and waits until its process has ended.
    void Finish() {
        if (go_ >= 0) ::close(go_);
        go_ = -1;
        if (child_ > 0) ::waitpid(child_, nullptr, 0);
        child_ = -1;
    }

    // Renames the writer's entry in folder, named prefix + its process id + "-" + the rest, so
    // that its process id names no process here (above every pid_max), as the entries of a
    // writer in another PID namespace may be named. Gives the new name; "" when it has none.
    std::string RenameEntryAsInAnotherPidNamespace(const std::string& folder, const std::string& prefix) const {
        const std::string own = prefix + std::to_string(child_) + "-";
        for (const auto& entry : std::filesystem::directory_iterator(folder)) {
            const std::string name = entry.path().filename().string();
            if (name.rfind(own, 0) != 0) continue;
            const std::string renamed = prefix + "99999999-" + name.substr(own.size());
            return std::rename((folder + "/" + name).c_str(), (folder + "/" + renamed).c_str()) == 0 ? renamed : "";
        }
        return "";
    }

    // In the child: tells the test it has stopped and waits until let go (safe in a signal
    // handler).
    static void Stop() {
        char byte = 0;
        (void)!::write(Pipes().stopped, &byte, 1);
        (void)!::read(Pipes().go, &byte, 1);
    }

private:
    struct ChildPipes {
        int stopped = -1, go = -1;
    };
    static ChildPipes& Pipes() {
        static ChildPipes pipes;
        return pipes;
    }

    pid_t child_ = -1;
    int go_ = -1;
    bool stopped_ = false;
};

// The work of a save of path (WriteFileAtomically) stopped while it writes its temporary
// file: the file-size limit stops the write at 10 bytes, and the limit's signal waits until
// let go; then the save fails.
inline std::function<void()> SaveStoppedWhileWriting(const std::string& path) {
    return [path] {
        const rlimit limit{10, 10};
        ::setrlimit(RLIMIT_FSIZE, &limit);
        ::signal(SIGXFSZ, [](int) { PausedWriter::Stop(); });
        platform::WriteFileAtomically(path, std::string(100, 'x').data(), 100);
    };
}
