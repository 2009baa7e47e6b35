// Job 1 of the maintenance job: the sign's operating system (firmware) and its fonts,
// through the sign's boot loader or as the sign's whole disk image.
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <random>

#include "platform/core/file_time.h"
#include "platform/core/paths.h"
#include "platform/core/stream.h"
#include "platform/core/text.h"
#include "signsoft/base/base64.h"
#include "signsoft/base/file_routines.h"
#include "signsoft/base/qvapp_exception.h"
#include "signsoft/base/scope_exit.h"
#include "signsoft/comm/adv_comm_thread.h"
#include "signsoft/comm/communication.h"
#include "signsoft/comm/disk_image.h"
#include "signsoft/comm/file_transfer.h"
#include "signsoft/comm/font_list.h"
#include "signsoft/comm/ice_comms.h"
#include "signsoft/comm/packet_io.h"
#include "signsoft/comm/sign_commands.h"
#include "signsoft/jobs/install_thread.h"
#include "signsoft/jobs/sign_file_checks.h"
#include "signsoft/sign/sign_font.h"

namespace {

// Boot-loader firmware goes in blocks of this many bytes, one write command per block.
constexpr int kBlockSize = 512;
// Each boot command is tried this many times before kRetriesFailed is thrown, and the count in
// that message matches.
constexpr int kAttempts = 10;
// A short time-out while the target is polled for its synchronise answer, so that rounds of
// question marks follow each other quickly.
constexpr int kSyncTimeoutMs = 100;
constexpr int kBlockTimeoutMs = 1000;
// The installer is written into target memory in pieces of this size, starting at
// kInstallerAddress, where the target is later restarted.
constexpr size_t kInstallerPiece = 256;
constexpr uint32_t kInstallerAddress = 0x20000000;
constexpr uint32_t kInterruptDisable = 0xFFFFF124;
constexpr uint32_t kMemoryControl = 0xFFE00000;
const char* const kRetriesFailed = "Failed after retrying 10 times.";

// Sets the link's time-out for a while; DefaultTimeout comes back also on failure.
class LinkTimeout {
public:
    // The destructor restores DefaultTimeout rather than the earlier time-out. It swallows its own
    // errors, so it cannot replace an exception that is unwinding.
    LinkTimeout(TCommunication& link, int ms) : link_(link) { link_.SetTimeout(ms); }
    ~LinkTimeout() {
        try {
            link_.SetTimeout(DefaultTimeout);
        } catch (...) {
        }
    }

private:
    TCommunication& link_;
};

// Reads until size bytes are in or the stream ends.
size_t ReadUpTo(platform::Stream& stream, uint8_t* buffer, size_t size) {
    // A short read does not end the loop; only a read of 0 does. A block is therefore filled
    // whenever the stream still holds enough data.
    size_t got = 0;
    while (got < size) {
        const size_t n = stream.Read(buffer + got, size - got);
        if (n == 0) break;
        got += n;
    }
    return got;
}

void WriteRaw(TCommunication& link, const std::string& text) {
    link.Write(text.data(), static_cast<int>(text.size()));
    link.Flush();
}

std::string FileNameOf(const std::string& path) { return std::filesystem::path(path).filename().string(); }

void PutWords(uint8_t* out, const uint32_t* words, size_t count) {
    // Each word goes as four little-endian bytes, so out must hold 4 x count bytes.
    for (size_t i = 0; i < count; ++i) PutLE32(out + 4 * i, words[i]);
}

}  // namespace

std::string TInstallThread::ConfigPath() const {
    // An empty ConfigIniPath means config.ini in the install folder.
    return ConfigIniPath.empty() ? platform::InstallFolder() + "config.ini" : ConfigIniPath;
}

