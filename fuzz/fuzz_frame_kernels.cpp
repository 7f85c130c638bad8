// Differential fuzzing of the fused frame path's inner loops: every kernel set the
// processor runs must give the portable set's bits exactly, on buffers of exactly the size
// each loop may touch (so a stray load or store is a sanitizer report). The whole-model
// target reaches only the widest set this processor runs; this one reaches them all.
#include <cstdint>
#include <cstring>
#include <memory>
#include <vector>

#include "fuzz/byte_reader.h"
#include "fuzz/loaded_module.h"
#include "ports/frame_kernels.h"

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

void comparePackBits(const FrameKernels& a, const FrameKernels& b, const double* values,
                     int64_t count) {
  uint64_t onesA[PACKED_WORDS], validA[PACKED_WORDS], onesB[PACKED_WORDS], validB[PACKED_WORDS];
  a.packBits(values, count, onesA, validA);
  b.packBits(values, count, onesB, validB);
  if (std::memcmp(onesA, onesB, sizeof onesA) != 0 ||
      std::memcmp(validA, validB, sizeof validA) != 0) {
    qffuzz::fail("packBits differs between kernel sets");
  }
}

void compareReadIndexes(const FrameKernels& a, const FrameKernels& b, const double* values,
                        int64_t count, double last) {
  std::unique_ptr<uint32_t[]> keysA(new uint32_t[static_cast<size_t>(count) + 1]());
  std::unique_ptr<uint32_t[]> keysB(new uint32_t[static_cast<size_t>(count) + 1]());
  const int64_t stopA = a.readIndexes(values, count, last, keysA.get());
  const int64_t stopB = b.readIndexes(values, count, last, keysB.get());
  if (stopA != stopB ||
      std::memcmp(keysA.get(), keysB.get(), sizeof(uint32_t) * static_cast<size_t>(stopA)) != 0) {
    qffuzz::fail("readIndexes differs between kernel sets");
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

bool sameBits(const std::vector<double>& a, const std::vector<double>& b) {
  return a.size() == b.size() &&
         (a.empty() || std::memcmp(a.data(), b.data(), sizeof(double) * a.size()) == 0);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const FrameKernels& portable = portableFrameKernels();
  const FrameKernels* wide = avx2FrameKernels();
  if (wide == nullptr) return 0;  // nothing to compare on this processor
  ByteReader in(data, size);

  // packBits and readIndexes over one frame of values.
  const size_t mode = in.pick(3);
  const auto count = static_cast<int64_t>(in.u8() | (in.u8() & 1) << 8) % (MAX_PACKED_VALUES + 1);
  const int64_t skew = in.pick(2);
  ExactDoubles values(count, skew);
  for (int64_t i = 0; i < count; ++i) values.data[i] = readFrameValue(in, mode);
  comparePackBits(portable, *wide, values.data, count);
  // The block's last index is M - 1 for an int32 M of at least 1.
  const int64_t lastIndex = qffuzz::readInt32(in);
  const double last = static_cast<double>((lastIndex < 0 ? -lastIndex : lastIndex) % INT32_MAX);
  compareReadIndexes(portable, *wide, values.data, count, last);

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
  return 0;
}
