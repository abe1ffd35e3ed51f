// The HTTP client against a local server: round trips with tags, status 0 with an error text
// for every way an answer can fail, many requests in flight, and delivery on the main thread.
#include <gtest/gtest.h>

#include <future>
#include <mutex>
#include <set>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "LocalHttpServer.h"
#include "engine/base/Ref.h"
#include "engine/core/Director.h"
#include "engine/core/Engine.h"
#include "engine/network/HttpClient.h"

using engine::HttpClient;
using engine::HttpRequest;
using engine::HttpResponse;

namespace {

// The code starts at -1 because 0 is a real result here, the one for a request that failed without
// a usable answer.
struct Answer {
    bool arrived = false;
    long code = -1;
    std::string body;
    std::string error;
    std::string tag;
    bool onMainThread = false;
};

// What the server saw of the last POST.
struct SeenPost {
    // A server thread writes these fields and the test thread reads them, both under this lock.
    std::mutex mutex;
    std::string body;
    std::string contentType;
    // An Expect header would have the client wait for an interim answer before sending the body.
    bool hadExpect = false;
    std::size_t headerCount = 0;
};

class HttpClientTest : public ::testing::Test {
  protected:
    void SetUp() override {
        engine::Director::getInstance()->stopAnimation();
        httplib::Server& routes = _server.routes();
        routes.Get("/hello", [](const httplib::Request& request, httplib::Response& response) {
            // A missing parameter gives an empty string, so the reply would then be just "hello ".
            response.set_content("hello " + request.get_param_value("n"), "text/plain");
        });
        routes.Post("/echo", [this](const httplib::Request& request, httplib::Response& response) {
            std::lock_guard<std::mutex> lock(_seen.mutex);
            _seen.body = request.body;
            _seen.contentType = request.get_header_value("Content-Type");
            _seen.hadExpect = request.has_header("Expect");
            _seen.headerCount = request.headers.size();
            // The prefix keeps the reply to an empty body from being empty itself.
            response.set_content("got " + request.body, "text/plain");
        });
        routes.Get("/fail", [](const httplib::Request&, httplib::Response& response) {
            response.status = 500;
            response.set_content("server trouble", "text/plain");
        });
        routes.Get("/to-file", [](const httplib::Request&, httplib::Response& response) {
            response.set_redirect("file:///etc/passwd");
        });
        routes.Get("/loop", [](const httplib::Request&, httplib::Response& response) {
            // Redirects to itself without end, so it is the client's own limit that must stop it.
            response.set_redirect("/loop");
        });
        routes.Get("/to-hello", [](const httplib::Request&, httplib::Response& response) {
            response.set_redirect("/hello?n=again");
        });
        // 64 KiB in chunks, without a length: only counting the bytes can stop it.
        routes.Get("/chunked", [](const httplib::Request&, httplib::Response& response) {
            response.set_chunked_content_provider("application/octet-stream",
                                                  [](std::size_t offset, httplib::DataSink& sink) {
                                                      std::string chunk(4096, 'c');
                                                      sink.write(chunk.data(), chunk.size());
                                                      // The 16th chunk starts at 61440 and completes the
                                                      // 65536 bytes.
                                                      if (offset + chunk.size() >= 64 * 1024) {
                                                          sink.done();
                                                      }
                                                      return true;
                                                  });
        });
        routes.Get("/sized", [](const httplib::Request&, httplib::Response& response) {
            response.set_content(std::string(64 * 1024, 's'), "application/octet-stream");
        });
        // Announces 1000 bytes, sends 100, closes.
        routes.Get("/cut", [](const httplib::Request&, httplib::Response& response) {
            response.set_content_provider(
                1000, "application/octet-stream",
                [](std::size_t offset, std::size_t, httplib::DataSink& sink) {
                    // The second call starts at offset 100 and gives up, leaving 900 announced
                    // bytes unsent.
                    if (offset > 0) {
                        return false;
                    }
                    std::string part(100, 'x');
                    sink.write(part.data(), part.size());
                    return true;
                });
        });
        // Answers only once the test lets it.
        _heldReleased = _heldRelease.get_future().share();
        routes.Get("/held", [this](const httplib::Request&, httplib::Response& response) {
            // Tells the test that the request has reached the server. The promise takes one value,
            // so a test may ask for this route once.
            _heldReached.set_value();
            _heldReleased.wait();
            response.set_content("late", "text/plain");
        });
        _server.start();
    }

