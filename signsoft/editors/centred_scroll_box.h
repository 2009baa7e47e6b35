#pragma once
#include <QScrollArea>

// A scroll box that shows one widget of a fixed size: centred while it is smaller than
// the visible area, scrolled while it is larger.
class TCentredScrollBox : public QScrollArea {
public:
    explicit TCentredScrollBox(QWidget* parent = nullptr);

    // The widget shown; the scroll box takes it over.
    void SetContent(QWidget* content);
    QWidget* Content() const { return content_; }
    // Gives the content its size, scrolls to the top left and centres it.
    void SetContentSize(int width, int height);
    // The colour around the content.
    void SetColor(const QColor& color);

protected:
    void resizeEvent(QResizeEvent* event) override;

private:
    void Place();

    QWidget* holder_;
    QWidget* content_ = nullptr;
};
