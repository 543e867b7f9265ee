#ifndef VELK_STATISTIC_H
#define VELK_STATISTIC_H

#include "velk/double.h"

#include <osg/Referenced>

namespace velk {

// A running statistic of a sampled quantity: its sum, sum of squares and count, from which the
// mean and the standard error of the mean follow. Behind every Monte-Carlo estimate of the
// Paul moments. Reference-counted; T is velk::Double.
template <class T>
class Statistic : public osg::Referenced {
public:
    Statistic() : sum_(0), sumOfSquares_(0), count_(0), square_(0) {}
    Statistic(const Statistic&) = delete;
    Statistic& operator=(const Statistic&) = delete;

    // Adds one sample x.
    void insert(const T& x) {
        sum_ += x;
        // x * x at the precision of the sum, as sumOfSquares_ += x * x would form it, in a
        // buffer kept between calls.
        square_ = x * x;
        sumOfSquares_ += square_;
        ++count_;
    }

    // Returned:  T  the mean sum / n.
    // Notes:     zero when there is no sample.
    T average() const {
        if (count_ == 0) {
            return T(0);
        }
        return sum_ / T(count_);
    }

    // The standard error of the mean, sqrt(v / n), with the unbiased sample variance
    //     v = | n / (n - 1) (sum of squares / n - mean^2) |.
    // Returned:  T  the error, same unit as the samples.
    // Notes:     zero for one sample or none (no spread can be measured).
    T averageError() const {
        if (count_ <= 1) {
            return T(0);
        }
        const T n(count_);
        const T mean = sum_ / n;
        const T bessel = n / T(count_ - 1);
        const T v = velk::abs(T(bessel * T(sumOfSquares_ / n - mean * mean)));
        return velk::sqrt(T(v / n));
    }

    const T& sum() const { return sum_; }
    const T& sumOfSquares() const { return sumOfSquares_; }
    const Z& count() const { return count_; }

protected:
    ~Statistic() override {}

private:
    T sum_;
    T sumOfSquares_;
    Z count_;
    T square_;  // scratch for insert
};

}  // namespace velk

#endif
