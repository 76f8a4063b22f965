#pragma once

#include <QColor>
#include <QIcon>
#include <QPushButton>

/// A push button that looks and behaves like a link: coloured text, optionally
/// underlined, an optional icon before it, a hover colour and the hand cursor.
class CNoxWebLink : public QPushButton {
    Q_OBJECT
public:
    /// Pixels between the icon and the text.
    static constexpr int kIconGap = 5;

    explicit CNoxWebLink(const QString& text = {}, QWidget* parent = nullptr);

    /// Each value other than -1 replaces that direction of the alignment
    /// (Qt::AlignLeft/Right/HCenter; Qt::AlignTop/Bottom/VCenter).
    void SetAlignment(int horizontal, int vertical);
    Qt::Alignment Alignment() const { return alignment_; }

    void SetTextColor(const QColor& c);
    void SetHoverColor(const QColor& c);
    void SetBackgroundColor(const QColor& c);
    void SetTransparent(bool transparent);
    void SetUnderline(bool underline);
    void SetIcons(const QIcon& normal, const QIcon& hover, QSize size);

    bool IsHovering() const { return hover_; }
    QColor TextColor() const { return textColour_; }
    QColor HoverColor() const { return hoverColour_; }

protected:
    void paintEvent(QPaintEvent* event) override;
    void enterEvent(QEnterEvent* event) override;
    void leaveEvent(QEvent* event) override;

private:
    bool hover_ = false;
    QColor textColour_;
    QColor hoverColour_;
    bool transparent_ = true;
    QColor background_;
    bool underline_ = false;
    QIcon normalIcon_;
    QIcon hoverIcon_;
    QSize iconSize_;
    Qt::Alignment alignment_ = Qt::AlignHCenter | Qt::AlignVCenter;
};
