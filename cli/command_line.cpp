/*
 * Builds the whole command line with CLI11 and ties each subcommand to the function that runs it.
 * The constructor sets up the application, then walks one static table and lets each row's adder
 * register its options, which write into the settings that CommandLine holds for that subcommand.
 * After a parse, parsedSubcommand finds the row that was named, and its runner passes the module
 * path and those settings on. The adders also keep option pointers, which serve to make options
 * exclude each other, to reword help and to key valueWords.
 */
#include "cli/command_line.h"

#include <stdexcept>

#include "cli/generated/help_formatter.h"
#include "cli/options/sample_format_text.h"
#include "cli/options/word_list.h"
#include "engine/module.h"
#include "sync/packet_format.h"

namespace qfcli {
namespace {

// Printed under the examples of each subcommand, because --module belongs to the application and
// so is not among a subcommand's own options.
const char* const MODULE_NOTE =
    "--module PATH, before or after the subcommand: the block module to load\n"
    "(default ../lib/quarnelflux.so beside the executable).";

// One entry gives the heading Example, more give Examples. Only the first line of an entry is
// indented here, by two spaces, so an entry of several lines carries the indentation of the later
// ones itself, six spaces after each backslash and newline.
std::string examples(std::initializer_list<const char*> lines) {
  std::string text = "Example" + std::string(lines.size() > 1 ? "s" : "") + ":\n";
  for (const char* line : lines) text += "  " + std::string(line) + "\n";
  return text + "\n" + MODULE_NOTE;
}

// The flags registered here bind no variable, so whether one was given can be learnt only from the
// option pointer kept for it in ModulateCommand.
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
  // The default in the help is read from the field itself, so it follows a change of the field's
  // initial value. default_str only sets the text shown; an option that is not given leaves its
  // field as it was.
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
  modulate.quietOption =
      command.add_flag("--quiet")
          ->description(
              "never show the progress line, notes or warnings (errors and counts of "
              "clipped samples still show); default: off")
          ->group(group);
  // CLI11 records an exclusion on both options, so one call is enough and it may sit on either,
  // but both options must exist by then.
  modulate.progressOption->excludes(modulate.quietOption);
  // Together with --no-flush this has three states: on, off, and neither given, which can be told
  // from an explicit --flush. By the formula in the help, 10 symbols at N = 4 with a span of 8
  // give 9 x 4 + 8 x 4 + 1 = 69 samples, against 10 x 4 = 40 without the tail.
  modulate.flushOption =
      command.add_flag("--flush")
          ->description(
              "with a shaped pulse: after the input ends, write the filter's tail, so that "
              "the last symbol's pulse ends in the output (the whole convolution: "
              "(symbols - 1) x N + span x N + 1 samples, one more when span x N is odd; for "
              "OQPSK N and span x N doubled, and N more); default: on")
          ->group(group);
  modulate.noFlushOption =
      command.add_flag("--no-flush")
          ->description(
              "with a shaped pulse: leave the filter's tail out, N samples a symbol; a "
              "receiver then cannot decide the last symbols, whose pulses are cut; default: off")
          ->excludes(modulate.flushOption)
          ->group(group);
}

// Shared by demodulate, receive and channel. A comma follows the text in what directly, so that
// text must not end with a full stop. The parser writes into output later, so the string has to
// outlive the parse and stay in place.
CLI::Option* addSamplesOutput(CLI::App& command, std::string& output, const std::string& what) {
  return command
      .add_option("--output", output,
                  what +
                      ", - for standard output (also a terminal, for the binary formats); "
                      "default: standard output")
      ->type_name("FILE")
      ->group("Output");
}

void addDemodulateOptions(CLI::App& command, DemodulateCommand& demodulate) {
  demodulate.samples.addTo(command);
  demodulate.pulse.addTo(command);
  demodulate.tailOption =
      command.add_flag("--tail")
          ->description(
              "with a shaped pulse: the samples end with the filter's tail, as modulate "
              "writes it by default (a recording says itself whether it does); default: on")
          ->group("Pulse");
  demodulate.noTailOption =
      command.add_flag("--no-tail")
          ->description(
              "with a shaped pulse: the samples end without the filter's tail, as modulate "
              "--no-flush writes them: the last symbols, whose pulses are cut, are not "
              "decided, and a note says how many; default: off")
          ->excludes(demodulate.tailOption)
          ->group("Pulse");
  const std::string group = "Output";
  demodulate.outputOption = addSamplesOutput(command, demodulate.output, "where the values go");
  // The values are written in formats that modulate reads as input, so a demodulated stream can be
  // modulated again. With packed, 10 bits fill one byte and 2 bits of a second, whose other 6 are
  // 0.
  demodulate.formatOption =
      command
          .add_option("--format", demodulate.format,
                      "the values' format, one that modulate --input-format reads: text (one "
                      "symbol's values a line), bits (one symbol's bits a line), f64, packed "
                      "(the last byte filled up with 0 bits) or u8")
          ->type_name("FORMAT")
          ->default_str(demodulate.format)
          ->group(group);
  // The sign favours 1 when positive: a bit with P(1) = 0.9 stands at ln 0.9 - ln 0.1, about +2.2,
  // and one with P(1) = 0.1 at about -2.2. A decoder that expects ln P(0) - ln P(1) needs the
  // signs turned.
  demodulate.llrOption =
      command.add_flag("--llr")
          ->description(
              "write soft bits instead, k a symbol in the order the bits are read, as "
              "little-endian float32: max-log LLR = ln P(1) - ln P(0), so a positive value "
              "favours 1; default: off")
          ->group(group);
  demodulate.noiseVarianceOption =
      command
          .add_option("--noise-variance", demodulate.noiseVariance,
                      "the LLRs' scale: E|w|^2, the complex noise variance of one sample (N0 at "
                      "one sample a unit of time)")
          ->type_name("V")
          ->default_str(demodulate.noiseVariance)
          ->group(group);
  const std::string measures = "Measures";
  demodulate.reportOption =
      command.add_flag("--report")
          ->description(
              "after the run, print the symbols' measures on stderr, one a line, against the "
              "points decided (decision-directed): EVM rms (% and dB) and peak, relative to "
              "the constellation's RMS; MER; SNR, the symbols' Es/N0 after the matched "
              "filter with the channel's gain taken out; the M2M4 estimate of it; the gain; "
              "default: off")
          ->group(measures);
  command
      .add_option("--symbols", demodulate.symbols,
                  "also write the symbols' values (the matched filter's output at each symbol "
                  "instant, before DPSK's differential step) to this file as cf32; default: "
                  "none")
      ->type_name("FILE")
      ->group(measures);
  // Listed under Pulse though it is registered after the measures, since the group's name and not
  // the place in the code decides the heading. The rotation left over is a multiple of 90 degrees
  // for 4-PSK and of 45 for 8-PSK.
  demodulate.syncOption =
      command.add_flag("--sync")
          ->description(
              "recover gain, carrier and timing first, for samples that are not aligned (a "
              "capture): needs a shaped pulse at 2 or more samples a symbol; the decisions "
              "may be turned by a multiple of the alphabet's symmetry, which stderr names "
              "(DPSK is decided from the steps between the recovered symbols, which leaves "
              "no rotation); default: off, the samples as modulate wrote them")
          ->group("Pulse");
}

// samples.addTo must come before the rest, because the end of this function rewords the scale
// option that it created.
void addChannelOptions(CLI::App& command, ChannelCommand& channel) {
  channel.samples.addTo(command);
  channel.impairments.addTo(command);
  const std::string group = "Noise";
  // The three ways to state the level differ by the bits and the samples of a symbol. With k = 4
  // and N = 8, an Eb/N0 of 8 dB is an Es/N0 of 8 + 10 log10 4 = 14.02 dB and an SNR of 14.02 - 10
  // log10 8 = 4.99 dB.
  channel.ebn0Option =
      command
          .add_option("--ebn0", channel.ebn0,
                      "Eb/N0 in dB: the energy of a bit, the signal's average power times the "
                      "samples of a symbol (N, 2N for OQPSK) over k, against N0, the noise "
                      "variance of one sample")
          ->type_name("DB")
          ->group(group);
  channel.esn0Option =
      command
          .add_option("--esn0", channel.esn0,
                      "Es/N0 in dB: the same for a symbol's energy (Eb/N0 times k)")
          ->type_name("DB")
          ->group(group);
  channel.snrOption = command
                          .add_option("--snr", channel.snr,
                                      "signal-to-noise ratio of one sample in dB: the signal's "
                                      "average power over the noise variance")
                          ->type_name("DB")
                          ->group(group);
  // Two statements cover all three pairs, as an exclusion holds both ways: Eb/N0 with each of the
  // others, then Es/N0 with SNR. None of them is marked required here.
  channel.ebn0Option->excludes(channel.esn0Option)->excludes(channel.snrOption);
  channel.esn0Option->excludes(channel.snrOption);
  command
      .add_option("--seed", channel.seed,
                  "the seed of the noise and of every impairment, 0 to 2^64 - 1: the same seed "
                  "gives the same samples on every machine")
      ->type_name("S")
      ->default_str(channel.seed)
      ->group(group);
  channel.outputOption =
      addSamplesOutput(command, channel.output,
                       "where the noisy samples go (a SigMF recording in and NAME.sigmf-data "
                       "out writes a recording)");
  channel.formatOption =
      command
          .add_option("--format", channel.format,
                      "the output's sample format (" + formatChoices() + "); default: the input's")
          ->type_name("FORMAT")
          ->group("Output");
  // The one --scale option serves both the samples read and the samples written, so the general
  // description it got from samples.addTo is replaced. The number of deviations is taken from the
  // constant, which keeps the help in step with it.
  channel.samples.scaleOption->description(
      "what " + integerFormatNames() +
      " parts are multiplied by: the output's, and a file of samples' (a recording is read "
      "with its own); default for the output: full scale at the signal's peak plus " +
      std::to_string(CHANNEL_NOISE_DEVIATIONS) +
      " standard deviations of the noise on each part, so that clipping is rare (and "
      "reported); for a file of samples, what modulate takes by default for the model");
}

}  // namespace