void TInstallThread::PrepareInstall() {
    // These are cleared first, so a prepare that fails leaves nothing from an earlier run for
    // Install to send.
    firmware_.clear();
    fonts_.clear();
    if (FormatDisk) {
        // The disk image is built from the firmware, the boot sector and the fonts: built
        // once here, for the largest disk, a missing or bad file fails before the target
        // is stopped. The sign's own disk size is known only once its installer runs.
        if (!BootLoader) {
            TQVFileManager probe(ConfigPath());
            // The largest disk is kMaxSectors x kSectorSize. Only the used size in bytes is kept,
            // for BuildImage's message if the sign's real disk proves too small.
            probe.DiskSize = static_cast<int64_t>(TQVFileManager::kMaxSectors) * TQVFileManager::kSectorSize;
            probe.Build(FirmwareFile);
            imageBytes_ = static_cast<uint64_t>(probe.UsedSectors()) * TQVFileManager::kSectorSize;
        }
        return;
    }
    if (UpdateOS) {
        // Read whole before the sign is asked into programming mode: a sign left in its boot
        // loader without its firmware no longer shows anything.
        firmware_ = ReadLocalSignFile(FirmwareFile);
    }
    if (UpdateFonts) {
        // Every font is read and checked before the first goes: a bad line refuses them all.
        for (const TFontListEntry& entry : ReadFontList(GetAppDataDir())) {
            CheckTerminated();
            TQVSignFont font;
            if (!font.LoadFromFile(entry.Path)) {
                if (!font.ErrorText().empty()) throw platform::EStreamError(font.ErrorText());
                throw platform::Exception("The font file " + entry.Path + " is not a sign font.");
            }
            // An entry whose listed name differs from the name inside its font, ignoring ASCII
            // case, is skipped rather than refused.
            if (!platform::EqualIgnoringAsciiCase(platform::AnsiToUtf8(entry.Name), font.Name())) continue;
            CheckFontFileName(entry, entry.Name);
            TReadyFont ready;
            ready.Name = entry.Name;
            platform::FileTime time;
            // Without a write time, the font keeps the default time of TReadyFont.
            if (platform::GetFileWriteTime(entry.Path, time)) ready.Time.SetFromFileTime(time);
            ready.Data = ReadLocalSignFile(entry.Path);
            fonts_.push_back(std::move(ready));
        }
    }
}

void TInstallThread::Install(TCommunication& link) {
    // Reset here and set only once InstallFonts starts, so it shows whether a font install was
    // begun.
    FontsInstalled = false;
    if (BootLoader) {
        if (FormatDisk) {
            // Formatting through the boot loader only erases the flash; no firmware or fonts are
            // written.
            SynchronizeBootLoader(link);
            if (!Terminated()) EraseFlash(link);
            return;
        }
        if (UpdateOS) {
            EnterProgrammingMode(link);
            SynchronizeBootLoader(link);
            // The blocks go only after synchronising, under the block time-out, which lasts until
            // this scope ends after the program command.
            LinkTimeout timeout(link, kBlockTimeoutMs);
            WriteFirmwareBlocks(link);
            SendProgramCommand(link);
        }
        if (UpdateFonts) InstallFonts(link);
        return;
    }
    if (FormatDisk) {
        InstallDiskImage(link);
        return;
    }
    if (UpdateOS) SendFirmware(link);
    if (UpdateFonts) InstallFonts(link);
}

// ---- Boot loader ----

void TInstallThread::EnterProgrammingMode(TCommunication& link) {
    SetStatus("Trying to enter programming mode...");
    Report();
    try {
        if (link.GetProtocolVersionOfLink() < 3) {
            ::EnterProgrammingMode(link);
        } else {
            uint32_t number;
            if (IapNumber) {
                number = IapNumber();
            } else {
                std::mt19937 random(std::random_device{}());
                // The number is drawn from 0 to 0x7FFFFFFE unless IapNumber supplies it.
                number = std::uniform_int_distribution<uint32_t>(0, 0x7FFFFFFE)(random);
            }
            char text[16];
            // Example: 255 gives "iap 000000ff". Its 12 characters and terminator fit the 16-byte
            // buffer.
            std::snprintf(text, sizeof text, "iap %08x", number);
            SendCommandFile(link, "$CMD$", text, TransferProgress());
            CloseSession(link, true);
        }
    } catch (const std::exception&) {
        // A sign that runs its boot loader already does not answer.
    }
}

