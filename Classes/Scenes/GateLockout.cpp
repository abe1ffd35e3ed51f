/*
 * Keeps one lock state for the whole program and works it out from the times passed in, with no
 * timer of its own. A wrong answer first drops stale state, then counts and perhaps locks.
 */
#include "Scenes/GateLockout.h"

#include <algorithm>
#include <cmath>

GateLockout& GateLockout::shared() {
    static GateLockout lockout;
    return lockout;
}

void GateLockout::forgetIfStale(double now) {
    if (_wrongInARow == 0)
        return;
    const bool clockWentBack = now < _lastWrong;
    // Quiet time runs from the lock's end, which taps may have pushed far past the last wrong
    // answer.
    const bool quietLongEnough =
        !isLocked(now) &&
        now - std::max(_lastWrong, _lockStart + _lockSeconds) > kForgetAfterSeconds;
    if (clockWentBack || quietLongEnough)
        reset();
}

void GateLockout::onWrongAnswer(double now) {
    forgetIfStale(now);
    _lastWrong = now;
    // The third wrong answer locks for 30 seconds, later ones for 60, 120, 240, 480, then 600
    // each.
    if (++_wrongInARow < kFreeWrongAnswers)
        return;
    // From the first lock on, every further wrong answer locks again, for twice as long.
    _lockSeconds = std::min(kFirstLockSeconds * std::pow(2.0, _locks), kLongestLockSeconds);
    _lockStart = now;
    ++_locks;
}

void GateLockout::onRightAnswer() {
    reset();
}

void GateLockout::onTapWhileLocked(double now) {
    if (isLocked(now))
        _lockStart = now;
}

bool GateLockout::isLocked(double now) const {
    return _locks > 0 && now >= _lockStart && now < _lockStart + _lockSeconds;
}

int GateLockout::secondsLeft(double now) const {
    if (!isLocked(now))
        return 0;
    return static_cast<int>(std::ceil(_lockStart + _lockSeconds - now));
}

void GateLockout::reset() {
    *this = GateLockout();
}
