// Intrusive reference counting for engine objects, and the per-frame autorelease pool.
#pragma once

#include <cstddef>
#include <utility>
#include <vector>

namespace engine {

// Base of every engine object that is shared between owners. A new Ref has a count of one;
// release() at zero deletes it. autorelease() hands that first reference to the pool, which
// releases it when the frame ends.
class Ref {
  public:
    void retain();
    void release();
    Ref* autorelease();
    unsigned getReferenceCount() const { return _referenceCount; }

    virtual ~Ref();

  protected:
    Ref() = default;
    Ref(const Ref&) = delete;
    Ref& operator=(const Ref&) = delete;

  private:
    unsigned _referenceCount = 1;
};

// Holds autoreleased objects until clear(), which the director calls at the end of each frame.
class AutoreleasePool {
  public:
    static AutoreleasePool& getInstance();
    void addObject(Ref* object);
    void clear();
    std::size_t size() const { return _objects.size(); }

  private:
    std::vector<Ref*> _objects;
    bool _clearing = false;
};

// Owning handle: retains on copy, releases on destruction.
template <typename T>
class RefPtr {
  public:
    RefPtr() = default;
    RefPtr(T* object) : _object(object) {  // NOLINT(google-explicit-constructor)
        if (_object)
            _object->retain();
    }
    RefPtr(const RefPtr& other) : RefPtr(other._object) {}
    RefPtr(RefPtr&& other) noexcept : _object(std::exchange(other._object, nullptr)) {}
    RefPtr& operator=(RefPtr other) noexcept {
        std::swap(_object, other._object);
        return *this;
    }
    ~RefPtr() {
        if (_object)
            _object->release();
    }
    T* get() const { return _object; }
    T* operator->() const { return _object; }
    T& operator*() const { return *_object; }
    explicit operator bool() const { return _object != nullptr; }
    void reset() { *this = RefPtr(); }

  private:
    T* _object = nullptr;
};

// create() helper: constructs, runs init(), returns the object autoreleased or nullptr.
template <typename T, typename... Args>
T* createAutoreleased(Args&&... args) {
    T* object = new T();
    if (object->init(std::forward<Args>(args)...)) {
        object->autorelease();
        return object;
    }
    delete object;
    return nullptr;
}

}  // namespace engine

// Declares `static T* create()` that runs init().
#define ENGINE_CREATE_FUNC(T)                     \
    static T* create() {                          \
        return ::engine::createAutoreleased<T>(); \
    }
