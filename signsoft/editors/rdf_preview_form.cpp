/*
 * Hosts a schedule window's TAdvPreview in a tool window and keeps the window's place in the
 * registry. SetPreview reparents the given preview into the zero-margin layout and detaches the
 * previous one without deleting it. The default 320 x 120 size holds wherever ReadPlacement stops
 * early. Only the first form made becomes RdfPreviewForm, and only that form clears it.
 */
#include "signsoft/editors/rdf_preview_form.h"

#include <QVBoxLayout>
#include <exception>

#include "platform/core/registry.h"
#include "signsoft/editors/rdf_preview.h"
#include "signsoft/sign/sign_address.h"

TRdfPreviewForm* RdfPreviewForm = nullptr;

namespace {

constexpr int kPreviewColor = 14606293;

}  // namespace

TRdfPreviewForm::TRdfPreviewForm(QWidget* parent) : QWidget(parent, Qt::Tool) {
    setWindowTitle(QStringLiteral("Script Preview"));
    setAutoFillBackground(true);
    QPalette pal = palette();
    // The constant is split COLORREF-style: the low byte is red, the next green, the third blue.
    pal.setColor(QPalette::Window, QColor(kPreviewColor & 0xFF, (kPreviewColor >> 8) & 0xFF, (kPreviewColor >> 16) & 0xFF));
    setPalette(pal);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    resize(320, 120);
    ReadPlacement();
    if (!RdfPreviewForm) RdfPreviewForm = this;
}

TRdfPreviewForm::~TRdfPreviewForm() {
    WritePlacement();
    // Detaching first keeps Qt's deletion of children from destroying a preview that belongs to a
    // schedule window.
    SetPreview(nullptr);  // not ours: its schedule window frees it
    if (RdfPreviewForm == this) RdfPreviewForm = nullptr;
}

TAdvPreview* TRdfPreviewForm::Preview() const { return static_cast<TAdvPreview*>(preview_.data()); }

void TRdfPreviewForm::SetPreview(TAdvPreview* preview) {
    // Passing the preview already hosted leaves it in place.
    if (preview_ && preview_ != preview) {
        layout()->removeWidget(preview_);
        preview_->hide();
        // It is hidden before unparenting, because a widget without a parent becomes a top-level
        // window.
        preview_->setParent(nullptr);
    }
    preview_ = preview;
    if (!preview) return;
    if (preview->parentWidget() != this) {
        preview->setParent(this);
        layout()->addWidget(preview);
    }
    preview->show();
}

// Each value in turn; the first missing or unreadable one ends the reading.
void TRdfPreviewForm::ReadPlacement() {
    try {
        platform::Registry reg;
        if (!reg.OpenKeyReadOnly(RegistryRdfKey)) return;
        // Left is applied before top is read, so a failed read of top leaves only the left
        // applied.
        QRect r = geometry();
        r.moveLeft(reg.ReadInteger("Preview2Left"));
        move(r.topLeft());
        r.moveTop(reg.ReadInteger("Preview2Top"));
        move(r.topLeft());
        resize(reg.ReadInteger("Preview2Width"), height());
        resize(width(), reg.ReadInteger("Preview2Height"));
        if (reg.ReadBool("Preview2Maximized")) setWindowState(windowState() | Qt::WindowMaximized);
    } catch (const std::exception&) {
    }
}

void TRdfPreviewForm::WritePlacement() {
    try {
        platform::Registry reg;
        if (!reg.OpenKey(RegistryRdfKey, true)) return;
        const bool maximized = isMaximized();
        // The geometry is stored only in the normal state, so a maximized or minimized size never
        // replaces the normal one; the maximized flag is always written.
        if (!maximized && !isMinimized()) {
            reg.WriteInteger("Preview2Left", x());
            reg.WriteInteger("Preview2Top", y());
            reg.WriteInteger("Preview2Width", width());
            reg.WriteInteger("Preview2Height", height());
        }
        reg.WriteBool("Preview2Maximized", maximized);
    } catch (const std::exception&) {
    }
}
