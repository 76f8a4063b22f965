#pragma once
// Placement of a dialog's controls by a mode per axis (keep, stretch, move,
// fill) against the client size, and the dialog's first size as its minimum.
// Hand-written: Qt's layouts size by hints and stretch factors, not by the
// distances a template recorded.

#include "PlacementLayout.h"

#include <QPointer>
#include <QSize>
#include <QWidget>

#include <vector>

class CResizeTemplate : public CPlacementLayout {
public:
    enum Mode : int { Keep = 0, Stretch = 1, Move = 2, Fill = 3 };

    struct Item {
        QPointer<QWidget> widget;
        int horizontal = Keep;
        int vertical = Keep;
        int a = 0;
        int b = 0;
        int c = 0;
        int d = 0;
    };

    /// Installs itself as `owner`'s layout.
    explicit CResizeTemplate(QWidget* owner);

    /// Records the owner's control `id` against the current client size; false
    /// when the owner has no such control.
    bool AddItem(int id, int horizontal, int vertical);
    /// Places the items for a client area of this size; nothing while the
    /// owner is minimised or has a modal frame.
    void OnSize(int width, int height);

    /// A modal frame has a fixed size and is never laid out again.
    void SetModalFrame(bool modalFrame) { m_modalFrame = modalFrame; }
    bool IsModalFrame() const { return m_modalFrame; }
    void SetEnabled(bool enabled) { m_enabled = enabled; }
    /// The minimum size the owner may be resized to (none while 0).
    void SetMinTrackSize(QSize size) { m_minTrack = size; }
    QSize MinTrackSize() const { return m_minTrack; }
    /// The minimum track size when enabled and both values are at least 1.
    bool GetMinTrackSize(QSize& size) const;

    const std::vector<Item>& Items() const { return m_items; }

protected:
    void Place(int width, int height) override { OnSize(width, height); }

private:
    std::vector<Item> m_items;
    bool m_enabled = true;
    bool m_modalFrame = false;
    QSize m_minTrack{0, 0};
};
