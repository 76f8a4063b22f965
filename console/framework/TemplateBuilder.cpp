/*
 * Turns a dialog template into live Qt widgets on a host window. BuildTemplate converts dialog
 * units to pixels, asks the caller's factory first, if there is one, and falls back to
 * makeControl, which picks a widget by the control's kind and its style flags. Up-down binding,
 * label mnemonics and tab order follow in separate passes, since they need the neighbouring
 * widgets to exist. The first two of these passes match layout.controls to built.controls by
 * index, so both lists must stay in step.
 */
#include "TemplateBuilder.h"

#include "AddressValidator.h"
#include "ControlId.h"
#include "HTMLListCtrl.h"
#include "NoxModule.h"
#include "UpDownControl.h"

#include <QApplication>
#include <QButtonGroup>
#include <QCheckBox>
#include <QComboBox>
#include <QFrame>
#include <QGroupBox>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPlainTextEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QRadioButton>
#include <QRegularExpressionValidator>
#include <QSlider>
#include <QTabBar>
#include <QTreeWidget>

#include <algorithm>
#include <cmath>

namespace orca {

namespace {

constexpr int kBaseUnitX = 6;
constexpr int kBaseUnitY = 13;
constexpr int kIconSize = 32;

// Rounds once, at the end, with halves going away from zero. With base 6 and divisor 4, 7 units
// give 10.5 and so 11 pixels at 96 dpi, and 13.125 and so 13 at 120 dpi.
int scaled(int dlu, int base, int divisor, qreal dpi) {
    return int(std::lround(double(dlu) * base * dpi / (divisor * 96.0)));
}

Qt::Alignment textAlignment(const DialogControl& c) {
    Qt::Alignment a = Qt::AlignTop;
    if (c.has(QStringLiteral("center")))
        a = Qt::AlignHCenter | Qt::AlignTop;
    else if (c.has(QStringLiteral("right")))
        a = Qt::AlignRight | Qt::AlignTop;
    else
        a = Qt::AlignLeft | Qt::AlignTop;
    // Only the vertical part is replaced: a label with center and centerimage goes from centred at
    // the top to centred both ways.
    if (c.kind == u"label" && c.has(QStringLiteral("centerimage")))
        a = (a & Qt::AlignHorizontal_Mask) | Qt::AlignVCenter;
    return a;
}

QWidget* makeLabel(const DialogControl& c, QWidget* parent) {
    auto* label = new QLabel(c.text, parent);
    label->setAlignment(textAlignment(c));
    // Plain text keeps a template text that looks like HTML from being read as rich text.
    label->setTextFormat(Qt::PlainText);
    // A left-aligned static wraps its words; a path or end ellipsis keeps one line.
    label->setWordWrap(!c.has(QStringLiteral("endellipsis")) && !c.has(QStringLiteral("pathellipsis")) &&
                       !c.has(QStringLiteral("centerimage")));
    if (c.has(QStringLiteral("sunken")))
        label->setFrameStyle(QFrame::Panel | QFrame::Sunken);
    else if (c.has(QStringLiteral("border")))
        label->setFrameStyle(QFrame::Box | QFrame::Plain);
    return label;
}

QWidget* makePicture(const DialogControl& c, QWidget* parent) {
    auto* label = new QLabel(parent);
    if (c.has(QStringLiteral("bitmap")))
        label->setPixmap(QPixmap::fromImage(GetNoxModule().LoadModuleBitmap(c.image)));
    else
        label->setPixmap(GetNoxModule().LoadLangIcon(c.image, kIconSize, kIconSize).pixmap(kIconSize, kIconSize));
    if (c.has(QStringLiteral("centerimage")))
        label->setAlignment(Qt::AlignCenter);
    return label;
}

QWidget* makeEdit(const DialogControl& c, QWidget* parent) {
    // Returns early, so the password, number and alignment flags have no effect on a multi-line
    // edit.
    if (c.has(QStringLiteral("multiline"))) {
        auto* edit = new QPlainTextEdit(c.text, parent);
        edit->setReadOnly(c.has(QStringLiteral("readonly")));
        return edit;
    }
    auto* edit = new QLineEdit(c.text, parent);
    if (c.has(QStringLiteral("password")))
        edit->setEchoMode(QLineEdit::Password);
    // The pattern takes digits only, so a minus sign cannot be typed, but an empty field is
    // accepted. The edit is the validator's parent and deletes it.
    if (c.has(QStringLiteral("number")))
        edit->setValidator(new QRegularExpressionValidator(QRegularExpression(QStringLiteral("[0-9]*")), edit));
    edit->setReadOnly(c.has(QStringLiteral("readonly")));
    if (c.has(QStringLiteral("center")))
        edit->setAlignment(Qt::AlignCenter);
    else if (c.has(QStringLiteral("right")))
        edit->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    return edit;
}

QWidget* makeCombo(const DialogControl& c, QWidget* parent) {
    auto* combo = new QComboBox(parent);
    combo->setEditable(!c.has(QStringLiteral("dropdownlist")));
    QStringList items = c.items;
    if (c.has(QStringLiteral("sort")))
        items.sort(Qt::CaseInsensitive);
    combo->addItems(items);
    if (combo->isEditable())
        combo->setEditText(c.text);
    return combo;
}

QWidget* makeListBox(const DialogControl& c, QWidget* parent) {
    auto* list = new QListWidget(parent);
    list->addItems(c.items);
    if (c.has(QStringLiteral("sort")))
        list->sortItems();
    if (c.has(QStringLiteral("multiplesel")))
        list->setSelectionMode(QAbstractItemView::MultiSelection);
    else if (c.has(QStringLiteral("extendedsel")))
        list->setSelectionMode(QAbstractItemView::ExtendedSelection);
    return list;
}

QWidget* makeListView(const DialogControl& c, QWidget* parent) {
    if (c.has(QStringLiteral("report"))) {
        auto* tree = new QTreeWidget(parent);
        tree->setRootIsDecorated(false);
        tree->setHeaderHidden(c.has(QStringLiteral("noheader")));
        tree->setSelectionMode(QAbstractItemView::SingleSelection);
        return tree;
    }
    auto* list = new QListWidget(parent);
    if (c.has(QStringLiteral("icon")))
        list->setViewMode(QListView::IconMode);
    // Icon mode by default lets the user drag items about; static movement holds them in place.
    list->setMovement(QListView::Static);
    return list;
}

// Ticks below (right of) the bar, or on both sides; one a value, thinned out on a
// long range so that they stay apart.
QWidget* makeTrackbar(const DialogControl& c, QWidget* parent) {
    auto* bar = new QSlider(c.has(QStringLiteral("vertical")) ? Qt::Vertical : Qt::Horizontal, parent);
    if (!c.has(QStringLiteral("autoticks")) || c.has(QStringLiteral("noticks")))
        return bar;
    bar->setTickPosition(c.has(QStringLiteral("both")) ? QSlider::TicksBothSides : QSlider::TicksBelow);
    const auto spaceTicks = [bar](int min, int max) {
        constexpr qint64 kMostTicks = 20;
        const qint64 span = qint64(max) - min;
        // Rounds the division up so that at most 20 intervals cover the range: a span of 99 gives
        // 118 / 20 = 5, a span of 10 gives 1. The lower bound serves an empty range, where 19 / 20
        // is 0 and QSlider would choose an interval itself. The span is 64-bit because that of the
        // full int range does not fit an int.
        bar->setTickInterval(int(std::max<qint64>(1, (span + kMostTicks - 1) / kMostTicks)));
    };
    spaceTicks(bar->minimum(), bar->maximum());
    // The owner may set the range after the build, so the ticks are spaced anew when it changes.
    QObject::connect(bar, &QSlider::rangeChanged, bar, spaceTicks);
    return bar;
}

QWidget* makeCustom(const DialogControl& c, QWidget* parent) {
    if (c.className == u"HTMLListCtrl") {
        auto* list = new CHTMLListCtrl(parent, c.id);
        if (c.has(QStringLiteral("border")) || c.has(QStringLiteral("clientedge")))
            list->setFrameShape(QFrame::StyledPanel);
        return list;
    }
    // A class not known here still gets an empty widget, so that the control keeps its place, ID
    // and index.
    return new QWidget(parent);
}

QWidget* makeControl(const DialogControl& c, QWidget* parent) {
    const QString& k = c.kind;
    if (k == u"label")
        return makeLabel(c, parent);
    if (k == u"line") {
        auto* line = new QFrame(parent);
        line->setFrameShape(c.has(QStringLiteral("vertical")) ? QFrame::VLine : QFrame::HLine);
        line->setFrameShadow(QFrame::Sunken);
        return line;
    }
    if (k == u"picture")
        return makePicture(c, parent);
    if (k == u"button") {
        auto* button = new QPushButton(c.text, parent);
        button->setDefault(c.has(QStringLiteral("default")));
        button->setFlat(c.has(QStringLiteral("flat")));
        return button;
    }
    if (k == u"checkbox") {
        // A push-like check box becomes a checkable QPushButton: a cast to QCheckBox fails for it,
        // and 3state and lefttext are not applied.
        if (c.has(QStringLiteral("pushlike"))) {
            auto* button = new QPushButton(c.text, parent);
            button->setCheckable(true);
            return button;
        }
        auto* box = new QCheckBox(c.text, parent);
        box->setTristate(c.has(QStringLiteral("3state")));
        if (c.has(QStringLiteral("lefttext")))
            box->setLayoutDirection(Qt::RightToLeft);
        return box;
    }
    if (k == u"radio") {
        auto* radio = new QRadioButton(c.text, parent);
        if (c.has(QStringLiteral("lefttext")))
            radio->setLayoutDirection(Qt::RightToLeft);
        return radio;
    }
    if (k == u"groupbox") {
        auto* box = new QGroupBox(c.text, parent);
        box->setFocusPolicy(Qt::NoFocus);
        return box;
    }
    if (k == u"edit")
        return makeEdit(c, parent);
    if (k == u"combobox")
        return makeCombo(c, parent);
    if (k == u"listbox")
        return makeListBox(c, parent);
    if (k == u"listview")
        return makeListView(c, parent);
    if (k == u"trackbar")
        return makeTrackbar(c, parent);
    if (k == u"progress") {
        auto* bar = new QProgressBar(parent);
        bar->setOrientation(c.has(QStringLiteral("vertical")) ? Qt::Vertical : Qt::Horizontal);
        bar->setTextVisible(false);
        return bar;
    }
    if (k == u"updown")
        return new CUpDownControl(parent, c.has(QStringLiteral("horizontal")));
    if (k == u"ipaddress") {
        auto* edit = new QLineEdit(parent);
        edit->setValidator(new CDottedQuadValidator(edit));
        return edit;
    }
    if (k == u"tab")
        return new QTabBar(parent);
    return makeCustom(c, parent);
}

// Binds an up-down to its buddy and, with an alignment flag, sets it against
// the buddy's side, taking its width from the edit as the arrows attach.
void bindUpDown(CUpDownControl* updown, const DialogControl& c, QWidget* buddy) {
    // With no buddy, or one that is not a single-line edit, the arrows stay unbound and keep their
    // template position.
    auto* edit = qobject_cast<QLineEdit*>(buddy);
    if (!edit)
        return;
    updown->SetBuddy(edit, c.has(QStringLiteral("setbuddyint")));
    const bool right = c.has(QStringLiteral("alignright"));
    const bool left = c.has(QStringLiteral("alignleft"));
    if (!right && !left)
        return;
    QRect e = edit->geometry();
    // The arrows take at most half of the edit. With the edit at x 100, 60 wide, and arrows 20
    // wide, alignright puts them at 140 to 159 and leaves the edit 100 to 139. QRect's right() is
    // the last pixel inside, hence the + 1.
    const int w = std::min(updown->width(), e.width() / 2);
    if (right) {
        updown->setGeometry(e.right() - w + 1, e.top(), w, e.height());
        e.setWidth(e.width() - w);
    } else {
        updown->setGeometry(e.left(), e.top(), w, e.height());
        e.setLeft(e.left() + w);
    }
    edit->setGeometry(e);
}

}  // namespace

int DluToPixelsX(int dlu, qreal dpi) { return scaled(dlu, kBaseUnitX, 4, dpi); }

int DluToPixelsY(int dlu, qreal dpi) { return scaled(dlu, kBaseUnitY, 8, dpi); }

QRect DluToPixels(const QRect& dlu, qreal dpiX, qreal dpiY) {
    // Edges are converted, not sizes, so that adjacent controls stay adjacent.
    const int left = DluToPixelsX(dlu.x(), dpiX);
    const int top = DluToPixelsY(dlu.y(), dpiY);
    const int right = DluToPixelsX(dlu.x() + dlu.width(), dpiX);
    const int bottom = DluToPixelsY(dlu.y() + dlu.height(), dpiY);
    // For x 3 and width 3 at 96 dpi the edges are 4.5, rounded to 5, and 9, so the width is 4 and
    // a neighbour at x 6 begins at 9. The width converted alone would round to 5 and overlap it by
    // a pixel.
    return {left, top, right - left, bottom - top};
}

QFont TemplateFont(const DialogTemplate& layout) {
    QFont font(QApplication::font().family());
    // Qt rejects a point size of zero or less, so 8 is used when the template gives none.
    font.setPointSize(layout.fontPoints > 0 ? layout.fontPoints : 8);
    return font;
}

BuiltTemplate BuildTemplate(QWidget* host, const DialogTemplate& layout, const ControlFactory& own) {
    BuiltTemplate built;
    // Set before the children exist: they take the host's font, and the combo box's size hint
    // below is measured with it.
    host->setFont(TemplateFont(layout));
    const qreal dpiX = host->logicalDpiX();
    const qreal dpiY = host->logicalDpiY();
    // Handed back to the caller; the host is not resized here.
    built.clientSize = QSize(DluToPixelsX(layout.size.width(), dpiX), DluToPixelsY(layout.size.height(), dpiY));

    int group = 0;
    QButtonGroup* radios = nullptr;
    for (const DialogControl& c : layout.controls) {
        // A group runs from a control with the group flag to the next one.
        if (c.has(QStringLiteral("group")) || built.controls.empty()) {
            ++group;
            // The next radio button then opens a new button group. The first control starts a
            // group even without the flag.
            radios = nullptr;
        }
        // Calling an empty std::function throws, hence the test. A null result from the factory
        // asks for the stock widget.
        QWidget* w = own ? own(c, host) : nullptr;
        if (!w)
            w = makeControl(c, host);
        SetControlId(w, c.id);
        QRect rect = DluToPixels(c.rect, dpiX, dpiY);
        // A drop-down's template height includes its list; the box is one line.
        if (auto* combo = qobject_cast<QComboBox*>(w))
            rect.setHeight(combo->sizeHint().height());
        w->setGeometry(rect);
        if (auto* radio = qobject_cast<QRadioButton*>(w)) {
            if (!radios) {
                // Made at the first radio button, so a template group without any adds no entry.
                // The stock radios share one parent, and without button groups Qt would treat them
                // as a single exclusive set.
                radios = new QButtonGroup(host);
                radios->setExclusive(true);
                built.radioGroups.push_back(radios);
            }
            radios->addButton(radio, c.id);
        }
        if (c.has(QStringLiteral("disabled")))
            w->setEnabled(false);
        if (c.has(QStringLiteral("hidden")))
            w->hide();
        // Without a tab stop a control still takes the focus by a click.
        if (!c.has(QStringLiteral("tabstop")) && (w->focusPolicy() & Qt::TabFocus))
            w->setFocusPolicy(Qt::ClickFocus);
        // One entry for each template control, whatever its kind, because the passes below use the
        // same index for both lists.
        built.controls.push_back(w);
        // With a repeated ID the last control wins.
        built.byId.insert(c.id, w);
    }

    // Up-downs step the control named as buddy, else the one before them.
    for (size_t i = 0; i < layout.controls.size(); ++i) {
        auto* updown = qobject_cast<CUpDownControl*>(built.controls[i]);
        if (!updown)
            continue;
        const DialogControl& c = layout.controls[i];
        // Buddy 0 means that none is named. An ID not in the template yields null, and so does an
        // up-down that comes first and names no buddy.
        QWidget* buddy = c.buddy != 0 ? built.byId.value(c.buddy) : (i > 0 ? built.controls[i - 1] : nullptr);
        bindUpDown(updown, c, buddy);
    }

    // A label's mnemonic gives the focus to the control after it, as in a template.
    for (size_t i = 0; i + 1 < built.controls.size(); ++i) {
        auto* label = qobject_cast<QLabel*>(built.controls[i]);
        // A picture is a QLabel too, without text and without the label's styles.
        if (label && layout.controls[i].kind == u"label" && !layout.controls[i].has(QStringLiteral("noprefix")) &&
            label->text().contains(u'&')) {
            label->setTextFormat(Qt::PlainText);
            label->setBuddy(built.controls[i + 1]);
        }
    }

    QWidget* previous = nullptr;
    for (QWidget* w : built.controls) {
        // The chain passes over controls that take no focus and joins those on either side of
        // them.
        if (w->focusPolicy() == Qt::NoFocus)
            continue;
        if (previous)
            QWidget::setTabOrder(previous, w);
        previous = w;
    }
    return built;
}

}  // namespace orca
