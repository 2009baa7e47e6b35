#pragma once
#include <QLineEdit>
#include <string>

#include "configtool/controls/grid_types.h"
#include "platform/gdi/geometry.h"
#include "platform/ui/message_window.h"

class CGridCtrl;

// The editor laid over a grid cell while it is edited. It reports the edited text to
// the grid with LVN_ENDLABELEDITW when it loses the focus, and then closes itself.
class CInPlaceEdit : public QLineEdit, public platform::MessageWindow {
public:
    enum class Align { Left, Center, Right };

    // firstChar: VK_LBUTTON when the mouse started the edit, else the key that did.
    CInPlaceEdit(CGridCtrl* grid, platform::Rect rect, Align align, UINT id, int row, int col,
                 std::u16string initialText, UINT firstChar);
    ~CInPlaceEdit() override;

    // Reports the text to the grid and closes; later calls do nothing.
    void EndEdit();
    // The cell went away: closes without reporting.
    void Abandon();

    int GetRow() const { return m_nRow; }
    int GetColumn() const { return m_nColumn; }
    UINT GetLastChar() const { return m_nLastChar; }

    LRESULT WndProc(UINT message, WPARAM wParam, LPARAM lParam) override;

protected:
    bool event(QEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void focusOutEvent(QFocusEvent* event) override;

private:
    // Remembers the key that ends the edit and gives the focus back to the grid.
    void Leave(UINT key);
    void Type(QChar ch);
    void GrowToFit();
    void Close();

    CGridCtrl* m_pGrid;
    int m_nRow;
    int m_nColumn;
    std::u16string m_sInitText;
    UINT m_nLastChar = 0;
    bool m_bExitOnArrows;
    platform::Rect m_Rect;
    bool m_bEnded = false;
};
