#include "survey/fileHandles.h"

FileSystemCalls& fileSystemCalls() {
    static FileSystemCalls calls = {&::write, &::fsync, &::fdatasync, &::ftruncate};
    return calls;
}
