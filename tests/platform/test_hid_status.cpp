// The one errno -> status table every HID backend answers with.

#include "platform/hid/HidTypes.h"

#include <gtest/gtest.h>

#include <cerrno>

using kv::hid::Status;
using kv::hid::statusFromErrno;

// Each row pairs an errno with the status statusFromErrno must return, and several errnos share
// one status: ENODEV, ENXIO and ECONNRESET all give 1167. The last two rows, -1 and 100000, match
// no named errno and must fall through to 31, the same status as EIO.
TEST(HidStatus, ErrnoTable) {
    const struct {
        int err;
        Status expected;
    } table[] = {
        {ENODEV, 1167},       {ENXIO, 1167}, {ESHUTDOWN, 1167}, {ENOTCONN, 1167}, {ECONNRESET, 1167},
        {ECONNREFUSED, 1167}, {EINTR, 995},  {ECANCELED, 995},  {EAGAIN, 997},    {EWOULDBLOCK, 997},
        {EBUSY, 21},          {EINVAL, 87},  {EMSGSIZE, 87},    {EOVERFLOW, 87},  {ERANGE, 87},
        {E2BIG, 87},          {EFAULT, 87},  {EACCES, 5},       {EPERM, 5},       {EROFS, 5},
        {ENOENT, 2},          {ENOTDIR, 2},  {EBADF, 6},        {ENOMEM, 8},      {ENOBUFS, 8},
        {EMFILE, 4},          {ENFILE, 4},   {ETIMEDOUT, 1460}, {ENOTTY, 1},      {ENOSYS, 1},
        {EOPNOTSUPP, 1},      {EIO, 31},     {EPIPE, 31},       {EPROTO, 31},     {ENOSPC, 31},
        {EILSEQ, 31},         {-1, 31},      {100000, 31},
    };
    // The streamed errno names the failing row, since EXPECT_EQ alone would only show the two
    // statuses.
    for (const auto& row : table)
        EXPECT_EQ(statusFromErrno(row.err), row.expected) << "errno " << row.err;
}

TEST(HidStatus, NoErrnoIsNeverSuccess) {
    // Asked after a failed call whose errno was lost: still a failure.
    EXPECT_NE(statusFromErrno(0), kv::hid::status::Success);
}
