// The EDIT and COMBOBOX classes. An edit control keeps its text, its limit for typing, its
// selection and whether it is read-only; every change of its text, WM_SETTEXT included, is followed
// by EN_UPDATE and EN_CHANGE; gaining and losing the focus by EN_SETFOCUS and EN_KILLFOCUS. A combo
// box keeps its list (in the order the items were added unless CBS_SORT), the current selection
// and, for a drop-down (CBS_DROPDOWN), the text of its edit part: WM_SETTEXT changes that text and
// leaves the selection as it is; CB_SETCURSEL puts the item's text there. The list is never shown
// dropped down: a combo box paints its edit field and button.
#include <algorithm>
#include <cstring>

#include "ui_internal.h"

namespace plat::ui {
namespace {

// Stands in for a limit of 0, which programs send to lift the limit, so that UserTypes can compare
// sizes without a special case.
constexpr std::size_t kNoLimit = 0x7FFFFFFE;

// The text itself is kept in the window's own text field, not here. The limit is applied in
// UserTypes only.
struct EditState final : ControlState {
    std::size_t limit = 30000; // the classic default for typing
    DWORD selStart = 0, selEnd = 0;
};

// The data value belongs to the program: it is stored and handed back by CB_SETITEMDATA and
// CB_GETITEMDATA and not interpreted here.
struct ComboItem {
    std::string text;
    LONG_PTR data = 0;
};

// The current index is -1 or a valid place in the items. Reading the text and painting index the
// list with it after testing only for -1, so whatever adds or removes items must correct it too.
// Since -1 is also CB_ERR, CB_GETCURSEL returns it as it is.
struct ComboState final : ControlState {
    std::vector<ComboItem> items;
    int current = -1;
    std::string edit; // the drop-down's edit text
    bool dropped = false;
    std::size_t limit = kNoLimit;
};

// Only the letters a to z change; other bytes stay as they are. Sorting and searching both go
// through here, so they ignore case in the same way.
std::string Upper(std::string_view s) {
    std::string u(s);
    for (char& c : u) {
        if (c >= 'a' && c <= 'z') {
            c = static_cast<char>(c - 'a' + 'A');
        }
    }
    return u;
}

// Copies text into a caller's buffer of `capacity` characters, terminated; the length copied.
LRESULT CopyOut(const std::string& text, LPSTR out, std::size_t capacity) {
    // Tested first because capacity - 1 would wrap round at 0. Longer text is cut to leave room
    // for the end: "Hello" into 4 characters gives "Hel" and returns 3.
    if (out == nullptr || capacity == 0) {
        return 0;
    }
    const std::size_t n = std::min(text.size(), capacity - 1);
    std::memcpy(out, text.data(), n);
    out[n] = '\0';
    return static_cast<LRESULT>(n);
}

// Paints both classes; button is true for a combo box. BeginPaint and EndPaint must stay paired,
// so nothing may return between them.
void PaintField(HWND hwnd, const WindowPtr& w, const std::string& text, bool button) {
    PAINTSTRUCT ps;
    HDC hdc = BeginPaint(hwnd, &ps);
    RECTL client{};
    GetClientRect(hwnd, &client);
    // A combo box shows its edit field only: one line high, whatever its dropped height.
    if (button) {
        client.bottom = std::min<LONG>(client.bottom, 21);
    }
    const bool enabled = !(w->style & WS_DISABLED);
    // The style bits of the two classes overlap, so ES_READONLY is looked at only for an edit
    // control.
    const bool readOnly = (w->style & ES_READONLY) && !button;
    FillColor(hdc, client, GetSysColor(enabled && !readOnly ? COLOR_WINDOW : COLOR_3DFACE));
    DrawEdge3D(hdc, client, false, true);
    // The right margin leaves room for the button: in a field 100 pixels wide the text runs from 4
    // to 80 and the button from 82 to 98.
    RECTL textArea{client.left + 4, client.top + 2, client.right - (button ? 20 : 3),
                   client.bottom - 2};
    SetBkMode(hdc, TRANSPARENT);
    SetTextColor(hdc, GetSysColor(enabled ? COLOR_WINDOWTEXT : COLOR_GRAYTEXT));
    // In an edit control the low two bits are the alignment, but in a combo box they are its type.
    // CBS_DROPDOWN has the same value as ES_RIGHT, so without this test a drop-down's text would
    // be drawn on the right.
    const DWORD align = button ? 0 : (w->style & 3);
    DrawTextA(hdc, text.c_str(), -1, &textArea,
              DT_SINGLELINE | DT_VCENTER | DT_NOPREFIX |
                  (align == ES_CENTER  ? DT_CENTER
                   : align == ES_RIGHT ? DT_RIGHT
                                       : DT_LEFT));
    if (button) {
        const RECTL drop{client.right - 18, client.top + 2, client.right - 2, client.bottom - 2};
        FillColor(hdc, drop, FaceColor());
        DrawEdge3D(hdc, drop, true, true);
        DrawArrow(hdc, drop, Arrow::Down, enabled);
    }
    EndPaint(hwnd, &ps);
}

// The text is stored before the parent is told, so a handler that reads the control gets the new
// text. The notifications are sent even if the text is the same as before.
void ChangeEditText(HWND hwnd, const WindowPtr& w, std::string text) {
    w->text = std::move(text);
    Invalidate(hwnd, nullptr, true);
    NotifyParent(hwnd, EN_UPDATE);
    NotifyParent(hwnd, EN_CHANGE);
}

} // namespace

LRESULT CALLBACK EditProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) {
    WindowPtr w;
    EditState* s = nullptr;
    LRESULT done = 0;
    // A false return means that the message is dealt with and done holds its answer. Past this
    // point w and s are used without further tests.
    if (!ControlMessage(hwnd, message, wParam, lParam, &w, &s, &done)) {
        return done;
    }
    switch (message) {
    case WM_SETTEXT:
        // The limit is for typing; a program's text is taken whole.
        ChangeEditText(hwnd, w, lParam != 0 ? reinterpret_cast<LPCSTR>(lParam) : "");
        return TRUE;
    // Text already longer than the new limit is not cut.
    case EM_LIMITTEXT:
        s->limit = wParam != 0 ? static_cast<std::size_t>(wParam) : kNoLimit;
        return 0;
    case EM_GETLIMITTEXT:
        return static_cast<LRESULT>(s->limit);
    // The style bit is the only record of the state: PaintField takes the colour from it and
    // UserTypes refuses input by it.
    case EM_SETREADONLY:
        w->style = wParam ? (w->style | ES_READONLY) : (w->style & ~ES_READONLY);
        Invalidate(hwnd, nullptr, true);
        return TRUE;
    case EM_SETSEL: {
        const auto length = static_cast<LONG>(w->text.size());
        // A negative position or one past the end becomes the end of the text. So 0 and -1 select
        // everything: with "hello" they give 0 and 5.
        auto clamp = [length](LONG v) { return v < 0 || v > length ? length : v; };
        s->selStart = static_cast<DWORD>(clamp(static_cast<LONG>(wParam)));
        s->selEnd = static_cast<DWORD>(clamp(static_cast<LONG>(lParam)));
        return 0;
    }
    case EM_GETSEL:
        if (wParam != 0) {
            *reinterpret_cast<DWORD*>(wParam) = s->selStart;
        }
        if (lParam != 0) {
            *reinterpret_cast<DWORD*>(lParam) = s->selEnd;
        }
        // The packed result has only 16 bits for each position, so in a text of more than 65535
        // characters only the two pointers give the full values.
        return MAKELONG(static_cast<WORD>(s->selStart), static_cast<WORD>(s->selEnd));
    case WM_SETFOCUS:
        NotifyParent(hwnd, EN_SETFOCUS);
        return 0;
    case WM_KILLFOCUS:
        NotifyParent(hwnd, EN_KILLFOCUS);
        return 0;
    // Reported as erased because PaintField fills the whole client area itself; erasing first
    // would only make it flicker.
    case WM_ERASEBKGND:
        return 1;
    case WM_PAINT:
        PaintField(hwnd, w, w->text, false);
        return 0;
    default:
        return DefWindowProcA(hwnd, message, wParam, lParam);
    }
}

