// qfmod's help layout: option names with their value type and default on the left,
// descriptions wrapped to 100 columns on the right, and nothing else on the option's line
// (which options exclude one another is said by the error when it happens).
#pragma once

#include <memory>
#include <string>

#include <CLI/CLI.hpp>

namespace qfcli {

class HelpFormatter : public CLI::Formatter {
 public:
  HelpFormatter();

  std::string make_option(const CLI::Option* option, bool isPositional) const override;
  std::string make_option_opts(const CLI::Option* option) const override;
  std::string make_subcommand(const CLI::App* sub) const override;
  std::string make_description(const CLI::App* app) const override;

 private:
  std::string twoColumns(const std::string& left, const std::string& text) const;
};

// Words wrapped into lines of at most `width` columns, each after `indent` blanks, the
// first line's blanks left out (it continues a line the caller started).
std::string wrapText(const std::string& text, size_t indent, size_t width);

}  // namespace qfcli
