// A title broken into lines that fit a width, for a canvas whose title may name a long
// list of settings (a scheme, its labels, its power rule and a pulse).
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "cli/pictures/svg_document.h"

namespace qfcli {

// The width a text of this font size takes, from the widest glyphs of the sans-serif faces
// a viewer draws it in, so that an estimate errs on the side of room.
double estimatedTextWidth(std::string_view text, double fontSize);

// The text as at most `maxLines` lines no wider than `width`, broken after the commas that
// part its settings (a word break where a part alone is too wide); a last line that would
// still overflow ends in an ellipsis.
std::vector<std::string> fittedTitle(std::string_view text, double fontSize, double width,
                                     size_t maxLines = 2);

// Draws a canvas's title, bold and centred on `centre`, as fittedTitle lines it within
// `width`, and its subtitle below: one title line on `baseline`, two from a little above it.
void drawCanvasTitle(SvgDocument& svg, double centre, double width, double baseline,
                     std::string_view title, double fontSize, std::string_view subtitle);

}  // namespace qfcli
