/*
 * Turns a Qt key and its keypad flag into the virtual-key code that pcKey looks up. Digits,
 * letters and function keys are computed by their offset in a contiguous range. Other keys come
 * from a table scanned in order, where the first row matching both key and keypad state wins.
 */
#include "panel/RadioPanelKeys.h"

#include <Qt>

namespace orca::panel {

namespace {

// The keypad state a row accepts: Any ignores it, Only needs it, Never refuses it. So Key_Plus
// gives 107 on the keypad and 187 elsewhere.
enum class Pad { Any, Only, Never };

struct QtKey {
    int qtKey;
    Pad pad;
    int virtualKey;
};

// Keypad entries come before the keys they share a Qt key with.
constexpr QtKey kQtKeys[] = {
    {Qt::Key_Asterisk, Pad::Only, 106}, {Qt::Key_Plus, Pad::Only, 107},   {Qt::Key_Minus, Pad::Only, 109},
    {Qt::Key_Period, Pad::Only, 110},   {Qt::Key_Comma, Pad::Only, 110},  {Qt::Key_Slash, Pad::Only, 111},
    {Qt::Key_Backspace, Pad::Any, 8},   {Qt::Key_Tab, Pad::Any, 9},       {Qt::Key_Backtab, Pad::Any, 9},
    {Qt::Key_Return, Pad::Any, 13},     {Qt::Key_Enter, Pad::Any, 13},    {Qt::Key_Shift, Pad::Any, 16},
    {Qt::Key_Control, Pad::Any, 17},    {Qt::Key_Alt, Pad::Any, 18},      {Qt::Key_Pause, Pad::Any, 19},
    {Qt::Key_CapsLock, Pad::Any, 20},   {Qt::Key_Escape, Pad::Any, 27},   {Qt::Key_Space, Pad::Any, 32},
    {Qt::Key_PageUp, Pad::Any, 33},     {Qt::Key_PageDown, Pad::Any, 34}, {Qt::Key_End, Pad::Any, 35},
    {Qt::Key_Home, Pad::Any, 36},       {Qt::Key_Left, Pad::Any, 37},     {Qt::Key_Up, Pad::Any, 38},
    {Qt::Key_Right, Pad::Any, 39},      {Qt::Key_Down, Pad::Any, 40},     {Qt::Key_Insert, Pad::Any, 45},
    {Qt::Key_Delete, Pad::Any, 46},     {Qt::Key_VolumeDown, Pad::Any, 174}, {Qt::Key_VolumeUp, Pad::Any, 175},
    // The OEM keys of a US layout, unshifted and shifted.
    {Qt::Key_Semicolon, Pad::Never, 186}, {Qt::Key_Colon, Pad::Never, 186},
    {Qt::Key_Equal, Pad::Never, 187},     {Qt::Key_Plus, Pad::Never, 187},
    {Qt::Key_Comma, Pad::Never, 188},     {Qt::Key_Less, Pad::Never, 188},
    {Qt::Key_Minus, Pad::Never, 189},     {Qt::Key_Underscore, Pad::Never, 189},
    {Qt::Key_Period, Pad::Never, 190},    {Qt::Key_Greater, Pad::Never, 190},
    {Qt::Key_Slash, Pad::Never, 191},     {Qt::Key_Question, Pad::Never, 191},
    {Qt::Key_QuoteLeft, Pad::Never, 192}, {Qt::Key_AsciiTilde, Pad::Never, 192},
    {Qt::Key_BracketLeft, Pad::Never, 219}, {Qt::Key_BraceLeft, Pad::Never, 219},
    {Qt::Key_Backslash, Pad::Never, 220}, {Qt::Key_Bar, Pad::Never, 220},
    {Qt::Key_BracketRight, Pad::Never, 221}, {Qt::Key_BraceRight, Pad::Never, 221},
    {Qt::Key_Apostrophe, Pad::Never, 222}, {Qt::Key_QuoteDbl, Pad::Never, 222},
};

}  // namespace

// Recurses at most once, because the retry passes false: Key_Equal with the keypad flag is refused
// by its Never row, then gives 187.
int virtualKeyOf(int qtKey, bool keypad) {
    if (qtKey >= Qt::Key_0 && qtKey <= Qt::Key_9) {
        // Key_5 gives 101 on the keypad and 53 on the main row.
        return (keypad ? 96 : 48) + (qtKey - Qt::Key_0);
    }
    // Qt reports a letter by its upper-case code whether or not Shift is held, so one range covers
    // both.
    if (qtKey >= Qt::Key_A && qtKey <= Qt::Key_Z) {
        return 65 + (qtKey - Qt::Key_A);
    }
    if (qtKey >= Qt::Key_F1 && qtKey <= Qt::Key_F24) {
        // Also covers keys beyond kLastFunctionKey: Key_F13 gives 124.
        return kFirstFunctionKey + (qtKey - Qt::Key_F1);
    }
    for (const QtKey& key : kQtKeys) {
        if (key.qtKey != qtKey) continue;
        // The scan goes on after a refusal, since a later row may hold the same key for the other
        // keypad state.
        if ((key.pad == Pad::Only && !keypad) || (key.pad == Pad::Never && keypad)) continue;
        return key.virtualKey;
    }
    // A keypad key whose Qt key has no keypad entry reads as the main key.
    return keypad ? virtualKeyOf(qtKey, false) : 0;
}

}  // namespace orca::panel
