#include "cli/command_line.h"

#include "cli/help_formatter.h"
#include "cli/sample_format_text.h"
#include "cli/word_list.h"
#include "engine/module.h"

namespace qfcli {
namespace {

const char* const MODULE_NOTE =
    "--module PATH, before or after the subcommand: the block module to load\n"
    "(default ../lib/quarnelflux.so beside the executable).";

std::string examples(std::initializer_list<const char*> lines) {
  std::string text = "Example" + std::string(lines.size() > 1 ? "s" : "") + ":\n";
  for (const char* line : lines) text += "  " + std::string(line) + "\n";
  return text + "\n" + MODULE_NOTE;
}

void addOutputOptions(CLI::App& command, ModulateCommand& modulate) {
  const std::string group = "Output";
  modulate.outputOption =
      command
          .add_option("--output", modulate.output,
                      "where the samples go, - for standard output (also a terminal, for the "
                      "binary formats); default: standard output")
          ->type_name("FILE")
          // An empty name (an unset shell variable, say) is a mistake rather than a request
          // for standard output.
          ->check(CLI::Validator(
              [](const std::string& path) {
                return path.empty() ? std::string("give a file name, or - for standard output")
                                    : std::string();
              },
              ""))
          ->group(group);
  modulate.formatOption = command.add_option("--format", modulate.format, formatHelp())
                              ->type_name("FORMAT")
                              ->default_str(modulate.format)
                              ->group(group);
  modulate.scaleOption =
      command.add_option("--scale", modulate.scale, scaleHelp())->type_name("S")->group(group);
  modulate.sigmfOption =
      command.add_flag("--sigmf")
          ->description(
              "write a SigMF recording: the samples in NAME.sigmf-data (--output NAME, "
              ".sigmf-data added unless there) and their description in NAME.sigmf-meta; "
              "an --output ending in .sigmf-data does the same; default: off")
          ->group(group);
  command
      .add_option("--tune", modulate.tunes,
                  "STEP:NAME=VALUE: change a model parameter before step STEP, counted from 0 "
                  "(NAME is its option without the dashes, NAME= gives the empty array); "
                  "repeatable, applied in order; default: none")
      ->type_name("STEP:NAME=VALUE")
      ->group(group);
  modulate.progressOption =
      command.add_flag("--progress")
          ->description(
              "show the progress line from the start (the rate and time left once a second "
              "has passed), also when stderr is not a terminal (then one line a second and a "
              "summary); default: off, the line shows on a terminal once a run lasts a "
              "second, unless the samples go to the terminal")
          ->group(group);
  modulate.quietOption = command.add_flag("--quiet")
                             ->description("never show the progress line; default: off")
                             ->group(group);
  modulate.progressOption->excludes(modulate.quietOption);
}

}  // namespace

std::string subcommandNames(const CLI::App& app) {
  std::vector<std::string> names;
  for (const CLI::App* subcommand : app.get_subcommands([](const CLI::App*) { return true; })) {
    names.push_back(subcommand->get_name());
  }
  return wordList(names, "or");
}

CommandLine::CommandLine()
    : app("qfmod: compile and run the quarnelflux baseband modulator block.\n"
          "Exit status: 0 success, 1 usage error (one line on stderr), 2 block or engine error "
          "(its message is the last line of stderr).",
          "qfmod"),
      modulePath(qfengine::defaultModulePath()) {
  app.formatter(std::make_shared<HelpFormatter>());
  app.set_version_flag("--version", "qfmod " QF_VERSION, "print the version and exit");
  app.set_help_flag("-h,--help", "print this help and exit");
  app.require_subcommand(1);
  app.fallthrough();
  app.add_option("--module", modulePath, "block module to load")
      ->type_name("PATH")
      ->default_str("../lib/quarnelflux.so beside the executable");
  app.footer(
      "Run qfmod SUBCOMMAND --help for the options of each, with their defaults.\n\n"
      "Examples:\n"
      "  qfmod modulate --input examples/bits.txt --format cf32 --output qam16.cf32\n"
      "  qfmod modulate --scheme psk --m-ary 4 --random 1000 --seed 7 | head\n"
      "  qfmod plot --input examples/bits.txt --svg qam16.svg\n"
      "  qfmod compile --scheme psk --m-ary 8 --samples-per-symbol 4 --input-dims 12x1\n"
      "  qfmod constellation --scheme qam --m-ary 32 --power-type min-distance\n"
      "  qfmod call '' '' '' 0");

  callApp = app.add_subcommand(
      "call", "call the block's entry as at the host console; prints the 38 sizes entries");
  callApp->add_option("--nlhs", call.nlhs, "left-hand count")->type_name("N")->default_str("1");
  callApp->add_option("ARG", call.args,
                      "right-hand arguments as array literals: '' empty, 1.5, 1,0,-1 row, "
                      "1;0;-1 column, 1,2;3,4 matrix; taken literally even when they begin "
                      "with '-'; default: none");
  callApp->footer(examples({"qfmod call '' '' '' 0"}));

  compileApp =
      app.add_subcommand("compile", "compile a model and print its ports and work vectors as JSON");
  compile.addTo(*compileApp);
  compileApp->footer(
      examples({"qfmod compile --scheme psk --m-ary 8 --samples-per-symbol 4 --input-dims 12x1",
                "qfmod compile --sample-based --samples-per-symbol 8 --sample-time 1"}));

  constellationApp = app.add_subcommand(
      "constellation",
      "print the constellation table after the initial conditions: 're im' or 're' per line");
  constellation.model.addTo(*constellationApp);
  constellationApp
      ->add_flag("--labels", constellation.labels,
                 "after each entry, the bits that select it (bit input only): its label in "
                 "the chosen ordering, the first bit read first, as plot marks it, or - for an "
                 "entry that no k bits reach; default: off")
      ->group("Output");
  constellationApp->footer(
      examples({"qfmod constellation --scheme qam --m-ary 32 --power-type min-distance",
                "qfmod constellation --scheme psk --m-ary 8 --labels"}));

  modulateApp = app.add_subcommand(
      "modulate",
      "modulate bits or integers into complex baseband samples, frame by frame (memory stays "
      "flat whatever the input's length)");
  modulate.model.addTo(*modulateApp);
  modulate.input.addTo(*modulateApp);
  addOutputOptions(*modulateApp, modulate);
  valueWords[modulate.formatOption] = formatWords();
  valueWords[modulate.input.formatOption] = inputFormatWords();
  modulateApp->footer(examples(
      {"qfmod modulate --input examples/bits.txt",
       "qfmod modulate --samples-per-symbol 4 --random 1000000 --format cf32 --output x.cf32",
       "qfmod modulate --scheme psk --m-ary 4 --input-format packed --input bits.bin \\\n"
       "      --format cf32 --output - | your-tool",
       "qfmod modulate --scheme dpsk --m-ary 16 --input-type integer \\\n"
       "      --input examples/integers.txt --tune 3:phase-offset=0.5",
       "qfmod modulate --scheme psk --m-ary 4 --samples-per-symbol 8 --sample-time 1e-6 \\\n"
       "      --random 1000 --format ci16 --output qpsk.sigmf-data"}));

  plotApp = app.add_subcommand(
      "plot",
      "draw one SVG picture: the constellation (each point with its index and, for bit input, "
      "its bit label) beside the I and Q traces of the first symbols");
  plot.model.addTo(*plotApp);
  plot.input.addTo(*plotApp);
  plotApp->get_option("--input")->description(
      "input values whose first symbols the traces show, - for standard input; default: "
      "none, --random with as many symbols as --symbols");
  plotApp->add_option("--svg", plot.svg, "the SVG file to write, - for standard output")
      ->type_name("FILE")
      ->required()
      ->group("Output");
  valueWords[plot.input.formatOption] = inputFormatWords();
  plotApp->add_option("--symbols", plot.symbols, "symbols the I and Q traces show, 1 to 4096")
      ->type_name("COUNT")
      ->default_str("16")
      ->group("Output");
  plotApp->footer(
      examples({"qfmod plot --input examples/bits.txt --svg qam16.svg",
                "qfmod plot --scheme oqpsk --m-ary 4 --samples-per-symbol 4 --random 12 "
                "--svg oqpsk.svg"}));
}

}  // namespace qfcli
