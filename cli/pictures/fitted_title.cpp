#include "cli/pictures/fitted_title.h"

#include <algorithm>
#include <cstdio>

namespace qfcli {
namespace {

// Bold sans-serif glyphs average well under this share of the font size; digits and capitals
// come close to it.
constexpr double GLYPH_WIDTH = 0.62;
constexpr std::string_view ELLIPSIS = "\u2026";
// From the title's last line to the subtitle's baseline.
constexpr double SUBTITLE_GAP = 22;

// Where a line may break: after ", " (the break keeps the comma) when that fills half the
// line, else after a space.
size_t lastBreak(std::string_view text, size_t limit) {
  const size_t comma = text.rfind(", ", limit);
  if (comma != std::string_view::npos && comma + 2 > limit / 2) return comma + 2;
  const size_t space = text.rfind(' ', limit);
  return space != std::string_view::npos && space > 0 ? space + 1 : std::string_view::npos;
}

std::string trimmed(std::string_view text) {
  while (!text.empty() && text.back() == ' ') text.remove_suffix(1);
  return std::string(text);
}

}  // namespace

double estimatedTextWidth(std::string_view text, double fontSize) {
  size_t glyphs = 0;
  for (const char c : text) {
    if ((static_cast<unsigned char>(c) & 0xC0) != 0x80) ++glyphs;  // UTF-8 continuation bytes
  }
  return static_cast<double>(glyphs) * fontSize * GLYPH_WIDTH;
}

std::vector<std::string> fittedTitle(std::string_view text, double fontSize, double width,
                                     size_t maxLines) {
  const size_t perLine = std::max<size_t>(1, static_cast<size_t>(width / (fontSize * GLYPH_WIDTH)));
  std::vector<std::string> lines;
  while (!text.empty() && lines.size() + 1 < maxLines &&
         estimatedTextWidth(text, fontSize) > width) {
    size_t cut = lastBreak(text, perLine);
    if (cut == std::string_view::npos || cut > perLine + 1) cut = perLine;
    lines.push_back(trimmed(text.substr(0, cut)));
    text.remove_prefix(cut);
  }
  if (estimatedTextWidth(text, fontSize) <= width) {
    lines.push_back(std::string(text));
    return lines;
  }
  // The last line, cut at a word and ended in an ellipsis.
  const size_t room = perLine > 1 ? perLine - 1 : 0;
  const size_t space = text.rfind(' ', room);
  const size_t cut = space != std::string_view::npos && space > room / 2 ? space : room;
  std::string last = trimmed(text.substr(0, cut));
  if (!last.empty() && last.back() == ',') last.pop_back();
  lines.push_back(last + std::string(ELLIPSIS));
  return lines;
}

void drawCanvasTitle(SvgDocument& svg, double centre, double width, double baseline,
                     std::string_view title, double fontSize, std::string_view subtitle) {
  const std::vector<std::string> lines = fittedTitle(title, fontSize, width);
  const double step = fontSize + 3;
  char font[16];
  std::snprintf(font, sizeof font, "%g", fontSize);
  double y = lines.size() > 1 ? baseline - 4 : baseline;
  for (size_t i = 0; i < lines.size(); ++i) {
    if (i > 0) y += step;
    svg.text(centre, y, lines[i],
             "font-size=\"" + std::string(font) +
                 "\" font-weight=\"bold\" fill=\"#111\" text-anchor=\"middle\"");
  }
  svg.text(centre, y + SUBTITLE_GAP, subtitle,
           "font-size=\"13\" fill=\"#444\" text-anchor=\"middle\"");
}

}  // namespace qfcli