// The filter that accepts everything makes CLI11 list each registered subcommand; without a filter
// it returns only those the parse has met. The names keep the order of registration, which for
// CommandLine is that of the table.
std::string subcommandNames(const CLI::App& app) {
  std::vector<std::string> names;
  for (const CLI::App* subcommand : app.get_subcommands([](const CLI::App*) { return true; })) {
    names.push_back(subcommand->get_name());
  }
  return wordList(names, "or");
}

// CLI11 keeps references to modulePath and to the settings fields, so a CommandLine has to stay
// where it was built until the parse is over. The loop over the table comes last because a new
// subcommand copies the application's formatter, help flag and fall-through setting at the moment
// it is added.
CommandLine::CommandLine()
    : app("qfmod: compile and run the quarnelflux baseband modulator block.\n"
          "Exit status: 0 success, 1 usage error (one line on stderr), 2 block or engine error "
          "(its message is the last line of stderr).",
          "qfmod"),
      modulePath(qfengine::defaultModulePath()) {
  app.formatter(std::make_shared<HelpFormatter>());
  app.set_version_flag("--version", "qfmod " QF_VERSION, "print the version and exit");
  app.set_help_flag("-h,--help", "print this help and exit");
  // Exactly one, neither none nor two; parsedSubcommand relies on it.
  app.require_subcommand(1);
  // Lets an option unknown to the subcommand be looked up in the application, so that --module
  // also works after the subcommand. findOption in the argument normalizer climbs to the parent in
  // the same way.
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
      "  qfmod ber --scheme qam --m-ary 16 --ebn0 0:12 --svg qam16-ber.svg\n"
      "  qfmod compile --scheme psk --m-ary 8 --samples-per-symbol 4 --input-dims 12x1\n"
      "  qfmod constellation --scheme qam --m-ary 32 --power-type min-distance\n"
      "  qfmod call '' '' '' 0");

  // The row holds a pointer to a member function, called on this object with the subcommand CLI11
  // has just created. The application owns that subcommand, so the reference stays good after the
  // loop.
  for (const Subcommand& subcommand : subcommands()) {
    (this->*subcommand.addOptions)(*app.add_subcommand(subcommand.name, subcommand.summary));
  }
}

