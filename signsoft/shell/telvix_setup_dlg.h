#pragma once
#include <QDialog>
#include <memory>
#include <string>
#include <vector>

#include "signsoft/jobs/telvix_thread.h"

class QComboBox;
class QLineEdit;
class QPushButton;
class TIpEdit;

// "Telvix Setup": writes a new network and serial configuration into a serial-to-Ethernet
// box. Send makes the box's record from the dialog and hands it to a TTelvixThread, which
// connects to the box's current address and writes it; a good send is remembered under
// \Telvix.
class TTelvixSetupDlg : public QDialog {
public:
    explicit TTelvixSetupDlg(QWidget* parent = nullptr);
    // Threads still running are stopped; freeing them waits for them.
    ~TTelvixSetupDlg() override;

    // Fills the dialog from \Telvix and shows it modally.
    void Execute();
    void SendClick();
    void DefaultClick();
    // The record of the dialog's values; false, after telling the user, when an address
    // holds a number above 255.
    bool MakeRecord(TTelvixConfig& config);
    // The running thread (null when none).
    TTelvixThread* Thread() const { return thread_.get(); }

    QLineEdit* Edit1;  // the box's current address
    QLineEdit* Edit2;  // its port
    TIpEdit* IpEdit1;  // the new IP address
    TIpEdit* IpEdit2;  // subnet mask
    TIpEdit* IpEdit3;  // gateway
    QLineEdit* Edit3;  // the new port
    QComboBox* ComboBox1;
    QPushButton* btnDefault;
    QPushButton* btnSend;
    QPushButton* btnClose;

protected:
    // "Close" and the close box: a running thread is stopped and let go.
    void done(int result) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    // What a good send stores.
    struct TSent {
        std::string host;
        int remotePort;
        TTelvixConfig config;
    };
    void ThreadEnded(TTelvixThread& thread);
    void Reap();

    std::unique_ptr<TTelvixThread> thread_;
    TSent sent_{};
    std::vector<std::unique_ptr<TTelvixThread>> oldThreads_;
};
