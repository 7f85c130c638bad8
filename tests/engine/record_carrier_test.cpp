// The engine's side of a record, called the way a block calls it: what the entries accept and
// refuse, and the work-vector storage each policy gives.
#include "engine/record_carrier.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <functional>
#include <set>
#include <string>
#include <vector>

#include "quarnelflux/engine_services.h"

namespace {

using qfengine::RecordCarrier;
using qfengine::WorkStorage;

TEST(RecordCarrier, RefusesWhatTheEngineCannotGiveAndKeepsTheFirstReason) {
  // Declared outside the table because the second input port's lambda holds it by reference and is
  // called later, in the loop.
  const int32_t twoDims[2] = {4, 1};
  struct Case {
    const char* name;
    std::function<int(BlockRecord&)> call;
    const char* reason;
  };
  // Each entry makes one call through the record's own function pointers, as a block would.
  // std::function lets lambdas with and without captures share the table.
  const std::vector<Case> cases = {
      {"two input ports",
       [](BlockRecord& r) { return r.setNumInputPorts(r.setNumInputPortsContext, 2); },
       "The engine gives the block one input port; the block asked for 2."},
      {"no output port",
       [](BlockRecord& r) { return r.setNumOutputPorts(r.setNumOutputPortsContext, 0); },
       "The engine gives the block one output port; the block asked for 0."},
      {"too many work vectors", [](BlockRecord& r) { return r.setNumWorkVectors(&r, 65); },
       "The block asked for 65 work vectors; the engine gives at most 64."},
      {"a second input port",
       [&](BlockRecord& r) {
         // The list itself is consistent, 4 elements as 4 by 1, so only the port index 1 is left
         // to refuse.
         const DimsInfo dims{4, 2, twoDims, nullptr};
         return r.engineInfo->setInputPortDimensionInfo(&r, 1, &dims);
       },
       "The block set dimensions on input port 1, which does not exist."},
      {"an output list without entries",
       [](BlockRecord& r) {
         // Two dimensions are announced but the list pointer is null; the entry has to refuse
         // before it reads through it.
         const DimsInfo dims{4, 2, nullptr, nullptr};
         return r.engineInfo->setOutputPortDimensionInfo(&r, 0, &dims);
       },
       "The block set an unreadable dimension list on the output port."},
  };
  for (const Case& c : cases) {
    // A carrier keeps its first refusal, so each case needs a new one.
    RecordCarrier carrier("quarnelflux", "test/quarnelflux");
    // An entry answers 0 when it refuses and 1 when it accepts, as in declareVectors; the reason
    // is kept in the carrier.
    EXPECT_EQ(c.call(carrier.record()), 0) << c.name;
    EXPECT_EQ(carrier.refusal(), c.reason) << c.name;
    // A later refusal does not replace the one the engine reports.
    EXPECT_EQ(carrier.record().setNumWorkVectors(&carrier.record(), -2), 0) << c.name;
    EXPECT_EQ(carrier.refusal(), c.reason) << c.name;
    // A refused call must not count as a declaration of the ports.
    EXPECT_FALSE(carrier.portsDeclared()) << c.name;
  }
}

TEST(RecordCarrier, IsLiveUntilDestroyed) {
  // Kept outside the inner scope so that the same address can be looked up again once the carrier
  // is gone.
  double address = 0.0;
  {
    RecordCarrier carrier("quarnelflux", "test/quarnelflux");
    address = vekRecordAddress(&carrier.record());
    EXPECT_EQ(vekLookupRecord(address), &carrier.record());
  }
  // The lookup has to answer null for a destroyed record, not hand back a dangling pointer.
  EXPECT_EQ(vekLookupRecord(address), nullptr);
}

// The vectors a block might declare, one of each element type; the last one is complex.
void declareVectors(RecordCarrier& carrier) {
  BlockRecord& record = carrier.record();
  // ASSERT_EQ leaves only this function when it fails, and needs it to return void.
  ASSERT_EQ(record.setNumWorkVectors(&record, 4), 1);
  // The data pointers start as null; allocateWorkVectors fills them in. The empty vector, of width
  // 0, is there for the edge case of storage without entries.
  record.workVectors[0] = {3, TYPE_BOOLEAN, 0, nullptr, "flags"};
  record.workVectors[1] = {3, TYPE_INT32, 0, nullptr, "counts"};
  record.workVectors[2] = {0, TYPE_DOUBLE, 0, nullptr, "empty"};
  record.workVectors[3] = {2, TYPE_DOUBLE, 1, nullptr, "points"};
}

TEST(RecordCarrier, AllocatesZeroFilledStorageUnderEitherPolicy) {
  for (WorkStorage storage : {WorkStorage::wholeDoubles, WorkStorage::exactBytes}) {
    RecordCarrier carrier("quarnelflux", "test/quarnelflux", storage);
    declareVectors(carrier);
    // An empty string means that every vector was allocated; otherwise it is the message.
    ASSERT_EQ(carrier.allocateWorkVectors(), "");
    std::vector<const void*> pointers;
    for (const WorkVectorRecord& vector : carrier.workVectors()) {
      ASSERT_NE(vector.data, nullptr) << vector.name;  // width 0 too
      const auto* bytes = static_cast<const unsigned char*>(vector.data);
      // The size comes from each vector's own width and entry size, so the loop stays inside the
      // storage even where a policy gives no more than the exact bytes.
      const size_t size = static_cast<size_t>(vector.width) * workEntryBytes(vector);
      for (size_t b = 0; b < size; ++b) ASSERT_EQ(bytes[b], 0) << vector.name;
      pointers.push_back(vector.data);
    }
    // A set drops duplicates, so equal sizes mean that no two vectors share an address, the one of
    // width 0 included.
    EXPECT_EQ(std::set<const void*>(pointers.begin(), pointers.end()).size(), pointers.size());
    // Under this policy even the boolean and int32 vectors must start where a double may; the
    // other policy is not held to that here.
    if (storage == WorkStorage::wholeDoubles) {
      for (const void* p : pointers)
        EXPECT_EQ(reinterpret_cast<uintptr_t>(p) % alignof(double), 0u);
    }
  }
}

TEST(RecordCarrier, NamesTheVectorItCannotAllocate) {
  RecordCarrier carrier("quarnelflux", "test/quarnelflux");
  declareVectors(carrier);
  // The vectors before this one are valid, so the message must carry index 1 and its name, not
  // just the first vector's.
  carrier.record().workVectors[1].dataTypeId = 3;
  EXPECT_EQ(carrier.allocateWorkVectors(), "Work vector 1 (counts) has the unknown type id 3.");
  // Put back before the next fault is set, or vector 1 would be reported again instead of vector
  // 3. It also shows that a failed allocation can be tried again on the same carrier.
  carrier.record().workVectors[1].dataTypeId = TYPE_INT32;
  carrier.record().workVectors[3].width = -1;
  EXPECT_EQ(carrier.allocateWorkVectors(),
            "Work vector 3 (points) has width -1, which the engine cannot allocate.");
  carrier.record().workVectors[3].width = 2;
  // One past the limit: the message's 16777217 is 2^24 + 1. The input's width is set to 0, which
  // leaves the output as the port to refuse.
  carrier.output().width = qfengine::MAX_PORT_ELEMENTS + 1;
  carrier.input().width = 0;
  EXPECT_EQ(carrier.allocatePortSignals(),
            "The output port width 16777217 is more than the engine can allocate.");
}

}  // namespace
