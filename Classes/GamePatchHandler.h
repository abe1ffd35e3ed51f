// GamePatchHandler: one-time data patches run at start-up.
#pragma once

class GamePatchHandler {
  public:
    // Runs every patch, then flushes the key-value store.
    static void runAllValidGamePatches();
    // On screens that fall in a patched width range, removes the downloaded content folder
    // once per installation ("resolution_patch").
    static void runResolutionChangePatch();
};
