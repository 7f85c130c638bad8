// The work-vector view used at every step against the work-width rules that bound every
// other access (declaredWorkVector, workVectorDoubles, holdsOneEntry), on declared vectors
// and on every way a record can fall short of them.
#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "block/rules/symbol_work.h"
#include "block/rules/work_widths.h"
#include "support/mapping_block.h"

namespace qftest {
namespace {

// Compares every byte, padding included. That works only because the caller fills both structures
// with the same pattern first; it also shows whether a refused view wrote anything.
bool sameView(const SymbolWork& a, const SymbolWork& b) {
  return std::memcmp(&a, &b, sizeof(SymbolWork)) == 0;
}

// The view in the terms of work_widths.h, vector by vector.
bool referenceView(BlockRecord* record, SymbolWork& work) {
  // Widened to 64 bits, the form in which the view's counts are assigned below.
  auto doubles = [record](WorkVectorIndex index) {
    return static_cast<int64_t>(workVectorDoubles(declaredWorkVector(record, index)));
  };
  // The null check comes first because holdsOneEntry takes a reference.
  auto holdsOne = [record](WorkVectorIndex index, int32_t dataTypeId) {
    const WorkVectorRecord* vector = declaredWorkVector(record, index);
    return vector != nullptr && holdsOneEntry(*vector, dataTypeId);
  };
  // Indexes the records without any check, so it may be called only once the refusals below have
  // been passed.
  auto data = [record](WorkVectorIndex index) { return record->workVectors[index].data; };
  if (declaredWorkVector(record, WORK_CONSTELLATION) == nullptr) return false;
  // The single-entry vectors must have their exact type and room for one entry. All refusals come
  // before the first write to work, so a refused record leaves it as it was.
  if (!holdsOne(WORK_SYMBOL_READY, TYPE_BOOLEAN) || !holdsOne(WORK_SAMPLE_COUNTER, TYPE_INT32) ||
      !holdsOne(WORK_SYMBOL_COUNTER, TYPE_INT32) || doubles(WORK_DPSK_PHASE) < 1) {
    return false;
  }
  work.constellation = static_cast<const double*>(data(WORK_CONSTELLATION));
  work.constellationDoubles = doubles(WORK_CONSTELLATION);
  work.symbolReady = static_cast<unsigned char*>(data(WORK_SYMBOL_READY));
  work.symbols = static_cast<double*>(data(WORK_SYMBOLS));
  // A complex entry takes two doubles, so 6 doubles hold 3 entries. If the complex flag is
  // cleared, an odd count is possible and the division drops the half entry: 3 doubles hold 1.
  work.symbolEntries = doubles(WORK_SYMBOLS) / 2;
  work.delayedSymbols = static_cast<double*>(data(WORK_DELAYED_SYMBOLS));
  work.delayedEntries = doubles(WORK_DELAYED_SYMBOLS) / 2;
  work.dpskPhase = static_cast<double*>(data(WORK_DPSK_PHASE));
  work.sampleCounter = static_cast<int32_t*>(data(WORK_SAMPLE_COUNTER));
  work.symbolCounter = static_cast<int32_t*>(data(WORK_SYMBOL_COUNTER));
  return true;
}

// Each change is applied to a newly built block, so the faults do not add up and a failure names
// the single change behind it.
TEST(SymbolWorkViewEquivalence, AgreesWithTheWorkWidthRulesOnEveryRecord) {
  using Change = std::function<void(BlockRecord&)>;
  // Six and eight records lie on either side of the seven that are declared.
  std::vector<std::pair<std::string, Change>> changes = {
      {"declared as is", [](BlockRecord&) {}},
      {"no records", [](BlockRecord& r) { r.workVectors = nullptr; }},
      {"six records", [](BlockRecord& r) { r.numWorkVectors = 6; }},
      {"eight records", [](BlockRecord& r) { r.numWorkVectors = 8; }},
  };
  // The lambdas run after this loop has ended, so they capture index by value; a reference would
  // dangle.
  for (int index = 0; index < NUM_WORK_VECTORS; ++index) {
    const std::string at = " of vector " + std::to_string(index);
    changes.push_back(
        {"no storage" + at, [index](BlockRecord& r) { r.workVectors[index].data = nullptr; }});
    changes.push_back(
        {"width 0" + at, [index](BlockRecord& r) { r.workVectors[index].width = 0; }});
    changes.push_back(
        {"width -3" + at, [index](BlockRecord& r) { r.workVectors[index].width = -3; }});
    for (int32_t type : {TYPE_DOUBLE, TYPE_INT32, TYPE_BOOLEAN, 3}) {
      changes.push_back({"type " + std::to_string(type) + at, [index, type](BlockRecord& r) {
                           r.workVectors[index].dataTypeId = type;
                         }});
    }
    changes.push_back({"complex flipped" + at, [index](BlockRecord& r) {
                         r.workVectors[index].complex = r.workVectors[index].complex ? 0 : 1;
                       }});
  }
  for (const auto& [what, change] : changes) {
    // A record with eight vectors has room for them: the extra one is never read.
    auto block = mappingBlock({.scheme = SCHEME_OQPSK, .m = 4, .width = 6});
    // The records are copied, so a change edits this local list, while the data pointers still
    // lead to the block's own storage. The data pointer is taken after push_back, which may move
    // the elements.
    std::vector<WorkVectorRecord> records((*block)->workVectors, (*block)->workVectors + 7);
    records.push_back(records.back());
    (*block)->workVectors = records.data();
    (*block)->numWorkVectors = 7;
    change(*block->record());
    SymbolWork reference{};
    SymbolWork viewed{};
    // The same fill in both structures makes the padding equal, and any field written by only one
    // of the two views shows up as a difference.
    std::memset(&reference, 0x5a, sizeof reference);
    std::memset(&viewed, 0x5a, sizeof viewed);
    const bool referenceViewed = referenceView(block->record(), reference);
    // The answer and the bytes are compared separately: both must hold for accepted and for
    // refused records.
    EXPECT_EQ(viewSymbolWork(block->record(), viewed), referenceViewed) << what;
    EXPECT_TRUE(sameView(reference, viewed)) << what;
  }
}

}  // namespace
}  // namespace qftest
