/*
 * Answers a rate action without a prompt: types 1 and 2 just store the completion, while other
 * types report at once that nothing was shown.
 */
#include "CommonModule/Placements/PlacementRateHandler.h"

PlacementRateHandler* PlacementRateHandler::create(int rateType) {
    auto* handler = new PlacementRateHandler(rateType);
    handler->autorelease();
    return handler;
}

void PlacementRateHandler::handlePlacementTask(const std::string&, const std::string&,
                                               const Completion& completion, engine::Node*) {
    m_completion = completion;
    if (eRateType == 1 || eRateType == 2)
        return;
    reportCompletion(false, false);
}
