#ifndef VELK_BUILTONCE_H
#define VELK_BUILTONCE_H

#include <atomic>
#include <forward_list>
#include <mutex>
#include <utility>

namespace velk {

// Values built on demand, one for each key asked for, each built exactly once however many
// threads ask for it at the same time: the library's constants, tables and kept ratios, keyed
// by the default precision they are computed at (or by the precision a caller needs), so that
// they follow a change of it.
//
// The builder is handed the key and builds the value for it: a value kept for a precision
// is given that precision explicitly, never the default precision read again during the build
// (the value is filed under the precision read before). The library's functions that a builder
// may call compute at the default precision, which must not change while other threads use
// the library (GMP's own rule: it is one global variable, read by every Double made without a
// precision of its own); so a value built through them is right to its key's precision.
//
// The value last asked for is reached through one atomic pointer, without a lock, when the
// key is the same; any other key takes the lock, finds its value or builds it there. Values
// are never replaced nor released before the holder is (at normal process exit for the
// function-local statics that hold them), so a reference handed out stays valid and keeps its
// value.
//
// Given:     Key  a value type compared with ==, such as a precision in bits
//            T    the kept type, constructible from what the builder returns
// Notes:     a builder runs under this holder's lock: it may ask other holders for their
//            values (their locks are then taken in turn), never this one.
template <class Key, class T>
class BuiltOnce {
public:
    BuiltOnce() = default;
    BuiltOnce(const BuiltOnce&) = delete;
    BuiltOnce& operator=(const BuiltOnce&) = delete;

    // The value kept for key, built first by build(key) when there is none.
    // Given:     key    Key      which value
    //            build  callable with the key as its one argument, returning the value for it
    // Returned:  const T&  the value, the same object at every call with an equal key
    template <class Build>
    const T& get(const Key& key, Build&& build) {
        const Entry* latest = latest_.load(std::memory_order_acquire);
        if (latest != nullptr && latest->key == key) {
            return latest->value;
        }
        return find(key, build);
    }

private:
    struct Entry {
        template <class Value>
        Entry(const Key& k, Value&& v) : key(k), value(std::forward<Value>(v)) {}
        const Key key;
        const T value;
    };

    template <class Build>
    const T& find(const Key& key, Build& build) {
        const std::lock_guard<std::mutex> lock(mutex_);
        for (const Entry& entry : entries_) {
            if (entry.key == key) {
                latest_.store(&entry, std::memory_order_release);
                return entry.value;
            }
        }
        entries_.emplace_front(key, build(key));
        latest_.store(&entries_.front(), std::memory_order_release);
        return entries_.front().value;
    }

    std::mutex mutex_;
    std::forward_list<Entry> entries_;  // only ever added to, under mutex_
    std::atomic<const Entry*> latest_{nullptr};
};

}  // namespace velk

#endif