// The table is a static local, built on the first call, so the span and references into it stay
// valid after the return. The runners capture nothing and get the parsed line as an argument,
// which lets one table serve any CommandLine. A new subcommand needs a row, an adder and a
// settings member; its registration and dispatch then follow from the row.
std::span<const Subcommand> CommandLine::subcommands() {
  static const Subcommand table[] = {
      {"call", "call the block's entry as at the host console; prints the 38 sizes entries",
       &CommandLine::addCall,
       [](const CommandLine& line) { return runCall(line.modulePath, line.call); }},
      {"compile", "compile a model and print its ports and work vectors as JSON",
       &CommandLine::addCompile,
       [](const CommandLine& line) { return runCompile(line.modulePath, line.compile); }},
      {"constellation",
       "print the constellation table after the initial conditions: 're im' or 're' per line",
       &CommandLine::addConstellation,
       [](const CommandLine& line) {
         return runConstellation(line.modulePath, line.constellation);
       }},
      {"modulate",
       "modulate bits or integers into complex baseband samples, frame by frame (memory stays "
       "flat whatever the input's length)",
       &CommandLine::addModulate,
       [](const CommandLine& line) { return runModulate(line.modulePath, line.modulate); }},
      {"plot",
       "draw one SVG picture: the constellation (each point with its index and, for bit input, "
       "its bit label) beside the I and Q traces of the first symbols",
       &CommandLine::addPlot,
       [](const CommandLine& line) { return runPlot(line.modulePath, line.plot); }},
      {"demodulate",
       "turn samples back into the input values that made them (nearest point of the model's "
       "table, each symbol the mean of its samples; a shaped signal (--pulse) goes through "
       "its matched filter and each symbol is read at its instant), or into soft bits",
       &CommandLine::addDemodulate,
       [](const CommandLine& line) { return runDemodulate(line.modulePath, line.demodulate); }},
      {"receive",
       "find the packets that modulate --packet-bytes sends in samples that start anywhere, "
       "with any gain, carrier offset, phase and clock offset, and write the payloads whose "
       "CRC passes",
       &CommandLine::addReceive,
       [](const CommandLine& line) { return runReceive(line.modulePath, line.receive); }},
      {"channel",
       "add white Gaussian noise to samples at a given Eb/N0, Es/N0 or SNR, seeded "
       "(the model options give N, k and the signal's power: the mean power of its points)",
       &CommandLine::addChannel,
       [](const CommandLine& line) { return runChannel(line.modulePath, line.channel); }},
      {"ber",
       "measure the bit-error rate at each Eb/N0: random bits through the block, white "
       "Gaussian noise and the demodulator, counted until enough errors; a table beside the "
       "theory, and an SVG curve with --svg",
       &CommandLine::addBer,
       [](const CommandLine& line) { return runBer(line.modulePath, line.ber); }},
  };
  return table;
}

