#pragma once

#include <new>
#include <utility>

namespace platform {

// An object of static storage whose destructor never runs, for what a thread
// or a teardown may still reach while the exit handlers of the process, or an
// unload of the library, destroy statics. It is built in place, so that a
// library that is unloaded leaves behind only what the object itself
// allocated.
template <typename T>
class NeverDestroyed {
public:
    template <typename... Arguments>
    explicit NeverDestroyed(Arguments &&...arguments)
    {
        new (storage_) T(std::forward<Arguments>(arguments)...);
    }
    NeverDestroyed(const NeverDestroyed &) = delete;
    NeverDestroyed &operator=(const NeverDestroyed &) = delete;

    T &get() { return *std::launder(reinterpret_cast<T *>(storage_)); }

private:
    alignas(T) unsigned char storage_[sizeof(T)];
};

} // namespace platform
