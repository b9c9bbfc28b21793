#pragma once
// Faults of the system's file calls, produced for real by libfiu's POSIX preload: the test binary runs
// with LD_PRELOAD=fiu_posix_preload.so (ctest sets it), and while an InjectedFault lives the calls it
// names fail with its error, or are cut short, on the threads it picks. The preload has no wrapper for
// link(); the test binary's own stands in for it.

#include <atomic>
#include <functional>
#include <string>

namespace ovtest {

enum class Fault {
    NoSpace,     // write() fails with ENOSPC
    NoQuota,     // write() fails with EDQUOT
    IoError,     // write() fails with EIO
    SyncIoError, // fsync() fails with EIO: the data did not reach the disk
    RenameIoError, // rename() fails with EIO: the finished file cannot take its name
    CreateNoSpace, // open() fails with ENOSPC: no file can be made (the folder has no room for another name)
    ShortWrite,  // write() takes fewer bytes than asked (at least one)
    LinkNoSpace, // link() fails with ENOSPC: the folder has no room for another name
    NoHardLinks, // link() fails with EPERM, as on a FAT stick: the filesystem has no hard links
};
std::string FaultName(Fault fault);
// The error a fault's call fails with; 0 for a short write, which fails nothing.
int ErrnoOf(Fault fault);

// Whether the preload is in this process; without it no fault can be produced.
bool FaultsAvailable();

class InjectedFault {
public:
    // On the calls of the creating thread.
    explicit InjectedFault(Fault fault);
    // On the calls of every thread for which `onThread` holds (it is asked inside the call).
    InjectedFault(Fault fault, std::function<bool()> onThread);
    ~InjectedFault();
    InjectedFault(const InjectedFault &) = delete;
    InjectedFault &operator=(const InjectedFault &) = delete;

    // How many calls it has failed or cut so far.
    int Hits() const;
};

} // namespace ovtest
