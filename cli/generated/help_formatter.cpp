#include "cli/generated/help_formatter.h"

#include <sstream>

namespace qfcli {
namespace {

constexpr size_t LEFT_COLUMN = 30;
constexpr size_t LINE_WIDTH = 100;

}  // namespace

std::string wrapText(const std::string& text, size_t indent, size_t width) {
  std::string out;
  size_t column = indent;
  std::istringstream words(text);
  bool lineStart = true;
  for (std::string word; words >> word;) {
    if (!lineStart && column + 1 + word.size() > width) {
      out += "\n" + std::string(indent, ' ');
      column = indent;
      lineStart = true;
    }
    if (!lineStart) {
      out += ' ';
      ++column;
    }
    out += word;
    column += word.size();
    lineStart = false;
  }
  return out;
}

HelpFormatter::HelpFormatter() {
  column_width(LEFT_COLUMN);
}

std::string HelpFormatter::twoColumns(const std::string& left, const std::string& text) const {
  std::string line = "  " + left;
  if (line.size() + 1 >= LEFT_COLUMN) {
    line += "\n" + std::string(LEFT_COLUMN, ' ');
  } else {
    line += std::string(LEFT_COLUMN - line.size(), ' ');
  }
  return line + wrapText(text, LEFT_COLUMN, LINE_WIDTH) + "\n";
}

std::string HelpFormatter::make_option(const CLI::Option* option, bool isPositional) const {
  return twoColumns(make_option_name(option, isPositional) + make_option_opts(option),
                    make_option_desc(option));
}

std::string HelpFormatter::make_option_opts(const CLI::Option* option) const {
  std::string out;
  if (option->get_type_size() == 0) return out;
  if (!option->get_type_name().empty()) out += " " + option->get_type_name();
  if (!option->get_default_str().empty()) out += "=" + option->get_default_str();
  if (option->get_expected_max() == CLI::detail::expected_max_vector_size) out += " ...";
  if (option->get_required()) out += " REQUIRED";
  return out;
}

std::string HelpFormatter::make_subcommand(const CLI::App* sub) const {
  return twoColumns(sub->get_display_name(true), sub->get_description());
}

std::string HelpFormatter::make_description(const CLI::App* app) const {
  std::string out;
  std::istringstream lines(app->get_description());
  for (std::string line; std::getline(lines, line);) out += wrapText(line, 0, LINE_WIDTH) + "\n";
  return out;
}

}  // namespace qfcli