    // TearDown calls this again after a test that released the handler itself, and setting the
    // promise twice would throw.
    void releaseHeld() {
        if (!_heldWasReleased) {
            _heldWasReleased = true;
            _heldRelease.set_value();
        }
    }

    void TearDown() override {
        // The handler is let go first, since one still waiting would keep its server thread busy.
        releaseHeld();
        engine::Engine::stop();
        _server.stop();
    }

    // Sends a request whose answer lands in `answer`.
    void send(HttpRequest::Type type, const std::string& url, const std::string& tag,
              Answer& answer, const std::string& body = "", uint64_t cap = 0) {
        // The callback fills the answer through a reference, so the answer must stay at the same
        // address until it is delivered. The default body and cap mean that the matching setter is
        // not called at all.
        auto* request = new HttpRequest();
        request->setRequestType(type);
        request->setUrl(url);
        request->setTag(tag);
        if (!body.empty()) {
            request->setRequestData(body.data(), body.size());
        }
        if (cap > 0) {
            request->setMaxResponseBytes(cap);
        }
        // Taken at the time of sending, which the tests do on their main thread, and compared with
        // the thread the callback later runs on.
        const std::thread::id mainThread = std::this_thread::get_id();
        request->setResponseCallback([&answer, mainThread](HttpClient*, HttpResponse* response) {
            answer.arrived = true;
            answer.code = response->getResponseCode();
            answer.body = response->getResponseDataString();
            answer.error = response->getErrorBuffer();
            // The tag is read back through the response's request, which shows that the answer is
            // paired with the request that asked for it.
            answer.tag = response->getHttpRequest()->getTag();
            answer.onMainThread = std::this_thread::get_id() == mainThread;
        });
        HttpClient::getInstance()->send(request);
        // Gives up the reference that came with new. The callback still reads the request later,
        // so the client has to hold one of its own in the meantime.
        request->release();
    }

