// The synchronisation library on QPSK shaped by the root-raised-cosine pulse (rolloff 0.35,
// span 10) at N = 4 and 8 samples a symbol, turned by a carrier offset of 5e-3 cycles a
// sample, at Es/N0 10 dB: the packet receiver on a stream of 100-byte packets with gaps and
// searching a stream of symbols that holds none, and the continuous receiver on that stream.
// Each reports its time an input sample.
#include <cmath>
#include <complex>
#include <numbers>
#include <vector>

#include "bench/bench_suite.h"
#include "channel/awgn.h"
#include "shaping/shaping_sink.h"
#include "sync/continuous_receiver.h"
#include "sync/framer.h"
#include "sync/packet_receiver.h"

namespace qfbench {
namespace {

constexpr double CARRIER = 5e-3;
constexpr double ESN0_DB = 10.0;

// Symbols at one a symbol, shaped to N, turned and given noise: complex samples.
std::vector<std::complex<double>> received(const std::vector<std::complex<double>>& symbols,
                                           int samplesPerSymbol) {
  qfshaping::Pulse pulse;
  pulse.shape = qfshaping::PulseShape::rrc;
  qfshaping::PulseShaper shaper(pulse, samplesPerSymbol, qfshaping::Branches::joint);
  std::vector<double> in;
  for (const std::complex<double>& symbol : symbols)
    in.insert(in.end(), {symbol.real(), symbol.imag()});
  std::vector<double> out(in.size() * static_cast<size_t>(samplesPerSymbol));
  shaper.shape(in, out.data());
  const double variance = samplesPerSymbol * std::pow(10.0, -ESN0_DB / 10.0);
  qfchannel::AwgnChannel(variance, 5).apply(out);
  std::vector<std::complex<double>> samples(out.size() / 2);
  for (size_t m = 0; m < samples.size(); ++m) {
    samples[m] = std::complex<double>(out[2 * m], out[2 * m + 1]) *
                 std::polar(1.0, 2.0 * std::numbers::pi * CARRIER * static_cast<double>(m));
  }
  return samples;
}

void reportSamples(benchmark::State& state, size_t samples) {
  state.counters["time/sample"] = benchmark::Counter(
      static_cast<double>(samples),
      benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
  state.SetItemsProcessed(static_cast<int64_t>(state.iterations() * samples));
}

// 20,000 random QPSK symbols at N samples a symbol: a stream with no preamble.
std::vector<std::complex<double>> symbolStream(const qfsync::Constellation& qpsk, int n) {
  const std::vector<double> indexes = randomIndexes(20000, 4, 9);
  std::vector<std::complex<double>> symbols;
  for (double index : indexes) symbols.push_back(qpsk.points()[static_cast<size_t>(index)]);
  return received(symbols, n);
}

// Twenty 100-byte packets, 200 symbols of silence after each.
std::vector<std::complex<double>> packetStream(const qfsync::Constellation& qpsk,
                                               const qfsync::PacketFormat& format, int n) {
  const qfsync::Framer framer(format, 2, 1.0);
  std::vector<std::complex<double>> symbols(100);
  for (int p = 0; p < 20; ++p) {
    std::vector<uint8_t> payload(100);
    for (size_t i = 0; i < payload.size(); ++i) payload[i] = static_cast<uint8_t>(i * 37 + p);
    const std::vector<std::complex<double>> frame = framer.frame(payload, 0, qpsk);
    symbols.insert(symbols.end(), frame.begin(), frame.end());
    symbols.resize(symbols.size() + 200);
  }
  return received(symbols, n);
}

// The packet receiver over the stream, the packets' if `packets`, else the symbols'.
void packetReceiver(benchmark::State& state, bool packets) {
  const int n = static_cast<int>(state.range(0));
  const qfsync::Constellation qpsk = qfsync::psk(4);
  qfsync::PacketReceiverSettings settings;
  settings.samplesPerSymbol = n;
  const std::vector<std::complex<double>> samples =
      packets ? packetStream(qpsk, settings.format, n) : symbolStream(qpsk, n);
  for (auto _ : state) {
    qfsync::PacketReceiver receiver(settings, qpsk);
    std::vector<qfsync::ReceivedPacket> found = receiver.receive(samples);
    benchmark::DoNotOptimize(found.data());
  }
  reportSamples(state, samples.size());
}

void continuousReceiver(benchmark::State& state) {
  const int n = static_cast<int>(state.range(0));
  const qfsync::Constellation qpsk = qfsync::psk(4);
  qfsync::ContinuousReceiverSettings settings;
  settings.samplesPerSymbol = n;
  const std::vector<std::complex<double>> samples = symbolStream(qpsk, n);
  std::vector<std::complex<double>> values;
  std::vector<uint32_t> decisions;
  for (auto _ : state) {
    qfsync::ContinuousReceiver receiver(settings, qpsk);
    values.clear();
    decisions.clear();
    receiver.receive(samples, values, decisions);
    benchmark::DoNotOptimize(values.data());
  }
  reportSamples(state, samples.size());
}

}  // namespace

void registerSyncBenchmarks() {
  benchmark::RegisterBenchmark("sync/packet-receiver-QPSK", packetReceiver, true)->Arg(4)->Arg(8);
  benchmark::RegisterBenchmark("sync/packet-search-QPSK", packetReceiver, false)->Arg(4)->Arg(8);
  benchmark::RegisterBenchmark("sync/continuous-receiver-QPSK", continuousReceiver)->Arg(4)->Arg(8);
}

}  // namespace qfbench
