/*
 * Maps a model id to a newly built adapter for the link and swaps adapters in place. Both
 * functions report failure by their result, since neither may throw.
 */
#include "radios/RadioManagerFactory.h"

#include "nox/RadioType.h"
#include "radios/GmRadioManager.h"
#include "radios/TK7180RadioManager.h"

namespace nox {

std::unique_ptr<RadioManager> createRadioManager(std::uint16_t modelId, RadioLink& link) noexcept {
    try {
        // The cast accepts any number; an id that matches no case leaves the switch and reaches
        // the null return.
        switch (static_cast<RadioType>(modelId)) {
            case RadioType::GM360:
                return std::make_unique<GM360RadioManager>(link);
            case RadioType::TK7180:
                return std::make_unique<TK7180RadioManager>(link);
            case RadioType::GM380:
                return std::make_unique<GM380RadioManager>(link);
            case RadioType::GM660:
                return std::make_unique<GM660RadioManager>(link);
            case RadioType::GM1280:
                return std::make_unique<GM1280RadioManager>(link);
        }
    } catch (...) {
        // An adapter that cannot be built is no adapter.
    }
    return nullptr;
}

ReturnValue replaceRadioManager(std::unique_ptr<RadioManager>& adapter, std::uint16_t modelId,
                                RadioLink& link) noexcept {
    // Destroys the old adapter before the new one is built, so two adapters never serve the
    // caller's link together through this pointer.
    adapter.reset();
    adapter = createRadioManager(modelId, link);
    return adapter ? ReturnValue{Done, NoState} : ReturnValue{Error, NoState};
}

}  // namespace nox
