// Reading dimension proposals and port records for the dimension callbacks, never past the
// lists they carry, and fitting derived lengths into port widths.
#pragma once

#include <cstdint>
#include <optional>

#include "quarnelflux/block_record.h"

struct ProposedShape {
  int32_t rows;
  int32_t cols;  // 1 for a one-dimensional proposal
};

// The first two entries of the proposal's list, as far as numDims says they exist. Nothing
// when the proposal carries no list to read (no entries, or a null list).
std::optional<ProposedShape> readProposal(const DimsInfo& proposal);

// A port's first dimension (its width when it has no list) and its second one (1 for a
// one-dimensional port).
int32_t firstDimension(const PortRecord& port);
int32_t secondDimension(const PortRecord& port);

// A derived length as a port width; nothing when it does not fit an int32.
std::optional<int32_t> asPortWidth(int64_t length);
