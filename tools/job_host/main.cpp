// Sends a document (message, schedule or picture) to the sign of the communication
// settings, or to the target group of the address book, with Send, Quick Send and Adjust
// Time, and installs firmware and fonts, each behind the progress window:
// job_host [document]
#include <QApplication>
#include <QCheckBox>
#include <QDialog>
#include <QDialogButtonBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QMainWindow>
#include <QPushButton>
#include <QRadioButton>
#include <QVBoxLayout>
#include <cctype>
#include <exception>
#include <memory>

#include "platform/ui/application.h"
#include "platform/ui/dialog_hook.h"
#include "signsoft/base/file_routines.h"
#include "signsoft/comm/comm_sign.h"
#include "signsoft/jobs/address_book.h"
#include "signsoft/jobs/comm_thread.h"
#include "signsoft/jobs/install_thread.h"
#include "signsoft/jobs/progress_form.h"
#include "signsoft/jobs/send_document.h"

namespace {

std::unique_ptr<TSendDocument> OpenDocument(const std::string& path) {
    // The extension runs from the last dot and keeps it. With no dot it is empty, and the file is
    // taken as a picture.
    std::string ext = path.substr(path.find_last_of('.') == std::string::npos ? path.size() : path.find_last_of('.'));
    for (char& c : ext) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    if (ext == ".qvt") return std::make_unique<TTextSendDocument>(path);
    if (ext == ".rdf") {
        auto schedule = std::make_unique<TScheduleSendDocument>(path);
        // A schedule is prepared with BeforeSend as soon as it opens, before any job uses it.
        schedule->BeforeSend();
        return schedule;
    }
    // Every extension other than .qvt and .rdf falls through to the picture document, unknown ones
    // included.
    return std::make_unique<TImageSendDocument>(path);
}

// What to install: the sign's file system formatted, a firmware file, or the fonts that
// "fontlist.txt" in the per-user folder lists; through the sign's boot loader or as the
// sign's disk image.
class InstallChoice : public QDialog {
public:
    explicit InstallChoice(QWidget* parent) : QDialog(parent) {
        setWindowTitle("Update Firmware & MCS Fonts");
        auto* layout = new QVBoxLayout(this);
        format = new QRadioButton("Format the file system of the sign", this);
        firmware = new QRadioButton("I want to update Firmware on the sign.", this);
        fonts = new QRadioButton("I want to update MCS fonts on the sign.", this);
        // The three radio buttons share the dialog as parent, so Qt keeps them mutually exclusive.
        // Fonts is the default.
        fonts->setChecked(true);
        file = new QLineEdit(this);
        auto* browse = new QPushButton("Browse", this);
        connect(browse, &QPushButton::clicked, this, [this] {
            platform::FileDialogRequest request;
            request.title = "Firmware file";
            request.filter = "System Files(*.sys)|*.sys|All Files(*.*)|*.*";
            const platform::FileDialogResult result = platform::ShowFileDialog(this, request);
            // A cancelled dialog, or one that returns no file, leaves the field as it was.
            if (result.accepted && !result.files.empty()) file->setText(QString::fromStdString(result.files.front()));
        });
        bootLoader = new QCheckBox("Through the sign's boot loader", this);
        bootLoader->setChecked(true);
        auto* fileRow = new QHBoxLayout;
        fileRow->addWidget(new QLabel("Firmware file:", this));
        fileRow->addWidget(file);
        fileRow->addWidget(browse);
        auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this);
        connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
        connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
        for (QWidget* w : std::initializer_list<QWidget*>{format, firmware, fonts}) layout->addWidget(w);
        layout->addLayout(fileRow);
        // Shows where the font list is read from, in the per-user data folder.
        layout->addWidget(new QLabel(QString::fromStdString("Fonts: " + GetAppDataDir() + "fontlist.txt"), this));
        layout->addWidget(bootLoader);
        layout->addWidget(buttons);
    }

    QRadioButton *format, *firmware, *fonts;
    QLineEdit* file;
    QCheckBox* bootLoader;
};

