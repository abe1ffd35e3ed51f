// GamePatchHandler: data patches and repairs run at start-up, before anything is downloaded.
#pragma once

#include <string>

class GamePatchHandler {
  public:
    // Runs every patch, then flushes the key-value store.
    static void runAllValidGamePatches();
    // On screens that fall in a patched width range, once per installation
    // ("resolution_patch"): downloaded levels of an unknown resolution class are fetched again
    // into their places (their files stay in use until then).
    static void runResolutionChangePatch();
    // Finishes or undoes installs a kill interrupted (ContentSweep), removes level and world
    // archives downloaded but never installed, moves content an earlier build kept in
    // per-class folders back into the one layout, and matches the stored versions to the
    // installed folders' markers.
    static void runContentRecovery();

  private:
    static void removeUninstalledArchives(const std::string& writable);
    static void restoreClassFolders();
};