void TInstallThread::SynchronizeBootLoader(TCommunication& link) {
    SetStatus("Please power on reset the target...");
    SetProgress(0, 100);
    Report();
    link.ResetState();
    LinkTimeout timeout(link, kSyncTimeoutMs);
    BootReply.Expect("synchronize");
    // Each round sends 32 question marks and waits one reply time-out. The loop ends only on the
    // synchronise answer, a termination or an error other than a time-out.
    const std::string questions(32, '?');
    while (!BootReply.ReplyDone) {
        CheckTerminated();
        WriteRaw(link, questions);
        try {
            AwaitBootReply(link);
        } catch (const EQvappException& e) {
            // Silence, or what is not the answer, starts the next round.
            if (e.Code() != qeTimeout) throw;
        }
    }
}

void TInstallThread::AwaitBootReply(TCommunication& link) {
    // Characters that make no answer hold the wait no longer than silence would.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(link.ReplyTimeoutMs());
    while (!BootReply.ReplyDone) {
        CheckTerminated();
        if (std::chrono::steady_clock::now() >= deadline) throw EQvappException(qeTimeout);
        char c;
        // One byte is read at a time and fed to BootReply, which sets ReplyDone once its expected
        // answer is complete.
        link.Read(&c, 1);
        BootReply.Feed(c);
    }
}

void TInstallThread::SendBootCommand(TCommunication& link, const std::string& command, const std::string& word,
                                     uint32_t a, uint32_t b) {
    for (int attempt = 0; attempt < kAttempts; ++attempt) {
        CheckTerminated();
        try {
            WriteRaw(link, BootAddressPart(link.Address) + BootCommandPart(command));
            BootReply.Expect(word, a, b);
            AwaitBootReply(link);
            // A reply that asks for a resend counts as a failed attempt, and the command goes
            // again.
            if (!BootReply.ResendAsked) return;
        } catch (const EQvappException& e) {
            // Only a user break stops the retries. Time-outs and every other error just use up an
            // attempt.
            if (e.Code() == qeUserBreak) throw;
        } catch (const std::exception&) {
        }
    }
    throw platform::Exception(kRetriesFailed);
}

void TInstallThread::WriteFirmwareBlocks(TCommunication& link) {
    SetStatus("sending file " + FileNameOf(FirmwareFile) + "...");
    const int64_t size = static_cast<int64_t>(firmware_.size());
    SetProgress(0, size);
    Report();
    platform::MemoryStream file(firmware_);
    uint32_t position = 0;
    for (;;) {
        uint8_t block[kBlockSize] = {};
        const size_t got = ReadUpTo(file, block, sizeof block);
        // The byte count is rounded up to whole words. The block was zeroed, so the padding is
        // zeros. Example: a last read of 10 bytes gives 3 words, and 12 bytes are encoded.
        const uint32_t words = static_cast<uint32_t>((got + 3) / 4);
        if (words == 0) break;
        // Addresses and counts are in words. Example: the third 512-byte block starts at byte
        // 1024, which is word 256.
        const std::string command = "write " + std::to_string(position / 4) + " " + std::to_string(words) + " " +
                                    EncodeBase64(block, words * 4);
        SendBootCommand(link, command, "write", position / 4, words);
        position += words * 4;
        // The position can pass the size by the padding, so the progress value is capped at the
        // size.
        SetProgress(std::min<int64_t>(position, size), size);
        Report();
    }
}

void TInstallThread::SendProgramCommand(TCommunication& link) {
    const int64_t size = static_cast<int64_t>(firmware_.size());
    // The count is of 256-byte pages, rounded up, so 1000 bytes gives 4. The command is written
    // once, with no reply awaited.
    WriteRaw(link, BootAddressPart(link.Address) + BootCommandPart("program " + std::to_string((size + 255) / 256)));
}

