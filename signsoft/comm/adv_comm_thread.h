#pragma once
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <exception>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "platform/core/stream.h"
#include "platform/io/event.h"
#include "platform/io/thread.h"
#include "signsoft/comm/file_transfer.h"

class TCommunication;

// A counting semaphore whose count never rises above its maximum.
class TSemaphore {
public:
    TSemaphore(int initial, int maximum) : count_(initial), maximum_(maximum) {}
    // True when a unit was taken within the time-out.
    bool Acquire(std::chrono::milliseconds timeout);
    void Release(int n = 1);
    int Count() const;

private:
    int count_;
    const int maximum_;
    mutable std::mutex mutex_;
    std::condition_variable changed_;
};

// What a queued read hands to the caller waiting for it: the file's bytes once it is
// closed, or why its transfer ended without them. Guarded by the thread's mutex.
struct TReadResult {
    std::vector<uint8_t> Bytes;
    std::exception_ptr Error;
    bool Done = false;
};

// One queued packet of the windowed transfer.
class TCommPacket {
public:
    enum Kind { kCreate = 1, kClose = 2, kReadChunk = 3, kWriteChunk = 4 };
    enum Mode { kWrite = 0, kRead = 1 };

    int32_t Id = 0;
    uint32_t Handle = 0;
    int PacketKind = kCreate;
    int FileMode = kWrite;
    uint32_t Offset = 0;
    uint32_t Length = 0;
    platform::MemoryStream Bytes;
    std::shared_ptr<TQVFile> File;        // shared by all packets of one transfer
    std::shared_ptr<TReadResult> Read;    // a file being read: where its bytes go
};

// A file in transfer. Transfers of one name take turns through its lock.
class TOpenFileRecord {
public:
    explicit TOpenFileRecord(std::string name) : Name(std::move(name)) {}

    std::string Name;
    TSemaphore Lock{1, 1};
    int LockCount = 0;
    int ChunksIssued = 0;
    int RepliesReceived = 0;
    std::vector<uint8_t> Buffer;  // a file being read
};

class TOpenFileList {
public:
    // Records are shared with the transfers waiting for their lock.
    std::shared_ptr<TOpenFileRecord> Find(const std::string& name) const;
    std::shared_ptr<TOpenFileRecord> FindOrAdd(const std::string& name);
    bool Contains(const TOpenFileRecord* record) const;
    void Remove(const TOpenFileRecord* record);
    void Clear() { items_.clear(); }
    int Count() const { return static_cast<int>(items_.size()); }

private:
    std::vector<std::shared_ptr<TOpenFileRecord>> items_;
};

// The windowed transfer for full-duplex links: one background thread sends up to 10
// queued packets back to back, then collects their replies and turns them into follow-up
// packets. At most 5 files are in transfer at once.
class TAdvCommThread {
public:
    static constexpr int kWindow = 10;
    static constexpr int kFileSlots = 5;
    static constexpr int kMaxFailures = 10;

    TAdvCommThread();
    ~TAdvCommThread();
    TAdvCommThread(const TAdvCommThread&) = delete;
    TAdvCommThread& operator=(const TAdvCommThread&) = delete;

    // Queues the sending of file (its name already in the sign's case). Waits while 5
    // files are in transfer or one of the same name is. Ignored while the thread is failed.
    void QueueSendFile(TCommunication& link, const TQVFile& file);
    // Queues the reading of a sign file and waits until its transfer ends, then writes the
    // file into target. A transfer that fails raises (code 4 when the thread failed or the
    // request came while it was failed, 17 when it was cancelled or reset) and writes nothing.
    void QueueReadFile(TCommunication& link, const std::string& name, platform::Stream& target);
    // Waits for all queued transfers on a windowed link; code 4 when the thread failed.
    void WaitTransferDone();
    // Waits until the queue has run empty; false on time-out.
    bool WaitAllDone(std::chrono::milliseconds timeout);
    // Drops every queued transfer and clears the failed flag.
    void Reset();

    void SetProgress(TTransferProgress progress);
    // Drops the queued transfers at once (their reads fail with "User break."), when they
    // are link's or link is null. Done here rather than flagged for the thread, so that
    // the next job's Reset cannot take a cancel back before the thread saw it.
    void Cancel(const TCommunication* link = nullptr);
    bool Failed() const { return failed_; }
    int FreeFileSlots() const { return fileSlots_.Count(); }

private:
    void Execute(platform::Thread& self);
    // Drops every queued transfer and frees every file slot; then, when fail is set, the
    // thread counts as failed; then the reads waiting for theirs fail with code.
    void ClearQueue(int code, bool fail = false);
    void ClearQueueLocked(int code, bool fail);
    bool ClearQueueIfFailed();
    // Ends a read with error (kept when one was set before), or with its bytes when error is
    // null. The caller holds mutex_.
    void FinishRead(TReadResult& read, std::exception_ptr error);
    // Packet builders; the caller holds mutex_.
    std::unique_ptr<TCommPacket> ChunkPacket(const TCommPacket& open, uint32_t offset, uint32_t length);
    std::unique_ptr<TCommPacket> ClosePacket(const TCommPacket& from);
    // Reply handlers; the link stands after the reply's status. False: the reply was not usable.
    bool HandleOpenReply(TCommPacket& packet, platform::Thread& self);
    bool HandleChunkReply(TCommPacket& packet);
    void HandleCloseReply(TCommPacket& packet);
    // A reply whose file the queue no longer holds: its read ends. The caller holds mutex_.
    bool ClearedMeanwhile(TCommPacket& packet);
    // Takes a file slot and the name's lock and makes link the thread's link; false when
    // the thread failed meanwhile.
    bool BeginTransfer(TCommunication& link, const std::string& name);
    TCommunication& Link() { return *link_.load(); }
    void QueueOpen(std::unique_ptr<TCommPacket> packet);

    std::mutex mutex_;  // guards queue_, files_, reads_, the read results and progress_
    std::vector<std::unique_ptr<TCommPacket>> queue_;
    TOpenFileList files_;
    std::vector<std::shared_ptr<TReadResult>> reads_;  // reads not yet finished
    std::condition_variable readFinished_;
    TSemaphore work_{0, 1};
    TSemaphore fileSlots_{kFileSlots, kFileSlots};
    platform::Event allDone_{true, false};
    std::atomic<TCommunication*> link_{nullptr};
    TTransferProgress progress_;
    std::atomic<bool> restart_{false};  // the queue was emptied: the thread starts sending anew
    std::atomic<bool> failed_{false};
    platform::Thread thread_;
};

// The program's windowed transfer, started on first use.
TAdvCommThread& AdvComm();
