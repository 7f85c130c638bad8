// The subcommands of qfmod. Each returns the exit status on success and throws
// qfengine::UsageError, ModuleError or BlockError otherwise (see main.cpp).
#pragma once

#include <string>
#include <vector>

#include "cli/files/sample_input.h"
#include "cli/options/channel_options.h"
#include "cli/options/input_options.h"
#include "cli/options/model_options.h"
#include "cli/options/packet_options.h"
#include "cli/options/pulse_options.h"
#include "cli/progress.h"
#include "engine/sample_formats.h"

namespace qfcli {

struct CallCommand {
  int nlhs = 1;
  std::vector<std::string> args;
};

struct ModulateCommand {
  ModelOptions model;
  PulseOptions pulse;
  InputOptions input;
  std::string output;
  std::string format = std::string(qfengine::defaultSampleFormat().name);
  std::string scale;
  std::vector<std::string> tunes;
  CLI::Option* outputOption = nullptr;
  CLI::Option* formatOption = nullptr;
  CLI::Option* scaleOption = nullptr;
  CLI::Option* sigmfOption = nullptr;
  CLI::Option* progressOption = nullptr;
  CLI::Option* quietOption = nullptr;
  CLI::Option* flushOption = nullptr;
  CLI::Option* noFlushOption = nullptr;
  PacketOptions packets;
  std::string gap = "0";
  CLI::Option* gapOption = nullptr;

  ProgressMode progressMode() const;
};

struct ConstellationCommand {
  ModelOptions model;
  bool labels = false;  // each entry's bit label after its value
};

struct PlotCommand {
  ModelOptions model;
  PulseOptions pulse;
  InputOptions input;
  std::string svg;
  std::string symbols = "16";
  std::string received;         // received symbols' values (cf32) to draw over the constellation
  std::string receivedSamples;  // received samples (cf32) whose eye after the filter is drawn
  CLI::Option* spectrumOption = nullptr;
  CLI::Option* eyeOption = nullptr;
  CLI::Option* matchedEyeOption = nullptr;
};

struct DemodulateCommand {
  SampleInputOptions samples;
  PulseOptions pulse;
  CLI::Option* tailOption = nullptr;
  CLI::Option* noTailOption = nullptr;
  std::string output;
  std::string format = "text";
  std::string noiseVariance = "1";
  CLI::Option* outputOption = nullptr;
  CLI::Option* formatOption = nullptr;
  CLI::Option* llrOption = nullptr;
  CLI::Option* noiseVarianceOption = nullptr;
  std::string symbols;  // a file for the symbols' values as cf32
  CLI::Option* reportOption = nullptr;
  CLI::Option* syncOption = nullptr;
};

struct ReceiveCommand {
  SampleInputOptions samples;
  PulseOptions pulse;
  PacketOptions packets;
  std::string output;
  std::string report;
  std::string threshold;
  CLI::Option* outputOption = nullptr;
  CLI::Option* reportOption = nullptr;
  CLI::Option* annotateOption = nullptr;
  CLI::Option* thresholdOption = nullptr;
};

// The noise's standard deviations, on each part, above the signal's peak that the channel's
// default scale of an integer output leaves room for: a part clips with a probability of
// about 3e-7, and each clipped sample is reported.
inline constexpr int CHANNEL_NOISE_DEVIATIONS = 5;

struct ChannelCommand {
  SampleInputOptions samples;
  ChannelOptions impairments;
  std::string output;
  std::string format;
  std::string ebn0;
  std::string esn0;
  std::string snr;
  std::string seed = "1";
  CLI::Option* outputOption = nullptr;
  CLI::Option* formatOption = nullptr;
  CLI::Option* ebn0Option = nullptr;
  CLI::Option* esn0Option = nullptr;
  CLI::Option* snrOption = nullptr;
};

struct BerCommand {
  ModelOptions model;
  PulseOptions pulse;
  LinkChannelOptions channel;
  std::string ebN0 = "0:10";
  std::string minErrors = "100";
  std::string maxBits = "100000000";
  std::string seed = "1";
  std::string threads = "0";
  std::string svg;
  CLI::Option* progressOption = nullptr;
  CLI::Option* quietOption = nullptr;
};

// The progress line that --progress (forced on) and --quiet (never) ask for.
ProgressMode progressModeOf(const CLI::Option* progressOption, const CLI::Option* quietOption);

// call ARG...: the console call; prints the 38 entries of the sizes vector.
int runCall(const std::string& modulePath, const CallCommand& command);
// compile: one JSON object describing the compiled ports and work vectors.
int runCompile(const std::string& modulePath, const ModelOptions& model);
// constellation: the constellation work vector after the initial conditions, with --labels
// each entry's bit label.
int runConstellation(const std::string& modulePath, const ConstellationCommand& command);
// modulate: a whole run from an input to an output stream, frame by frame.
int runModulate(const std::string& modulePath, const ModulateCommand& command);
// demodulate: samples back into the input values that made them, or soft bits.
int runDemodulate(const std::string& modulePath, const DemodulateCommand& command);
// receive: the packets found in samples that start anywhere: the payloads whose CRC passes,
// a JSON line a packet with --report, annotations in the recording with --annotate.
int runReceive(const std::string& modulePath, const ReceiveCommand& command);
// channel: samples through seeded impairments and white Gaussian noise.
int runChannel(const std::string& modulePath, const ChannelCommand& command);
// ber: the bit-error rate at each Eb/N0 through a white Gaussian noise channel, flat fading
// if asked, and the demodulator, beside the theory; an SVG curve when asked.
int runBer(const std::string& modulePath, const BerCommand& command);
// plot: one SVG picture of the constellation and the first symbols' I and Q traces.
int runPlot(const std::string& modulePath, const PlotCommand& command);

}  // namespace qfcli
