#include "cli/options/argument_normalizer.h"

#include <algorithm>
#include <cctype>
#include <string_view>

#include "cli/command_line.h"
#include "cli/options/array_literal.h"
#include "engine/errors.h"

namespace qfcli {
namespace {

// A name this close to an unknown one is offered as what was meant.
constexpr size_t MAX_SUGGESTION_DISTANCE = 2;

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

// "-i", "-x5": a dash and a letter, and not a number such as -inf or -nan (which call takes
// as an argument). -h is the one short option.
bool looksLikeShortOption(const std::string& arg) {
  double ignored = 0.0;
  return arg.size() > 1 && arg[0] == '-' && std::isalpha(static_cast<unsigned char>(arg[1])) != 0 &&
         !parseNumber(arg, ignored);
}

CLI::App* findSubcommand(CLI::App& app, const std::string& name) {
  for (CLI::App* sub : app.get_subcommands([](CLI::App*) { return true; })) {
    if (sub->get_name() == name) return sub;
  }
  return nullptr;
}

// Levenshtein distance.
size_t editDistance(const std::string& a, const std::string& b) {
  std::vector<size_t> row(b.size() + 1);
  for (size_t j = 0; j <= b.size(); ++j) row[j] = j;
  for (size_t i = 1; i <= a.size(); ++i) {
    size_t diagonal = row[0];
    row[0] = i;
    for (size_t j = 1; j <= b.size(); ++j) {
      const size_t above = row[j];
      row[j] = std::min({row[j] + 1, row[j - 1] + 1, diagonal + (a[i - 1] == b[j - 1] ? 0 : 1)});
      diagonal = above;
    }
  }
  return row[b.size()];
}

// The long option names of the subcommand and the applications above it.
std::vector<std::string> longNames(const CLI::App* app) {
  std::vector<std::string> names;
  for (; app != nullptr; app = app->get_parent()) {
    for (const CLI::Option* option : app->get_options()) {
      for (const std::string& name : option->get_lnames()) names.push_back("--" + name);
    }
  }
  return names;
}

// The long name meant by a short one: "-input" as "--input"; else, for "-i", the shortest
// long name that starts with its letters (one letter is near every name of two).
std::string shortOptionSuggestion(const std::vector<std::string>& names, const std::string& name) {
  const std::string asLong = "-" + name;
  std::string best;
  for (const std::string& candidate : names) {
    if (name.size() > 2 && editDistance(asLong, candidate) <= MAX_SUGGESTION_DISTANCE) {
      return candidate;
    }
    if (candidate.compare(0, asLong.size(), asLong) == 0 &&
        (best.empty() || candidate.size() < best.size())) {
      best = candidate;
    }
  }
  return best;
}

// Names other tools and papers give these settings, which spelling alone does not lead to
// ("--beta" is nearer "--bt" than "--rolloff").
struct OtherName {
  std::string_view name;
  std::string_view meant;
};
constexpr OtherName OTHER_NAMES[] = {
    {"--beta", "--rolloff"},
    {"--alpha", "--rolloff"},
    {"--fs", "--sample-rate"},
};

[[noreturn]] void unknownOption(const CLI::App* app, const std::string& name) {
  const std::string command = app->get_parent() == nullptr ? "qfmod" : "qfmod " + app->get_name();
  std::string message = "unknown option " + name + " for " + command;
  std::string best;
  size_t bestDistance = MAX_SUGGESTION_DISTANCE + 1;
  const std::vector<std::string> names = longNames(app);
  for (const OtherName& other : OTHER_NAMES) {
    if (name == other.name && findOption(app, std::string(other.meant)) != nullptr) {
      best = other.meant;
      bestDistance = 0;
    }
  }
  for (const std::string& candidate : names) {
    if (bestDistance == 0) break;
    const size_t distance = editDistance(name, candidate);
    if (distance < bestDistance) {
      best = candidate;
      bestDistance = distance;
    }
  }
  if (best.empty() && name.compare(0, 2, "--") != 0) best = shortOptionSuggestion(names, name);
  if (!best.empty()) message += " (did you mean " + best + "?)";
  throw qfengine::UsageError(message + "; " + command + " --help lists the options");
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
      continue;
    }
    if (arg == "--") {
      onlyPositionals = true;
    } else if (arg.size() > 2 && arg.compare(0, 2, "--") == 0) {
      const std::string name = arg.substr(0, arg.find('='));
      const CLI::Option* option = findOption(current, name);
      if (option == nullptr) unknownOption(current, name);
      const bool separate = name.size() == arg.size();
      if (!takesValue(*option) || (separate && i + 1 == args.size())) {
        options.push_back(arg);  // a flag, or a value missing at the end for CLI11 to report
        continue;
      }
      const std::string value = separate ? args[++i] : arg.substr(name.size() + 1);
      if (value.empty()) {
        // CLI11 reads "--name=" as a name still waiting for its value, while it takes a
        // separate empty word as the value itself.
        options.push_back(name);
        options.emplace_back();
      } else {
        options.push_back(name);
        options.back().append("=").append(value);
      }
    } else if (arg == "-h") {
      options.push_back(arg);
    } else if (looksLikeShortOption(arg)) {
      unknownOption(current, arg.substr(0, arg.find('=')));
    } else if (current == &app) {
      CLI::App* sub = findSubcommand(app, arg);
      if (sub == nullptr) {
        throw qfengine::UsageError("unknown subcommand \"" + arg + "\"; expected " +
                                   subcommandNames(app));
      }
      current = sub;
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
