#pragma once
#include <chrono>
#include <condition_variable>
#include <functional>
#include <memory>
#include <mutex>

class TCommunication;

// The one open link of the whole program. A job takes it, polling until no other job
// holds a link, uses it and frees it. The user-interface thread breaks the running
// exchange through it; the break and the freeing happen under one lock, so a break never
// reaches a link that is being freed.
class TActiveLink {
public:
    static constexpr std::chrono::milliseconds kPollInterval{500};

    // pollInterval: how often a waiting taker looks again (tests make it long, to show that a
    // free wakes the taker at once).
    explicit TActiveLink(std::chrono::milliseconds pollInterval = kPollInterval) : pollInterval_(pollInterval) {}
    TActiveLink(const TActiveLink&) = delete;
    TActiveLink& operator=(const TActiveLink&) = delete;
    ~TActiveLink();

    // Waits until no link is held, trying every poll interval (and at once when a link is
    // freed), then holds link and returns it. Raises EQvappException 17 ("User break.")
    // as soon as cancelled says so, leaving link unused.
    TCommunication* Take(std::unique_ptr<TCommunication> link, const std::function<bool()>& cancelled);
    // Frees the link held now, if any, and holds link instead (the modem dialler).
    TCommunication* Replace(std::unique_ptr<TCommunication> link);
    // The link held now, or null. Only the holder may use it.
    TCommunication* Get() const;
    bool Held() const { return Get() != nullptr; }
    // Frees the link held now (nothing when none is held).
    void Free();
    // Raises the user break of link while it is the one held, so that a cancel never stops
    // another job's exchange. Safe from any thread.
    void UserBreak(const TCommunication* link);

private:
    const std::chrono::milliseconds pollInterval_;
    mutable std::mutex mutex_;
    std::condition_variable freed_;
    std::unique_ptr<TCommunication> link_;
};

// The program's open link.
extern TActiveLink ActiveCommunication;
