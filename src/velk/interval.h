#ifndef VELK_INTERVAL_H
#define VELK_INTERVAL_H

#include "velk/cache.h"
#include "velk/debug.h"
#include "velk/time.h"

#include <algorithm>
#include <list>
#include <osg/Referenced>

namespace velk {

// The time of a sample, whether the sample holds it plainly or as a set-or-unset value (an
// unset one reports "returning unset value" and its stored value is used).
inline const Time& sampleTime(const Time& time) {
    return time;
}
inline const Time& sampleTime(const Cache<Time>& time) {
    return time.getRef();
}

// Time-stamped samples of one quantity kept in time order, at most one per time, answering
// which stored samples enclose a requested time. T is a value type with a member `time`
// (a Time or a Cache<Time>), a copy constructor and an assignment; samples are compared by
// their times only. Reference-counted: hold it in an osg::ref_ptr.
template <class T>
class Interval : public osg::Referenced {
public:
    // An empty interval.
    // Given:     storeAll  bool  true: keep every sample; false: track only the earliest and
    //                            the latest sample seen
    explicit Interval(bool storeAll) : storeAll_(storeAll) {}

    // Adds a sample in time order.
    // Given:     sample   T     the sample; only a copy is kept
    //            replace  bool  whether a sample already stored at the same time is overwritten
    // Returned:  bool  true when the sample was taken
    // Notes:     a time already stored with replace false is reported at debug level
    //            ("called Interval<T>::insert() with duplicate entry") and gives false, the
    //            interval unchanged.
    bool insert(const T& sample, bool replace);

    // The stored samples that enclose the time of `sample`.
    // Given:     sample  T   only its time t is used
    // Returned:  lower   T   the stored sample at t, or the last one before t
    //            upper   T   the stored sample at t, or the first one after t
    //            bool        true when lower.time <= t <= upper.time
    // Notes:     an interval that does not store its samples reports "this interval is not
    //            storing data" (error) and gives false, lower and upper untouched; t before the
    //            first sample reports "value requested is below minimum" (error) and gives
    //            false with lower = upper = the first sample; t after the last reports "value
    //            requested is above maximum" (error) and gives false with both the last sample.
    bool getSubInterval(const T& sample, T& lower, T& upper) const;

    // Whether every sample is kept.
    bool storeAll() const { return storeAll_; }
    // The kept samples in increasing time order (empty when storeAll() is false).
    const std::list<T>& data() const { return data_; }
    // The earliest sample; unset until the first insertion.
    const Cache<T>& min() const { return min_; }
    // The latest sample; unset until the first insertion.
    const Cache<T>& max() const { return max_; }

protected:
    ~Interval() override = default;

private:
    static const Time& timeOf(const T& sample) { return sampleTime(sample.time); }

    // The first sample of `samples` whose time is not less than t (binary search: a
    // logarithmic number of time comparisons, linear stepping through the list).
    template <class List>
    static auto firstNotBefore(List& samples, const Time& t) {
        return std::lower_bound(samples.begin(), samples.end(), t,
                                [](const T& s, const Time& key) { return timeOf(s) < key; });
    }

    bool storeAll_;
    std::list<T> data_;
    Cache<T> min_;
    Cache<T> max_;
};

template <class T>
bool Interval<T>::insert(const T& sample, bool replace) {
    const Time& t = timeOf(sample);
    if (!storeAll_) {
        if (!min_.isSet() || t < timeOf(min_.getRef())) {
            min_.set(sample);
        }
        if (!max_.isSet() || t > timeOf(max_.getRef())) {
            max_.set(sample);
        }
        return true;
    }

    if (data_.empty()) {
        data_.push_back(sample);
    } else if (t < timeOf(min_.getRef())) {
        // Before every stored sample: no search needed.
        data_.push_front(sample);
    } else if (t > timeOf(max_.getRef())) {
        // After every stored sample, the usual case of a growing history.
        data_.push_back(sample);
    } else {
        const auto found = firstNotBefore(data_, t);
        if (found != data_.end() && timeOf(*found) == t) {
            if (!replace) {
                VELK_DEBUG("called Interval<T>::insert() with duplicate entry");
                return false;
            }
            *found = sample;
        } else {
            data_.insert(found, sample);
        }
    }
    min_.set(data_.front());
    max_.set(data_.back());
    return true;
}

template <class T>
bool Interval<T>::getSubInterval(const T& sample, T& lower, T& upper) const {
    if (!storeAll_) {
        VELK_ERROR("this interval is not storing data");
        return false;
    }
    const Time& t = timeOf(sample);
    const T& last = max_.getRef();
    const T& first = min_.getRef();
    if (t == timeOf(last)) {
        lower = last;
        upper = last;
        return true;
    }
    if (t == timeOf(first)) {
        lower = first;
        upper = first;
        return true;
    }
    if (t < timeOf(first)) {
        VELK_ERROR("value requested is below minimum");
        lower = first;
        upper = first;
        return false;
    }
    if (t > timeOf(last)) {
        VELK_ERROR("value requested is above maximum");
        lower = last;
        upper = last;
        return false;
    }
    if (data_.size() == 2) {
        lower = first;
        upper = last;
        return true;
    }
    auto found = firstNotBefore(data_, t);
    if (timeOf(*found) == t) {
        lower = *found;
        upper = *found;
        return true;
    }
    upper = *found;
    lower = *--found;
    return true;
}

}  // namespace velk

#endif
