#pragma once
#include <QDialog>
#include <string>

class QLabel;

// "About": the program's name and version; at the manufacturer level the link statistics.
// Typed letters, digits and blanks collect in labCommand, which the main window reads
// afterwards as a command; Enter or a click closes, Esc discards the typed text.
class TAboutDlg : public QDialog {
public:
    explicit TAboutDlg(QWidget* parent = nullptr);

    // Fills the labels for the product level and shows the box; true unless Esc closed it.
    bool Execute();
    // "Version a.b Release c Build d" of a file version "a.b.c.d"; empty when it has not
    // four parts.
    static std::string VersionText(const std::string& fileVersion);
    // What labCommand holds (UTF-8).
    std::string CommandText() const;

    QLabel* labProductName1;
    QLabel* labProductName2;
    QLabel* labVersion;
    QLabel* labCommand;
    QLabel* Image1;

protected:
    void keyPressEvent(QKeyEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
};
