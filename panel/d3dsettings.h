// The D3D Advanced Settings dialog (template 428, Windows 9x): mip-map bias, filter mode and
// anti-aliasing of the board's Direct3D driver, kept in the "\D3D" settings root with schemes of
// their own, and sent to the running driver as render-state overrides (DCICOMMAND). The bias
// table and the override are shared with the Settings page's quality slider.
#pragma once

#include <array>

#include "kvx/win9x_drivers.h"
#include "schemes.h"

namespace kvxpanel {

// "Mip-Map Bias Index" by slider position 0 ("Sharper") to 15: ((p - 8) mod 16) x 8, the bias in
// half levels as a 4-bit two's-complement number shifted left by 3.
inline constexpr std::array<DWORD, 16> MipMapBiasTable = {64, 72, 80, 88, 96, 104, 112, 120,
                                                          0,  8,  16, 24, 32, 40,  48,  56};
inline constexpr const char* MipMapBiasTexts[16] = {"-4.0", "-3.5", "-3.0", "-2.5", "-2.0", "-1.5",
                                                    "-1.0", "-0.5", "0.0",  "0.5",  "1.0",  "1.5",
                                                    "2.0",  "2.5",  "3.0",  "3.5"};

// The slider position of a stored bias (64-127 give 0-7, 0-63 give 8-15).
int BiasPosition(DWORD stored);

// Sends one render-state override on the device context (ExtEscape DCICOMMAND with the record
// and the pair it points to; input and output size 4).
void SendRenderStateOverride(HDC dc, DWORD state, DWORD value);

inline constexpr char kD3DSuffix[] = "\\D3D";

// The dialog's schemes: the layout of the panel's other scheme lists, with the default scheme in
// the subkey " 0" and a list that creates it when its first item is not the default.
class CD3DScheme final : public CSchemeList {
public:
    explicit CD3DScheme(HWND dialog) : dialog_(dialog) {}

    int SelectDefault() override;
    int LoadValues(HKEY key) override;
    int SaveValues(HKEY key) override;
    int FillSchemeList(HWND dialog) override;
    int SaveScheme(const char* name, HWND dialog) override;
    int Apply() override;
    int CreateDefaultScheme(HWND dialog) override;
    int LoadFactoryDefaults(HWND dialog) override;

    // Opens the root for reading and loads it; false (and no scheme root) when it does not open.
    bool LoadRoot();
    bool HasRoot() const { return RootPath()[0] != '\0'; }
    void TakeSnapshot();
    bool Changed() const;
    void OnSliderScroll(HWND slider);
    void SyncBiasSliderFromEdit();

private:
    struct Snapshot {
        UINT antialias = 0, autoMipMap = 0, noBlendedAntialias = 0;
        LRESULT bias = 0, filter = 0, antialiasMode = 0;
        bool operator==(const Snapshot&) const = default;
    };
    Snapshot Current() const;
    void ListSchemes();
    void ShowBias(LRESULT position);

    HWND dialog_;
    Snapshot snapshot_{};
    char antialiasNames_[5][64] = {};
    char filterNames_[5][64] = {};
    bool creatingDefault_ = false;

    friend void InitD3DDialog(HWND dialog);
};

// The open dialog, or none.
HWND OpenD3DDialogWindow();
// Runs the dialog modally without an owner; while it is open, re-initialises it instead.
void OpenD3DAdvancedDialog();
void InitD3DDialog(HWND dialog);
INT_PTR CALLBACK D3DAdvancedDlgProc(HWND dialog, UINT message, WPARAM wParam, LPARAM lParam);

} // namespace kvxpanel
