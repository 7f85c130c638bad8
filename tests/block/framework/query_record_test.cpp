/*
 * Builds block records with createQueryRecord inside a host call scope and compares them, field by
 * field, with what a sizes-only query needs. The argument count fixes how many dialog parameters
 * the record lists, and the two port callbacks later write the port count into the sizes and hang
 * a port list on the record. The record and what it points to belong to the scope that is open at
 * the time, so a test opens a CallScope before it creates a record and reads the record before
 * that scope closes.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "block/framework/sizes_query.h"
#include "host/call_scope.h"
#include "query_call.h"

namespace {

bool isZero(const void* memory, size_t bytes) {
  const auto* p = static_cast<const unsigned char*>(memory);
  for (size_t i = 0; i < bytes; ++i) {
    if (p[i] != 0) return false;
  }
  return true;
}

TEST(QueryRecord, IsASizesOnlyRecordHoldingTheArgumentsFromIndexFour) {
  struct {
    int nrhs;
    // The expected count is nrhs minus 4, never below 0: 3 arguments give 0, 5 give 1 and 20 give
    // 16.
    int32_t params;
  } cases[] = {{0, 0}, {3, 0}, {4, 0}, {5, 1}, {15, 11}, {16, 12}, {20, 16}};
  for (const auto& c : cases) {
    qfhost::CallScope scope;
    qftest::Arguments args;
    std::vector<const zyArray*> rhs;
    for (int i = 0; i < c.nrhs; ++i) rhs.push_back(args.scalar(i));
    BlockRecord* record = createQueryRecord(c.nrhs, rhs.data());
    SCOPED_TRACE(::testing::Message() << c.nrhs << " arguments");

    // Fatal checks, because the lines below read through both pointers.
    ASSERT_NE(record, nullptr);
    ASSERT_NE(record->engineInfo, nullptr);
    EXPECT_EQ(record->engineInfo->simMode, SIM_MODE_SIZES_ONLY);
    EXPECT_STREQ(record->moduleName, "quarnelflux");
    EXPECT_STREQ(record->blockPath, "quarnelflux");
    EXPECT_EQ(record->errorStatus, nullptr);
    EXPECT_EQ(record->numDialogParams, c.params);
    if (c.params == 0) {
      EXPECT_EQ(record->dialogParams, nullptr);
    } else {
      ASSERT_NE(record->dialogParams, nullptr);
      // Compares pointers, not values: the list must refer to the caller's own arrays, the first
      // of them at index 4.
      for (int32_t i = 0; i < c.params; ++i) EXPECT_EQ(record->dialogParams[i], rhs[4 + i]);
    }
    EXPECT_EQ(record->setNumInputPorts, &allocInputPorts);
    EXPECT_EQ(record->setNumInputPortsContext, record);
    EXPECT_EQ(record->setNumOutputPorts, &allocOutputPorts);
    EXPECT_EQ(record->setNumOutputPortsContext, record);

    // Nothing else is set.
    EXPECT_TRUE(isZero(record->sizes, sizeof record->sizes));
    EXPECT_TRUE(isZero(&record->methods, sizeof record->methods));
    EXPECT_EQ(record->setNumWorkVectors, nullptr);
    EXPECT_EQ(record->paramAttributes, nullptr);
    EXPECT_EQ(record->extraMethods, nullptr);
    EXPECT_EQ(record->inputPorts, nullptr);
    EXPECT_EQ(record->outputPorts, nullptr);
    EXPECT_EQ(record->engineInfo->setInputPortDimensionInfo, nullptr);
    EXPECT_EQ(record->engineInfo->setOutputPortDimensionInfo, nullptr);
    EXPECT_EQ(record->engineInfo->sampleHits, nullptr);
  }
}

TEST(QueryRecord, BelongsToTheCallScope) {
  qfhost::CallScope scope;
  qftest::Arguments args;
  // Five arguments leave one dialog parameter, so a parameter list is allocated as the third owned
  // block; with four there would be two.
  std::vector<const zyArray*> rhs(5, args.scalar(0));
  createQueryRecord(5, rhs.data());
  EXPECT_EQ(scope.ownedCount(), 3u);  // record, engine information, parameter list
}

TEST(QueryRecordPorts, DeclareTheCountAndAllocateZeroedRecords) {
  struct Side {
    int (*alloc)(void*, int32_t);
    int entry;
    // Picks the input or the output list of a record, so one loop body can check both callbacks.
    PortRecord* BlockRecord::*ports;
  } sides[] = {{allocInputPorts, SIZES_NUM_INPUT_PORTS, &BlockRecord::inputPorts},
               {allocOutputPorts, SIZES_NUM_OUTPUT_PORTS, &BlockRecord::outputPorts}};
  for (const Side& side : sides) {
    for (int32_t count : {0, 1, 3}) {
      qfhost::CallScope scope;
      // Four arguments mean no dialog parameters, which is why a null list is accepted here.
      BlockRecord* record = createQueryRecord(4, nullptr);
      // A bit set beforehand shows that the callback adds its own flag and keeps the others.
      record->sizes[SIZES_FLAGS] = 0x800;
      EXPECT_EQ(side.alloc(record, count), 1);
      EXPECT_EQ(record->sizes[side.entry], count);
      EXPECT_EQ(record->sizes[SIZES_FLAGS], 0x800 | FLAG_PORT_COUNTS_DECLARED);
      PortRecord* ports = record->*side.ports;
      if (count == 0) {
        EXPECT_EQ(ports, nullptr);
      } else {
        ASSERT_NE(ports, nullptr);
        // Every one of the records is there (the sanitizer run sees a short allocation).
        EXPECT_TRUE(isZero(ports, count * sizeof(PortRecord)));
      }
    }
  }
}

TEST(QueryRecordPorts, RefuseANegativeCountAndChangeNothing) {
  for (auto alloc : {allocInputPorts, allocOutputPorts}) {
    qfhost::CallScope scope;
    BlockRecord* record = createQueryRecord(4, nullptr);
    BlockRecord before;
    // A copy of the raw bytes lets one comparison cover the whole record, the sizes and flags
    // included.
    std::memcpy(&before, record, sizeof before);
    EXPECT_EQ(alloc(record, -1), 0);
    EXPECT_EQ(alloc(record, INT32_MIN), 0);
    EXPECT_EQ(std::memcmp(&before, record, sizeof before), 0);
    EXPECT_EQ(scope.ownedCount(), 2u);  // nothing allocated
  }
}

}  // namespace
