#pragma once
#include <QFrame>
#include <cstdint>
#include <string>

class QLabel;
class QLineEdit;

// An IPv4 address in four boxes separated by dots, of a fixed size. Only digits go into a
// box; a blank or "." goes on to the next box, and so does a third digit. Backspace, Home,
// End and the arrow keys move across the boxes as if they were one line.
class TIpEdit : public QFrame {
public:
    static constexpr int kWidth = 121;
    static constexpr int kHeight = 21;
    // Each box lies between two dots.
    static constexpr int kBoxWidth = 21;
    // The address the boxes start with.
    static constexpr const char* kInitialAddress = "192.168.1.1";

    explicit TIpEdit(QWidget* parent = nullptr);

    // "a.b.c.d" of the four boxes' numbers (a box that is no number gives 0).
    std::string Address() const;
    // Splits text at its first three dots into the boxes; missing parts leave boxes empty.
    void SetAddress(const std::string& text);
    // The address with its first number in the lowest byte, each number modulo 256.
    uint32_t GetNumeric() const;
    // The lowest byte into the first box, and so on.
    void SetNumeric(uint32_t value);
    // The first box (0 to 3) whose number is above 255; -1 when every number fits a byte.
    int BoxAbove255() const;

    QLineEdit* Boxes[4];
    QLabel* Dots[3];

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    int BoxNumber(int box) const;
    // Puts the caret into box at position (-1: the end; -2: the whole text selected).
    void MoveTo(int box, int position);

    // The box a third digit has just moved to (-1: none). A dot or blank typed next in it
    // only ends the number before and stays.
    int advancedTo_ = -1;
};