    LocalHttpServer _server;
    SeenPost _seen;
    std::promise<void> _heldReached;
    std::promise<void> _heldRelease;
    std::shared_future<void> _heldReleased;
    bool _heldWasReleased = false;
};

TEST_F(HttpClientTest, GetAndPostRoundTripWithTheirTagsOnTheMainThread) {
    Answer get, post, redirected;
    send(HttpRequest::Type::GET, _server.url("/hello?n=1"), "levels", get);
    // No content type is set, so the form type checked below is the client's default for a POST.
    send(HttpRequest::Type::POST, _server.url("/echo"), "Levels", post, "gameId=21&type=android");
    send(HttpRequest::Type::GET, _server.url("/to-hello"), "Level", redirected);
    // Nothing is delivered outside a frame, however fast the server is.
    engine::Engine::getInstance()->mainThreadQueue().waitForWork(std::chrono::milliseconds(2000));
    // The wait above lets work reach the queue but runs no frame, so the callbacks must not have
    // been called yet.
    EXPECT_FALSE(get.arrived || post.arrived || redirected.arrived);

    ASSERT_TRUE(pumpFramesUntil([&] { return get.arrived && post.arrived && redirected.arrived; }));
    EXPECT_EQ(get.code, 200);
    EXPECT_EQ(get.body, "hello 1");
    EXPECT_EQ(get.tag, "levels");
    EXPECT_TRUE(get.onMainThread);
    EXPECT_EQ(post.code, 200);
    EXPECT_EQ(post.body, "got gameId=21&type=android");
    EXPECT_EQ(post.tag, "Levels");
    EXPECT_TRUE(post.onMainThread);
    // The redirect is followed inside the client: the callback sees the final status and body, not
    // the 302.
    EXPECT_EQ(redirected.code, 200);
    EXPECT_EQ(redirected.body, "hello again");

    std::lock_guard<std::mutex> lock(_seen.mutex);
    EXPECT_EQ(_seen.body, "gameId=21&type=android");
    EXPECT_EQ(_seen.contentType, "application/x-www-form-urlencoded");
    EXPECT_FALSE(_seen.hadExpect);
}

// The arrival hook sees a reply on the network worker before any frame delivers it; what it
// takes from the body, the main-thread callback does not get.
TEST_F(HttpClientTest, AnArrivalHookTakesTheBodyOffTheMainThreadBeforeTheCallback) {
    Answer answer;
    std::promise<std::pair<long, std::string>> arrived;
    const std::thread::id mainThread = std::this_thread::get_id();
    bool hookOnMainThread = true;
    // Built by hand because send() installs no arrival hook. The request type stays unset, so the
    // default has to match the Get route.
    auto* request = new HttpRequest();
    request->setUrl(_server.url("/hello?n=7"));
    request->setResponseCallback([&answer](HttpClient*, HttpResponse* response) {
        answer.arrived = true;
        answer.code = response->getResponseCode();
        answer.body = response->getResponseDataString();
    });
    request->setArrivalHook([&](long status, std::vector<char>& body) {
        // Written before the promise is set and read after its value is fetched, which orders the
        // two threads' access without a lock.
        hookOnMainThread = std::this_thread::get_id() == mainThread;
        arrived.set_value({status, std::string(body.begin(), body.end())});
        // Swapping with an empty vector also frees the memory, which clear() would keep.
        std::vector<char>().swap(body);
    });
    HttpClient::getInstance()->send(request);
    request->release();

    auto hooked = arrived.get_future();
    // Waits without running frames, so the hook cannot depend on the main thread; after ten
    // seconds the test fails instead of hanging.
    ASSERT_EQ(hooked.wait_for(std::chrono::seconds(10)), std::future_status::ready);
    EXPECT_EQ(hooked.get(), (std::pair<long, std::string>{200, "hello 7"}));
    EXPECT_FALSE(hookOnMainThread);
    EXPECT_FALSE(answer.arrived);
    ASSERT_TRUE(pumpFramesUntil([&] { return answer.arrived; }));
    EXPECT_EQ(answer.code, 200);
    // The status still reaches the callback, but the body was emptied by the hook.
    EXPECT_EQ(answer.body, "");
}

TEST_F(HttpClientTest, AnEmptyPostSendsAnEmptyBody) {
    Answer post;
    // With an empty body send() never calls setRequestData, so this covers a POST that was given
    // no data.
    send(HttpRequest::Type::POST, _server.url("/echo"), "Levels", post);
    ASSERT_TRUE(pumpFramesUntil([&] { return post.arrived; }));
    EXPECT_EQ(post.code, 200);
    EXPECT_EQ(post.body, "got ");
}

TEST_F(HttpClientTest, FailedAnswersGiveTheirStatusOrZeroWithAReason) {
    struct Case {
        const char* what;
        std::string url;
        uint64_t cap;
        long code;
    };
    const std::vector<Case> cases = {
        {"server error keeps its status and body", _server.url("/fail"), 0, 500},
        {"refused connection", "http://127.0.0.1:" + std::to_string(closedPort()) + "/x", 0, 0},
        {"redirect to a file: address", _server.url("/to-file"), 0, 0},
        {"more than five redirects", _server.url("/loop"), 0, 0},
        {"chunked body over the cap", _server.url("/chunked"), 16 * 1024, 0},
        {"announced body over the cap", _server.url("/sized"), 16 * 1024, 0},
        {"body cut short", _server.url("/cut"), 0, 0},
        {"not a web address", "file:///etc/passwd", 0, 0},
    };
    // Sized in advance because each callback refers to an element; growing the vector later would
    // move them.
    std::vector<Answer> answers(cases.size());
    for (std::size_t i = 0; i < cases.size(); ++i) {
        // The description doubles as the tag, so the check below also catches an answer delivered
        // to the wrong case.
        send(HttpRequest::Type::GET, cases[i].url, cases[i].what, answers[i], "", cases[i].cap);
    }
    ASSERT_TRUE(pumpFramesUntil([&] {
        for (const Answer& answer : answers) {
            if (!answer.arrived) {
                return false;
            }
        }
        return true;
    }));
    for (std::size_t i = 0; i < cases.size(); ++i) {
        SCOPED_TRACE(cases[i].what);
        EXPECT_EQ(answers[i].code, cases[i].code);
        EXPECT_EQ(answers[i].tag, cases[i].what);
        if (cases[i].code == 0) {
            EXPECT_FALSE(answers[i].error.empty());
            // Bytes received before the failure are dropped, as with the 100 bytes of the cut
            // body, so a caller cannot take a fragment for an answer.
            EXPECT_TRUE(answers[i].body.empty());
        }
    }
    // Indexes 0 and 4 follow the order of the table: the server error and the chunked body over
    // the cap of 16 * 1024 = 16384 bytes.
    EXPECT_EQ(answers[0].body, "server trouble");
    EXPECT_NE(answers[4].error.find("larger than 16384"), std::string::npos) << answers[4].error;
}

TEST_F(HttpClientTest, BodiesUpToTheCapArriveWhole) {
    Answer chunked, sized;
    // The cap equals the body's 65536 bytes, so the limit itself is still allowed, with and
    // without an announced length.
    send(HttpRequest::Type::GET, _server.url("/chunked"), "c", chunked, "", 64 * 1024);
    send(HttpRequest::Type::GET, _server.url("/sized"), "s", sized, "", 64 * 1024);
    ASSERT_TRUE(pumpFramesUntil([&] { return chunked.arrived && sized.arrived; }));
    EXPECT_EQ(chunked.code, 200);
    EXPECT_EQ(chunked.body, std::string(64 * 1024, 'c'));
    EXPECT_EQ(sized.code, 200);
    EXPECT_EQ(sized.body.size(), 64u * 1024);
}

TEST_F(HttpClientTest, TwoHundredRequestsInFlightAllComplete) {
    constexpr int kCount = 200;
    std::vector<Answer> answers(kCount);
    for (int i = 0; i < kCount; ++i) {
        // The number goes into both the address and the tag, so a mix-up between requests shows in
        // the body or in the tag.
        send(HttpRequest::Type::GET, _server.url("/hello?n=" + std::to_string(i)),
             "r" + std::to_string(i), answers[i]);
    }
    ASSERT_TRUE(pumpFramesUntil([&] {
        for (const Answer& answer : answers) {
            if (!answer.arrived) {
                return false;
            }
        }
        return true;
    }));
    for (int i = 0; i < kCount; ++i) {
        EXPECT_EQ(answers[i].code, 200);
        EXPECT_EQ(answers[i].tag, "r" + std::to_string(i));
        EXPECT_EQ(answers[i].body, "hello " + std::to_string(i));
    }
}

TEST_F(HttpClientTest, StoppingTheEngineAnswersWhatIsStillOnTheWireAsCancelled) {
    Answer held, quick;
    send(HttpRequest::Type::GET, _server.url("/held"), "held", held);
    send(HttpRequest::Type::GET, _server.url("/hello?n=q"), "quick", quick);
    // Makes sure that the server is holding the first request before the engine stops.
    _heldReached.get_future().wait();
    // The quick answer is on the main-thread queue, the held one still on the wire.
    engine::Engine::getInstance()->mainThreadQueue().waitForWork(std::chrono::milliseconds(5000));
    // No frame has run so far, so both callbacks must be called from within this stop: the quick
    // one with its real answer, the held one as a failure.
    engine::Engine::stop();
    // Released after the stop, so the held request cannot complete normally and hide the
    // cancellation.
    releaseHeld();
    EXPECT_TRUE(quick.arrived);
    EXPECT_EQ(quick.code, 200);
    ASSERT_TRUE(held.arrived);
    EXPECT_EQ(held.code, 0);
    EXPECT_NE(held.error.find("cancelled"), std::string::npos) << held.error;
}

}  // namespace
