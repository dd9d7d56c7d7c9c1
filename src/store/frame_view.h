#pragma once

#include "store/value.h"

#include <cstdint>
#include <optional>
#include <string_view>

namespace tav::store {
class ValueReader;
}

namespace tav::store::detail {

// A frame read in place: a text key is a view into the file's bytes, so loading a box makes no
// key copies it does not keep.
struct FrameView
{
    bool textKey = false;
    uint32_t intKey = 0;
    std::string_view key;
    Value value;
    bool deleted = false;
    uint32_t length = 0;
    uint32_t crc = 0;
    int64_t offset = -1;
};

// As readFrame, without copying the key.
std::optional<FrameView> readFrameView(ValueReader &reader, int64_t frameOffset);

} // namespace tav::store::detail