// Goes through the table in order and returns the first row whose subcommand the parse has met:
// after qfmod ber it passes eight rows and returns the ninth. The reference points into the static
// table, so it does not depend on this object's lifetime.
const Subcommand& CommandLine::parsedSubcommand() const {
  for (const Subcommand& subcommand : subcommands()) {
    if (app.got_subcommand(subcommand.name)) return subcommand;
  }
  // A successful parse has met exactly one subcommand, so this is reached only when the question
  // is put without one, for instance after a parse that stopped at --version.
  throw std::logic_error("the command line names no subcommand");
}

// Array literals such as -1 look like options to CLI11. normalizeArguments puts them behind a
// "--", which keeps them positionals wherever --nlhs stands on the line.
void CommandLine::addCall(CLI::App& command) {
  command.add_option("--nlhs", call.nlhs, "left-hand count")->type_name("N")->default_str("1");
  // An empty argument counts as a literal of its own, so call '' '' '' 0 passes four right-hand
  // arguments.
  command.add_option("ARG", call.args,
                     "right-hand arguments as array literals: '' empty, 1.5, 1,0,-1 row, "
                     "1;0;-1 column, 1,2;3,4 matrix; taken literally even when they begin "
                     "with '-'; default: none");
  command.footer(examples({"qfmod call '' '' '' 0"}));
}

