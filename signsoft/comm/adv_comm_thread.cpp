/*
 * Runs a windowed file transfer on one background thread. QueueSendFile and QueueReadFile first
 * pass BeginTransfer, which takes one of five file slots and the file name's lock, then queue an
 * open packet. Execute sends up to kWindow queued packets, then reads replies as an id and a
 * status, matches each reply to its queued packet and hands it to the open, chunk or close
 * handler. Those handlers queue the chunk and close packets that follow, and the close handler
 * gives the name lock and the slot back. mutex_ guards the queue, file records, pending reads and
 * progress callback. After kMaxFailures unusable replies in a row the queue is cleared and the
 * thread counts as failed until Reset.
 */
#include "signsoft/comm/adv_comm_thread.h"

#include <algorithm>

#include "signsoft/comm/communication.h"
#include "signsoft/comm/packet_io.h"
#include "signsoft/base/qvapp_exception.h"

using namespace std::chrono_literals;

bool TSemaphore::Acquire(std::chrono::milliseconds timeout) {
    std::unique_lock lock(mutex_);
    // On time-out the predicate is still false and no unit is taken.
    if (!changed_.wait_for(lock, timeout, [&] { return count_ > 0; })) return false;
    --count_;
    return true;
}

void TSemaphore::Release(int n) {
    {
        std::lock_guard lock(mutex_);
        // The count is clamped, so Release(kFileSlots) with 3 slots free leaves 5, not 8.
        count_ = std::min(maximum_, count_ + n);
    }
    changed_.notify_all();
}

int TSemaphore::Count() const {
    std::lock_guard lock(mutex_);
    return count_;
}

std::shared_ptr<TOpenFileRecord> TOpenFileList::Find(const std::string& name) const {
    for (const auto& item : items_)
        if (item->Name == name) return item;
    return nullptr;
}

std::shared_ptr<TOpenFileRecord> TOpenFileList::FindOrAdd(const std::string& name) {
    // Transfers of one name share a record, and so wait on the same Lock.
    if (auto found = Find(name)) return found;
    items_.push_back(std::make_shared<TOpenFileRecord>(name));
    return items_.back();
}

bool TOpenFileList::Contains(const TOpenFileRecord* record) const {
    return std::any_of(items_.begin(), items_.end(), [&](const auto& item) { return item.get() == record; });
}

void TOpenFileList::Remove(const TOpenFileRecord* record) {
    items_.erase(std::remove_if(items_.begin(), items_.end(), [&](const auto& item) { return item.get() == record; }),
                 items_.end());
}

// thread_ is the class's last member, so every other member is built before Start lets Execute
// run.
TAdvCommThread::TAdvCommThread() : thread_([this](platform::Thread& self) { Execute(self); }) { thread_.Start(); }

TAdvCommThread::~TAdvCommThread() {
    thread_.Terminate();
    thread_.WaitFor(5s);
}

void TAdvCommThread::SetProgress(TTransferProgress progress) {
    std::lock_guard lock(mutex_);
    progress_ = std::move(progress);
}

void TAdvCommThread::Reset() {
    ClearQueue(qeUserBreak);
    failed_ = false;
    // restart_ makes Execute drop its place in the old batch and begin sending from index 0.
    restart_ = true;
}

void TAdvCommThread::Cancel(const TCommunication* link) {
    {
        std::lock_guard lock(mutex_);
        // A cancel for a link other than the thread's current one is ignored, so it cannot drop a
        // later job's transfers.
        if (link && link_.load() != link) return;
        ClearQueueLocked(qeUserBreak, false);
    }
    restart_ = true;
    // Wakes Execute if it is waiting on an empty queue.
    work_.Release();
}

void TAdvCommThread::ClearQueue(int code, bool fail) {
    std::lock_guard lock(mutex_);
    ClearQueueLocked(code, fail);
}

bool TAdvCommThread::ClearQueueIfFailed() {
    // Checked under the lock: a Reset and the requests queued after it cannot slip between
    // the check and the clearing, so a new request is never dropped for a stale failure.
    std::lock_guard lock(mutex_);
    if (!failed_) return false;
    ClearQueueLocked(qeTimeout, false);
    return true;
}

