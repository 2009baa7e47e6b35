#include "signsoft/jobs/comm_thread.h"

#include <cstdio>
#include <filesystem>

#include "platform/core/file_time.h"
#include "platform/core/paths.h"
#include "platform/core/registry.h"
#include "platform/gdi/bmp_file.h"
#include "signsoft/base/qvapp_exception.h"
#include "signsoft/comm/active_link.h"
#include "signsoft/comm/adv_comm_thread.h"
#include "signsoft/comm/communication.h"
#include "signsoft/comm/create_communication.h"
#include "signsoft/comm/sign_commands.h"
#include "signsoft/jobs/emb_file.h"
#include "signsoft/jobs/modem_dialer.h"
#include "signsoft/jobs/sign_error_list.h"
#include "signsoft/jobs/sign_file_checks.h"
#include "signsoft/pages/page_compiler.h"
#include "signsoft/schedule/play_list.h"
#include "signsoft/sign/sign_address.h"
#include "signsoft/sign/sign_colors.h"

namespace {

std::string FourDigits(int value) {
    char text[16];
    std::snprintf(text, sizeof text, "%04d", value);
    return text;
}

TSignClock ClockOf(double dateTime) {
    TSignClock clock;
    int ms = 0;
    platform::DecodeDate(dateTime, clock.Year, clock.Month, clock.Day);
    platform::DecodeTime(dateTime, clock.Hour, clock.Minute, clock.Second, ms);
    return clock;
}

// The last-write time of a file as a floating-point date; now when it cannot be read.
double FileDateTime(const std::string& path) {
    platform::FileTime time;
    return platform::GetFileWriteTime(path, time) ? platform::DateTimeFromFileTime(time) : platform::NowDateTime();
}

// Removes a file when it goes out of scope.
struct TempFile {
    std::string path;
    ~TempFile() {
        std::error_code ec;
        if (!path.empty()) std::filesystem::remove(path, ec);
    }
};

}  // namespace

TCommThread::~TCommThread() {
    // The worker must end before the members it uses go.
    Terminate();
    WaitFor(std::chrono::hours(24));
}

void TCommThread::Execute() {
    AdvComm().Reset();
    AdvComm().SetProgress(TransferProgress());
    ClearFailures();
    MaxBrightness = 1000;

    const std::string group = TargetGroup();
    // Everything the job can check it checks before the first command that changes a sign
    // (clear, clock, a file): a page or source that cannot go leaves every sign as it was.
    bool ready = true;
    if ((JobType == jtQuickSend || JobType == jtSend) && Document) {
        try {
            PrepareDocument();
        } catch (const std::exception& e) {
            FailUntouched(group, FailureMessage(e));
            ready = false;
        }
    }
    if (!ready) {
        // Nothing more to do: the summary below reports the failure.
    } else if (group.empty()) {
        RunSession(nullptr);
    } else {
        if (ModemConnected) HangUp();
        TCommSignList signs;
        Book->GetSigns(group, signs);
        std::string lastNumber;
        for (int i = 0; i < signs.Count() && !Terminated(); ++i) {
            const TCommSign& sign = signs.Items(i);
            SetSignLine(FormatSignLine(sign.Address, sign.Name, sign.Group));
            Report();
            if (sign.IsModem()) {
                // Entries that share a number are served over one call.
                if (sign.Para3 != lastNumber || !ModemConnected) {
                    if (ModemConnected) HangUp();
                    lastNumber = sign.Para3;
                    if (!DialSign(sign)) continue;
                }
                if (TCommunication* link = ActiveCommunication.Get()) {
                    try {
                        link->Address = std::stoi(sign.Address);
                    } catch (const std::exception&) {
                    }
                }
            } else if (ModemConnected) {
                HangUp();
            }
            RunSession(&sign);
            // The read jobs serve the first sign only.
            if (JobType > jtSend) break;
        }
        if (ModemConnected) HangUp();
    }

    if (!FailedSigns.empty()) {
        SetState(2);
        std::string failed;
        for (const std::string& address : FailedSigns) failed += address + ",";
        SetStatus(failed);
        Report();
        DetachWindow(false);
    } else {
        DetachWindow(true);
    }
    AdvComm().SetProgress({});
}

