#pragma once
#include <cstdint>
#include <deque>
#include <map>
#include <mutex>
#include <string>
#include <vector>

#include "testsupport/sign/simulated_sign.h"

namespace testsupport {

// The sign's command side with an in-memory file system, plugged into a SimulatedSign as
// its handler. It answers the byte commands of protocol versions 0-2 (a command may span
// several frames), among them the directory ('0'), free space ('1'), disk size ('@') and
// the installer's sector writes ('7': a 16-bit sector number and 512 bytes, kept apart),
// and the sequenced packets of version 3: create, write, open, read and close. It offers
// "$INF$", "$BRIGHT$", "$MAXBRIGHT$", "screen.bmp", "$ERROR$" and "$ROOT$", carries out
// the "$CMD$" commands clear, rename and remove, and records the raw commands "^clear"
// (which clears) and "^restart". A repeated packet id is answered again from memory
// without being carried out twice.
//
// The disk holds SetDiskSize bytes (1 MiB at start), counted in the bytes of its files
// (not those whose names begin with "$"): a written file that does not fit is refused at
// its close ('F' status 1, '3' answer 0) and the sign keeps what it had.
//
// "$ROOT$" is a 32-bit header length (16), the header (count, entry size 32, disk size,
// free bytes) and one entry per file: its 28-byte header and four zero bytes. The answer
// to '0' is a 16-bit count, the entry size and the same entries.
class SignFileServer {
public:
    struct StoredFile {
        Bytes header;  // the 28-byte header as received (or made for a file put here)
        Bytes data;
    };

    SignFileServer();
    SignFileServer(const SignFileServer&) = delete;
    SignFileServer& operator=(const SignFileServer&) = delete;

    // The handler for SimulatedSign::SetHandler; the server must outlive the sign's use of it.
    SimulatedSign::Handler Handler();
    SimulatedSign::RawCommandHandler RawCommandHandler();
    // Both handlers at once.
    void Attach(SimulatedSign& sign);

    void PutFile(const std::string& name, Bytes data, uint8_t attribute = 0);
    // A sign without the file (one of those it offers from the start, say).
    void RemoveFile(const std::string& name);
    // The header of a stored file claims size, whatever its data (a sign that lies).
    void ClaimSize(const std::string& name, uint32_t size);
    bool HasFile(const std::string& name) const;
    StoredFile File(const std::string& name) const;
    std::vector<std::string> FileNames() const;

    // What the sign was told.
    std::vector<std::string> Commands() const;  // "$CMD$" texts in order
    std::vector<std::string> RawCommands() const;  // "^clear0001" and the like, in order
    std::string Configuration() const;          // the last "D" or "$CFG$" text
    Bytes ClockArguments() const;               // the 8 bytes of the last "B"
    std::vector<char> ByteCommandCodes() const;
    std::vector<uint32_t> PacketIds() const;    // every packet id received, repeats included
    uint32_t BaudRate() const;                  // the last "9"
    int ProgrammingRequests() const;            // "!" received

    // Faults, each for the next n packets or answers.
    void DropPackets(int n, char code = 0);  // new packets (of code, 0 any) vanish: no reply, no effect
    void StaleReplies(int n);    // a reply is preceded by one that carries an old packet id
    void RefusePackets(char code, int n);  // packets of code are answered with status 1
    enum class ReadFault { None, ZeroCount, OneMore, ShortCount };
    void SetReadFault(ReadFault fault, int n);  // read replies give a wrong count
    void RefuseByteCommands(int n);             // byte command results are 0
    void KeepErrorFile(bool keep);              // commands leave "$ERROR$" as it is
    // Replaces the listing the sign gives: the whole "$ROOT$" file, and what follows "/0"
    // in the answer to '0' (hostile signs).
    void SetDirectoryOverride(Bytes root, Bytes byteListing);
    void SetDiskSize(uint32_t bytes);
    void RefuseSectors(int n);  // '7' answers 0 and keeps nothing

    // The sectors written with '7', by number.
    std::map<uint32_t, Bytes> Sectors() const;

private:
    struct OpenFile {
        bool writing = false;
        Bytes header;
        Bytes data;
    };

    std::vector<Bytes> OnPayload(const Bytes& payload);
    std::vector<Bytes> OnPacket(const Bytes& payload);
    Bytes ExecutePacket(const Bytes& payload, uint32_t id);
    std::vector<Bytes> OnByteStream();
    Bytes ExecuteByteCommand(const Bytes& command);
    void CloseWritten(const OpenFile& file);
    void RunCommand(const std::string& text);
    Bytes FileForReading(const std::string& name, bool& found) const;
    Bytes DirectoryListing() const;
    Bytes ListingEntries(uint32_t& count) const;
    uint32_t FreeBytes() const;
    // A written file of size bytes fits on the disk: in what is free and what the file of
    // the same name it replaces takes.
    bool Fits(const std::string& name, size_t size) const;
    static Bytes MakeHeader(const std::string& name, const Bytes& data, uint8_t attribute);

    mutable std::mutex mutex_;
    std::map<std::string, StoredFile> files_;
    std::map<uint32_t, OpenFile> open_;
    uint32_t nextHandle_ = 100;
    Bytes pending_;  // byte commands of versions 0-2 still incomplete
    std::map<uint32_t, Bytes> answered_;
    std::deque<uint32_t> answeredOrder_;
    uint32_t lastId_ = 0;
    uint32_t packetsReceived_ = 0, repliesSent_ = 0;

    std::vector<std::string> commands_;
    std::vector<std::string> rawCommands_;
    bool overrideListing_ = false;
    Bytes rootOverride_, byteListingOverride_;
    uint32_t diskSize_ = 1 << 20;
    std::map<uint32_t, Bytes> sectors_;
    int refuseSectors_ = 0;
    std::string configuration_;
    Bytes clock_;
    std::vector<char> codes_;
    std::vector<uint32_t> packetIds_;
    uint32_t baudRate_ = 0;
    int programming_ = 0;

    int drop_ = 0, stale_ = 0, refuseByte_ = 0;
    bool keepError_ = false;
    char dropCode_ = 0;
    bool faultInjected_ = false;  // the answer being made carries an injected fault
    char refuseCode_ = 0;
    int refuse_ = 0;
    ReadFault readFault_ = ReadFault::None;
    int readFaults_ = 0;
};

}  // namespace testsupport
