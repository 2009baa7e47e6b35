#include "signsoft/editors/rdf_refresh_thread.h"

#include <exception>

#include "platform/io/synchronize.h"
#include "signsoft/base/scope_exit.h"
#include "signsoft/schedule/rdf_sources.h"

TRdfRefreshThread::TRdfRefreshThread(TRdfSources& sources, std::atomic<bool>& running, std::function<void()> onChanged,
                                     std::function<void(std::vector<std::string>)> onRefused)
    : sources_(sources), running_(running), onChanged_(std::move(onChanged)), onRefused_(std::move(onRefused)),
      thread_([this](platform::Thread& self) { Execute(self); }) {}

TRdfRefreshThread::~TRdfRefreshThread() {
    thread_.Terminate();
    thread_.WaitFor(std::chrono::seconds(30));
}

bool TRdfRefreshThread::Start() {
    running_ = true;
    if (thread_.Start()) return true;
    running_ = false;
    return false;
}

void TRdfRefreshThread::Execute(platform::Thread& self) {
    const TScopeExit ended([this] { running_ = false; });
    try {
        if (sources_.RefreshChanged() && !self.Terminated() && onChanged_) platform::Synchronize(onChanged_);
        std::vector<std::string> refused = sources_.TakeNotices();
        if (!refused.empty() && !self.Terminated() && onRefused_)
            platform::Synchronize([&] { onRefused_(std::move(refused)); });
    } catch (...) {
        // A source that cannot be copied now is tried again at the next activation; a
        // window that failed to take the news shows nothing, and the thread ends as usual.
    }
}
