#pragma once
#include <QDialog>
#include <string>

class QLabel;
class QPushButton;

// "Broadcasting inhibit": shown instead of an operation that would reach every sign,
// because the configured sign address is 0.
class TBroadcastInhibitDlg : public QDialog {
public:
    explicit TBroadcastInhibitDlg(QWidget* parent = nullptr);

    // The warning for the operation (infinitive and gerund phrases, "configure the sign",
    // "configuring the sign"), as labInfo shows it.
    static std::string WarningText(const std::string& infinitive, const std::string& gerund);

    QLabel* labInfo;
    QPushButton* OKButton;
};

// Shows the warning modally.
void ShowBroadcastWarning(QWidget* parent, const std::string& infinitive, const std::string& gerund);
