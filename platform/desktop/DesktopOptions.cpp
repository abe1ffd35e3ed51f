/*
 * Turns environment variables and command line flags into the fields of DesktopOptions. parse()
 * builds one table in which each setting has its names, its help text and a setter that checks and
 * stores a value. The environment is applied first and the arguments second, through the same
 * setters, so a flag wins over a variable. The first bad value ends the parse with a message in
 * `error`, and what was set before it stays set. The help text comes from the same table.
 */
#include "platform/desktop/DesktopOptions.h"

#include <algorithm>
#include <cctype>
#include <cstdlib>
#include <functional>

namespace {

// Takes plain digits only: no sign, spaces or empty text. The limit of 19 digits rules out
// overflow, because the largest such number, just under 10^19, fits in 64 bits; leading zeros
// count towards it. `out` is untouched on failure.
bool parseUnsigned(const std::string& text, uint64_t& out) {
    if (text.empty() || text.size() > 19)
        return false;
    uint64_t value = 0;
    for (char c : text) {
        if (c < '0' || c > '9')
            return false;
        value = value * 10 + static_cast<uint64_t>(c - '0');
    }
    out = value;
    return true;
}

bool parseSize(const std::string& text, int& width, int& height) {
    // "1280x720" splits at index 4 into 1280 and 720. A second x, as in "1x2x3", lands in the
    // height text and fails as a non-digit. Both sides must lie between 1 and 16384, so the casts
    // to int below lose nothing, and the outputs are written only when both are good.
    const std::size_t x = text.find_first_of("xX");
    uint64_t w = 0;
    uint64_t h = 0;
    if (x == std::string::npos || !parseUnsigned(text.substr(0, x), w) ||
        !parseUnsigned(text.substr(x + 1), h) || w < 1 || h < 1 || w > 16384 || h > 16384)
        return false;
    width = static_cast<int>(w);
    height = static_cast<int>(h);
    return true;
}

// "N" (a frame of the run), "SCENE+N" (N frames after SCENE first showed) or "SCENE" (its
// first frame); a scene is a class name.
bool parseMoment(const std::string& text, std::string& scene, uint64_t& frame) {
    const std::size_t plus = text.find('+');
    const std::string name = plus == std::string::npos ? text : text.substr(0, plus);
    const std::string count = plus == std::string::npos ? std::string() : text.substr(plus + 1);
    // A head of digits alone is a frame of the run: "120" gives an empty scene and frame 120.
    // "120+5" is refused, since an offset needs a scene to count from.
    if (!name.empty() &&
        std::all_of(name.begin(), name.end(), [](unsigned char c) { return std::isdigit(c); })) {
        scene.clear();
        return plus == std::string::npos && parseUnsigned(name, frame);
    }
    // A scene name starts with a letter and goes on with letters, digits or underscores. An empty
    // name, as in "+5", fails here too.
    const bool identifier = !name.empty() && std::isalpha(static_cast<unsigned char>(name[0])) &&
                            std::all_of(name.begin(), name.end(), [](unsigned char c) {
                                return std::isalnum(c) || c == '_';
                            });
    if (!identifier)
        return false;
    scene = name;
    frame = 0;
    // "MainMenuScene+30" gives frame 30 of that scene and "MainMenuScene" gives frame 0. A
    // trailing plus with no number is refused, because parseUnsigned() rejects empty text. `scene`
    // and `frame` have been written by then, even when the result is false.
    return plus == std::string::npos || parseUnsigned(count, frame);
}

// "X,Y@MOMENT": design units, then the moment.
bool parseTap(const std::string& text, DesktopOptions::Tap& tap) {
    // For "100,200@MainMenuScene+5" the comma is at 3 and the @ at 7, so x is the first three
    // characters, y the three between them, and the rest goes to parseMoment(). An @ before the
    // comma is refused, which also keeps the length of the y part from wrapping round.
    const std::size_t comma = text.find(',');
    const std::size_t at = text.find('@');
    if (comma == std::string::npos || at == std::string::npos || at < comma)
        return false;
    uint64_t x = 0, y = 0;
    if (!parseUnsigned(text.substr(0, comma), x) ||
        !parseUnsigned(text.substr(comma + 1, at - comma - 1), y) ||
        !parseMoment(text.substr(at + 1), tap.scene, tap.frame) || x > 100000 || y > 100000)
        return false;
    tap.x = static_cast<float>(x);
    tap.y = static_cast<float>(y);
    return true;
}

bool parseBool(const std::string& text, bool& out) {
    if (text == "1" || text == "true" || text == "yes" || text == "on") {
        out = true;
        return true;
    }
    // Empty text counts as off, so "--headless=" or a variable set to nothing turns a switch off
    // instead of being an error. The words are matched in lower case only.
    if (text == "0" || text == "false" || text == "no" || text == "off" || text.empty()) {
        out = false;
        return true;
    }
    return false;
}

// rfind() with position 0 can match only at the start, which makes it a prefix test. It is
// case-sensitive and looks at nothing after the slashes.
bool isHttpUrl(const std::string& url) {
    return url.rfind("http://", 0) == 0 || url.rfind("https://", 0) == 0;
}

}  // namespace

