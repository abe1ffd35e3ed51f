// DeviceDiagnostics: what a test on a desktop JVM asks of the device loop, as the native methods
// of the test-only Java class NativeDiagnostics: run SDL_main on a Java thread, grant frames,
// push the events SDL's Android port sends, and read back what the game did (callbacks and
// lifecycle events heard, the scene shown, where a piece and its slot are, a screenshot). Only a
// run with gated frames records anything; on a phone the class is absent and nothing here runs.
#pragma once

#include <jni.h>

class DeviceDiagnostics {
  public:
    // The loop's thread, around a gated run: record every bridge callback and lifecycle event.
    static void startRecording();
    static void stopRecording();

    // Registers the natives when the class is there; true when it is absent (nothing to do).
    static bool registerNatives(JNIEnv* env);
};
