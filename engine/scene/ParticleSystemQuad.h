// ParticleSystemQuad: a particle emitter described by a property list in the particle-designer
// key set (gravity or radius mode, life, angle, speed, accelerations, colours and sizes with
// variance, duration with -1 for endless, a texture file or an embedded base64 gzip PNG).
// All particles are drawn as quads of one texture in one batch.
#pragma once

#include <string>
#include <vector>

#include "engine/base/Types.h"
#include "engine/base/Value.h"
#include "engine/scene/Node.h"

namespace engine {

class Texture2D;

class ParticleSystemQuad : public Node {
  public:
    enum class Mode { GRAVITY, RADIUS };
    // FREE: particles stay where they were emitted when the emitter moves; GROUPED: they move
    // with it.
    enum class PositionType { FREE, RELATIVE, GROUPED };
    static constexpr float DURATION_INFINITY = -1;

    // nullptr and one log line naming the file when it is missing or unusable.
    static ParticleSystemQuad* create(const std::string& plistFile);
    // `sourcePath` names the property list for log lines and for a relative textureFileName.
    static ParticleSystemQuad* createWithDictionary(const ValueMap& dictionary,
                                                    const std::string& sourcePath = "");
    static ParticleSystemQuad* createWithTotalParticles(int count);

    bool initWithFile(const std::string& plistFile);
    bool initWithDictionary(const ValueMap& dictionary, const std::string& sourcePath);
    bool initWithTotalParticles(int count);
    ~ParticleSystemQuad() override;

    // Restarts emission from no particles; stopSystem() lets live particles fade out.
    void resetSystem();
    void stopSystem();
    bool isActive() const { return _active; }
    // Removes the emitter from its parent once it has stopped and its last particle died.
    void setAutoRemoveOnFinish(bool enabled) { _autoRemoveOnFinish = enabled; }
    bool isAutoRemoveOnFinish() const { return _autoRemoveOnFinish; }

    int getParticleCount() const { return static_cast<int>(_particles.size()); }
    int getTotalParticles() const { return _totalParticles; }
    void setTotalParticles(int count);
    float getDuration() const { return _duration; }
    void setDuration(float seconds) { _duration = seconds; }
    float getEmissionRate() const { return _emissionRate; }
    void setEmissionRate(float perSecond) { _emissionRate = perSecond; }
    Mode getEmitterMode() const { return _mode; }
    void setPositionType(PositionType type) { _positionType = type; }
    PositionType getPositionType() const { return _positionType; }
    // Texture with alpha blending, or additive blending when the property list asks for it.
    void setTexture(Texture2D* texture);
    Texture2D* getTexture() const { return _texture; }
    bool isBlendAdditive() const { return _additive; }

    // Emission and movement; scheduled every frame while the node runs.
    void update(float dt) override;
    void onEnter() override;
    void onExit() override;
    void draw(Renderer* renderer, const AffineTransform& nodeToWorld) override;

  protected:
    ParticleSystemQuad() = default;

    struct Particle {
        Vec2 pos;       // relative to the emission point
        Vec2 startPos;  // emitter position (parent space for FREE/RELATIVE) when emitted
        Color4F color;
        Color4F deltaColor;
        float size = 0;
        float deltaSize = 0;
        float rotation = 0;
        float deltaRotation = 0;
        float timeToLive = 0;
        // gravity mode
        Vec2 dir;
        float radialAccel = 0;
        float tangentialAccel = 0;
        // radius mode
        float angle = 0;
        float degreesPerSecond = 0;
        float radius = 0;
        float deltaRadius = 0;
    };
    void addParticle();
    Vec2 emitterPositionForParticles() const;

    std::vector<Particle> _particles;
    int _totalParticles = 0;
    bool _active = true;
    bool _autoRemoveOnFinish = false;
    float _elapsed = 0;
    float _emitCounter = 0;
    float _duration = DURATION_INFINITY;
    float _emissionRate = 0;
    Mode _mode = Mode::GRAVITY;
    PositionType _positionType = PositionType::FREE;
    Texture2D* _texture = nullptr;
    bool _additive = false;

    float _life = 1, _lifeVar = 0;
    float _angle = 90, _angleVar = 0;
    Vec2 _sourcePosVar;
    Color4F _startColor, _startColorVar, _endColor, _endColorVar;
    float _startSize = 1, _startSizeVar = 0, _endSize = -1, _endSizeVar = 0;
    float _startSpin = 0, _startSpinVar = 0, _endSpin = 0, _endSpinVar = 0;
    // gravity mode
    Vec2 _gravity;
    float _speed = 0, _speedVar = 0;
    float _radialAccel = 0, _radialAccelVar = 0;
    float _tangentialAccel = 0, _tangentialAccelVar = 0;
    // radius mode
    float _startRadius = 0, _startRadiusVar = 0, _endRadius = 0, _endRadiusVar = 0;
    float _rotatePerSecond = 0, _rotatePerSecondVar = 0;
};

}  // namespace engine
