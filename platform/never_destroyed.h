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

// Runs `hook(argument)` among the exit handlers of the process, or when the
// library that holds this code is unloaded, in the place where the destructor
// of a static made at this call would run: before those of the statics made
// earlier, after those of the statics made later. Throws std::bad_alloc when
// the hook cannot be recorded. The hook must not throw.
void RunAtExit(void (*hook)(void *argument) noexcept, void *argument);

// A never-destroyed object that still owes work at exit: `teardown` runs
// where its destructor would have run (RunAtExit), and the object stays
// usable after it, for the threads that still reach it. An exception out of
// the teardown is dropped, as an exit handler cannot report it.
template <typename T, void (T::*teardown)()>
class TornDownAtExit {
public:
    template <typename... Arguments>
    explicit TornDownAtExit(Arguments &&...arguments) : object_(std::forward<Arguments>(arguments)...)
    {
        RunAtExit(&TearDown, &object_.get());
    }
    TornDownAtExit(const TornDownAtExit &) = delete;
    TornDownAtExit &operator=(const TornDownAtExit &) = delete;

    T &get() { return object_.get(); }

private:
    static void TearDown(void *object) noexcept
    {
        try {
            (static_cast<T *>(object)->*teardown)();
        } catch (...) {
        }
    }

    NeverDestroyed<T> object_;
};

} // namespace platform
