// The software adapter's quick path for upright quads must hand SDL exactly what its general
// path would: each quad below is drawn once in the order the Renderer lays quads out (quick
// path) and once with its triangles listed from another corner (general path).
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>
#include <vector>

#include "engine/render/SoftwareGeometry.h"
#include "engine/render/Texture2D.h"
#include "engine/render/TextureCache.h"
#include "tests/engine/DrawingFixture.h"

using namespace engine;

namespace {

// Lists the calls as text, so two runs compare in one line.
class ListingCanvas : public SoftwareCanvas {
  public:
    // Batch boundaries stay out of the list, so two runs are compared by their drawing calls
    // alone.
    void beginBatch(Texture2D*, bool) override {}
    void endBatch() override {}
    void copy(const TexelRect& s, const PixelBox& b, double degrees, bool mirrored,
              const Color4B& c) override {
        char line[200];
        // Nine significant digits are enough to tell any two different floats apart, so equal text
        // means equal boxes and not merely boxes that look alike after rounding.
        std::snprintf(line, sizeof line, "copy %d,%d %dx%d -> %.9g,%.9g %.9gx%.9g %g%s %d,%d,%d,%d",
                      s.x, s.y, s.w, s.h, b.x, b.y, b.w, b.h, degrees, mirrored ? " m" : "", c.r,
                      c.g, c.b, c.a);
        calls.push_back(line);
    }
    void fill(const PixelBox&, const Color4B&) override { calls.push_back("fill"); }
    // Lists only the index count, since the two runs name the corners in a different order. A quad
    // that both runs draw as triangles is therefore compared by count, not by its vertices.
    void triangles(const BatchVertex*, std::size_t count) override {
        calls.push_back("triangles " + std::to_string(count));
    }
    bool takeStatus() override { return true; }
    std::vector<std::string> calls;
};

// Draws one quad on a fresh canvas and geometry, so nothing carries over from an earlier run. The
// array references fix the sizes at compile time to the 4 vertices and 6 indices the batch
// declares.
std::vector<std::string> drawnCalls(Texture2D* texture, const BatchVertex (&quad)[4],
                                    const int (&indices)[6]) {
    ListingCanvas canvas;
    SoftwareGeometry geometry(canvas);
    // The cases are laid out against this size: a quad from x 100 to 120 and y 60 to 70 lies
    // wholly past 64 by 48.
    geometry.setTargetSize(64, 48);
    DrawBatch batch;
    batch.texture = texture;
    batch.vertices = quad;
    batch.vertexCount = 4;
    batch.indices = indices;
    batch.indexCount = 6;
    geometry.draw(batch);
    return canvas.calls;
}

}  // namespace

class SoftwareGeometryTest : public DrawingTest {};

TEST_F(SoftwareGeometryTest, UprightQuadsBecomeTheCopiesTheGeneralPathMakes) {
    writePng("t.png", Image::blank(16, 8, Color4B(10, 20, 30, 255)));
    Texture2D* texture = TextureCache::getInstance()->addImage("t.png");
    ASSERT_NE(texture, nullptr);
    const float nan = std::numeric_limits<float>::quiet_NaN();
    const float inf = std::numeric_limits<float>::infinity();
    const Color4B tint(200, 100, 50, 128);
    // Corners bottom-left, bottom-right, top-right, top-left in pixels (y down): x0, x1, top,
    // bottom; texture rectangle u0, u1, v0 (top), v1 (bottom).
    const struct {
        const char* what;
        float x0, x1, top, bottom, u0, u1, v0, v1;
        Color4B color;
    } cases[] = {
        {"whole texture, whole pixels", 4, 20, 2, 10, 0, 1, 0, 1, Color4B::WHITE},
        {"fractional place and size", 3.3f, 17.71f, 1.49f, 9.02f, 0, 1, 0, 1, tint},
        {"part of the texture", 0, 8, 0, 4, 0.25f, 0.75f, 0.125f, 0.875f, Color4B::WHITE},
        {"scaled up past the target", -40, 120, -30, 90, 0, 1, 0, 1, Color4B::WHITE},
        {"wholly off the target", 100, 120, 60, 70, 0, 1, 0, 1, Color4B::WHITE},
        {"no area on screen", 5, 5.0001f, 5, 5.0001f, 0, 1, 0, 1, Color4B::WHITE},
        {"texels rounding to nothing", 0, 8, 0, 8, 0.5f, 0.51f, 0, 1, Color4B::WHITE},
        {"a broken transform", nan, 8, 0, 8, 0, 1, 0, 1, Color4B::WHITE},
        {"an infinite place", 0, inf, 0, 8, 0, 1, 0, 1, Color4B::WHITE},
        {"an infinite texture column", 0, 8, 0, 8, 0, inf, 0, 1, Color4B::WHITE},
        {"an infinite texture row", 0, 8, 0, 8, 0, 1, 0, inf, Color4B::WHITE},
        {"texture coordinates near the float limit", 0, 8, 0, 8, 1e38f, 3e38f, 0, 1,
         Color4B::WHITE},
    };
    // Both lists cover the same rectangle with the same winding. This one cuts it along the
    // diagonal from corner 0 to corner 2, the next along the one from 1 to 3.
    const int quick[6] = {0, 1, 2, 0, 2, 3};
    const int general[6] = {1, 2, 3, 1, 3, 0};
    for (const auto& c : cases) {
        // Rows run downwards in both pixels and texels, so the bottom corners take v1 and the top
        // ones v0.
        const BatchVertex quad[4] = {
            {c.x0, c.bottom, c.color, c.u0, c.v1},
            {c.x1, c.bottom, c.color, c.u1, c.v1},
            {c.x1, c.top, c.color, c.u1, c.v0},
            {c.x0, c.top, c.color, c.u0, c.v0},
        };
        // Equality alone would also hold if both runs drew nothing, which is why the check after
        // the loop spells out one call in full.
        EXPECT_EQ(drawnCalls(texture, quad, quick), drawnCalls(texture, quad, general)) << c.what;
    }
    const BatchVertex whole[4] = {{4, 10, Color4B::WHITE, 0, 1},
                                  {20, 10, Color4B::WHITE, 1, 1},
                                  {20, 2, Color4B::WHITE, 1, 0},
                                  {4, 2, Color4B::WHITE, 0, 0}};
    // Worked out by hand: x 4 to 20 and y 2 to 10 make a 16x8 box at 4,2, and texture coordinates
    // 0 to 1 take in all 16x8 texels, unturned and not mirrored.
    EXPECT_EQ(drawnCalls(texture, whole, quick),
              std::vector<std::string>{"copy 0,0 16x8 -> 4,2 16x8 0 255,255,255,255"});
}
