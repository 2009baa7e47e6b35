#pragma once
#include <QDialog>
#include <QWidget>
#include <array>
#include <cstdint>
#include <optional>
#include <string>

#include "configtool/core/config_image.h"

class QComboBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QRadioButton;

namespace configtool {

class CCorvalinderDlg;
class CDlg_Init;
struct FirmwareNumbers;

// The wizard's first page (template 189): the link to the card (serial port and address,
// or LAN host and port). A change of address, port or baud rate runs the card verification
// again.
class CDlg_Init_GetOrderNumber : public QWidget {
public:
    static constexpr int kTemplateId = 189;
    CDlg_Init_GetOrderNumber(CDlg_Init& wizard, CCorvalinderDlg& main);

    // Fills the fields from the main dialog and starts the verification's 50 ms timer.
    void OnInitDialog();
    // Enables the fields of the current link mode (serial or LAN) and hides the others'.
    void EnableModeControls(bool enable);
    // The COM combo's selection (empty when none).
    std::string SelectedComPort() const;
    // The baud box shows the rate being tried; a rate the list lacks is added to it.
    void ShowBaudRate(int rate);

    QComboBox* m_comboComPort;
    QComboBox* m_comboBaud;
    QLineEdit* m_editAddress;
    QLineEdit* m_editHost;
    QLineEdit* m_editPort;
    QRadioButton* m_radioSerial;
    QRadioButton* m_radioLan;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    void OnAddressChange();
    void OnComPortChange();
    void OnBaudChange();
    void OnModeChange();
    void OnHostChange();
    void OnPortChange();

    CDlg_Init& wizard_;
    CCorvalinderDlg& main_;
    bool m_bInitialised = false;
};

// The wizard's second page (template 190): the INI or .bin file that initialises a card
// without valid parameters.
class CDlg_Init_SendIniParam : public QWidget {
public:
    static constexpr int kTemplateId = 190;
    explicit CDlg_Init_SendIniParam(CCorvalinderDlg& main);

    std::string Path() const;
    QLineEdit* m_editPath;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    void OnBrowse();
    CCorvalinderDlg& main_;
};

// The start-up wizard (template 188): makes sure a transmitting card answers, finding the
// serial baud rate by itself, and reads the card's whole parameter memory into the main
// dialog. A card without valid parameters can be initialised from a parameter INI file or
// a 4,096-byte .bin image on the second page. Only an OK ending lets the tool go on.
class CDlg_Init : public QDialog {
public:
    static constexpr int kTemplateId = 188;
    enum Step { kVerification = 0, kInitialisation = 1 };

    CDlg_Init(CCorvalinderDlg& main, FirmwareNumbers& firmware, QWidget* parent = nullptr);
    ~CDlg_Init() override;

    // Step 0: finds the card and reads its parameters; ends the wizard with OK when the
    // card holds valid ones.
    void RunVerification();
    // Step 1: sends the chosen file to the card and saves it there.
    void RunInitialisation();
    void ShowStep(int step);
    void OnNext();
    void OnPrev();
    void OnAbort();

    int Step() const { return m_nStep; }
    std::string StatusText() const;
    // How long the final status stays before the wizard ends (1.5 s; tests shorten it).
    static void SetEndDelayMs(int ms);

    CDlg_Init_GetOrderNumber* m_pageGetOrderNumber;
    CDlg_Init_SendIniParam* m_pageSendIniParam;

protected:
    void closeEvent(QCloseEvent* event) override;

private:
    void SetStatus(const std::string& text);
    void SetStatusString(int id);
    // Opens the link of the current mode: StartCom or SetIPAddress; 0 when it did not open.
    int16_t OpenLink(int baudRate);
    void EndWithOk();
    void Pause(int ms);
    void FailVerification();
    // Gives the controls back for another try and shows the status text statusId.
    void ShowVerificationFailure(int statusId);
    void FailSend();
    // The bodies of RunVerification and RunInitialisation.
    void VerifyPasses();
    void SendInitialisationFile();
    // Runs step; when an exception ends it, fail leaves the wizard usable (unless it was
    // closed) and the exception goes on.
    void RunStep(void (CDlg_Init::*step)(), void (CDlg_Init::*fail)());

    CCorvalinderDlg& main_;
    FirmwareNumbers& firmware_;
    QLabel* status_;
    QPushButton* next_;
    QPushButton* prev_;
    QPushButton* abort_;
    int m_bAbort = 0;
    int m_nStep = kVerification;
    bool verifying_ = false;
    bool verifyAgain_ = false;
    bool closed_ = false;
    std::array<uint8_t, 4> cardVersion_{};  // the protocol version the last verification read
    // The areas (image bytes 1024-4095) of a card without a base block, when the last
    // verification read them all.
    std::optional<ConfigMemoryImage> cardAreas_;
};

}  // namespace configtool
