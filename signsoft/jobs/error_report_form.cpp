/*
 * A modal dialog that lists the lines of SignErrorList in a read-only memo, which wraps its lines,
 * with a Close button. The constructor builds the widgets once. Each Execute refills the memo from
 * the list, scrolls to the first line and blocks until Close accepts the dialog.
 */
#include "signsoft/jobs/error_report_form.h"

#include <QPlainTextEdit>
#include <QPushButton>
#include <QVBoxLayout>

#include "signsoft/jobs/sign_error_list.h"

TErrorReportForm::TErrorReportForm(QWidget* parent) : QDialog(parent) {
    setWindowTitle("Errors Report");
    Memo1 = new QPlainTextEdit(this);
    Memo1->setReadOnly(true);
    Memo1->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    // Long lines wrap: scrolled sideways to its end, the memo would hide their beginnings.
    Memo1->setLineWrapMode(QPlainTextEdit::WidgetWidth);
    Button1 = new QPushButton("Close", this);
    connect(Button1, &QPushButton::clicked, this, &QDialog::accept);
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(Memo1);
    layout->addWidget(Button1, 0, Qt::AlignHCenter);
    resize(420, 260);
}

void TErrorReportForm::Execute() {
    Memo1->clear();
    for (const std::string& line : SignErrorList.Lines()) Memo1->appendPlainText(QString::fromStdString(line));
    // Without this, the view would stay at the last appended line.
    Memo1->moveCursor(QTextCursor::Start);
    exec();
}
