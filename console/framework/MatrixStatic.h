#pragma once

#include <QColor>
#include <QFrame>
#include <QImage>
#include <QString>
#include <QTimer>

#include <atomic>
#include <mutex>
#include <vector>

/// A dot-matrix text display. Every character is copied as a ready-drawn cell out of
/// a glyph sheet (bitmaps 152-154) whose lit, unlit and background colours are
/// swapped for the display's own.
///
/// All state is under one recursive lock. Setters may run on any thread; there they
/// only queue a repaint for the widget's own thread. Sizing (FitToColumns,
/// FitToLines) and the scroll timer belong to the widget's thread.
class CMatrixStatic : public QFrame {
    Q_OBJECT
public:
    /// Line attribute bits.
    static constexpr quint32 kHighlight = 1;  ///< the line comes from the highlighted set
    static constexpr quint32 kInvert = 2;     ///< every cell of the line is inverted

    /// Size presets: 0 and 2; any other value is the large one.
    static constexpr int kPresetMedium = 0;
    static constexpr int kPresetSmall = 2;
    static constexpr int kPresetLarge = 1;

    /// The frame around the cells, on each side (the "+ 4" of the fits).
    static constexpr int kFrameWidth = 2;

    static const QColor kInitialUnlit;
    static const QColor kInitialLit;
    static const QColor kInitialBackground;

    explicit CMatrixStatic(QWidget* parent = nullptr);
    ~CMatrixStatic() override;

    /// Stores a text that differs from the current one and repaints; an equal text
    /// changes nothing.
    void SetText(const QString& text);
    QString GetText() const;

    void SetSize(int preset);
    void SetBitmap(int bitmapId);
    void SetCellSize(int cellWidth, int cellHeight, int gapX, int gapY);
    /// 0 means the current text's length.
    void SetCharsPerLine(int count);
    /// Below 1 means text length / characters per line (1 without a count).
    void SetLineCount(int count);
    void FitToColumns(int columns);
    void FitToLines(int lines);

    void SetColors(const QColor& background, const QColor& lit, const QColor& unlit);
    void SetBackgroundColor(const QColor& background);
    void SetDotColors(const QColor& unlit, const QColor& lit);
    /// Stores the value for 0 <= index <= line count; another index is ignored.
    void SetLineAttribute(int index, quint32 value);

    void StartScroll(int intervalMs, int mode);
    void StopScroll();

    // Read-outs for the owner and tests.
    int CharsPerLine() const;
    int LineCount() const;
    quint32 LineAttribute(int index) const;
    int AttributeCount() const;
    QSize CellSize() const;  ///< with the gaps: the pitch of the cells
    int BitmapId() const;
    bool IsScrolling() const { return scrollTimer_.isActive(); }

    /// The glyph sheet with this display's colours, as painting copies from it.
    QImage RecolouredSheet() const;

    /// The cell index of a character: symbol codes as they are, control characters as
    /// a blank, everything else its code page 1250 byte; minus 32.
    static int CellIndex(QChar c);

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    void RequestRepaint();
    void SetLineCountLocked(int count);
    const QImage& SheetLocked(bool inverted) const;

    mutable std::recursive_mutex lock_;
    QString text_;
    QColor unlit_ = kInitialUnlit;
    QColor lit_ = kInitialLit;
    QColor background_ = kInitialBackground;
    int bitmapId_ = 0;
    int scrollMode_ = 0;
    int cellWidth_ = 0, cellHeight_ = 0, gapX_ = 0, gapY_ = 0;
    int lineCount_ = 0;
    int charsPerLine_ = 0;
    std::vector<quint32> attributes_;

    // The loaded sheet and its recoloured copies, remade when the bitmap or a colour
    // changes.
    mutable int loadedId_ = -1;
    mutable QImage sheet_;
    mutable bool recolouredValid_ = false;
    mutable QImage recoloured_;
    mutable QImage inverted_;

    QTimer scrollTimer_;
    std::atomic<bool> repaintQueued_{false};
};
