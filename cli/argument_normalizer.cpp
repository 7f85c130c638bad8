/*
 * Rewrites the arguments so that values and positionals beginning with a dash are not taken for
 * options by CLI11. One pass follows the subcommand in force, joins a value to its option with '='
 * and sets positionals aside, to be put back behind a closing "--". So call -1 --nlhs 2 becomes
 * call --nlhs=2 -- -1.
 */
#include "cli/argument_normalizer.h"

namespace qfcli {
namespace {

// The option of this name in the subcommand or in an application above it.
const CLI::Option* findOption(const CLI::App* app, const std::string& name) {
  for (; app != nullptr; app = app->get_parent()) {
    if (const CLI::Option* option = app->get_option_no_throw(name)) return option;
  }
  return nullptr;
}

bool takesValue(const CLI::Option& option) {
  return option.get_expected_max() > 0;
}

CLI::App* findSubcommand(CLI::App& app, const std::string& name) {
  // The filter is needed: without one, CLI11 lists only the subcommands already parsed.
  for (CLI::App* sub : app.get_subcommands([](CLI::App*) { return true; })) {
    if (sub->get_name() == name) return sub;
  }
  return nullptr;
}

}  // namespace

std::vector<std::string> normalizeArguments(CLI::App& app, const std::vector<std::string>& args) {
  std::vector<std::string> options;
  std::vector<std::string> positionals;
  CLI::App* current = &app;
  bool onlyPositionals = false;
  for (size_t i = 0; i < args.size(); ++i) {
    const std::string& arg = args[i];
    if (onlyPositionals) {
      positionals.push_back(arg);
    } else if (arg == "--") {
      onlyPositionals = true;
    } else if (arg.size() > 2 && arg.compare(0, 2, "--") == 0) {
      const std::string name = arg.substr(0, arg.find('='));
      const CLI::Option* option = findOption(current, name);
      // The next argument is the value whatever it looks like, so --scale -2 becomes --scale=-2;
      // an option at the end of the line goes through alone.
      if (option != nullptr && takesValue(*option) && name.size() == arg.size() &&
          i + 1 < args.size()) {
        options.push_back(name + "=" + args[++i]);
      } else {
        options.push_back(arg);
      }
    } else if (arg == "-h") {
      options.push_back(arg);
    } else if (current == &app) {
      // Before the subcommand: its name, or a word CLI11 will refuse.
      if (CLI::App* sub = findSubcommand(app, arg)) current = sub;
      options.push_back(arg);
    } else {
      positionals.push_back(arg);
    }
  }
  if (!positionals.empty()) {
    options.push_back("--");
    options.insert(options.end(), positionals.begin(), positionals.end());
  }
  return options;
}

}  // namespace qfcli
