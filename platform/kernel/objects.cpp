// The object namespace (named kernel objects, found case-insensitively) and the kernel event.
#include <chrono>
#include <condition_variable>
#include <map>
#include <mutex>

#include "platform/kernel/system.h"
#include "system_internal.h"

namespace plat {
namespace {

struct NamespaceState {
    std::mutex lock;
    std::map<std::u16string, std::shared_ptr<Object>> objects; // by folded name
};

NamespaceState& State() {
    static NamespaceState state;
    return state;
}

} // namespace

NTSTATUS NamespaceInsert(std::u16string_view name, std::shared_ptr<Object> object) {
    // Null objects are refused here, so a null result from NamespaceLookup can only mean that the
    // name is absent.
    if (name.empty() || !object) {
        return STATUS_INVALID_PARAMETER;
    }
    NamespaceState& state = State();
    std::lock_guard guard(state.lock);
    // try_emplace leaves an existing entry untouched, so on a collision the first object keeps the
    // name.
    const bool inserted =
        state.objects.try_emplace(internal::FoldName(name), std::move(object)).second;
    return inserted ? STATUS_SUCCESS : STATUS_OBJECT_NAME_COLLISION;
}

// The caller gets shared ownership, so the object outlives a NamespaceRemove or reset that happens
// while it is in use.
std::shared_ptr<Object> NamespaceLookup(std::u16string_view name) {
    NamespaceState& state = State();
    std::lock_guard guard(state.lock);
    auto found = state.objects.find(internal::FoldName(name));
    return found == state.objects.end() ? nullptr : found->second;
}

NTSTATUS NamespaceRemove(std::u16string_view name) {
    std::shared_ptr<Object> removed; // released after the lock, in case its destructor looks up
    NamespaceState& state = State();
    std::lock_guard guard(state.lock);
    auto found = state.objects.find(internal::FoldName(name));
    if (found == state.objects.end()) {
        return STATUS_OBJECT_NAME_NOT_FOUND;
    }
    removed = std::move(found->second);
    state.objects.erase(found);
    return STATUS_SUCCESS;
}

// ---- event ---------------------------------------------------------------------------------

struct Event::Impl {
    mutable std::mutex lock;
    std::condition_variable signalled;
    // Written only by the constructor, which is why Set may read it after dropping the lock.
    bool manualReset;
    bool set;
};

Event::Event(bool manualReset, bool initialState) : impl_(std::make_unique<Impl>()) {
    impl_->manualReset = manualReset;
    impl_->set = initialState;
}

Event::~Event() = default;

void Event::Set() {
    {
        // Changing the flag under the lock keeps a waiter from missing the wakeup between testing
        // the flag and going to sleep.
        std::lock_guard guard(impl_->lock);
        impl_->set = true;
    }
    // A manual-reset event releases every waiter; an auto-reset one releases a single waiter,
    // which resets it again.
    if (impl_->manualReset) {
        impl_->signalled.notify_all();
    } else {
        impl_->signalled.notify_one();
    }
}

void Event::Reset() {
    std::lock_guard guard(impl_->lock);
    impl_->set = false;
}

bool Event::IsSet() const {
    std::lock_guard guard(impl_->lock);
    return impl_->set;
}

// A negative timeout waits without limit, and zero just polls. The timeout runs in host time, not
// on the virtual clock.
bool Event::Wait(long timeoutMs) {
    std::unique_lock guard(impl_->lock);
    const auto isSet = [this] { return impl_->set; };
    if (timeoutMs < 0) {
        impl_->signalled.wait(guard, isSet);
    } else if (!impl_->signalled.wait_for(guard, std::chrono::milliseconds(timeoutMs), isSet)) {
        return false;
    }
    // Still under the lock that saw the flag set, so one Set releases one waiter: with two
    // waiting, the first clears the flag and the second finds it false and sleeps on. Two Sets
    // before a Wait count as one.
    if (!impl_->manualReset) {
        impl_->set = false;
    }
    return true;
}

namespace internal {

void ResetNamespace() {
    // Declared before the guard and so destroyed after it: the swapped-out objects are released
    // unlocked, and a destructor that uses the namespace cannot deadlock.
    std::map<std::u16string, std::shared_ptr<Object>> removed;
    NamespaceState& state = State();
    std::lock_guard guard(state.lock);
    std::swap(state.objects, removed);
}

} // namespace internal
} // namespace plat
