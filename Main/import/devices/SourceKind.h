#pragma once

// The families of acquisition devices, in the one numbering the device list, the transfers'
// reports and the import that runs them share. The numbers are bits, so that a set of families
// (those a machine can list) is their sum; UM_ACQUIRE_ITEM and UM_ACQUIRE_DONE carry them as they
// are. UM_IMPORT_FROM_PATH names its sources by codes of its own, turned into these where the
// message is posted and read.

namespace Acquisition {

// In a namespace of its own: the media sources' eSourceKind (MediaSource.h) is another vocabulary.
enum class eSourceKind : int
{
    None = 0,
    Camera = 1,
    Scanner = 2,
    FlashDisk = 4,
};

constexpr int SourceBit(eSourceKind kind) { return static_cast<int>(kind); }

} // namespace Acquisition
