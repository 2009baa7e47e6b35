/*
 * Shows the document kinds as icons in a single-selection list, with OK and Cancel buttons; a
 * double click on an item also accepts. Execute selects the first kind before it shows the dialog
 * modally. The selection handler puts the selection back whenever a click would clear it, so
 * SelectedKind reads the selected item's row and only falls back to the current row.
 */
#include "signsoft/shell/new_file_dlg.h"

#include <QDialogButtonBox>
#include <QListWidget>
#include <QPushButton>
#include <QVBoxLayout>

#include "signsoft/shell/shell_icons.h"

TNewFileDlg::TNewFileDlg(QWidget* parent) : QDialog(parent) {
    setWindowTitle("New");
    ListView1 = new QListWidget(this);
    ListView1->setViewMode(QListView::IconMode);
    ListView1->setIconSize(QSize(32, 32));
    ListView1->setMovement(QListView::Static);
    ListView1->setResizeMode(QListView::Adjust);
    ListView1->setGridSize(QSize(80, 64));
    ListView1->setSelectionMode(QAbstractItemView::SingleSelection);
    ListView1->setEditTriggers(QAbstractItemView::NoEditTriggers);
    const char* const captions[] = {"Text", "Image", "Script", "Animation"};
    // Items are added in kind order from nkText (0) to nkAnimation (3), so each caption index and
    // each item's row equal its TKind value.
    for (int kind = nkText; kind <= nkAnimation; ++kind)
        new QListWidgetItem(DocumentKindIcon(kind), captions[kind], ListView1);
    // A click on the empty area would clear the selection: the previous kind stays.
    connect(ListView1, &QListWidget::itemSelectionChanged, this, [this] {
        if (ListView1->selectedItems().isEmpty() && ListView1->currentItem())
            ListView1->currentItem()->setSelected(true);
    });
    connect(ListView1, &QListWidget::itemDoubleClicked, this, &QDialog::accept);

    auto* buttons = new QDialogButtonBox(this);
    OKButton = buttons->addButton("OK", QDialogButtonBox::AcceptRole);
    CancelButton = buttons->addButton("Cancel", QDialogButtonBox::RejectRole);
    OKButton->setDefault(true);
    connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(ListView1);
    layout->addWidget(buttons);
    resize(360, 200);
}

bool TNewFileDlg::Execute() {
    // Each call starts again from the first kind (Text), whatever was chosen in an earlier call.
    ListView1->setCurrentRow(0);
    ListView1->item(0)->setSelected(true);
    ListView1->setFocus();
    return exec() == QDialog::Accepted;
}

int TNewFileDlg::SelectedKind() const {
    const auto selected = ListView1->selectedItems();
    // The row of an item is its TKind value because the items were added in kind order.
    return selected.isEmpty() ? ListView1->currentRow() : ListView1->row(selected.first());
}
