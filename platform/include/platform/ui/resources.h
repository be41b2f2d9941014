// A module's resources for the stand-in user interface: its dialog templates, string table,
// bitmaps and icons, kept as tables of the module's own code (the platform has no resource
// compiler). A module registers its tables under its file name beside its image
// (platform/loader/libloader.h); the resource calls (platform/ui/user.h) find them through the
// instance handle the module was loaded as.
//
// A dialog template lists its items in tab order (which is also their z-order); an item that
// starts a group has WS_GROUP, one the tab key visits WS_TABSTOP. Item styles are the control's
// own (WS_CHILD is implied; WS_VISIBLE is not). Rectangles are in dialog units (platform/ui/
// user.h gives their scale). A bitmap or icon is a picture the module paints into 32-bit
// pixels (0x00RRGGBB, rows from the top) of its size.
#pragma once

#include <cstdint>
#include <span>
#include <string_view>

#include "platform/base/ntdef.h"

struct HINSTANCE__;

namespace plat::ui {

struct DialogItem {
    WORD id;
    const char* className; // "BUTTON", "STATIC", "EDIT", "COMBOBOX", the common controls' names
    DWORD style;
    DWORD exStyle;
    const char* text;
    WORD image; // a bitmap (SS_BITMAP) or icon (SS_ICON) resource of the module, 0 for none
    SHORT x, y, cx, cy;
};

struct DialogTemplate {
    WORD id;
    DWORD style; // WS_CHILD for a property page or a child dialog, WS_POPUP for a dialog box
    DWORD exStyle;
    const char* caption;
    const char* font; // recorded; every face is drawn in the built-in font
    WORD pointSize;
    SHORT x, y, cx, cy;
    std::span<const DialogItem> items;
};

struct StringResource {
    UINT id;
    const char* text;
};

using PaintPicture = void (*)(std::uint32_t* pixels, LONG width, LONG height);

struct BitmapResource {
    WORD id;
    LONG width, height;
    PaintPicture paint;
};

// An icon: its picture and a transparency colour (pixels of that colour are not drawn).
struct IconResource {
    WORD id;
    LONG size; // square
    PaintPicture paint;
    std::uint32_t transparent;
};

struct ModuleResources {
    std::span<const DialogTemplate> dialogs;
    std::span<const StringResource> strings;
    std::span<const BitmapResource> bitmaps;
    std::span<const IconResource> icons;
};

// Registers (or, with nullptr, removes) the tables of the module of that file name. The tables
// must outlive the registration. ResetSystem() forgets every registration.
void RegisterModuleResources(std::u16string_view fileName, const ModuleResources* resources);

// The tables of the module an instance handle names in the calling process, or nullptr.
const ModuleResources* ResourcesOf(HINSTANCE__* instance);
const DialogTemplate* FindDialogTemplate(const ModuleResources& resources, WORD id);

} // namespace plat::ui
