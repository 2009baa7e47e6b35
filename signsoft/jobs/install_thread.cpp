/*
 * Runs one sign maintenance job on the thread's worker. Execute checks and prepares the job's
 * input with PrepareJob before any link is taken. It then runs the job once on the sign of the
 * link settings, or on the signs of a target group that the job type serves. For each sign, RunJob
 * takes and opens a link, DoJob dispatches on JobType, and EndSession closes the session; any
 * exception turns into a failure through FailJob. Jobs use byte commands below protocol version 3
 * and command files from version 3, and DoJob sends the text PrepareJob left in preparedText_.
 */
#include "signsoft/jobs/install_thread.h"

#include <cstdio>
#include <filesystem>

#include "platform/core/file_time.h"
#include "platform/core/paths.h"
#include "platform/core/text.h"
#include "platform/core/registry.h"
#include "platform/core/resolved_path.h"
#include "platform/core/stream.h"
#include "signsoft/base/qvapp_exception.h"
#include "signsoft/base/scope_exit.h"
#include "signsoft/comm/active_link.h"
#include "signsoft/comm/adv_comm_thread.h"
#include "signsoft/comm/communication.h"
#include "signsoft/comm/create_communication.h"
#include "signsoft/comm/file_transfer.h"
#include "signsoft/comm/packet_io.h"
#include "signsoft/comm/sign_commands.h"
#include "signsoft/comm/transports.h"
#include "signsoft/jobs/config_texts.h"
#include "signsoft/jobs/modem_dialer.h"
#include "signsoft/jobs/sign_error_list.h"
#include "signsoft/jobs/sign_file_checks.h"
#include "signsoft/sign/sign_address.h"

namespace {

// Names go into "$CMD$" texts separated by blanks: a blank would split one name in two.
void CheckNoBlank(const std::string& name) {
    // An empty name is refused too: for example "old name" fails on its blank, while "a.b" passes.
    if (name.empty() || name.find(' ') != std::string::npos)
        throw platform::Exception("The sign file name \"" + name + "\" is empty or contains a blank.");
}

}  // namespace

// Gathers every reason into bad and throws once, so "..\x" fails with a single message although
// both ".." and "\" match.
void CheckSignFileName(const std::string& name) {
    // A name of exactly kSignNameSize characters passes, and ".." is refused anywhere in the name,
    // for example in "a..b".
    bool bad = name.empty() || name.size() > kSignNameSize || name.find('/') != std::string::npos ||
               name.find('\\') != std::string::npos || name.find("..") != std::string::npos;
    // The unsigned cast makes bytes 0x80 and above compare as large values, so ANSI letters pass
    // while 0x00 to 0x1F and DEL are refused.
    for (char c : name) bad |= static_cast<unsigned char>(c) < 0x20 || c == 0x7F;
    if (bad) throw platform::Exception("The sign file name \"" + name + "\" cannot be stored here.");
}

TInstallThread::~TInstallThread() {
    // The worker must end before the members it uses go.
    Terminate();
    WaitFor(std::chrono::hours(24));
}

bool TInstallThread::ServesWholeGroup() const {
    // The menu's commands that change a sign without a dialog reach every sign of the
    // group; the dialogs' jobs name the one sign they reach.
    return JobType == jtClearMemory || JobType == jtRestart || JobType == jtPowerOn || JobType == jtPowerOff;
}

void TInstallThread::Execute() {
    // The progress sink is set for this run only, and the scope guard below unsets it on every way
    // out, exceptions included.
    AdvComm().Reset();
    AdvComm().SetProgress(TransferProgress());
    TScopeExit unregister([] { AdvComm().SetProgress({}); });
    // Failures recorded through RecordFailure start empty for this run.
    ClearFailures();

    const std::string group = TargetGroup();
    std::string refusal;
    // A refused input does not end the thread: its message is kept and shown as the failure of
    // each sign, or of the settings' sign.
    try {
        PrepareJob();
    } catch (const std::exception& e) {
        refusal = FailureMessage(e);
    }
    // No target group: the sign of the link settings is served once, with a null sign.
    if (group.empty()) {
        if (refusal.empty())
            RunJob(nullptr);
        else
            FailJob(nullptr, refusal);
        return;
    }
    TCommSignList signs;
    Book->GetSigns(group, signs);
    // With a group of 5 signs, a clear reaches all 5 and a rename only the first; a group with no
    // signs gives 0, so no sign is served.
    const int count = ServesWholeGroup() ? signs.Count() : std::min(signs.Count(), 1);
    if (!refusal.empty()) {
        // Nothing reached a sign: the failure is each sign's.
        for (int i = 0; i < count; ++i) {
            const TCommSign& sign = signs.Items(i);
            // The sign's line is set before FailJob, so the failure shows next to the sign it
            // belongs to.
            SetSignLine(FormatSignLine(sign.Address, sign.Name, sign.Group));
            FailJob(&sign, refusal);
        }
    } else {
        ServeSigns(signs, count, [this](const TCommSign& sign) { RunJob(&sign); });
    }
    FinishJob(count, group);
}