void TCommThread::RunSession(const TCommSign* sign) {
    TCommunication* link = nullptr;
    try {
        link = &TakeLink(sign);
        if (!sign) SetSignLine(FormatSignLine(std::to_string(link->Address), "", ""));
        SetState(0);
        SetStatus("Connecting...");
        SetProgress(0, 100);
        DataSent = false;
        Report();
        link->Open(true);
        // A cancel that came while the link was opening is not lost with the reset break.
        CheckTerminated();
        UpdateHalfDuplex(*link, sign);
        SetState(1);
        RunJob(*link);
        if (!sign) DetachWindow(true);
        ReleaseLink();
    } catch (const std::exception& e) {
        const std::string message = FailureMessage(e);
        SetState(2);
        SetStatus(message);
        Report();
        // The window lets go of the job only at its end, once the summary of the failed
        // signs is shown: a window closed in between would keep this sign's text alone.
        InfoLines.clear();
        std::string address;
        if (sign)
            address = sign->Address;
        else
            address = std::to_string(link ? link->Address : TLinkSettings::Read().SignAddress);
        RecordFailure(address, message);
        ReleaseLink();
    }
}

void TCommThread::RunJob(TCommunication& link) {
    const TTransferProgress progress = TransferProgress();
    if (JobType == jtSend) {
        ClearSignMemory(link, progress);
        SetSignClock(link, ClockOf(platform::NowDateTime()), progress);
        SetStatus("preparing...");
        Report();
    }
    Pause(100);
    CheckTerminated();
    switch (JobType) {
    case jtAdjustTime:
        SetSignClock(link, ClockOf(AdjustTimeValue()), progress);
        break;
    case jtReadInfo:
        SetStatus("Reading sign info...");
        Report();
        InfoLines = ReadSignInformation(link);
        break;
    case jtReadSnapshot: {
        SetStatus("Reading sign snapshot...");
        Report();
        platform::MemoryStream stream;
        ReadFile(link, "screen.bmp", stream, progress);
        if (stream.Size() > 0) {
            stream.Seek(0, platform::SeekOrigin::Begin);
            Snapshot = platform::BmpFile::Read(stream);
        }
        break;
    }
    case jtReadBrightness:
        if (link.GetProtocolVersionOfLink() >= 3) {
            SetStatus("brightness...");
            Report();
            Brightness = ReadSignBrightness(link);
            BrightnessRead = true;
        }
        break;
    case jtReadMaxBrightness:
        if (link.GetProtocolVersionOfLink() >= 3) {
            SetStatus("Max brightness...");
            Report();
            MaxBrightness = ReadSignMaxBrightness(link, MaxBrightness);
        }
        break;
    case jtQuickSend:
    case jtSend:
        if (Document && prepared_) SendDocument(link);
        break;
    default:
        break;
    }
    if (JobType != jtReadInfo && JobType != jtReadSnapshot) AdvComm().WaitTransferDone();
    CloseSession(link, DataSent);
}

double TCommThread::AdjustTimeValue() const {
    try {
        platform::Registry registry;
        if (registry.OpenKeyReadOnly(std::string(RegistryRoot) + "\\Config")) {
            bool system = true;
            try {
                if (registry.ValueExists("UseSystemTime")) system = registry.ReadBool("UseSystemTime");
            } catch (const std::exception&) {
            }
            if (!system && registry.ValueExists("Time")) {
                // A stored time the sign's clock cannot hold is not sent: now is.
                const double stored = registry.ReadDateTime("Time");
                if (SignClockHolds(stored)) return stored;
            }
        }
    } catch (const std::exception&) {
    }
    return platform::NowDateTime();
}

