// The benchmark suite: what each part registers, and the names the ratio table reads.
#pragma once

#include <cstdint>
#include <random>
#include <string>
#include <vector>

#include <benchmark/benchmark.h>

namespace qfbench {

// The workloads, each named the same wherever it is measured: through the block, by the
// peer library, and by the floors of its output size.
inline const std::string W16 = "W16";
inline const std::string W16_N1 = "W16-N1";
inline const std::string W2 = "W2";
inline const std::string PSK8 = "8-PSK";
inline const std::string DPSK = "DPSK";
inline const std::string OQPSK = "OQPSK";
inline const std::string QAM64_INTEGER = "64-QAM-integer";
inline const std::string W16_S1 = "W16-S1";  // W16-N1 one symbol a frame

inline const std::string BLOCK_PREFIX = "block/";
inline const std::string PEER_PREFIX = "liquid-dsp/";
inline const std::string MEMSET_PREFIX = "floor-memset/";
inline const std::string STORE_PREFIX = "floor-store16/";
inline const std::string DPSK_LOOP_FLOOR = "floor-loop/DPSK";
inline const std::string SAMPLE_OUTPUT_HIT = "sample-based/output-hit";
inline const std::string SAMPLE_HELD = "sample-based/held-only";
inline const std::string SAMPLE_EMPTY_CALL = "sample-based/empty-call";
inline const std::string QFMOD_W16 = "qfmod/W16";
// 16-QAM, bit input, Gray, N = 1: 4096-value frames, one symbol a frame, sample-based.
inline const std::string QFMOD_N1_FRAMES = "qfmod/N1-4096-values";
inline const std::string QFMOD_N1_ONE_SYMBOL = "qfmod/N1-one-symbol";
inline const std::string QFMOD_N1_SAMPLE_BASED = "qfmod/N1-sample-based";
// Sample-based at N = 8: every output sample is a step.
inline const std::string QFMOD_N8_SAMPLE_BASED = "qfmod/N8-sample-based";
// W16's output in cf32 and cf64 against dd writing the same bytes in writes of a step's size,
// to /dev/null and to a file on tmpfs (/dev/shm), where every byte written is copied.
inline const std::string QFMOD_W16_CF64 = "qfmod/W16-cf64";
inline const std::string DD_W16_CF32 = "dd/W16-cf32-bytes";
inline const std::string DD_W16_CF64 = "dd/W16-cf64-bytes";
inline const std::string TMPFS_SUFFIX = "-tmpfs";
// 16-QAM shaped by a root-raised-cosine pulse (rolloff 0.35, span 10, N = 8) to complex64.
inline const std::string SHAPING_RRC = "shaping/rrc-N8";

// The link's workloads, at N = 1, and its benchmarks' prefixes.
inline const std::string LINK_QPSK = "QPSK";
inline const std::string LINK_QAM16 = "16-QAM";
inline const std::string LINK_PSK8 = "8-PSK";
inline const std::string LINK_QAM64 = "64-QAM";
inline const std::string LINK_PREFIX = "link/";
inline const std::string PEER_LINK_PREFIX = "liquid-dsp-link/";
inline const std::string HARD_PREFIX = "demodulate-hard/";
inline const std::string SOFT_PREFIX = "demodulate-soft/";
// One point of the theory beside a measured point, at 65536 points and 8 dB.
inline const std::string THEORY_PREFIX = "theory/";
inline const std::string THEORY_PSK = "65536-PSK";
inline const std::string THEORY_DPSK = "65536-DPSK";
inline const std::string THEORY_PAM = "65536-PAM";
// The channel per sample: white Gaussian noise alone, and every impairment with it.
inline const std::string CHANNEL_PREFIX = "channel/";
inline const std::string CHANNEL_AWGN = "channel/awgn";
inline const std::string CHANNEL_ALL = "channel/all-impairments";
// Standard normal numbers drawn alone, and the noise of one link block added to its samples.
inline const std::string NOISE_DRAW = "noise/gaussian";
inline const std::string NOISE_LINK_BLOCK = "noise/link-block";
// A point's blocks on this many threads.
inline std::string threadsName(unsigned threads) {
  return "link-threads/" + std::to_string(threads);
}

struct Workload {
  std::string name;
  int32_t symbols;         // per frame
  int32_t outputElements;  // per frame
};

// The frame-based workloads and their sizes.
const std::vector<Workload>& frameWorkloads();

// The floor benchmarks' names: the prefix and the number of output elements.
std::string floorName(const std::string& prefix, int32_t elements);

void registerBlockBenchmarks();
void registerFloorBenchmarks();
void registerPeerBenchmarks();  // nothing when the suite was built without liquid-dsp
void registerQfmodBenchmark();
void registerShapingBenchmarks();
void registerLinkBenchmarks();
void registerSyncBenchmarks();
void registerChannelBenchmarks();

// Random valid input: bits for bit input, indexes 0..m-1 for integer input.
std::vector<double> randomBits(size_t count, uint32_t seed);
std::vector<double> randomIndexes(size_t count, int32_t m, uint32_t seed);

// Symbols per second and output bytes per second, from the work of one iteration.
void reportRates(benchmark::State& state, int64_t symbols, int64_t outputBytes);

}  // namespace qfbench
