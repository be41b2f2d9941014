// See template_labels.h.
#include "tests/support/template_labels.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <optional>
#include <sstream>

#include "platform/ui/controls.h"
#include "platform/ui/gdi.h"
#include "platform/ui/user.h"

namespace kvxtest {
namespace {

constexpr LONG kLine = 13;         // the font's line height
constexpr LONG kBoxText = 17;      // where a check box's or radio button's text starts
constexpr LONG kPushEdges = 2 * 3; // a push button's edges, both sides
constexpr LONG kGroupFrame = 2 * 8;

LONG Across(SHORT units) {
    return units * 6 / 4;
}
LONG Down(SHORT units) {
    return units * 13 / 8;
}

// How a control lays its text out: the room across, whether it breaks the text into lines, and
// whether "&" marks a mnemonic. Nothing for an item whose text is not drawn.
struct Layout {
    LONG room;
    bool wrap;
    bool prefix;
};
std::optional<Layout> LayoutOf(const plat::ui::DialogItem& item) {
    const LONG width = Across(item.cx);
    if (std::strcmp(item.className, WC_BUTTONA) == 0) {
        if (item.style & (BS_BITMAP | BS_ICON)) {
            return std::nullopt;
        }
        switch (item.style & BS_TYPEMASK) {
        case BS_PUSHBUTTON:
        case BS_DEFPUSHBUTTON:
            return Layout{width - kPushEdges, false, true};
        case BS_GROUPBOX:
            return Layout{width - kGroupFrame, false, true};
        default: // the check boxes and radio buttons
            return Layout{width - kBoxText, (item.style & BS_MULTILINE) != 0, true};
        }
    }
    if (std::strcmp(item.className, WC_STATICA) == 0) {
        const DWORD kind = item.style & SS_TYPEMASK;
        const bool prefix = (item.style & SS_NOPREFIX) == 0;
        if (kind == SS_LEFT || kind == SS_CENTER || kind == SS_RIGHT) {
            return Layout{width, true, prefix};
        }
        if (kind == SS_LEFTNOWORDWRAP || kind == SS_SIMPLE) {
            return Layout{width, false, prefix};
        }
    }
    return std::nullopt;
}

} // namespace

std::vector<LabelFit> MeasureLabels(const plat::ui::DialogTemplate& dialog) {
    std::vector<LabelFit> fits;
    HDC dc = CreateCompatibleDC(nullptr);
    for (const plat::ui::DialogItem& item : dialog.items) {
        const std::optional<Layout> layout = LayoutOf(item);
        if (item.text == nullptr || *item.text == '\0' || !layout) {
            continue;
        }
        LabelFit fit{item.id, item.text, 0, layout->room, 0, Down(item.cy)};
        const UINT prefix = layout->prefix ? 0 : DT_NOPREFIX;
        if (layout->wrap) {
            RECTL r{0, 0, layout->room, 0};
            fit.height = DrawTextA(dc, item.text, -1, &r, DT_CALCRECT | DT_WORDBREAK | prefix);
            fit.width = r.right;
            // A word wider than the room would be cut inside: each word must fit by itself.
            std::istringstream words(item.text);
            for (std::string word; words >> word;) {
                RECTL w{0, 0, 0, 0};
                DrawTextA(dc, word.c_str(), -1, &w, DT_CALCRECT | DT_SINGLELINE | prefix);
                fit.width = std::max(fit.width, w.right);
            }
        } else {
            RECTL r{0, 0, 0, 0};
            fit.height = DrawTextA(dc, item.text, -1, &r, DT_CALCRECT | DT_SINGLELINE | prefix);
            fit.width = r.right;
        }
        fits.push_back(fit);
    }
    DeleteDC(dc);
    return fits;
}

void ExpectEveryLabelFits(const plat::ui::DialogTemplate& dialog, std::size_t atLeast) {
    SCOPED_TRACE(::testing::Message()
                 << "template " << dialog.id << " \"" << dialog.caption << '"');
    const std::vector<LabelFit> labels = MeasureLabels(dialog);
    EXPECT_GE(labels.size(), atLeast) << "the template's labels were measured";
    for (const LabelFit& l : labels) {
        EXPECT_TRUE(l.Fits()) << "control " << l.id << " \"" << l.text << "\": " << l.width
                              << " of " << l.room << " pixels across, " << l.height << " of "
                              << l.roomHeight << " down";
    }
}

} // namespace kvxtest