void TInstallThread::RunJob(const TCommSign* sign) {
    AdvComm().Reset();
    // Reset to -1 so that only a rename of this run leaves a result in LastError.
    LastError = -1;
    // The link goes back however the job ends.
    TScopeExit release([this] { ReleaseLink(); });
    try {
        TCommunication& link = TakeLink(sign);
        // Without a group sign, the display line shows the address of the link just taken.
        if (!sign) SetSignLine(FormatSignLine(std::to_string(link.Address), "", ""));
        // State 0 is connecting in the progress window; state 1 below is transferring.
        SetState(0);
        SetStatus("Connecting...");
        SetProgress(0, 100);
        Report();
        link.Open(true);
        // Checked after the open, so a termination during the connect stops the job before
        // anything is sent.
        CheckTerminated();
        UpdateHalfDuplex(link, sign);
        SetState(1);
        DoJob(link);
        EndSession(link);
        // Only the settings' sign closes the window as a success; with a group the window stays
        // for the error report.
        if (!sign) DetachWindow(true);
    } catch (const std::exception& e) {
        // The link goes back before the failure is shown; the scope guard calls ReleaseLink again
        // when RunJob returns.
        ReleaseLink();
        FailJob(sign, FailureMessage(e));
    }
}

void TInstallThread::FailJob(const TCommSign* sign, const std::string& message) {
    // A failure before any link was taken has no sign line yet, so the address from the link
    // settings fills it.
    if (!sign && Display().SignLine.empty())
        SetSignLine(FormatSignLine(std::to_string(TLinkSettings::Read().SignAddress), "", ""));
    // State 2 is the ended state of the progress window.
    SetState(2);
    SetStatus(message);
    Report();
    // With a target group the failure goes to the error report, so that the window
    // stays open with it.
    if (sign)
        RecordFailure(*sign, message);
    else
        DetachWindow(false);
}

void TInstallThread::PrepareJob() {
    // Cleared first, so a job type that builds no text never sends one left from an earlier run.
    preparedText_.clear();
    switch (JobType) {
    case jtInstall:
        PrepareInstall();
        break;
    case jtChangeBaudRate:
        // For example a BaudRate of 0 is refused here, before the link is opened.
        if (BaudRate < 1) throw platform::Exception("The baud rate must be a number of at least 1.");
        break;
    case jtClearMemory:
    case jtRestart:
    case jtReadDirectory:
        break;
    case jtPowerOn:
    case jtPowerOff:
        // PowerText gets true for power off and false for power on.
        preparedText_ = PowerText(JobType == jtPowerOff);
        break;
    case jtSendFiles:
        // Every file is checked before the first is sent: one that cannot go refuses all.
        for (const std::string& path : FileNames)
            if (const std::string problem = LocalFileProblem(path); !problem.empty()) throw platform::Exception(problem);
        break;
    case jtReadFiles:
        // These names become local file names in ReadFiles, so folder parts and control characters
        // are refused here.
        for (const std::string& name : FileNames) CheckSignFileName(name);
        break;
    case jtRename:
        // Both names go into the rename command, so neither may be empty or hold a blank.
        CheckNoBlank(OldName);
        CheckNoBlank(NewName);
        // A longer name would be cut in the 12-byte field of the byte command.
        if (const std::string problem = SignFileNameProblem(NewName); !problem.empty())
            throw platform::Exception(platform::AnsiToUtf8(problem));
        break;
    case jtRemove:
        for (const std::string& name : FileNames) CheckNoBlank(name);
        break;
    case jtBrightness:
        preparedText_ = BrightnessText();
        break;
    case jtTemperatureOffset:
        preparedText_ = TemperatureOffsetText(TemperatureOffset);
        break;
    case jtScanBrightness:
        preparedText_ = ScanBrightnessCommand();
        break;
    default:
        // jtConfiguration and any job type not listed above get the configuration text for the
        // product level and colour type.
        preparedText_ = ConfigurationText(ProductLevel, ConfigColourType);
        break;
    }
}

