#pragma once

#include <QString>

namespace ov {

// Total and available physical memory in bytes, full 64-bit figures.
struct MemoryFigures {
    quint64 total = 0;
    quint64 available = 0;
};
MemoryFigures ReadMemoryFigures();

// A memory figure as people read it: whole megabytes below a gigabyte, gigabytes with one decimal above
// (binary units, as memory is sold).
QString MemoryText(quint64 bytes);

// Gives the memory the allocator holds but no longer uses back to the system.
void TrimMemory();

// For a program that will sit unused for a while: hands the pages of its read-only file mappings (its
// code and the libraries, fonts and data files it reads) that no other process maps back to the
// kernel. They come back from the files as they are used again.
void ReleaseFilePages();

} // namespace ov
