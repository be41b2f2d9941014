// Whether the texts of a dialog template fit their controls in the stand-in's built-in font:
// each text-bearing button and static control of the template, measured as the control lays its
// text out (DrawTextA, single line or broken into words) against the room its picture leaves.
// The room comes from the template's dialog units at the dialog font's base units of 6 x 13
// pixels (3/2 pixel a horizontal unit, 13/8 a vertical one) less what each kind of control
// draws beside its text: a check box's or radio button's box (text from 17 pixels on), a push
// button's edges (3 pixels a side), a group box's frame (text from 8 pixels in, as much kept at
// the right). Pictures, frames and image buttons are not measured.
#pragma once

#include <string>
#include <vector>

#include "platform/ui/resources.h"

namespace kvxtest {

struct LabelFit {
    WORD id = 0;
    std::string text;
    LONG width = 0, room = 0;        // the widest line (or word) and the room across
    LONG height = 0, roomHeight = 0; // the lines' height and the control's
    bool Fits() const { return width <= room && height <= roomHeight; }
};

// Every measured item of the template; GDI calls of the calling process measure them.
std::vector<LabelFit> MeasureLabels(const plat::ui::DialogTemplate& dialog);

// A test's expectation: at least `atLeast` labels were measured (the table was not empty), and
// each of them fits, its measures printed when it does not.
void ExpectEveryLabelFits(const plat::ui::DialogTemplate& dialog, std::size_t atLeast);

} // namespace kvxtest
