#include "signsoft/jobs/comm_thread.h"

#include <cstdio>

#include "platform/core/file_time.h"
#include "platform/core/paths.h"
#include "platform/core/registry.h"
#include "platform/gdi/bmp_file.h"
#include "signsoft/base/file_routines.h"
#include "signsoft/base/qvapp_exception.h"
#include "signsoft/base/scope_exit.h"
#include "signsoft/comm/active_link.h"
#include "signsoft/comm/adv_comm_thread.h"
#include "signsoft/comm/communication.h"
#include "signsoft/comm/create_communication.h"
#include "signsoft/comm/sign_commands.h"
#include "signsoft/jobs/emb_file.h"
#include "signsoft/jobs/modem_dialer.h"
#include "signsoft/jobs/sign_directory.h"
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
        if (!path.empty()) platform::RemoveFile(path);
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
    TScopeExit unregister([] { AdvComm().SetProgress({}); });
    ClearFailures();
    MaxBrightness = 1000;

    const std::string group = TargetGroup();
    TCommSignList signs;
    int count = 1;
    if (!group.empty()) {
        Book->GetSigns(group, signs);
        // The read jobs serve the first sign only.
        count = JobType > jtSend ? std::min(signs.Count(), 1) : signs.Count();
    }
    // Everything the job can check it checks before the first command that changes a sign
    // (clear, clock, a file): a page or source that cannot go leaves every sign as it was.
    bool ready = true;
    if ((JobType == jtQuickSend || JobType == jtSend) && Document) {
        try {
            PrepareDocument();
        } catch (const std::exception& e) {
            FailUntouched(group.empty() ? nullptr : &signs, count, FailureMessage(e));
            ready = false;
        }
    }
    if (!ready) {
        // Nothing more to do: the summary below reports the failure.
    } else if (group.empty()) {
        RunSession(nullptr);
    } else {
        ServeSigns(signs, count, [this](const TCommSign& sign) { RunSession(&sign); });
    }
    // The document counts as sent once every sign has what was made for it: a later Quick
    // Send brings it to a sign that missed it.
    if (ready && prepared_ && !Terminated() && FailedSigns.empty() && (group.empty() || count > 0))
        MarkDocumentSent();

    FinishJob(count, group);
}

void TCommThread::RunSession(const TCommSign* sign) {
    TCommunication* link = nullptr;
    // The link goes back however the session ends.
    TScopeExit release([this] { ReleaseLink(); });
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
        RunJob(*link, sign);
        // The window is let go at the end of the job (FinishJob), once the document is
        // marked: its owner ends the job as soon as the window closes.
    } catch (const std::exception& e) {
        const std::string message = FailureMessage(e);
        const std::string address =
            sign ? sign->Address : std::to_string(link ? link->Address : TLinkSettings::Read().SignAddress);
        // The link goes before the window is told: nothing waits on it while the user reads.
        ReleaseLink();
        SetState(2);
        SetStatus(message);
        Report();
        // The window lets go of the job only at its end, once the summary of the failed
        // signs is shown: a window closed in between would keep this sign's text alone.
        InfoLines.clear();
        if (sign)
            RecordFailure(*sign, message);
        else
            RecordFailure(address, message);
    }
}

void TCommThread::RunJob(TCommunication& link, const TCommSign* sign) {
    const TTransferProgress progress = TransferProgress();
    if ((JobType == jtSend || JobType == jtQuickSend) && Document && prepared_)
        CheckRoom(link, sign ? SignLabel(sign->Address, sign->Name) : std::to_string(link.Address));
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

void TCommThread::FailUntouched(const TCommSignList* signs, int count, const std::string& message) {
    SetState(2);
    SetStatus(message);
    InfoLines.clear();
    if (!signs) {
        const std::string address = std::to_string(TLinkSettings::Read().SignAddress);
        SetSignLine(FormatSignLine(address, "", ""));
        Report();
        RecordFailure(address, message);
        return;
    }
    Report();
    for (int i = 0; i < count; ++i) RecordFailure(signs->Items(i), message);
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
    TempFile temp{MakeTempFileName(TTempKind::SendPicture, ext)};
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
    SendFileToSign(link, file, TransferProgress());
}

std::vector<const TCommThread::TReadyFile*> TCommThread::FilesToSend() const {
    std::vector<const TReadyFile*> files;
    for (const TReadySource& source : readySources_)
        for (const TReadyFile& file : source.Files) files.push_back(&file);
    for (const TReadyFile& file : readyFiles_) files.push_back(&file);
    if (!playList_.Name.empty()) files.push_back(&playList_);
    return files;
}

void TCommThread::CheckRoom(TCommunication& link, const std::string& label) {
    const std::vector<const TReadyFile*> files = FilesToSend();
    if (files.empty()) return;
    std::vector<std::string> names;
    uint64_t needed = 0;
    for (const TReadyFile* file : files) {
        names.push_back(SignFileName(file->Name, false));
        needed += SignDiskBytes(file->Data.size());
    }
    TSignSpace space;
    // A sign that cannot tell its room is sent to as before.
    if (!ReadSignSpace(link, space)) return;
    const bool clearing = JobType == jtSend;
    const uint64_t free = space.Free + (clearing ? FreedByClear(space.Files) : FreedByReplacing(space.Files, names));
    if (needed <= free) return;
    throw platform::Exception("The message does not fit on sign " + label + ": it needs " + std::to_string(needed) +
                              " bytes, and the sign has " + std::to_string(free) + " bytes free" +
                              (clearing ? " once cleared." : " counting the files the message replaces."));
}

void TCommThread::SendDocument(TCommunication& link) {
    // What was made for this job goes to every sign: a Quick Send of a sent document made
    // nothing.
    bool schedule = false;
    OnMainThread([&] { schedule = Document->Kind() == TSendDocument::dkSchedule; });
    for (const TReadyFile* file : FilesToSend()) {
        if (file == &playList_) {
            if (schedule) {
                SetStatus("preparing...");
                Report();
            }
            DataSent = true;
        }
        SendReady(link, *file);
    }
}

void TCommThread::MarkDocumentSent() {
    OnMainThread([&] {
        if (TRdfSchedule* schedule = Document->Kind() == TSendDocument::dkSchedule ? Document->Schedule() : nullptr)
            for (const TReadySource& ready : readySources_) schedule->Sources().GetSource(ready.Index)->Sent = true;
        if (!playList_.Name.empty()) Document->MarkSent();
    });
}
