// Differential fuzzing of the fused frame path's inner loops: every kernel set the
// processor runs must read bits and indexes by the mapper's rule of an input value and store
// the portable set's bits exactly, on buffers of exactly the size each loop may touch (so a
// stray load or store is a sanitizer report). The whole-model
// target reaches only the widest set this processor runs; this one reaches them all.
#include <cstdint>
#include <cstring>
#include <memory>
#include <vector>

#include "block/mapping/kernels/frame_kernels.h"
#include "block/rules/input_values.h"
#include "fuzz/byte_reader.h"
#include "fuzz/loaded_module.h"

namespace {

using qffuzz::ByteReader;

constexpr int64_t MAX_TABLE = 64;
constexpr int64_t MAX_SYMBOLS = 80;
constexpr int64_t MAX_SAMPLES = 9;

double readFrameValue(ByteReader& in, size_t mode) {
  switch (mode) {
    case 0:
      return in.u8() & 1;
    case 1:
      return static_cast<double>(in.u8() % 72);
    default:
      return qffuzz::readValue(in);
  }
}

// A heap block of exactly `count` doubles, starting `skew` doubles into its allocation so
// that both aligned and unaligned starts reach the stores.
struct ExactDoubles {
  std::unique_ptr<double[]> storage;
  double* data;
  ExactDoubles(int64_t count, int64_t skew)
      : storage(new double[static_cast<size_t>(count + skew)]()), data(storage.get() + skew) {}
};

// packBits against the rule of what a bit is.
void checkPackBits(const FrameKernels& set, const double* values, int64_t count) {
  uint64_t ones[PACKED_WORDS], valid[PACKED_WORDS];
  uint64_t wantOnes[PACKED_WORDS] = {}, wantValid[PACKED_WORDS] = {};
  for (int64_t i = 0; i < count; ++i) {
    wantOnes[i / 64] |= static_cast<uint64_t>(values[i] == 1.0) << (i % 64);
    wantValid[i / 64] |= static_cast<uint64_t>(isBit(values[i])) << (i % 64);
  }
  set.packBits(values, count, ones, valid);
  if (std::memcmp(ones, wantOnes, sizeof ones) != 0 ||
      std::memcmp(valid, wantValid, sizeof valid) != 0) {
    qffuzz::fail("packBits differs from the rule of a bit");
  }
}

// readIndexes against the rule of what an index is.
void checkReadIndexes(const FrameKernels& set, const double* values, int64_t count, double last) {
  int64_t wantStop = 0;
  while (wantStop < count && isIndex(values[wantStop], last)) ++wantStop;
  std::unique_ptr<uint32_t[]> keys(new uint32_t[static_cast<size_t>(count) + 1]());
  if (set.readIndexes(values, count, last, keys.get()) != wantStop) {
    qffuzz::fail("readIndexes stops where the rule of an index does not");
  }
  for (int64_t i = 0; i < wantStop; ++i) {
    if (keys[i] != indexOf(values[i])) qffuzz::fail("readIndexes differs from the rule's index");
  }
}

std::vector<double> runWriteHeld(const FrameKernels& kernels, const std::vector<double>& pairs,
                                 const std::vector<uint32_t>& keys, int64_t samples, int64_t full,
                                 int64_t skew) {
  const auto count = static_cast<int64_t>(keys.size());
  ExactDoubles symbols(2 * count, skew);
  ExactDoubles output(2 * full * samples, skew);
  const HeldSymbols run{keys.data(), count, pairs.data(), symbols.data, output.data, samples, full};
  kernels.writeHeld(run);
  std::vector<double> written(symbols.data, symbols.data + 2 * count);
  written.insert(written.end(), output.data, output.data + 2 * full * samples);
  return written;
}

std::vector<double> runFill(const FrameKernels& kernels, const double pair[2], int64_t samples,
                            int64_t skew) {
  ExactDoubles output(2 * samples, skew);
  kernels.fill(output.data, pair, samples);
  return {output.data, output.data + 2 * samples};
}

// What mapBitSymbols promises, one value at a time: symbol j's key has bit i set when its
// i-th value is 1.0; every value is 0.0 or 1.0 up to the returned symbol.
int64_t referenceMapBits(const BitSymbols& run) {
  for (int64_t j = 0; j < run.count; ++j) {
    uint32_t key = 0;
    for (int32_t i = 0; i < run.bits; ++i) {
      const double value = run.input[j * run.bits + i];
      if (value != 0.0 && value != 1.0) return j;
      if (value == 1.0) key |= 1u << i;
    }
    const double* pair = run.pairs + 2 * key;
    run.symbols[2 * j] = pair[0];
    run.symbols[2 * j + 1] = pair[1];
    for (int64_t n = 0; n < run.samples; ++n) {
      run.output[2 * (j * run.samples + n)] = pair[0];
      run.output[2 * (j * run.samples + n) + 1] = pair[1];
    }
  }
  return run.count;
}

using MapBits = int64_t (*)(const BitSymbols&);

std::vector<double> runMapBits(MapBits map, const ExactDoubles& input, int64_t count, int32_t bits,
                               const std::vector<double>& pairs, int64_t samples, int64_t skew) {
  ExactDoubles symbols(2 * count, skew);
  ExactDoubles output(2 * count * samples, skew);
  const int64_t mapped =
      map({input.data, count, bits, pairs.data(), symbols.data, output.data, samples});
  // Only what the mapped symbols wrote is promised.
  std::vector<double> written{static_cast<double>(mapped)};
  written.insert(written.end(), symbols.data, symbols.data + 2 * mapped);
  written.insert(written.end(), output.data, output.data + 2 * mapped * samples);
  return written;
}

std::vector<double> runWriteHalves(const FrameKernels& kernels, const std::vector<double>& first,
                                   const std::vector<double>& second, int64_t samples,
                                   int64_t skew) {
  const auto count = static_cast<int64_t>(first.size() / 2);
  ExactDoubles output(4 * count * samples, skew);
  kernels.writeHalves({first.data(), second.data(), count, samples, output.data});
  return {output.data, output.data + 4 * count * samples};
}

bool sameBits(const std::vector<double>& a, const std::vector<double>& b) {
  return a.size() == b.size() &&
         (a.empty() || std::memcmp(a.data(), b.data(), sizeof(double) * a.size()) == 0);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const FrameKernels& portable = portableFrameKernels();
  const FrameKernels* wide = avx2FrameKernels();
  ByteReader in(data, size);

  // packBits and readIndexes over one frame of values.
  const size_t mode = in.pick(3);
  const auto count = static_cast<int64_t>(in.u8() | (in.u8() & 1) << 8) % (MAX_PACKED_VALUES + 1);
  const int64_t skew = in.pick(2);
  ExactDoubles values(count, skew);
  for (int64_t i = 0; i < count; ++i) values.data[i] = readFrameValue(in, mode);
  // The block's last index is M - 1 for an int32 M of at least 1.
  const int64_t lastIndex = qffuzz::readInt32(in);
  const double last = static_cast<double>((lastIndex < 0 ? -lastIndex : lastIndex) % INT32_MAX);
  for (const FrameKernels* set : {&portable, wide}) {
    if (set == nullptr) continue;
    checkPackBits(*set, values.data, count);
    checkReadIndexes(*set, values.data, count, last);
  }
  if (wide == nullptr) return 0;  // no second set to compare the stores with

  // writeHeld over a table, keys into it and a number of samples.
  const int64_t table = 1 + static_cast<int64_t>(in.pick(MAX_TABLE));
  std::vector<double> pairs(static_cast<size_t>(2 * table));
  for (double& value : pairs) value = qffuzz::readValue(in);
  std::vector<uint32_t> keys(in.pick(MAX_SYMBOLS + 1));
  for (uint32_t& key : keys) key = static_cast<uint32_t>(in.u8() % table);
  const int64_t samples = 1 + static_cast<int64_t>(in.pick(MAX_SAMPLES));
  const int64_t full = static_cast<int64_t>(in.pick(keys.size() + 1));
  const int64_t heldSkew = in.pick(2);
  if (!sameBits(runWriteHeld(portable, pairs, keys, samples, full, heldSkew),
                runWriteHeld(*wide, pairs, keys, samples, full, heldSkew))) {
    qffuzz::fail("writeHeld differs between kernel sets");
  }

  // fill with any number of samples, from any alignment.
  const double pair[2] = {qffuzz::readValue(in), qffuzz::readValue(in)};
  const auto fillSamples = static_cast<int64_t>(in.pick(200));
  const int64_t fillSkew = in.pick(2);
  if (!sameBits(runFill(portable, pair, fillSamples, fillSkew),
                runFill(*wide, pair, fillSamples, fillSkew))) {
    qffuzz::fail("fill differs between kernel sets");
  }

  // mapBitSymbols, where a set has it, against its promise.
  constexpr int32_t BIT_WIDTHS[] = {1, 2, 4, 8};
  const int32_t bits = BIT_WIDTHS[in.pick(4)];
  const auto bitSymbols = static_cast<int64_t>(in.pick(MAX_SYMBOLS + 1));
  const size_t bitMode = in.pick(4);  // mostly bits, sometimes anything
  ExactDoubles bitInput(bitSymbols * bits, in.pick(2));
  for (int64_t i = 0; i < bitSymbols * bits; ++i) {
    bitInput.data[i] = bitMode == 3 ? qffuzz::readValue(in) : static_cast<double>(in.u8() & 1);
  }
  std::vector<double> bitPairs(size_t{2} << bits);
  for (size_t i = 0; i < bitPairs.size(); ++i) bitPairs[i] = static_cast<double>(i) - 0.5;
  const int64_t bitSamples = 1 + static_cast<int64_t>(in.pick(MAX_SAMPLES));
  const int64_t bitSkew = in.pick(2);
  for (const FrameKernels* set : {&portable, wide}) {
    if (set->mapBitSymbols == nullptr) continue;
    if (!sameBits(
            runMapBits(referenceMapBits, bitInput, bitSymbols, bits, bitPairs, bitSamples, bitSkew),
            runMapBits(set->mapBitSymbols, bitInput, bitSymbols, bits, bitPairs, bitSamples,
                       bitSkew))) {
      qffuzz::fail("mapBitSymbols differs from what it promises");
    }
  }

  // writeHalves, the OQPSK periods.
  if (portable.writeHalves != nullptr && wide->writeHalves != nullptr) {
    const size_t periods = in.pick(MAX_SYMBOLS + 1);
    std::vector<double> first(2 * periods), second(2 * periods);
    for (double& value : first) value = qffuzz::readValue(in);
    for (double& value : second) value = qffuzz::readValue(in);
    const int64_t halfSamples = 1 + static_cast<int64_t>(in.pick(MAX_SAMPLES));
    const int64_t halfSkew = in.pick(2);
    if (!sameBits(runWriteHalves(portable, first, second, halfSamples, halfSkew),
                  runWriteHalves(*wide, first, second, halfSamples, halfSkew))) {
      qffuzz::fail("writeHalves differs between kernel sets");
    }
  }
  return 0;
}
