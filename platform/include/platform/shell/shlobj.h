// The shell's property-sheet extension interfaces, as an extension implements them and the shell
// calls them: IShellExtInit (the shell hands over the data object of what the sheet is about) and
// IShellPropSheetExt (the extension adds its pages through the shell's callback), with the data
// object they refer to. Declared from the interface's documented names and layouts; only what
// the system uses.
#pragma once

#include "platform/com/objbase.h"
#include "platform/ui/controls.h"
#include "platform/win32/winreg.h"

// {0000010E-0000-0000-C000-000000000046}
inline constexpr IID IID_IDataObject = {
    0x0000010E, 0x0000, 0x0000, {0xC0, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x46}};
// {000214E8-0000-0000-C000-000000000046}
inline constexpr IID IID_IShellExtInit = {
    0x000214E8, 0x0000, 0x0000, {0xC0, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x46}};
// {000214E9-0000-0000-C000-000000000046}
inline constexpr IID IID_IShellPropSheetExt = {
    0x000214E9, 0x0000, 0x0000, {0xC0, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x46}};

// The data object the shell hands to IShellExtInit::Initialize. Extensions of this system only
// hold a reference to it; its data-transfer slots are not used, so only IUnknown's are declared.
struct IDataObject : IUnknown {};

struct ITEMIDLIST;
using LPCITEMIDLIST = const ITEMIDLIST*;

struct IShellExtInit : IUnknown {
    virtual HRESULT STDMETHODCALLTYPE Initialize(LPCITEMIDLIST pidlFolder, IDataObject* pdtobj,
                                                 HKEY hkeyProgID) = 0;
};

// The shell's callback that takes a page into the sheet; FALSE when it does not.
using LPFNADDPROPSHEETPAGE = BOOL(CALLBACK*)(HPROPSHEETPAGE page, LPARAM lParam);

struct IShellPropSheetExt : IUnknown {
    virtual HRESULT STDMETHODCALLTYPE AddPages(LPFNADDPROPSHEETPAGE pfnAddPage, LPARAM lParam) = 0;
    virtual HRESULT STDMETHODCALLTYPE ReplacePage(UINT uPageID, LPFNADDPROPSHEETPAGE pfnReplaceWith,
                                                  LPARAM lParam) = 0;
};