void TInstallThread::DoJob(TCommunication& link) {
    switch (JobType) {
    case jtInstall:
        Install(link);
        break;
    case jtChangeBaudRate:
        ChangeBaudRate(link);
        break;
    case jtClearMemory:
    case jtRestart:
        SetStatus(JobType == jtClearMemory ? "Clearing memory..." : "Restarting the sign...");
        Report();
        // The link's state is reset before the raw command is written; SendFrame then sends it,
        // and no answer is read.
        link.ResetState();
        SendRawSignCommand(link, JobType == jtClearMemory ? "^clear" : "^restart");
        link.SendFrame();
        break;
    case jtPowerOn:
    case jtPowerOff:
        SetStatus(JobType == jtPowerOn ? "Turning power ON..." : "Turning power OFF...");
        Report();
        // A broadcast is answered by nobody.
        SendConfiguration(link, preparedText_, link.Address != 0);
        break;
    case jtSendFiles:
        SendFiles(link);
        break;
    case jtReadFiles:
        ReadFiles(link);
        break;
    case jtReadDirectory:
        ReadDirectory(link);
        break;
    case jtRename:
        Rename(link);
        break;
    case jtRemove:
        Remove(link);
        break;
    case jtBrightness:
        SetStatus("Writing Brightness...");
        Report();
        SendConfiguration(link, preparedText_);
        break;
    // The temperature offset sends its prepared text without setting a status of its own.
    case jtTemperatureOffset:
        SendConfiguration(link, preparedText_);
        break;
    case jtScanBrightness:
        SetStatus("Writing Brightness...");
        Report();
        // Below version 3 the scan brightness job sends nothing.
        if (link.GetProtocolVersionOfLink() >= 3)
            SendCommandFile(link, "$CMD$", preparedText_, TransferProgress());
        break;
    default:
        SetStatus("Writing configuration...");
        Report();
        SendConfiguration(link, preparedText_);
        break;
    }
}

void TInstallThread::EndSession(TCommunication& link) {
    const int t = JobType;
    const bool v3 = link.GetProtocolVersionOfLink() >= 3;
    // Type 1 is jtInstall: the install, clear, restart and read jobs skip the wait for the
    // transfer to finish; every other type waits.
    if (t != 1 && t != jtClearMemory && t != jtRestart && t != jtReadFiles && t != jtReadDirectory)
        AdvComm().WaitTransferDone();
    switch (t) {
    case jtSendFiles:
    case jtReadFiles:
    case jtReadDirectory:
    case jtRename:
    case jtRemove:
    case jtBrightness:
    case jtScanBrightness:
        // The file, brightness and scan jobs close with false; configuration, power, install and
        // unlisted types close with true.
        CloseSession(link, false);
        break;
    case jtConfiguration:
    case jtPowerOn:
    case jtPowerOff:
        // Below version 3, configuration and power leave the session open.
        if (v3) CloseSession(link, true);
        break;
    case jtClearMemory:
    case jtRestart:
        break;
    case jtInstall:
        // The boot loader takes no link frames: only the fonts, sent by the firmware,
        // end with one.
        if (!BootLoader || FontsInstalled) CloseSession(link, true);
        break;
    default:
        CloseSession(link, true);
        break;
    }
}

void TInstallThread::SendConfiguration(TCommunication& link, const std::string& text, bool awaitAnswer) {
    // awaitAnswer only reaches the byte path; the version 3 command file does not use it.
    if (link.GetProtocolVersionOfLink() >= 3)
        SendCommandFile(link, "$CFG$", text, TransferProgress());
    else
        SendConfigurationText(link, text, awaitAnswer);
}