void CommandLine::addCompile(CLI::App& command) {
  compile.addTo(command);
  command.footer(
      examples({"qfmod compile --scheme psk --m-ary 8 --samples-per-symbol 4 --input-dims 12x1",
                "qfmod compile --sample-based --samples-per-symbol 8 --sample-time 1"}));
}

void CommandLine::addConstellation(CLI::App& command) {
  constellation.model.addTo(command);
  command
      .add_flag("--labels", constellation.labels,
                "after each entry, the bits that select it (bit input only): its label in "
                "the chosen ordering, the first bit read first, as plot marks it, or - for an "
                "entry that no k bits reach; default: off")
      ->group("Output");
  command.footer(examples({"qfmod constellation --scheme qam --m-ary 32 --power-type min-distance",
                           "qfmod constellation --scheme psk --m-ary 8 --labels"}));
}

void CommandLine::addModulate(CLI::App& command) {
  modulate.model.addTo(command);
  modulate.pulse.addTo(command);
  modulate.input.addTo(command);
  addOutputOptions(command, modulate);
  // The upper limit in the text comes from MAX_PAYLOAD_BYTES, so the help follows the packet
  // format. At 8 bits to a byte, --packet-bytes 200 takes 1600 input bits for a payload.
  modulate.packets.addTo(command,
                         "send packets: the input's bits, 8 to a byte (--input-format packed "
                         "takes a file's bytes as they are), cut into payloads of N bytes, 1 to " +
                             std::to_string(qfsync::MAX_PAYLOAD_BYTES) +
                             ", each framed with a preamble, a header and a CRC-32 and shaped "
                             "whole (needs a shaped pulse at 2 or more samples a symbol); a "
                             "recording annotates each packet; default: off, one stream",
                         true);
  modulate.gapOption = command
                           .add_option("--gap", modulate.gap,
                                       "with --packet-bytes: samples of silence between packets")
                           ->type_name("SAMPLES")
                           ->default_str(modulate.gap)
                           ->group("Packets");
  // Two lists, because the samples written and the values read have different formats: formatWords
  // goes with the samples, inputFormatWords with the input values. The keys are pointers, so these
  // assignments must come after the calls that create the options.
  valueWords[modulate.formatOption] = formatWords();
  valueWords[modulate.input.formatOption] = inputFormatWords();
  command.footer(examples(
      {"qfmod modulate --input examples/bits.txt",
       "qfmod modulate --samples-per-symbol 4 --random 1000000 --format cf32 --output x.cf32",
       "qfmod modulate --scheme psk --m-ary 4 --input-format packed --input bits.bin \\\n"
       "      --format cf32 --output - | your-tool",
       "qfmod modulate --scheme dpsk --m-ary 16 --input-type integer \\\n"
       "      --input examples/integers.txt --tune 3:phase-offset=0.5",
       "qfmod modulate --scheme psk --m-ary 4 --samples-per-symbol 8 --sample-rate 8e6 \\\n"
       "      --random 1000 --format ci16 --output qpsk.sigmf-data",
       "qfmod modulate --samples-per-symbol 8 --pulse rrc --rolloff 0.35 --random 1000 \\\n"
       "      --output qam16-rrc.sigmf-data",
       "qfmod modulate --scheme psk --m-ary 4 --samples-per-symbol 4 --pulse rrc \\\n"
       "      --input-format packed --input data.bin --packet-bytes 200 --gap 1000 \\\n"
       "      --output packets.sigmf-data"}));
}

