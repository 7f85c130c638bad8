// Fuzzes a whole one-block model: dialog parameters from a valid starting point with
// arbitrary overrides, the input's frame setting, the shape of the dimension proposals, the
// sample time and offset and the port it is proposed to, then a run of steps with arbitrary
// input frames, parameter changes during the run and direct calls with arbitrary flags and
// call arguments on the live record. Three inputs in four go through the engine's Model as
// the engine compiles and runs it; the fourth through a bare record engine that makes
// proposals to either port in any order and number (see fuzz/record_engine.h).
#include <array>
#include <cmath>
#include <cstdint>
#include <memory>
#include <optional>
#include <vector>

#include "engine/direct_call.h"
#include "engine/errors.h"
#include "engine/model.h"
#include "engine/schedule.h"
#include "fuzz/byte_reader.h"
#include "fuzz/fuzz_arrays.h"
#include "fuzz/loaded_module.h"
#include "fuzz/record_engine.h"
#include "host/call_scope.h"
#include "quarnelflux/block_record.h"
#include "quarnelflux/call_flags.h"

namespace {

using qfengine::DialogParams;
using qffuzz::ByteReader;

constexpr size_t MAX_ACTIONS = 32;
constexpr size_t MAX_OVERRIDES = 4;

// Sizes that are valid yet only cost time: the fuzzer learns nothing from a constellation
// of a million points that it does not learn from one of sixty-four. Values beyond the
// band stay in play, since the block or the engine must refuse them without allocating.
constexpr double COSTLY_FROM = 65536.0;
constexpr double COSTLY_UP_TO = 33554432.0;  // 2^25: past the engine's allocation limits
constexpr double COSTLY_SAMPLES_FROM = 4096.0;
constexpr size_t MAX_RUN_ELEMENTS = size_t{1} << 18;

bool costly(double value, double from) {
  return value > from && value < COSTLY_UP_TO;
}

double firstDouble(const zyArray* array) {
  const double* data = zyGetPr(array);
  return data != nullptr ? data[0] : 0.0;
}

// --- Parameters ----------------------------------------------------------------------------

void setScalar(DialogParams& params, int index, double value) {
  params.set(index, qfhost::makeScalar(value));
}

void setRow(DialogParams& params, int index, std::vector<double> values) {
  params.set(index, qfhost::makeDoubleArray(1, values.size(), values.data()));
}

// A valid configuration of each scheme to start from, so that runs reach the mapper and the
// outputs before the overrides take them elsewhere.
void applyPreset(DialogParams& params, size_t preset) {
  using namespace qfengine;
  switch (preset) {
    case 1:  // 8-PSK, binary bits
      setScalar(params, PARAM_MOD_SCHEME, 1);
      setScalar(params, PARAM_M_ARY, 8);
      setScalar(params, PARAM_ORDERING, 1);
      break;
    case 2:  // 4-DPSK, integers
      setScalar(params, PARAM_MOD_SCHEME, 2);
      setScalar(params, PARAM_M_ARY, 4);
      setScalar(params, PARAM_INPUT_TYPE, 2);
      break;
    case 3:  // 4-PAM by minimum distance, 3 samples per symbol
      setScalar(params, PARAM_MOD_SCHEME, 3);
      setScalar(params, PARAM_M_ARY, 4);
      setScalar(params, PARAM_POWER_TYPE, 1);
      setScalar(params, PARAM_SAMPLES_PER_SYMBOL, 3);
      break;
    case 4:  // 64-QAM by peak power
      setScalar(params, PARAM_M_ARY, 64);
      setScalar(params, PARAM_POWER_TYPE, 3);
      break;
    case 5:  // a general constellation of four points
      setScalar(params, PARAM_MOD_SCHEME, 5);
      setRow(params, PARAM_CONST_REAL, {1, -1, 0, 0});
      setRow(params, PARAM_CONST_IMAG, {0, 0, 1, -1});
      break;
    case 6:  // OQPSK, 2 samples per symbol
      setScalar(params, PARAM_MOD_SCHEME, 6);
      setScalar(params, PARAM_M_ARY, 4);
      setScalar(params, PARAM_SAMPLES_PER_SYMBOL, 2);
      break;
    case 7:  // 32-QAM, a cross grid, integers
      setScalar(params, PARAM_M_ARY, 32);
      setScalar(params, PARAM_INPUT_TYPE, 2);
      break;
    default:  // the shared defaults: 16-QAM, bits, Gray, average power 1
      break;
  }
}

qfhost::ArrayPtr readParamValue(ByteReader& in) {
  return in.pick(2) == 0 ? qfhost::makeScalar(qffuzz::readValue(in)) : qffuzz::readArray(in);
}

// --- Signal ----------------------------------------------------------------------------

int32_t readDimEntry(ByteReader& in) {
  const uint8_t b = in.u8();
  if (b < 224) return b % 17;
  if (b < 240) return static_cast<int32_t>(b - 224) * 64;
  return qffuzz::readInt32(in);
}

std::optional<qfengine::PortShape> readShape(ByteReader& in) {
  const size_t rank = in.pick(3);
  if (rank == 0) return std::nullopt;
  qfengine::PortShape shape;
  for (size_t i = 0; i < rank; ++i) shape.dims.push_back(readDimEntry(in));
  return shape;
}

qfengine::SignalOptions readSignal(ByteReader& in) {
  qfengine::SignalOptions signal;
  switch (in.pick(4)) {
    case 0:
      signal.frameData = FRAME_BASED;
      break;
    case 1:
      signal.frameData = FRAME_SAMPLE_BASED;
      break;
    case 2:
      signal.frameData = FRAME_UNRESOLVED;
      break;
    default:
      signal.frameData = qffuzz::readInt32(in);
  }
  signal.inputDims = readShape(in);
  signal.outputDims = readShape(in);
  constexpr std::array<double, 3> periods = {1.0, 0.5, 1e-3};
  const size_t period = in.pick(4);
  signal.sampleTime = period < periods.size() ? periods[period] : qffuzz::readValue(in);
  signal.offset = in.pick(2) == 0 ? 0.0 : qffuzz::readValue(in);
  signal.sampleTimePort =
      in.pick(2) == 0 ? qfengine::SampleTimePort::input : qfengine::SampleTimePort::output;
  return signal;
}

bool costlyShape(const std::optional<qfengine::PortShape>& shape, double factor) {
  if (!shape) return false;
  double elements = factor;
  for (int32_t d : shape->dims) elements *= d;
  return costly(elements, COSTLY_FROM * 16);
}

bool costlyModel(const DialogParams& params, const qfengine::SignalOptions& signal) {
  using namespace qfengine;
  const double m = firstDouble(params.get(PARAM_M_ARY));
  const double n = firstDouble(params.get(PARAM_SAMPLES_PER_SYMBOL));
  const double samples = n >= 1.0 && n < COSTLY_UP_TO ? std::trunc(n) : 1.0;
  return costly(m, COSTLY_FROM) || costly(n, COSTLY_SAMPLES_FROM) ||
         costlyShape(signal.inputDims, samples) || costlyShape(signal.outputDims, 1.0);
}

bool costlyRun(const qfengine::Model& model) {
  if (model.inputWidth() > MAX_RUN_ELEMENTS || model.outputWidth() > MAX_RUN_ELEMENTS) return true;
  for (const WorkVectorRecord& vector : model.workVectors()) {
    if (static_cast<size_t>(vector.width) > MAX_RUN_ELEMENTS) return true;
  }
  return false;
}

// --- Direct calls on the live record ---------------------------------------------------------

// What the engine allocated from the compiled configuration. A direct call that changes it
// would make the engine recompile; the run stops there.
struct Layout {
  std::array<int32_t, 4> widths{};
  std::array<const void*, 4> pointers{};
  std::vector<std::array<int64_t, 4>> vectors;

