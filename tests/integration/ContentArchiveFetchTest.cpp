// The whole road of a level archive through the engine: the catalogue asked of the reference
// content server with a form POST, the archive it names downloaded to a file, and the zip
// reader listing and reading it; and the same road with the server's faults on the archive.
#include <gtest/gtest.h>
#include <rapidjson/document.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "../support/ContentServerProcess.h"
#include "LocalHttpServer.h"
#include "engine/core/Director.h"
#include "engine/core/Engine.h"
#include "engine/network/Downloader.h"
#include "engine/network/HttpClient.h"
#include "engine/storage/ZipReader.h"

namespace fs = std::filesystem;

namespace {

// Takes a level archive from the catalogue to its unpacked entries using the engine's own network
// and zip classes. The helpers start a request and then pump frames until a callback sets a flag,
// and the tests feed the resulting file to the zip reader. Each test starts its own server
// process, with faults passed as command-line options. The network side belongs to the engine as a
// whole, so the engine is stopped after each test.
const fs::path kContent = fs::path(TANDORIX_SOURCE_DIR) / "tests/fixtures/server-content";
// The place on disk. The server publishes what lies under "files", so the address of this archive
// starts at /levels.
const char* kArchivePath = "files/levels/HDR/Animals/level1.zip";

// A file that cannot be opened gives an empty vector, not an error, so callers check the
// download's result first.
std::vector<uint8_t> readBytes(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// Both flags stay false while the transfer runs; the callback that sets one of them ends the wait.
// The error text is filled in only on failure.
struct Download {
    bool succeeded = false;
    bool failed = false;
    std::string error;
};

class ContentArchiveFetchTest : public ::testing::Test {
  protected:
    void SetUp() override {
        engine::Director::getInstance()->stopAnimation();
        std::string pattern = (fs::temp_directory_path() / "archive-fetch-XXXXXX").string();
        // mkdtemp writes the final name over the X characters in place, so it needs the string's
        // own buffer, and the path is copied only afterwards.
        ASSERT_NE(mkdtemp(pattern.data()), nullptr);
        _folder = pattern;
    }

    void TearDown() override {
        // The engine goes first, because stopping it joins the network worker, which could
        // otherwise still touch files in the folder being removed.
        engine::Engine::stop();
        std::error_code ec;
        // With the error code overload a failed removal does not throw out of TearDown.
        fs::remove_all(_folder, ec);
    }

    // The catalogue's first HDR archive address, asked the way the game asks.
    std::string archiveAddress(const std::string& baseUrl) {
        bool answered = false;
        long code = -1;
        std::string body;
        auto* request = new engine::HttpRequest();
        request->setRequestType(engine::HttpRequest::Type::POST);
        request->setUrl(baseUrl + "/zelparse/parseweb/leveldownloadernew.php");
        const std::string form = "gameId=21&type=android";
        request->setRequestData(form.data(), form.size());
        request->setTag("Levels");
        request->setResponseCallback([&](engine::HttpClient*, engine::HttpResponse* response) {
            answered = true;
            code = response->getResponseCode();
            body = response->getResponseDataString();
        });
        engine::HttpClient::getInstance()->send(request);
        // Gives up the reference that came with new. The request must live on until its callback
        // has run, so from here on that rests on the client.
        request->release();
        EXPECT_TRUE(pumpFramesUntil([&] { return answered; }));
        EXPECT_EQ(code, 200);
        rapidjson::Document catalogue;
        catalogue.Parse(body.c_str());
        // The order matters: RapidJSON's HasMember needs an object, and the index operator needs a
        // member that exists. A body that is not JSON leaves a null document and stops at the
        // first test.
        if (!catalogue.IsObject() || !catalogue.HasMember("hdr_zip_1") ||
            !catalogue["hdr_zip_1"].IsString()) {
            // A fatal ASSERT needs a function that returns void, so the failure is recorded here
            // and an empty address is returned.
            ADD_FAILURE() << "no hdr_zip_1 in " << body;
            return {};
        }
        return catalogue["hdr_zip_1"].GetString();
    }

    Download download(const std::string& url, const fs::path& target) {
        Download result;
        engine::Downloader downloader;
        downloader.onFileTaskSuccess = [&](const engine::DownloadTask&) {
            result.succeeded = true;
        };
        downloader.onTaskError = [&](const engine::DownloadTask&, int, int,
                                     const std::string& text) {
            result.failed = true;
            result.error = text;
        };
        downloader.createDownloadFileTask(url, target.string());
        // Either outcome ends the wait, so a failed transfer is reported with its error text and
        // does not run into the timeout. The callbacks refer to the local result, which is
        // returned only after this.
        EXPECT_TRUE(pumpFramesUntil([&] { return result.succeeded || result.failed; }));
        return result;
    }

    fs::path _folder;
};

TEST_F(ContentArchiveFetchTest, TheCataloguedArchiveDownloadsAndReadsEntryByEntry) {
    ContentServerProcess server(kContent, {});
    ASSERT_FALSE(server.baseUrl().empty());
    const std::string url = archiveAddress(server.baseUrl());
    EXPECT_EQ(url, server.baseUrl() + "/levels/HDR/Animals/level1.zip");

    const fs::path target = _folder / "level1.zip";
    Download fetched = download(url, target);
    ASSERT_TRUE(fetched.succeeded) << fetched.error;
    const std::vector<uint8_t> bytes = readBytes(target);
    EXPECT_EQ(bytes, readBytes(kContent / kArchivePath));

    std::string error;
    auto reader = engine::ZipReader::openFromBuffer(bytes, &error);
    ASSERT_NE(reader, nullptr) << error;
    std::vector<std::string> names;
    for (std::size_t i = 0; i < reader->entries().size(); ++i) {
        names.push_back(reader->entries()[i].name);
        std::vector<uint8_t> data;
        ASSERT_TRUE(reader->readEntry(i, data, 1 << 20, &error)) << error;
        // The size announced in the archive's directory must match what really came out of the
        // entry.
        EXPECT_EQ(data.size(), reader->entries()[i].uncompressedSize);
    }
    // Comparing whole vectors fixes the order of the entries too, and fails on any extra one.
    EXPECT_EQ(names, (std::vector<std::string>{"Level.csb", "Level.json"}));
}

TEST_F(ContentArchiveFetchTest, AServerFaultOnTheArchiveNeverPassesAsGoodContent) {
    {
        // Same length, bytes inverted in the middle: the file arrives, the reader refuses it.
        ContentServerProcess server(kContent, {"--fault", "corrupt:/levels/"});
        ASSERT_FALSE(server.baseUrl().empty());
        const fs::path target = _folder / "corrupt.zip";
        Download fetched = download(server.baseUrl() + "/levels/HDR/Animals/level1.zip", target);
        // Status and length are right, so nothing in the transfer gives the damage away; only the
        // reader can find it.
        ASSERT_TRUE(fetched.succeeded) << fetched.error;
        std::string error;
        auto reader = engine::ZipReader::openFromBuffer(readBytes(target), &error);
        // The refusal may come when the archive is opened or at any entry. Once one read fails,
        // the && stops further reads, so the error text of that failure is kept.
        bool everyEntryRead = reader != nullptr;
        for (std::size_t i = 0; reader && i < reader->entries().size(); ++i) {
            std::vector<uint8_t> data;
            everyEntryRead = everyEntryRead && reader->readEntry(i, data, 1 << 20, &error);
        }
        EXPECT_FALSE(everyEntryRead);
        EXPECT_FALSE(error.empty());
    }
    {
        // Cut short: the download fails and leaves no file behind.
        ContentServerProcess server(kContent, {"--fault", "truncate:/levels/:100"});
        ASSERT_FALSE(server.baseUrl().empty());
        // The archive gets a subfolder of its own, so a leftover under any name, such as a partial
        // file, would show up in it.
        const fs::path target = _folder / "cut" / "level1.zip";
        Download fetched = download(server.baseUrl() + "/levels/HDR/Animals/level1.zip", target);
        EXPECT_TRUE(fetched.failed);
        // Existence is tested first because is_empty throws for a missing folder.
        EXPECT_TRUE(!fs::exists(target.parent_path()) || fs::is_empty(target.parent_path()));
    }
}

}  // namespace
