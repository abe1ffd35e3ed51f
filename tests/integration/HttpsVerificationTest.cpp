// TLS verification stays on: an https server on 127.0.0.1 with a self-signed certificate (made
// here, for 127.0.0.1) gets no request through, for the HTTP client and the downloader alike.
#include <gtest/gtest.h>
#include <httplib.h>
#include <openssl/evp.h>
#include <openssl/x509.h>
#include <openssl/x509v3.h>

#include <filesystem>
#include <map>
#include <memory>
#include <string>
#include <thread>

#include "LocalHttpServer.h"
#include "engine/core/Director.h"
#include "engine/core/Engine.h"
#include "engine/network/Downloader.h"
#include "engine/network/HttpClient.h"

namespace fs = std::filesystem;

namespace {

// Builds a throwaway key and certificate, serves one path with them from a background thread, and
// requests the same URL through the HTTP client and the downloader. Frames are pumped until both
// have reported, since their callbacks fill the local variables checked afterwards. SelfSigned
// owns the key and certificate and is declared before the server, so it is destroyed after it; its
// frees accept null, which covers a setup that stopped halfway.
struct SelfSigned {
    EVP_PKEY* key = nullptr;
    X509* cert = nullptr;
    ~SelfSigned() {
        X509_free(cert);
        EVP_PKEY_free(key);
    }
};

// A certificate that names 127.0.0.1 correctly, so only the untrusted issuer can fail it.
void makeSelfSigned(SelfSigned& out) {
    out.key = EVP_RSA_gen(2048);
    ASSERT_NE(out.key, nullptr);
    out.cert = X509_new();
    // The field counts from zero: 2 means X.509 v3, the version that permits extensions such as
    // the one added below.
    X509_set_version(out.cert, 2);
    ASN1_INTEGER_set(X509_get_serialNumber(out.cert), 1);
    // Valid from an hour ago to an hour ahead, so the dates cannot be what fails the check.
    X509_gmtime_adj(X509_getm_notBefore(out.cert), -3600);
    X509_gmtime_adj(X509_getm_notAfter(out.cert), 3600);
    X509_set_pubkey(out.cert, out.key);
    X509_NAME* name = X509_get_subject_name(out.cert);
    X509_NAME_add_entry_by_txt(name, "CN", MBSTRING_ASC,
                               reinterpret_cast<const unsigned char*>("127.0.0.1"), -1, -1, 0);
    X509_set_issuer_name(out.cert, name);
    X509V3_CTX context;
    X509V3_set_ctx_nodb(&context);
    X509V3_set_ctx(&context, out.cert, out.cert, nullptr, nullptr, 0);
    // An IP address is matched against this extension, so the common name alone would leave a name
    // mismatch as a second reason to fail.
    X509_EXTENSION* san =
        X509V3_EXT_conf_nid(nullptr, &context, NID_subject_alt_name, "IP:127.0.0.1");
    ASSERT_NE(san, nullptr);
    X509_add_ext(out.cert, san, -1);
    // X509_add_ext stored its own copy, so this one is still ours to free.
    X509_EXTENSION_free(san);
    // Signing comes last because the signature covers every field set above; it returns the
    // signature's size, or 0 on failure.
    ASSERT_GT(X509_sign(out.cert, out.key, EVP_sha256()), 0);
}

TEST(HttpsVerification, ASelfSignedServerIsRefusedByTheClientAndTheDownloader) {
    SelfSigned identity;
    ASSERT_NO_FATAL_FAILURE(makeSelfSigned(identity));
    httplib::SSLServer server(identity.cert, identity.key);
    ASSERT_TRUE(server.is_valid());
    server.Get("/file", [](const httplib::Request&, httplib::Response& response) {
        response.set_content("secret-free content", "text/plain");
    });
    // Binding before the thread starts makes the port known for the URL.
    const int port = server.bind_to_any_port("127.0.0.1");
    ASSERT_GT(port, 0);
    std::thread thread([&] { server.listen_after_bind(); });
    while (!server.is_running()) {
        std::this_thread::yield();
    }
    const std::string url = "https://127.0.0.1:" + std::to_string(port) + "/file";
    engine::Director::getInstance()->stopAnimation();

    bool answered = false;
    // Starts at -1 so that the 0 expected below can only come from the callback.
    long code = -1;
    std::string error;
    auto* request = new engine::HttpRequest();
    request->setUrl(url);
    request->setResponseCallback([&](engine::HttpClient*, engine::HttpResponse* response) {
        answered = true;
        code = response->getResponseCode();
        error = response->getErrorBuffer();
    });
    engine::HttpClient::getInstance()->send(request);
    request->release();

    std::string pattern = (fs::temp_directory_path() / "https-test-XXXXXX").string();
    ASSERT_NE(mkdtemp(pattern.data()), nullptr);
    const fs::path folder = pattern;
    bool downloadFailed = false;
    bool downloadSucceeded = false;
    std::string downloadError;
    {
        engine::Downloader downloader;
        downloader.onFileTaskSuccess = [&](const engine::DownloadTask&) {
            downloadSucceeded = true;
        };
        downloader.onTaskError = [&](const engine::DownloadTask&, int, int,
                                     const std::string& text) {
            downloadFailed = true;
            downloadError = text;
        };
        downloader.createDownloadFileTask(url, (folder / "file").string(), "tls");
        // Success also ends the wait, so an accepted certificate shows up in the checks below.
        EXPECT_TRUE(
            pumpFramesUntil([&] { return answered && (downloadFailed || downloadSucceeded); }));
    }

    EXPECT_EQ(code, 0);
    EXPECT_NE(error.find("certificate"), std::string::npos) << error;
    EXPECT_TRUE(downloadFailed);
    EXPECT_NE(downloadError.find("certificate"), std::string::npos) << downloadError;
    EXPECT_TRUE(fs::is_empty(folder));

    engine::Engine::stop();
    // Makes listen_after_bind return, without which the join would block.
    server.stop();
    thread.join();
    fs::remove_all(folder);
}

}  // namespace
