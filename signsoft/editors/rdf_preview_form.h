#pragma once
#include <QPointer>
#include <QWidget>

class QCloseEvent;
class TAdvPreview;

// "Script Preview": the floating window that shows the active schedule's second preview at
// a size of the user's choice. One lives for the whole run (RdfPreviewForm); it hosts the
// preview of the schedule window that is active, which owns it. Its place is kept under
// "\Rdf" of the program's registry key.
class TRdfPreviewForm : public QWidget {
public:
    explicit TRdfPreviewForm(QWidget* parent = nullptr);
    ~TRdfPreviewForm() override;

    // Detaches the preview hosted so far, then hosts preview (nullptr: none) filling the
    // window.
    void SetPreview(TAdvPreview* preview);
    TAdvPreview* Preview() const;

private:
    void ReadPlacement();
    void WritePlacement();

    QPointer<QWidget> preview_;  // a TAdvPreview
};

// The program's preview window: set while one exists (the shell makes it at start-up).
extern TRdfPreviewForm* RdfPreviewForm;
