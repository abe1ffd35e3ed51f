// PNG decoding from memory: a whole file decodes to its pixels; cut, oversized or foreign bytes
// fail at once with a reason, before any pixels are allocated.
#include <gtest/gtest.h>

#include <cstring>
#include <fstream>
#include <iterator>
#include <string>
#include <utility>
#include <vector>

#include "ScratchFolder.h"
#include "engine/render/Image.h"
#include "engine/render/PngDecoder.h"

using engine::Color4B;
using engine::Image;
using engine::PngDecoder;

namespace {

// Encodes through Image::savePng and reads the file back whole, so the tests decode bytes made by
// the engine's own writer. The scratch folder goes when the function returns; the bytes live on in
// the vector.
std::vector<uint8_t> pngBytes(const Image& image) {
    ScratchFolder scratch;
    const std::string path = scratch / "image.png";
    EXPECT_TRUE(image.savePng(path));
    std::ifstream in(path, std::ios::binary);
    return std::vector<uint8_t>(std::istreambuf_iterator<char>(in), {});
}

// Overwrites four bytes in place, most significant first as PNG stores its numbers: 4097 becomes
// 00 00 10 01. Nothing checks the range, so at + 3 must lie inside the vector.
void putBigEndian(std::vector<uint8_t>& bytes, std::size_t at, uint32_t value) {
    for (int i = 0; i < 4; ++i)
        bytes[at + i] = static_cast<uint8_t>(value >> (24 - 8 * i));
}

// A chunk with a zero CRC: the checks under test come before any CRC would matter.
std::vector<uint8_t> chunk(const std::string& type, const std::string& data) {
    // The length field counts the data alone, not the type or the CRC. With no data the chunk is
    // still 12 bytes: 4 of length, 4 of type, 4 of CRC.
    const uint32_t length = static_cast<uint32_t>(data.size());
    std::string out;
    for (int shift = 24; shift >= 0; shift -= 8)
        out.push_back(static_cast<char>(length >> shift));
    out += type + data + std::string(4, '\0');
    return std::vector<uint8_t>(out.begin(), out.end());
}

}  // namespace

// Small pictures come from the heap, picture-sized ones from mappings of their own: both in
// either byte order, with the alpha check seeing the one pixel that is not opaque.
TEST(PngDecoder, DecodesSmallAndPictureSizedFilesInEitherOrder) {
    for (const auto& [width, height] : {std::pair{5, 3}, std::pair{900, 700}}) {
        Image image = Image::blank(width, height, Color4B(10, 20, 30, 255));
        // An alpha of 254, one below opaque, in the far corner catches an alpha check that stops
        // early or rounds.
        image.setPixel(width - 1, height - 1, Color4B(200, 100, 50, 254));
        image.setPixel(width / 2, 0, Color4B(1, 2, 3, 255));
        const std::vector<uint8_t> bytes = pngBytes(image);
        for (const auto order : {engine::PixelOrder::Rgba, engine::PixelOrder::Bgra}) {
            SCOPED_TRACE(std::to_string(width) +
                         (order == engine::PixelOrder::Bgra ? " bgra" : ""));
            const engine::DecodedPixels pixels =
                PngDecoder::decode(bytes.data(), bytes.size(), "picture", order);
            // The comparison below reads the buffer, so an empty result has to end the test here.
            ASSERT_FALSE(pixels.empty());
            EXPECT_EQ(pixels.order, order);
            EXPECT_FALSE(pixels.opaque);
            std::vector<uint8_t> expected = image.rgba;
            if (order == engine::PixelOrder::Bgra) {
                // Swapping the first and third byte of each pixel turns RGBA into BGRA:
                // 200,100,50,254 becomes 50,100,200,254.
                for (std::size_t at = 0; at < expected.size(); at += 4)
                    std::swap(expected[at], expected[at + 2]);
            }
            // One comparison over the whole buffer also requires rows packed without padding: 5 x
            // 3 pixels are exactly 60 bytes.
            EXPECT_EQ(0, std::memcmp(pixels.rgba.get(), expected.data(), expected.size()));
        }
    }
}

TEST(PngDecoder, DecodesAWholeFileToItsPixels) {
    Image image = Image::blank(3, 2, Color4B(10, 20, 30, 255));
    image.setPixel(2, 1, Color4B(200, 100, 50, 128));
    const std::vector<uint8_t> bytes = pngBytes(image);
    // With no order given the pixels come out as RGBA, which is why they are compared with the
    // image unswapped.
    engine::DecodedPixels pixels = PngDecoder::decode(bytes.data(), bytes.size(), "small");
    ASSERT_FALSE(pixels.empty());
    EXPECT_EQ(pixels.width, 3);
    EXPECT_EQ(pixels.height, 2);
    EXPECT_EQ(0, std::memcmp(pixels.rgba.get(), image.rgba.data(), image.rgba.size()));
    // One half-transparent pixel is enough to need blending.
    EXPECT_FALSE(pixels.opaque);
    // The same picture without its see-through pixel must be reported opaque, or a flag stuck at
    // false would pass.
    const std::vector<uint8_t> solid = pngBytes(Image::blank(3, 2, Color4B(10, 20, 30, 255)));
    EXPECT_TRUE(PngDecoder::decode(solid.data(), solid.size(), "solid").opaque);
}