void CommandLine::addPlot(CLI::App& command) {
  plot.model.addTo(command);
  plot.pulse.addTo(command);
  plot.input.addTo(command);
  // plot describes --input in its own way, since here the input may be left out. get_option throws
  // when the name is unknown, so plot.input.addTo has to come first and has to keep registering
  // --input.
  command.get_option("--input")->description(
      "input values whose first symbols the traces show, - for standard input; default: "
      "none, --random with as many symbols as --symbols");
  command.add_option("--svg", plot.svg, "the SVG file to write, - for standard output")
      ->type_name("FILE")
      ->required()
      ->group("Output");
  valueWords[plot.input.formatOption] = inputFormatWords();
  // The 16 is text for the help alone; the count used without the option is the initial value of
  // plot.symbols, and the two have to be changed together. The same holds for the other literal
  // defaults, such as those of --nlhs, --threshold and --max-bits.
  command.add_option("--symbols", plot.symbols, "symbols the I and Q traces show, 1 to 4096")
      ->type_name("COUNT")
      ->default_str("16")
      ->group("Output");
  plot.spectrumOption =
      command.add_flag("--spectrum")
          ->description(
              "add the power spectral density of 4096 symbols' output (Welch: Hann windows "
              "overlapping by half, in dB; the frequency in Hz when --sample-time or "
              "--output-sample-time is given, else in cycles a sample), with a shaped pulse "
              "beside the rectangular one's; default: off")
          ->group("Output");
  command
      .add_option("--received", plot.received,
                  "draw these received symbols' values over the constellation: cf32, as "
                  "qfmod demodulate --symbols writes them (the matched filter's output at the "
                  "symbol instants), the first 20000; default: none")
      ->type_name("FILE")
      ->group("Output");
  // A trace covers two symbol periods, so at N = 8 the symbol instants lie 0.5 x 8 = 4 and 1.5 x 8
  // = 12 samples from its left edge.
  plot.eyeOption = command.add_flag("--eye")
                       ->description(
                           "add the eye diagram of I: 300 traces of two symbol "
                           "periods, the symbol instants at 0.5 and 1.5; default: off")
                       ->group("Output");
  // Does not exclude --eye, and the last example below asks for both. An rrc pulse opens fully
  // only here: the pulse and its matched filter together make the raised cosine, which is free of
  // interference between symbols at the instants.
  plot.matchedEyeOption =
      command.add_flag("--matched-eye")
          ->description(
              "add the eye diagram of I after the receiver's matched filter (the pulse's, or "
              "for rect the mean over a symbol), in a row below: the sent signal's, the eye a "
              "perfect receiver sees (open at the instants for rrc), or with "
              "--received-samples those samples'; 300 traces of two symbol periods after the "
              "first span, the instants where the receiver takes them, at 0.5 and 1.5; "
              "default: off")
          ->group("Output");
  // Takes samples, not symbols: for 1000 symbols at N = 8 a file for --received holds 1000 values
  // and one for this option about 8000. The matched filter is still to be applied to them.
  command
      .add_option("--received-samples", plot.receivedSamples,
                  "draw the eye after the matched filter of these samples instead of the sent "
                  "signal's (implies --matched-eye): at the output rate of the model and pulse "
                  "given, from the stream's first sample; a SigMF recording (NAME.sigmf-data or "
                  "NAME.sigmf-meta) in its own format, any other file as cf32 (modulate --format "
                  "cf32); default: none")
      ->type_name("FILE")
      ->group("Output");
  command.footer(examples(
      {"qfmod plot --input examples/bits.txt --svg qam16.svg",
       "qfmod plot --scheme oqpsk --m-ary 4 --samples-per-symbol 4 --random 12 --svg oqpsk.svg",
       "qfmod plot --samples-per-symbol 8 --pulse rrc --spectrum --eye --svg rrc.svg",
       "qfmod plot --samples-per-symbol 4 --received symbols.cf32 --svg received.svg",
       "qfmod plot --samples-per-symbol 8 --pulse rrc --eye --matched-eye --svg eyes.svg"}));
}

