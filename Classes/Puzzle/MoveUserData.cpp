/*
 * Creates records autoreleased, so whoever keeps one must retain it.
 */
#include "Puzzle/MoveUserData.h"

MoveUserData* MoveUserData::create() {
    auto* record = new MoveUserData();
    record->autorelease();
    return record;
}
