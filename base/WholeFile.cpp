#include "base/WholeFile.h"

namespace {

// The POSIX mode bits, spelled out so that the rule stays a pure function
// wherever it is built.
constexpr unsigned kSticky = 01000;
constexpr unsigned kWritableByOthers = 0002;

} // namespace

bool MayFollowLink(unsigned caller, unsigned linkOwner, unsigned folderMode, unsigned folderOwner)
{
    const bool shared = (folderMode & (kSticky | kWritableByOthers)) == (kSticky | kWritableByOthers);
    return !shared || linkOwner == caller || linkOwner == folderOwner;
}
