#include "engine/render/SoftwareGeometry.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <limits>

#include "engine/render/Texture2D.h"

namespace engine {

namespace {

// SDL multiplies a triangle's doubled, fixed-point area by a texel coordinate in 32 bits;
// triangles are cut until that product stays well inside the range.
constexpr double kMaxAreaTimesTexel = 1 << 29;
// Vertices beyond this many pixels off the target make SDL's edge products overflow.
constexpr float kMaxCoordinate = 8192;
constexpr int kMaxSplitDepth = 16;
constexpr float kSame = 1e-3f;
constexpr float kLargest = std::numeric_limits<float>::max();

bool near(float a, float b) {
    return std::fabs(a - b) <= kSame;
}

// hypot, without its cost for the upright sides most quads have (the same value then).
float length(float x, float y) {
    if (y == 0)
        return std::fabs(x);
    if (x == 0)
        return std::fabs(y);
    return std::hypot(x, y);
}

// The angle of a side in degrees, exact for the quarter turns.
double degreesOf(float x, float y) {
    if (y == 0)
        return x > 0 ? 0.0 : 180.0;
    if (x == 0)
        return y > 0 ? 90.0 : -90.0;
    double angle = std::atan2(y, x) * 180.0 / M_PI;
    double quarter = std::round(angle / 90) * 90;
    if (std::fabs(angle - quarter) < 1e-3)
        angle = quarter;  // exact turns stay exact
    if (angle <= -180 + 1e-9)
        angle += 360;
    return angle;
}

// lround of a non-negative value, without the library call: exact in double.
int roundTexel(float value) {
    return static_cast<int>(static_cast<double>(value) + 0.5);
}

// A colour as one word, for comparing it in one step.
uint32_t colorWord(const Color4B& color) {
    uint32_t word;
    std::memcpy(&word, &color, sizeof word);
    return word;
}

bool finite(const BatchVertex& v) {
    return std::isfinite(v.x) && std::isfinite(v.y) && std::isfinite(v.u) && std::isfinite(v.v);
}

BatchVertex midpoint(const BatchVertex& p, const BatchVertex& q) {
    auto mix = [](uint8_t x, uint8_t y) { return static_cast<uint8_t>((x + y + 1) / 2); };
    BatchVertex m;
    m.x = (p.x + q.x) / 2;
    m.y = (p.y + q.y) / 2;
    m.color = Color4B(mix(p.color.r, q.color.r), mix(p.color.g, q.color.g),
                      mix(p.color.b, q.color.b), mix(p.color.a, q.color.a));
    m.u = (p.u + q.u) / 2;
    m.v = (p.v + q.v) / 2;
    return m;
}

}  // namespace

bool SoftwareGeometry::draw(const DrawBatch& batch) {
    if (!batch.vertices || !batch.indices || batch.vertexCount == 0 || batch.indexCount < 3)
        return true;
    _texture = batch.texture;
    _texW = _texture ? _texture->getPixelsWide() : 0;
    _texH = _texture ? _texture->getPixelsHigh() : 0;
    _canvas.beginBatch(_texture, batch.opaque);
    const BatchVertex* vertices = batch.vertices;
    // A transform gone wrong (a NaN scale from a broken file) must not reach SDL, whose
    // integer conversions of such values are undefined.
    auto wholeTriangle = [&](const int* t) {
        return finite(vertices[t[0]]) && finite(vertices[t[1]]) && finite(vertices[t[2]]);
    };
    const std::size_t triangles = batch.indexCount / 3;
    for (std::size_t t = 0; t < triangles; ++t) {
        const int* first = batch.indices + 3 * t;
        if (t + 1 < triangles && tryUprightCopy(vertices, first, first + 3)) {
            ++t;
            continue;
        }
        if (!wholeTriangle(first))
            continue;
        if (t + 1 < triangles && !wholeTriangle(first + 3)) {
            addTriangle(vertices[first[0]], vertices[first[1]], vertices[first[2]], 0);
            ++t;
            continue;
        }
        if (t + 1 < triangles && tryRectangle(vertices, first, first + 3)) {
            ++t;
            continue;
        }
        addTriangle(vertices[first[0]], vertices[first[1]], vertices[first[2]], 0);
    }
    flushTriangles();
    _canvas.endBatch();
    _texture = nullptr;
    return _canvas.takeStatus();
}

// The quad almost every sprite draws: corners bottom-left, bottom-right, top-right, top-left
// (as the Renderer lays quads out), sides exactly on the pixel axes, the texture upright and
// unmirrored, one colour. It becomes the copy copyRectangle() would make, by the same
// arithmetic, without its search; anything else is left to the general path.
bool SoftwareGeometry::tryUprightCopy(const BatchVertex* v, const int* first, const int* second) {
    if (!_texture)
        return false;
    const int b = first[0];
    if (first[1] != b + 1 || first[2] != b + 2 || second[0] != b || second[1] != b + 2 ||
        second[2] != b + 3)
        return false;
    const BatchVertex &bl = v[b], &br = v[b + 1], &tr = v[b + 2], &tl = v[b + 3];
    // Everything must be finite. The tests below see to it without a test of their own: a NaN
    // fails every comparison, an infinite position fails the reach test, and of the texture
    // coordinates only the larger u and v could be +infinity and pass the rest.
    if (!(br.u <= kLargest) || !(bl.v <= kLargest))
        return false;
    if (bl.y != br.y || br.x != tr.x || tr.y != tl.y || tl.x != bl.x || !(br.x > bl.x) ||
        !(bl.y > tl.y))
        return false;
    // Within this reach the general path's closing-corner test passes for such quads.
    if (std::fabs(tl.x) >= kMaxCoordinate || std::fabs(tr.x) >= kMaxCoordinate ||
        std::fabs(tl.y) >= kMaxCoordinate || std::fabs(bl.y) >= kMaxCoordinate)
        return false;
    if (bl.u != tl.u || br.u != tr.u || bl.v != br.v || tr.v != tl.v || !(br.u > bl.u) ||
        !(bl.v > tl.v) || near(bl.u, br.u) || near(bl.v, tl.v) || bl.u < 0 || tl.v < 0)
        return false;
    if (colorWord(bl.color) != colorWord(br.color) || colorWord(bl.color) != colorWord(tr.color) ||
        colorWord(bl.color) != colorWord(tl.color))
        return false;
    // The general path's terms: origin top-left, sides ex = (width, 0) and ey = (0, height).
    const float exX = tr.x - tl.x, eyY = bl.y - tl.y;
    const float width = exX, height = eyY;
    if (width * height <= kSame)
        return true;  // no area on screen
    const float centreX = tl.x + (exX + 0.0f) / 2, centreY = tl.y + (0.0f + eyY) / 2;
    const float reach = (width + height) / 2;
    if (offTarget(centreX - reach, centreY - reach, centreX + reach, centreY + reach))
        return true;
    // The coordinates are known not to be negative here: clamping is taking at most 1.
    const int x0 = roundTexel(std::min(tl.u, 1.0f) * static_cast<float>(_texW));
    const int x1 = roundTexel(std::min(tr.u, 1.0f) * static_cast<float>(_texW));
    const int y0 = roundTexel(std::min(tl.v, 1.0f) * static_cast<float>(_texH));
    const int y1 = roundTexel(std::min(bl.v, 1.0f) * static_cast<float>(_texH));
    if (x1 <= x0 || y1 <= y0)
        return true;
    flushTriangles();
    _canvas.copy(TexelRect{x0, y0, x1 - x0, y1 - y0},
                 PixelBox{centreX - width / 2, centreY - height / 2, width, height}, 0.0, false,
                 bl.color);
    return true;
}

// Two triangles that share a diagonal and make one rectangle of one colour, showing an
// upright rectangle of the texture (turned, mirrored or scaled in any way), are drawn as one
// copy or fill. False when they are anything else.
bool SoftwareGeometry::tryRectangle(const BatchVertex* v, const int* first, const int* second) {
    int corners[4];
    int count = 0;
    for (int i = 0; i < 3; ++i)
        corners[count++] = first[i];
    for (int i = 0; i < 3; ++i) {
        if (std::find(corners, corners + count, second[i]) == corners + count) {
            if (count == 4)
                return false;
            corners[count++] = second[i];
        }
    }
    if (count != 4)
        return false;
    const Color4B& color = v[corners[0]].color;
    for (int c : corners) {
        if (!(v[c].color == color))
            return false;
    }
    return _texture ? copyRectangle(v, corners) : fillRectangle(v, corners);
}

// Solid rectangles that stand upright become a rectangle fill; turned ones stay triangles.
bool SoftwareGeometry::fillRectangle(const BatchVertex* v, const int* corners) {
    float minX = v[corners[0]].x, maxX = minX;
    float minY = v[corners[0]].y, maxY = minY;
    for (int i = 0; i < 4; ++i) {
        minX = std::min(minX, v[corners[i]].x);
        maxX = std::max(maxX, v[corners[i]].x);
        minY = std::min(minY, v[corners[i]].y);
        maxY = std::max(maxY, v[corners[i]].y);
    }
    for (int i = 0; i < 4; ++i) {
        const BatchVertex& p = v[corners[i]];
        if ((!near(p.x, minX) && !near(p.x, maxX)) || (!near(p.y, minY) && !near(p.y, maxY)))
            return false;
    }
    if (offTarget(minX, minY, maxX, maxY))
        return true;
    flushTriangles();
    _canvas.fill(PixelBox{minX, minY, maxX - minX, maxY - minY}, v[corners[0]].color);
    return true;
}

bool SoftwareGeometry::copyRectangle(const BatchVertex* v, const int* corners) {
    // The corners must sit on two texture columns and two texture rows.
    float u[2] = {v[corners[0]].u, -1}, w[2] = {v[corners[0]].v, -1};
    for (int i = 1; i < 4; ++i) {
        const BatchVertex& t = v[corners[i]];
        if (!near(t.u, u[0])) {
            if (u[1] >= 0 && !near(t.u, u[1]))
                return false;
            u[1] = t.u;
        }
        if (!near(t.v, w[0])) {
            if (w[1] >= 0 && !near(t.v, w[1]))
                return false;
            w[1] = t.v;
        }
    }
    if (u[1] < 0 || w[1] < 0)
        return true;  // no area of the texture: nothing to draw
    const float uMin = std::min(u[0], u[1]), uMax = std::max(u[0], u[1]);
    const float vMin = std::min(w[0], w[1]), vMax = std::max(w[0], w[1]);
    // Screen corners of the texture rectangle's top-left, top-right and bottom-left.
    const BatchVertex* at[2][2] = {};
    for (int i = 0; i < 4; ++i) {
        const BatchVertex& corner = v[corners[i]];
        const BatchVertex** slot = &at[near(corner.v, vMax)][near(corner.u, uMax)];
        if (*slot)
            return false;
        *slot = &corner;
    }
    bool mirrored;
    float originX, originY, exX, exY, eyX, eyY;
    {
        const BatchVertex &p00 = *at[0][0], &p01 = *at[0][1], &p10 = *at[1][0], &p11 = *at[1][1];
        exX = p01.x - p00.x;
        exY = p01.y - p00.y;
        eyX = p10.x - p00.x;
        eyY = p10.y - p00.y;
        // A rectangle: the fourth corner closes the parallelogram, the sides are square.
        if (!near(p00.x + exX + eyX, p11.x) || !near(p00.y + exY + eyY, p11.y))
            return false;
        float lengths = length(exX, exY) * length(eyX, eyY);
        if (lengths <= kSame)
            return true;  // no area on screen
        if (std::fabs(exX * eyX + exY * eyY) > 1e-4f * lengths)
            return false;
        // Screen y runs down, so an unmirrored picture has a positive cross product.
        mirrored = exX * eyY - exY * eyX < 0;
        originX = p00.x;
        originY = p00.y;
        if (mirrored) {  // seen from its right edge, the mirrored picture is unmirrored
            originX = p01.x;
            originY = p01.y;
            exX = -exX;
            exY = -exY;
        }
    }
    const float width = length(exX, exY), height = length(eyX, eyY);
    const float centreX = originX + (exX + eyX) / 2, centreY = originY + (exY + eyY) / 2;
    const float reach = (width + height) / 2;
    if (offTarget(centreX - reach, centreY - reach, centreX + reach, centreY + reach))
        return true;

    auto texel = [](float coordinate, int size) {
        return roundTexel(std::clamp(coordinate, 0.0f, 1.0f) * static_cast<float>(size));
    };
    const int x0 = texel(uMin, _texW), x1 = texel(uMax, _texW);
    const int y0 = texel(vMin, _texH), y1 = texel(vMax, _texH);
    if (x1 <= x0 || y1 <= y0)
        return true;
    flushTriangles();
    _canvas.copy(TexelRect{x0, y0, x1 - x0, y1 - y0},
                 PixelBox{centreX - width / 2, centreY - height / 2, width, height},
                 degreesOf(exX, exY), mirrored, v[corners[0]].color);
    return true;
}

void SoftwareGeometry::addTriangle(const BatchVertex& a, const BatchVertex& b, const BatchVertex& c,
                                   int depth) {
    float minX = std::min({a.x, b.x, c.x});
    float maxX = std::max({a.x, b.x, c.x});
    float minY = std::min({a.y, b.y, c.y});
    float maxY = std::max({a.y, b.y, c.y});
    if (offTarget(minX, minY, maxX, maxY))
        return;
    double area = std::fabs((static_cast<double>(b.x) - a.x) * (static_cast<double>(c.y) - a.y) -
                            (static_cast<double>(c.x) - a.x) * (static_cast<double>(b.y) - a.y));
    double texelMax = 1 + std::max(_texW, _texH);
    bool tooLarge = area * 4 * texelMax > kMaxAreaTimesTexel;
    bool tooFar = std::max({std::fabs(minX), std::fabs(maxX), std::fabs(minY), std::fabs(maxY)}) >
                  kMaxCoordinate;
    if ((tooLarge || tooFar) && depth < kMaxSplitDepth) {
        splitLongestEdge(a, b, c, depth);
        return;
    }
    if (tooLarge || tooFar)
        return;  // degenerate beyond repair: drop rather than misdraw
    BatchVertex triangle[3] = {a, b, c};
    if (_texture)
        correctTexelCoordinates(triangle);
    _triangles.insert(_triangles.end(), triangle, triangle + 3);
}

void SoftwareGeometry::splitLongestEdge(const BatchVertex& a, const BatchVertex& b,
                                        const BatchVertex& c, int depth) {
    auto lengthSquared = [](const BatchVertex& p, const BatchVertex& q) {
        float dx = p.x - q.x, dy = p.y - q.y;
        return dx * dx + dy * dy;
    };
    float ab = lengthSquared(a, b), bc = lengthSquared(b, c), ca = lengthSquared(c, a);
    if (ab >= bc && ab >= ca) {
        BatchVertex m = midpoint(a, b);
        addTriangle(a, m, c, depth + 1);
        addTriangle(m, b, c, depth + 1);
    } else if (bc >= ca) {
        BatchVertex m = midpoint(b, c);
        addTriangle(a, b, m, depth + 1);
        addTriangle(a, m, c, depth + 1);
    } else {
        BatchVertex m = midpoint(c, a);
        addTriangle(a, b, m, depth + 1);
        addTriangle(m, b, c, depth + 1);
    }
}

// SDL truncates each vertex's texel coordinate and pulls the largest one in by a texel before
// interpolating; handing it the largest plus one makes it sample the texels the coordinates
// name. At the texture's own last column or row that cannot be done (SDL takes no coordinate
// beyond 1), so such triangles sample one texel short there.
void SoftwareGeometry::correctTexelCoordinates(BatchVertex* triangle) const {
    auto correct = [&](float BatchVertex::*axis, int size) {
        if (size <= 0)
            return;
        float texels[3];
        for (int i = 0; i < 3; ++i)
            texels[i] = triangle[i].*axis * static_cast<float>(size);
        float low = std::min({texels[0], texels[1], texels[2]});
        float high = std::max({texels[0], texels[1], texels[2]});
        for (int i = 0; i < 3; ++i) {
            float texel = std::floor(texels[i] + 0.5f);
            if (high - low >= 1 && near(texels[i], high) && texel < static_cast<float>(size))
                texel += 1;
            // SDL refuses coordinates beyond 1; half a texel in keeps truncation exact.
            triangle[i].*axis = texel >= static_cast<float>(size)
                                    ? 1.0f
                                    : (std::max(texel, 0.0f) + 0.5f) / static_cast<float>(size);
        }
    };
    correct(&BatchVertex::u, _texW);
    correct(&BatchVertex::v, _texH);
}

void SoftwareGeometry::flushTriangles() {
    if (_triangles.empty())
        return;
    _canvas.triangles(_triangles.data(), _triangles.size());
    _triangles.clear();
}

}  // namespace engine
