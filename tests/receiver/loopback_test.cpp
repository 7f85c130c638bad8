// The block's output demodulated without noise gives back the block's input exactly, for
// every scheme, input type, ordering, signal mode and samples per symbol.
#include <gtest/gtest.h>

#include <random>
#include <string>
#include <vector>

#include "engine/run.h"
#include "engine/symbol_alphabet.h"
#include "receiver/demodulator.h"
#include "tests/engine/block_module.h"

namespace {

struct Case {
  const char* scheme;
  const char* mAry;
  const char* extra;  // another option, "name=value", or ""
};

// Tables that slice on a grid, on a circle, and by search; square and cross QAM; a
// rotated grid; a general constellation of distinct points (with more points than bit
// input reaches).
const Case CASES[] = {
    {"psk", "2", ""},
    {"psk", "8", ""},
    {"psk", "8", "phase-offset=0.3"},
    {"psk", "5", ""},
    {"dpsk", "4", ""},
    {"dpsk", "8", "phase-offset=-0.5"},
    {"pam", "4", ""},
    {"pam", "8", "power-type=min-distance"},
    {"qam", "2", ""},
    {"qam", "4", ""},
    {"qam", "16", ""},
    {"qam", "64", "phase-offset=0.4"},
    {"qam", "8", ""},
    {"qam", "32", ""},
    {"qam", "128", ""},
    {"oqpsk", "4", ""},
    {"oqpsk", "4", "phase-offset=0.2"},
    {"general", "4", ""},
    {"general", "5", "const-real=1,0,-1,0.5,2"},
};

std::vector<double> randomInput(const qfengine::SymbolAlphabet& alphabet, size_t symbols,
                                std::mt19937_64& random) {
  std::vector<double> values;
  for (size_t i = 0; i < symbols; ++i) {
    if (alphabet.bitInput) {
      for (int32_t b = 0; b < alphabet.bits; ++b) values.push_back(double(random() & 1));
    } else {
      values.push_back(double(random() % alphabet.tableSize));
    }
  }
  return values;
}

TEST(Loopback, EveryModelGivesBackItsInput) {
  std::mt19937_64 random(5);
  size_t models = 0;
  for (const Case& c : CASES) {
    for (const char* inputType : {"bit", "integer"}) {
      // Bit input takes a power of two of points (the M given is the general one's count).
      const int mAry = std::stoi(c.mAry);
      if (std::string(inputType) == "bit" && (mAry & (mAry - 1)) != 0) continue;
      for (const char* ordering : {"gray", "binary"}) {
        for (const char* n : {"1", "3"}) {
          for (bool sampleBased : {false, true}) {
            std::string extraName;
            std::string extraValue;
            if (*c.extra != '\0') {
              const std::string extra = c.extra;
              extraName = extra.substr(0, extra.find('='));
              extraValue = extra.substr(extra.find('=') + 1);
            }
            std::string imag;
            if (std::string(c.scheme) == "general" && extraName == "const-real") {
              imag = "0,1,0,-0.5,1";
            }
            qfengine::DialogParams params = qftest::paramsOf({{"scheme", c.scheme},
                                                              {"m-ary", c.mAry},
                                                              {"input-type", inputType},
                                                              {"ordering", ordering},
                                                              {"samples-per-symbol", n}});
            if (!extraName.empty()) {
              const int index = *qfengine::findDialogParam(extraName);
              params.set(index, qfcli::parseDialogParamValue(index, extraValue));
            }
            if (!imag.empty()) {
              const int index = *qfengine::findDialogParam("const-imag");
              params.set(index, qfcli::parseDialogParamValue(index, imag));
            }
            const qfengine::SymbolAlphabet alphabet = qfengine::symbolAlphabet(params);
            qfengine::SignalOptions signal;
            const size_t framesOf = sampleBased ? 1 : 7;
            if (sampleBased) {
              signal.frameData = FRAME_SAMPLE_BASED;
            } else {
              signal.inputDims =
                  qfengine::PortShape{{static_cast<int32_t>(framesOf * alphabet.valuesPerSymbol)}};
            }
            auto model = qfengine::Model::compile(qftest::blockModule(), std::move(params), signal);
            const std::vector<double> input = randomInput(alphabet, framesOf * 9, random);
            qftest::VectorSource source(input);
            qftest::VectorSink sink;
            qfengine::runModel(*model, source, sink, {});

            qfreceiver::Demodulator demodulator(*model);
            std::vector<double> output(demodulator.symbolsIn(sink.values.size()) *
                                       demodulator.valuesPerSymbol());
            demodulator.demodulate(sink.values, output);
            ++models;
            EXPECT_EQ(output, input)
                << c.scheme << " M=" << c.mAry << " " << c.extra << " " << inputType << " "
                << ordering << " N=" << n << (sampleBased ? " sample-based" : " frame-based");
          }
        }
      }
    }
  }
  EXPECT_EQ(models, 288U);  // every case but bit input to tables of other than 2^k points
}

}  // namespace
