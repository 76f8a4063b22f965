#pragma once

#include "IPv4Address.h"

/// The gateway a server's link goes to, as the playback arbiters are shared out: the
/// links to one key share one arbiter.
struct CServerKey {
    CIPv4Address address;
    CIPPort port;
    bool ssl = false;

    friend bool operator==(const CServerKey&, const CServerKey&) = default;
};