void TInstallThread::EraseFlash(TCommunication& link) {
    SetStatus("Formating...");
    Report();
    SendBootCommand(link, "nand erase 0 1", "nand");
    SetProgress(100, 100);
    Report();
    // The restart command is written with no reply awaited.
    WriteRaw(link, BootAddressPart(link.Address) + BootCommandPart("restart"));
}

// ---- Disk image ----

void TInstallThread::LoadInstaller(TICEComms& link) {
    // Opened before the target is stopped: a missing installer must not leave the sign halted.
    const std::string installer = TQVOSInstallerConfig::Load(ConfigPath(), platform::InstallFolder()).OSInstaller;
    platform::FileStream file(installer, platform::FileMode::OpenRead);
    TICEController& ice = link.Controller();
    ice.EnterDebug();
    uint8_t bytes[32];
    // The order is: all ones to kInterruptDisable, map word 8 to kMemoryControl + 0x24, map words
    // 0 to 7 to kMemoryControl, and then 1 to kMemoryControl + 0x20.
    PutLE32(bytes, 0xFFFFFFFF);
    ice.WriteMemory(kInterruptDisable, bytes, 4);
    const auto maps = InstallerMemoryMaps();
    PutLE32(bytes, maps[8]);
    ice.WriteMemory(kMemoryControl + 0x24, bytes, 4);
    PutWords(bytes, maps.data(), 8);
    ice.WriteMemory(kMemoryControl, bytes, 32);
    PutLE32(bytes, 1);
    ice.WriteMemory(kMemoryControl + 0x20, bytes, 4);

    SetStatus("Preparing the OS installer...");
    Report();
    const int64_t total = static_cast<int64_t>(file.Size());
    SetProgress(0, total);
    Report();
    uint32_t address = kInstallerAddress;
    for (;;) {
        CheckTerminated();
        uint8_t piece[kInstallerPiece];
        const size_t got = ReadUpTo(file, piece, sizeof piece);
        // A final short piece is written as far as it goes. When the size is a multiple of 256,
        // the last read writes 0 bytes and ends the loop.
        ice.WriteMemory(address, piece, got);
        address += static_cast<uint32_t>(got);
        SetProgress(address - kInstallerAddress, total);
        Report();
        if (got < sizeof piece) break;
    }
    // The target restarts at the installer's load address, which is the first byte written.
    ice.Restart(kInstallerAddress);
}

uint32_t TInstallThread::AskDiskSize(TCommunication& link) {
    link.ResetState();
    // A '@' frame asks for the disk size. The first 32-bit value after the '@' reply is the size
    // in bytes that BuildImage takes.
    link.WriteByte('@');
    link.SendFrame();
    link.WaitReply('@');
    return ReadLinkU32(link);
}

void TInstallThread::BuildImage(TQVFileManager& image, uint32_t diskSize) {
    image.DiskSize = diskSize;
    try {
        image.Build(FirmwareFile);
    } catch (const EQvappException& e) {
        // Only a failed disk write becomes the size message; every other error passes on
        // unchanged.
        if (e.Code() != qeWritingDiskFailed) throw;
        throw platform::Exception("The disk image needs " + std::to_string(imageBytes_) + " bytes but the sign's disk holds " +
                                  std::to_string(diskSize) + " bytes.");
    }
}

