// Loadable images: the kernel-mode images a driver may load by file name at run time, each
// with its table of exports. A load returns a handle naming that load; the handle keeps the
// export table it was given, so an image unregistered while loaded still resolves its exports
// through the handles already handed out.
//
// Names match case-insensitively, either the whole name or, when the requested name carries a
// directory, its last component ("\SystemRoot\System32\kvxaux.dll" loads "kvxaux.dll").
#include <cstdint>
#include <map>
#include <memory>
#include <mutex>

#include "platform/kernel/system.h"
#include "system_internal.h"

namespace plat {
namespace {

using internal::FoldName;

// Handle values are made from a counter that never restarts, with a tag in the high bits, so
// a handle from an earlier load (or an earlier reset) is never mistaken for a current one.
constexpr std::uintptr_t kImageHandleBase = 0x71000000;

struct ImageState {
    std::mutex lock;
    std::map<std::u16string, std::shared_ptr<const ImageExports>> images; // by folded name
    std::map<std::u16string, ULONG> loadCounts;                           // by folded name
    std::map<std::uintptr_t, std::shared_ptr<const ImageExports>> loaded; // by handle
    std::uintptr_t nextHandle = kImageHandleBase;
};

ImageState& State() {
    static ImageState state;
    return state;
}

std::u16string_view FileName(std::u16string_view name) {
    const std::size_t slash = name.find_last_of(u'\\');
    return slash == std::u16string_view::npos ? name : name.substr(slash + 1);
}

} // namespace

void RegisterImage(std::u16string_view name, ImageExports exports) {
    ImageState& state = State();
    std::lock_guard guard(state.lock);
    state.images[FoldName(name)] = std::make_shared<const ImageExports>(std::move(exports));
}

void UnregisterImage(std::u16string_view name) {
    ImageState& state = State();
    std::lock_guard guard(state.lock);
    state.images.erase(FoldName(name));
}

HANDLE LoadImage(std::u16string_view name) {
    ImageState& state = State();
    std::lock_guard guard(state.lock);
    std::u16string folded = FoldName(name);
    auto image = state.images.find(folded);
    if (image == state.images.end()) {
        folded = FoldName(FileName(name));
        image = state.images.find(folded);
    }
    if (image == state.images.end()) {
        return nullptr;
    }
    ++state.loadCounts[folded];
    const std::uintptr_t handle = state.nextHandle;
    state.nextHandle += 4;
    state.loaded.emplace(handle, image->second);
    return reinterpret_cast<HANDLE>(handle);
}

PVOID FindImageExport(HANDLE image, std::string_view exportName) {
    ImageState& state = State();
    std::lock_guard guard(state.lock);
    auto loaded = state.loaded.find(reinterpret_cast<std::uintptr_t>(image));
    if (loaded == state.loaded.end()) {
        return nullptr;
    }
    const auto& exports = loaded->second->exports;
    auto found = exports.find(std::string(exportName));
    return found == exports.end() ? nullptr : found->second;
}

void UnloadImage(HANDLE image) {
    ImageState& state = State();
    std::lock_guard guard(state.lock);
    if (state.loaded.erase(reinterpret_cast<std::uintptr_t>(image)) == 0 && image != nullptr) {
        DebugOutput("UnloadImage: not a loaded image handle; ignored");
    }
}

ULONG ImageLoadCount(std::u16string_view name) {
    ImageState& state = State();
    std::lock_guard guard(state.lock);
    auto found = state.loadCounts.find(FoldName(name));
    return found == state.loadCounts.end() ? 0 : found->second;
}

namespace internal {

void ResetImages() {
    ImageState& state = State();
    std::lock_guard guard(state.lock);
    state.images.clear();
    state.loadCounts.clear();
    state.loaded.clear();
}

} // namespace internal
} // namespace plat
