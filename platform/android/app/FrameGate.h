// FrameGate: lets a test drive the device loop as scene tests drive the headless clock. With the
// gate closed the loop runs a frame only when one is granted, and between frames it runs work
// handed to it from other threads (a JVM test's questions), on the loop's own thread. A phone
// never closes it: its loop runs freely.
#pragma once

#include <condition_variable>
#include <cstdint>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>

class FrameGate {
  public:
    static FrameGate& instance();

    // The loop's thread.
    void loopStarted(bool gated);
    // Runs queued work; with the gate closed, waits for a granted frame. False when the loop
    // must end (the run is over).
    bool waitForFrame();
    // After the frame's drawing, before it is shown: runs what grantWithHook asked for.
    void beforePresent();
    void frameDone();
    void loopEnded();

    // Any other thread. Grants `frames` frames and returns once they have run; false when the
    // loop ended first or none is running.
    bool grant(int frames);
    // Grants one frame and runs `hook` on the loop's thread once it is drawn, before it is
    // shown (a GL back buffer is undefined after that); false when the loop ended first.
    bool grantWithHook(const std::function<void()>& hook);
    // Runs `work` on the loop's thread between two frames and waits for it; false when no loop
    // runs (the work is dropped).
    bool runOnLoop(const std::function<void()>& work);
    // Waits until a loop runs (a run started on another thread).
    void waitForLoop();
    bool isRunning();
    uint64_t framesRun();

  private:
    std::mutex _mutex;
    std::condition_variable _changed;
    struct Job {
        std::function<void()> work;
        bool ran = false;  // under _mutex
    };
    std::deque<std::shared_ptr<Job>> _work;
    bool _running = false;
    bool _gated = false;
    int _granted = 0;
    std::function<void()> _beforePresent;  // for the next frame drawn
    uint64_t _frames = 0;
};
