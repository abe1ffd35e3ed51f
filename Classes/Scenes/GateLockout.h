// GateLockout: how the parents' gate holds against a child tapping at random. A few wrong
// answers in a row lock the keypad for a time that doubles with every further lock, and a tap
// on the locked keypad starts the wait again, so steady mashing never reaches a question. It is
// kept for the whole run: leaving the gate and coming back hands out no new tries. A right
// answer, or a long spell without a wrong one, forgets it.
#pragma once

class GateLockout {
  public:
    static constexpr int kFreeWrongAnswers = 3;
    static constexpr double kFirstLockSeconds = 30;
    static constexpr double kLongestLockSeconds = 600;
    static constexpr double kForgetAfterSeconds = 900;

    static GateLockout& shared();

    // Every time is in seconds of game time (the scheduler's clock).
    void onWrongAnswer(double now);
    void onRightAnswer();
    // A keypad tap while locked; the current wait starts again.
    void onTapWhileLocked(double now);
    bool isLocked(double now) const;
    // Whole seconds left, rounded up; 0 when not locked.
    int secondsLeft(double now) const;
    int wrongInARow() const { return _wrongInARow; }
    int locks() const { return _locks; }
    // Forgets everything (a new run, tests).
    void reset();

  private:
    // A clock that went back (a new director) or a long quiet spell: start afresh.
    void forgetIfStale(double now);

    int _wrongInARow = 0;
    int _locks = 0;
    double _lockStart = 0;
    double _lockSeconds = 0;
    double _lastWrong = 0;
};
