// Particle emitters from designer property lists: the embedded texture, emission over the
// emitter's duration, free movement after emission, self-removal, and unusable files.
#include <zlib.h>

#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "DrawingFixture.h"
#include "engine/base/Base64.h"
#include "engine/base/RandomHelper.h"
#include "engine/render/Texture2D.h"
#include "engine/scene/ParticleSystemQuad.h"

using namespace engine;

namespace {

// Compresses in one call: the buffer is sized from deflateBound, so a single deflate with Z_FINISH
// has room for the whole result.
std::vector<uint8_t> gzip(const std::vector<uint8_t>& data) {
    z_stream stream{};
    // Adding 16 to the window bits of 15 makes zlib write a gzip header and trailer in place of
    // its own, the form the emitter's embedded texture uses.
    deflateInit2(&stream, Z_BEST_COMPRESSION, Z_DEFLATED, 15 + 16, 8, Z_DEFAULT_STRATEGY);
    std::vector<uint8_t> out(deflateBound(&stream, data.size()) + 32);
    stream.next_in = const_cast<Bytef*>(data.data());
    stream.avail_in = static_cast<uInt>(data.size());
    stream.next_out = out.data();
    stream.avail_out = static_cast<uInt>(out.size());
    deflate(&stream, Z_FINISH);
    out.resize(stream.total_out);
    deflateEnd(&stream);
    return out;
}

// The value goes in as it is, so it must already carry its type tag, as real() gives it.
std::string entry(const std::string& key, const std::string& value) {
    return "<key>" + key + "</key>" + value;
}
std::string real(double value) {
    return "<real>" + std::to_string(value) + "</real>";
}

class ParticleTest : public DrawingTest {
  protected:
    void SetUp() override {
        DrawingTest::SetUp();
        // A fixed seed makes the emitters' random choices the same in every run.
        RandomHelper::seed(7);
        // Width and height differ so that swapping them would show. The file is read back because
        // the emitter embeds encoded PNG bytes, not pixels.
        std::string png = writePng("dot.png", Image::blank(3, 2, Color4B(255, 255, 255, 255)));
        std::ifstream in(png, std::ios::binary);
        pngBytes.assign(std::istreambuf_iterator<char>(in), {});
    }

    // A gravity emitter of up to 10 particles living 1 s (so 10 per second), straight up at
    // 60 units/s, white, 4 units wide, texture embedded unless other members say otherwise.
    std::string emitter(const std::string& extra, bool embedTexture = true) const {
        // The extra entries come last. The ring test repeats the two size keys there and counts on
        // the later value being used. The textureFileName picture is never written, so a texture
        // can only come from the embedded data.
        std::string body = entry("maxParticles", real(10)) + entry("particleLifespan", real(1)) +
                           entry("angle", real(90)) + entry("speed", real(60)) +
                           entry("startParticleSize", real(4)) +
                           entry("finishParticleSize", real(4)) + entry("startColorRed", real(1)) +
                           entry("startColorGreen", real(1)) + entry("startColorBlue", real(1)) +
                           entry("startColorAlpha", real(1)) + entry("finishColorRed", real(1)) +
                           entry("finishColorGreen", real(1)) + entry("finishColorBlue", real(1)) +
                           entry("finishColorAlpha", real(1)) +
                           entry("textureFileName", "<string>embedded.png</string>") + extra;
        // Left out when a test passes its own textureImageData, so that the key does not appear
        // twice.
        if (embedTexture) {
            body +=
                entry("textureImageData", "<string>" + encodeBase64(gzip(pngBytes)) + "</string>");
        }
        return "<?xml version=\"1.0\"?><plist version=\"1.0\"><dict>" + body + "</dict></plist>";
    }

    std::vector<uint8_t> pngBytes;
};

}  // namespace

TEST_F(ParticleTest, FiniteEmitterEmitsForItsDurationThenRemovesItself) {
    resources.write("burst.plist", emitter(entry("duration", real(0.5))));
    ParticleSystemQuad* burst = ParticleSystemQuad::create("burst.plist");
    ASSERT_NE(burst, nullptr);
    ASSERT_NE(burst->getTexture(), nullptr);  // decoded from the embedded data
    EXPECT_EQ(burst->getTexture()->getPixelsWide(), 3);
    EXPECT_EQ(burst->getTexture()->getPixelsHigh(), 2);
    // The rate follows from the pool and the lifespan: 10 particles / 1 s.
    EXPECT_FLOAT_EQ(burst->getEmissionRate(), 10);
    burst->setAutoRemoveOnFinish(true);
    burst->setPosition(32, 10);
    scene->addChild(burst);
    // Removal from the scene drops the scene's reference; this one keeps the emitter alive so it
    // can still be asked about afterwards.
    RefPtr<ParticleSystemQuad> held(burst);

    step(15);  // a quarter of a second
    // At 60 frames a second, 15 frames emit about 10 * 0.25 = 2.5; the margin of one allows for
    // either whole number.
    EXPECT_NEAR(burst->getParticleCount(), 2, 1);
    EXPECT_TRUE(burst->isActive());
    EXPECT_EQ(renderer()->getDrawCallCount(), 1);
    EXPECT_EQ(renderer()->getQuadCount(), burst->getParticleCount());

    step(30);
    EXPECT_FALSE(burst->isActive());
    // 0.75 s have passed: emission ended at 0.5 s after about 10 * 0.5 = 5, and none has yet lived
    // its full second. Live particles keep the emitter in the scene.
    EXPECT_NEAR(burst->getParticleCount(), 5, 1);
    EXPECT_EQ(burst->getParent(), scene);

    step(60);  // the last particle has lived its second
    EXPECT_EQ(burst->getParticleCount(), 0);
    EXPECT_EQ(burst->getParent(), nullptr);
}

