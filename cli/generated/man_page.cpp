#include "cli/generated/man_page.h"

#include <algorithm>
#include <cctype>
#include <sstream>
#include <vector>

#include "cli/generated/help_formatter.h"

namespace qfcli {
namespace {

// Text as roff prints it: backslashes and dashes escaped (a plain '-' may come out as a
// hyphen, and --options must stay searchable), and a line that would read as a request
// ('.' or '\'' first) guarded.
std::string roff(const std::string& text) {
  std::string out;
  bool lineStart = true;
  for (char c : text) {
    if (lineStart && (c == '.' || c == '\'')) out += "\\&";
    if (c == '\\') {
      out += "\\e";
    } else if (c == '-') {
      out += "\\-";
    } else {
      out += c;
    }
    lineStart = c == '\n';
  }
  return out;
}

std::vector<std::string> lines(const std::string& text) {
  std::vector<std::string> out;
  std::istringstream stream(text);
  for (std::string line; std::getline(stream, line);) out.push_back(line);
  return out;
}

// Help text as paragraphs: a blank line starts a new one, and indented lines (examples,
// their continuations) keep their line breaks.
std::string paragraphs(const std::string& text) {
  std::string out;
  bool literal = false;
  for (const std::string& line : lines(text)) {
    const bool indented = !line.empty() && line[0] == ' ';
    if (indented != literal) {
      out += indented ? ".RS 2\n.nf\n" : ".fi\n.RE\n";
      literal = indented;
    }
    if (line.empty()) {
      out += ".PP\n";
    } else {
      // The first two blanks are the indent .RS gives; deeper ones show continuations.
      out += roff(indented ? line.substr(line.rfind("  ", 0) == 0 ? 2 : 1) : line) + "\n";
    }
  }
  if (literal) out += ".fi\n.RE\n";
  return out;
}

bool hidden(const CLI::Option* option) {
  return option->get_group().empty();
}

// One option as a tagged paragraph: its names and value as --help shows them, then its text.
std::string optionEntry(const HelpFormatter& help, const CLI::Option* option) {
  const bool positional = option->nonpositional() == false;
  return ".TP\n\\fB" + roff(help.make_option_name(option, positional)) + "\\fR" +
         roff(help.make_option_opts(option)) + "\n" + roff(help.make_option_desc(option)) + "\n";
}

// The options of one application: positionals first, then each group in the order its first
// option was added, under the group's name.
std::string optionList(const HelpFormatter& help, const CLI::App& app, bool withHeadings) {
  std::vector<std::string> groups;
  std::string positionals;
  for (const CLI::Option* option : app.get_options()) {
    if (hidden(option)) continue;
    if (!option->nonpositional()) {
      positionals += optionEntry(help, option);
      continue;
    }
    if (std::find(groups.begin(), groups.end(), option->get_group()) == groups.end()) {
      groups.push_back(option->get_group());
    }
  }
  std::string out;
  if (!positionals.empty()) {
    out += withHeadings ? ".PP\n\\fIPositionals:\\fR\n" : "";
    out += positionals;
  }
  for (const std::string& group : groups) {
    if (withHeadings) out += ".PP\n\\fI" + roff(group) + ":\\fR\n";
    for (const CLI::Option* option : app.get_options()) {
      if (!hidden(option) && option->nonpositional() && option->get_group() == group) {
        out += optionEntry(help, option);
      }
    }
  }
  return out;
}

std::vector<const CLI::App*> subcommands(const CLI::App& app) {
  return app.get_subcommands([](const CLI::App*) { return true; });
}

}  // namespace

std::string manPage(const CLI::App& app, const std::string& version) {
  const HelpFormatter help;
  const std::string& name = app.get_name();
  std::vector<std::string> description = lines(app.get_description());
  std::string summary = description.empty() ? name : description.front();
  if (summary.rfind(name + ": ", 0) == 0) summary.erase(0, name.size() + 2);
  if (!summary.empty() && summary.back() == '.') summary.pop_back();

  std::string upper;
  for (char c : name) upper += static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  // No hyphenation and no right margin: option names stay whole on one line.
  std::string page = ".TH " + upper + " 1 \"\" \"" + roff(version) + "\" \"User Commands\"\n" +
                     ".nh\n.ad l\n.SH NAME\n" + roff(name) + " \\- " + roff(summary) + "\n";

  page += ".SH SYNOPSIS\n";
  for (const CLI::App* sub : subcommands(app)) {
    page += "\\fB" + roff(name) + "\\fR [\\fIOPTIONS\\fR] \\fB" + roff(sub->get_name()) +
            "\\fR [\\fIOPTIONS\\fR]";
    for (const CLI::Option* option : sub->get_options()) {
      if (!option->nonpositional()) page += " [\\fI" + roff(option->get_name()) + "\\fR...]";
    }
    page += "\n.br\n";
  }

  page += ".SH DESCRIPTION\n";
  for (size_t i = 1; i < description.size(); ++i) page += roff(description[i]) + "\n.PP\n";
  page += paragraphs(app.get_footer());

  page += ".SH OPTIONS\n" + optionList(help, app, false);

  page += ".SH SUBCOMMANDS\n";
  for (const CLI::App* sub : subcommands(app)) {
    page += ".SS \"" + roff(name + " " + sub->get_name()) + "\"\n" + roff(sub->get_description()) +
            "\n" + optionList(help, *sub, true) + ".PP\n" + paragraphs(sub->get_footer());
  }
  return page;
}

}  // namespace qfcli
