// The main dialog's worker thread: BIN import (read a .bin file and send it to the card)
// and BIN export (write the card image to a .bin file), while the user-interface thread
// keeps serving its messages.
#include <algorithm>
#include <atomic>
#include <chrono>
#include <string>
#include <thread>

#include <QScopedValueRollback>

#include "configtool/shell/corvalinder_dlg.h"
#include "platform/io/thread.h"
#include "platform/ui/application.h"
#include "platform/ui/dialog_hook.h"

using namespace platform;

namespace configtool {

namespace {

constexpr auto kWorkerIdleWait = std::chrono::hours(1);
constexpr int kImportState = 1;
constexpr int kExportState = 2;
constexpr char kBinFilter[] = "Bin Files (*.bin)|*.bin||";
constexpr char kInvalidBinFile[] = "Invalid Bin configure file, please check and try again!";
constexpr char kExportCreateFailed[] = "Export BIN configure parameters failed because of create file error!";
constexpr char kExportStopped[] = "Export BIN configure parameters stopped with an error.";
constexpr char kImportPartlyWritten[] =
    "The card holds the file's first 1,024 bytes but not all the rest; the pages show the file: Send To LED "
    "writes it again.";
constexpr char kImportNotConfirmed[] = "The BIN file was not imported; nothing was sent.";
constexpr char kBusyMeanwhile[] = "another operation began while it was being chosen. Try again when it has ended.";

// The status text that refuses a .bin file for the reason its reader gave.
std::string BinFileRefusal(const std::string& reason) { return std::string(kInvalidBinFile) + " " + reason; }

std::string VersionText(const uint8_t* version) {
    return std::to_string(version[0]) + "." + std::to_string(version[1]) + "." + std::to_string(version[2]);
}

// Ends a file job: the user-interface thread waits for the state to be 0 again, on every
// way out of the job.
class WorkerJobEnd {
public:
    explicit WorkerJobEnd(std::atomic<int>& state) : state_(state) {}
    ~WorkerJobEnd() { state_ = 0; }
    WorkerJobEnd(const WorkerJobEnd&) = delete;
    WorkerJobEnd& operator=(const WorkerJobEnd&) = delete;

private:
    std::atomic<int>& state_;
};

FileDialogRequest BinFileRequest(FileDialogRequest::Kind kind) {
    FileDialogRequest request;
    request.kind = kind;
    request.filter = kBinFilter;
    request.defaultExtension = "bin";
    return request;
}

}  // namespace

void CCorvalinderDlg::WorkerThreadProc() {
    while (!m_bStopWorker) {
        switch (m_nWorkerState) {
            case kImportState: ImportAndSendBin(); break;
            case kExportState: ExportBin(); break;
            default: break;
        }
        // Until a job or the stop is given: the time-out only bounds a wait that nobody ends.
        workerWake_.Wait(kWorkerIdleWait);
        if (m_nWorkerState == 0 && !m_bStopWorker) ++workerIdleWakes_;
    }
}

CCorvalinderDlg::WorkerJob CCorvalinderDlg::RunWorkerJob(int state, WorkerJob job) {
    // Until the result is taken, no other file job may start (from a handler served while
    // this one waits).
    const QScopedValueRollback running(jobRunning_, true);
    job_ = std::move(job);
    m_nWorkerState = state;
    workerWake_.Set();
    if (m_pWorkerThread) {
        WaitForWorker();
    } else if (state == kImportState) {  // no worker yet: the work runs here
        ImportAndSendBin();
    } else {
        ExportBin();
    }
    if (job_.error) std::rethrow_exception(job_.error);
    return std::move(job_);
}

void CCorvalinderDlg::WaitForWorker() {
    // The worker may need this thread (a control that pumps): serve it. A handler that fails
    // meanwhile does not end the wait: the job's card operation holds until the job has
    // ended.
    std::exception_ptr failed;
    while (m_nWorkerState != 0) {
        try {
            Application::ProcessMessages();
        } catch (...) {
            if (!failed) failed = std::current_exception();
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    if (failed) std::rethrow_exception(failed);
}

void CCorvalinderDlg::ShowJobStatus(const WorkerJob& job) {
    SetStatusText(job.statusId != 0 ? GetStringTableText(job.statusId) + job.statusText : job.statusText);
}

void CCorvalinderDlg::OnImportBin() {
    // One file job at a time (the worker serves one), and the import writes to the card: one
    // card operation at a time. Refused before a file is chosen: the running one's result
    // follows in the status line, and no file may seem to have been imported by it.
    if (FileJobRunning() || m_bBusy != 0) {
        SetStatusString(224);
        return;
    }
    const FileDialogResult chosen = ShowFileDialog(this, BinFileRequest(FileDialogRequest::Kind::Open));
    if (!chosen.accepted || chosen.files.empty()) return;
    bool whole = false;  // the card confirmed the whole file
    {
        const CardOperation operation(*this);
        if (FileJobRunning() || !operation.Taken()) {
            // An operation began while the file was chosen: its own result will take the
            // status line, so the refusal of this file is said where it stays.
            SetStatusString(224);
            MessageBox(this, "\"" + chosen.files.front() + "\" was not imported: " + kBusyMeanwhile, "",
                       MB_OK | MB_ICONWARNING);
            return;
        }
        m_strBinPath = chosen.files.front();
        // A file that is no parameter image is refused before any question and before the
        // worker starts: nothing is sent.
        ConfigMemoryImage file{};
        if (const std::string refused = ReadImportedBinFile(m_strBinPath, file); !refused.empty()) {
            SetStatusText(BinFileRefusal(refused));
            return;
        }
        if (!ConfirmBinProtocol(file)) {
            SetStatusText(kImportNotConfirmed);
            return;
        }
        SetStatusString(546);
        WorkerJob job;
        job.target = operation.Target();
        job.image = file;
        const WorkerJob done = RunWorkerJob(kImportState, std::move(job));
        // The card took the file's base block: the tool takes the whole file, so that the
        // pages never show a base block the card no longer holds, and a later send writes the
        // rest when the extended write failed. Not when the target changed meanwhile: the
        // file went to the card the import began with.
        const bool taken = done.baseWritten && TargetUnchanged(operation.Target());
        if (taken) {
            m_ConfigImage = done.image;
            RefreshPreservedBytes();
            m_bPagesOfOtherCard = 0;
        }
        // Also when a refusal of another file job was shown meanwhile.
        ShowJobStatus(done);
        // An import refused or failed leaves the pages and their changes not sent as they were.
        if (!taken) return;
        whole = done.wholeWritten;
    }
    AfterImport();
    // The pages show the file, which the card took only in part: it is unsent until Send To
    // LED writes it again.
    if (!whole) m_nUnsentChanges |= kUnsentAdvancedPages;
}

bool CCorvalinderDlg::ConfirmBinProtocol(const ConfigMemoryImage& file) {
    const uint8_t* fileVersion = file.data() + kProtocolVersionStart;
    // Unknown until a read or an import gave it.
    if (std::all_of(m_nProtocolVersion.begin(), m_nProtocolVersion.end(), [](uint8_t b) { return b == 0; }) ||
        std::equal(m_nProtocolVersion.begin(), m_nProtocolVersion.end(), fileVersion))
        return true;
    const std::string text = "This file was made for protocol version " + VersionText(fileVersion) +
                             ", the card uses " + VersionText(m_nProtocolVersion.data()) +
                             ". Importing it sets the card's protocol version to " + VersionText(fileVersion) +
                             ".\n\nImport it anyway?";
    return MessageBox(this, text, "", MB_YESNO | MB_ICONQUESTION | MB_DEFBUTTON2) == IDYES;
}

void CCorvalinderDlg::ImportAndSendBin() {
    const WorkerJobEnd end(m_nWorkerState);
    try {
        // The bytes that were checked and confirmed, read once: the file may have changed since.
        const ConfigMemoryImage buffer = job_.image;
        // The extended buffer holds what the file has beyond the base block, zeros elsewhere.
        const uint8_t* extended = buffer.data() + kBaseBlockSize;
        const int32_t address = job_.target.address;
        // The import's operation holds the link from the base block to the last byte.
        const TransactionLink link(*this, job_.target);
        if (!link.Opened()) {  // another program may hold the port or the card
            job_.statusText = link.Refusal();
            return;
        }
        if (m_wndCardControl.SetSystemConfigureParam(address, buffer.data(), kBaseBlockSize) != 0) {
            job_.statusId = 216;
            return;
        }
        job_.image = buffer;
        job_.baseWritten = true;
        if (m_wndCardControl.SetSystemConfigureParamExtra(address, kBaseBlockSize, kConfigImageSize - kBaseBlockSize,
                                                          extended) == 0) {
            job_.wholeWritten = true;
            job_.statusId = 481;
        } else {
            job_.statusId = 536;
            job_.statusText = std::string(" ") + kImportPartlyWritten;
        }
    } catch (...) {
        job_.error = std::current_exception();
    }
}

void CCorvalinderDlg::AfterImport() {
    UnpackSystemConfigureParam(m_ConfigImage.data(), &m_Config);
    if (sampleWindow_) {
        const auto& p = m_Config.param;
        sampleWindow_->MoveFrame(QRect(p.SamplingPosX - 5, p.SamplingPosY - 5, p.SignWidth + 10, p.SignHeight + 10));
    }
    IdentifyModule();
    LoadPagesFromRecord();
    // The pages show what the card took: nothing on them is unsent.
    m_nUnsentChanges = 0;
    std::copy(std::begin(m_Config.param.ProtocolVersionNumber), std::end(m_Config.param.ProtocolVersionNumber),
              m_nProtocolVersion.begin());
}

void CCorvalinderDlg::OnExportBin() {
    // The worker serves one file job: an export asked for while an import or export runs
    // would be dropped when that job ends, so it is refused, before a file is chosen (the
    // running job's result follows in the status line).
    if (FileJobRunning()) {
        SetStatusString(224);
        return;
    }
    // The file would pass for the connected card's parameters: not while the image holds
    // another card's bytes (a later import would write them onto this card).
    const auto imageOfOtherCard = [this] {
        if (m_bPagesOfOtherCard == 0) return false;
        SetStatusText(std::string(kExportNotSaved) + PagesOfOtherCardText());
        return true;
    };
    if (imageOfOtherCard()) return;
    const FileDialogResult chosen = ShowFileDialog(this, BinFileRequest(FileDialogRequest::Kind::Save));
    if (!chosen.accepted || chosen.files.empty()) return;
    if (FileJobRunning()) {
        SetStatusString(224);
        MessageBox(this, "\"" + chosen.files.front() + "\" was not written: " + kBusyMeanwhile, "",
                   MB_OK | MB_ICONWARNING);
        return;
    }
    // The target may have changed while the file was chosen.
    if (imageOfOtherCard()) return;
    SetStatusString(543);
    // An export that an exception ends leaves no "please wait" in the status line.
    try {
        m_strBinPath = chosen.files.front();
        // The image as a send would write it: the pages' values, packed, the preserved bytes back.
        if (pages_) pages_->SaveToConfig();
        PackSystemConfigureParam(&m_Config, m_ConfigImage.data());
        RestorePreservedBytes();
        // The worker writes a copy: a change handler may pack the image again meanwhile.
        WorkerJob job;
        job.image = m_ConfigImage;
        ShowJobStatus(RunWorkerJob(kExportState, std::move(job)));
    } catch (...) {
        SetStatusText(kExportStopped);
        throw;
    }
}

void CCorvalinderDlg::ExportBin() {
    const WorkerJobEnd end(m_nWorkerState);
    try {
        if (const std::string failure = WriteConfigBinFile(m_strBinPath, job_.image); failure.empty())
            job_.statusId = 482;
        else
            job_.statusText = std::string(kExportCreateFailed) + " " + failure;
    } catch (...) {
        job_.error = std::current_exception();
    }
}

}  // namespace configtool