// Names without their prefix, ended by nullptr, which the loop in processEnvironment() needs to
// stop. A setting that gains a variable in parse() must be listed here as well, or that variable
// is never read from the process.
const char* const DesktopOptions::kEnvironmentNames[] = {
    "HEADLESS",  "FRAMES",     "WINDOW",    "FULLSCREEN",     "DATA_DIR",
    "RESOURCES", "SERVER_URL", "STORE_URL", "OTHER_GAME_URL", "OFFLINE",
    "SEED",      "SCREENSHOT", "AUTOPLAY",  "LANGUAGE",       nullptr};

std::map<std::string, std::string> DesktopOptions::processEnvironment() {
    std::map<std::string, std::string> environment;
    for (const char* const* name = kEnvironmentNames; *name; ++name) {
        const std::string key = std::string("TANDORIX_") + *name;
        // An unset variable is left out, while one set to empty text is kept and reaches its
        // setter; a text setting then refuses it as a bad value.
        if (const char* value = std::getenv(key.c_str()))
            environment[*name] = value;
    }
    return environment;
}

bool DesktopOptions::parse(const std::vector<std::string>& args, std::string& error,
                           const std::map<std::string, std::string>& environment) {
    // One setter per setting, shared by the environment and the flags.
    using Setter = std::function<bool(const std::string&)>;
    // The helpers below make setters that hold a reference to a member of this object. They are
    // used only within this call, so the references stay valid.
    auto flag = [](bool& target) {
        return [&target](const std::string& v) { return parseBool(v, target); };
    };
    auto text = [](std::string& target) {
        return [&target](const std::string& v) {
            // Stored before it is checked, so a refused value remains in the field. The caller
            // must go by the result of parse(), not by the fields, after a failure. The URL,
            // server and language setters work the same way.
            target = v;
            return !v.empty();
        };
    };
    auto url = [](std::string& target) {
        return [&target](const std::string& v) {
            target = v;
            // Store pages may also use the market scheme; the content server's setter accepts http
            // and https only.
            return isHttpUrl(v) || v.rfind("market://", 0) == 0;
        };
    };
    auto number = [](uint64_t& target) {
        return [&target](const std::string& v) { return parseUnsigned(v, target); };
    };
    // Keeps "not given" apart from 0: the optional stays empty until a valid number arrives, so a
    // seed of 0 is a real choice.
    auto optionalNumber = [](std::optional<uint64_t>& target) {
        return [&target](const std::string& v) {
            uint64_t value = 0;
            if (!parseUnsigned(v, value))
                return false;
            target = value;
            return true;
        };
    };
    auto windowSize = [this](const std::string& v) {
        return parseSize(v, windowWidth, windowHeight);
    };
    // A language code as locales write it: two letters, then nothing or a region ("de_DE").
    auto languageSetter = [this](const std::string& v) {
        language = v;
        // Accepts "de", "de_DE", "de-DE" and "en.UTF-8", and refuses "deu" or a single letter.
        // What follows the separator isn't checked, and the whole text is stored.
        return v.size() >= 2 && std::isalpha(static_cast<unsigned char>(v[0])) &&
               std::isalpha(static_cast<unsigned char>(v[1])) &&
               (v.size() == 2 || v[2] == '_' || v[2] == '-' || v[2] == '.');
    };
    auto serverSetter = [this](const std::string& v) {
        serverUrl = v;
        return isHttpUrl(v);
    };
    // A null `environment` marks a setting that can be given only as a flag. A null `value` marks
    // a switch, which changes how the argument loop reads it.
    struct Setting {
        const char* name;  // the flag without "--"
        const char* environment;
        const char* value;  // what the value is, for --help; nullptr for a switch
        Setter set;
        const char* meaning;
    };
    const std::vector<Setting> settings = {
        {"headless", "HEADLESS", nullptr, flag(headless), "run without a window"},
        {"frames", "FRAMES", "N", number(frames), "stop after N frames (0: no limit)"},
        {"window", "WINDOW", "WxH", windowSize,
         "frame size WxH in pixels; its width picks the asset class"},
        {"fullscreen", "FULLSCREEN", nullptr, flag(fullscreen), "fill the screen"},
        {"data-dir", "DATA_DIR", "DIR", text(dataDir),
         "writable folder (downloads, caches, store)"},
        {"resources", "RESOURCES", "DIR|ZIP", text(resources),
         "packaged resource root: a folder or a .zip file"},
        {"server", "SERVER_URL", "URL", serverSetter, "content server base address (http/https)"},
        {"store-url", "STORE_URL", "URL", url(storeUrl), "this game's store page"},
        {"other-game-url", "OTHER_GAME_URL", "URL", url(otherGameUrl),
         "the maker's other game's store page"},
        {"offline", "OFFLINE", nullptr, flag(offline), "the platform side reports no connection"},
        {"seed", "SEED", "N", optionalNumber(seed), "seed of the random generator"},
        {"language", "LANGUAGE", "CODE", languageSetter,
         "language of the game's texts (en, de, fr; default: LC_ALL, then LANG)"},
        {"screenshot", "SCREENSHOT", "PATH", text(screenshot), "write a PNG of a frame to PATH"},
        {"screenshot-frame", nullptr, "N|SCENE+N",
         [this](const std::string& v) {
             // Parsed into a local first, so screenshotFrame changes only when the text is valid.
             uint64_t frame = 0;
             if (!parseMoment(v, screenshotScene, frame))
                 return false;
             screenshotFrame = frame;
             return true;
         },
         "the frame to capture (default: the last one), or the Nth after SCENE first showed "
         "(MainMenuScene+30; the run then ends with the shot)"},
        {"tap", nullptr, "X,Y@N|X,Y@SCENE+N",
         [this](const std::string& v) {
             Tap tap;
             if (!parseTap(v, tap))
                 return false;
             // Adds to the list, so each use of the flag brings another tap; for most other
             // settings a repeated flag replaces the earlier value.
             taps.push_back(tap);
             return true;
         },
         "headless: tap the design point X,Y before frame N, or N frames after SCENE first "
         "showed (repeatable)"},
        {"platform-config", nullptr, "FILE", text(platformConfig),
         "JSON settings of the desktop platform side (ads, installed apps)"},
        {"trace", nullptr, nullptr, flag(trace),
         "log each scene shown, bridge message, callback, HTTP request and download"},
        {"autoplay", "AUTOPLAY", nullptr, flag(autoplay), "levels play themselves"},
        {"autoplay-worlds", nullptr, "N", number(autoplayWorlds),
         "headless: worlds to autoplay before the run ends (default 1; 0: on and on)"},
        {"demo", nullptr, nullptr, flag(demo), "show the engine demo scene instead of the game"},
        {"no-real-time", nullptr, nullptr,
         [this](const std::string&) {
             realTime = false;
             return true;
         },
         "one frame interval a frame, as fast as possible (in a window too)"},
        {"help", nullptr, nullptr, flag(help), "list these flags"},
    };

    // Runs before the arguments so that they can override it. The map's keys have no prefix, which
    // is put back only for the error message.
    for (const Setting& setting : settings) {
        if (!setting.environment)
            continue;
        auto found = environment.find(setting.environment);
        if (found != environment.end() && !setting.set(found->second)) {
            error = std::string("TANDORIX_") + setting.environment + ": bad value \"" +
                    found->second + "\"";
            return false;
        }
    }
    for (std::size_t i = 0; i < args.size(); ++i) {
        const std::string& arg = args[i];
        if (arg == "-h") {
            help = true;
            continue;
        }
        // "-h" is the only short form, and there are no positional arguments. A bare "--" passes
        // this test but ends as an unknown flag with an empty name.
        if (arg.rfind("--", 0) != 0) {
            error = "unexpected argument \"" + arg + "\" (see --help)";
            return false;
        }
        std::string name = arg.substr(2);
        std::string value;
        bool hasValue = false;
        // Splits at the first equals sign, so a value may contain more of them: "--data-dir=a=b"
        // sets "a=b".
        const std::size_t equals = name.find('=');
        if (equals != std::string::npos) {
            value = name.substr(equals + 1);
            name = name.substr(0, equals);
            hasValue = true;
        }
        const Setting* setting = nullptr;
        for (const Setting& candidate : settings) {
            if (name == candidate.name)
                setting = &candidate;
        }
        if (!setting) {
            error = "unknown flag --" + name + " (see --help)";
            return false;
        }
        // A setting with a value takes the next argument as it is, even one that starts with
        // dashes. A switch never does: in "--headless 0" the 0 is an unexpected argument, and
        // turning the switch off takes "--headless=0". `hasValue` is what tells "--name=" from a
        // plain "--name".
        if (setting->value && !hasValue) {
            if (i + 1 >= args.size()) {
                error = "--" + name + " needs a value";
                return false;
            }
            value = args[++i];
        } else if (!setting->value && !hasValue) {
            value = "1";
        }
        if (!setting->set(value)) {
            error = "--" + name + ": bad value \"" + value + "\"";
            return false;
        }
    }
    // Built after all arguments have passed, so a bad one is reported instead of the help.
    if (help) {
        helpLines.clear();
        for (const Setting& setting : settings) {
            std::string line = std::string("  --") + setting.name;
            if (setting.value)
                line += std::string(" ") + setting.value;
            // Pads to column 28 so the meanings line up, with at least one space. "  --seed N" is
            // 10 long and grows to 28; "  --screenshot-frame N|SCENE+N" is already 30 and gets a
            // single space.
            line.resize(std::max<std::size_t>(line.size() + 1, 28), ' ');
            line += setting.meaning;
            if (setting.environment)
                line += std::string(" [TANDORIX_") + setting.environment + "]";
            helpLines.push_back(line);
        }
    }
    return true;
}

std::string DesktopOptions::helpText(const std::string& program) {
    // The table lives inside parse(), so a throwaway object parses "--help" just to collect its
    // lines.
    DesktopOptions options;
    std::string error;
    options.parse({"--help"}, error);
    std::string text = "usage: " + program + " [flags]\n";
    for (const std::string& line : options.helpLines)
        text += line + "\n";
    text += "Flags override the TANDORIX_* environment, which overrides the build defaults.\n";
    return text;
}