void TAdvCommThread::ClearQueueLocked(int code, bool fail) {
    queue_.clear();
    files_.Clear();
    // Every slot is returned at once; the clamp in Release keeps the count at kFileSlots.
    fileSlots_.Release(kFileSlots);
    // Whoever sees the failure finds the slots free, and a waiter woken below sees it.
    if (fail) failed_ = true;
    const auto error = std::make_exception_ptr(EQvappException(code));
    // Iterates over a copy, because FinishRead erases from reads_.
    for (const auto& read : std::vector(reads_)) FinishRead(*read, error);
    // Wakes WaitTransferDone, since nothing is left queued.
    allDone_.Set();
}

void TAdvCommThread::FinishRead(TReadResult& read, std::exception_ptr error) {
    if (read.Done) return;
    if (!read.Error) read.Error = error;
    // A read that ends with an error hands over no partial bytes.
    if (read.Error) read.Bytes.clear();
    read.Done = true;
    reads_.erase(std::remove_if(reads_.begin(), reads_.end(), [&](const auto& r) { return r.get() == &read; }),
                 reads_.end());
    readFinished_.notify_all();
}

bool TAdvCommThread::BeginTransfer(TCommunication& link, const std::string& name) {
    // Waits in 50 ms steps so that a failure is noticed while all five slots are taken.
    while (!fileSlots_.Acquire(50ms))
        if (failed_) return false;
    for (;;) {
        std::shared_ptr<TOpenFileRecord> record;
        {
            std::lock_guard lock(mutex_);
            record = files_.FindOrAdd(name);
            // LockCount counts the transfers that hold or wait for this record; the close handler
            // removes the record only when it reaches zero.
            ++record->LockCount;
        }
        for (;;) {
            if (record->Lock.Acquire(50ms)) {
                std::lock_guard lock(mutex_);
                // The thread reads the link only while packets are queued.
                if (queue_.empty() || link_ != &link) link.SetLastFrame();
                link_ = &link;
                return true;
            }
            if (failed_) {
                fileSlots_.Release();
                return false;
            }
            std::lock_guard lock(mutex_);
            // Once a clear drops the record, waiting on its Lock is pointless, so the outer loop
            // finds or adds a fresh one.
            if (!files_.Contains(record.get())) break;  // the queue was cleared: start over
        }
    }
}

void TAdvCommThread::QueueOpen(std::unique_ptr<TCommPacket> packet) {
    std::lock_guard lock(mutex_);
    if (packet->Read) reads_.push_back(packet->Read);
    queue_.push_back(std::move(packet));
    // The queue is no longer empty, so waiters on allDone_ must block again.
    allDone_.Reset();
    work_.Release();
}

void TAdvCommThread::QueueSendFile(TCommunication& link, const TQVFile& file) {
    // A cancelled job queues nothing more: its slots would hold up the next job's.
    if (link.UserBreakPending()) throw EQvappException(qeUserBreak);
    if (failed_) return;
    auto copy = std::make_shared<TQVFile>();
    copy->Assign(file);
    // The record, the header and the queued copy all use the sign's form of the name.
    copy->Name = SignFileName(file.Name, file.KeepCase);
    const auto header = MakeFileHeader(*copy);
    // False means the thread failed while waiting; the file is dropped silently, matching the
    // early return while failed.
    if (!BeginTransfer(link, copy->Name)) return;
    auto packet = std::make_unique<TCommPacket>();
    packet->Id = NextPacketId();
    packet->PacketKind = TCommPacket::kCreate;
    packet->FileMode = TCommPacket::kWrite;
    packet->File = copy;
    // Open body for a send: 'W', the header size, then the header itself.
    std::vector<uint8_t> body = {'W', kFileHeaderSize};
    body.insert(body.end(), header.begin(), header.end());
    packet->Bytes.WriteBytes(MakePacket('E', packet->Id, body));
    QueueOpen(std::move(packet));
    // For a name starting with '$', the call returns only after the whole queue has been answered.
    if (!copy->Name.empty() && copy->Name[0] == '$') WaitTransferDone();
}

