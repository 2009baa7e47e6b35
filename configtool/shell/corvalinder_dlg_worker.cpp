// The main dialog's worker thread: BIN import (read a .bin file and send it to the card)
// and BIN export (write the card image to a .bin file), while the user-interface thread
// keeps serving its messages.
#include <QCoreApplication>
#include <QEvent>
#include <algorithm>
#include <chrono>
#include <string>
#include <thread>

#include "configtool/shell/corvalinder_dlg.h"
#include "platform/io/thread.h"
#include "platform/ui/application.h"
#include "platform/ui/dialog_hook.h"

using namespace platform;

namespace configtool {

namespace {

constexpr int kImportState = 1;
constexpr int kExportState = 2;
constexpr char kBinFilter[] = "Bin Files (*.bin)|*.bin||";
constexpr char kInvalidBinFile[] = "Invalid Bin configure file, please check and try again!";
constexpr char kExportCreateFailed[] = "Export BIN configure parameters failed because of create file error!";
constexpr char kImportPartlyWritten[] =
    "The card holds the file's first 1,024 bytes but not all the rest; the pages show the file: Send To LED "
    "writes it again.";
constexpr char kImportNotConfirmed[] = "The BIN file was not imported; nothing was sent.";

// The status text that refuses a .bin file for the reason its reader gave.
std::string BinFileRefusal(const std::string& reason) { return std::string(kInvalidBinFile) + " " + reason; }

std::string VersionText(const uint8_t* version) {
    return std::to_string(version[0]) + "." + std::to_string(version[1]) + "." + std::to_string(version[2]);
}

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
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
}

void CCorvalinderDlg::WaitForWorker() {
    // The worker may need this thread (status texts, a control that pumps): serve it.
    while (m_nWorkerState != 0) {
        Application::ProcessMessages();
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    // The worker's last status text is on its way here.
    QCoreApplication::sendPostedEvents(this, QEvent::MetaCall);
}

void CCorvalinderDlg::OnImportBin() {
    const FileDialogResult chosen = ShowFileDialog(this, BinFileRequest(FileDialogRequest::Kind::Open));
    if (!chosen.accepted || chosen.files.empty()) return;
    // One file job at a time (the worker serves one), and the import writes to the card:
    // one card operation at a time.
    if (m_nWorkerState != 0 || m_bBusy.exchange(1) != 0) {
        SetStatusString(224);
        return;
    }
    m_strBinPath = chosen.files.front();
    // A file that is no parameter image is refused before any question and before the worker
    // starts: nothing is sent.
    ConfigMemoryImage file{};
    if (const std::string refused = ReadImportedBinFile(m_strBinPath, file); !refused.empty()) {
        SetStatusText(BinFileRefusal(refused));
        EndGuarded();
        return;
    }
    if (!ConfirmBinProtocol(file)) {
        SetStatusText(kImportNotConfirmed);
        EndGuarded();
        return;
    }
    SetStatusString(546);
    if (!m_pWorkerThread) {  // no worker yet: the work runs here
        m_nWorkerState = kImportState;
        ImportAndSendBin();
    } else {
        m_nWorkerState = kImportState;
        WaitForWorker();
    }
    EndGuarded();
    AfterImport();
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
    ConfigMemoryImage buffer{};
    // Read again as it is now: nothing is sent when the file was replaced by one of another
    // size (a cut file would write zeros over the rest of the card).
    if (const std::string refused = ReadImportedBinFile(m_strBinPath, buffer); !refused.empty()) {
        SetStatusText(BinFileRefusal(refused));
        m_nWorkerState = 0;
        return;
    }
    // The extended buffer holds what the file has beyond the base block, zeros elsewhere.
    const uint8_t* extended = buffer.data() + kBaseBlockSize;
    OpenTransaction();
    if (m_wndCardControl.SetSystemConfigureParam(m_nCardAddress, buffer.data(), kBaseBlockSize) != 0) {
        SetStatusString(216);
    } else {
        // The card took the file's base block: the tool takes the whole file, so that the
        // pages never show a base block the card no longer holds, and a later send writes
        // the rest when the extended write fails.
        m_ConfigImage = buffer;
        RefreshPreservedBytes();
        m_bPagesOfOtherCard = 0;
        if (m_wndCardControl.SetSystemConfigureParamExtra(m_nCardAddress, kBaseBlockSize,
                                                          kConfigImageSize - kBaseBlockSize, extended) == 0)
            SetStatusString(481);
        else
            SetStatusText(GetStringTableText(536) + " " + kImportPartlyWritten);
    }
    CloseTransaction();
    m_nWorkerState = 0;
}

void CCorvalinderDlg::AfterImport() {
    UnpackSystemConfigureParam(m_ConfigImage.data(), &m_Config);
    if (sampleWindow_) {
        const auto& p = m_Config.param;
        sampleWindow_->MoveFrame(QRect(p.SamplingPosX - 5, p.SamplingPosY - 5, p.SignWidth + 10, p.SignHeight + 10));
    }
    IdentifyModule();
    LoadPagesFromRecord();
    std::copy(std::begin(m_Config.param.ProtocolVersionNumber), std::end(m_Config.param.ProtocolVersionNumber),
              m_nProtocolVersion.begin());
}

void CCorvalinderDlg::OnExportBin() {
    const FileDialogResult chosen = ShowFileDialog(this, BinFileRequest(FileDialogRequest::Kind::Save));
    if (!chosen.accepted || chosen.files.empty()) return;
    // The worker serves one file job: an export asked for while an import or export runs
    // would be dropped when that job ends, so it is refused.
    if (m_nWorkerState != 0) {
        SetStatusString(224);
        return;
    }
    SetStatusString(543);
    m_strBinPath = chosen.files.front();
    // The image as a send would write it: the pages' values, packed, the preserved bytes back.
    if (pages_) pages_->SaveToConfig();
    PackSystemConfigureParam(&m_Config, m_ConfigImage.data());
    RestorePreservedBytes();
    m_nWorkerState = kExportState;
    if (!m_pWorkerThread)
        ExportBin();
    else
        WaitForWorker();
}

void CCorvalinderDlg::ExportBin() {
    if (const std::string failure = WriteConfigBinFile(m_strBinPath, m_ConfigImage); failure.empty())
        SetStatusString(482);
    else
        SetStatusText(std::string(kExportCreateFailed) + " " + failure);
    m_nWorkerState = 0;
}

}  // namespace configtool