void TInstallThread::ChangeBaudRate(TCommunication& link) {
    SetStatus("Changing baudrate...");
    Report();
    // The casts tell the link's kind: a link of neither kind gets current 0, skips the same-rate
    // check, and switchLocal changes nothing.
    auto* serial = dynamic_cast<TSerialComms*>(&link);
    auto* tcp = dynamic_cast<TTCPIPComms*>(&link);
    // The box's serial side runs at the rate of the settings.
    const int current = serial ? serial->GetBaudRate() : tcp ? TLinkSettings::Read().BaudRate : 0;
    // For example a serial link at 9600 with BaudRate 9600 is refused before anything is sent.
    if ((serial || tcp) && current == BaudRate) throw platform::Exception("This baudrate is currently used.");
    auto switchLocal = [&] {
        if (serial) serial->SetBaudRate(BaudRate);
        if (tcp) tcp->ChangeTcpBoxBaudRate(BaudRate);
    };
    if (link.GetProtocolVersionOfLink() < 3) {
        // Byte path: '9' and the rate as 4 little-endian bytes, so 115200 (0x1C200) goes as 00 C2
        // 01 00.
        link.ResetState();
        link.WriteByte('9');
        uint8_t rate[4];
        PutLE32(rate, static_cast<uint32_t>(BaudRate));
        link.WriteBytes(rate, 4);
        link.SendFrame();
        // The local side switches before the reply is awaited, so the reply is read at the new
        // rate.
        switchLocal();
        // Address 0 is a broadcast that nobody answers; a sign's result byte of 0 fails the job as
        // a time-out.
        if (link.Address != 0) {
            link.WaitReply('9');
            uint8_t result = 0;
            link.ReadBytes(&result, 1);
            if (result == 0) throw EQvappException(qeTimeout);
            link.WaitReady();
        }
    } else {
        SendCommandFile(link, "$CMD$", "baud " + std::to_string(BaudRate), TransferProgress());
        // For a TCP/IP box the link is closed after the command, and reopened below once the box's
        // reconnect time has passed.
        if (tcp) {
            link.Close();
            SetStatus("Changing TCPIP/IP baudrate...");
            Report();
        }
        Pause(500);
        CheckTerminated();
        switchLocal();
        if (tcp) {
            SetProgress(100, 100);
            Report();
            SetStatus("Waiting TCP/IP connect");
            SetProgress(0, 100);
            Report();
            int position = 0;
            // Each round waits one second and moves the bar by 4 on rounds 0, 3, 6 and so on, and
            // by 3 on the others; a break or termination raises qeUserBreak.
            for (int i = 0; i < kReconnectRounds; ++i) {
                if (link.UserBreakPending() || Terminated()) throw EQvappException(qeUserBreak);
                Pause(1000);
                position += i % 3 == 0 ? 4 : 3;
                SetProgress(position, 100);
                Report();
            }
            link.Open(true);
        }
        Pause(500);
        CheckTerminated();
        SetStatus("Confirming baudrate...");
        Report();
        // After switching, the sign receives "confirm" at the new rate.
        SendCommandFile(link, "$CMD$", "confirm", TransferProgress());
    }
    // The new rate is stored only after every step above succeeded, because any failure has
    // already left through an exception.
    platform::Registry registry;
    if (registry.OpenKey(RegistryRoot, true)) registry.WriteInteger("BaudRate", BaudRate);
}

void TInstallThread::SendFiles(TCommunication& link) {
    for (const std::string& path : FileNames) {
        CheckTerminated();
        // The name was checked with the others before the link was taken (PrepareJob).
        const std::string name = platform::Utf8ToAnsi(std::filesystem::path(path).filename().string());
        // The extension test ignores case, so "Boot.SYS" is sent with the system attribute and
        // "logo.bmp" with attribute 0.
        SendLocalFile(link, path, name, platform::LowerCaseExtension(name) == ".sys" ? TQVFile::kSystemAttribute : 0);
    }
}

void TInstallThread::SendLocalFile(TCommunication& link, const std::string& path, const std::string& name,
                                   uint8_t attribute) {
    TQVFileTime time;
    platform::FileTime written;
    // When the write time cannot be read, the default-constructed time is sent.
    if (platform::GetFileWriteTime(path, written)) time.SetFromFileTime(written);
    SendBytes(link, name, attribute, time, ReadLocalSignFile(path));
}