void TAdvCommThread::QueueReadFile(TCommunication& link, const std::string& name, platform::Stream& target) {
    if (link.UserBreakPending()) throw EQvappException(qeUserBreak);
    // Failure throws code 4, so the caller never waits for a read that cannot be queued.
    if (failed_ || !BeginTransfer(link, name)) throw EQvappException(qeTimeout);
    auto read = std::make_shared<TReadResult>();
    auto packet = std::make_unique<TCommPacket>();
    packet->Id = NextPacketId();
    packet->PacketKind = TCommPacket::kCreate;
    packet->FileMode = TCommPacket::kRead;
    packet->File = std::make_shared<TQVFile>();
    packet->File->Name = name;
    packet->Read = read;
    const auto padded = PaddedSignName(name);
    std::vector<uint8_t> body = {'R'};
    body.insert(body.end(), padded.begin(), padded.end());
    packet->Bytes.WriteBytes(MakePacket('E', packet->Id, body));
    QueueOpen(std::move(packet));

    // Whatever the link's version, the caller waits for this file: the thread hands the bytes
    // over here and never writes into the caller's stream.
    std::vector<uint8_t> bytes;
    {
        std::unique_lock lock(mutex_);
        // Waits in 100 ms slices; if the thread fails meanwhile, the read is ended here with code
        // 4 instead of waiting for the queue to be cleared.
        while (!readFinished_.wait_for(lock, 100ms, [&] { return read->Done; }))
            if (failed_) FinishRead(*read, std::make_exception_ptr(EQvappException(qeTimeout)));
        if (read->Error) std::rethrow_exception(read->Error);
        bytes = std::move(read->Bytes);
    }
    // The caller's stream is written outside the lock, after the bytes were moved out of the
    // shared result.
    target.Write(bytes.data(), bytes.size());
}

void TAdvCommThread::WaitTransferDone() {
    {
        TCommunication* link = link_;
        // On a half-duplex link, a link below protocol version 4, or while failed, there is
        // nothing to wait for.
        if (HalfDuplex || failed_ || link == nullptr || link->GetProtocolVersionOfLink() < 4) return;
    }
    while (!allDone_.Wait(100ms)) {
    }
    if (failed_) throw EQvappException(qeTimeout);
}

bool TAdvCommThread::WaitAllDone(std::chrono::milliseconds timeout) { return allDone_.Wait(timeout); }

bool TAdvCommThread::ClearedMeanwhile(TCommPacket& packet) {
    // A read queued just after the queue was cleared is not among the reads that failed then.
    if (packet.Read) FinishRead(*packet.Read, std::make_exception_ptr(EQvappException(qeUserBreak)));
    return true;
}

std::unique_ptr<TCommPacket> TAdvCommThread::ChunkPacket(const TCommPacket& open, uint32_t offset, uint32_t length) {
    auto packet = std::make_unique<TCommPacket>();
    packet->Id = NextPacketId();
    packet->Handle = open.Handle;
    packet->FileMode = open.FileMode;
    packet->Offset = offset;
    packet->Length = length;
    packet->File = open.File;
    packet->Read = open.Read;
    std::vector<uint8_t> body;
    // Body: handle, offset and length as little-endian 32-bit values; a write chunk appends its
    // data.
    AppendLE32(body, open.Handle);
    AppendLE32(body, offset);
    AppendLE32(body, length);
    if (open.FileMode == TCommPacket::kRead) {
        packet->PacketKind = TCommPacket::kReadChunk;
        packet->Bytes.WriteBytes(MakePacket('G', packet->Id, body));
    } else {
        packet->PacketKind = TCommPacket::kWriteChunk;
        const uint8_t* data = open.File->Data();
        // The chunk is copied from the file's data at offset, so offset + length must lie within
        // the file.
        body.insert(body.end(), data + offset, data + offset + length);
        packet->Bytes.WriteBytes(MakePacket('H', packet->Id, body));
    }
    return packet;
}

std::unique_ptr<TCommPacket> TAdvCommThread::ClosePacket(const TCommPacket& from) {
    auto packet = std::make_unique<TCommPacket>();
    packet->Id = NextPacketId();
    packet->Handle = from.Handle;
    packet->PacketKind = TCommPacket::kClose;
    packet->FileMode = from.FileMode;
    packet->File = from.File;
    packet->Read = from.Read;
    std::vector<uint8_t> body;
    AppendLE32(body, from.Handle);
    packet->Bytes.WriteBytes(MakePacket('F', packet->Id, body));
    return packet;
}

