#pragma once

/// The server list's state images, by index into the view's image list.
enum ServerListImage : int {
    kImageDisconnected = 0,
    kImageConnected = 1,            ///< with a radio panel or an administration dialog
    kImageRelaying = 2,
    kImageRecordingAndRelaying = 3,
    kImageRecording = 4,
    kImageBusy = 5,                 ///< being connected, or the link broke
};

/// The icons of the images, in image order.
inline constexpr int kServerListIcons[] = {136, 128, 223, 231, 229, 226};
