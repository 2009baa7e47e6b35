/*
 * Builds a page with a large grid of pseudo-random numbers, a status line and a print button, and
 * shows on that line what the grid sends back. The constructor lays out the widgets and fills the
 * grid once. The grid's WM_NOTIFY messages reach WndProc, which names the clicked or edited cell.
 * The button runs Print, which shows the page count or the error it caught.
 */
#include "tools/controls_demo/grid_page.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>
#include <exception>

#include "configtool/controls/grid_ctrl.h"
#include "platform/ui/dialog_hook.h"
#include "platform/ui/print_job.h"

GridPage::GridPage(QWidget* parent) : QWidget(parent), MessageWindow(this) {
    auto* layout = new QVBoxLayout(this);
    grid_ = new CGridCtrl(this);
    grid_->SetControlId(1000);
    layout->addWidget(grid_, 1);
    auto* bottom = new QHBoxLayout;
    status_ = new QLabel("Click a header to sort by its column; type or press F2 to edit a cell.");
    bottom->addWidget(status_, 1);
    auto* print = new QPushButton("Print...");
    bottom->addWidget(print);
    layout->addLayout(bottom);
    connect(print, &QPushButton::clicked, this, [this] { Print(); });
    Fill();
}

// Every WM_NOTIFY is read as an NM_GRIDVIEW. Codes other than a click or an ended edit still
// return 0 and never reach DefWindowProc.
platform::LRESULT GridPage::WndProc(platform::UINT message, platform::WPARAM wParam, platform::LPARAM lParam) {
    if (message == platform::WM_NOTIFY) {
        const auto* nm = reinterpret_cast<const NM_GRIDVIEW*>(lParam);
        if (nm->hdr.code == NM_CLICK || nm->hdr.code == LVN_ENDLABELEDITW)
            status_->setText(QString("%1 row %2, column %3")
                                 .arg(nm->hdr.code == NM_CLICK ? "Clicked" : "Edited")
                                 .arg(nm->iRow)
                                 .arg(nm->iColumn));
        return 0;
    }
    return DefWindowProc(message, wParam, lParam);
}

void GridPage::Fill() {
    // Redraw stays off while the 10000 x 50 cells are set and is turned back on at the end.
    grid_->SetRedraw(false);
    grid_->SetColumnCount(kCols);
    grid_->SetRowCount(kRows);
    grid_->SetFixedRowCount(1);
    grid_->SetFixedColumnCount(1);
    grid_->SetHeaderSort(true);
    uint32_t seed = 2024;
    for (int c = 1; c < kCols; ++c) grid_->SetItemText(0, c, QString("Column %1").arg(c).toStdU16String());
    grid_->SetItemText(0, 0, u"Row");
    for (int r = 1; r < kRows; ++r) {
        grid_->SetItemText(r, 0, QString::number(r).toStdU16String());
        for (int c = 1; c < kCols; ++c) {
            // A 32-bit linear congruential step that wraps modulo 2^32 from a fixed seed, so every
            // run shows the same grid. Only the top 16 bits are shown, a value from 0 to 65535.
            // From 2024 the first step gives 87935527, so cell (1, 1) reads 1341.
            seed = seed * 1664525 + 1013904223;
            grid_->SetItemText(r, c, QString::number(seed >> 16).toStdU16String());
        }
    }
    grid_->SetItemFormat(0, 0, platform::DT_CENTER | platform::DT_VCENTER | platform::DT_SINGLELINE);
    grid_->AutoSizeColumn(0);
    grid_->SetRedraw(true, true);
    grid_->ClearModified();
}

void GridPage::Print() {
    try {
        platform::PrintSettings settings;
        settings.documentName = "Grid";
        // A std::exception from preparing or printing is shown in an error box and does not leave
        // the slot.
        const int pages = grid_->Print(settings);
        status_->setText(QString("Printed %1 pages.").arg(pages));
    } catch (const std::exception& e) {
        platform::MessageBox(this, e.what(), "Print", platform::MB_OK | platform::MB_ICONERROR);
    }
}
