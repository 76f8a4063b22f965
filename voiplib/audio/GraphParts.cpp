/*
 * Gives the graphs the steps for adding and removing parts: finding a name the bin accepts,
 * unlinking a pad from either side, taking an element out stopped. LevelControl caches nothing;
 * its calls go straight to the filter's properties, and without a filter setters do nothing and
 * getters return zero.
 */
#include "audio/GraphParts.h"

#include <arpa/inet.h>

#include <algorithm>

#include "link/CommandChannel.h"

namespace nox::audio {

GatewayIdentity identityOf(const CommandChannel* channel) {
    if (!channel) return {};
    return {ntohl(channel->getIP().s_addr), static_cast<std::uint16_t>(channel->getPort()), channel->isSsl()};
}

std::string freeName(GstElement* bin, const std::string& base) {
    std::string name = base;
    for (int n = 1;; ++n) {
        // The lookup also searches nested bins and returns a reference, dropped below. With "tee"
        // and "tee 1" taken, the result is "tee 2".
        GstElement* taken = gst_bin_get_by_name(GST_BIN(bin), name.c_str());
        if (!taken) return name;
        gst_object_unref(taken);
        name = base + " " + std::to_string(n);
    }
}

void unlinkPad(GstPad* pad) {
    GstPad* peer = pad ? gst_pad_get_peer(pad) : nullptr;
    if (!peer) return;
    // gst_pad_unlink wants the source pad first, whichever side was given.
    if (GST_PAD_IS_SRC(pad)) {
        gst_pad_unlink(pad, peer);
    } else {
        gst_pad_unlink(peer, pad);
    }
    gst_object_unref(peer);
}

void takeOutOfBin(GstElement* bin, GstElement* element) {
    if (!element) return;
    // Locked first, so a state change of the bin cannot restart the element; stopped before
    // removal, because the bin's reference may be the last.
    gst_element_set_locked_state(element, TRUE);
    gst_element_set_state(element, GST_STATE_NULL);
    if (bin && GST_OBJECT_PARENT(element) == GST_OBJECT(bin)) gst_bin_remove(GST_BIN(bin), element);
}

double LevelControl::getVolume() const {
    if (!highPass_) return kMinVolume;
    gfloat gain = 0.0f;
    g_object_get(highPass_, "gain", &gain, nullptr);
    return gain * kMaxVolume;
}

void LevelControl::setVolume(double volume) {
    if (!highPass_) return;
    // 150 is clamped to 100 and gives gain 1.0; 50 gives 0.5.
    const double clamped = std::clamp(volume, kMinVolume, kMaxVolume);
    g_object_set(highPass_, "gain", static_cast<gfloat>(clamped / kMaxVolume), nullptr);
}

int LevelControl::getHighPass() const {
    if (!highPass_) return 0;
    gint stages = 0;
    g_object_get(highPass_, "stages", &stages, nullptr);
    return stages;
}

void LevelControl::setHighPass(int stages) {
    if (highPass_) g_object_set(highPass_, "stages", stages, nullptr);
}

void LevelControl::setAutomaticGainControl(int on, float maxGain) {
    if (highPass_) g_object_set(highPass_, "agc", on != 0, "agc-max-gain", maxGain, nullptr);
}

void LevelControl::setMute(int mute) {
    if (highPass_) g_object_set(highPass_, "mute", mute != 0, nullptr);
}

}  // namespace nox::audio
