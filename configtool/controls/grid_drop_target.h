#pragma once
#include <QObject>
#include <string>

class CGridCtrl;

// Connects a grid to Qt's drag and drop as the receiver of drops: it hands enter, move,
// leave and drop over its grid to the grid's OnDragEnter ... OnDrop.
class CGridDropTarget : public QObject {
public:
    CGridDropTarget() = default;
    ~CGridDropTarget() override;

    // Registers once for the grid; false when already registered or given no grid.
    bool Register(CGridCtrl* grid);
    void Revoke();
    bool IsRegistered() const { return m_bRegistered; }

    // Runs a drag of the text from the grid with Qt and answers the drop effect.
    static int RunDrag(CGridCtrl& source, const std::u16string& text);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    CGridCtrl* m_pGridCtrl = nullptr;
    bool m_bRegistered = false;
};
