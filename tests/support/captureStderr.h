#ifndef TESTS_SUPPORT_CAPTURESTDERR_H
#define TESTS_SUPPORT_CAPTURESTDERR_H

#include <gtest/gtest.h>

#include <functional>
#include <string>

namespace test_support {

// Runs emit and returns everything it wrote to standard error (the process's descriptor 2,
// so the diagnostic channel's lines and a library's own writes alike).
inline std::string captureStderr(const std::function<void()>& emit) {
    testing::internal::CaptureStderr();
    emit();
    return testing::internal::GetCapturedStderr();
}

}  // namespace test_support

#endif
