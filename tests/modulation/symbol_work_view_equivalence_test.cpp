// The inline work-vector view used at every step against viewSymbolWork, on declared
// vectors and on every way a record can fall short of them.
#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "modulation/symbol_work.h"
#include "modulation/symbol_work_inline.h"
#include "support/mapping_block.h"

namespace qftest {
namespace {

// The comparison covers raw bytes, padding included, so it means something only if both views held
// the same fill before they were written.
bool sameView(const SymbolWork& a, const SymbolWork& b) {
  return std::memcmp(&a, &b, sizeof(SymbolWork)) == 0;
}

TEST(SymbolWorkViewEquivalence, AgreesWithViewSymbolWorkOnEveryRecord) {
  using Change = std::function<void(BlockRecord&)>;
  std::vector<std::pair<std::string, Change>> changes = {
      {"declared as is", [](BlockRecord&) {}},
      {"no records", [](BlockRecord& r) { r.workVectors = nullptr; }},
      {"six records", [](BlockRecord& r) { r.numWorkVectors = 6; }},
      {"eight records", [](BlockRecord& r) { r.numWorkVectors = 8; }},
  };
  for (int index = 0; index < NUM_WORK_VECTORS; ++index) {
    const std::string at = " of vector " + std::to_string(index);
    changes.push_back(
        {"no storage" + at, [index](BlockRecord& r) { r.workVectors[index].data = nullptr; }});
    changes.push_back(
        {"width 0" + at, [index](BlockRecord& r) { r.workVectors[index].width = 0; }});
    changes.push_back(
        {"width -3" + at, [index](BlockRecord& r) { r.workVectors[index].width = -3; }});
    // No outcome is fixed per type: a value that equals the declared type leaves the record
    // unchanged, and the two viewers still have to agree on it.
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
    // The change works on this copy, not on the block's own records. The eighth entry repeats the
    // last one, so raising the count to eight still points at valid memory, and the count goes
    // back to 7 before the change is applied.
    std::vector<WorkVectorRecord> records((*block)->workVectors, (*block)->workVectors + 7);
    records.push_back(records.back());
    (*block)->workVectors = records.data();
    (*block)->numWorkVectors = 7;
    change(*block->record());
    SymbolWork plain{};
    SymbolWork inlined{};
    // Both views get the same non-zero pattern, so a field that only one viewer writes shows up as
    // a difference. This also compares what each leaves behind when it returns false, whether
    // untouched or partly written.
    std::memset(&plain, 0x5a, sizeof plain);
    std::memset(&inlined, 0x5a, sizeof inlined);
    const bool plainViewed = viewSymbolWork(block->record(), plain);
    // viewSymbolWork is the reference: the inline version must return the same result and leave
    // the same bytes.
    EXPECT_EQ(viewSymbolWorkInline(block->record(), inlined), plainViewed) << what;
    EXPECT_TRUE(sameView(plain, inlined)) << what;
  }
}

}  // namespace
}  // namespace qftest
