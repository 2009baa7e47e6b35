#include "tools/controls_demo/demo_dialog.h"

#include <QDialogButtonBox>
#include <QPushButton>
#include <QScrollArea>
#include <QTabWidget>
#include <QVBoxLayout>

#include "tools/controls_demo/grid_page.h"
#include "tools/controls_demo/skinned_controls_page.h"

DemoDialog::DemoDialog(QWidget* parent) : QDialog(parent) {
    setWindowTitle("Controls demo");
    auto* layout = new QVBoxLayout(this);
    tabs_ = new QTabWidget(this);
    grid_ = new GridPage;
    tabs_->addTab(grid_, "Grid");
    // The skinned controls stand on fixed places; the page stays centred in a larger window
    // and can be scrolled in a smaller one.
    skinned_ = new SkinnedControlsPage;
    auto* scroller = new QScrollArea;
    scroller->setFrameShape(QFrame::NoFrame);
    scroller->setAlignment(Qt::AlignCenter);
    scroller->setWidget(skinned_);
    tabs_->addTab(scroller, "Skinned controls");
    layout->addWidget(tabs_, 1);
    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Close, this);
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::accept);
    layout->addWidget(buttons);
    resize(1000, 700);
}
