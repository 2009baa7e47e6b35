#pragma once
#include <QDialog>
#include <string>
#include <vector>

#include "signsoft/jobs/sign_file_checks.h"
#include "signsoft/shell/sign_job_run.h"

class QLabel;
class QPushButton;
class QTimer;
class QTreeWidget;
class QTreeWidgetItem;

// "Sign File Manager": the directory of the sign's file system, with sending local files to
// the sign, reading sign files into a local folder, renaming and removing sign files, and
// restarting the sign. Every file operation is a maintenance job behind the progress
// window; the window collects the names and shows the result. One lives for the whole run.
class TFilemanForm : public QDialog {
public:
    // How long Restart waits for a link another job holds.
    static constexpr int kLinkWaitMs = 10000;

    explicit TFilemanForm(TRunSignJob runJob, QWidget* parent = nullptr);

    // Reads the directory, then shows the window modally.
    void Execute();
    // Empties the list and the summary and reads the sign's directory (job 10).
    void ReadDirectory();
    // "&Add": local files chosen by the user go to the sign (job 8).
    void AddClick();
    // "&Read": the selected sign files go into a folder the user chooses (job 9).
    void ReadClick();
    // "Re&move": the selected sign files are removed (job 12).
    void RemoveClick();
    // "Re&start": the restart command on the program's link, without a job.
    void RestartClick();
    // A row's caption was edited: the sign file is renamed (job 11) or the edit refused.
    void RowEdited(QTreeWidgetItem* item);

    // The sign file name of a row (as the sign spells it).
    static std::string RowName(const QTreeWidgetItem* item);
    // The names of the selected rows, in list order.
    std::vector<std::string> SelectedNames() const;

    QLabel* Label1;
    QTreeWidget* ListView1;
    QPushButton* BnAdd;
    QPushButton* BnRead;
    QPushButton* BnRemove;
    QPushButton* BnRefesh;
    QPushButton* bnReset;
    QPushButton* BnExit;

    // How long Restart waits for a link another job holds (tests shorten it).
    int LinkWaitMs = kLinkWaitMs;

protected:
    // The list's clicks and F2: what starts a rename.
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void AddRow(const std::string& name, const std::string& time, const std::string& size);
    void SelectionChanged();
    // Widens the name column to the widest name listed.
    void FitNameColumn();
    void ErrorBox(const std::string& text);
    // False (after saying why) when one of the names may not go to or come from the sign.
    bool CheckNames(const std::vector<std::string>& names);
    void CloseClick();
    // The row is current and the only one selected.
    bool AloneSelected(const QTreeWidgetItem* item) const;
    // Starts editing the name of the row, when it is still the one selected and current.
    void BeginRename(QTreeWidgetItem* item);

    TRunSignJob runJob_;
    bool filling_ = false;
    // A press on the row that already was the one selected: its click starts a rename once
    // no double click has followed within the double-click time.
    QTreeWidgetItem* renameRow_ = nullptr;
    QTimer* renameTimer_;
};
