// The file downloader against a local server: progress at most once a frame, the file appearing
// only when whole, and every failure leaving no file (or the old one untouched).
#include <gtest/gtest.h>
#include <sys/resource.h>
#include <unistd.h>

#include <csignal>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <future>
#include <iterator>
#include <map>
#include <mutex>
#include <string>
#include <vector>

#include "LocalHttpServer.h"
#include "engine/core/Director.h"
#include "engine/core/Engine.h"
#include "engine/network/Downloader.h"

namespace fs = std::filesystem;
using engine::Downloader;
using engine::DownloadTask;

namespace {

// 1 MiB, that is 64 pieces of 16 KiB, and well above the 64 KiB that the cap and file size limit
// tests allow.
constexpr std::size_t kFileSize = 1 << 20;

// The first term alone repeats every 256 bytes, so the second changes the pattern every 512: byte
// 1 is 131, while byte 513 is 131 ^ 1 = 130. A block written at the wrong offset therefore shows
// up in a comparison, unless it is off by a multiple of 128 KiB, where the whole pattern repeats.
std::string payload(std::size_t size) {
    std::string data(size, '\0');
    for (std::size_t i = 0; i < size; ++i) {
        data[i] = static_cast<char>((i * 131) ^ (i >> 9));
    }
    return data;
}

// A file that is missing or cannot be opened reads as an empty string, so comparing with non-empty
// content still fails as it should.
std::string readFile(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// Lists one level only, dot files and subfolders included, in no particular order, so callers
// expecting several names sort them first. A folder that does not exist throws.
std::vector<std::string> filesIn(const fs::path& folder) {
    std::vector<std::string> names;
    for (const auto& entry : fs::directory_iterator(folder)) {
        names.push_back(entry.path().filename().string());
    }
    return names;
}

// Both flags stay false until a callback sets one. Tests poll with operator[], which creates such
// an unfinished entry for a task that has not reported yet.
struct Outcome {
    bool succeeded = false;
    bool failed = false;
    int errorCode = 0;
    std::string errorText;
    bool done() const { return succeeded || failed; }
};

struct ProgressReport {
    uint64_t frame;
    int64_t step, total, expected;
    int64_t targetSize;  // -1 while the target does not exist
};

// The error_code overload turns a missing file into -1 instead of an exception, which matters
// inside the progress callback where the target normally does not exist yet.
int64_t sizeOrMissing(const fs::path& path) {
    std::error_code ec;
    auto size = fs::file_size(path, ec);
    return ec ? -1 : static_cast<int64_t>(size);
}

class DownloaderTest : public ::testing::Test {
  protected:
    void SetUp() override {
        engine::Director::getInstance()->stopAnimation();
        std::string pattern = (fs::temp_directory_path() / "downloader-test-XXXXXX").string();
        // mkdtemp replaces the X characters in the buffer itself, so it needs a mutable string and
        // the folder name can be taken from it only afterwards.
        ASSERT_NE(mkdtemp(pattern.data()), nullptr);
        _folder = pattern;

        httplib::Server& routes = _server.routes();
        // The file in 16 KiB pieces, with its length announced.
        routes.Get("/file.bin", [this](const httplib::Request&, httplib::Response& response) {
            // The provider reads _data in place through this, so the string must stay unchanged
            // and alive while the server runs.
            response.set_content_provider(
                _data.size(), "application/octet-stream",
                [this](std::size_t offset, std::size_t length, httplib::DataSink& sink) {
                    // The library calls again with the advanced offset and what remains until the
                    // announced length is sent. The minimum keeps the final piece from reading
                    // past the end.
                    sink.write(_data.data() + offset, std::min<std::size_t>(length, 16 * 1024));
                    return true;
                });
        });
        routes.Get("/chunked.bin", [](const httplib::Request&, httplib::Response& response) {
            response.set_chunked_content_provider("application/octet-stream",
                                                  [](std::size_t offset, httplib::DataSink& sink) {
                                                      std::string chunk(8192, 'c');
                                                      sink.write(chunk.data(), chunk.size());
                                                      // The 32nd chunk starts at 253952 and ends at
                                                      // 262144, which is 256 KiB, so that call finishes
                                                      // the body.
                                                      if (offset + chunk.size() >= 256 * 1024) {
                                                          sink.done();
                                                      }
                                                      return true;
                                                  });
        });
        routes.Get("/cut.bin", [](const httplib::Request&, httplib::Response& response) {
            response.set_content_provider(
                100000, "application/octet-stream",
                [](std::size_t offset, std::size_t, httplib::DataSink& sink) {
                    // The second call arrives with offset 5000 and gives up, so the connection
                    // ends with 95000 of the announced bytes missing.
                    if (offset > 0) {
                        return false;
                    }
                    std::string part(5000, 'x');
                    sink.write(part.data(), part.size());
                    return true;
                });
        });
        routes.Get("/to-file", [](const httplib::Request&, httplib::Response& response) {
            // The first address is plain http, so checking the scheme of the requested address
            // alone would miss this one; the redirect's target has to be checked too.
            response.set_redirect("file:///etc/passwd");
        });
        // get_future may be called once per promise, so the shared future is taken here, before a
        // handler can wait on it.
        _heldReleased = _heldRelease.get_future().share();
        routes.Get("/held.bin", [this](const httplib::Request&, httplib::Response& response) {
            response.set_content_provider(
                1000000, "application/octet-stream",
                [this](std::size_t offset, std::size_t, httplib::DataSink& sink) {
                    if (offset == 0) {
                        std::string part(1000, 'h');
                        sink.write(part.data(), part.size());
                        // Tells the test that the transfer has begun. A promise takes one value,
                        // so a test may request this route only once.
                        _heldReached.set_value();
                        return true;
                    }
                    // Blocks a server thread until releaseHeld, then breaks off the body, so the
                    // announced 1000000 bytes are never completed.
                    _heldReleased.wait();
                    return false;
                });
        });
        routes.Get("/versioned.bin",
                   [this](const httplib::Request& request, httplib::Response& response) {
                       serveVersioned(request, response);
                   });
        _server.start();
    }

    // The file under a validator, with Range honoured by the library (206) unless the server is
    // set to ignore it; If-Range is not read (as some servers do not), so a changed version
    // answers 206 with its new validator. The next full answer may be cut at 90 %.
    void serveVersioned(const httplib::Request& request, httplib::Response& response) {
        // The content provider below locks the same mutex, but it runs after this handler has
        // returned and given up the lock.
        std::lock_guard<std::mutex> lock(_versionedMutex);
        // A request without the header is recorded as an empty string, which is how a full fetch
        // appears in the expected lists.
        _rangesAsked.push_back(request.get_header_value("Range"));
        if (!_honourRange) {
            // With the ranges gone the library sends the body from offset 0, as a server without
            // range support would.
            const_cast<httplib::Request&>(request).ranges.clear();
            response.status = 200;
        }
        const bool wholeAnswer = request.ranges.empty();
        // The body is sent from a copy of its own, so a test can replace _versionedData while an
        // earlier answer is still being written.
        auto data = std::make_shared<std::string>(_versionedData);
        // For 1048576 bytes the cut falls at 943718, rounded down. The full length is still
        // announced, so the client can tell that the body is short.
        const std::size_t cutAt = (_cutNext && wholeAnswer) ? data->size() * 9 / 10 : data->size();
        // The cut applies to one whole answer. A range answer leaves the flag as it was.
        if (wholeAnswer) {
            _cutNext = false;
        }
        response.set_header("ETag", _etag);
        response.set_content_provider(
            data->size(), "application/octet-stream",
            [this, data, cutAt](std::size_t offset, std::size_t length, httplib::DataSink& sink) {
                if (offset >= cutAt) {
                    return false;
                }
                // Up to the cut at 943718 this gives 57 pieces of 16384 and a last one of 9830, so
                // the cut is exact to the byte. The next call then starts at cutAt and ends the
                // transfer.
                const std::size_t part = std::min({length, cutAt - offset, std::size_t{16384}});
                sink.write(data->data() + offset, part);
                std::lock_guard<std::mutex> sent(_versionedMutex);
                // Counts body bytes passed to the sink, summed over the answers since the test
                // last set it to zero.
                _bytesSent += part;
                return true;
            });
    }

    void TearDown() override {
        // A handler still waiting for the release would keep its server thread busy, so it is let
        // go before the server is stopped.
        releaseHeld();
        _server.stop();
        engine::Engine::stop();
        // With an error code, a folder that cannot be removed does not throw out of the teardown.
        std::error_code ec;
        fs::remove_all(_folder, ec);
    }

    // Setting a promise twice throws, and TearDown calls this again after tests that have already
    // released the handler.
    void releaseHeld() {
        if (!_heldWasReleased) {
            _heldWasReleased = true;
            _heldRelease.set_value();
        }
    }

    // Outcomes are filed by task identifier, so the tasks of one test need different ones. The
    // callbacks keep a reference to the map, which must exist for as long as they can still be
    // called.
    void watch(Downloader& downloader, std::map<std::string, Outcome>& outcomes) {
        downloader.onFileTaskSuccess = [&outcomes](const DownloadTask& task) {
            outcomes[task.identifier].succeeded = true;
        };
        downloader.onTaskError = [&outcomes](const DownloadTask& task, int code, int,
                                             const std::string& text) {
            Outcome& outcome = outcomes[task.identifier];
            outcome.failed = true;
            outcome.errorCode = code;
            outcome.errorText = text;
        };
    }

    // Guards the fields from here to _rangesAsked, which the test thread changes between requests
    // while server threads read and update them.
    std::mutex _versionedMutex;
    std::string _versionedData = payload(kFileSize);
    std::string _etag = "\"v1\"";
    bool _honourRange = true;
    bool _cutNext = true;
    std::size_t _bytesSent = 0;
    std::vector<std::string> _rangesAsked;

    LocalHttpServer _server;
    fs::path _folder;
    std::string _data = payload(kFileSize);
    // Set by the /held.bin handler and awaited by the test; _heldRelease carries the signal the
    // other way.
    std::promise<void> _heldReached;
    std::promise<void> _heldRelease;
    std::shared_future<void> _heldReleased;
    bool _heldWasReleased = false;
};

// Two tasks at once: one with an announced length, one chunked (expected stays 0).
TEST_F(DownloaderTest, ReportsProgressAtMostOnceAFrameAndRenamesTheFileWhenWhole) {
    Downloader downloader;
    std::map<std::string, Outcome> outcomes;
    watch(downloader, outcomes);
    // The folder "nested" does not exist beforehand, so this task also needs the downloader to
    // create it.
    const std::map<std::string, fs::path> targets = {{"sized", _folder / "nested" / "level1.zip"},
                                                     {"chunked", _folder / "chunked.zip"}};
    const std::map<std::string, int64_t> sizes = {{"sized", kFileSize}, {"chunked", 256 * 1024}};
    const std::map<std::string, int64_t> expected = {{"sized", kFileSize}, {"chunked", 0}};
    std::map<std::string, std::vector<ProgressReport>> reports;
    // Looks at the target's size during the download itself, which a check after the end could not
    // do. An identifier absent from targets would throw here.
    downloader.onTaskProgress = [&](const DownloadTask& task, int64_t step, int64_t total,
                                    int64_t expectedBytes) {
        reports[task.identifier].push_back({engine::Director::getInstance()->getTotalFrames(), step,
                                            total, expectedBytes,
                                            sizeOrMissing(targets.at(task.identifier))});
    };
    downloader.createDownloadFileTask(_server.url("/file.bin"), targets.at("sized").string(),
                                      "sized");
    downloader.createDownloadFileTask(_server.url("/chunked.bin"), targets.at("chunked").string(),
                                      "chunked");
    // Both tasks run side by side, so their reports may share a frame; the checks below treat each
    // task's list separately.
    ASSERT_TRUE(
        pumpFramesUntil([&] { return outcomes["sized"].done() && outcomes["chunked"].done(); }));

    EXPECT_EQ(readFile(targets.at("sized")), _data);
    EXPECT_EQ(readFile(targets.at("chunked")), std::string(256 * 1024, 'c'));
    // The complete listing must be this one name, so a temporary file left beside it would fail
    // the test.
    EXPECT_EQ(filesIn(targets.at("sized").parent_path()), std::vector<std::string>{"level1.zip"});
    for (const auto& [id, path] : targets) {
        SCOPED_TRACE(id);
        ASSERT_TRUE(outcomes[id].succeeded) << outcomes[id].errorText;
        const std::vector<ProgressReport>& list = reports[id];
        ASSERT_FALSE(list.empty());
        int64_t sum = 0;
        for (std::size_t i = 0; i < list.size(); ++i) {
            SCOPED_TRACE(i);
            if (i > 0) {
                // Strictly increasing frame numbers mean that no task reported twice within one
                // frame.
                EXPECT_GT(list[i].frame, list[i - 1].frame);
            }
            EXPECT_GT(list[i].step, 0);
            // The steps are increments: added up they must match the running total at each report,
            // with no bytes skipped or counted twice.
            sum += list[i].step;
            EXPECT_EQ(list[i].total, sum);
            EXPECT_EQ(list[i].expected, expected.at(id));
            // Never a partial file under the target's name (it may appear once whole).
            EXPECT_TRUE(list[i].targetSize == -1 || list[i].targetSize == sizes.at(id));
        }
        // The last report has to reach the full size, so bytes arriving just before the end are
        // reported as well.
        EXPECT_EQ(sum, sizes.at(id));
    }
}

TEST_F(DownloaderTest, FailuresLeaveNoFileAndKeepAnOldOne) {
    struct Case {
        const char* id;
        std::string url;
        // 0 stands for a call that leaves the cap argument out, not for a cap of zero bytes.
        uint64_t cap;
        int code;
    };
    const std::vector<Case> cases = {
        {"missing", _server.url("/nothing-here.zip"), 0, Downloader::ERROR_HTTP},
        {"cut", _server.url("/cut.bin"), 0, Downloader::ERROR_NETWORK},
        {"announced-over-cap", _server.url("/file.bin"), 64 * 1024, Downloader::ERROR_TOO_LARGE},
        {"chunked-over-cap", _server.url("/chunked.bin"), 64 * 1024, Downloader::ERROR_TOO_LARGE},
        {"redirect-to-file", _server.url("/to-file"), 0, Downloader::ERROR_SCHEME},
        {"file-scheme", "file:///etc/passwd", 0, Downloader::ERROR_SCHEME},
        {"refused", "http://127.0.0.1:" + std::to_string(closedPort()) + "/x.zip", 0,
         Downloader::ERROR_NETWORK},
    };
    Downloader downloader;
    std::map<std::string, Outcome> outcomes;
    watch(downloader, outcomes);
    for (const Case& c : cases) {
        // A folder per case lets a leftover file be traced to the task that made it.
        fs::path target = _folder / c.id / "archive.zip";
        if (std::string(c.id) == "cut") {
            fs::create_directories(target.parent_path());
            // The temporary stream closes at the end of the statement, so "old" is on disk before
            // the download starts.
            std::ofstream(target) << "old";
        }
        if (c.cap > 0) {
            downloader.createDownloadFileTask(c.url, target.string(), c.id, c.cap);
        } else {
            downloader.createDownloadFileTask(c.url, target.string(), c.id);
        }
    }
    ASSERT_TRUE(pumpFramesUntil([&] {
        for (const Case& c : cases) {
            if (!outcomes[c.id].done()) {
                return false;
            }
        }
        return true;
    }));
    for (const Case& c : cases) {
        SCOPED_TRACE(c.id);
        const Outcome& outcome = outcomes[c.id];
        EXPECT_TRUE(outcome.failed);
        EXPECT_EQ(outcome.errorCode, c.code) << outcome.errorText;
        // Every failure has to explain itself, whatever its code.
        EXPECT_FALSE(outcome.errorText.empty());
        fs::path folder = _folder / c.id;
        if (std::string(c.id) == "cut") {
            EXPECT_EQ(readFile(folder / "archive.zip"), "old");
            // A count of one means that just the old archive is there, with no temporary file next
            // to it.
            EXPECT_EQ(filesIn(folder).size(), 1u);
        } else if (fs::exists(folder)) {
            // A task may fail before it creates its folder or after, and both are accepted as long
            // as no file remains.
            EXPECT_TRUE(filesIn(folder).empty());
        }
    }
}

// A disk that refuses a write (here: a file size limit) fails the task with the file it was
// writing named, and leaves nothing behind.
TEST_F(DownloaderTest, AFailedWriteNamesTheFile) {
    Downloader downloader;
    std::map<std::string, Outcome> outcomes;
    watch(downloader, outcomes);
    rlimit before{};
    ASSERT_EQ(getrlimit(RLIMIT_FSIZE, &before), 0);
    // Exceeding the limit raises SIGXFSZ, which ends the process by default. Ignored, it leaves
    // the write to fail with an error the downloader can report.
    const auto previousHandler = std::signal(SIGXFSZ, SIG_IGN);
    rlimit small = before;
    // Just the soft limit is lowered, since an unprivileged process could not raise a lowered hard
    // limit again. At 64 KiB the 1 MiB file fails after a sixteenth of its size.
    small.rlim_cur = 64 * 1024;
    ASSERT_EQ(setrlimit(RLIMIT_FSIZE, &small), 0);
    const fs::path target = _folder / "full" / "archive.zip";
    downloader.createDownloadFileTask(_server.url("/file.bin"), target.string(), "full");
    // The result is kept instead of asserted here, because a failed ASSERT would return with the
    // limit and the signal handler still changed for the whole process.
    const bool done = pumpFramesUntil([&] { return outcomes["full"].done(); });
    setrlimit(RLIMIT_FSIZE, &before);
    std::signal(SIGXFSZ, previousHandler);
    ASSERT_TRUE(done);
    const Outcome& outcome = outcomes["full"];
    EXPECT_EQ(outcome.errorCode, Downloader::ERROR_FILE);
    // The temporary file sits in the target's folder as a dot, the target's name, ".download-" and
    // a suffix that differs from run to run, so the search stops before the suffix.
    EXPECT_NE(outcome.errorText.find((_folder / "full" / ".archive.zip.download-").string()),
              std::string::npos)
        << outcome.errorText;
    EXPECT_TRUE(filesIn(_folder / "full").empty());
}

TEST_F(DownloaderTest, DestroyingTheDownloaderStopsItsTasksAndRemovesTheirFiles) {
    // Declared outside the block so that the callbacks' references outlast the downloader.
    std::map<std::string, Outcome> outcomes;
    bool progressed = false;
    {
        Downloader downloader;
        watch(downloader, outcomes);
        downloader.onTaskProgress = [&](const DownloadTask&, int64_t, int64_t, int64_t) {
            progressed = true;
        };
        downloader.createDownloadFileTask(_server.url("/held.bin"), (_folder / "held.zip").string(),
                                          "held");
        // Returns once the server has sent the first 1000 bytes, so the downloader is destroyed
        // mid-transfer. No frame is run before that, so no progress can have been delivered.
        _heldReached.get_future().wait();
    }
    // The destructor only asks the worker; the file goes once the worker has acted on it.
    EXPECT_TRUE(pumpFramesUntil([&] { return filesIn(_folder).empty(); }));
    releaseHeld();
    // A few more frames give a wrongly kept callback the chance to run before the checks.
    pumpFrames(5);
    // The lookup creates an untouched entry if no callback ran, which counts as not done.
    EXPECT_FALSE(outcomes["held"].done());
    EXPECT_FALSE(progressed);
}

// A kill mid-download leaves a temporary file that no later run would remove: the next task for
// the same target removes it, but never the file of a task still in flight.
TEST_F(DownloaderTest, FilesLeftByAnEndedRunGoButThoseOfTasksInFlightStay) {
    const fs::path target = _folder / "level.zip";
    // Named like a temporary file of this target, so the next task for level.zip should remove it.
    std::ofstream(_folder / ".level.zip.download-Old123") << "stale";
    // The same pattern under another target's name, which must survive to the end.
    std::ofstream(_folder / ".other.zip.download-Keep12") << "another target's";
    std::map<std::string, Outcome> outcomes;
    {
        Downloader downloader;
        watch(downloader, outcomes);
        downloader.createDownloadFileTask(_server.url("/held.bin"), target.string(), "held");
        _heldReached.get_future().wait();
        std::vector<std::string> inFlight = filesIn(_folder);
        // Two entries, the held task's own file and the other target's, show that the stale file
        // was gone by the time the transfer began.
        ASSERT_EQ(inFlight.size(), 2u);
        // ".level" sorts before ".other", which puts the held task's file first.
        std::sort(inFlight.begin(), inFlight.end());
        EXPECT_EQ(inFlight[1], ".other.zip.download-Keep12");
        const std::string heldFile = inFlight[0];
        EXPECT_NE(heldFile, ".level.zip.download-Old123");

        // A second task for the same target while the first is still open: its cleanup meets a
        // file that matches the pattern but is in use.
        downloader.createDownloadFileTask(_server.url("/file.bin"), target.string(), "second");
        ASSERT_TRUE(pumpFramesUntil([&] { return outcomes["second"].done(); }));
        EXPECT_TRUE(outcomes["second"].succeeded) << outcomes["second"].errorText;
        EXPECT_TRUE(fs::exists(_folder / heldFile));
    }
    std::vector<std::string> left;
    EXPECT_TRUE(pumpFramesUntil([&] {
        left = filesIn(_folder);
        std::sort(left.begin(), left.end());
        // The dot sorts before letters, hence this order. The held file disappears some time after
        // the downloader is destroyed, so the listing is polled.
        return left == std::vector<std::string>{".other.zip.download-Keep12", "level.zip"};
    })) << left.size()
        << " files left";
}

// A download cut at 90 % continues from the partial file; a server that answers the range
// with the whole file, or whose file changed meanwhile, makes it start over. Whatever the
// path, the stored file is the server's current file and no partial file stays.
TEST_F(DownloaderTest, ACutDownloadResumesOrStartsOverAsTheServerAnswers) {
    struct Case {
        const char* id;
        bool honourRange;
        bool changeFile;
        std::vector<std::string> rangesAsked;  // after the cut request
        std::size_t bytesAfterCut;
    };
    // 1048576 * 9 / 10 rounds down to 943718, the same sum the server uses, so the header must
    // read "bytes=943718-".
    const std::string resumeRange = "bytes=" + std::to_string(kFileSize * 9 / 10) + "-";
    // A resumed download costs the remaining 104858 bytes; the other two fetch the whole 1048576
    // again.
    const std::vector<Case> cases = {
        {"resumed", true, false, {resumeRange}, kFileSize - kFileSize * 9 / 10},
        {"range-ignored", false, false, {resumeRange}, kFileSize},
        // The 206 of the new version is refused after its first bytes, then fetched whole.
        {"changed", true, true, {resumeRange, ""}, kFileSize},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.id);
        {
            // The previous case has changed these values, and they are set under the lock because
            // server threads read them.
            std::lock_guard<std::mutex> lock(_versionedMutex);
            _versionedData = payload(kFileSize);
            _etag = "\"v1\"";
            _honourRange = c.honourRange;
            _cutNext = true;
            _rangesAsked.clear();
        }
        const fs::path folder = _folder / c.id;
        const fs::path target = folder / "level.zip";
        Downloader downloader;
        downloader.resumeCutDownloads = true;
        std::map<std::string, Outcome> outcomes;
        watch(downloader, outcomes);
        downloader.createDownloadFileTask(_server.url("/versioned.bin"), target.string(), "cut");
        ASSERT_TRUE(pumpFramesUntil([&] { return outcomes["cut"].done(); }));
        EXPECT_EQ(outcomes["cut"].errorCode, Downloader::ERROR_NETWORK);
        EXPECT_FALSE(fs::exists(target));
        // The partial file has a fixed name without a suffix, where a later task can find it, and
        // holds exactly the bytes that were sent before the cut.
        EXPECT_EQ(sizeOrMissing(folder / ".level.zip.partial"),
                  static_cast<int64_t>(kFileSize * 9 / 10));

        std::string expected;
        {
            std::lock_guard<std::mutex> lock(_versionedMutex);
            if (c.changeFile) {
                // Reversing keeps the length the same, so the size gives no hint of the change and
                // the new ETag has to reveal it.
                std::reverse(_versionedData.begin(), _versionedData.end());
                _etag = "\"v2\"";
            }
            expected = _versionedData;
            // Forgets the cut request, so the checks below see just what the second download asked
            // for and received.
            _rangesAsked.clear();
            _bytesSent = 0;
        }
        downloader.createDownloadFileTask(_server.url("/versioned.bin"), target.string(), "again");
        ASSERT_TRUE(pumpFramesUntil([&] { return outcomes["again"].done(); }));
        EXPECT_TRUE(outcomes["again"].succeeded) << outcomes["again"].errorText;
        // Comparing inside EXPECT_TRUE keeps a mismatch from printing two strings of 1 MiB.
        EXPECT_TRUE(readFile(target) == expected);
        EXPECT_EQ(filesIn(folder), std::vector<std::string>{"level.zip"});
        std::lock_guard<std::mutex> lock(_versionedMutex);
        EXPECT_EQ(_rangesAsked, c.rangesAsked);
        // A refused 206 may have sent some bytes before the transfer stopped.
        if (c.changeFile) {
            // The total is the full 1048576 of the new version plus whatever part of the refused
            // answer had been sent.
            EXPECT_GE(_bytesSent, c.bytesAfterCut);
        } else {
            EXPECT_EQ(_bytesSent, c.bytesAfterCut);
        }
    }
}

// The parent passes its own id and the child its parent's, so both arrive at the same folder
// without exchanging anything.
fs::path exitTestFolder(pid_t testProcess) {
    return fs::temp_directory_path() / ("downloader-exit-" + std::to_string(testProcess));
}

// A downloader the process never destroys (as a long-lived owner's would be): leaving the
// process mid-download still removes its temporary file.
TEST_F(DownloaderTest, LeavingTheProcessMidDownloadRemovesTheTemporaryFile) {
    // The child is this test binary started afresh, not a fork of this threaded process. It
    // runs this body again with a fixture of its own, so the folder both look at is named by
    // the parent's process id.
    const std::string style = GTEST_FLAG_GET(death_test_style);
    // The flag is global to the test program, so the former style is saved above and put back
    // after the check.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    const fs::path folder = exitTestFolder(getpid());
    EXPECT_EXIT(
        {
            const fs::path shared = exitTestFolder(getppid());
            fs::remove_all(_folder);  // the child's own fixture folder goes unused
            fs::create_directories(shared);
            auto* downloader = new Downloader();
            bool progressed = false;
            downloader->onTaskProgress = [&](const DownloadTask&, int64_t, int64_t, int64_t) {
                progressed = true;
            };
            downloader->createDownloadFileTask(_server.url("/held.bin"),
                                               (shared / "exit.zip").string(), "exit");
            if (!pumpFramesUntil([&] { return progressed; }) || fs::is_empty(shared)) {
                // A code of its own, so a child that never got a download under way is not
                // mistaken for one that cleaned up. std::exit does not unwind the stack: neither
                // the downloader nor the fixture is destroyed, and cleanup must come from what
                // runs at process exit.
                std::exit(2);  // the temporary file should exist by now
            }
            std::exit(0);
        },
        ::testing::ExitedWithCode(0), "");
    GTEST_FLAG_SET(death_test_style, style);
    // The child creates this folder, so its presence shows that the child got that far, and the
    // listing below would throw without it.
    EXPECT_TRUE(fs::exists(folder));
    EXPECT_TRUE(filesIn(folder).empty());
    std::error_code ec;
    // The shared folder lies outside _folder, so TearDown would leave it behind.
    fs::remove_all(folder, ec);
}

}  // namespace
