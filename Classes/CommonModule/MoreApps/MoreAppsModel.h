// MoreAppsModel: one of the maker's other apps that the main menu promotes, as the server
// lists it, with whether the device already has it.
#pragma once

#include <string>

#include "engine/base/Ref.h"

class MoreAppsModel : public engine::Ref {
  public:
    static MoreAppsModel* create() { return engine::createAutoreleased<MoreAppsModel>(); }
    bool init() { return true; }

    std::string Appname;  // also the persisted key recording that its package is unpacked
    std::string Andpack;  // package identifier on this platform
    std::string Iospack;
    std::string Path;
    int Prority = 0;  // lower first, 0 last
    bool Enable = false;
    std::string Ioslink;
    std::string Andlink;         // store address on this platform
    int index = 0;               // position in the server's reply, from 0; names the package
    bool installed = false;      // set by installation detection
    bool OpenAvailable = false;  // an installed app stays listed, to be opened
};
