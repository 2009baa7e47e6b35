#pragma once
#include <QDialog>
#include <string>

#include "signsoft/shell/sign_job_run.h"

class QPlainTextEdit;
class QPushButton;

// "Sign Information": the sign's status lines (send job 3) as a three-column report in a
// fixed-pitch memo, refreshed on demand and exported to a text file.
class TSignInfoDlg : public QDialog {
public:
    explicit TSignInfoDlg(TRunSignJob runJob, QWidget* parent = nullptr);

    // Refresh, then the dialog modally.
    void Execute();
    // Reads the sign's lines again and shows them as report lines.
    void Refresh();
    // Writes the memo's text to a file the user names ("KVT Sign Info.txt").
    void ExportClick();

    QPlainTextEdit* Memo1;
    QPushButton* btnRefresh;
    QPushButton* exportButton;
    QPushButton* Button1;

private:
    TRunSignJob runJob_;
};

// The report line of one status line "key=value": the key's label with ":", the value as
// the user reads it (thousands separators, degree suffix, display mode, value words) and an
// extra (KB figure, raw display mode), in columns of 20, 20 and 16 characters. Empty for a
// line without a key.
std::string SignInfoReportLine(const std::string& line);