void TInstallThread::SendBytes(TCommunication& link, const std::string& name, uint8_t attribute,
                               const TQVFileTime& time, const std::vector<uint8_t>& data) {
    SetStatus("Transfering " + platform::AnsiToUtf8(name) + "...");
    Report();
    // The size check runs before the transfer starts, so a file the sign cannot hold sends
    // nothing.
    CheckSignFileFits(name, data.size());
    TQVFile file;
    file.Name = name;
    file.Attribute = attribute;
    file.Time = time;
    file.KeepCase = true;
    file.Size = static_cast<uint32_t>(data.size());
    file.BorrowData(data.data(), file.Size);
    SendFileToSign(link, file, TransferProgress());
}

void TInstallThread::ReadFiles(TCommunication& link) {
    for (const std::string& name : FileNames) {
        CheckTerminated();
        // The sign's names are ANSI; the local file takes the name as this system spells it.
        const std::string local = platform::AnsiToUtf8(name);
        const std::string target = (std::filesystem::path(LocalFolder) / local).string();
        // The target is resolved before anything is read (a link's target; a device, a FIFO
        // or another user's link or file in a shared folder is refused then), and the file
        // read is written there whole, through the folder that holds it, so a failed read
        // keeps the file that was there.
        const platform::ResolvedPath place(target);
        platform::MemoryStream read;
        bool found = true;
        // ReadFile clears found when the sign has no such file.
        ReadFile(link, name, read, TransferProgress(), &found);
        // A file the sign does not have must not empty the local copy.
        if (!found) throw platform::Exception(OpenRefusal(name));
        // The local file is written only after the whole read succeeded.
        platform::WriteFileAtomically(place, read.Data(), read.Bytes().size());
    }
}

void TInstallThread::ReadDirectory(TCommunication& link) {
    SetStatus("Reading directory...");
    Report();
    // Cleared first, so both the command path and the root-file path fill an empty list.
    FileList.Clear();
    if (link.GetProtocolVersionOfLink() < 3) {
        ReadDirectoryByCommand(link);
        return;
    }
    platform::MemoryStream root;
    ReadFile(link, "$ROOT$", root, TransferProgress());
    const std::vector<uint8_t>& b = root.Bytes();
    // The header gives the entry count and size, the disk's total and free bytes, and First, the
    // offset of the first entry in "$ROOT$".
    const TSignDirectoryHeader head = ParseDirectoryHeader(b.data(), b.size());
    DirCount = head.Count;
    DirEntrySize = head.EntrySize;
    DirTotal = head.Total;
    DirFree = head.Free;
    ParseDirectoryEntries(b.data() + head.First, b.size() - head.First, DirCount, DirEntrySize, FileList);
}

void TInstallThread::ReadDirectoryByCommand(TCommunication& link) {
    ::ReadDirectoryByCommand(link, FileList);
    const uint32_t count = static_cast<uint32_t>(FileList.Count());
    SetProgress(0, count);
    for (size_t i = 0; i < FileList.Count(); ++i) {
        const TQVFile& file = FileList.Items(i);
        // The entry is copied into the result fields, and the callback on the main thread reads
        // them from there.
        EntryName = file.Name;
        EntryTime = file.Time.Text();
        EntrySize = file.Size;
        if (OnDirectoryEntry) OnMainThread([&] { OnDirectoryEntry(EntryName, EntryTime, EntrySize); });
        // With 3 entries the bar goes 1/3, 2/3, 3/3.
        SetProgress(static_cast<int64_t>(i + 1), count);
        Report();
    }
    // '1' asks for the free bytes and '@' for the total bytes.
    const uint32_t free = AskSignNumber(link, '1');
    const uint32_t total = AskSignNumber(link, '@');
    char summary[96];
    // 96 bytes hold the text with two 10-digit numbers.
    std::snprintf(summary, sizeof summary, "Total %u bytes (%u bytes free)", total, free);
    SummaryText = summary;
    if (OnDirectorySummary) OnMainThread([&] { OnDirectorySummary(SummaryText); });
}

void TInstallThread::Rename(TCommunication& link) {
    SetStatus("Renaming " + OldName + " to " + NewName);
    Report();
    // LastError keeps what RenameSignFile returns.
    LastError = RenameSignFile(link, OldName, NewName);
}

void TInstallThread::Remove(TCommunication& link) {
    SetStatus("Removing files...");
    Report();
    RemoveSignFiles(link, FileNames);
}