void TCommThread::FailUntouched(const std::string& group, const std::string& message) {
    SetState(2);
    SetStatus(message);
    InfoLines.clear();
    if (group.empty()) {
        const std::string address = std::to_string(TLinkSettings::Read().SignAddress);
        SetSignLine(FormatSignLine(address, "", ""));
        Report();
        RecordFailure(address, message);
        return;
    }
    Report();
    TCommSignList signs;
    Book->GetSigns(group, signs);
    for (int i = 0; i < signs.Count(); ++i) RecordFailure(signs.Items(i).Address, message);
}

void TCommThread::AddReady(std::vector<TReadyFile>& files, std::string name, std::vector<uint8_t> data,
                           double time) {
    CheckSignFileFits(name, data.size());
    files.push_back({std::move(name), std::move(data), time});
}

void TCommThread::PrepareDocument() {
    readyFiles_.clear();
    readySources_.clear();
    playList_ = {};
    prepared_ = false;
    TSendDocument::TKind kind = TSendDocument::dkText;
    OnMainThread([&] { kind = Document->Kind(); });
    // Shown with its progress: a long message takes a while to compile.
    SetState(1);
    SetStatus("preparing...");
    SetProgress(0, 100);
    Report();
    switch (kind) {
    case TSendDocument::dkText: PrepareText(); break;
    case TSendDocument::dkImage: PrepareImage(); break;
    case TSendDocument::dkSchedule: PrepareSchedule(); break;
    }
    prepared_ = true;
}

void TCommThread::PreparePages(TSendPages& pages, int count, const std::string& prefix,
                               std::vector<TReadyFile>& files) {
    TPageProperties props;
    bool background = false;
    OnMainThread([&] {
        pages.GetPageProperties(props);
        background = pages.HasBackground();
    });
    // Refused at once, not after the first page: the page file's header holds each side
    // in 16 bits.
    CheckPageSize(props.Width, props.Height);
    for (int page = 0; page < count; ++page) {
        CheckTerminated();
        platform::MemoryStream stream;
        OnMainThread([&] { pages.CompilePage(page, stream); });
        AddReady(files, prefix + FourDigits(page) + ".emb",
                 MakeEmbFile(props.Width, props.Height, SignColorType, background, stream), 0);
        SetProgress(page + 1, count);
        Report();
    }
}

void TCommThread::PrepareText() {
    bool sent = false;
    OnMainThread([&] { sent = Document->Sent(); });
    // Quick Send leaves a sent document alone: nothing to make.
    if (JobType == jtQuickSend && sent) return;
    TSendPages* pages = nullptr;
    int count = 0;
    OnMainThread([&] {
        pages = Document->TextPages();
        if (pages) count = pages->GetPageCount();
    });
    if (!pages) throw platform::Exception("The document has no pages to send.");
    PreparePages(*pages, count, "", readyFiles_);
    platform::MemoryStream rdf;
    OnMainThread([&] { Document->WritePlayList(rdf, ""); });
    playList_ = {"autorun.rdf", std::move(rdf.Bytes()), 0};
}

void TCommThread::PrepareImage() {
    bool sent = false;
    std::string fileName;
    OnMainThread([&] {
        sent = Document->Sent();
        fileName = Document->FileName();
    });
    if (JobType == jtQuickSend && sent) return;
    const std::string ext = SignPictureExtension(fileName, ConvertBmpToPng);
    TempFile temp{platform::CreateExclusiveTempFile("kvtsend", ext)};
    OnMainThread([&] { Document->SavePicture(temp.path); });
    const std::string name = "0000" + ext;
    AddReady(readyFiles_, name, platform::ReadFileBytes(temp.path), 0);
    platform::MemoryStream rdf;
    OnMainThread([&] { Document->WritePlayList(rdf, name); });
    playList_ = {"autorun.rdf", std::move(rdf.Bytes()), 0};
}

