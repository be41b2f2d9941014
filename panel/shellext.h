// The property-sheet extension: its class factory, the extension object the shell initialises
// and asks for pages, the page set it adds, and the "Display Panel Tabs to Load" dialog through
// which the user chooses the optional pages.
#pragma once

#include "platform/shell/shlobj.h"

namespace kvxpanel {

class CShellExtClassFactory final : public IClassFactory {
public:
    CShellExtClassFactory();
    ~CShellExtClassFactory();

    HRESULT STDMETHODCALLTYPE QueryInterface(REFIID riid, void** ppv) override;
    ULONG STDMETHODCALLTYPE AddRef() override;
    ULONG STDMETHODCALLTYPE Release() override;
    HRESULT STDMETHODCALLTYPE CreateInstance(IUnknown* outer, REFIID riid, void** ppv) override;
    HRESULT STDMETHODCALLTYPE LockServer(BOOL lock) override;

private:
    ULONG refs_ = 0;
};

class CShellExt final : public IShellExtInit, public IShellPropSheetExt {
public:
    CShellExt();
    ~CShellExt();

    HRESULT STDMETHODCALLTYPE QueryInterface(REFIID riid, void** ppv) override;
    ULONG STDMETHODCALLTYPE AddRef() override;
    ULONG STDMETHODCALLTYPE Release() override;
    HRESULT STDMETHODCALLTYPE Initialize(LPCITEMIDLIST folder, IDataObject* data,
                                         HKEY programKey) override;
    HRESULT STDMETHODCALLTYPE AddPages(LPFNADDPROPSHEETPAGE addPage, LPARAM lParam) override;
    HRESULT STDMETHODCALLTYPE ReplacePage(UINT pageId, LPFNADDPROPSHEETPAGE replaceWith,
                                          LPARAM lParam) override;

private:
    ULONG refs_ = 0;
    IDataObject* data_ = nullptr;
};

// The Select Tabs dialog over the owner (the Settings page); the dialog's result.
INT_PTR ShowSelectTabsDialog(HWND owner);
INT_PTR CALLBACK SelectTabsDlgProc(HWND dialog, UINT message, WPARAM wParam, LPARAM lParam);
// Writes the three page-selection values from the tab flags, where their keys exist.
void SaveTabSelection();

} // namespace kvxpanel
