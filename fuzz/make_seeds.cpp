// Writes the seed files of the corpora that are made with this project's own writers or built
// frame by frame: fuzz_make_seeds <corpus folder> (fuzz/corpus). Each seed is a small,
// well-formed input that takes its target past the first checks.
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include "cardcontrol/link/card_frame.h"
#include "cardcontrol/params/param_bin_files.h"
#include "cardcontrol/params/param_codec.h"
#include "cardcontrol/params/param_ini_file.h"
#include "platform/core/stream.h"
#include "platform/gdi/bmp_file.h"
#include "platform/io/gprs_server.h"
#include "platform/ui/channel_request.h"
#include "signsoft/comm/comm_sign.h"
#include "signsoft/comm/packet_io.h"
#include "signsoft/comm/sign_files.h"
#include "signsoft/schedule/rdf_schedule.h"
#include "signsoft/schedule/tests/rdf_file_bytes.h"
#include "testsupport/sign/simulated_sign.h"

namespace fs = std::filesystem;
using Bytes = std::vector<uint8_t>;

namespace {

// Corpus root taken from the command line and set in main before any writer runs; every seed lands
// at g_root/<target>/<name>.
fs::path g_root;

// Creates the target's folder on demand, then writes the whole byte vector under the given name
// through WriteFileAtomically.
void Write(const std::string& target, const std::string& name, const Bytes& bytes) {
    const fs::path folder = g_root / target;
    fs::create_directories(folder);
    platform::WriteFileAtomically((folder / name).string(), bytes.data(), bytes.size());
}

// Bytes of a string with no terminating zero: Text("ab") is two bytes, so a caller that needs a
// zero adds it, as Qvf does after "FontName".
Bytes Text(const std::string& s) { return Bytes(s.begin(), s.end()); }

// Joins the parts in the order given; an empty list gives an empty vector.
Bytes Concat(std::initializer_list<Bytes> parts) {
    Bytes all;
    for (const Bytes& part : parts) all.insert(all.end(), part.begin(), part.end());
    return all;
}

// Writes one 5x3 bitmap for each depth 1, 4, 8, 24 and 32 through the BMP writer, named
// depth<bits>.bmp, for example depth24.bmp.
void Bmp() {
    for (int bits : {1, 4, 8, 24, 32}) {
        platform::Bitmap bitmap(5, 3, bits);
        // The raw value is (x+y) modulo 2 below 8 bits, so 1- and 4-bit images hold only 0 and 1.
        // From 8 bits up it is modulo 200, and since x+y is at most 4+2 = 6 the pixels hold 0 to
        // 6.
        for (int y = 0; y < 3; ++y)
            for (int x = 0; x < 5; ++x) bitmap.SetRaw(x, y, static_cast<uint32_t>(x + y) % (bits < 8 ? 2 : 200));
        platform::MemoryStream stream;
        platform::BmpFile::Write(stream, bitmap);
        Write("bmp", "depth" + std::to_string(bits) + ".bmp", stream.Bytes());
    }
}

// Builds two font files chunk by chunk. One has a header, a name text and glyph data. The other
// has only the header. Each starts with the same magic and closes with the hand-made end chunk.
void Qvf() {
    // A chunk is a little-endian 32-bit data length, the four-byte tag, the data and a zero 32-bit
    // word, so chunk("FDAT", 16 bytes) is 4+4+16+4 = 28 bytes.
    auto chunk = [](const char* tag, const Bytes& data) {
        Bytes out;
        AppendLE32(out, static_cast<uint32_t>(data.size()));
        out.insert(out.end(), tag, tag + 4);
        out.insert(out.end(), data.begin(), data.end());
        AppendLE32(out, 0);
        return out;
    };
    const Bytes magic = {0x89, 'Q', 'V', 'F', 0x0D, 0x0A, 0x1A, 0x0A};
    Bytes header;
    for (uint32_t word : {769u, 0u, 32u, 0u, 1u, 8u}) AppendLE32(header, word);
    // The text chunk holds the key, a zero byte and the value, "FontName\0Sign 8", which is 8+1+6
    // = 15 bytes.
    Bytes name = Text("FontName");
    name.push_back(0);
    const Bytes face = Text("Sign 8");
    name.insert(name.end(), face.begin(), face.end());
    // The end chunk is built without the lambda: a zero length and the tag "FEND" with no trailing
    // word, 8 bytes in all.
    const Bytes end = {0, 0, 0, 0, 'F', 'E', 'N', 'D'};
    Write("qvf", "font.qvf", Concat({magic, chunk("FHDR", header), chunk("tEXt", name), chunk("FDAT", Bytes(16, 0x3C)), end}));
    // Same magic and header but no name or glyph chunks, so the end chunk follows the header
    // directly.
    Write("qvf", "header_only.qvf", Concat({magic, chunk("FHDR", header), end}));
}

// Two schedules are saved by TRdfSchedule itself. The rest are assembled by RdfFileBytes from a
// sources block and a serialized node tree, so each tree and source list is chosen field by field.
void Rdf() {
    // Does for a schedule what SavedBytes does: the bytes SaveToStream writes into a memory
    // stream.
    auto saved = [](const TRdfSchedule& schedule) {
        platform::MemoryStream stream;
        schedule.SaveToStream(stream);
        return stream.Bytes();
    };
    // The schedule exactly as constructed, with no node added.
    TRdfSchedule empty;
    Write("rdf", "empty.rdf", saved(empty));
    TRdfSchedule tree;
    // The root holds Task1 and Sequence1, and Task2 sits inside the sequence. Add returns the node
    // it added, which is how the sequence is reached.
    tree.Root().Add(std::make_unique<TRdfNode>("Task1", std::make_unique<TRdfTask>()));
    TRdfNode* sequence = tree.Root().Add(std::make_unique<TRdfNode>("Sequence1", std::make_unique<TRdfSequence>()));
    sequence->Add(std::make_unique<TRdfNode>("Task2", std::make_unique<TRdfTask>()));
    Write("rdf", "tasks.rdf", saved(tree));

    // Hostile schedules: files written field by field, with the sources block given.
    auto frame = [](TRdfNode& parent, const std::string& name, const std::string& source) {
        // Adds a frame node whose SourceFile is source and returns the new node. Callers pass an
        // empty string where no source is wanted.
        auto f = std::make_unique<TRdfFrame>();
        f->SourceFile = source;
        return parent.Add(std::make_unique<TRdfNode>(name, std::move(f)));
    };
    auto task = [](TRdfNode& parent, const std::string& name) {
        return parent.Add(std::make_unique<TRdfNode>(name, std::make_unique<TRdfTask>()));
    };
    // Many sources of one name, and many frames of one name.
    const std::vector<RdfSourceBytes> sameNamed(200, {"C:\\pics\\logo.bmp", "stored"});
    // 200 identical entries in the sources block over a root with no children, so one name repeats
    // throughout the block.
    Write("rdf", "same_named_sources.rdf", RdfFileBytes(sameNamed, RdfTreeBytes(*NewRdfRootNode())));
    auto frames = NewRdfRootNode();
    TRdfNode* many = task(*frames, "Task1");
    // 200 frames, all named "Frame", under a single task.
    for (int i = 0; i < 200; ++i) frame(*many, "Frame", "");
    Write("rdf", "same_named_frames.rdf", RdfFileBytes({}, RdfTreeBytes(*frames)));
    // Sources that name a private file, devices and a FIFO.
    auto named = NewRdfRootNode();
    TRdfNode* pictures = task(*named, "Pictures");
    const std::vector<std::string> paths = {"/home/user/.ssh/id_rsa.bmp", "/dev/zero", "/dev/null", "/tmp/pipe.png"};
    std::vector<RdfSourceBytes> hostile;
    for (const std::string& path : paths) {
        hostile.emplace_back(path, "stored copy");
        // hostile.size() is read after emplace_back, so the frames are Frame1 to Frame4. Each
        // pairs with the source entry of the same path.
        frame(*pictures, "Frame" + std::to_string(hostile.size()), path);
    }
    Write("rdf", "hostile_sources.rdf", RdfFileBytes(hostile, RdfTreeBytes(*named)));
    // Frames on the root and in a sequence, a task in a task.
    auto odd = NewRdfRootNode();
    // A frame directly on the root, then a task Outer holding task Inner, which holds Frame1.
    frame(*odd, "Stray", "");
    TRdfNode* outer = task(*odd, "Outer");
    frame(*task(*outer, "Inner"), "Frame1", "");
    // A sequence on the root that holds a frame of its own.
    TRdfNode* sequence1 = odd->Add(std::make_unique<TRdfNode>("Sequence1", std::make_unique<TRdfSequence>()));
    frame(*sequence1, "Frame1", "");
    Write("rdf", "out_of_place.rdf", RdfFileBytes({}, RdfTreeBytes(*odd)));
    // Nesting past 16 levels, and a node of an unknown kind after a task.
    auto deep = NewRdfRootNode();
    // level always points at the newest task, so 20 tasks nest one inside another below the root.
    TRdfNode* level = deep.get();
    for (int i = 0; i < 20; ++i) level = task(*level, "T");
    Write("rdf", "deep_nesting.rdf", RdfFileBytes({}, RdfTreeBytes(*deep)));
    auto partial = NewRdfRootNode();
    task(*partial, "A");
    // The tree of the root with one task A, serialized before it is cut.
    Bytes cut = RdfTreeBytes(*partial);
    cut.resize(cut.size() - 2);  // the root's end mark
    // The ten appended bytes take the place of the two cut from the end and themselves end in two
    // zero bytes.
    for (uint8_t b : Bytes{1, 0, 'X', 9, 0, 0xEE, 0xEE, 0xEE, 0, 0}) cut.push_back(b);
    Write("rdf", "unknown_kind.rdf", RdfFileBytes({}, cut));
}

// Three signs, one for each value of the fifth field (RS485, TCPIP, MODEM), saved by TCommSignList
// itself. empty.dat is four zero bytes beside it.
void AddressBook() {
    TCommSignList list;
    TCommSign serial{"1", "Front", "Hall", "G", "RS485", "COM1", "9600", ""};
    TCommSign tcp{"2", "Back", "Yard", "All", "TCPIP", "127.0.0.1", "5005", ""};
    TCommSign modem{"3", "Far", "Town", "G", "MODEM", "COM2", "19200", "0123"};
    for (const TCommSign* sign : {&serial, &tcp, &modem}) list.Add(*sign);
    platform::MemoryStream stream;
    list.SaveToStream(stream);
    Write("address_book", "three.dat", stream.Bytes());
    Write("address_book", "empty.dat", Bytes(4, 0));
}

void Gprs() {
    // Sets only identifier, value, textB and textC; textC is 32 bytes long, and textD and textE
    // keep their defaults.
    platform::GprsRegistration r;
    r.identifier = "13900000000";
    r.value = 7;
    r.textB = "B";
    r.textC = std::string(32, 'C');
    Write("gprs_registration", "terminal.bin", platform::EncodeGprsRegistration(r));
}

// Writes an information reply as CRLF lines closed by END. Also writes a listing of three file
// headers that SaveHeader writes one after another into a single stream.
void SignReplies() {
    Write("sign_replies", "info.txt", Text("Model: sign\r\nSize: 128 x 32\r\nDisk Size: 1048576\r\nEND\r\n"));
    platform::MemoryStream listing;
    for (const char* name : {"a.qvt", "schedule.rdf", "$ERROR$"}) {
        // Each header gets the same attribute, size and SaveHeader arguments; only the name
        // differs, and one name is "$ERROR$".
        TQVFile file;
        file.Name = name;
        file.Attribute = 0x20;
        file.Size = 1234;
        file.SaveHeader(listing, 30, 0x12345678);
    }
    Write("sign_replies", "listing.bin", listing.Bytes());
}

// Link input: the selector byte, then records of control, flags, length and payload.
struct LinkSeed {
    Bytes bytes;
    // Selector byte: the version in the low bits, 4 when framed, and the operation from bit 3 up.
    // Version 3, operation 5, framed gives 3 | 4 | 40 = 47.
    explicit LinkSeed(int version, int operation, bool framed) {
        bytes.push_back(static_cast<uint8_t>(version | (framed ? 4 : 0) | operation << 3));
    }
    // Appends a record: control 2 for an answer or 0 otherwise, the flags, a one-byte length and
    // the payload. The cast keeps only the low byte of the length.
    LinkSeed& Frame(const Bytes& payload, uint8_t flags = 0, bool answer = false) {
        bytes.push_back(answer ? 2 : 0);
        bytes.push_back(flags);
        bytes.push_back(static_cast<uint8_t>(payload.size()));
        bytes.insert(bytes.end(), payload.begin(), payload.end());
        return *this;
    }
    // Same record layout with control 1 and zero flags; SignLink uses it for the acknowledgement
    // below version 2.
    LinkSeed& Raw(const Bytes& payload) {
        bytes.push_back(1);
        bytes.push_back(0);
        bytes.push_back(static_cast<uint8_t>(payload.size()));
        bytes.insert(bytes.end(), payload.begin(), payload.end());
        return *this;
    }
};

// A packet reply: id, status 0, then the rest.
Bytes PacketReply(uint32_t id, const Bytes& rest) {
    // A reply of 8 + rest bytes: the id and a zero status as little-endian 32-bit words, then the
    // rest. PacketReply(3, {}) is exactly 8 bytes.
    Bytes reply;
    AppendLE32(reply, id);
    AppendLE32(reply, 0);
    reply.insert(reply.end(), rest.begin(), rest.end());
    return reply;
}

// Packet reply whose body is a handle of 100, a byte 28 and a header for file a.bin of the given
// size.
Bytes OpenReply(uint32_t id, uint32_t size) {
    TQVFile file;
    file.Name = "a.bin";
    file.Size = size;
    platform::MemoryStream header;
    file.SaveHeader(header, 0, 0);
    Bytes rest;
    AppendLE32(rest, 100);  // handle
    rest.push_back(28);
    rest.insert(rest.end(), header.Bytes().begin(), header.Bytes().end());
    return PacketReply(id, rest);
}

// For each version 0 to 3 it writes five seeds named v<version>_<case>. These are a framed read, a
// bare unframed selector, a send answered first by an acknowledgement then text, a reply of "/C"
// and a bare unframed operation 7.
void SignLink() {
    const uint8_t kAckReply = 0x10;
    for (int version = 0; version < 4; ++version) {
        const std::string v = "v" + std::to_string(version);
        Write("sign_link", v + "_read_frame", LinkSeed(version, 0, true).Frame(Text("hello sign")).bytes);
        Write("sign_link", v + "_raw_frame",
              LinkSeed(version, 0, false).bytes);
        LinkSeed send(version, 1, true);
        // Versions 0 and 1 take the acknowledgement as a raw record of three 0xFA bytes. Versions
        // 2 and 3 take it as one answer frame carrying kAckReply as flags.
        if (version < 2)
            send.Raw({0xFA, 0xFA, 0xFA});
        else
            send.Frame({0xFA}, kAckReply, true);
        Write("sign_link", v + "_send_and_read", send.Frame(Text("answer from the sign")).bytes);
        Write("sign_link", v + "_reply", LinkSeed(version, 2, true).Frame(Text("/C")).bytes);
        Write("sign_link", v + "_line", LinkSeed(version, 7, false).bytes);
    }
    // Byte commands below version 3: "2" answered with a header and the data.
    for (int version : {0, 2}) {
        // Only versions 0 and 2 get this seed. After the acknowledgement, one frame holds "/2",
        // the byte 28, the header and the four bytes "DATA" that match Size 4.
        LinkSeed read(version, 4, true);
        if (version < 2) read.Raw({0xFA, 0xFA, 0xFA});
        else read.Frame({0xFA}, kAckReply, true);
        TQVFile file;
        file.Name = "a.bin";
        file.Size = 4;
        platform::MemoryStream header;
        file.SaveHeader(header, 0, 0);
        read.Frame(Concat({Text("/2"), {28}, header.Bytes(), Text("DATA")}));
        Write("sign_link", "v" + std::to_string(version) + "_read_file", read.bytes);
    }
    // Version 3 packets: open, one chunk, close.
    LinkSeed packets(3, 4, true);
    // Operation 4 at version 3 reads through replies with ids 1, 2 and 3: an open for 4 bytes, a
    // chunk that is length 4 followed by "DATA", and an empty close.
    packets.Frame(OpenReply(1, 4));
    Bytes chunk;
    AppendLE32(chunk, 4);
    const Bytes data = Text("DATA");
    chunk.insert(chunk.end(), data.begin(), data.end());
    packets.Frame(PacketReply(2, chunk)).Frame(PacketReply(3, {}));
    Write("sign_link", "v3_read_file", packets.bytes);
    const std::string info = "Model: sign\nEND\n";
    // Operation 3 takes the same three replies with the information text as the file. Its length,
    // 12 + 4 = 16, goes into both the header size and the chunk length.
    LinkSeed information(3, 3, true);
    information.Frame(OpenReply(1, static_cast<uint32_t>(info.size())));
    Bytes infoChunk;
    AppendLE32(infoChunk, static_cast<uint32_t>(info.size()));
    const Bytes infoBytes = Text(info);
    infoChunk.insert(infoChunk.end(), infoBytes.begin(), infoBytes.end());
    information.Frame(PacketReply(2, infoChunk)).Frame(PacketReply(3, {}));
    Write("sign_link", "v3_information", information.bytes);
    Bytes handle;
    AppendLE32(handle, 100);
    Bytes counters(8, 0);
    // Operation 5 gets four replies: a handle of 100, two empty bodies, then eight zero bytes.
    Write("sign_link", "v3_send_file",
          LinkSeed(3, 5, true).Frame(PacketReply(1, handle)).Frame(PacketReply(2, {})).Frame(PacketReply(3, {}))
              .Frame(PacketReply(4, counters)).bytes);
    // The windowed transfer reads the same replies.
    LinkSeed windowed(3, 8, true);
    // Operation 8 reuses the open reply and the chunk, but reply 3 carries the eight zero bytes
    // instead of an empty body.
    windowed.Frame(OpenReply(1, 4)).Frame(PacketReply(2, chunk)).Frame(PacketReply(3, counters));
    Write("sign_link", "v3_windowed_read", windowed.bytes);
}

void CardReplies() {
    using cardcontrol::CardFrame;
    using cardcontrol::DataHubFrame;
    // Cuts a frame into pieces of at most piece bytes, each preceded by a length byte. A 20-byte
    // frame in pieces of 9 gives lengths 9, 9 and 2, 23 bytes in all; an empty frame gives no
    // bytes.
    auto pieces = [](const Bytes& frame, size_t piece) {
        Bytes out;
        for (size_t pos = 0; pos < frame.size(); pos += piece) {
            const size_t n = std::min(piece, frame.size() - pos);
            out.push_back(static_cast<uint8_t>(n));
            out.insert(out.end(), frame.begin() + pos, frame.begin() + pos + n);
        }
        return out;
    };
    Write("card_replies", "ack", pieces(CardFrame::Build(1, 'C', {}), 255));
    Write("card_replies", "data_in_pieces", pieces(CardFrame::Build(1, 'E', Bytes(300, 0x41)), 7));
    Write("card_replies", "rejected", pieces(CardFrame::Build(1, 'R', {1}), 255));
    Write("card_replies", "data_hub", pieces(DataHubFrame::Build(Bytes(20, 0x42)), 9));
    // Eight text bytes come before the frame, so pieces of 5 give one piece of noise, then a piece
    // of 3 noise bytes and 2 frame bytes.
    Write("card_replies", "noise_then_frame", pieces(Concat({Text("QZ noise"), CardFrame::Build(1, 'E', {9})}), 5));
}

void CardControlSeeds() {
    using cardcontrol::CardFrame;
    // An answer is the frame size as two big-endian bytes, a kind byte, then the frame. A 300-byte
    // frame starts 0x01, 0x2C, kind.
    auto answer = [](const Bytes& frame, uint8_t kind = 0) {
        Bytes out = {static_cast<uint8_t>(frame.size() >> 8), static_cast<uint8_t>(frame.size()), kind};
        out.insert(out.end(), frame.begin(), frame.end());
        return out;
    };
    // Six-byte head: method, start and length as big-endian 16-bit values, then 1. For example
    // head(8, 234, 4) gives 8, 0, 234, 0, 4, 1.
    auto head = [](uint8_t method, int start, int length) {
        return Bytes{method, static_cast<uint8_t>(start >> 8), static_cast<uint8_t>(start),
                     static_cast<uint8_t>(length >> 8), static_cast<uint8_t>(length), 1};
    };
    // A 1024-byte block, zero except five set bytes. Bytes 234 to 236 are 4, 2, 2, the place the
    // area seed asks for and the values the version seed carries.
    Bytes block(1024, 0);
    block[128] = 'R';
    block[129] = 'T';
    block[234] = 4, block[235] = 2, block[236] = 2;
    Write("card_control", "param_block", Concat({head(4, 0, 0), answer(CardFrame::Build(1, 'E', block))}));
    Write("card_control", "param_record", Concat({head(15, 0, 0), answer(CardFrame::Build(1, 'E', block))}));
    // The block answer is followed by a 'C' frame with no data.
    Write("card_control", "white_balance",
          Concat({head(6, 0, 0), answer(CardFrame::Build(1, 'E', block)), answer(CardFrame::Build(1, 'C', {}))}));
    Write("card_control", "area", Concat({head(8, 234, 4), answer(CardFrame::Build(1, 'E', {4, 2, 1, 0}))}));
    Write("card_control", "extend_record", Concat({head(10, 1024, 16), answer(CardFrame::Build(1, 'E', Bytes(16, 7)))}));
    // Two data answers in a row: 224 bytes, then 1024 bytes.
    Write("card_control", "pro", Concat({head(11, 0, 0), answer(CardFrame::Build(1, 'E', Bytes(224, 1))),
                                         answer(CardFrame::Build(1, 'E', Bytes(1024, 2)))}));
    Write("card_control", "version", Concat({head(12, 0, 0), answer(CardFrame::Build(1, 'E', {4, 2, 2, 0}))}));
    // The only answer with kind 2 and a plain text body in place of a built frame.
    Write("card_control", "firmware", Concat({head(1, 0, 0), answer(Text("SIM V1"), 2)}));
    // A lowercase 'e' frame with no data, where the other seeds use 'E'.
    Write("card_control", "refused", Concat({head(0, 0, 0), answer(CardFrame::Build(1, 'e', {}))}));
}

// For each of three protocol versions it writes one record to a temporary INI through
// TransferStandardToINI, reads the file back and stores it under four INI kinds. The same record
// is packed raw and stored under three binary kinds.
void CardParams() {
    using namespace cardparams;
    const ProtocolVersion protocols[] = {{4, 2, 0}, {4, 2, 1}, {4, 2, 2}};
    SystemConfigureParam record{};
    record.SignWidth = 256;
    record.SignHeight = 128;
    record.ScanningRange = 64;
    record.CabinetPosX[3] = 100;
    for (uint8_t p = 0; p < 3; ++p) {
        ParamProtocol protocol;
        protocol.Learn(protocols[p]);
        // The INI name carries the process id. Both the file and the ".lock" beside it are removed
        // once its bytes are read.
        const fs::path ini = fs::temp_directory_path() / ("ledsuite_seed_" + std::to_string(getpid()) + ".ini");
        TransferStandardToINI(&record, ini.c_str(), protocol);
        const Bytes text = platform::ReadFileBytes(ini);
        fs::remove(ini);
        fs::remove(ini.string() + ".lock");
        // Selector: protocol in bits 0-1, file kind in the bits above.
        for (uint8_t kind : {2, 3, 4, 5}) {
            // The protocol index goes in bits 0-1 and the kind above it, so p 2 with kind 5 gives
            // 2 | 20 = 22.
            Bytes seed = {static_cast<uint8_t>(p | kind << 2)};
            seed.insert(seed.end(), text.begin(), text.end());
            Write("card_params", "ini_p" + std::to_string(p) + "_k" + std::to_string(kind), seed);
        }
        RawParamBlock block{};
        PackRawParamBlock(block.data(), &record, protocols[p]);
        // The packed block sits at the start of a zero-filled kConfigImageSize image. Kind 0 keeps
        // only the first kRawParamBlockSize bytes, and kinds 1 and 6 keep the whole image.
        Bytes full(kConfigImageSize, 0);
        std::copy(block.begin(), block.end(), full.begin());
        for (uint8_t kind : {0, 1, 6}) {
            Bytes seed = {static_cast<uint8_t>(p | kind << 2)};
            seed.insert(seed.end(), full.begin(), full.begin() + (kind == 0 ? kRawParamBlockSize : kConfigImageSize));
            Write("card_params", "bin_p" + std::to_string(p) + "_k" + std::to_string(kind), seed);
        }
    }
}

void Settings() {
    // The INI holds a comment, a quoted value padded with spaces and a key repeated in another
    // case. It also repeats a section in lower case and ends with a line that has no line end.
    Write("ini", "config.ini",
          Text("; settings\r\n[Config]\r\nSectorCount=1024\r\nName = \"quoted value\" \r\n\r\n[Other]\r\nKey=1\r\n"
               "key=duplicate\r\n[config]\r\nlast=x"));
    // The registry text holds a dword, a string with escaped quotes, a hex value and a value with
    // an empty name under a second key.
    Write("registry", "current_user.reg",
          Text("; LED suite settings, HKEY_CURRENT_USER\n\n[Software\\qvsoft\\Config]\n\"ColorType\"=dword:00000001\n"
               "\"OSFile\"=\"/home/user/qv \\\"os\\\".sys\"\n\"Time\"=hex:00,00,00,00,00,40,e5,40\n\n[Software\\Other]\n"
               "\"\"=\"default\"\n"));
}

// Three encoded requests: copy data with a payload, a registered message with lParam -1, and one
// left at its defaults.
void ChannelRequests() {
    platform::ChannelRequest copy;
    copy.kind = platform::ChannelRequest::kCopyData;
    copy.window = 5;
    copy.wParam = 1;
    copy.dwData = 2;
    copy.bytes = Text("open=/tmp/a.qvt");
    Write("channel_request", "copy_data", copy.Encode());
    platform::ChannelRequest registered;
    registered.kind = platform::ChannelRequest::kRegistered;
    registered.messageName = "LedSuiteShow";
    registered.lParam = -1;
    Write("channel_request", "registered", registered.Encode());
    platform::ChannelRequest activate;
    Write("channel_request", "activate", activate.Encode());
}

}  // namespace

int main(int argc, char** argv) {
    // Returns 2 unless exactly one argument is given. Otherwise each writer below fills its own
    // target folders under that root.
    if (argc != 2) {
        std::fprintf(stderr, "usage: %s <corpus folder>\n", argv[0]);
        return 2;
    }
    g_root = argv[1];
    Bmp();
    Qvf();
    Rdf();
    AddressBook();
    Gprs();
    SignReplies();
    SignLink();
    CardReplies();
    CardControlSeeds();
    CardParams();
    Settings();
    ChannelRequests();
    return 0;
}