TEST_F(ParticleTest, EndlessEmitterKeepsItsPoolFullAndParticlesMoveFreely) {
    resources.write("fountain.plist", emitter(entry("duration", real(-1))));
    ParticleSystemQuad* fountain = ParticleSystemQuad::create("fountain.plist");
    ASSERT_NE(fountain, nullptr);
    EXPECT_EQ(fountain->getDuration(), ParticleSystemQuad::DURATION_INFINITY);
    fountain->setPosition(10, 4);
    scene->addChild(fountain);
    step(600);
    EXPECT_TRUE(fountain->isActive());
    EXPECT_LE(fountain->getParticleCount(), 10);
    EXPECT_GE(fountain->getParticleCount(), 9);

    // Moving the emitter leaves what it emitted where it was: rising from x = 10.
    fountain->setPosition(50, 4);
    // 7 frames are about 0.117 s, longer than the 0.1 s between emissions.
    step(7);  // at least one emission since
    // One record stands for the whole emitter; its quad spans all the live particles, from corner
    // 0 at the bottom left to corner 2 at the top right.
    const DrawRecord& drawn = renderer()->getRecords().at(0);
    float left = drawn.quad.corners[0].position.x, right = drawn.quad.corners[2].position.x;
    EXPECT_LT(left, 12);   // old particles around x 10, 4 units wide
    EXPECT_GT(right, 48);  // the newer ones around x 50
    // The sum is 4 for the emitter, 60 risen in a second and 2 for half the particle's size.
    EXPECT_NEAR(drawn.quad.corners[2].position.y, 4 + 60 + 2, 3);  // the oldest is 1 s up
}

TEST_F(ParticleTest, RadiusModeCirclesAtItsRadius) {
    // Equal radii keep the distance constant, and a variance of 180 either way starts particles
    // anywhere on the circle.
    resources.write(
        "ring.plist",
        emitter(entry("emitterType", real(1)) + entry("maxRadius", real(20)) +
                entry("minRadius", real(20)) + entry("rotatePerSecond", real(90)) +
                entry("startParticleSize", real(2)) + entry("finishParticleSize", real(2)) +
                entry("angleVariance", real(180))));
    ParticleSystemQuad* ring = ParticleSystemQuad::create("ring.plist");
    ASSERT_NE(ring, nullptr);
    EXPECT_EQ(ring->getEmitterMode(), ParticleSystemQuad::Mode::RADIUS);
    ring->setPosition(32, 24);
    scene->addChild(ring);
    step(50);
    ASSERT_GT(ring->getParticleCount(), 3);
    // Every particle is a 2x2 dot 20 units from the emitter, wherever it has turned to.
    const DrawRecord& drawn = renderer()->getRecords().at(0);
    // The radius of 20 plus half the dot's size reaches 21; the other 0.5 is slack.
    EXPECT_GE(drawn.quad.corners[0].position.x, 32 - 21.5f);
    EXPECT_LE(drawn.quad.corners[2].position.x, 32 + 21.5f);
    EXPECT_EQ(rgba(pixel(32, 24)), "0,0,0,255");  // nothing near the centre
}

TEST_F(ParticleTest, UnusableFilesAreRefusedOrDrawNothing) {
    ::testing::internal::CaptureStderr();
    EXPECT_EQ(ParticleSystemQuad::create("missing.plist"), nullptr);
    EXPECT_NE(::testing::internal::GetCapturedStderr().find("missing.plist"), std::string::npos);

    resources.write("nomax.plist", "<plist><dict><key>duration</key><real>1</real></dict></plist>");
    ::testing::internal::CaptureStderr();
    EXPECT_EQ(ParticleSystemQuad::create("nomax.plist"), nullptr);
    EXPECT_NE(::testing::internal::GetCapturedStderr().find("maxParticles"), std::string::npos);

    // Texture data that is not base64 gzip: the emitter runs and draws nothing.
    resources.write("badtexture.plist",
                    emitter(entry("textureImageData", "<string>@@not base64@@</string>"), false));
    ::testing::internal::CaptureStderr();
    ParticleSystemQuad* bad = ParticleSystemQuad::create("badtexture.plist");
    EXPECT_NE(::testing::internal::GetCapturedStderr().find("textureImageData"), std::string::npos);
    ASSERT_NE(bad, nullptr);
    EXPECT_EQ(bad->getTexture(), nullptr);
    scene->addChild(bad);
    step(30);
    // The emitter goes on simulating without a texture, yet leaves no draw record.
    EXPECT_GT(bad->getParticleCount(), 0);
    EXPECT_TRUE(renderer()->getRecords().empty());

    // Base64 of bytes that are not gzip.
    resources.write(
        "notgzip.plist",
        emitter(entry("textureImageData", "<string>" + encodeBase64(pngBytes) + "</string>"),
                false));
    ::testing::internal::CaptureStderr();
    // This data passes the base64 step and fails at unpacking, so both stages are covered.
    ParticleSystemQuad* plain = ParticleSystemQuad::create("notgzip.plist");
    ::testing::internal::GetCapturedStderr();
    ASSERT_NE(plain, nullptr);
    EXPECT_EQ(plain->getTexture(), nullptr);
}
