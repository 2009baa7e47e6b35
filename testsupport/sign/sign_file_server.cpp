/*
 * A simulated sign's command side with an in-memory file system. Each payload from the sign's
 * handler enters OnPayload under mutex_. Version 3 packets go to OnPacket and ExecutePacket; the
 * byte commands of versions 0-2 collect in pending_ until OnByteStream can cut out a whole command
 * for ExecuteByteCommand. Both paths read and change files_, and both finish a written file in
 * CloseWritten, which runs "$CMD$" text through RunCommand, keeps "$CFG$" as the configuration or
 * stores the file. The fault counters set by the public setters are used up as packets and
 * commands arrive, and the private methods expect mutex_ to be held already.
 */
#include "testsupport/sign/sign_file_server.h"

#include <algorithm>
#include <cstring>
#include <sstream>

#include "signsoft/base/crc.h"

namespace testsupport {

namespace {

// Frames cuts at this size: a 2500-byte answer goes out as frames of 1000, 1000 and 500 bytes.
constexpr size_t kFrameData = 1000;  // the most payload the sign puts into one frame

// Little-endian: the bytes 01 02 00 00 give 0x201, which is 513.
uint32_t Get32(const uint8_t* p) {
    return uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24;
}

// The inverse of Get32: the lowest byte is appended first.
void Append32(Bytes& bytes, uint32_t v) {
    for (int i = 0; i < 4; ++i) bytes.push_back(static_cast<uint8_t>(v >> (8 * i)));
}

// Name fields are 12 bytes padded with zeros; strnlen stops at the first zero or at 12, so a name
// filling all 12 bytes is kept whole.
std::string NameOf(const uint8_t* padded) {
    return std::string(reinterpret_cast<const char*>(padded), strnlen(reinterpret_cast<const char*>(padded), 12));
}

// The value stored at bytes 24-27 of a header and checked again when a written file is closed.
uint32_t Crc32(const Bytes& data) {
    TCRC32 crc;
    crc.Update(data.data(), static_cast<int>(data.size()));
    return crc.Value();
}

// A 2 x 2 pixel, 24-bit Windows bitmap.
Bytes SmallBitmap() {
    // Total size 70 is the 14-byte file header, the 40-byte info header and 16 pixel bytes. Each
    // row of two 3-byte pixels is padded to 8 bytes, so two rows make 16; the pixels start at 54.
    Bytes b = {'B', 'M'};
    Append32(b, 14 + 40 + 16);
    Append32(b, 0);
    Append32(b, 14 + 40);
    Append32(b, 40);
    Append32(b, 2);
    Append32(b, 2);
    b.insert(b.end(), {1, 0, 24, 0});
    for (int i = 0; i < 6; ++i) Append32(b, 0);
    b.insert(b.end(), {0, 0, 255, 0, 255, 0, 0, 0, 255, 0, 0, 255, 255, 255, 0, 0});
    return b;
}

// Cuts an answer into frames the link accepts.
std::vector<Bytes> Frames(const Bytes& answer) {
    // An empty answer yields no frames; the last frame holds whatever remains below kFrameData.
    std::vector<Bytes> frames;
    for (size_t pos = 0; pos < answer.size(); pos += kFrameData)
        frames.emplace_back(answer.begin() + pos, answer.begin() + std::min(answer.size(), pos + kFrameData));
    return frames;
}

}  // namespace

// These "$" files are left out of the listing and of the used space, and "clear" keeps them;
// "$BRIGHT$" holds the 200 bytes 0 to 199.
SignFileServer::SignFileServer() {
    const std::string info = "Model: test sign\r\nSize: 128 x 32\r\nEND\r\n";
    PutFile("$INF$", Bytes(info.begin(), info.end()));
    Bytes bright(200);
    for (size_t i = 0; i < bright.size(); ++i) bright[i] = static_cast<uint8_t>(i);
    PutFile("$BRIGHT$", bright);
    PutFile("$MAXBRIGHT$", {0x52, 0x03, 0, 0});
    PutFile("screen.bmp", SmallBitmap());
}

SimulatedSign::Handler SignFileServer::Handler() {
    // The lambda keeps this, and OnPayload takes the lock itself.
    return [this](const Bytes& payload) { return OnPayload(payload); };
}

SimulatedSign::RawCommandHandler SignFileServer::RawCommandHandler() {
    // Every raw command is recorded, but only one beginning "^clear" acts.
    return [this](const std::string& command) {
        std::lock_guard lock(mutex_);
        rawCommands_.push_back(command);
        if (command.compare(0, 6, "^clear") == 0) {
            RunCommand("clear ");
            // RunCommand records its text in commands_, so it is taken back to keep Commands() to
            // "$CMD$" texts.
            commands_.pop_back();  // a raw command, not a command file
        }
    };
}

void SignFileServer::Attach(SimulatedSign& sign) {
    sign.SetHandler(Handler());
    sign.SetRawCommandHandler(RawCommandHandler());
}

std::vector<std::string> SignFileServer::RawCommands() const {
    std::lock_guard lock(mutex_);
    return rawCommands_;
}

void SignFileServer::SetDirectoryOverride(Bytes root, Bytes byteListing) {
    std::lock_guard lock(mutex_);
    // From now on, "$ROOT$" reads and '0' answers give these bytes as they stand instead of
    // listings built from files_.
    overrideListing_ = true;
    rootOverride_ = std::move(root);
    byteListingOverride_ = std::move(byteListing);
}

void SignFileServer::SetDiskSize(uint32_t bytes) {
    std::lock_guard lock(mutex_);
    // This limits FreeBytes, Fits and the listing; a size below what is used gives 0 free bytes
    // rather than wrapping.
    diskSize_ = bytes;
}

void SignFileServer::RefuseSectors(int n) {
    std::lock_guard lock(mutex_);
    refuseSectors_ = n;
}

std::map<uint32_t, Bytes> SignFileServer::Sectors() const {
    std::lock_guard lock(mutex_);
    return sectors_;
}

// Layout: bytes 0-11 the name (cut to 12, zero-padded), 12 the attribute, 13-19 zero, 20-23 the
// size and 24-27 the CRC-32, little-endian; the 70-byte "screen.bmp" gets 70 in byte 20.
Bytes SignFileServer::MakeHeader(const std::string& name, const Bytes& data, uint8_t attribute) {
    Bytes header(28, 0);
    std::memcpy(header.data(), name.data(), std::min<size_t>(name.size(), 12));
    header[12] = attribute;
    const uint32_t size = static_cast<uint32_t>(data.size());
    const uint32_t crc = Crc32(data);
    for (int i = 0; i < 4; ++i) {
        header[20 + i] = static_cast<uint8_t>(size >> (8 * i));
        header[24 + i] = static_cast<uint8_t>(crc >> (8 * i));
    }
    return header;
}

void SignFileServer::PutFile(const std::string& name, Bytes data, uint8_t attribute) {
    std::lock_guard lock(mutex_);
    // Replaces any file of that name, with a header built from the new data.
    files_[name] = {MakeHeader(name, data, attribute), std::move(data)};
}

void SignFileServer::RemoveFile(const std::string& name) {
    std::lock_guard lock(mutex_);
    files_.erase(name);
}

void SignFileServer::ClaimSize(const std::string& name, uint32_t size) {
    std::lock_guard lock(mutex_);
    // at throws std::out_of_range for a name not stored. Only the size field changes: the data and
    // the CRC stay as they were.
    Bytes& header = files_.at(name).header;
    for (int i = 0; i < 4; ++i) header[20 + i] = static_cast<uint8_t>(size >> (8 * i));
}

bool SignFileServer::HasFile(const std::string& name) const {
    std::lock_guard lock(mutex_);
    return files_.count(name) != 0;
}

SignFileServer::StoredFile SignFileServer::File(const std::string& name) const {
    std::lock_guard lock(mutex_);
    auto it = files_.find(name);
    // An unknown name gives an empty header and empty data.
    return it == files_.end() ? StoredFile{} : it->second;
}

std::vector<std::string> SignFileServer::FileNames() const {
    std::lock_guard lock(mutex_);
    std::vector<std::string> names;
    for (const auto& [name, file] : files_) names.push_back(name);
    return names;
}

std::vector<std::string> SignFileServer::Commands() const {
    std::lock_guard lock(mutex_);
    return commands_;
}

std::string SignFileServer::Configuration() const {
    std::lock_guard lock(mutex_);
    return configuration_;
}

Bytes SignFileServer::ClockArguments() const {
    std::lock_guard lock(mutex_);
    return clock_;
}

std::vector<char> SignFileServer::ByteCommandCodes() const {
    std::lock_guard lock(mutex_);
    return codes_;
}

std::vector<uint32_t> SignFileServer::PacketIds() const {
    std::lock_guard lock(mutex_);
    return packetIds_;
}

uint32_t SignFileServer::BaudRate() const {
    std::lock_guard lock(mutex_);
    return baudRate_;
}

int SignFileServer::ProgrammingRequests() const {
    std::lock_guard lock(mutex_);
    return programming_;
}

void SignFileServer::DropPackets(int n, char code) {
    std::lock_guard lock(mutex_);
    // Only new packets are dropped: a repeat of an answered id is answered from memory before this
    // counter is looked at.
    drop_ = n;
    dropCode_ = code;
}

void SignFileServer::StaleReplies(int n) {
    std::lock_guard lock(mutex_);
    stale_ = n;
}

void SignFileServer::RefusePackets(char code, int n) {
    std::lock_guard lock(mutex_);
    refuseCode_ = code;
    refuse_ = n;
}

void SignFileServer::SetReadFault(ReadFault fault, int n) {
    std::lock_guard lock(mutex_);
    readFault_ = fault;
    readFaults_ = n;
}

void SignFileServer::KeepErrorFile(bool keep) {
    std::lock_guard lock(mutex_);
    keepError_ = keep;
}

void SignFileServer::RefuseByteCommands(int n) {
    std::lock_guard lock(mutex_);
    refuseByte_ = n;
}

std::vector<Bytes> SignFileServer::OnPayload(const Bytes& payload) {
    std::lock_guard lock(mutex_);
    // Packets are recognised only at a byte-command boundary, so bytes that continue an incomplete
    // byte command are never taken for a packet. Five bytes are the code and the 32-bit id.
    const bool packet = pending_.empty() && payload.size() >= 5 &&
                        (payload[0] == 'E' || payload[0] == 'H' || payload[0] == 'F' || payload[0] == 'G');
    if (packet) return OnPacket(payload);
    // The session's closing frame carries no command.
    if (pending_.empty() && payload.size() == 1 && (payload[0] == 'z' || payload[0] == 'y')) return {};
    // The bytes belong to a byte command, which may span several frames.
    pending_.insert(pending_.end(), payload.begin(), payload.end());
    return OnByteStream();
}

std::vector<Bytes> SignFileServer::OnPacket(const Bytes& payload) {
    // The id is at bytes 1-4 and is recorded before any check, so drops and repeats show in
    // PacketIds too.
    const uint32_t id = Get32(payload.data() + 1);
    packetIds_.push_back(id);
    // A repeat gets the stored answer without being carried out again, and stale or drop faults do
    // not touch it.
    if (auto it = answered_.find(id); it != answered_.end()) {
        ++repliesSent_;
        return {it->second};
    }
    // A dropped packet leaves no trace beyond its id: packetsReceived_ does not count it.
    if (drop_ > 0 && (dropCode_ == 0 || dropCode_ == static_cast<char>(payload[0]))) {
        --drop_;
        return {};
    }
    ++packetsReceived_;
    // ExecutePacket sets this when it refuses or garbles its answer.
    faultInjected_ = false;
    Bytes reply = ExecutePacket(payload, id);
    // Only a good answer is remembered: a refused or garbled one lets a repeat try again.
    if (!faultInjected_ && Get32(reply.data() + 4) == 0) {
        answered_[id] = reply;
        answeredOrder_.push_back(id);
        if (answeredOrder_.size() > 64) {
            answered_.erase(answeredOrder_.front());
            answeredOrder_.pop_front();
        }
    }
    std::vector<Bytes> replies;
    if (stale_ > 0) {
        --stale_;
        Bytes old = reply;
        // The copy carries the previous packet's id, or id + 1000 when there was none or it was
        // the same: a first packet with id 5 is preceded by a copy with id 1005.
        const uint32_t oldId = lastId_ != 0 && lastId_ != id ? lastId_ : id + 1000;
        for (int i = 0; i < 4; ++i) old[i] = static_cast<uint8_t>(oldId >> (8 * i));
        replies.push_back(old);
    }
    lastId_ = id;
    replies.push_back(reply);
    // Stale copies count as replies too; a written file's close reports this count.
    repliesSent_ += static_cast<uint32_t>(replies.size());
    return replies;
}

Bytes SignFileServer::ExecutePacket(const Bytes& p, uint32_t id) {
    Bytes reply;
    // Every reply starts with the id and a 32-bit status; fail appends status 1.
    Append32(reply, id);
    auto fail = [&] {
        Append32(reply, 1);
        return reply;
    };
    const char code = static_cast<char>(p[0]);
    // Only packets of refuseCode_ use up the count, and the refusal is marked as a fault so it is
    // not remembered.
    if (refuse_ > 0 && code == refuseCode_) {
        --refuse_;
        faultInjected_ = true;
        return fail();
    }
    const size_t n = p.size();
    // Create: byte 5 is 'W' and byte 6 the header length 28, with the header in bytes 7-34.
    // Handles count up from 100, and the size and CRC in the header are checked only at the close.
    if (code == 'E' && n >= 6 && p[5] == 'W') {
        if (n < 7 + 28 || p[6] != 28) return fail();
        const uint32_t handle = nextHandle_++;
        open_[handle] = {true, Bytes(p.begin() + 7, p.begin() + 35), {}};
        Append32(reply, 0);
        Append32(reply, handle);
        return reply;
    }
    // Open: byte 5 is 'R' and bytes 6-17 the name. The reply adds the handle, 28 and the header,
    // and the handle reads the data as it was at this open.
    if (code == 'E' && n >= 6 + 12 && p[5] == 'R') {
        const std::string name = NameOf(p.data() + 6);
        bool found = false;
        Bytes data = FileForReading(name, found);
        if (!found) return fail();
        const uint32_t handle = nextHandle_++;
        // "$ROOT$" gets a header made over the listing just built, so its size and CRC agree with
        // it; other files give their stored header, which ClaimSize may have changed.
        const Bytes header = name == "$ROOT$" ? MakeHeader(name, data, 0) : files_[name].header;
        open_[handle] = {false, header, std::move(data)};
        Append32(reply, 0);
        Append32(reply, handle);
        reply.push_back(28);
        reply.insert(reply.end(), header.begin(), header.end());
        return reply;
    }
    // Every other packet carries its handle in bytes 5-8.
    if (n < 9) return fail();
    auto it = open_.find(Get32(p.data() + 5));
    if (it == open_.end()) return fail();
    OpenFile& file = it->second;
    // Write: offset in bytes 9-12, length in 13-16, then exactly length bytes, at most 512.
    // Writing 24 bytes at offset 1000 into 512 bytes grows the data to 1024, with zeros from 512
    // to 999.
    if (code == 'H') {
        if (n < 17 || !file.writing) return fail();
        const uint32_t offset = Get32(p.data() + 9), length = Get32(p.data() + 13);
        if (length > 512 || n != 17 + length) return fail();
        if (file.data.size() < offset + length) file.data.resize(offset + length);
        std::copy(p.begin() + 17, p.end(), file.data.begin() + offset);
        Append32(reply, 0);
        return reply;
    }
    // Read: the count stops at the end of the data, and an offset past the end gives none; offset
    // 64 and length 512 on a 70-byte file give 6 bytes.
    if (code == 'G') {
        if (n < 17 || file.writing) return fail();
        const uint32_t offset = Get32(p.data() + 9), length = Get32(p.data() + 13);
        uint32_t count = offset < file.data.size() ? std::min<uint32_t>(length, file.data.size() - offset) : 0;
        Bytes chunk(file.data.begin() + std::min<size_t>(offset, file.data.size()),
                    file.data.begin() + std::min<size_t>(offset, file.data.size()) + count);
        // Each fault changes the chunk and the count follows it: ZeroCount gives none, OneMore
        // gives length + 1 bytes padded with 0xEE, and ShortCount drops the last byte.
        if (readFaults_ > 0) {
            --readFaults_;
            faultInjected_ = true;
            if (readFault_ == ReadFault::ZeroCount) chunk.clear();
            if (readFault_ == ReadFault::OneMore) chunk.resize(length + 1, 0xEE);
            if (readFault_ == ReadFault::ShortCount && !chunk.empty()) chunk.pop_back();
        }
        Append32(reply, 0);
        Append32(reply, static_cast<uint32_t>(chunk.size()));
        reply.insert(reply.end(), chunk.begin(), chunk.end());
        return reply;
    }
    // Close: the handle is gone even if the close fails. A written file's reply adds
    // packetsReceived_ and repliesSent_ + 1, the 1 counting this reply.
    if (code == 'F') {
        const OpenFile closed = std::move(file);
        open_.erase(it);
        if (closed.writing) {
            // A file whose size or CRC-32 disagrees with its header is not kept.
            if (Get32(closed.header.data() + 20) != closed.data.size() ||
                Get32(closed.header.data() + 24) != Crc32(closed.data) ||
                !Fits(NameOf(closed.header.data()), closed.data.size()))
                return fail();
            CloseWritten(closed);
            Append32(reply, 0);
            Append32(reply, packetsReceived_);
            Append32(reply, repliesSent_ + 1);
            return reply;
        }
        Append32(reply, 0);
        return reply;
    }
    return fail();
}

void SignFileServer::CloseWritten(const OpenFile& file) {
    // "$CMD$" and "$CFG$" act and are never stored; any other name replaces the stored file whole.
    const std::string name = NameOf(file.header.data());
    const std::string text(file.data.begin(), file.data.end());
    if (name == "$CMD$") {
        RunCommand(text);
        return;
    }
    if (name == "$CFG$") {
        configuration_ = text;
        return;
    }
    files_[name] = {file.header, file.data};
}

void SignFileServer::RunCommand(const std::string& text) {
    // The text is recorded even when the verb is unknown; the verb is its first word.
    commands_.push_back(text);
    std::istringstream words(text);
    std::string verb;
    words >> verb;
    // Writes a 4-byte status into "$ERROR$", 0 for a rename done and 2 for one that failed, unless
    // KeepErrorFile is set.
    auto put32 = [&](int32_t v) {
        if (keepError_) return;
        Bytes b;
        Append32(b, static_cast<uint32_t>(v));
        files_["$ERROR$"] = {MakeHeader("$ERROR$", b, 0), b};
    };
    // Keeps "$" files and "screen.bmp" and erases every other file.
    if (verb == "clear") {
        for (auto it = files_.begin(); it != files_.end();)
            it = it->first[0] == '$' || it->first == "screen.bmp" ? std::next(it) : files_.erase(it);
    } else if (verb == "rename") {
        // The name field of the header is rewritten and zero-padded, while size and CRC stay; a
        // file already named to is replaced.
        std::string from, to;
        words >> from >> to;
        auto it = files_.find(from);
        if (it == files_.end() || to.empty()) {
            put32(2);
            return;
        }
        StoredFile moved = std::move(it->second);
        files_.erase(it);
        std::memset(moved.header.data(), 0, 12);
        std::memcpy(moved.header.data(), to.data(), std::min<size_t>(to.size(), 12));
        files_[to] = std::move(moved);
        put32(0);
    } else if (verb == "remove") {
        // Each following word names a file to erase; unknown names are skipped and "$ERROR$" stays
        // as it is.
        std::string name;
        while (words >> name) files_.erase(name);
    }
}

Bytes SignFileServer::FileForReading(const std::string& name, bool& found) const {
    // "$ROOT$" is built afresh at each read, so it shows the files as they are now.
    if (name == "$ROOT$") {
        found = true;
        return DirectoryListing();
    }
    auto it = files_.find(name);
    found = it != files_.end();
    return found ? it->second.data : Bytes{};
}

// In name order, without "$" files; each entry is the 28-byte header and four zero bytes, the 32
// the listing gives as entry size.
Bytes SignFileServer::ListingEntries(uint32_t& count) const {
    Bytes entries;
    count = 0;
    for (const auto& [name, file] : files_) {
        if (name[0] == '$') continue;
        entries.insert(entries.end(), file.header.begin(), file.header.end());
        Append32(entries, 0);
        ++count;
    }
    return entries;
}

// Summed in 64 bits, and floored at 0: a 1 MiB disk with only "screen.bmp" has 1048506 bytes free.
uint32_t SignFileServer::FreeBytes() const {
    uint64_t used = 0;
    for (const auto& [name, file] : files_)
        if (name[0] != '$') used += file.data.size();
    return used >= diskSize_ ? 0 : static_cast<uint32_t>(diskSize_ - used);
}

// With a 1000-byte disk fully used, 800 bytes of it by "a.txt", a new "a.txt" of 800 bytes fits
// and one of 801 does not.
bool SignFileServer::Fits(const std::string& name, size_t size) const {
    // Command files are carried out, not stored.
    if (name.empty() || name[0] == '$') return true;
    auto it = files_.find(name);
    const uint64_t replaced = it == files_.end() ? 0 : it->second.data.size();
    return size <= uint64_t(FreeBytes()) + replaced;
}

// Five words, the first giving the length of the four after it (16), then the entries.
Bytes SignFileServer::DirectoryListing() const {
    if (overrideListing_) return rootOverride_;
    uint32_t count = 0;
    const Bytes entries = ListingEntries(count);
    Bytes listing;
    Append32(listing, 16);
    Append32(listing, count);
    Append32(listing, 32);
    Append32(listing, diskSize_);
    Append32(listing, FreeBytes());
    listing.insert(listing.end(), entries.begin(), entries.end());
    return listing;
}

// Carries out every whole command at the front of pending_ and keeps an incomplete one for the
// next frame. An unknown first byte throws away everything pending.
std::vector<Bytes> SignFileServer::OnByteStream() {
    std::vector<Bytes> frames;
    for (;;) {
        if (pending_.empty()) return frames;
        size_t need = 0;
        switch (pending_[0]) {
        case '!': case 'A': case 'C': case '0': case '1': case '@': need = 1; break;
        case '2': case '4': need = 13; break;
        case '5': need = 25; break;
        case '6': need = 3; break;
        case '7': need = 3 + 512; break;
        case '9': need = 5; break;
        case 'B': need = 9; break;
        // The length is in bytes 1-2: 'D', 0x05, 0x00 needs 8 bytes.
        case 'D': need = pending_.size() >= 3 ? 3 + (pending_[1] | pending_[2] << 8) : 3; break;
        // Code, header length, 28-byte header, then as many data bytes as the size in the header
        // claims.
        case '3': need = pending_.size() >= 30 ? 30 + Get32(pending_.data() + 2 + 20) : 30; break;
        default: pending_.clear(); return frames;  // not a command this sign knows
        }
        if (pending_.size() < need) return frames;
        Bytes command(pending_.begin(), pending_.begin() + need);
        pending_.erase(pending_.begin(), pending_.begin() + need);
        for (auto& frame : Frames(ExecuteByteCommand(command))) frames.push_back(std::move(frame));
    }
}

Bytes SignFileServer::ExecuteByteCommand(const Bytes& c) {
    const char code = static_cast<char>(c[0]);
    codes_.push_back(code);
    // Every answer starts with '/' and the code. Every command uses up a refusal, even one whose
    // answer ignores ok.
    Bytes answer = {'/', c[0]};
    const uint8_t ok = refuseByte_ > 0 ? (--refuseByte_, 0) : 1;
    switch (code) {
    case '!': ++programming_; answer.push_back(ok); break;
    case '0': {
        if (overrideListing_) {
            answer.insert(answer.end(), byteListingOverride_.begin(), byteListingOverride_.end());
            break;
        }
        uint32_t count = 0;
        const Bytes entries = ListingEntries(count);
        answer.push_back(static_cast<uint8_t>(count));
        answer.push_back(static_cast<uint8_t>(count >> 8));
        answer.push_back(32);
        answer.insert(answer.end(), entries.begin(), entries.end());
        break;
    }
    case '1': Append32(answer, FreeBytes()); break;
    case '@': Append32(answer, diskSize_); break;
    // An unknown name gives only a 0 after "/2"; a found one gives 28, the header and the data.
    case '2': {
        const std::string name = NameOf(c.data() + 1);
        bool found = false;
        const Bytes data = FileForReading(name, found);
        if (!found) {
            answer.push_back(0);
            break;
        }
        const Bytes header = name == "$ROOT$" ? MakeHeader(name, data, 0) : files_[name].header;
        answer.push_back(28);
        answer.insert(answer.end(), header.begin(), header.end());
        answer.insert(answer.end(), data.begin(), data.end());
        break;
    }
    // The data length was fixed by the header's size, so this checks the header length, the CRC
    // and the disk space; CloseWritten lets "$CMD$" and "$CFG$" act here too.
    case '3': {
        const Bytes header(c.begin() + 2, c.begin() + 30);
        const Bytes data(c.begin() + 30, c.end());
        const bool good =
            c[1] == 28 && Get32(header.data() + 24) == Crc32(data) && ok && Fits(NameOf(header.data()), data.size());
        if (good) CloseWritten({true, header, data});
        answer.push_back(good ? 1 : 0);
        break;
    }
    // Answers 1 whether or not the file existed.
    case '4': files_.erase(NameOf(c.data() + 1)); answer.push_back(1); break;
    // Old name in bytes 1-12, new in 13-24; the new 12 bytes become the header's name field.
    case '5': {
        auto it = files_.find(NameOf(c.data() + 1));
        const bool good = it != files_.end() && ok;
        if (good) {
            StoredFile moved = std::move(it->second);
            files_.erase(it);
            std::copy(c.begin() + 13, c.begin() + 25, moved.header.begin());
            files_[NameOf(c.data() + 13)] = std::move(moved);
        }
        answer.push_back(good ? 1 : 0);
        break;
    }
    // A fixed block: zeros with "os.bin" at offset 52.
    case '6': {
        Bytes block(512, 0);
        const char name[] = "os.bin";
        std::memcpy(block.data() + 52, name, sizeof name - 1);
        answer.insert(answer.end(), block.begin(), block.end());
        break;
    }
    case '7': {
        // Each '7' uses up one refusal; a sector number written again replaces the earlier bytes.
        const bool good = ok && refuseSectors_ == 0;
        if (refuseSectors_ > 0) --refuseSectors_;
        if (good) sectors_[uint32_t(c[1]) | uint32_t(c[2]) << 8] = Bytes(c.begin() + 3, c.end());
        answer.push_back(good ? 1 : 0);
        break;
    }
    case '9': baudRate_ = Get32(c.data() + 1); answer.push_back(ok); break;
    // Clears as the raw "^clear" does, but only when not refused.
    case 'A':
        if (ok) {
            RunCommand("clear ");
            commands_.pop_back();  // a byte command, not a command file
        }
        answer.push_back(ok);
        break;
    // The answer is only "/B", with no status byte.
    case 'B': clock_.assign(c.begin() + 1, c.end()); break;
    case 'C': {
        // operator[] makes an empty entry when "$INF$" was removed, and the answer is then just
        // "/C".
        const std::string& info = std::string(files_["$INF$"].data.begin(), files_["$INF$"].data.end());
        answer.insert(answer.end(), info.begin(), info.end());
        break;
    }
    // Bytes 3 onward become the text.
    case 'D': configuration_.assign(c.begin() + 3, c.end()); answer.push_back(ok); break;
    default: break;
    }
    return answer;
}

}  // namespace testsupport
