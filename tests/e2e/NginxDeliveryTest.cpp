// The game against the static export served by Debian's nginx with the configuration that
// docs/content-server.md documents: a maker's production set-up, tried from an empty data folder.
#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "../support/ContentServerProcess.h"
#include "GameProcess.h"
#include "engine/core/Director.h"
#include "engine/core/Engine.h"
#include "engine/network/Downloader.h"
#include "tests/support/ChildProcess.h"

namespace fs = std::filesystem;

namespace {

const fs::path kServerContent = fs::path(TANDORIX_BINARY_DIR) / "server-content";
const fs::path kResources = fs::path(TANDORIX_BINARY_DIR) / "assets";
// Read from the source tree, so the tests try the guide's current text and need no copy of it in
// the build folder.
const fs::path kGuide = fs::path(TANDORIX_SOURCE_DIR) / "docs/content-server.md";

// A file that is missing or cannot be opened gives an empty string, not an error, so callers that
// need content have to check for it. Binary mode keeps the bytes exact for the archive sizes and
// comparisons below.
std::string readFile(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

// The search goes on after the inserted text, so a `to` that contains `from` ends too: with port
// 8080 the address is replaced by itself, and searching again from `at` would find it for ever.
// `from` must not be empty, since an empty text matches at every position.
void replaceAll(std::string& text, const std::string& from, const std::string& to) {
    for (auto at = text.find(from); at != std::string::npos; at = text.find(from, at + to.size())) {
        text.replace(at, from.size(), to);
    }
}

// The documented server block, the first nginx block of the guide.
std::string documentedServerBlock() {
    const std::string guide = readFile(kGuide);
    const std::string open = "```nginx\n";
    const auto start = guide.find(open);
    if (start == std::string::npos) {
        return {};
    }
    // The search starts behind the opening fence, which itself begins with the same three
    // backticks. Without a closing fence the result is empty, which SetUp reports as a failure
    // naming the guide.
    const auto end = guide.find("```", start + open.size());
    return end == std::string::npos ? std::string()
                                    : guide.substr(start + open.size(), end - start - open.size());
}

// A port of 127.0.0.1 that was free a moment ago (nginx binds it itself).
int freePort() {
    // The address keeps port 0, which asks the kernel to pick a free port; getsockname then reads
    // the choice back in network byte order. If either call fails the result stays 0, which SetUp
    // rejects.
    const int fd = socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t length = sizeof address;
    int port = 0;
    if (bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0 &&
        getsockname(fd, reinterpret_cast<sockaddr*>(&address), &length) == 0) {
        port = ntohs(address.sin_port);
    }
    close(fd);
    return port;
}

// True when something accepts a TCP connection on the loopback port. No request is sent: the
// connection is closed at once, as only the listening matters.
bool accepts(int port) {
    const int fd = socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_port = htons(static_cast<uint16_t>(port));
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    const bool ok = connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0;
    close(fd);
    return ok;
}

// nginx in the foreground as one process, everything it writes inside `prefix`.
class NginxProcess {
  public:
    // `prefix` must exist already, because writing nginx.conf creates no folders. Success is told
    // only by ready(): a failed start leaves it false and throws nothing here.
    NginxProcess(const fs::path& prefix, const fs::path& site, int port) : _prefix(prefix) {
        std::string server = documentedServerBlock();
        replaceAll(server, "127.0.0.1:8080", "127.0.0.1:" + std::to_string(port));
        replaceAll(server, "/srv/tandorix", site.string());
        const std::string p = prefix.string() + "/";
        // The guide gives only a server block, so the settings around it are made here. Without
        // daemon and master the started child is itself the server that stop() signals. The
        // temporary paths lie in the prefix, so no system folder has to be writable. The tests
        // search for the shape of the log format, such as "GET /a.zip HTTP/1.1 200 1000"; change
        // both together.
        const std::string config =
            "daemon off;\nmaster_process off;\nworker_processes 1;\npid " + p +
            "nginx.pid;\nerror_log " + p +
            "error.log;\nevents { worker_connections 64; }\nhttp {\n" +
            "    include /etc/nginx/mime.types;\n    default_type application/octet-stream;\n" +
            "    log_format test '$request $status $body_bytes_sent';\n" + "    access_log " + p +
            "access.log test;\n    client_body_temp_path " + p + "body;\n    proxy_temp_path " + p +
            "proxy;\n    fastcgi_temp_path " + p + "fastcgi;\n    uwsgi_temp_path " + p +
            "uwsgi;\n    scgi_temp_path " + p + "scgi;\n" + server + "}\n";
        // The unnamed stream is closed at the end of this statement, so the configuration is
        // complete on disk before nginx reads it.
        std::ofstream(prefix / "nginx.conf") << config;
        testsupport::ChildProcess::Options options;
        options.pipeOutput = false;
        options.inheritOutput = true;
        options.inheritError = true;
        // The -e option names the error log for the time before the configuration is read, so
        // early start-up errors also land in the file that errorLog() returns.
        _nginx = std::make_unique<testsupport::ChildProcess>(
            std::vector<std::string>{TANDORIX_NGINX, "-p", p, "-c", p + "nginx.conf", "-e",
                                     p + "error.log"},
            options);
        if (!_nginx->started()) {
            return;
        }
        // It binds before it serves; wait for that, or for it to give up.
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
        // Ends when the port answers, when nginx exits, for instance over a bad configuration, or
        // after 20 seconds.
        while (!accepts(port) && std::chrono::steady_clock::now() < deadline) {
            if (!_nginx->running()) {
                return;
            }
            std::this_thread::yield();
        }
        // The loop can also end through the deadline, so one more probe decides between the two.
        _ready = accepts(port);
    }

    ~NginxProcess() { stop(); }

    // May be called more than once: the first test stops nginx to read its log, and the destructor
    // calls this again.
    void stop() {
        if (_nginx) {
            _nginx->stop(SIGTERM);
        }
    }

    bool ready() const { return _ready; }
    std::string accessLog() const { return readFile(_prefix / "access.log"); }
    std::string errorLog() const { return readFile(_prefix / "error.log"); }

  private:
    fs::path _prefix;
    std::unique_ptr<testsupport::ChildProcess> _nginx;
    bool _ready = false;
};

int count(const std::string& log, const std::string& text) {
    int n = 0;
    for (auto at = log.find(text); at != std::string::npos; at = log.find(text, at + 1)) {
        ++n;
    }
    return n;
}

class NginxDelivery : public ::testing::Test {
  protected:
    // The demo pack exported for, and served by, nginx on a free port.
    void SetUp() override {
        ASSERT_TRUE(fs::exists(kServerContent / "replies")) << "build the assets target first";
        ASSERT_TRUE(fs::exists(TANDORIX_NGINX))
            << TANDORIX_NGINX << ": scripts/setup installs nginx";
        ASSERT_FALSE(documentedServerBlock().empty()) << kGuide;
        char pattern[] = "/tmp/tandorix-nginx-XXXXXX";
        root = mkdtemp(pattern);
        site = root / "site";
        prefix = root / "nginx";
        data = root / "data";
        fs::create_directories(prefix);
        // The order matters from here on: the export needs the address, port included, and nginx
        // needs the exported site.
        const int port = freePort();
        ASSERT_GT(port, 0);
        base = "http://127.0.0.1:" + std::to_string(port);
        ASSERT_EQ(ContentServerProcess::runToExit({"--content", kServerContent.string(), "--export",
                                                   site.string(), "--base-url", base},
                                                  root / "export.log"),
                  0)
            << readFile(root / "export.log");
        nginx = std::make_unique<NginxProcess>(prefix, site, port);
        ASSERT_TRUE(nginx->ready()) << nginx->errorLog();
    }

    // Runs after a failed SetUp as well, when `nginx` may still be null and `root` empty. The
    // server goes first because its files lie under `root`; the error code keeps a failed removal
    // from throwing.
    void TearDown() override {
        nginx.reset();
        std::error_code ec;
        fs::remove_all(root, ec);
    }

    fs::path root, site, prefix, data;
    std::string base;
    std::unique_ptr<NginxProcess> nginx;
};

TEST_F(NginxDelivery, TheGameSyncsAndPlaysAHostedLevelFromTheExportServedByNginx) {
    GameProcess game({"--headless", "--no-real-time", "--window", "640x360", "--frames", "60000",
                      "--data-dir", data.string(), "--resources", kResources.string(), "--server",
                      base, "--autoplay", "--trace", "--seed", "7"});
    ASSERT_TRUE(game.started());
    EXPECT_TRUE(game.waitForLine("scene: show MainMenuScene")) << game.output();
    // The first hosted level of world 1 (the demo pack's level 4) comes only from the site.
    const fs::path hosted = data / "QX7/LEVELS/1/Level_4";
    const std::string played = "autoplay: world 1 level 4 complete";
    // The index tells the cases apart: 0 played, 1 not yet on the device, 2 installed but not
    // playable, -1 when the game ended or time ran out. Only 1 earns a second start; -1 and 2 fail
    // the test.
    const int seen = game.waitForAnyLine({played, "world 1 level 4 is not on the device; skipped",
                                          "world 1 level 4 cannot be played; skipped"},
                                         std::chrono::seconds(240));
    game.stop();
    EXPECT_GE(seen, 0) << game.output().substr(
        game.output().size() > 6000 ? game.output().size() - 6000 : 0);
    // A copy, so that the output of a second start can be added and the checks below cover both
    // runs.
    std::string output = game.output();
    if (seen == 1) {
        // On a slow machine autoplay got there before the archive: the next start plays it.
        GameProcess again({"--headless", "--no-real-time", "--window", "640x360", "--frames",
                           "60000", "--data-dir", data.string(), "--resources", kResources.string(),
                           "--server", base, "--autoplay", "--trace", "--seed", "7"});
        EXPECT_TRUE(again.waitForLine(played, std::chrono::seconds(240))) << again.output();
        again.stop();
        output += again.output();
    }
    EXPECT_NE(seen, 2) << output;
    // With the server stopped the access log gets no more lines, so the counts below all see the
    // same finished log.
    nginx->stop();
    const std::string log = nginx->accessLog();
    EXPECT_GE(count(log, "POST /zelparse/parseweb/tablesizes.php HTTP/1.1 200"), 1) << log;
    EXPECT_GE(count(log, "POST /zelparse/parseweb/leveldownloadernew.php HTTP/1.1 200"), 1) << log;
    EXPECT_GE(count(log, ".png HTTP/1.1 200"), 1) << log;
    // The space after ".zip" keeps the ".zip.sha256" requests out of this count, so archives and
    // hashes can be compared one to one.
    EXPECT_GE(count(log, ".zip HTTP/1.1 200"), 1) << log;
    // Every archive was checked against its published hash before it went in.
    EXPECT_EQ(count(log, ".zip.sha256 HTTP/1.1 200"), count(log, ".zip HTTP/1.1 200")) << log;
    EXPECT_EQ(count(output, "refused: SHA-256"), 0);
    EXPECT_TRUE(fs::exists(hosted / "Level.csb"));
    EXPECT_TRUE(fs::exists(hosted / "levelBtn.png"));
    EXPECT_TRUE(fs::exists(data / "QX7/LEVELS/LevelsData.json"));
}

// A partial archive left by a cut download, with the validator nginx gave it: the rest comes as
// a 206. With a validator of another version, nginx's If-Range answer is the whole file (200).
TEST_F(NginxDelivery, ACutArchiveContinuesWithARangeRequest) {
    engine::Director::getInstance()->stopAnimation();
    const std::string path = "/levels/SD/Animals/Level_4.zip";
    const fs::path archive = site / path.substr(1);
    const std::string whole = readFile(archive);
    // Nine tenths, rounded down: of 1000 bytes 900 are kept and 100 remain to be fetched.
    const std::size_t kept = whole.size() * 9 / 10;
    struct stat info {};
    ASSERT_EQ(stat(archive.c_str(), &info), 0);
    char current[64];  // nginx's ETag: modification time and length in hex
    std::snprintf(current, sizeof current, "\"%llx-%llx\"",
                  static_cast<unsigned long long>(info.st_mtime),
                  static_cast<unsigned long long>(whole.size()));
    struct Case {
        const char* id;
        std::string validator;
        std::string logged;
    };
    // The logged body size shows what was really sent. For an archive of 1000 bytes the matching
    // validator must give "206 100" and the outdated one "200 1000".
    const Case cases[] = {
        {"same", current, path + " HTTP/1.1 206 " + std::to_string(whole.size() - kept)},
        {"changed", "\"1-1\"", path + " HTTP/1.1 200 " + std::to_string(whole.size())},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.id);
        // Each case has its own folder, so the finished archive of the first cannot serve the
        // second.
        const fs::path folder = root / c.id;
        fs::create_directories(folder);
        // The downloader finds these files by name, next to the target: a dot, the target's name
        // and the suffix. Both must be written before the task is created.
        std::ofstream(folder / ".Level_4.zip.partial", std::ios::binary) << whole.substr(0, kept);
        std::ofstream(folder / ".Level_4.zip.partial-validator") << c.validator;
        engine::Downloader downloader;
        downloader.resumeCutDownloads = true;
        // Either callback sets `done`, so an error ends the wait early; only success sets
        // `succeeded`.
        bool done = false;
        bool succeeded = false;
        downloader.onFileTaskSuccess = [&](const engine::DownloadTask&) {
            done = succeeded = true;
        };
        downloader.onTaskError = [&](const engine::DownloadTask&, int, int, const std::string&) {
            done = true;
        };
        downloader.createDownloadFileTask(base + path, (folder / "Level_4.zip").string());
        // The engine runs inside the test process here, so the test turns the main loop itself.
        // With 20 ms for each wait, 3000 rounds bound the waiting to about a minute.
        for (int frame = 0; frame < 3000 && !done; ++frame) {
            engine::Engine::getInstance()->mainThreadQueue().waitForWork(
                std::chrono::milliseconds(20));
            engine::Director::getInstance()->mainLoop(1.0f / 60);
        }
        EXPECT_TRUE(succeeded);
        // Compared inside EXPECT_TRUE so that a mismatch does not print two binary archives. In
        // the changed case equality also shows that the whole file replaced the kept part and was
        // not appended to it.
        EXPECT_TRUE(readFile(folder / "Level_4.zip") == whole);
        EXPECT_FALSE(fs::exists(folder / ".Level_4.zip.partial"));
        EXPECT_EQ(count(nginx->accessLog(), c.logged), 1) << nginx->accessLog();
    }
    engine::Engine::stop();
}

}  // namespace
