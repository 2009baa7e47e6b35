#include "tools/doc_host/doc_host_window.h"

#include <QActionGroup>
#include <QLabel>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QMenuBar>
#include <QStatusBar>
#include <exception>
#include <filesystem>

#include "platform/ui/dialog_hook.h"
#include "signsoft/editors/color_pickers.h"
#include "signsoft/editors/qv_open_dialog.h"
#include "signsoft/editors/rdf_preview_form.h"
#include "signsoft/sign/sign_colors.h"
#include "tools/doc_host/document_kinds.h"

namespace {

std::string Hex(platform::COLORREF color) { return QString::asprintf("0x%06X", color).toStdString(); }

}  // namespace

// ---- DocHostHooks

void DocHostHooks::ChildActivated() {
    TMainFormStandIn::ChildActivated();
    window_.ShowStatus("ChildActivated");
}

void DocHostHooks::ChildClosed() {
    TMainFormStandIn::ChildClosed();
    window_.ShowStatus("ChildClosed");
}

void DocHostHooks::AddRecentFile(const std::string& path) {
    TMainFormStandIn::AddRecentFile(path);
    window_.ShowStatus("AddRecentFile " + path);
}

void DocHostHooks::PickForeColor() {
    TMainFormStandIn::PickForeColor();
    if (ExecuteColorPicker(SignColorType, &window_, Panes.RGBForeColor)) PanesChanged();
}

void DocHostHooks::PickBackColor() {
    TMainFormStandIn::PickBackColor();
    if (ExecuteColorPicker(SignColorType, &window_, Panes.RGBBackColor)) PanesChanged();
}

void DocHostHooks::PanesChanged() {
    TMainFormStandIn::PanesChanged();
    window_.ShowStatus("Fore " + Hex(Panes.RGBForeColor) + "  Back " + Hex(Panes.RGBBackColor) + "  " +
                       Panes.ImageSizeStatus + "  " + Panes.DrawStatus);
}

// ---- DocHostWindow

DocHostWindow::DocHostWindow()
    : hooks_(*this), area_(new QMdiArea(this)), status_(new QLabel(this)), schedulePreview_(std::make_unique<TRdfPreviewForm>(this)) {
    setWindowTitle(QStringLiteral("Document host"));
    setCentralWidget(area_);
    statusBar()->addWidget(status_, 1);
    connect(area_, &QMdiArea::subWindowActivated, this, [this](QMdiSubWindow* window) {
        if (window) hooks_.ChildActivated();
    });
    BuildMenus();
    resize(900, 650);
}

DocHostWindow::~DocHostWindow() {
    // The documents tell the hooks when they close: close them while the hooks live.
    area_->closeAllSubWindows();
    delete area_;
}

void DocHostWindow::ShowStatus(const std::string& text) { status_->setText(QString::fromStdString(text)); }

bool DocHostWindow::OpenFile(const std::string& path, std::string& error) {
    if (!std::filesystem::exists(path)) {
        error = "File not found.";
        return false;
    }
    const DocumentKind* kind = KindOfFile(path);
    if (!kind) {
        error = "Unrecognized file type.";
        return false;
    }
    try {
        QWidget* document = kind->open(hooks_, path);
        QMdiSubWindow* window = area_->addSubWindow(document);
        window->setAttribute(Qt::WA_DeleteOnClose);
        window->show();
        return true;
    } catch (const std::exception& e) {
        error = e.what();
        return false;
    }
}

void DocHostWindow::NewDocument(const DocumentKind& kind) {
    QMdiSubWindow* window = area_->addSubWindow(kind.newDocument(hooks_));
    window->setAttribute(Qt::WA_DeleteOnClose);
    window->show();
}

void DocHostWindow::OpenWithDialog() {
    TQVOpenDialog dialog(this);
    std::string patterns;
    for (const DocumentKind& kind : DocumentKinds())
        for (const std::string& ext : kind.extensions) patterns += (patterns.empty() ? "*" : ";*") + ext;
    dialog.Filter = "Documents (" + patterns + ")|" + patterns;
    if (!dialog.Execute()) return;
    std::string error;
    if (!OpenFile(dialog.FileName, error)) platform::MessageBox(this, error, "Error", platform::MB_OK | platform::MB_ICONERROR);
}

void DocHostWindow::BuildMenus() {
    QMenu* file = menuBar()->addMenu(QStringLiteral("&File"));
    for (const DocumentKind& kind : DocumentKinds())
        if (kind.newDocument)
            file->addAction(QString::fromStdString("New " + kind.name), this, [this, &kind] { NewDocument(kind); });
    file->addAction(QStringLiteral("&Open..."), QKeySequence::Open, this, [this] { OpenWithDialog(); });
    file->addAction(QStringLiteral("&Close"), this, [this] { area_->closeActiveSubWindow(); });
    file->addSeparator();
    file->addAction(QStringLiteral("E&xit"), this, &QWidget::close);

    QMenu* colours = menuBar()->addMenu(QStringLiteral("&Colours"));
    QMenu* types = colours->addMenu(QStringLiteral("Sign Colour &Type"));
    auto* group = new QActionGroup(this);
    for (int type = 0; type <= 8; ++type) {
        QAction* action = types->addAction(QString::number(type) + "  " + QString::fromUtf8(ColorTypeName(type)));
        action->setCheckable(true);
        action->setChecked(type == SignColorType);
        group->addAction(action);
        connect(action, &QAction::triggered, this, [type] { SignColorType = type; });
    }
    colours->addAction(QStringLiteral("&Foreground Colour..."), this, [this] { hooks_.PickForeColor(); });
    colours->addAction(QStringLiteral("&Background Colour..."), this, [this] { hooks_.PickBackColor(); });

    QMenu* windows = menuBar()->addMenu(QStringLiteral("&Window"));
    windows->addAction(QStringLiteral("&Cascade"), area_, &QMdiArea::cascadeSubWindows);
    windows->addAction(QStringLiteral("&Tile"), area_, &QMdiArea::tileSubWindows);
}
