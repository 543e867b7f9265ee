#include "survey/fileHandles.h"

FileSystemCalls& fileSystemCalls() {
    static FileSystemCalls calls = {&::read, &::write, &::fsync, &::fdatasync, &::ftruncate};
    return calls;
}