void TCommThread::PrepareSchedule() {
    bool sent = false;
    TRdfSchedule* schedule = nullptr;
    OnMainThread([&] {
        Document->PausePreviews();
        sent = Document->Sent();
        schedule = Document->Schedule();
    });
    if (!schedule) throw platform::Exception("The document has no schedule to send.");
    TRdfSources& sources = schedule->Sources();
    for (size_t i = 0; i < sources.Count(); ++i) {
        CheckTerminated();
        TRdfSource* source = sources.GetSource(i);
        if (!source->Used || (JobType == jtQuickSend && source->Sent)) continue;
        TReadySource ready;
        ready.Index = i;
        const std::string path = sources.GetWorkingPath(i);
        const std::string prefix = FourDigits(static_cast<int>(i));
        const double stamp = FileDateTime(source->FileName);
        if (SignPictureExtension(source->FileName, false) != ".qvt") {
            std::vector<uint8_t> bytes;
            OnMainThread([&] { bytes = PrepareSignPicture(path, ConvertBmpToPng); });
            AddReady(ready.Files, prefix + SignPictureExtension(source->FileName, ConvertBmpToPng), std::move(bytes),
                     stamp);
        } else {
            // The editor lives on the user-interface thread, from loading to freeing.
            std::unique_ptr<TTextPages> pages;
            int count = 0;
            OnMainThread([&] {
                auto loaded = std::make_unique<TTextPages>();
                loaded->LoadFromFile(path);
                if (source->Scrolling) loaded->SetScrolling(true, source->ScrollDirection);
                // The extra page of scrolling mode closes the strip on the screen only.
                count = loaded->GetPageCount() - (source->Scrolling ? 1 : 0);
                pages = std::move(loaded);
            });
            try {
                PreparePages(*pages, count, prefix, ready.Files);
            } catch (...) {
                OnMainThread([&] { pages.reset(); });
                throw;
            }
            OnMainThread([&] { pages.reset(); });
            for (TReadyFile& file : ready.Files) file.Time = stamp;
        }
        readySources_.push_back(std::move(ready));
    }
    if (JobType == jtSend || !sent) {
        platform::MemoryStream rdf;
        OnMainThread([&] { Document->WritePlayList(rdf, ""); });
        playList_ = {"autorun.rdf", std::move(rdf.Bytes()), 0};
    }
}

void TCommThread::SendReady(TCommunication& link, const TReadyFile& ready) {
    CheckTerminated();
    TQVFile file;
    file.Name = ready.Name;
    file.Time.SetFromDateTime(ready.Time != 0 ? ready.Time : platform::NowDateTime());
    file.Size = static_cast<uint32_t>(ready.Data.size());
    file.BorrowData(ready.Data.data(), file.Size);
    SendFile(link, file, TransferProgress());
}

void TCommThread::SendDocument(TCommunication& link) {
    bool sent = false;
    TSendDocument::TKind kind = TSendDocument::dkText;
    OnMainThread([&] {
        kind = Document->Kind();
        sent = Document->Sent();
    });
    if (kind != TSendDocument::dkSchedule) {
        // A group's later signs under Quick Send find the document sent, as they did when
        // each session made its own files.
        if (JobType == jtQuickSend && sent) return;
        for (const TReadyFile& file : readyFiles_) SendReady(link, file);
        SendReady(link, playList_);
        OnMainThread([&] { Document->MarkSent(); });
        DataSent = true;
        return;
    }
    TRdfSources& sources = Document->Schedule()->Sources();
    for (const TReadySource& ready : readySources_) {
        CheckTerminated();
        TRdfSource* source = sources.GetSource(ready.Index);
        if (JobType == jtQuickSend && source->Sent) continue;
        for (const TReadyFile& file : ready.Files) SendReady(link, file);
        source->Sent = true;
    }
    if (JobType == jtSend || !sent) {
        SetStatus("preparing...");
        Report();
        SendReady(link, playList_);
        OnMainThread([&] { Document->MarkSent(); });
        DataSent = true;
    }
}
