// contentserver: serves a content folder on 127.0.0.1 for the game, or exports it as a static
// site. See docs/content-server.md.
#include <csignal>
#include <cstdlib>
#include <iostream>
#include <string>

#include "ContentFolder.h"
#include "ContentServer.h"
#include "FaultOptions.h"
#include "RequestLog.h"
#include "SiteExporter.h"

namespace {

// Used when --port is absent; kUsage repeats the number as plain text, so the two must be changed
// together.
constexpr int kDefaultPort = 8765;

const char* kUsage =
    "usage: contentserver --content DIR [--port N] [--fault RULE]...\n"
    "       contentserver --content DIR --export OUTDIR --base-url URL\n"
    "  --port N      port on 127.0.0.1 (default 8765, 0 picks a free one)\n"
    "  --fault RULE  status:PATH:CODE, delay:PATH:MS, truncate:PATH:BYTES,\n"
    "                cut:PATH:PERCENT, drop:PATH, corrupt:PATH,\n"
    "                trickle:PATH:BYTES_PER_SECOND; PATH is a path or prefix, '*' for all\n"
    "  --faults-for SECONDS  faults only for requests in the first SECONDS of the run\n";

struct Options {
    std::string content;
    int port = kDefaultPort;
    FaultOptions faults;
    // Negative means no time limit: main calls limitTo only for zero or more, so an explicit 0
    // still sets a limit.
    double faultSeconds = -1;
    std::string exportDir;
    std::string baseUrl;
};

// Returns the exit status for a bad command line, so main can print and leave in one statement.
// Failures after parsing give 1 instead, which lets a script tell the two apart.
int usageError(const std::string& message) {
    std::cerr << "contentserver: " << message << "\n" << kUsage;
    return 2;
}

// Accepts 0 to 65535 and leaves port untouched on failure. The end pointer catches trailing text:
// for "80x" it stops at the x, so the value is refused. A number too big for long comes back as
// the largest or smallest long and fails the range test.
bool parsePort(const std::string& text, int& port) {
    char* end = nullptr;
    const long value = std::strtol(text.c_str(), &end, 10);
    if (text.empty() || *end != '\0' || value < 0 || value > 65535) {
        return false;
    }
    port = static_cast<int>(value);
    return true;
}

// A signal handler receives only the signal number, so the server has to be reachable through a
// global. It is null except around the run() call in main.
ContentServer* runningServer = nullptr;

void onStopSignal(int) {
    if (runningServer != nullptr) {
        runningServer->stop();
    }
}

}  // namespace

int main(int argc, char** argv) {
    Options options;
    for (int i = 1; i < argc; ++i) {
        const std::string arg = argv[i];
        if (arg == "--help" || arg == "-h") {
            std::cout << kUsage;
            return 0;
        }
        // Every option past this point takes a value, so a last argument without one is refused
        // here, even when its name is unknown.
        if (i + 1 >= argc) {
            return usageError("option '" + arg + "' needs a value");
        }
        // Steps over the value so that the loop does not read it as an option. A repeated option
        // overwrites the earlier value, except --fault, whose rules are added one by one.
        const std::string value = argv[++i];
        std::string error;
        if (arg == "--content") {
            options.content = value;
        } else if (arg == "--port") {
            if (!parsePort(value, options.port)) {
                return usageError("--port '" + value + "' is not a port number");
            }
        } else if (arg == "--fault") {
            if (!options.faults.add(value, error)) {
                return usageError(error);
            }
        } else if (arg == "--faults-for") {
            char* end = nullptr;
            options.faultSeconds = std::strtod(value.c_str(), &end);
            if (value.empty() || *end != '\0' || options.faultSeconds < 0) {
                return usageError("--faults-for '" + value + "' is not a number of seconds");
            }
        } else if (arg == "--export") {
            options.exportDir = value;
        } else if (arg == "--base-url") {
            options.baseUrl = value;
        } else {
            return usageError("unknown option '" + arg + "'");
        }
    }
    if (options.content.empty()) {
        return usageError("--content DIR is required");
    }

    // Both modes need a usable folder, so the check comes before the choice between exporting and
    // serving.
    const ContentFolder content(options.content);
    std::string error;
    if (!content.check(error)) {
        std::cerr << "contentserver: " << error << "\n";
        return 1;
    }

    if (!options.exportDir.empty()) {
        std::string base = options.baseUrl;
        while (!base.empty() && base.back() == '/') {
            base.pop_back();
        }
        // rfind with position 0 can match only at the start, which makes this a prefix test.
        if (base.rfind("http://", 0) != 0 && base.rfind("https://", 0) != 0) {
            return usageError("--export needs --base-url http://... or https://...");
        }
        size_t count = 0;
        if (!exportSite(content, options.exportDir, base, count, error)) {
            std::cerr << "contentserver: export: " << error << "\n";
            return 1;
        }
        std::cout << "exported " << count << " files to " << options.exportDir << "\n";
        return 0;
    }

    // A client that goes away mid-answer must not end the server.
    std::signal(SIGPIPE, SIG_IGN);
    RequestLog log(std::cerr);
    if (options.faultSeconds >= 0) {
        options.faults.limitTo(options.faultSeconds);
    }
    // The folder, the log and the options are declared before the server, so they are destroyed
    // after it.
    ContentServer server(content, options.faults, log);
    // Set before the handlers are installed, so that the first signal already finds the server.
    runningServer = &server;
    std::signal(SIGINT, onStopSignal);
    std::signal(SIGTERM, onStopSignal);
    const bool ok = server.run(options.port, std::cout, error);
    // The server is a local of main; clearing the pointer keeps a late signal from reaching it
    // once it is destroyed.
    runningServer = nullptr;
    if (!ok) {
        std::cerr << "contentserver: " << error << "\n";
        return 1;
    }
    return 0;
}
