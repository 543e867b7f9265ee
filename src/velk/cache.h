#ifndef VELK_CACHE_H
#define VELK_CACHE_H

#include "velk/debug.h"

namespace velk {

// A value of type T with a flag that says whether it has been set. Reading an unset holder
// reports "returning unset value" at error level and yields the stored value (T's default
// value if it was never set, the last value if it was set and then unset).
// A holder of a Double keeps the precision it was created with: setting truncates.
template <class T>
class Cache {
public:
    Cache() : value_(), isSet_(false) {}
    explicit Cache(const T& value) : value_(value), isSet_(true) {}
    Cache(const Cache&) = default;
    Cache& operator=(const Cache&) = default;
    virtual ~Cache() {}

    Cache& operator=(const T& value) {
        set(value);
        return *this;
    }

    void set(const T& value) {
        value_ = value;
        isSet_ = true;
    }
    void unset() { isSet_ = false; }
    bool isSet() const { return isSet_; }

    const T& getRef() const {
        if (!isSet_) {
            VELK_ERROR("returning unset value");
        }
        return value_;
    }

    T get() const {
        if (!isSet_) {
            VELK_ERROR("returning unset value");
        }
        return value_;
    }

private:
    T value_;
    bool isSet_;
};

}  // namespace velk

#endif
