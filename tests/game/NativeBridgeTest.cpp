/*
 * Exercises the message bridge between the game and its host platform through fakes: outgoing
 * messages land in a recording transport, incoming callbacks are delivered by name, and direct
 * platform calls go to a stub with fixed answers. The fixture installs the transport after the
 * base start-up, while the stub is installed only by the test that needs it. Tests read the
 * recordings back to check arguments, order and counts. The last test covers stored defaults,
 * which must outlive an engine restart.
 */
#include <string>
#include <vector>

#include "Common/CommonModuleUtils.h"
#include "Common/NativeBridge.h"
#include "Common/Utility.h"
#include "StartupFixture.h"
#include "engine/scene/Node.h"
#include "tests/support/ProcessState.h"

namespace {

// Holds copies, since the transport only gets references, so a test can inspect a message after
// the sending call has returned.
struct Sent {
    std::string method;
    engine::ValueMap parameters;
    std::string group;
};

class RecordingTransport : public IBridgeTransport {
  public:
    void sendMessage(const std::string& method, const engine::ValueMap& parameters,
                     const std::string& group) override {
        sent.push_back({method, parameters, group});
    }
    std::vector<Sent> sent;
};

// A platform that knows one class with one static and one instance method, and no
// connectivity method.
class PartialPlatform : public IPlatformDirectCalls {
  public:
    Status callVoidMethod(const std::string& classPath, const std::string& method,
                          const std::string& signature, bool isStatic) override {
        // Recorded before the outcome is decided, so failed lookups appear in calls too. The call
        // asked for with "staticInit" is stored as "com/x/Known.staticInit()V static".
        calls.push_back(classPath + "." + method + signature + (isStatic ? " static" : ""));
        if (classPath != "com/x/Known")
            return Status::CLASS_NOT_FOUND;
        // The static flag picks which single name exists, so "instanceInit" called as static is
        // METHOD_NOT_FOUND, just like an unknown name.
        return method == (isStatic ? "staticInit" : "instanceInit") ? Status::OK
                                                                    : Status::METHOD_NOT_FOUND;
    }
    Status callStaticBooleanMethod(const std::string&, const std::string&, const std::string&,
                                   bool&) override {
        // Leaves the output bool untouched, so the caller has to go by the status alone.
        return Status::METHOD_NOT_FOUND;
    }
    std::vector<std::string> calls;
};

class NativeBridgeTest : public StartupFixture {
  protected:
    void SetUp() override {
        // The base set-up resets the process-wide game state, so it runs first and the transport
        // is installed on the fresh state.
        StartupFixture::SetUp();
        NativeBridge::setTransport(&transport);
    }
    RecordingTransport transport;
};

TEST_F(NativeBridgeTest, SendSkipsEmptyNamesAndCarriesTheGroupWithoutParameters) {
    // An empty method name is dropped before it reaches the transport.
    NativeBridge::sendMessage("", "ndk-receiver-game");
    EXPECT_TRUE(transport.sent.empty());

    // A value that is not a dictionary does not stop the message: it goes out with an empty
    // parameter map and its group intact.
    NativeBridge::sendMessage("removeSplashScreen", engine::Value("not a dictionary"),
                              "ndk-receiver-game");
    // An assertion rather than an expectation, because the following lines index into sent.
    ASSERT_EQ(transport.sent.size(), 1u);
    EXPECT_TRUE(transport.sent[0].parameters.empty());
    EXPECT_EQ(transport.sent[0].group, "ndk-receiver-game");

    engine::ValueMap parameters;
    parameters["network"] = engine::Value("admob");
    NativeBridge::sendMessage("showVideoAd", engine::Value(parameters), "ndk-receiver-ads-module");
    ASSERT_EQ(transport.sent.size(), 2u);
    EXPECT_EQ(transport.sent[1].parameters.at("network").asString(), "admob");
}

// Callbacks are matched by name alone; the group given at registration does not narrow a delivery.
TEST_F(NativeBridgeTest, DeliveryCallsEveryRegistrationOfTheNameInOrder) {
    std::vector<std::string> calls;
    // Builds a callback that logs its own label with the "n" entry of the reply, so one list shows
    // both who ran and what arrived.
    auto record = [&calls](const char* who) {
        return [&calls, who](engine::Node*, const engine::Value& reply) {
            calls.push_back(std::string(who) + ":" + reply.asValueMap().at("n").asString());
        };
    };
    NativeBridge::registerCallback("AdsSelector", "adClosedCallback", record("first"));
    NativeBridge::registerCallback("Other", "setAdsCacheStatus", record("other"));
    NativeBridge::registerCallback("CheckGameInstalled", "adClosedCallback", record("second"));
    // Same group and name as the first registration. It is kept as a separate entry, not merged or
    // replaced, so "first" is logged twice and the delivery count is 3.
    NativeBridge::registerCallback("AdsSelector", "adClosedCallback", record("first"));

    engine::ValueMap reply;
    reply["n"] = engine::Value(7);
    EXPECT_EQ(NativeBridge::deliverCallback("adClosedCallback", reply), 3);
    EXPECT_EQ(calls, (std::vector<std::string>{"first:7", "second:7", "first:7"}));
    EXPECT_EQ(NativeBridge::deliverCallback("noSuchCallback", reply), 0);
    EXPECT_EQ(calls.size(), 3u);
}

TEST_F(NativeBridgeTest, AnUnregisteredCallbackIsNotCalledEvenMidDelivery) {
    std::vector<std::string> calls;
    // Counts are compared with this starting value, so registrations made elsewhere do not matter.
    const std::size_t before = NativeBridge::registrationCount();
    engine::RefPtr<engine::Node> target(engine::Node::create());
    const unsigned held = target->getReferenceCount();
    // Declared ahead of the first callback, which captures it by reference and reads the id
    // assigned only after that callback is registered.
    NativeBridge::RegistrationId second = 0;
    const NativeBridge::RegistrationId first =
        NativeBridge::registerCallback("G", "done", [&](engine::Node*, const engine::Value&) {
            calls.push_back("first");
            NativeBridge::unregisterCallback(second);  // a later one of the same delivery
        });
    second = NativeBridge::registerCallback(
        "G", "done", [&](engine::Node*, const engine::Value&) { calls.push_back("second"); });
    const NativeBridge::RegistrationId third = NativeBridge::registerCallback(
        "G", "done", [&](engine::Node*, const engine::Value&) { calls.push_back("third"); },
        target.get());
    EXPECT_NE(first, second);
    // A registration holds one reference to its target for as long as it exists.
    EXPECT_EQ(target->getReferenceCount(), held + 1);

    // Three were registered, but "first" removes "second" while the delivery is under way, so the
    // count covers only the two that ran.
    EXPECT_EQ(NativeBridge::deliverCallback("done", {}), 2);
    EXPECT_EQ(calls, (std::vector<std::string>{"first", "third"}));
    EXPECT_EQ(NativeBridge::registrationCount(), before + 2);

    NativeBridge::unregisterCallback(third);
    // A repeated removal must not release the target again, which the reference count below would
    // show as one less than held.
    NativeBridge::unregisterCallback(third);  // twice, and unknown ids, are no-ops
    NativeBridge::unregisterCallback(0);
    EXPECT_EQ(target->getReferenceCount(), held);
    NativeBridge::unregisterCallback(first);
    EXPECT_EQ(NativeBridge::registrationCount(), before);
    EXPECT_EQ(NativeBridge::deliverCallback("done", {}), 0);
}

TEST_F(NativeBridgeTest, PlatformModuleStartUpAndConnectivity) {
    PartialPlatform platform;
    NativeBridge::setDirectCalls(&platform);
    // An empty class path fails before any platform call, so nothing is recorded.
    EXPECT_FALSE(CommonModuleUtils::setupPlatformModule("", "initialize", true));
    EXPECT_TRUE(platform.calls.empty());

    EXPECT_TRUE(CommonModuleUtils::setupPlatformModule("com/x/Known", "staticInit", true));
    // A static method that is missing still reports success, while the same miss on an instance
    // method two lines below reports failure. An unknown class fails for the instance call.
    EXPECT_TRUE(CommonModuleUtils::setupPlatformModule("com/x/Known", "missing", true));
    EXPECT_TRUE(CommonModuleUtils::setupPlatformModule("com/x/Known", "instanceInit", false));
    EXPECT_FALSE(CommonModuleUtils::setupPlatformModule("com/x/Known", "missing", false));
    EXPECT_FALSE(CommonModuleUtils::setupPlatformModule("com/x/Unknown", "instanceInit", false));
    EXPECT_EQ(platform.calls[0], "com/x/Known.staticInit()V static");

    // False is the answer both when the platform lacks the connectivity method and when no
    // platform is installed at all.
    EXPECT_FALSE(CommonModuleUtils::isConnectedToNetwork());
    // Also drops the bridge's pointer to the local platform before that object goes out of scope.
    NativeBridge::setDirectCalls(nullptr);
    EXPECT_FALSE(CommonModuleUtils::isConnectedToNetwork());
}

TEST_F(NativeBridgeTest, PersistedValuesDefaultWhenNeverWritten) {
    EXPECT_EQ(Utility::getIntDefaults("never-written"), 0);
    EXPECT_FALSE(Utility::getboolDefaults("never-written"));
    EXPECT_EQ(Utility::getstringDefaults("never-written"), "");
    Utility::setIntDefaults("count", 41);
    Utility::setboolDefaults("flag", true);
    Utility::setstringDefaults("text", "kept");
    // The engine is rebuilt over the same folders, so the values read next come from the store and
    // not from the old engine's memory.
    tandorix::test::restartEngineKeepingFolders();
    EXPECT_EQ(Utility::getIntDefaults("count"), 41);
    EXPECT_TRUE(Utility::getboolDefaults("flag"));
    EXPECT_EQ(Utility::getstringDefaults("text"), "kept");
    EXPECT_EQ(Utility::getCachepath() + "HUD-0.plist", "HUD-0.plist");
}

}  // namespace