class HostWindow : public QMainWindow {
public:
    HostWindow() {
        auto* central = new QWidget(this);
        auto* layout = new QVBoxLayout(central);
        documentLabel_ = new QLabel("No document", central);
        resultLabel_ = new QLabel(central);
        auto* buttons = new QHBoxLayout;
        // Each button calls its handler on the window and takes its place in the row, in the order
        // of the calls below.
        auto add = [&](const char* caption, auto handler) {
            auto* button = new QPushButton(caption, central);
            connect(button, &QPushButton::clicked, this, handler);
            buttons->addWidget(button);
        };
        add("Open...", [this] {
            platform::FileDialogRequest request;
            request.title = "Open";
            request.filter = "Documents (*.qvt;*.rdf;*.bmp;*.png;*.gif;*.jpg)|*.qvt;*.rdf;*.bmp;*.png;*.gif;*.jpg";
            const platform::FileDialogResult result = platform::ShowFileDialog(this, request);
            if (result.accepted && !result.files.empty()) Open(result.files.front());
        });
        add("Send", [this] { Run(TCommThread::jtSend); });
        add("Quick Send", [this] { Run(TCommThread::jtQuickSend); });
        add("Adjust Time", [this] { Run(TCommThread::jtAdjustTime); });
        add("Update Firmware && MCS Fonts...", [this] { Install(); });
        layout->addWidget(documentLabel_);
        layout->addLayout(buttons);
        layout->addWidget(resultLabel_);
        setCentralWidget(central);
        setWindowTitle("Send job");
        // One progress window is made here and reused by every Run and Install.
        progress_ = new TProgressForm(this);
    }

    void Open(const std::string& path) {
        try {
            // If OpenDocument throws, document_ is not reassigned. Only the label shows the error,
            // and the earlier document, if any, stays in place for Send.
            document_ = OpenDocument(path);
            documentLabel_->setText(QString::fromStdString(path));
        } catch (const std::exception& e) {
            documentLabel_->setText(QString::fromStdString(path + ": " + e.what()));
        }
    }

private:
    void Run(int jobType) {
        // Only Adjust Time runs without a document; Send and Quick Send need one.
        if (jobType != TCommThread::jtAdjustTime && !document_) {
            resultLabel_->setText("Open a document first.");
            return;
        }
        // The job lives on the stack. Execute blocks until it ends or is cancelled, so it outlives
        // the progress window's use of it.
        TCommThread job;
        job.JobType = jobType;
        job.Document = document_.get();
        // The progress window and the job are linked both ways before Start, so the job's first
        // reports have a window to reach.
        progress_->SetWorker(&job);
        job.SetWindow(progress_);
        job.Start();
        const bool ended = progress_->Execute();
        // A false result from Execute is reported as cancelled. Otherwise the label gives the
        // number of signs in FailedSigns, or Done when there are none.
        resultLabel_->setText(!ended ? "Cancelled."
                              : job.FailedSigns.empty() ? "Done."
                                                        : "Failed signs: " + QString::number(job.FailedSigns.size()));
    }

    void Install() {
        InstallChoice choice(this);
        // Cancelling the choice dialog starts no job.
        if (choice.exec() != QDialog::Accepted) return;
        TInstallThread job;
        job.JobType = TInstallThread::jtInstall;
        job.FormatDisk = choice.format->isChecked();
        job.UpdateOS = choice.firmware->isChecked();
        job.UpdateFonts = choice.fonts->isChecked();
        job.FirmwareFile = choice.file->text().toStdString();
        job.BootLoader = choice.bootLoader->isChecked();
        progress_->SetWorker(&job);
        job.SetWindow(progress_);
        job.Start();
        const bool ended = progress_->Execute();
        // A Display().State of 2 is reported as Failed; any other ended state is reported as Done.
        resultLabel_->setText(!ended ? "Cancelled." : job.Display().State == 2 ? "Failed." : "Done.");
    }

    QLabel* documentLabel_;
    QLabel* resultLabel_;
    TProgressForm* progress_;
    std::unique_ptr<TSendDocument> document_;
};

}  // namespace

int main(int argc, char** argv) {
    // The dispatcher is created before any window exists.
    platform::Application::Instance();
    try {
        // The address book is loaded before the window, so Send and Quick Send see its target
        // group.
        ProgramAddressBook().LoadFromFile(AddressBookPath());
    } catch (const std::exception&) {
        // An unreadable book leaves the address book empty.
    }
    HostWindow window;
    // Only the first argument is opened. If it fails, the error shows in the document label rather
    // than ending the program.
    if (argc > 1) window.Open(argv[1]);
    window.resize(480, 140);
    window.show();
    return platform::Application::Run();
}
