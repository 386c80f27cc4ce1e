#include "IoError.h"

#include <cerrno>
#include <cstring>

IoError IoError::fromErrno(int errorNumber)
{
    switch (errorNumber) {
    case ENOENT:
        return IoError("File not found");
    case EACCES:
    case EPERM:
    case EROFS:
        return IoError("File access denied");
    case ENOSPC:
        return IoError("Disk full");
    default:
        return IoError(std::strerror(errorNumber));
    }
}
