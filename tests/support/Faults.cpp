#include "support/Faults.h"

#include <fiu-control.h>
#include <fiu.h>

#include <cerrno>
#include <cstdint>
#include <cstdlib>
#include <dlfcn.h>
#include <thread>
#include <vector>

namespace ovtest {
namespace {

// One fault at a time; the preload asks Decide from inside the wrapped call, on the calling thread.
std::atomic<bool> armed{false};
std::atomic<int> hits{0};
std::function<bool()> onThread;

std::atomic<int> linkErrno{0}; // while a fault on link() is armed

int Decide(const char *, int *, void **, unsigned int *)
{
    if (!armed.load() || !onThread())
        return 0;
    ++hits;
    return 1;
}

bool IsLinkFault(Fault fault) { return fault == Fault::LinkNoSpace || fault == Fault::NoHardLinks; }

// The calls a fault strikes: the plain and the positioned writes (SQLite uses the latter), both syncs, the
// rename that puts a finished file in place, and the open that creates one.
std::vector<const char *> PointsOf(Fault fault)
{
    switch (fault) {
    case Fault::NoSpace:
    case Fault::NoQuota:
    case Fault::IoError: return {"posix/io/rw/write", "posix/io/rw/pwrite"};
    case Fault::SyncIoError: return {"posix/io/sync/fsync", "posix/io/sync/fdatasync"};
    case Fault::RenameIoError: return {"posix/io/dir/rename"};
    case Fault::CreateNoSpace: return {"posix/io/oc/open"};
    case Fault::ShortWrite: return {"posix/io/rw/write/reduce", "posix/io/rw/pwrite/reduce"};
    case Fault::LinkNoSpace:
    case Fault::NoHardLinks: return {}; // the binary's own wrapper
    }
    std::abort();
}


} // namespace

int ErrnoOf(Fault fault)
{
    switch (fault) {
    case Fault::NoSpace:
    case Fault::CreateNoSpace:
    case Fault::LinkNoSpace: return ENOSPC;
    case Fault::NoQuota: return EDQUOT;
    case Fault::ShortWrite: return 0;
    case Fault::NoHardLinks: return EPERM;
    case Fault::IoError:
    case Fault::SyncIoError:
    case Fault::RenameIoError: return EIO;
    }
    std::abort();
}

std::string FaultName(Fault fault)
{
    switch (fault) {
    case Fault::NoSpace: return "NoSpace";
    case Fault::NoQuota: return "NoQuota";
    case Fault::IoError: return "IoError";
    case Fault::SyncIoError: return "SyncIoError";
    case Fault::RenameIoError: return "RenameIoError";
    case Fault::CreateNoSpace: return "CreateNoSpace";
    case Fault::ShortWrite: return "ShortWrite";
    case Fault::LinkNoSpace: return "LinkNoSpace";
    case Fault::NoHardLinks: return "NoHardLinks";
    }
    std::abort();
}

bool FaultsAvailable()
{
    // write() then resolves to the preload's wrapper.
    Dl_info info{};
    return dladdr(dlsym(RTLD_DEFAULT, "write"), &info) != 0 && info.dli_fname
        && std::string(info.dli_fname).find("fiu_posix_preload") != std::string::npos;
}

InjectedFault::InjectedFault(Fault fault)
    : InjectedFault(fault, [id = std::this_thread::get_id()] { return std::this_thread::get_id() == id; })
{
}

InjectedFault::InjectedFault(Fault fault, std::function<bool()> where)
{
    fiu_init(0);
    onThread = std::move(where);
    hits = 0;
    for (const char *point : PointsOf(fault))
        fiu_enable_external(point, 1, reinterpret_cast<void *>(static_cast<intptr_t>(ErrnoOf(fault))), 0, &Decide);
    linkErrno = IsLinkFault(fault) ? ErrnoOf(fault) : 0;
    armed = true;
}

InjectedFault::~InjectedFault()
{
    armed = false;
    linkErrno = 0;
    for (Fault f : {Fault::IoError, Fault::SyncIoError, Fault::RenameIoError, Fault::CreateNoSpace, Fault::ShortWrite})
        for (const char *point : PointsOf(f))
            fiu_disable(point);
}

int InjectedFault::Hits() const { return hits; }

} // namespace ovtest

// Calls to link() from the program's code in this binary come here before the C library.
extern "C" int link(const char *from, const char *to)
{
    static const auto next = reinterpret_cast<int (*)(const char *, const char *)>(dlsym(RTLD_NEXT, "link"));
    const int e = ovtest::linkErrno.load();
    if (e != 0 && ovtest::armed.load() && ovtest::onThread()) {
        ++ovtest::hits;
        errno = e;
        return -1;
    }
    return next(from, to);
}
