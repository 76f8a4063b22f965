#pragma once
// Builds the controls of a dialog template into a window, at absolute
// positions converted from dialog units, in template (tab) order, each kind as
// its plain Qt widget. Dialogs, form views, pages and bars share it.

#include "DialogTemplate.h"

#include <QHash>
#include <QRect>

#include <functional>
#include <vector>

class QButtonGroup;
class QWidget;

namespace orca {

/// Dialog units to pixels by the base units of an 8-point dialog font
/// (6 x 13 at 96 dpi), scaled for the screen's logical dpi.
int DluToPixelsX(int dlu, qreal logicalDpi = 96);
int DluToPixelsY(int dlu, qreal logicalDpi = 96);
QRect DluToPixels(const QRect& dlu, qreal logicalDpiX = 96, qreal logicalDpiY = 96);

/// A window of the owner's own for a control (display, knob, server list);
/// nullptr to let the kind's widget be made.
using ControlFactory = std::function<QWidget*(const DialogControl& control, QWidget* parent)>;

struct BuiltTemplate {
    std::vector<QWidget*> controls;  ///< in template order
    QHash<int, QWidget*> byId;
    std::vector<QButtonGroup*> radioGroups;  ///< one per template group holding radios
    QSize clientSize;                        ///< pixels
};

/// Makes `host` the template's window: font, client size and controls. Texts
/// and items come from the template (already in the UI language).
BuiltTemplate BuildTemplate(QWidget* host, const DialogTemplate& layout, const ControlFactory& own = {});

/// The font of a template: the application's family at the template's points.
QFont TemplateFont(const DialogTemplate& layout);

}  // namespace orca