TEST(PngDecoder, RefusesCutOversizedAndForeignBytesWithAReason) {
    const std::vector<uint8_t> whole = pngBytes(Image::blank(4, 4, Color4B(1, 2, 3, 255)));
    // 33 bytes are the 8-byte signature and the IHDR chunk: 4 of length, 4 of type, 13 of data and
    // 4 of CRC.
    const std::vector<uint8_t> signatureAndHeader(whole.begin(), whole.begin() + 33);
    auto withSize = [&](uint32_t w, uint32_t h) {
        std::vector<uint8_t> bytes = whole;
        // Width and height sit at 16 and 20, after the signature and the header chunk's length and
        // type. The header's CRC is not recomputed, so the size has to be refused without relying
        // on it.
        putBigEndian(bytes, 16, w);
        putBigEndian(bytes, 20, h);
        return bytes;
    };
    // What hung the old decoder: the file ends inside, or just after, an ancillary chunk.
    std::vector<uint8_t> endsInAncillary = signatureAndHeader;
    const std::vector<uint8_t> text = chunk("tEXt", "Comment\0hello");
    // Dropping three bytes leaves one of the four CRC bytes, so the chunk's data is complete but
    // the chunk is not.
    endsInAncillary.insert(endsInAncillary.end(), text.begin(), text.end() - 3);
    std::vector<uint8_t> endsAfterAncillary = signatureAndHeader;
    endsAfterAncillary.insert(endsAfterAncillary.end(), text.begin(), text.end());
    std::vector<uint8_t> noImageData = signatureAndHeader;
    const std::vector<uint8_t> end = chunk("IEND", "");
    // Signature, header and IEND follow each other with nothing cut off, so the reason must be the
    // absent image data and not truncation.
    noImageData.insert(noImageData.end(), end.begin(), end.end());

    // Cutting 12 bytes from the end removes just the empty IEND chunk; cutting 20 reaches 8 bytes
    // into the chunk before it. The size cases step one past 4096 in width, then in height, and
    // 20000 x 20000 at 4 bytes a pixel is 1.6 GB. A zero width shares the "too large" reason.
    const struct {
        // Also passed to decode as the picture's name and then looked for in its log.
        const char* name;
        std::vector<uint8_t> bytes;
        const char* reason;
    } cases[] = {
        {"empty", {}, "not a PNG"},
        {"GIF", {'G', 'I', 'F', '8', '9', 'a', 0, 0, 0, 0}, "not a PNG"},
        {"signature only", std::vector<uint8_t>(whole.begin(), whole.begin() + 8), "truncated"},
        {"ends inside an ancillary chunk", endsInAncillary, "truncated"},
        {"ends after an ancillary chunk", endsAfterAncillary, "truncated"},
        {"ends inside the image data", std::vector<uint8_t>(whole.begin(), whole.end() - 20),
         "truncated"},
        {"no IEND", std::vector<uint8_t>(whole.begin(), whole.end() - 12), "truncated"},
        {"no image data", noImageData, "no image data"},
        {"wider than the cap", withSize(4097, 4), "too large"},
        {"1.6 GB asked for", withSize(20000, 20000), "too large"},
        {"one row past the cap", withSize(4096, 4097), "too large"},
        {"zero width", withSize(0, 4), "too large"},
    };
    for (const auto& c : cases) {
        int width = -1;
        int height = -1;
        std::string reason;
        // The empty case passes a size of zero and perhaps a null pointer, so the length must be
        // checked before any byte is read.
        EXPECT_FALSE(PngDecoder::inspect(c.bytes.data(), c.bytes.size(), width, height, reason))
            << c.name;
        // Matched as a part of the reason, so the message may say more around it.
        EXPECT_NE(reason.find(c.reason), std::string::npos) << c.name << ": " << reason;
        ::testing::internal::CaptureStderr();
        // decode has no reason to hand back: a refusal shows as empty pixels and a line on stderr,
        // captured here to be checked.
        EXPECT_TRUE(PngDecoder::decode(c.bytes.data(), c.bytes.size(), c.name).empty()) << c.name;
        const std::string log = ::testing::internal::GetCapturedStderr();
        EXPECT_NE(log.find(c.name), std::string::npos) << log;
    }
    int width = 0;
    int height = 0;
    std::string reason;
    // The uncut file must pass, or the refusals above would prove nothing about the cuts and
    // sizes.
    EXPECT_TRUE(PngDecoder::inspect(whole.data(), whole.size(), width, height, reason)) << reason;
    EXPECT_EQ(width, 4);
}