  static Layout of(const BlockRecord& record) {
    Layout layout;
    const PortRecord& in = *record.inputPorts;
    const PortRecord& out = *record.outputPorts;
    layout.widths = {in.width, in.numDims, out.width, out.numDims};
    layout.pointers = {in.signal, out.signal, in.dims, out.dims};
    for (int32_t i = 0; i < record.numWorkVectors; ++i) {
      const WorkVectorRecord& v = record.workVectors[i];
      layout.vectors.push_back({v.width, v.dataTypeId, v.complex,
                                static_cast<int64_t>(reinterpret_cast<intptr_t>(v.data))});
    }
    return layout;
  }
  bool operator==(const Layout&) const = default;
};

int32_t readFlag(ByteReader& in) {
  switch (in.pick(4)) {
    case 0:
    case 1:
      return 100 + static_cast<int32_t>(in.pick(35));
    case 2:
      return static_cast<int32_t>(in.pick(4)) * 50;  // 0, 50, 100, 150
    default:
      return qffuzz::readInt32(in);
  }
}

int32_t readCallPort(ByteReader& in) {
  switch (in.pick(4)) {
    case 0:
      return 0;
    case 1:
      return -2;
    case 2:
      return 1;
    default:
      return qffuzz::readInt32(in);
  }
}

// One direct call of vekFunction with arbitrary flag and call arguments on a live record.
// False when the block stored a message: the engine would stop there.
bool rawDirectCall(const qfengine::Module& module, BlockRecord& record, ByteReader& in) {
  EngineInfo& info = *record.engineInfo;
  qfhost::ArrayPtr flag = in.pick(4) == 0 ? qffuzz::readArray(in)
                                          : qfhost::makeScalar(static_cast<double>(readFlag(in)));
  record.sizes[SIZES_CALL_PORT] = readCallPort(in);
  info.callValue = qffuzz::readInt32(in);
  info.callSampleTime = qffuzz::readValue(in);
  info.callOffset = qffuzz::readValue(in);
  std::vector<int32_t> dimsStorage;
  DimsInfo dims = DEFAULT_DIMS_INFO;
  const size_t rank = in.pick(4);
  if (rank > 0) {
    int64_t width = 1;
    for (size_t i = 0; i < rank - 1; ++i) {
      dimsStorage.push_back(readDimEntry(in));
      width *= dimsStorage.back();
    }
    dims.numDims = static_cast<int32_t>(dimsStorage.size());
    dims.dims = dimsStorage.empty() ? nullptr : dimsStorage.data();
    dims.width = in.pick(4) == 0 || width > INT32_MAX || width < INT32_MIN
                     ? qffuzz::readInt32(in)
                     : static_cast<int32_t>(width);
    info.callDims = &dims;
  }
  if (in.pick(2) == 0) {
    info.stepKind = static_cast<int32_t>(in.pick(2));
    info.sampleHits[0] = static_cast<int32_t>(in.pick(2));
    info.sampleHits[1] = static_cast<int32_t>(in.pick(2));
  }

  try {
    qfengine::directCall(module, record, flag.get());
  } catch (const qfengine::BlockError&) {
    qffuzz::fail("a direct call raised instead of storing its message");
  }
  info.callDims = nullptr;
  record.sizes[SIZES_CALL_PORT] = 0;
  return record.errorStatus == nullptr;
}

// The same on a model of the engine. False also when the call changed what the engine
// allocated: the engine would recompile, so the run stops there.
bool rawDirectCall(const qfengine::Module& module, qfengine::Model& model, ByteReader& in) {
  // The model hands out its record read-only; an engine's own raw call writes the call
  // arguments, as Model's direct calls do.
  auto& record = const_cast<BlockRecord&>(model.record());
  const Layout before = Layout::of(record);
  return rawDirectCall(module, record, in) && Layout::of(record) == before;
}

// --- Steps ---------------------------------------------------------------------------------

void readFrame(ByteReader& in, std::vector<double>& frame) {
  const size_t mode = in.pick(4);
  const double repeated = mode == 3 ? qffuzz::readValue(in) : 0.0;
  for (double& value : frame) {
    switch (mode) {
      case 0:
        value = in.u8() & 1;
        break;
      case 1:
        value = in.u8() % 72;
        break;
      case 2:
        value = qffuzz::readValue(in);
        break;
      default:
        value = repeated;
    }
  }
}

DialogParams readParams(ByteReader& in) {
  DialogParams params;
  applyPreset(params, in.pick(8));
  const size_t overrides = in.pick(MAX_OVERRIDES + 1);
  for (size_t i = 0; i < overrides; ++i) {
    const int index = static_cast<int>(in.pick(NUM_DIALOG_PARAMS));
    params.set(index, readParamValue(in));
  }
  return params;
}

// The model as the engine compiles and runs it.
void driveModel(const std::shared_ptr<const qfengine::Module>& module, ByteReader& in,
                DialogParams params) {
  const qfengine::SignalOptions signal = readSignal(in);
  if (costlyModel(params, signal)) return;

  std::unique_ptr<qfengine::Model> model;
  try {
    model = qfengine::Model::compile(module, std::move(params), signal);
  } catch (const qfengine::BlockError&) {
    return;
  }
  if (costlyRun(*model)) return;

  // A model that the engine would not schedule still runs here one input frame per step,
  // so that zero widths and odd periods reach the block.
  qfengine::Schedule schedule;
  try {
    schedule = qfengine::scheduleFor(*model);
  } catch (const qfengine::BlockError&) {
  }

  const size_t preStartCalls = in.pick(3);
  for (size_t i = 0; i < preStartCalls; ++i) {
    if (!rawDirectCall(*module, *model, in)) return;
  }
  try {
    model->start();
  } catch (const qfengine::BlockError&) {
    return;
  }

  const bool arbitraryHits = in.pick(2) == 1;
  std::vector<double> frame(model->inputWidth());
  uint64_t step = 0;
  const size_t actions = in.pick(MAX_ACTIONS + 1);
  try {
    for (size_t a = 0; a < actions; ++a) {
      switch (in.pick(8)) {
        case 5: {
          const int index = static_cast<int>(in.pick(NUM_DIALOG_PARAMS));
          model->tune(index, readParamValue(in));
          break;
        }
        case 6:
          if (!rawDirectCall(*module, *model, in)) return;
          break;
        default: {
          const bool hit = arbitraryHits ? in.pick(2) == 1 : schedule.inputHit(step);
          if (hit) readFrame(in, frame);
          model->step(hit, frame);
          ++step;
        }
      }
    }
    model->finish();
  } catch (const qfengine::BlockError&) {
    return;
  }
}

// One proposal of dimensions or of a sample time, to either port. False when the block
// refused it or it would only cost time.
bool propose(qffuzz::RecordEngine& engine, ByteReader& in) {
  const size_t kind = in.pick(4);
  engine.record().sizes[SIZES_CALL_PORT] = in.pick(8) == 0 ? readCallPort(in) : 0;
  if (kind >= 2) {
    engine.info().callSampleTime = in.pick(2) == 0 ? 1.0 : qffuzz::readValue(in);
    engine.info().callOffset = in.pick(2) == 0 ? 0.0 : qffuzz::readValue(in);
    return engine.call(kind == 2 ? CALL_INPUT_SAMPLE_TIME : CALL_OUTPUT_SAMPLE_TIME);
  }
  std::vector<int32_t> entries;
  const size_t rank = in.pick(3);
  int64_t width = 1;
  for (size_t i = 0; i < rank; ++i) {
    entries.push_back(readDimEntry(in));
    width *= entries.back();
  }
  if (costly(static_cast<double>(width), COSTLY_FROM * 16)) return false;
  DimsInfo dims{width >= INT32_MIN && width <= INT32_MAX ? static_cast<int32_t>(width) : -1,
                static_cast<int32_t>(entries.size()), entries.empty() ? nullptr : entries.data(),
                nullptr};
  engine.info().callDims = &dims;
  const bool accepted = engine.call(kind == 0 ? CALL_INPUT_DIMS : CALL_OUTPUT_DIMS);
  engine.info().callDims = nullptr;
  engine.record().sizes[SIZES_CALL_PORT] = 0;
  return accepted;
}

// Input steps between hits of a sample-based input: the ratio of the two ports' periods.
uint64_t inputPeriod(qffuzz::RecordEngine& engine) {
  if (engine.input().frameData != FRAME_SAMPLE_BASED) return 1;
  const double ratio = engine.input().sampleTime / engine.output().sampleTime;
  return ratio >= 1.0 && ratio < 1e6 ? static_cast<uint64_t>(std::round(ratio)) : 1;
}

// The same block driven by a bare engine: proposals in any order and number, then a run.
void driveFreeOrder(const std::shared_ptr<const qfengine::Module>& module, ByteReader& in,
                    DialogParams params) {
  if (costlyModel(params, qfengine::SignalOptions{})) return;
  qffuzz::RecordEngine engine(module, std::move(params));
  if (!engine.query()) return;
  engine.input().frameData = in.pick(4) == 0   ? FRAME_BASED
                             : in.pick(2) == 0 ? FRAME_SAMPLE_BASED
                                               : FRAME_UNRESOLVED;
  const size_t proposals = in.pick(7);
  for (size_t i = 0; i < proposals; ++i) {
    if (!propose(engine, in)) return;
  }
  if (!engine.call(CALL_CONFIGURE_SAMPLE_TIMES) || !engine.call(CALL_WORK_WIDTHS)) return;
  for (int32_t i = 0; i < engine.record().numWorkVectors; ++i) {
    if (static_cast<size_t>(engine.record().workVectors[i].width) > MAX_RUN_ELEMENTS) return;
  }
  if (static_cast<size_t>(engine.input().width) > MAX_RUN_ELEMENTS ||
      static_cast<size_t>(engine.output().width) > MAX_RUN_ELEMENTS) {
    return;
  }
  if (!engine.allocate() || !engine.call(CALL_INITIALIZE_CONDITIONS) || !engine.call(CALL_START))
    return;

  const uint64_t period = inputPeriod(engine);
  const bool arbitraryHits = in.pick(2) == 1;
  const size_t actions = in.pick(MAX_ACTIONS + 1);
  std::vector<double> frame(engine.inputSignal().size());
  for (uint64_t step = 0, a = 0; a < actions; ++a) {
    switch (in.pick(8)) {
      case 5: {
        const int index = static_cast<int>(in.pick(NUM_DIALOG_PARAMS));
        if (!engine.tune(index, readParamValue(in))) return;
        break;
      }
      case 6:
        if (!rawDirectCall(*module, engine.record(), in)) return;
        break;
      default: {
        const bool hit = arbitraryHits ? in.pick(2) == 1 : step % period == 0;
        if (hit) {
          readFrame(in, frame);
          std::copy(frame.begin(), frame.end(), engine.inputSignal().begin());
        }
        engine.sampleHits()[0] = 1;
        engine.sampleHits()[1] = hit ? 1 : 0;
        engine.info().stepKind = 1;
        if (!engine.call(CALL_OUTPUTS)) return;
        ++step;
      }
    }
    if (!engine.layoutUnchanged()) return;
  }
  // The finish slot, which the engine calls without vekFunction.
  if (BlockMethod finish = engine.record().methods.finish) {
    qfhost::CallScope scope;
    finish(&engine.record());
  }
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  qffuzz::sharedModule();
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  ByteReader in(data, size);
  const bool freeOrder = in.pick(4) == 3;
  DialogParams params = readParams(in);
  if (freeOrder) {
    driveFreeOrder(qffuzz::sharedModule(), in, std::move(params));
  } else {
    driveModel(qffuzz::sharedModule(), in, std::move(params));
  }
  return 0;
}
