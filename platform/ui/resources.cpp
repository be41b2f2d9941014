// Modules' resources: the tables a module registers under its file name, found again through the
// instance handle it was loaded as; strings, bitmaps, icons and dialog templates from them; and
// LoadImageA, which also reads bitmap files from the file store.
#include <algorithm>
#include <cstring>
#include <map>
#include <mutex>
#include <tuple>

#include "../gdi/gdi_internal.h"
#include "platform/loader/libloader.h"
#include "platform/win32/files.h"
#include "ui_internal.h"

namespace plat::ui {
namespace {

// Keeps each module's resource tables under its upper-cased file name and serves the Win32 load
// calls from them. RegisterModuleResources fills the name map. A load call then goes through
// ResourcesOf, which turns the instance handle into a file name and looks that up, and picks the
// entry by its numeric id. Bitmaps are painted afresh for each call and belong to the caller,
// while icons are kept in a second map and handed out again. One mutex guards both maps. A module
// has to be registered before its resources can be found.
struct ResourceState {
    std::mutex lock;
    // The map holds plain pointers and never frees them, so a registered table must stay alive
    // until it is unregistered, replaced or cleared.
    std::map<std::u16string, const ModuleResources*> modules; // by upper-cased file name
    // Icons are shared: one per process, module and icon.
    std::map<std::tuple<ProcessId, HINSTANCE, WORD>, HICON> icons;
};

// Built on first use, so a module may register from a static initialiser in another source file
// without depending on initialisation order.
ResourceState& State() {
    static ResourceState state;
    return state;
}

// Folds a to z only and leaves other characters as they are. Registration and lookup both pass
// through here, which is what makes "Ui.dll" and "UI.DLL" the same key.
std::u16string FoldFileName(std::u16string_view name) {
    std::u16string folded(name);
    for (char16_t& c : folded) {
        if (c >= u'a' && c <= u'z') {
            c = static_cast<char16_t>(c - u'a' + u'A');
        }
    }
    return folded;
}

// A linear search in which the first entry with the id wins. The pointer returned points into the
// table itself, so it lasts as long as the table does.
template <typename T> const T* FindById(std::span<const T> table, WORD id) {
    auto found = std::find_if(table.begin(), table.end(), [id](const T& r) { return r.id == id; });
    return found != table.end() ? &*found : nullptr;
}

} // namespace

// A null table unregisters the name, and a second registration under the same name replaces the
// first.
void RegisterModuleResources(std::u16string_view fileName, const ModuleResources* resources) {
    ResourceState& s = State();
    std::lock_guard guard(s.lock);
    if (resources == nullptr) {
        s.modules.erase(FoldFileName(fileName));
    } else {
        s.modules[FoldFileName(fileName)] = resources;
    }
}

const ModuleResources* ResourcesOf(HINSTANCE instance) {
    if (instance == nullptr) {
        return nullptr;
    }
    // The path is fetched before the lock is taken, so the mutex is not held during the call into
    // the loader.
    char path[260] = {};
    if (GetModuleFileNameA(instance, path, sizeof path) == 0) {
        return nullptr;
    }
    // Only the part after the last backslash counts: "C:\APP\Ui.dll" is looked up as "UI.DLL". A
    // path without a backslash is used whole.
    const char* name = std::strrchr(path, '\\');
    name = name != nullptr ? name + 1 : path;
    ResourceState& s = State();
    std::lock_guard guard(s.lock);
    auto found = s.modules.find(FoldFileName(Widen(name)));
    return found != s.modules.end() ? found->second : nullptr;
}

const DialogTemplate* FindDialogTemplate(const ModuleResources& resources, WORD id) {
    return FindById(resources.dialogs, id);
}

void ResetResources() {
    ResourceState& s = State();
    std::lock_guard guard(s.lock);
    s.modules.clear();
    s.icons.clear();
}

} // namespace plat::ui

using namespace plat;

int LoadStringA(HINSTANCE hInstance, UINT uID, LPSTR lpBuffer, int cchBufferMax) {
    const ui::ModuleResources* resources = ui::ResourcesOf(hInstance);
    if (lpBuffer == nullptr || cchBufferMax <= 0) {
        return 0;
    }
    // Cleared before anything can fail, so a caller that ignores the result still finds an empty
    // string.
    lpBuffer[0] = '\0';
    if (resources == nullptr) {
        SetLastError(ERROR_MOD_NOT_FOUND);
        return 0;
    }
    for (const ui::StringResource& s : resources->strings) {
        if (s.id == uID) {
            // One place is held back for the terminator: with a buffer of 4, "Hello" is cut to
            // "Hel" and 3 is returned. The subtraction cannot wrap, because sizes of zero or less
            // were turned away above.
            const std::size_t n = std::min<std::size_t>(std::strlen(s.text),
                                                        static_cast<std::size_t>(cchBufferMax) - 1);
            std::memcpy(lpBuffer, s.text, n);
            lpBuffer[n] = '\0';
            return static_cast<int>(n);
        }
    }
    SetLastError(1815); // ERROR_RESOURCE_TYPE_NOT_FOUND
    return 0;
}

int LoadStringW(HINSTANCE hInstance, UINT uID, LPWSTR lpBuffer, int cchBufferMax) {
    if (lpBuffer == nullptr || cchBufferMax <= 0) {
        return 0;
    }
    // The scratch buffer has as many bytes as the caller's has characters, so LoadStringA applies
    // the same cut and its terminator fits too.
    std::string text(static_cast<std::size_t>(cchBufferMax), '\0');
    const int n = LoadStringA(hInstance, uID, text.data(), cchBufferMax);
    const std::u16string wide =
        ui::Widen(std::string_view(text.data(), static_cast<std::size_t>(n)));
    // This copy has no bound of its own. It relies on n being at most cchBufferMax - 1 and on
    // Widen giving no more units than the bytes it gets, which leaves room for the terminator.
    std::copy(wide.begin(), wide.end(), lpBuffer);
    lpBuffer[wide.size()] = u'\0';
    return n;
}