void CommandLine::addDemodulate(CLI::App& command) {
  addDemodulateOptions(command, demodulate);
  // The lists are the other way round from modulate's, since here samples come in and values go
  // out.
  valueWords[demodulate.samples.formatOption] = formatWords();
  valueWords[demodulate.formatOption] = inputFormatWords();
  // One example over two lines, named so that it reads as one among the others.
  const char* const twoLines =
      "qfmod modulate --samples-per-symbol 4 --input examples/bits.txt --format cf32 \\\n"
      "      --output - | qfmod demodulate --samples-per-symbol 4 --input-format cf32";
  command.footer(
      examples({"qfmod modulate --random 1000 | qfmod demodulate", twoLines,
                "qfmod demodulate rec.sigmf-data --format bits",
                "qfmod demodulate rec.sigmf-data --llr --noise-variance 0.1 --output llr.f32",
                "qfmod demodulate noisy.sigmf-data --report --symbols symbols.cf32"}));
}

void CommandLine::addReceive(CLI::App& command) {
  receive.samples.addTo(command);
  receive.pulse.addTo(command);
  // The same set of options as in modulate, with another text and false as the last argument: here
  // the size is a limit, not the length to cut to. With a limit of 200, a header announcing 201
  // bytes counts as failed.
  receive.packets.addTo(command,
                        "the longest payload taken, in bytes (a link of fixed packets gives "
                        "the size modulate sent); a header announcing more is counted as "
                        "failed; default: " +
                            std::to_string(qfsync::MAX_PAYLOAD_BYTES),
                        false);
  receive.thresholdOption =
      command
          .add_option("--threshold", receive.threshold,
                      "the preamble detector's threshold, 0 to 1: lower finds weaker packets "
                      "and lets noise through more often")
          ->type_name("T")
          ->default_str("0.4")
          ->group("Packets");
  const std::string group = "Output";
  receive.outputOption = addSamplesOutput(
      command, receive.output, "where the payloads of the packets whose CRC passes go, in order");
  // Takes a file, where demodulate's --report is a flag. Each packet found gets an entry, so those
  // with a failed CRC appear here though their payloads are left out of --output. A carrier_offset
  // of 0.01 cycles a sample is 10 kHz at 1e6 samples a second.
  receive.reportOption =
      command
          .add_option("--report", receive.report,
                      "also write one JSON object a line for each packet found: sequence, "
                      "crc_ok, bytes, start and sample_count (samples from the input's first), "
                      "first_symbol, timing_offset (a fraction of a sample), carrier_offset "
                      "(cycles a sample; carrier_offset_hz too when the recording has a rate), "
                      "phase (radians), gain, symbol_period, snr_db, evm and "
                      "detection_metric; - for standard output; default: none")
          ->type_name("FILE")
          ->group(group);
  receive.annotateOption =
      command.add_flag("--annotate")
          ->description(
              "write an annotation of each packet found (core:sample_start, core:sample_count, "
              "core:label, and core:freq_lower_edge and core:freq_upper_edge when the recording "
              "has a rate) into the input recording's metadata, in place of those an earlier "
              "run wrote; default: off")
          ->group(group);
  valueWords[receive.samples.formatOption] = formatWords();
  command.footer(
      examples({"qfmod receive packets.sigmf-data --output payloads.bin --report packets.jsonl",
                "qfmod receive capture.cf32 --input-format cf32 --scheme psk --m-ary 4 \\\n"
                "      --samples-per-symbol 4 --pulse rrc --packet-bytes 200 --output payloads.bin",
                "qfmod receive capture.sigmf-data --annotate --output /dev/null"}));
}

