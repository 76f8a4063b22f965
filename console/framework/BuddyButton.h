#pragma once

class QAbstractButton;
class QWidget;

/// Why a buddy button could not be attached; the codes are the platform's.
enum class BuddyError {
    None = 0,
    InvalidData = 13,       ///< a side other than 1 (left) or 2 (right)
    AlreadyAttached = 183,  ///< the host has a buddy already
    InvalidWindow = 1400,   ///< no host or no button
};

inline constexpr int kBuddyLeft = 1;
inline constexpr int kBuddyRight = 2;

/// Glues `button` into the left or right edge of `host` (an edit, a framed label):
/// the host gives up a strip of the button's width through its contents margins, the
/// button becomes the host's child in that strip and follows the host's resizes.
/// Nothing changes when it fails.
[[nodiscard]] BuddyError AttachBuddyButton(QWidget* host, QAbstractButton* button, int side);
/// The same on two controls of a template window, by their control ids.
[[nodiscard]] BuddyError AttachBuddyButtonById(QWidget* dialog, int hostId, int buttonId, int side);