bool TAdvCommThread::HandleOpenReply(TCommPacket& packet, platform::Thread& self) {
    packet.Handle = ReadLinkU32(Link());
    uint32_t size = packet.File->Size;
    if (packet.FileMode == TCommPacket::kRead) {
        uint8_t headerLength = 0;
        Link().ReadBytes(&headerLength, 1);
        // The buffer is at least kFileHeaderSize long, and the whole header is consumed before the
        // length check, so a rejected reply still leaves the link past it.
        std::vector<uint8_t> header(std::max<size_t>(headerLength, kFileHeaderSize), 0);
        Link().ReadBytes(header.data(), headerLength);
        if (headerLength < 24) return false;
        packet.File->Attribute = header[12];
        packet.File->Time.LoadFrom(header.data() + 13);
        // The reader takes the size from bytes 20 to 23 of the header, little-endian; a header
        // shorter than 24 bytes was rejected above.
        size = GetLE32(header.data() + 20);
        packet.File->Size = size;
    }
    std::lock_guard lock(mutex_);
    auto record = files_.Find(packet.File->Name);
    if (!record) return ClearedMeanwhile(packet);
    if (packet.FileMode == TCommPacket::kRead) {
        if (size > kMaxSignFileSize) {
            // Nothing is allocated or asked for; the file is closed again and the read fails.
            packet.Read->Error = std::make_exception_ptr(ClaimedSizeError(packet.File->Name, size));
            // With size 0, no chunks are queued, only the close packet, and the stored error ends
            // the read when the close reply arrives.
            size = 0;
        }
        record->Buffer.assign(size, 0);
    }
    record->ChunksIssued = 0;
    record->RepliesReceived = 0;
    // Example: a file 2.5 times kMaxPacketData long gives three chunks, the last of them half as
    // long as the others.
    for (uint32_t offset = 0; offset < size && !self.Terminated(); offset += kMaxPacketData) {
        queue_.push_back(ChunkPacket(packet, offset, std::min<uint32_t>(kMaxPacketData, size - offset)));
        ++record->ChunksIssued;
    }
    // An empty file goes straight to closing.
    if (size == 0) queue_.push_back(ClosePacket(packet));
    return true;
}

bool TAdvCommThread::HandleChunkReply(TCommPacket& packet) {
    std::vector<uint8_t> data;
    if (packet.PacketKind == TCommPacket::kReadChunk) {
        // Only the whole requested chunk is taken: more would overrun it, less would leave
        // a gap in the file.
        const uint32_t count = ReadLinkU32(Link());
        // On a count mismatch nothing is read into the file; the packet is requeued and counted as
        // a failure.
        if (count != packet.Length) return false;
        data.resize(count);
        Link().ReadBytes(data.data(), static_cast<int>(count));
    }
    TTransferProgress progress;
    int issued = 0, received = 0;
    {
        std::lock_guard lock(mutex_);
        auto record = files_.Find(packet.File->Name);
        if (!record) return ClearedMeanwhile(packet);
        if (!data.empty()) {
            // Guards the copy against a buffer that was cut to 0 for an oversized file.
            if (packet.Offset + data.size() > record->Buffer.size()) return false;
            std::copy(data.begin(), data.end(), record->Buffer.begin() + packet.Offset);
        }
        issued = record->ChunksIssued;
        received = ++record->RepliesReceived;
        // The close is queued only by the reply that completes the count; with 3 chunks issued, by
        // the third reply.
        if (received == issued) queue_.push_back(ClosePacket(packet));
        progress = progress_;
    }
    if (progress) {
        const std::string& name = packet.File->Name;
        // Names starting with '$' report progress with empty text.
        const std::string text = !name.empty() && name[0] == '$' ? std::string() : "sending file " + name + "...";
        // The callback runs outside the lock, on a copy taken under it.
        progress(1, text, issued, received);
    }
    return true;
}

