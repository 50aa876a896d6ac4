#pragma once
// `TaskFailure`: why a conversion task failed, in terms the user can act on.
#include <cerrno>

namespace media {

enum class TaskFailure {
  Unknown,
  DiskFull,          // the output's disk has no room left
  NameTooLong,       // the output's name is longer than the file system takes
  FolderNotWritable, // the output folder refuses new files
  FolderGone,        // the output folder is not there (any more)
  SourceGone,        // the source was deleted during the conversion
  SourceChanged,     // the source was replaced or changed during the conversion
  Damaged,           // the source's data cannot be read as media
  NoDecoder,         // a stream of the source has no decoder
  FrameTooLarge,     // the source's frames are larger than can be converted
  OutOfMemory,       // the task would need more memory than conversions may use
};

// The failure an errno met while writing the output stands for; Unknown for the others.
inline TaskFailure writeFailureOfErrno(int err) {
  switch (err) {
  case ENOSPC:
  case EDQUOT:
    return TaskFailure::DiskFull;
  case ENAMETOOLONG:
    return TaskFailure::NameTooLong;
  case EACCES:
  case EPERM:
  case EROFS:
    return TaskFailure::FolderNotWritable;
  case ENOENT:
  case ENOTDIR:
    return TaskFailure::FolderGone;
  default:
    return TaskFailure::Unknown;
  }
}

} // namespace media