HBITMAP LoadBitmapA(HINSTANCE hInstance, LPCSTR lpBitmapName) {
    const ui::ModuleResources* resources = ui::ResourcesOf(hInstance);
    // Resources are known by number only, so a name given as a real string pointer finds nothing.
    // An id travels in the pointer's low 16 bits, as MAKEINTRESOURCE packs it.
    if (resources == nullptr || !IS_INTRESOURCE(lpBitmapName)) {
        return nullptr;
    }
    const auto id = static_cast<WORD>(reinterpret_cast<ULONG_PTR>(lpBitmapName));
    const ui::BitmapResource* picture = ui::FindById(resources->bitmaps, id);
    if (picture == nullptr || picture->paint == nullptr) {
        return nullptr;
    }
    void* bits = nullptr;
    // Each call makes a new bitmap that the caller must delete. LoadImageA depends on this when it
    // deletes the picture after stretching it.
    HBITMAP bitmap = gdi::NewBitmap(picture->width, picture->height, true, &bits);
    if (bitmap != nullptr && bits != nullptr) {
        picture->paint(static_cast<std::uint32_t*>(bits), picture->width, picture->height);
    }
    return bitmap;
}

HICON LoadIconA(HINSTANCE hInstance, LPCSTR lpIconName) {
    const ui::ModuleResources* resources = ui::ResourcesOf(hInstance);
    if (resources == nullptr || !IS_INTRESOURCE(lpIconName)) {
        return nullptr;
    }
    const auto id = static_cast<WORD>(reinterpret_cast<ULONG_PTR>(lpIconName));
    const ui::IconResource* icon = ui::FindById(resources->icons, id);
    // The size is checked before it is squared for the pixel buffer, so that holds between 1 and
    // 65536 pixels.
    if (icon == nullptr || icon->paint == nullptr || icon->size <= 0 || icon->size > 256) {
        return nullptr;
    }
    ui::ResourceState& s = ui::State();
    const auto key = std::make_tuple(CurrentProcess(), hInstance, id);
    {
        std::lock_guard guard(s.lock);
        auto found = s.icons.find(key);
        // A cached handle may have been destroyed since it was stored, so it is returned only if
        // it still names an object. Otherwise a new icon is made and takes over the entry.
        if (found != s.icons.end() && gdi::FindObject(found->second, nullptr)) {
            return found->second;
        }
    }
    // The pixels start at zero, which is what any pixel the painter skips keeps. Painting runs
    // outside the lock, which is taken again only to store the handle.
    std::vector<std::uint32_t> pixels(static_cast<std::size_t>(icon->size) * icon->size);
    icon->paint(pixels.data(), icon->size, icon->size);
    HICON made = gdi::NewIcon(icon->size, std::move(pixels), icon->transparent);
    std::lock_guard guard(s.lock);
    s.icons[key] = made;
    return made;
}

HANDLE LoadImageA(HINSTANCE hInst, LPCSTR name, UINT type, int cx, int cy, UINT fuLoad) {
    // For icons the requested size is ignored and the handle is the shared one from LoadIconA.
    // Icon files are not read.
    if (type == IMAGE_ICON) {
        return (fuLoad & LR_LOADFROMFILE) ? nullptr : LoadIconA(hInst, name);
    }
    if (type != IMAGE_BITMAP || name == nullptr) {
        return nullptr;
    }
    HBITMAP picture = nullptr;
    if (fuLoad & LR_LOADFROMFILE) {
        std::vector<BYTE> file;
        // The id test comes first because ReadStoredFile needs a real string, and a small number
        // passed as a pointer is not one.
        if (IS_INTRESOURCE(name) || !win32::ReadStoredFile(name, &file)) {
            SetLastError(ERROR_FILE_NOT_FOUND);
            return nullptr;
        }
        picture = gdi::DecodeBitmapFile(file);
        if (picture == nullptr) {
            SetLastError(11); // ERROR_BAD_FORMAT
            return nullptr;
        }
    } else {
        picture = LoadBitmapA(hInst, name);
        if (picture == nullptr) {
            return nullptr;
        }
    }
    BITMAP bm{};
    GetObjectA(picture, sizeof bm, &bm);
    // Zero for a side means the picture's own size on that side. A 32 by 32 picture asked for as
    // 64 by 0 therefore becomes 64 by 32.
    if ((cx == 0 || cx == bm.bmWidth) && (cy == 0 || cy == bm.bmHeight)) {
        return picture;
    }
    // Another size asked for: the picture stretched onto a bitmap of that size.
    const LONG width = cx != 0 ? cx : bm.bmWidth, height = cy != 0 ? cy : bm.bmHeight;
    HBITMAP sized = gdi::NewBitmap(width, height);
    HDC from = CreateCompatibleDC(nullptr), to = CreateCompatibleDC(nullptr);
    if (sized != nullptr && from != nullptr && to != nullptr) {
        HGDIOBJ oldFrom = SelectObject(from, picture), oldTo = SelectObject(to, sized);
        StretchBlt(to, 0, 0, width, height, from, 0, 0, bm.bmWidth, bm.bmHeight, SRCCOPY);
        // Both bitmaps are taken out of their contexts before those are deleted, and the source
        // has to be deselected before DeleteObject below can free it.
        SelectObject(from, oldFrom);
        SelectObject(to, oldTo);
    }
    if (from != nullptr) {
        DeleteDC(from);
    }
    if (to != nullptr) {
        DeleteDC(to);
    }
    DeleteObject(picture);
    return sized;
}
