// The reference content server, run as a child process on an ephemeral port: protocol replies,
// static files, errors, injected faults and the static-site export.
#include <gtest/gtest.h>
#include <httplib.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "../support/ContentServerProcess.h"
#include "engine/storage/Sha256.h"

namespace fs = std::filesystem;

namespace {

// Tests the content server from outside, as a program: a test starts it with command-line options,
// sends requests through cpp-httplib and compares the replies with the fixture files on disk and
// with the server's log. Faults are options of the form kind:path:value, so a server keeps the
// same faults for its whole life and each test starts its own. Refused options, a taken port and
// the export end the process, so those are judged by exit code: 2 for bad usage, 1 for a failed
// start and 0 for success.
const fs::path kContent = fs::path(TANDORIX_SOURCE_DIR) / "tests/fixtures/server-content";
const char* kCatalogue = "/zelparse/parseweb/leveldownloadernew.php";
const char* kLevelZip = "/levels/HDR/Animals/level1.zip";
const char* kForm = "application/x-www-form-urlencoded";

// A missing file reads as an empty string, not as an error.
std::string readFile(const fs::path& file) {
    std::ifstream in(file, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

// Returns an empty path if the folder cannot be made. The caller removes the folder at the end of
// its test.
fs::path makeTempDir() {
    std::string pattern = (fs::temp_directory_path() / "contentserver-test-XXXXXX").string();
    return mkdtemp(pattern.data()) ? fs::path(pattern) : fs::path();
}

// The tests' server with the shared fixture content and a cpp-httplib client to it.
class ServerProcess : public ContentServerProcess {
  public:
    explicit ServerProcess(const std::vector<std::string>& extraArgs)
        : ContentServerProcess(kContent, extraArgs) {}

    // Each call makes a new client with its own connection, so a transfer broken by one fault
    // cannot disturb the next request. The timeout of 10 seconds keeps a silent server from
    // hanging the test.
    std::unique_ptr<httplib::Client> client() const {
        auto client = std::make_unique<httplib::Client>("127.0.0.1", port());
        client->set_read_timeout(10, 0);
        return client;
    }
};

}  // namespace

TEST(ContentServer, CatalogueReplyFillsInItsBaseAddressAndLogsTheForm) {
    ServerProcess server(std::vector<std::string>{});
    ASSERT_GT(server.port(), 0);
    // The password field is there only to be hidden: the log must show its name with *** and never
    // its value.
    auto res = server.client()->Post(kCatalogue, "gameId=21&type=android&password=hunter2", kForm);
    ASSERT_TRUE(res);
    EXPECT_EQ(res->status, 200);
    // Key, quotes and address are searched as one string, so the address has to belong to this key
    // and must carry the port this server was given.
    EXPECT_NE(res->body.find("\"hdr_zip_1\":\"" + server.baseUrl() + kLevelZip + "\""),
              std::string::npos)
        << res->body;
    EXPECT_EQ(res->body.find("{{BASE_URL}}"), std::string::npos);

    const std::string log = server.log();
    EXPECT_NE(log.find(std::string("POST ") + kCatalogue + " 200 "), std::string::npos) << log;
    // The fields are searched one by one, so their order in the log line is free.
    for (const char* field : {"gameId=21", "type=android", "password=***"}) {
        EXPECT_NE(log.find(field), std::string::npos) << field << "\n" << log;
    }
    EXPECT_EQ(log.find("hunter2"), std::string::npos) << log;
}

TEST(ContentServer, AnswersFlagsStaticFilesAndErrors) {
    ServerProcess server(std::vector<std::string>{});
    ASSERT_GT(server.port(), 0);
    auto client = server.client();

    // One request and its expected answer; the requests go one after another through the same
    // client.
    struct PostCase {
        const char* path;
        int status;
        const char* body;  // nullptr: body not checked
    };
    const PostCase posts[] = {
        {"/zelparse/parseweb/moreapps.php", 200, "0"},    // from replies/moreapps.txt
        {"/zelparse/parseweb/andversion.php", 200, "0"},  // default: no store update
        {"/zelparse/parseweb/userinsert.php", 200, "1"},  // default for reports
        {"/zelparse/parseweb/ads.php", 404, nullptr},     // JSON request without reply file
        {"/zelparse/parseweb/unknown.php", 404, nullptr},
        {kLevelZip, 405, nullptr},  // static files are GET only
    };
    for (const PostCase& c : posts) {
        auto res = client->Post(c.path, "gameId=21", kForm);
        ASSERT_TRUE(res) << c.path;
        EXPECT_EQ(res->status, c.status) << c.path;
        // The body is compared only where the table gives one, so the wording of the error replies
        // is left open.
        if (c.body != nullptr) {
            EXPECT_EQ(res->body, c.body) << c.path;
        }
    }

    auto zip = client->Get(kLevelZip);
    ASSERT_TRUE(zip);
    EXPECT_EQ(zip->status, 200);
    // relative_path() drops the leading slash. With it, the / operator would treat the address as
    // an absolute path and throw away the content folder before it.
    EXPECT_EQ(zip->body, readFile(kContent / "files" / fs::path(kLevelZip).relative_path()));
    EXPECT_EQ(zip->get_header_value("Content-Type"), "application/zip");

    // Every refused path gets the same 404 as a missing file, while a known request with the wrong
    // method gets 405.
    const std::pair<const char*, int> gets[] = {
        {"/levels/HDR/Animals/missing.zip", 404},
        {"/levels/HDR", 404},                                   // folders are not served
        {"/levels/../levels/HDR/Animals/level1.zip", 404},      // ".." refused even inside
        {"/levels/%2e%2e/levels/HDR/Animals/level1.zip", 404},  // also when encoded
        {kCatalogue, 405},                                      // protocol requests are POST only
    };
    for (const auto& [path, status] : gets) {
        auto res = client->Get(path);
        ASSERT_TRUE(res) << path;
        EXPECT_EQ(res->status, status) << path;
    }
}

TEST(ContentServer, InjectsFaults) {
    const std::string moreApp = "/zelparse/parseweb/vornaweb/QX7/MOREAPPS/More_0/HDR/More_0.zip";
    // Each fault applies to the paths that begin with its own: the one for /zelparse/parseweb/ads
    // also catches ads.php. The paths are chosen so that no request below meets two faults.
    ServerProcess server({"--fault", std::string("status:") + kCatalogue + ":500",  //
                          "--fault", "truncate:/levels/HDR/:100",                   //
                          "--fault", "drop:/zelparse/parseweb/ads",                 //
                          "--fault", "corrupt:/zelparse/parseweb/vornaweb/",        //
                          "--fault", "delay:/zelparse/parseweb/moreapps.php:20"});
    ASSERT_GT(server.port(), 0);

    auto status = server.client()->Post(kCatalogue, "gameId=21", kForm);
    ASSERT_TRUE(status);
    EXPECT_EQ(status->status, 500);

    // Content-Length announces the whole archive, so a body cut short is a read error.
    auto truncated = server.client()->Get(kLevelZip);
    EXPECT_FALSE(truncated);
    EXPECT_EQ(truncated.error(), httplib::Error::Read);

    // A dropped request gets no HTTP reply at all, so the result is empty and there is no status
    // to look at.
    auto dropped = server.client()->Post("/zelparse/parseweb/ads.php", "gameId=21", kForm);
    EXPECT_FALSE(dropped);

    auto corrupt = server.client()->Get(moreApp);
    ASSERT_TRUE(corrupt);
    const std::string original = readFile(kContent / "files" / fs::path(moreApp).relative_path());
    EXPECT_EQ(corrupt->status, 200);
    // The length must be unchanged, and the assertion is fatal because the checks below index both
    // bodies at the same place.
    ASSERT_EQ(corrupt->body.size(), original.size());
    EXPECT_EQ(corrupt->body.front(), original.front());
    // Only the middle is damaged; the first byte, checked above, stays as it was.
    EXPECT_NE(corrupt->body[original.size() / 2], original[original.size() / 2]);

    auto delayed = server.client()->Post("/zelparse/parseweb/moreapps.php", "gameId=21", kForm);
    // The delay changes only the time of the answer. That time is not measured here; the log check
    // below proves that the fault was applied.
    ASSERT_TRUE(delayed);
    EXPECT_EQ(delayed->body, "0");

    // A path without a fault on the same server shows that the faults stay within their own paths.
    auto untouched = server.client()->Post("/zelparse/parseweb/tablesizes.php", "gameId=21", kForm);
    ASSERT_TRUE(untouched);
    EXPECT_EQ(untouched->status, 200);
    EXPECT_EQ(untouched->body, readFile(kContent / "replies/tablesizes.json"));

    const std::string log = server.log();
    // The bracket after "drop" shows that this kind is logged without a value, while status,
    // truncate and delay are followed by their number.
    for (const char* note : {"fault status 500", "fault truncate 100", "fault drop]",
                             "fault corrupt", "fault delay 20"}) {
        EXPECT_NE(log.find(note), std::string::npos) << note << "\n" << log;
    }
}

// What resumed downloads and caches rely on: a strong validator, 206 for a range of the same
// version, the whole file for a range of another (If-Range), and a cut that spares ranges.
TEST(ContentServer, AnswersRangesAndCutsWholeDownloads) {
    // The cut keeps 90 percent of a whole download. Requests for a range are spared, so an
    // interrupted transfer can be completed.
    ServerProcess server({"--fault", std::string("cut:") + kLevelZip + ":90"});
    ASSERT_GT(server.port(), 0);
    const std::string original = readFile(kContent / "files" / fs::path(kLevelZip).relative_path());
    // Multiplying before dividing keeps the rounding small. An archive of 205 bytes gives 184, so
    // the range below asks for bytes=184- and the last 21 bytes come back.
    const std::size_t kept = original.size() * 90 / 100;

    auto cut = server.client()->Get(kLevelZip);
    EXPECT_FALSE(cut);

    // HEAD has no body to cut, so the tag can be read although every whole download of this file
    // fails.
    auto head = server.client()->Head(kLevelZip);
    ASSERT_TRUE(head);
    const std::string tag = head->get_header_value("ETag");
    // A strong tag starts with the quote itself, a weak one with W/, and If-Range needs a strong
    // one.
    ASSERT_EQ(tag.front(), '"');
    EXPECT_EQ(head->get_header_value("Cache-Control"), "public, max-age=300");

    const std::string range = "bytes=" + std::to_string(kept) + "-";
    // A status of -1 means that no complete reply is expected.
    struct Case {
        const char* ifRange;
        int status;
        std::string body;
    };
    // Without If-Range, or with the current tag, the rest of the file is sent. A foreign tag turns
    // the request into a whole download.
    const Case cases[] = {
        {"", 206, original.substr(kept)},
        {tag.c_str(), 206, original.substr(kept)},
        {"\"another-version\"", -1, ""},  // the whole file, and the cut applies to it
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.ifRange);
        httplib::Headers headers = {{"Range", range}};
        // An empty value stands for no If-Range header at all, not for an empty one.
        if (*c.ifRange) {
            headers.emplace("If-Range", c.ifRange);
        }
        auto res = server.client()->Get(kLevelZip, headers);
        if (c.status < 0) {
            EXPECT_FALSE(res);
            continue;
        }
        ASSERT_TRUE(res);
        EXPECT_EQ(res->status, c.status);
        // Compared inside EXPECT_TRUE so that a mismatch does not print the archive's binary
        // bytes.
        EXPECT_TRUE(res->body == c.body);
    }
    auto reply = server.client()->Post(kCatalogue, "gameId=21", kForm);
    ASSERT_TRUE(reply);
    EXPECT_EQ(reply->get_header_value("Cache-Control"), "public, max-age=60");
    // The log line carries the number of bytes sent and the range asked for, with the example
    // above "206 21 [range bytes=184-]". It is the size of the part, not of the file.
    EXPECT_NE(server.log().find("206 " + std::to_string(original.size() - kept) + " [range " +
                                range + "]"),
              std::string::npos)
        << server.log();
}

TEST(ContentServer, StatusFaultForEveryPath) {
    ServerProcess server({"--fault", "status:*:503"});
    ASSERT_GT(server.port(), 0);
    // The second path does not exist in the content, yet it gets 503 and not 404, so the fault
    // comes before the lookup of the file.
    for (const char* path : {kLevelZip, "/anything"}) {
        auto res = server.client()->Get(path);
        ASSERT_TRUE(res) << path;
        EXPECT_EQ(res->status, 503) << path;
    }
}

TEST(ContentServer, RefusesBadOptions) {
    const fs::path dir = makeTempDir();
    const std::string content = kContent.string();
    // Each line has a single mistake, so an exit code of 2 can be traced to it. The last argument
    // names the case in a failure message.
    const std::vector<std::vector<std::string>> usageErrors = {
        {"--port", "0"},                                          // no content folder
        {"--content", content, "--port", "70000"},                // not a port
        {"--content", content, "--fault", "status:/a:abc"},       // code not a number
        {"--content", content, "--fault", "status:/a:99"},        // not a status code
        {"--content", content, "--fault", "slow:/a:10"},          // unknown kind
        {"--content", content, "--fault", "drop:relative"},       // path not absolute
        {"--content", content, "--export", (dir / "x").string()}  // no base URL
    };
    for (const auto& args : usageErrors) {
        EXPECT_EQ(ServerProcess::runToExit(args, dir / "log"), 2) << args.back();
    }
    // The options are well formed here and only the folder is missing, so the code is 1 and not 2.
    EXPECT_EQ(ServerProcess::runToExit({"--content", (dir / "missing").string()}, dir / "log"), 1);
    // The usage that follows a refusal names every kind of fault the server knows.
    EXPECT_EQ(ServerProcess::runToExit({"--fault"}, dir / "log"), 2);
    // Read after the run with the incomplete --fault option, whose refusal prints the usage text.
    const std::string usage = readFile(dir / "log");
    for (const char* rule :
         {"status:PATH:CODE", "delay:PATH:MS", "truncate:PATH:BYTES", "cut:PATH:PERCENT",
          "drop:PATH", "corrupt:PATH", "trickle:PATH:BYTES_PER_SECOND"})
        EXPECT_NE(usage.find(rule), std::string::npos) << rule << "\n" << usage;
    fs::remove_all(dir);
}

TEST(ContentServer, SecondServerOnATakenPortFailsInsteadOfSharingIt) {
    ServerProcess first(std::vector<std::string>{});
    ASSERT_GT(first.port(), 0);
    const fs::path dir = makeTempDir();
    // The first server is alive until the end of the test and holds the port. If the second could
    // share it, it would start serving instead of ending with 1.
    EXPECT_EQ(
        ServerProcess::runToExit(
            {"--content", kContent.string(), "--port", std::to_string(first.port())}, dir / "log"),
        1);
    // The message has to name the address and the system's reason, so whoever starts the server
    // can see which port is taken.
    EXPECT_NE(readFile(dir / "log")
                  .find("cannot listen on 127.0.0.1:" + std::to_string(first.port()) +
                        ": Address already in use"),
              std::string::npos)
        << readFile(dir / "log");
    fs::remove_all(dir);
}

TEST(ContentServer, ExportWritesTheStaticSite) {
    const fs::path dir = makeTempDir();
    const fs::path out = dir / "site";
    // The base address is given with a trailing slash, while the catalogue is expected to have
    // just one slash before "levels", so the export must not double it.
    ASSERT_EQ(ServerProcess::runToExit({"--content", kContent.string(), "--export", out.string(),
                                        "--base-url", "https://cdn.example.org/"},
                                       dir / "log"),
              0)
        << readFile(dir / "log");

    // The exported replies keep the names of the requests they answer, .php included, though they
    // are plain files with fixed text.
    const fs::path php = out / "zelparse/parseweb";
    const std::string catalogue = readFile(php / "leveldownloadernew.php");
    EXPECT_NE(catalogue.find("\"https://cdn.example.org/levels/HDR/Animals/level1.zip\""),
              std::string::npos)
        << catalogue;
    EXPECT_EQ(readFile(php / "tablesizes.php"), readFile(kContent / "replies/tablesizes.json"));
    EXPECT_EQ(readFile(php / "moreapps.php"), "0");
    EXPECT_EQ(readFile(php / "andversion.php"), "0");
    // Neither this reply nor a store update needs a file in the content: the server's defaults, 1
    // and 0, are written out as well.
    EXPECT_EQ(readFile(php / "anduserinactive.php"), "1");
    EXPECT_FALSE(fs::exists(php / "ads.php"));  // no reply file, nothing to publish
    EXPECT_EQ(readFile(out / "levels/HDR/Animals/level1.zip"),
              readFile(kContent / "files/levels/HDR/Animals/level1.zip"));
    EXPECT_TRUE(fs::exists(php / "vornaweb/QX7/MOREAPPS/More_0/HDR/More_0.zip"));
    // Every archive gets its hash, in sha256sum's form, so `sha256sum -c` checks the site.
    const fs::path zip = out / "levels/HDR/Animals/level1.zip";
    // The line is the hash, two spaces and the bare file name, so sha256sum looks for the archive
    // in the folder it is run from. The hash is taken from the exported copy, which was compared
    // with its source above.
    EXPECT_EQ(readFile(zip.string() + ".sha256"),
              engine::Sha256::ofFile(zip.string()) + "  level1.zip\n");
    // Archives below the request folder get a hash file too, not only those under levels.
    EXPECT_TRUE(fs::exists(php / "vornaweb/QX7/MOREAPPS/More_0/HDR/More_0.zip.sha256"));
    fs::remove_all(dir);
}
