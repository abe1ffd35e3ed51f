/*
 * Runs a particle emitter as a scene node: settings come from a property list or a plain particle
 * count, update() spawns and moves particles, and draw() turns the live ones into one batch of
 * textured quads. Every creation path passes through initWithTotalParticles(), which bounds the
 * pool that emission and drawing rely on. A particle stores its offset from the emitter apart from
 * the emitter position at its birth, and the position type decides in which space that birth
 * position is kept and how draw() brings it back into node space. The update is scheduled in
 * onEnter() and dropped in onExit(), so particles stand still while the node is outside a running
 * scene.
 */
#include "engine/scene/ParticleSystemQuad.h"

#include <SDL.h>
#include <zlib.h>

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <optional>

#include "engine/base/Base64.h"
#include "engine/base/Log.h"
#include "engine/base/RandomHelper.h"
#include "engine/render/Renderer.h"
#include "engine/render/Texture2D.h"
#include "engine/render/TextureCache.h"
#include "engine/storage/AssetKey.h"
#include "engine/storage/FileUtils.h"

namespace engine {

namespace {

constexpr int kMaxParticles = 20000;
// 16u << 20 is 16777216 bytes (16 MiB) of inflated data, so a small compressed string cannot
// expand without limit in memory.
constexpr std::size_t kMaxEmbeddedImageBytes = 16u << 20;
// Marks "keep the start size". It is compared exactly with _endSize, which works because -1 has an
// exact float representation.
constexpr float kStartSizeEqualToEndSize = -1;
// GL blend factor numbers as the property lists write them.
constexpr int kGlOne = 1;
constexpr int kGlSrcAlpha = 0x0302;

float randomMinus1To1() {
    return RandomHelper::randomReal(-1.0f, 1.0f);
}

float radians(float degrees) {
    return degrees * static_cast<float>(M_PI) / 180.0f;
}

float clamp01(float v) {
    return std::clamp(v, 0.0f, 1.0f);
}

// Inflates gzip or zlib data, refusing results beyond a cap.
std::optional<std::vector<uint8_t>> inflateCapped(const std::vector<uint8_t>& input) {
    // Zeroing the stream leaves the allocator hooks null, which makes zlib use its own defaults;
    // inflateInit2 reads them.
    z_stream stream{};
    if (inflateInit2(&stream, 15 + 32) != Z_OK)
        return std::nullopt;  // 32: detect gzip header
    std::vector<uint8_t> out;
    stream.next_in = const_cast<Bytef*>(input.data());
    stream.avail_in = static_cast<uInt>(input.size());
    int status = Z_OK;
    uint8_t chunk[16384];
    // Each pass inflates at most one 16384-byte chunk and appends just the bytes produced. Empty
    // input makes no progress, so inflate reports an error status and the function returns
    // nullopt.
    while (status != Z_STREAM_END) {
        stream.next_out = chunk;
        stream.avail_out = sizeof chunk;
        status = inflate(&stream, Z_NO_FLUSH);
        if (status != Z_OK && status != Z_STREAM_END) {
            inflateEnd(&stream);
            return std::nullopt;
        }
        out.insert(out.end(), chunk, chunk + (sizeof chunk - stream.avail_out));
        // The cap is tested after appending, so the buffer can pass it by less than one chunk
        // before being refused. Spare output space with no input left means the stream was cut
        // short; a full chunk proves nothing, as zlib may still hold output, so the loop goes
        // round again.
        if (out.size() > kMaxEmbeddedImageBytes ||
            (status == Z_OK && stream.avail_in == 0 && stream.avail_out != 0)) {
            inflateEnd(&stream);
            return std::nullopt;  // too large, or the input ended early
        }
    }
    inflateEnd(&stream);
    return out;
}

// A file's number as an int: converting a float outside the int range is undefined, so the
// number is clamped first (the checks that follow then refuse it by its clamped value).
int toInt(float value) {
    constexpr float kLimit = 2147483520.0f;  // the largest float below 2^31
    // std::clamp hands NaN through unchanged, so callers must filter it out first, as num() in
    // initWithDictionary() does.
    return static_cast<int>(std::clamp(value, -kLimit, kLimit));
}

}  // namespace

// The object enters the autorelease pool after a successful init, so a failed one has no other
// owner and can be deleted directly. A caller that wants to keep the result must retain it or add
// it to a parent.
ParticleSystemQuad* ParticleSystemQuad::create(const std::string& plistFile) {
    auto* system = new ParticleSystemQuad();
    if (!system->initWithFile(plistFile)) {
        delete system;
        return nullptr;
    }
    system->autorelease();
    return system;
}

ParticleSystemQuad* ParticleSystemQuad::createWithDictionary(const ValueMap& dictionary,
                                                             const std::string& sourcePath) {
    auto* system = new ParticleSystemQuad();
    if (!system->initWithDictionary(dictionary, sourcePath)) {
        delete system;
        return nullptr;
    }
    system->autorelease();
    return system;
}

ParticleSystemQuad* ParticleSystemQuad::createWithTotalParticles(int count) {
    auto* system = new ParticleSystemQuad();
    if (!system->initWithTotalParticles(count)) {
        delete system;
        return nullptr;
    }
    system->autorelease();
    return system;
}

// Gives back the reference that setTexture() took.
ParticleSystemQuad::~ParticleSystemQuad() {
    if (_texture)
        _texture->release();
}

// Both the plain and the property-list path come through here, so a count outside 1..kMaxParticles
// stops creation. Reserving the whole pool now means that spawning does not reallocate unless
// setTotalParticles() raises the count later.
bool ParticleSystemQuad::initWithTotalParticles(int count) {
    if (!Node::init())
        return false;
    if (count <= 0 || count > kMaxParticles) {
        logError("ParticleSystemQuad: particle count %d outside 1..%d", count, kMaxParticles);
        return false;
    }
    _totalParticles = count;
    _particles.reserve(static_cast<std::size_t>(count));
    setAnchorPoint(Vec2::ANCHOR_MIDDLE);
    return true;
}

// The resolved path is passed on as the source path, which lets initWithDictionary() look for the
// texture in the same folder.
bool ParticleSystemQuad::initWithFile(const std::string& plistFile) {
    std::string fullPath = assetKeyFor(plistFile);
    if (fullPath.empty()) {
        logError("ParticleSystemQuad: particle file '%s' not found", plistFile.c_str());
        return false;
    }
    ValueMap dictionary = FileUtils::getInstance()->getValueMapFromFile(fullPath);
    if (dictionary.empty()) {
        logError("ParticleSystemQuad: particle file '%s' is empty or malformed", fullPath.c_str());
        return false;
    }
    return initWithDictionary(dictionary, fullPath);
}

// Returns false for an unusable maxParticles or emitterType. Other absent numbers fall back to a
// default, mostly 0, and a missing texture is logged but still counts as success.
bool ParticleSystemQuad::initWithDictionary(const ValueMap& d, const std::string& sourcePath) {
    const std::string where = sourcePath.empty() ? std::string("<dictionary>") : sourcePath;
    auto has = [&](const char* key) { return d.count(key) > 0; };
    auto num = [&](const char* key, float fallback = 0) {
        auto found = d.find(key);
        if (found == d.end())
            return fallback;
        float value = found->second.asFloat();
        // Infinity and NaN are replaced by the fallback, so they do not reach the particle
        // arithmetic or toInt().
        return std::isfinite(value) ? value : fallback;
    };
    // Builds four keys from one prefix: "startColor" reads startColorRed, startColorGreen,
    // startColorBlue and startColorAlpha.
    auto colour = [&](const char* prefix) {
        std::string p(prefix);
        return Color4F(num((p + "Red").c_str()), num((p + "Green").c_str()),
                       num((p + "Blue").c_str()), num((p + "Alpha").c_str()));
    };
    if (!has("maxParticles")) {
        logError("ParticleSystemQuad: '%s': member 'maxParticles' missing", where.c_str());
        return false;
    }
    // The fraction is cut off before the range check, so 0.9 becomes 0 and is refused.
    if (!initWithTotalParticles(toInt(num("maxParticles")))) {
        logError("ParticleSystemQuad: '%s': member 'maxParticles' is not usable", where.c_str());
        return false;
    }
    int emitterType = toInt(num("emitterType"));
    if (emitterType != 0 && emitterType != 1) {
        logError("ParticleSystemQuad: '%s': member 'emitterType' must be 0 or 1, not %d",
                 where.c_str(), emitterType);
        return false;
    }
    // The mode selects which motion fields addParticle() fills and which branch update() runs; the
    // settings of the other mode are read but have no effect.
    _mode = emitterType == 0 ? Mode::GRAVITY : Mode::RADIUS;
    switch (toInt(num("positionType"))) {
        case 1:
            _positionType = PositionType::RELATIVE;
            break;
        case 2:
            _positionType = PositionType::GROUPED;
            break;
        default:
            _positionType = PositionType::FREE;
            break;
    }
    // Any negative duration is folded into DURATION_INFINITY, because update() tests for endless
    // emission by exact comparison with that constant.
    _duration = num("duration", DURATION_INFINITY);
    if (_duration < 0)
        _duration = DURATION_INFINITY;
    _life = std::max(0.0f, num("particleLifespan"));
    _lifeVar = num("particleLifespanVariance");
    _angle = num("angle");
    _angleVar = num("angleVariance");
    _sourcePosVar = Vec2(num("sourcePositionVariancex"), num("sourcePositionVariancey"));
    _startColor = colour("startColor");
    _startColorVar = colour("startColorVariance");
    _endColor = colour("finishColor");
    _endColorVar = colour("finishColorVariance");
    _startSize = num("startParticleSize");
    _startSizeVar = num("startParticleSizeVariance");
    // Without this key the size stays constant through a particle's life, rather than shrinking to
    // 0.
    _endSize = num("finishParticleSize", kStartSizeEqualToEndSize);
    _endSizeVar = num("finishParticleSizeVariance");
    _startSpin = num("rotationStart");
    _startSpinVar = num("rotationStartVariance");
    _endSpin = num("rotationEnd");
    _endSpinVar = num("rotationEndVariance");
    _gravity = Vec2(num("gravityx"), num("gravityy"));
    _speed = num("speed");
    _speedVar = num("speedVariance");
    _radialAccel = num("radialAcceleration");
    _radialAccelVar = num("radialAccelVariance");
    _tangentialAccel = num("tangentialAcceleration");
    _tangentialAccelVar = num("tangentialAccelVariance");
    // The maximum radius is where a particle starts and the minimum is where it ends, so with 100
    // and 0 particles spiral inwards.
    _startRadius = num("maxRadius");
    _startRadiusVar = num("maxRadiusVariance");
    _endRadius = num("minRadius");
    _endRadiusVar = num("minRadiusVariance");
    _rotatePerSecond = num("rotatePerSecond");
    _rotatePerSecondVar = num("rotatePerSecondVariance");
    // Designer files give no rate: the emitter keeps its pool full over one lifespan.
    _emissionRate = has("emissionRate") ? num("emissionRate")
                    : _life > 0         ? static_cast<float>(_totalParticles) / _life
                                        : 0;
    int blendSource = toInt(num("blendFuncSource", kGlSrcAlpha));
    int blendDestination = toInt(num("blendFuncDestination", 0x0303));
    // Both factors have to match. A list that names neither gets the defaults above and is drawn
    // with ordinary alpha blending.
    _additive = blendDestination == kGlOne && (blendSource == kGlSrcAlpha || blendSource == kGlOne);

    // Texture: a file beside the property list (or along the search paths), else embedded data.
    std::string textureName;
    if (auto found = d.find("textureFileName"); found != d.end())
        textureName = found->second.asString();
    TextureCache* textures = TextureCache::getInstance();
    FileUtils* files = FileUtils::getInstance();
    std::vector<uint8_t> png;
    std::string key;
    if (!textureName.empty()) {
        std::string path = textureName;
        // A relative name is tried in the property list's folder first. If no file is there, the
        // bare name goes to assetKeyFor() unchanged.
        if (!sourcePath.empty() && !files->isAbsolutePath(textureName)) {
            std::string beside =
                (std::filesystem::path(sourcePath).parent_path() / textureName).string();
            if (files->isFileExist(beside))
                path = beside;
        }
        std::string full = assetKeyFor(path);
        if (!full.empty()) {
            png = files->getDataFromFile(full);
            key = full;
        }
    }
    // Tests the bytes, not the path, so embedded data also steps in when a file was found but gave
    // no content; the cache key is then replaced to match the real source.
    if (png.empty()) {
        if (auto found = d.find("textureImageData"); found != d.end()) {
            auto packed = decodeBase64(found->second.asString());
            auto inflated = packed ? inflateCapped(*packed) : std::nullopt;
            if (!inflated) {
                logError(
                    "ParticleSystemQuad: '%s': member 'textureImageData' is not base64 gzip data",
                    where.c_str());
            } else {
                png = std::move(*inflated);
                key = where + "#textureImageData";
            }
        }
    }
    if (png.empty()) {
        logError("ParticleSystemQuad: '%s': no texture ('%s' not found, no embedded image)",
                 where.c_str(), textureName.c_str());
        return true;  // the emitter still runs; it draws nothing
    }
    // Additive particles get their own texture: SDL blends per texture, and a shared cached
    // texture must keep alpha blending for sprites.
    if (_additive)
        key += "#additive";
    Texture2D* texture = textures->addImageFromPngData(png, key);
    if (texture && _additive)
        SDL_SetTextureBlendMode(texture->getSdlTexture(), SDL_BLENDMODE_ADD);
    // A null texture from a failed decode is acceptable here: setTexture() takes null, and draw()
    // returns early without a texture.
    setTexture(texture);
    return true;
}

// The new texture is retained before the old one is released. In the other order, setting the same
// texture again could destroy it when this node holds the last reference.
void ParticleSystemQuad::setTexture(Texture2D* texture) {
    if (texture)
        texture->retain();
    if (_texture)
        _texture->release();
    _texture = texture;
}

// A count out of range is ignored and the old one stays. Shrinking cuts particles from the end of
// the array, which are not necessarily the oldest or newest, since update() reorders it. The
// emission rate is not recomputed.
void ParticleSystemQuad::setTotalParticles(int count) {
    if (count <= 0 || count > kMaxParticles)
        return;
    _totalParticles = count;
    if (_particles.size() > static_cast<std::size_t>(count))
        _particles.resize(static_cast<std::size_t>(count));
}

// Restarts emission from an empty pool; clearing the vector keeps its capacity.
void ParticleSystemQuad::resetSystem() {
    _active = true;
    _elapsed = 0;
    _emitCounter = 0;
    _particles.clear();
}

// Ends emission only: live particles go on moving in update() until their time runs out. Use
// resetSystem() to drop them at once.
void ParticleSystemQuad::stopSystem() {
    _active = false;
    _elapsed = _duration;
    _emitCounter = 0;
}

void ParticleSystemQuad::onEnter() {
    Node::onEnter();
    scheduleUpdate();
}

void ParticleSystemQuad::onExit() {
    unscheduleUpdate();
    Node::onExit();
}

// The result's space depends on the type: world space for FREE, the parent's space for RELATIVE,
// and zero for GROUPED. draw() has a matching branch for each, so the two must be changed
// together.
Vec2 ParticleSystemQuad::emitterPositionForParticles() const {
    switch (_positionType) {
        case PositionType::FREE:
            return convertToWorldSpace(Vec2::ZERO);
        case PositionType::RELATIVE:
            return _position;
        case PositionType::GROUPED:
            break;
    }
    return Vec2::ZERO;
}

// Draws the random values once, at birth, and turns each start and end pair into a change per
// second that update() multiplies by dt. Alpha going from 1 to 0 over 2 seconds gives -0.5 per
// second.
void ParticleSystemQuad::addParticle() {
    Particle p;
    p.timeToLive = std::max(0.0f, _life + _lifeVar * randomMinus1To1());
    // The variance can bring the lifetime down to 0, so the divisor gets a small floor. timeToLive
    // itself keeps the 0, and update() removes such a particle on its next pass over the pool.
    float ttl = std::max(p.timeToLive, 1e-6f);
    p.pos = Vec2(_sourcePosVar.x * randomMinus1To1(), _sourcePosVar.y * randomMinus1To1());
    p.startPos = emitterPositionForParticles();

    // Clamping both ends to 0..1 keeps the colours in the range that draw() needs for its byte
    // conversion.
    auto vary = [](const Color4F& base, const Color4F& var) {
        return Color4F(clamp01(base.r + var.r * randomMinus1To1()),
                       clamp01(base.g + var.g * randomMinus1To1()),
                       clamp01(base.b + var.b * randomMinus1To1()),
                       clamp01(base.a + var.a * randomMinus1To1()));
    };
    Color4F start = vary(_startColor, _startColorVar);
    Color4F end = vary(_endColor, _endColorVar);
    p.color = start;
    p.deltaColor = Color4F((end.r - start.r) / ttl, (end.g - start.g) / ttl,
                           (end.b - start.b) / ttl, (end.a - start.a) / ttl);

    p.size = std::max(0.0f, _startSize + _startSizeVar * randomMinus1To1());
    if (_endSize != kStartSizeEqualToEndSize) {
        float endSize = std::max(0.0f, _endSize + _endSizeVar * randomMinus1To1());
        p.deltaSize = (endSize - p.size) / ttl;
    }
    float startSpin = _startSpin + _startSpinVar * randomMinus1To1();
    float endSpin = _endSpin + _endSpinVar * randomMinus1To1();
    p.rotation = startSpin;
    p.deltaRotation = (endSpin - startSpin) / ttl;

    float angle = radians(_angle + _angleVar * randomMinus1To1());
    if (_mode == Mode::GRAVITY) {
        float speed = _speed + _speedVar * randomMinus1To1();
        p.dir = Vec2(std::cos(angle), std::sin(angle)) * speed;
        p.radialAccel = _radialAccel + _radialAccelVar * randomMinus1To1();
        p.tangentialAccel = _tangentialAccel + _tangentialAccelVar * randomMinus1To1();
    } else {
        float startRadius = _startRadius + _startRadiusVar * randomMinus1To1();
        float endRadius = _endRadius + _endRadiusVar * randomMinus1To1();
        p.radius = startRadius;
        p.deltaRadius = (endRadius - startRadius) / ttl;
        p.angle = angle;
        // Kept in radians per second whatever the field name says, because update() adds it to
        // p.angle, which is in radians.
        p.degreesPerSecond = radians(_rotatePerSecond + _rotatePerSecondVar * randomMinus1To1());
    }
    _particles.push_back(p);
}

// Emits first, then advances the clock, then moves particles. New particles are therefore moved by
// the full dt in the same call, and a system whose duration ends in this frame still emits for it.
void ParticleSystemQuad::update(float dt) {
    if (dt < 0)
        dt = 0;
    if (_active && _emissionRate > 0) {
        // With 100 particles, a life of 2 seconds and no emissionRate in the list, the rate is 50
        // and the interval 0.02 seconds.
        float interval = 1.0f / _emissionRate;
        _emitCounter += dt;
        // Pays out the time owed and carries the remainder over: an interval of 0.02 and a dt of
        // 0.05 give two particles and leave 0.01. The pool limit also bounds the loop after a very
        // long frame.
        while (_particles.size() < static_cast<std::size_t>(_totalParticles) &&
               _emitCounter >= interval) {
            addParticle();
            _emitCounter -= interval;
        }
        if (_particles.size() >= static_cast<std::size_t>(_totalParticles)) {
            // While the pool is full, no more than one interval is saved up. Otherwise the waiting
            // time would pile up and come out as a burst once slots became free.
            _emitCounter = std::min(_emitCounter, interval);
        }
    }
    if (_active) {
        _elapsed += dt;
        if (_duration != DURATION_INFINITY && _elapsed >= _duration)
            stopSystem();
    }

    for (std::size_t i = 0; i < _particles.size();) {
        Particle& p = _particles[i];
        p.timeToLive -= dt;
        if (p.timeToLive <= 0) {
            // The last particle fills the gap, which makes removal cheap but changes the drawing
            // order. The index stays put so that the moved particle is processed too, and p must
            // not be used after the pop.
            _particles[i] = _particles.back();
            _particles.pop_back();
            continue;
        }
        if (_mode == Mode::GRAVITY) {
            Vec2 radial;
            // The radial direction points from the emitter to the particle. At exactly zero offset
            // there is none, so the vector stays zero instead of dividing by zero, and gravity
            // alone acts.
            if (p.pos.x != 0 || p.pos.y != 0)
                radial = p.pos / p.pos.length();
            // The radial direction turned a quarter counter-clockwise: (1, 0) becomes (0, 1).
            Vec2 tangential(-radial.y, radial.x);
            Vec2 accel = radial * p.radialAccel + tangential * p.tangentialAccel + _gravity;
            // Velocity is advanced before position, so this step already moves with the new
            // velocity.
            p.dir += accel * dt;
            p.pos += p.dir * dt;
        } else {
            p.angle += p.degreesPerSecond * dt;
            p.radius += p.deltaRadius * dt;
            // The position is rebuilt from angle and radius each time, so the random source offset
            // set at birth has no effect in this mode. Because of the minus signs, angle 0 with
            // radius 10 lies at x = -10, left of the emitter.
            p.pos = Vec2(-std::cos(p.angle) * p.radius, -std::sin(p.angle) * p.radius);
        }
        p.color = Color4F(
            clamp01(p.color.r + p.deltaColor.r * dt), clamp01(p.color.g + p.deltaColor.g * dt),
            clamp01(p.color.b + p.deltaColor.b * dt), clamp01(p.color.a + p.deltaColor.a * dt));
        p.size = std::max(0.0f, p.size + p.deltaSize * dt);
        p.rotation += p.deltaRotation * dt;
        ++i;
    }

    // The node leaves the tree only after emission has stopped and the last particle has died, and
    // only if it has a parent to be removed from.
    if (!_active && _particles.empty() && _autoRemoveOnFinish && getParent()) {
        // Kept alive until the frame ends: the scheduler is still inside this call.
        retain();
        unscheduleUpdate();
        removeFromParentAndCleanup(true);
        // Balances the retain() above by passing that reference to the pool instead of dropping it
        // here.
        autorelease();
    }
}

void ParticleSystemQuad::draw(Renderer* renderer, const AffineTransform& nodeToWorld) {
    if (!renderer || !_texture || _particles.empty())
        return;
    std::vector<QuadVertex> vertices;
    std::vector<int> indices;
    vertices.reserve(_particles.size() * 4);
    indices.reserve(_particles.size() * 6);
    // Needed for FREE particles, whose birth position is in world space while the quads are built
    // in node space.
    AffineTransform worldToNode = nodeToWorld.inverse();
    float opacity = static_cast<float>(getDisplayedOpacity()) / 255.0f;
    const Color3B& tint = getDisplayedColor();
    // Row by row this matches the corner signs below, starting at the bottom left and going
    // counter-clockwise. The v coordinate is 1 at the bottom because y points up here while image
    // rows run downwards.
    static const float kCornerUv[4][2] = {{0, 1}, {1, 1}, {1, 0}, {0, 0}};
    static const float kCornerSign[4][2] = {{-1, -1}, {1, -1}, {1, 1}, {-1, 1}};
    for (const Particle& p : _particles) {
        Vec2 centre = p.pos;
        if (_positionType == PositionType::FREE) {
            // Passing the birth position through the current inverse cancels later movement of the
            // node, so the particle does not follow the emitter. Its offset p.pos still takes on
            // the node's rotation and scale.
            centre += worldToNode.apply(p.startPos);
        } else if (_positionType == PositionType::RELATIVE) {
            // If the node was at x = 100 at birth and is now at 130, the particle shifts by -30 in
            // node space and stays behind relative to the parent. Movement of the parent still
            // carries it along.
            centre += p.startPos - _position + getAnchorPointInPoints();
        } else {
            centre += getAnchorPointInPoints();
        }
        float half = p.size / 2;
        float r = -radians(p.rotation);  // clockwise on screen
        float cosR = std::cos(r), sinR = std::sin(r);
        // Particle channels are 0..1 and the tint is 0..255, so the products fit a byte; the
        // fraction is dropped, and 0.5 with a tint of 255 gives 127.
        Color4B colour(static_cast<uint8_t>(p.color.r * tint.r),
                       static_cast<uint8_t>(p.color.g * tint.g),
                       static_cast<uint8_t>(p.color.b * tint.b),
                       static_cast<uint8_t>(p.color.a * opacity * 255.0f));
        // Indices count from this particle's first vertex: the third particle has base 8 and gets
        // the triangles 8, 9, 10 and 8, 10, 11.
        int base = static_cast<int>(vertices.size());
        for (int c = 0; c < 4; ++c) {
            float x = kCornerSign[c][0] * half, y = kCornerSign[c][1] * half;
            Vec2 local(centre.x + x * cosR - y * sinR, centre.y + x * sinR + y * cosR);
            QuadVertex v;
            v.position = nodeToWorld.apply(local);
            v.color = colour;
            v.u = kCornerUv[c][0];
            v.v = kCornerUv[c][1];
            vertices.push_back(v);
        }
        for (int k : {0, 1, 2, 0, 2, 3})
            indices.push_back(base + k);
    }
    // All particles go out in a single call with one texture, and the vertices are already in
    // world space.
    renderer->addTriangles(this, _texture, vertices, indices);
}

}  // namespace engine
