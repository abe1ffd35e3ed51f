/*
 * Counts references and deletes an object when its last one goes; the pool defers such a release
 * until clear().
 */
#include "engine/base/Ref.h"

#include <cassert>

namespace engine {

Ref::~Ref() = default;

void Ref::retain() {
    ++_referenceCount;
}

void Ref::release() {
    assert(_referenceCount > 0 && "release() of an object already freed");
    if (--_referenceCount == 0) {
        delete this;
    }
}

Ref* Ref::autorelease() {
    AutoreleasePool::getInstance().addObject(this);
    return this;
}

AutoreleasePool& AutoreleasePool::getInstance() {
    static AutoreleasePool pool;
    return pool;
}

void AutoreleasePool::addObject(Ref* object) {
    // No retain here: the pool takes over a reference the caller already holds, and an object
    // added twice is released twice.
    _objects.push_back(object);
}

void AutoreleasePool::clear() {
    // Releasing may run destructors that autorelease again; those wait for the next clear.
    std::vector<Ref*> objects;
    objects.swap(_objects);
    for (Ref* object : objects) {
        object->release();
    }
}

}  // namespace engine