LRESULT CALLBACK ComboProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) {
    WindowPtr w = Find(hwnd);
    if (!w) {
        return 0;
    }
    // The list is attached here. Messages that come before it find no state and go to the default
    // procedure below.
    if (message == WM_CREATE) {
        w->control = std::make_unique<ComboState>();
        return 0;
    }
    auto* s = ControlOf<ComboState>(w);
    if (s == nullptr) {
        return DefWindowProcA(hwnd, message, wParam, lParam);
    }
    // The low two bits hold the type. Both types other than CBS_DROPDOWNLIST have an edit text of
    // their own; for the list type the text is that of the selected item.
    const bool hasEdit = (w->style & 3) != CBS_DROPDOWNLIST;
    // Taken before the message changes the list, which is why CB_DELETESTRING returns count - 1.
    const int count = static_cast<int>(s->items.size());
    auto text = [](LPARAM l) { return std::string(l != 0 ? reinterpret_cast<LPCSTR>(l) : ""); };
    // Searches from the item after `start` round the list; exact or prefix, ignoring case.
    auto search = [&](WPARAM start, const std::string& wanted, bool exact) -> LRESULT {
        if (count == 0) {
            return CB_ERR;
        }
        // A start of -1 or outside the list begins at the first item. Otherwise the start item is
        // tried last: with three items and a start of 0 the order is 1, 2, 0.
        const int from = static_cast<int>(start) < -1 || static_cast<int>(start) >= count
                             ? 0
                             : static_cast<int>(start) + 1;
        const std::string key = Upper(wanted);
        for (int i = 0; i < count; ++i) {
            const int at = (from + i) % count;
            const std::string item = Upper(s->items[static_cast<std::size_t>(at)].text);
            // An item shorter than the prefix is compared at its own length and simply does not
            // match.
            if (exact ? item == key : item.compare(0, key.size(), key) == 0) {
                return at;
            }
        }
        return CB_ERR;
    };
    switch (message) {
    case CB_ADDSTRING: {
        ComboItem item{text(lParam), 0};
        auto at = s->items.end();
        // The new item goes before the first one that sorts after it, so equal texts keep the
        // order they were added in: "Banana" added to "apple" and "cherry" gets index 1. This
        // relies on the list being in order already.
        if (w->style & CBS_SORT) {
            at = std::find_if(s->items.begin(), s->items.end(), [&](const ComboItem& other) {
                return Upper(other.text) > Upper(item.text);
            });
        }
        // The index is worked out before the insertion, which makes the iterator invalid.
        const auto index = static_cast<int>(at - s->items.begin());
        s->items.insert(at, std::move(item));
        // Items from the index on move down by one, and the selection must move with its item:
        // with item 1 selected, an insertion at 1 makes it 2.
        if (s->current >= index) {
            ++s->current;
        }
        return index;
    }
    case CB_INSERTSTRING: {
        // -1 adds at the end, and an index equal to the count does the same. CBS_SORT is not
        // applied here, so the place asked for is kept.
        const int index = static_cast<int>(wParam) == -1 ? count : static_cast<int>(wParam);
        if (index < 0 || index > count) {
            return CB_ERR;
        }
        s->items.insert(s->items.begin() + index, ComboItem{text(lParam), 0});
        if (s->current >= index) {
            ++s->current;
        }
        return index;
    }
    case CB_DELETESTRING: {
        const int index = static_cast<int>(wParam);
        if (index < 0 || index >= count) {
            return CB_ERR;
        }
        s->items.erase(s->items.begin() + index);
        // Deleting the selected item leaves none selected, and deleting an earlier one moves the
        // selection up: from 3 to 2 when item 1 goes. The edit text is not touched.
        if (s->current == index) {
            s->current = -1;
        } else if (s->current > index) {
            --s->current;
        }
        Invalidate(hwnd, nullptr, true);
        return count - 1;
    }
    case CB_RESETCONTENT:
        s->items.clear();
        s->current = -1;
        s->edit.clear();
        Invalidate(hwnd, nullptr, true);
        return CB_OKAY;
    case CB_GETCOUNT:
        return count;
    case CB_GETCURSEL:
        return s->current;
    case CB_SETCURSEL: {
        const int index = static_cast<int>(wParam);
        Invalidate(hwnd, nullptr, true);
        // An index of -1 is the way to clear the selection, and it returns CB_ERR although it has
        // done so. The edit text is cleared as well.
        if (index < 0 || index >= count) {
            s->current = -1;
            s->edit.clear();
            return CB_ERR;
        }
        // The parent is not notified of a selection made by message; UserPicks sends the
        // notifications for one made by the user.
        s->current = index;
        s->edit = s->items[static_cast<std::size_t>(index)].text;
        return index;
    }
    case CB_GETLBTEXT: {
        const int index = static_cast<int>(wParam);
        if (index < 0 || index >= count || lParam == 0) {
            return CB_ERR;
        }
        // The caller's buffer holds CB_GETLBTEXTLEN + 1 characters, as the interface requires.
        const std::string& item = s->items[static_cast<std::size_t>(index)].text;
        // The extra character copied is the terminating zero, which the returned length leaves
        // out.
        std::memcpy(reinterpret_cast<LPSTR>(lParam), item.c_str(), item.size() + 1);
        return static_cast<LRESULT>(item.size());
    }
    case CB_GETLBTEXTLEN: {
        const int index = static_cast<int>(wParam);
        return index < 0 || index >= count
                   ? CB_ERR
                   : static_cast<LRESULT>(s->items[static_cast<std::size_t>(index)].text.size());
    }
    case CB_FINDSTRING:
        return search(wParam, text(lParam), false);
    case CB_FINDSTRINGEXACT:
        return search(wParam, text(lParam), true);
    case CB_SELECTSTRING: {
        const LRESULT found = search(wParam, text(lParam), false);
        // The selection changes only when an item is found; a failed search leaves it and the edit
        // text as they were.
        if (found != CB_ERR) {
            ComboProc(hwnd, CB_SETCURSEL, static_cast<WPARAM>(found), 0);
        }
        return found;
    }
    case CB_SETITEMDATA:
    case CB_GETITEMDATA: {
        const int index = static_cast<int>(wParam);
        if (index < 0 || index >= count) {
            return CB_ERR;
        }
        LONG_PTR& data = s->items[static_cast<std::size_t>(index)].data;
        if (message == CB_SETITEMDATA) {
            data = lParam;
            return CB_OKAY;
        }
        // A stored value of -1 looks the same to the caller as CB_ERR.
        return data;
    }
    // Only the flag changes, for CB_GETDROPPEDSTATE to report; nothing is painted and the parent
    // is not told.
    case CB_SHOWDROPDOWN:
        s->dropped = wParam != 0;
        return TRUE;
    case CB_GETDROPPEDSTATE:
        return s->dropped ? TRUE : FALSE;
    case CB_LIMITTEXT:
        s->limit = wParam != 0 ? static_cast<std::size_t>(wParam) : kNoLimit;
        return TRUE;
    case WM_SETTEXT:
        if (hasEdit) {
            s->edit = text(lParam);
            Invalidate(hwnd, nullptr, true);
            return TRUE;
        } else {
            // A drop-down list has no text of its own: the item of that text is selected.
            const LRESULT found = search(static_cast<WPARAM>(-1), text(lParam), true);
            // When nothing matches, found is CB_ERR, which is -1, so this call clears the
            // selection instead of keeping the old one.
            ComboProc(hwnd, CB_SETCURSEL, static_cast<WPARAM>(found), 0);
            return found == CB_ERR ? CB_ERR : TRUE;
        }
    case WM_GETTEXT: {
        // WM_GETTEXT, WM_GETTEXTLENGTH and WM_PAINT each make this same choice of text. They must
        // change together, or a caller would size its buffer for one text and receive another.
        const std::string shown = hasEdit ? s->edit
                                  : s->current >= 0
                                      ? s->items[static_cast<std::size_t>(s->current)].text
                                      : std::string();
        return CopyOut(shown, reinterpret_cast<LPSTR>(lParam), wParam);
    }
    case WM_GETTEXTLENGTH:
        return static_cast<LRESULT>(
            hasEdit ? s->edit.size()
                    : (s->current >= 0 ? s->items[static_cast<std::size_t>(s->current)].text.size()
                                       : 0));
    case WM_ERASEBKGND:
        return 1;
    case WM_PAINT:
        PaintField(hwnd, w,
                   hasEdit           ? s->edit
                   : s->current >= 0 ? s->items[static_cast<std::size_t>(s->current)].text
                                     : std::string(),
                   true);
        return 0;
    default:
        return DefWindowProcA(hwnd, message, wParam, lParam);
    }
}

