/*
 * Walks the application's options and subcommands and writes a bash script that completes them.
 * One pass groups the options that take a value by the completion this value gets; a second gives
 * each subcommand its list of option names. Both become case branches placed in a script template.
 * When the script runs, the value case comes first and returns, so option names and subcommands
 * are offered only where the previous word does not call for a value.
 */
#include "cli/generated/bash_completion.h"

#include <algorithm>
#include <map>
#include <set>
#include <utility>
#include <vector>

#include "cli/generated/text_template.h"
#include "engine/dialog_param_rows.h"

namespace qfcli {
namespace {

// A positional without a name has nothing to complete, and CLI11 hides an option whose group is
// empty.
bool completed(const CLI::Option* option) {
  return option->nonpositional() && !option->get_group().empty();
}

// A flag expects 0 values. Counted among the value options, it would make the script skip the word
// after it, perhaps the subcommand.
bool takesValue(const CLI::Option* option) {
  return option->get_expected_max() > 0;
}

std::vector<std::string> names(const CLI::Option* option) {
  std::vector<std::string> out;
  for (const std::string& name : option->get_snames()) out.push_back("-" + name);
  for (const std::string& name : option->get_lnames()) out.push_back("--" + name);
  return out;
}

std::string joined(const std::vector<std::string>& words, const std::string& separator) {
  std::string out;
  for (const std::string& word : words) out += (out.empty() ? "" : separator) + word;
  return out;
}

// The option names offered in an application: its own, then those of the applications above
// it, which the command line also takes after a subcommand; each name once.
std::vector<std::string> offeredNames(const CLI::App* app) {
  std::vector<std::string> out;
  // Starting at the application itself puts its own names first; for the top one the loop runs
  // once.
  for (; app != nullptr; app = app->get_parent()) {
    for (const CLI::Option* option : app->get_options()) {
      if (!completed(option)) continue;
      for (const std::string& name : names(option)) {
        if (std::find(out.begin(), out.end(), name) == out.end()) out.push_back(name);
      }
    }
  }
  return out;
}

std::string wordCompletion(const std::vector<std::string>& words) {
  // The words stand inside double quotes and compgen splits them at white space, so a word must
  // hold no blank, quote or dollar sign.
  return "COMPREPLY=($(compgen -W \"" + joined(words, " ") + "\" -- \"$cur\"))";
}

// What bash offers for an option's value: its code names, the words given for it, file
// names, or nothing to offer.
std::string valueCompletion(const CLI::Option* option, const OptionValueWords& valueWords) {
  for (const std::string& name : option->get_lnames()) {
    if (std::optional<int> index = qfengine::findDialogParam(name)) {
      const auto codes = qfengine::dialogParamRows()[*index].codes;
      // A parameter without code names leaves the loop instead of returning, so that given words
      // or a file type can still decide.
      if (codes.empty()) break;
      std::vector<std::string> words;
      for (const qfengine::CodeName& code : codes) words.emplace_back(code.name);
      return wordCompletion(words);
    }
  }
  if (const auto given = valueWords.find(option); given != valueWords.end()) {
    return wordCompletion(given->second);
  }
  const std::string type = option->get_type_name();
  if (type == "FILE" || type == "PATH")
    return "compopt -o filenames; COMPREPLY=($(compgen -f -- \"$cur\"))";
  // An empty reply, for a number say, keeps option names from being offered in the value's place.
  return "COMPREPLY=()";
}

}  // namespace

std::string bashCompletion(const CLI::App& app, const OptionValueWords& valueWords) {
  const std::string name = app.get_name();
  // With a filter that accepts everything CLI11 returns all subcommands; called without one it
  // returns those parsed from the command line.
  const std::vector<const CLI::App*> subcommands =
      app.get_subcommands([](const CLI::App*) { return true; });

  // Options that take a value, by the completion their value gets; an option of the same
  // name in two subcommands completes alike.
  std::map<std::string, std::vector<std::string>> byCompletion;
  // Bash runs the first case branch that matches, so a name belongs in one branch only. The top
  // application is visited first, and its completion wins for a name that a subcommand repeats.
  std::set<std::string> seen;
  std::vector<const CLI::App*> apps{&app};
  apps.insert(apps.end(), subcommands.begin(), subcommands.end());
  for (const CLI::App* each : apps) {
    for (const CLI::Option* option : each->get_options()) {
      if (!completed(option) || !takesValue(option)) continue;
      for (const std::string& optionName : names(option)) {
        if (!seen.insert(optionName).second) continue;
        // Keyed by the completion text itself, so options that complete alike share one branch,
        // and the sorted map gives the script a stable order.
        byCompletion[valueCompletion(option, valueWords)].push_back(optionName);
      }
    }
  }
  std::string valueCases;
  std::vector<std::string> valueOptions;
  for (const auto& [completion, optionNames] : byCompletion) {
    // The same names also form the pattern by which the script skips an option's value while it
    // looks for the subcommand.
    valueOptions.insert(valueOptions.end(), optionNames.begin(), optionNames.end());
    valueCases +=
        "    " + joined(optionNames, "|") + ")\n      " + completion + "\n      return ;;\n";
  }

  std::vector<std::string> subcommandNames;
  std::string optionCases;
  for (const CLI::App* sub : subcommands) {
    subcommandNames.push_back(sub->get_name());
    optionCases +=
        "    " + sub->get_name() + ") words=\"" + joined(offeredNames(sub), " ") + "\" ;;\n";
  }
  // Matches when no subcommand has been typed; it has to come last, since * matches any word.
  optionCases += "    *) words=\"" + joined(offeredNames(&app), " ") + "\" ;;\n";

  // For --name=v the words are --name, = and v. With the cursor on v, prev is =, so the script
  // looks two words back to find --name. In the search for the subcommand, i steps from --name to
  // =, then to v, and the loop's own increment reaches the word after it.
  std::string script =
      R"(# bash completion for @NAME@, written by `@NAME@ --print-bash-completion` from its
# command line: subcommands, option names and the values of code options.
_@NAME@() {
  local cur=${COMP_WORDS[COMP_CWORD]} prev= words sub= i
  ((COMP_CWORD > 0)) && prev=${COMP_WORDS[COMP_CWORD - 1]}
  # bash splits --name=value at the '=': complete the value of --name.
  if [[ $cur == = ]]; then
    cur=
  elif [[ $prev == = ]] && ((COMP_CWORD > 1)); then
    prev=${COMP_WORDS[COMP_CWORD - 2]}
  fi
  case $prev in
@VALUE_CASES@  esac
  # The subcommand is the first word that is neither an option nor an option's value.
  for ((i = 1; i < COMP_CWORD; i++)); do
    case ${COMP_WORDS[i]} in
      @VALUE_OPTIONS@)
        ((i++))
        [[ ${COMP_WORDS[i]} == = ]] && ((i++)) ;;
      @SUBCOMMAND_PATTERN@) sub=${COMP_WORDS[i]}; break ;;
    esac
  done
  case $sub in
@OPTION_CASES@  esac
  if [[ -z $sub && $cur != -* ]]; then
    words="@SUBCOMMANDS@"
  fi
  COMPREPLY=($(compgen -W "$words" -- "$cur"))
}
complete -F _@NAME@ @NAME@
)";
  const TemplateField fields[] = {
      {"@NAME@", name},
      {"@VALUE_CASES@", valueCases},
      {"@VALUE_OPTIONS@", joined(valueOptions, "|")},
      {"@SUBCOMMAND_PATTERN@", joined(subcommandNames, "|")},
      {"@OPTION_CASES@", optionCases},
      {"@SUBCOMMANDS@", joined(subcommandNames, " ")},
  };
  return filledTemplate(std::move(script), fields);
}

}  // namespace qfcli
