#pragma once

#include <QtGlobal>

namespace ov {

// Total and available physical memory in bytes, full 64-bit figures.
struct MemoryFigures {
    quint64 total = 0;
    quint64 available = 0;
};
MemoryFigures ReadMemoryFigures();

// Gives the memory the allocator holds but no longer uses back to the system.
void TrimMemory();

} // namespace ov