void TInstallThread::InstallDiskImage(TCommunication& link) {
    SetProgress(0, 100);
    Report();
    // Made first: its default build sets the memory-controller values the installer needs.
    TQVFileManager image(ConfigPath());
    bool built = false;
    uint32_t diskSize = 0;
    if (auto* ice = dynamic_cast<TICEComms*>(&link)) {
        // The running sign is asked for its disk before the target is stopped, so that an
        // image it cannot hold fails while it still shows its show. A sign that cannot
        // tell is asked again by the installer, as before.
        try {
            const int repeats = link.RepeatCount;
            // A single try, so a running sign that does not answer costs one attempt rather than
            // the usual repeats. restore puts the count back on every exit.
            link.RepeatCount = 1;
            TScopeExit restore([&] { link.RepeatCount = repeats; });
            diskSize = AskDiskSize(link);
            // built means only that the size was read. A BuildImage that throws below still ends
            // the install before the target is stopped.
            built = true;
        } catch (const EQvappException& e) {
            if (e.Code() == qeUserBreak) throw;
        } catch (const std::exception&) {
        }
        if (built) BuildImage(image, diskSize);
        LoadInstaller(*ice);
    }
    // The installer is asked in every case. The image is rebuilt only when the first size was not
    // read or differs from this one.
    const uint32_t installerSize = AskDiskSize(link);
    if (!built || installerSize != diskSize) BuildImage(image, installerSize);

    SetStatus("Installing QVOS on the sign...");
    // Progress runs over all buffers at kSize bytes each and is reported once per buffer.
    const int64_t total = static_cast<int64_t>(image.Buffers.Count()) * TQVOSBuffer::kSize;
    int64_t position = 0;
    SetProgress(0, total);
    Report();
    for (size_t i = 0; i < image.Buffers.Count(); ++i) {
        const TQVOSBuffer& buffer = image.Buffers.Items(i);
        for (uint32_t j = 0; j < TQVOSBuffer::kSize / TQVFileManager::kSectorSize; ++j) {
            // The sector number is the buffer's offset from kImageBase in sectors, plus j. Only
            // its low 16 bits are sent, low byte first.
            const uint32_t sector = (buffer.Address - TQVFileManager::kImageBase) / TQVFileManager::kSectorSize + j;
            link.ResetState();
            link.WriteByte('7');
            link.WriteByte(static_cast<uint8_t>(sector));
            link.WriteByte(static_cast<uint8_t>(sector >> 8));
            link.WriteBytes(buffer.Data.data() + j * TQVFileManager::kSectorSize, TQVFileManager::kSectorSize);
            link.SendFrame();
            link.WaitReply('7');
            uint8_t result = 0;
            link.ReadBytes(&result, 1);
            // A zero result byte means the sign refused the sector, and the install stops.
            if (result == 0) throw EQvappException(qeUnknownError);
            position += TQVFileManager::kSectorSize;
        }
        SetProgress(position, total);
        Report();
    }
    link.WaitReady();
}

void TInstallThread::SendFirmware(TCommunication& link) {
    const std::string name = ReadOSFileName(link);
    // An empty name from the sign stops the update before any byte is sent.
    if (name.empty()) throw platform::Exception("The sign did not name its operating-system file.");
    TQVFileTime time;
    platform::FileTime written;
    // Without a write time, the file keeps the default of TQVFileTime.
    if (platform::GetFileWriteTime(FirmwareFile, written)) time.SetFromFileTime(written);
    SendBytes(link, name, TQVFile::kSystemAttribute, time, firmware_);
}

// ---- Fonts ----

void TInstallThread::InstallFonts(TCommunication& link) {
    FontsInstalled = true;
    SetStatus("Installing fonts...");
    Report();
    const std::string folder = GetAppDataDir();
    std::string list;
    for (const TReadyFont& font : fonts_) {
        CheckTerminated();
        // fonts.lst names each font sent, one per CR LF line, in the order the fonts were sent.
        list += font.Name + "\r\n";
        SendBytes(link, font.Name + ".qvf", TQVFile::kSystemAttribute, font.Time, font.Data);
    }
    TQVFile fonts;
    fonts.Name = "fonts.lst";
    fonts.Attribute = TQVFile::kSystemAttribute;
    platform::FileTime time;
    // fonts.lst takes the write time of fontlist.txt in the app-data folder, when that time can be
    // read.
    if (platform::GetFileWriteTime(folder + "fontlist.txt", time)) fonts.Time.SetFromFileTime(time);
    fonts.KeepCase = true;
    fonts.SetData(std::vector<uint8_t>(list.begin(), list.end()));
    fonts.Size = static_cast<uint32_t>(fonts.DataSize());
    SetStatus("Transfering fonts.lst...");
    Report();
    SendFileToSign(link, fonts, TransferProgress());
    // Install does not return until the fonts.lst transfer is done.
    AdvComm().WaitTransferDone();
}
