#pragma once
// The cells of a property dialog's page list: the page's icon over its caption,
// the caption wrapped onto two lines before it is elided.

#include <QStringList>
#include <QStyledItemDelegate>

class QFont;

namespace orca {

/// The lines `text` takes in `width` pixels of `font`: broken at word boundaries
/// (inside a word that is wider than a line), at most `maxLines`, the last one
/// elided when the text needs more.
QStringList WrapCaption(const QString& text, const QFont& font, int width, int maxLines);

class PageCaptionDelegate : public QStyledItemDelegate {
    Q_OBJECT
public:
    static constexpr int kCaptionLines = 2;
    static constexpr int kIconGap = 4;  ///< above the icon and between icon and caption

    PageCaptionDelegate(QSize iconSize, QObject* parent);

    /// The cell of one page in `font`, `width` pixels wide.
    QSize CellSize(const QFont& font, int width) const;

    void paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const override;
    QSize sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const override;

private:
    QSize m_iconSize;
};

}  // namespace orca