void CommandLine::addChannel(CLI::App& command) {
  addChannelOptions(command, channel);
  valueWords[channel.samples.formatOption] = formatWords();
  // Samples come in and samples go out, so both format options take the same words.
  valueWords[channel.formatOption] = formatWords();
  command.footer(
      examples({"qfmod modulate --random 1000 | qfmod channel --ebn0 8 | qfmod demodulate",
                "qfmod channel rec.sigmf-data --esn0 12 --seed 3 --output noisy.sigmf-data"}));
}

// The bits are random ones made by the run, so no input options are registered, and the model is
// added through addParametersTo where modulate and plot call addTo.
void CommandLine::addBer(CLI::App& command) {
  ber.model.addParametersTo(command);
  ber.pulse.addTo(command);
  ber.channel.addTo(command);
  const std::string measure = "Measurement";
  // Holds a list, where channel's --ebn0 is a single level: 4,8,10 names three points, and 0:30:5
  // goes up from 0 in steps of 5 dB.
  command
      .add_option("--ebn0", ber.ebN0,
                  "Eb/N0 points in dB: values and ranges FROM:TO (1 dB steps) or "
                  "FROM:TO:STEP, separated by commas")
      ->type_name("LIST")
      ->default_str(ber.ebN0)
      ->group(measure);
  command
      .add_option("--min-errors", ber.minErrors,
                  "bit errors after which a point stops (at the end of a block of symbols)")
      ->type_name("COUNT")
      ->default_str(ber.minErrors)
      ->group(measure);
  // Bounds the time spent at high Eb/N0, where errors are rare: at an error rate of 1e-7, 1e8 bits
  // hold about 10 errors, so waiting for 100 would take ten times as many.
  command.add_option("--max-bits", ber.maxBits, "bits after which a point stops, 1e8 allowed")
      ->type_name("COUNT")
      ->default_str("1e8")
      ->group(measure);
  // A block's seed does not depend on the thread that runs the block, which is why --threads
  // changes the time taken and not the counts.
  command
      .add_option("--seed", ber.seed,
                  "seed of the bits and the noise: each block of symbols draws from its own "
                  "seed made from it, so the counts are the same on any number of threads")
      ->type_name("N")
      ->default_str(ber.seed)
      ->group(measure);
  command.add_option("--threads", ber.threads, "threads that run blocks, 0 for one a core")
      ->type_name("N")
      ->default_str(ber.threads)
      ->group(measure);
  command
      .add_option("--svg", ber.svg,
                  "also draw the curve with the theory into this SVG file; default: none")
      ->type_name("FILE")
      ->group("Output");
  ber.progressOption = command.add_flag("--progress")
                           ->description(
                               "show the progress line from the start, also when stderr is not a "
                               "terminal; default: on a terminal once the run lasts a second")
                           ->group("Output");
  ber.quietOption = command.add_flag("--quiet")
                        ->description(
                            "never show the progress line, notes or warnings (errors and counts of "
                            "clipped samples still show); default: off")
                        ->group("Output");
  ber.progressOption->excludes(ber.quietOption);
  command.footer(examples(
      {"qfmod ber --scheme qam --m-ary 16 --ebn0 0:12 --svg qam16-ber.svg",
       "qfmod ber --scheme psk --m-ary 8 --ebn0 4,8,10 --min-errors 1000 --threads 4",
       "qfmod ber --scheme psk --m-ary 4 --ebn0 0:30:5 --channel rayleigh --doppler 0.01"}));
}

}  // namespace qfcli