// Acts as a user who replaces the whole text by typing, and returns false where a user could not:
// in a hidden, disabled or read-only control, in a drop-down list or in another class.
bool UserTypes(HWND control, std::string_view typed) {
    WindowPtr w = Find(control);
    if (!w || !IsWindowVisible(control) || !IsWindowEnabled(control)) {
        return false;
    }
    if (auto* e = ControlOf<EditState>(w)) {
        if (w->style & ES_READONLY) {
            return false;
        }
        std::string text;
        for (char c : typed) {
            // A number field refuses what is not a digit.
            if ((w->style & ES_NUMBER) && (c < '0' || c > '9')) {
                continue;
            }
            // Refused characters do not count towards the limit, as they are dropped before this
            // test. With a limit of 3, "12345" leaves "123" and sends one EN_MAXTEXT, at a time
            // when the control still holds its old text.
            if (text.size() >= e->limit) {
                NotifyParent(control, EN_MAXTEXT);
                break;
            }
            text += c;
        }
        // Runs even if every character was refused; the text is then empty, the parent is notified
        // and the result is true.
        ChangeEditText(control, w, std::move(text));
        return true;
    }
    if (auto* c = ControlOf<ComboState>(w)) {
        if ((w->style & 3) == CBS_DROPDOWNLIST) {
            return false;
        }
        // Text over the limit is cut without a notification. The selected item stays selected even
        // if the new text differs from it.
        c->edit = std::string(typed.substr(0, std::min(typed.size(), c->limit)));
        Invalidate(control, nullptr, true);
        NotifyParent(control, CBN_EDITUPDATE);
        NotifyParent(control, CBN_EDITCHANGE);
        return true;
    }
    return false;
}

// Plays a user's choice from the list. The item must be there already, because the index is tested
// before CBN_DROPDOWN gives the parent a chance to fill the list.
bool UserPicks(HWND combo, int index) {
    WindowPtr w = Find(combo);
    auto* c = ControlOf<ComboState>(w);
    if (c == nullptr || !IsWindowVisible(combo) || !IsWindowEnabled(combo) || index < 0 ||
        index >= static_cast<int>(c->items.size())) {
        return false;
    }
    // The list drops down, the user clicks the item, the list closes.
    NotifyParent(combo, CBN_DROPDOWN);
    // The selection is made before CBN_SELCHANGE so that the parent's handler reads the new item.
    // CB_SETCURSEL tests the index again, which matters if the CBN_DROPDOWN handler has shortened
    // the list.
    Send(combo, CB_SETCURSEL, static_cast<WPARAM>(index), 0);
    NotifyParent(combo, CBN_SELCHANGE);
    NotifyParent(combo, CBN_SELENDOK);
    NotifyParent(combo, CBN_CLOSEUP);
    return true;
}

} // namespace plat::ui
