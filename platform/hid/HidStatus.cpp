// The one errno -> status table of the HID code. Every backend maps the errno of a failed call
// through it, so the device code sees the same status for the same fault whatever the backend.
//
//   errno                                           status
//   ENODEV, ENXIO, ESHUTDOWN, ENOTCONN, ECONNRESET,
//   ECONNREFUSED                                    1167 DeviceNotConnected (the device is gone)
//   EINTR, ECANCELED                                995  OperationAborted
//   EAGAIN / EWOULDBLOCK                            997  IoPending (nothing to read yet)
//   EBUSY                                           21   NotReady
//   EINVAL, EMSGSIZE, EOVERFLOW, ERANGE, E2BIG,
//   EFAULT                                          87   InvalidParameter
//   EACCES, EPERM, EROFS                            5    AccessDenied
//   ENOENT, ENOTDIR                                 2    FileNotFound
//   EBADF                                           6    InvalidHandle
//   ENOMEM, ENOBUFS                                 8    NotEnoughMemory
//   EMFILE, ENFILE                                  4    TooManyOpenFiles
//   ETIMEDOUT                                       1460 Timeout
//   ENOTTY, ENOSYS, EOPNOTSUPP                      1    InvalidFunction (the node does not do it)
//   EIO, EPIPE, EPROTO, anything else               31   GenFailure
//
// EPIPE is a stalled request on a USB device (the device refused it), not a lost device.
// 0 is never success here: the function is asked only after a call failed, and a failure must
// never come back as success.

#include "platform/hid/HidTypes.h"

#include <cerrno>

namespace kv::hid {

Status statusFromErrno(int err) {
    switch (err) {
    case ENODEV:
    case ENXIO:
    case ESHUTDOWN:
    case ENOTCONN:
    case ECONNRESET:
    case ECONNREFUSED:
        return status::DeviceNotConnected;
    case EINTR:
    case ECANCELED:
        return status::OperationAborted;
    case EAGAIN:
#if EWOULDBLOCK != EAGAIN
    case EWOULDBLOCK:
#endif
        return status::IoPending;
    case EBUSY:
        return status::NotReady;
    case EINVAL:
    case EMSGSIZE:
    case EOVERFLOW:
    case ERANGE:
    case E2BIG:
    case EFAULT:
        return status::InvalidParameter;
    case EACCES:
    case EPERM:
    case EROFS:
        return status::AccessDenied;
    case ENOENT:
    case ENOTDIR:
        return status::FileNotFound;
    case EBADF:
        return status::InvalidHandle;
    case ENOMEM:
    case ENOBUFS:
        return status::NotEnoughMemory;
    case EMFILE:
    case ENFILE:
        return status::TooManyOpenFiles;
    case ETIMEDOUT:
        return status::Timeout;
    case ENOTTY:
    case ENOSYS:
    case EOPNOTSUPP:
#if ENOTSUP != EOPNOTSUPP
    case ENOTSUP:
#endif
        return status::InvalidFunction;
    default:
        return status::GenFailure; // EIO, EPIPE, EPROTO and the rest
    }
}

} // namespace kv::hid