void TAdvCommThread::HandleCloseReply(TCommPacket& packet) {
    if (packet.FileMode == TCommPacket::kWrite) {
        // Only a write's close reply carries the two frame counters.
        const uint32_t sent = ReadLinkU32(Link());
        const uint32_t received = ReadLinkU32(Link());
        SignFramesSent = sent;
        SignFramesReceived = received;
    }
    std::lock_guard lock(mutex_);
    auto record = files_.Find(packet.File->Name);
    if (!record) {
        ClearedMeanwhile(packet);
        return;
    }
    if (packet.Read) {
        packet.Read->Bytes = std::move(record->Buffer);
        FinishRead(*packet.Read, nullptr);
    }
    record->Lock.Release();
    // The record stays while another transfer of the same name still waits on its Lock.
    if (--record->LockCount <= 0) files_.Remove(record.get());
    fileSlots_.Release();
}

void TAdvCommThread::Execute(platform::Thread& self) {
    bool sending = true;
    size_t index = 0;
    int failures = 0;
    // Any unusable reply returns to sending from the start of the queue; after kMaxFailures in a
    // row, the queue is cleared and the thread counts as failed.
    auto countFailure = [&] {
        sending = true;
        index = 0;
        if (++failures >= kMaxFailures) {
            ClearQueue(qeTimeout, true);
            failures = 0;
        }
    };
    while (!self.Terminated()) {
        // A restart takes precedence; the failure check runs on the next pass.
        if (restart_.exchange(false)) {
            sending = true;
            index = 0;
        } else if (ClearQueueIfFailed()) {
            sending = true;
            index = 0;
        }
        if (sending) {
            std::vector<uint8_t> bytes;
            TCommunication* link = nullptr;
            {
                std::unique_lock lock(mutex_);
                if (queue_.empty()) {
                    // An empty queue means all transfers are done; the thread then sleeps until
                    // work_ is released or 50 ms pass.
                    allDone_.Set();
                    lock.unlock();
                    work_.Acquire(50ms);
                    continue;
                }
                // The queue may have shrunk since the last batch, so index wraps to its start.
                if (index >= queue_.size()) index = 0;
                bytes = queue_[index]->Bytes.Bytes();
                ++index;
                // The batch ends after kWindow packets or at the queue's end: with 3 queued, all 3
                // go out and then replies are read.
                if (index >= kWindow || index >= queue_.size()) sending = false;
                link = link_;
            }
            try {
                link->ClearPayload();
                link->WriteBytes(bytes.data(), static_cast<int>(bytes.size()));
                link->SendFrame();
            } catch (const std::exception&) {
                // A lost packet is sent again with a later batch.
            }
            continue;
        }

        uint32_t id = 0, status = 0;
        try {
            // Leftover delivered data is discarded before a new reply is parsed.
            Link().DiscardDelivered();
            id = ReadLinkU32(Link());
            status = ReadLinkU32(Link());
        } catch (const std::exception&) {
            countFailure();
            continue;
        }
        // Any reply that could be read resets the run of failures.
        failures = 0;
        std::unique_ptr<TCommPacket> packet;
        if (status == 0) {
            std::lock_guard lock(mutex_);
            auto it = std::find_if(queue_.begin(), queue_.end(),
                                   [&](const auto& p) { return static_cast<uint32_t>(p->Id) == id; });
            // A reply whose id matches no queued packet is skipped, leaving index and sending as
            // they were.
            if (it == queue_.end()) continue;  // a reply to a packet already handled
            packet = std::move(*it);
            queue_.erase(it);
        }
        // A refused packet stays queued and goes out again with the next batch.
        if (packet) {
            bool good = false;
            try {
                switch (packet->PacketKind) {
                case TCommPacket::kCreate: good = HandleOpenReply(*packet, self); break;
                case TCommPacket::kClose: HandleCloseReply(*packet); good = true; break;
                default: good = HandleChunkReply(*packet); break;
                }
            } catch (const std::exception&) {
                good = false;
            }
            if (!good) {
                {
                    std::lock_guard lock(mutex_);
                    // The failed packet goes back to the queue's front, so it is sent first in the
                    // next batch.
                    queue_.insert(queue_.begin(), std::move(packet));
                }
                countFailure();
                continue;
            }
        }
        // Each handled reply lowers index; with 3 sent, the third reply brings it to 0 and sending
        // starts again.
        if (index > 0) --index;
        if (index == 0) sending = true;
    }
}

TAdvCommThread& AdvComm() {
    // Built on first call, which also starts the thread.
    static TAdvCommThread thread;
    return thread;
}
